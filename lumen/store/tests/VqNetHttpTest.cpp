/*
 * Runs real downloads against a small local file server and checks what is left on disk, in the
 * image's status and in the server's request log. A download writes into a partial file beside the
 * target and moves it into place once complete, so most tests prepare or inspect that pair.
 * Progress is watched from the test's thread while DoWork runs on another one. The last tests use
 * the server object alone, for its owner list, its roots and the switch from a dead root to a live
 * one.
 */
#include <store/StoreImage.h>
#include <store/VqNetHttp.h>
#include <store/VqNetServer.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <thread>

#include <testing/FileHttpServer.h>
#include <testing/Files.h>
#include <testing/FolderEvents.h>
#include <testing/TempFolder.h>

using suitetest::FileHttpServer;
using suitetest::PatternBytes;
using suitetest::ReadFile;
using suitetest::WriteFile;

namespace {

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

// One served file and one image whose local copy goes into the cache folder.
class HttpDownloadTest : public ::testing::Test {
 protected:
  // The image knows its local path from here on, but gets its remote path only in Point, because
  // each test starts its own server with its own address.
  void SetUp() override {
    body = PatternBytes(100000, 7);
    ASSERT_TRUE(WriteFile(served / "a.dcm", body));
    local = cache / "a.dcm";
    image.SetLocalFilePath(local.c_str());
  }
  void Point(FileHttpServer& server, const std::string& path = "/a.dcm") {
    image.SetRemoteFilePath(server.Url(path).c_str());
    // The status has to go back to 0: an image that still stands at 100 makes DoWork return
    // without a request.
    image.SetStatus(0);
  }
  std::string Partial() const { return local + ".tmp"; }

  suitetest::TempFolder served{"lumen-served"};
  suitetest::TempFolder cache{"lumen-cache"};
  std::string body, local;
  CVqNetServer netServer;
  CStoreImage image;
  // The item is built from the addresses of the two members above it, so it has to stay declared
  // after them; members are destroyed in reverse order and the item goes first.
  CVqNetHttp item{&netServer, &image};
};

TEST_F(HttpDownloadTest, WholeFileIsRenamedIntoPlace) {
  FileHttpServer server(served.path());
  Point(server);
  item.DoWork();
  EXPECT_EQ(100, image.GetStatus());
  EXPECT_TRUE(ReadFile(local) == body);
  EXPECT_FALSE(Exists(Partial()));
  EXPECT_EQ(0, image.GetDownloading());
  EXPECT_EQ(std::vector<std::string>{""}, server.Ranges()) << "no range for a fresh download";
}

// Each download into a cache folder of many files reads the folder only where a name has to be
// matched without case (the partial file's open and the move into place), not also to ask
// whether a partial file is there and to delete the one just moved.
TEST_F(HttpDownloadTest, DownloadsListTheCacheFolderOnlyToMatchNames) {
  // The old files make the folder large enough for needless listings to matter.
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(WriteFile(cache / ("old" + std::to_string(i) + ".dcm"), "x"));
  FileHttpServer server(served.path());
  // The folder opened for a listing; its closes keep each open apart.
  suitetest::FolderEvents listings({cache.path()}, IN_OPEN | IN_CLOSE_NOWRITE);
  ASSERT_TRUE(listings.Watching());
  const int kDownloads = 10;
  for (int i = 0; i < kDownloads; ++i) {
    CStoreImage one;
    one.SetLocalFilePath((cache / ("new" + std::to_string(i) + ".dcm")).c_str());
    one.SetRemoteFilePath(server.Url("/a.dcm").c_str());
    one.SetStatus(0);
    CVqNetHttp download(&netServer, &one);
    download.DoWork();
    ASSERT_EQ(100, one.GetStatus());
  }
  int opens = 0;
  // An event without a name concerns the watched folder itself, not an entry in it, so only
  // openings of the folder are counted.
  for (const suitetest::FolderEvents::Event& event : listings.Take())
    opens += (event.mask & IN_OPEN) && (event.mask & IN_ISDIR) && event.name.empty();
  // Two listings are allowed per download, 20 for the 10 downloads here, whatever the number of
  // files in the folder.
  EXPECT_LE(opens, 2 * kDownloads);
}

TEST_F(HttpDownloadTest, ResumeFromThePartialFile) {
  struct Case {
    const char* name;
    bool ignoreRange;
  } cases[] = {{"206 appends", false}, {"200 starts again", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileHttpServer::Options options;
    options.ignoreRange = c.ignoreRange;
    FileHttpServer server(served.path(), options);
    // The file from the case before has to go, or the comparison below could pass on the old
    // result.
    std::remove(local.c_str());
    // Bytes 0 to 2999 are on disk, so the request has to ask from byte 3000 on. A server that
    // ignores the range sends everything, and the partial content must then be replaced instead of
    // extended.
    ASSERT_TRUE(WriteFile(Partial(), body.substr(0, 3000)));
    Point(server);
    item.DoWork();
    EXPECT_EQ(100, image.GetStatus());
    EXPECT_TRUE(ReadFile(local) == body) << "never the file twice, never a hole";
    EXPECT_FALSE(Exists(Partial()));
    EXPECT_EQ(std::vector<std::string>{"bytes=3000-"}, server.Ranges());
  }
}

TEST_F(HttpDownloadTest, CompletePartialFileNeedsNoBody) {
  FileHttpServer server(served.path());
  ASSERT_TRUE(WriteFile(Partial(), body));
  Point(server);
  item.DoWork();
  EXPECT_EQ(100, image.GetStatus());
  EXPECT_TRUE(ReadFile(local) == body);
  // One request is enough to find out that nothing is left to fetch; a second one would mean the
  // fallback had run.
  EXPECT_EQ(1, server.Requests());
}

TEST_F(HttpDownloadTest, ServerWithoutLengthShowsFifty) {
  FileHttpServer::Options options;
  options.noLength = true;
  options.chunkDelayMs = 2;
  FileHttpServer server(served.path(), options);
  Point(server);
  std::atomic<bool> done{false};
  // DoWork blocks until the download ends, so it runs on a thread of its own while this one
  // samples the status.
  std::thread worker([&] {
    item.DoWork();
    done = true;
  });
  bool sawFifty = false, sawOther = false;
  while (!done) {
    int status = image.GetStatus();
    if (status == 50) sawFifty = true;
    // Without a length no percentage can be worked out: between 0 and 100 only the fixed value 50
    // may appear.
    if (status > 0 && status < 100 && status != 50) sawOther = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  worker.join();
  EXPECT_TRUE(sawFifty);
  EXPECT_FALSE(sawOther);
  EXPECT_EQ(100, image.GetStatus());
  EXPECT_TRUE(ReadFile(local) == body);
}

TEST_F(HttpDownloadTest, PercentCountsOverTheWholeFile) {
  FileHttpServer::Options options;
  options.chunkDelayMs = 2;
  FileHttpServer server(served.path(), options);
  // 30000 of 100000 bytes are here already, so progress has to begin at 30 percent and not at 0.
  ASSERT_TRUE(WriteFile(Partial(), body.substr(0, 30000)));
  Point(server);
  std::atomic<bool> done{false};
  std::thread worker([&] {
    item.DoWork();
    done = true;
  });
  // The start values lie outside the range of a percentage, so the first sample replaces both.
  int lowest = 1000, highest = -1;
  while (!done) {
    int status = image.GetStatus();
    if (status > 0 && status < 100) {
      lowest = std::min(lowest, status);
      highest = std::max(highest, status);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  worker.join();
  EXPECT_GE(lowest, 30) << "the resumed part counts";
  EXPECT_LT(highest, 100) << "100 only when the file is in place";
  EXPECT_EQ(100, image.GetStatus());
  EXPECT_TRUE(ReadFile(local) == body);
}

TEST_F(HttpDownloadTest, StopKeepsThePartialFileForTheNextRun) {
  {
    FileHttpServer::Options options;
    options.chunkDelayMs = 20;
    FileHttpServer slow(served.path(), options);
    Point(slow);
    std::thread worker([&] { item.DoWork(); });
    // Waits for the first progress, at most 2000 rounds of 1 ms, so that the stop falls into a
    // running transfer with some bytes already written.
    for (int i = 0; i < 2000 && image.GetStatus() <= 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    item.m_bStop = 1;
    worker.join();
  }
  EXPECT_LT(image.GetStatus(), 100);
  EXPECT_FALSE(Exists(local));
  std::string kept = ReadFile(Partial());
  ASSERT_FALSE(kept.empty());
  // What was kept must be an exact beginning of the file, otherwise a resume at its size would
  // join wrong data.
  EXPECT_TRUE(body.compare(0, kept.size(), kept) == 0);
  EXPECT_EQ(CString("GetHttpFile(") + image.GetRemoteFilePath() + ",0) Error:User Stop",
            item.GetLastRunError());

  FileHttpServer server(served.path());
  // The second server has another address, so only the remote path changes; the status is left as
  // the stopped run set it.
  image.SetRemoteFilePath(server.Url("/a.dcm").c_str());
  // The stop flag is cleared by hand before the same item is used again.
  item.m_bStop = 0;
  item.DoWork();
  EXPECT_EQ(100, image.GetStatus());
  EXPECT_TRUE(ReadFile(local) == body);
  EXPECT_EQ(std::vector<std::string>{"bytes=" + std::to_string(kept.size()) + "-"}, server.Ranges());
}

TEST_F(HttpDownloadTest, StopBeforeTheRequestTouchesNothingOnTheServer) {
  FileHttpServer server(served.path());
  Point(server);
  // With the flag set beforehand, DoWork still opens the partial file but leaves before it sends a
  // request.
  item.m_bStop = 1;
  item.DoWork();
  EXPECT_EQ(CString("User Stop"), item.GetLastRunError());
  EXPECT_EQ(0, server.Requests());
  EXPECT_EQ(0, image.GetStatus());
  EXPECT_TRUE(Exists(Partial())) << "kept for a later resume";
}

TEST_F(HttpDownloadTest, FallbackFetchesTheWholeFile) {
  struct Case {
    const char* name;
    bool rangeFails, truncateOnce;
    // The first case needs a partial file, since only then is a range sent that the server can
    // refuse. The second starts from nothing and loses its first transfer half way.
    size_t partial;
  } cases[] = {{"ranged request refused", true, false, 3000}, {"transfer broke off", false, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileHttpServer::Options options;
    options.rangeFails = c.rangeFails;
    options.truncateOnce = c.truncateOnce;
    FileHttpServer server(served.path(), options);
    std::remove(local.c_str());
    std::remove(Partial().c_str());
    if (c.partial) {
      ASSERT_TRUE(WriteFile(Partial(), body.substr(0, c.partial)));
    }
    Point(server);
    item.DoWork();
    EXPECT_EQ(100, image.GetStatus());
    EXPECT_TRUE(ReadFile(local) == body) << "a broken transfer is never renamed into place";
    EXPECT_EQ(2, server.Requests()) << "own request, then the system download";
  }
}

TEST_F(HttpDownloadTest, MissingFileFails) {
  FileHttpServer server(served.path());
  Point(server, "/missing.dcm");
  item.DoWork();
  // A failure shows as -100, which keeps it apart from 0 for not loaded and from 1 to 99 for
  // progress.
  EXPECT_EQ(-100, image.GetStatus());
  EXPECT_EQ(CString("下载失败"), image.GetStatusText());
  EXPECT_FALSE(Exists(local));
  EXPECT_FALSE(Exists(Partial()));
  EXPECT_NE(-1, item.GetLastRunError().Find("QueryInfoStatusCode(404)"));
}

TEST_F(HttpDownloadTest, FileAlreadyHereReturnsAtOnce) {
  FileHttpServer server(served.path());
  image.SetRemoteFilePath(server.Url("/a.dcm").c_str());
  // No local file exists in this test: the status alone makes DoWork return, not a look at the
  // disk.
  image.SetStatus(100);
  item.DoWork();
  EXPECT_EQ(0, server.Requests());
  EXPECT_FALSE(Exists(Partial()));
  EXPECT_FALSE(Exists(local));
}

TEST_F(HttpDownloadTest, ThumbnailRunFetchesTheThumbnailFirst) {
  FileHttpServer server(served.path());
  mkdir((served / "Thumbnail").c_str(), 0755);
  ASSERT_TRUE(WriteFile(served / "Thumbnail/a.dcm.jpg", "jpeg"));
  Point(server);
  item.m_nThumbnail = 1;
  // The first run fetches only the thumbnail and leaves the status at 0. The second run of the
  // same item, with nothing set in between, fetches the image itself. The cache's Thumbnail folder
  // is not made here, so the download has to create it.
  item.DoWork();
  EXPECT_EQ("jpeg", ReadFile(cache / "Thumbnail/a.dcm.jpg"));
  EXPECT_EQ(0, image.GetStatus());
  item.DoWork();
  EXPECT_EQ(100, image.GetStatus());
}

TEST(VqNetServerOwners, OwnerListAndRoots) {
  CVqNetServer server;
  EXPECT_EQ(1, server.IsIdle());
  server.AddOwner(7);
  // An owner added twice is held once: a single DelOwner below removes it.
  server.AddOwner(7);
  server.AddOwner(17);
  EXPECT_EQ(1, server.IsOwner(7));
  // 1 is not an owner although 17 contains that digit, so numbers have to match as a whole.
  EXPECT_EQ(0, server.IsOwner(1));
  server.DelOwner(7);
  EXPECT_EQ(0, server.IsOwner(7));
  EXPECT_EQ(1, server.IsOwner(17));
  server.DelOwner(17);
  EXPECT_EQ(1, server.IsIdle());
  CVqNetServer::stRootInfo root;
  // There is room for ten roots and the call returns the new count. The eleventh is refused with
  // -1, while a second argument of 1 starts the list again at 1.
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(i, server.AddRootInfo(root, 0));
  EXPECT_EQ(-1, server.AddRootInfo(root, 0));
  EXPECT_EQ(1, server.AddRootInfo(root, 1));
  EXPECT_EQ(CString("a%20b%C4%E3"), CVqNetServer::UrlEncode("a b\xC4\xE3"));
}

TEST(VqNetServerRoots, FailOverToTheNextRoot) {
  suitetest::TempFolder served("lumen-roots");
  mkdir((served / "s").c_str(), 0755);
  ASSERT_TRUE(WriteFile(served / "s/1.dcm", "one"));
  FileHttpServer server(served.path());
  CVqNetServer net;
  CVqNetServer::stRootInfo dead, live;
  dead.strRoot = "http://127.0.0.1:1/base";
  live.strRoot = server.Url("/s").c_str();
  net.AddRootInfo(dead, 1);
  net.AddRootInfo(live, 0);
  // The address lies under the dead root. The part after that root, 1.dcm, is then looked for
  // under the live one, and the caller gets its file without knowing of the switch.
  std::unique_ptr<CHttpFile> file(net.GetHttpFile("http://127.0.0.1:1/base/1.dcm", 0, -1));
  ASSERT_TRUE(file) << net.GetLastErrorDesc().GetString();
  // The buffer is zeroed so that the three bytes read end as a C string.
  char buffer[8] = {0};
  EXPECT_EQ(3, file->Read(buffer, sizeof buffer));
  EXPECT_STREQ("one", buffer);
  EXPECT_EQ(CString("one"), net.GetHttpText(server.Url("/s/1.dcm").c_str(), 6553600));
  // The second argument limits the length, so a limit of 2 cuts the text to its first two
  // characters.
  EXPECT_EQ(CString("on"), net.GetHttpText(server.Url("/s/1.dcm").c_str(), 2));
}

}  // namespace
