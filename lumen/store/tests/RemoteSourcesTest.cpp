// Studies opened from every remote source against real servers on 127.0.0.1 (Apache httpd with
// its own index pages and with a page of the IIS form, pyftpdlib) and from a share (a folder the
// base layer maps): the cached images hold the same pixel data as the originals, a second open
// reuses the cache, and hostile names never write outside the study's cache folder.
#include <store/StoreImage.h>
#include <store/StoreManager.h>
#include <store/StoreSeries.h>
#include <store/StoreStudy.h>
#include <store/VqNetHttp.h>
#include <store/VqNetServer.h>
#include <store/VqNetShare.h>

#include <gtest/gtest.h>

#include <base/Clock.h>
#include <base/CodePage.h>
#include <base/Path.h>

#include <ui/CWinApp.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>

#include <testing/FileHttpServer.h>
#include <testing/Files.h>
#include <testing/FtpServer.h>
#include <testing/TempFolder.h>

#include "RemoteTestSupport.h"
#include "StoreTestSupport.h"

using storetest::ApacheServer;
using storetest::FilesBelow;
using storetest::FileSpec;
using storetest::PutStudy;
using storetest::SamePixels;
using storetest::WaitForDownloads;

namespace {

// The study's files: a plain name, one with blanks, one in Chinese (UTF-8 on the servers' disks,
// GBK on the share, as each file system holds it).
std::vector<FileSpec> StudyFiles(bool utf8) {
  return {{"1_1_a.dcm", 1, 1}, {"1_2_b c.dcm", 1, 2}, {utf8 ? u8"1_3_中文.dcm" : "1_3_中文.dcm", 1, 3}};
}

class RemoteSourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CStoreStudy::SetImageTempDir((root / "dl").c_str());
    base::SetSharesRoot(root / "shares");
  }
  void TearDown() override {
    CStoreStudy::SetImageTempDir("");
    base::SetSharesRoot("");
  }
  // Every image is cached in the study's folder under the download root and holds the pixels of
  // the original of the same name in `originals`.
  void ExpectSameImages(CStoreStudy* study, const std::string& originals, bool utf8, size_t count) {
    ASSERT_NE(nullptr, study);
    ASSERT_EQ(int(count), study->GetImageCount());
    EXPECT_TRUE(WaitForDownloads(study));
    for (int i = 0; i < study->GetImageCount(); ++i)
      if (auto* work = dynamic_cast<CVqNetHttp*>(study->GetImageAt(i)->GetNetBase()))
        EXPECT_TRUE(work->GetLastRunError().IsEmpty()) << work->GetLastRunError().GetString();
    CString cache = study->GetImageLocalDir();
    EXPECT_EQ(0, cache.Find((root / "dl").c_str())) << cache.GetString();
    for (int i = 0; i < study->GetImageCount(); ++i) {
      CStoreImage* image = study->GetImageAt(i);
      CString local = image->GetLocalFilePath();
      EXPECT_EQ(0, local.Find(cache + "\\")) << local.GetString();
      CString name = CStoreStudy::ParseFileName(local);
      std::string original =
          originals + "/" + (utf8 ? base::AnsiToUtf8(name) : std::string(name.GetString()));
      EXPECT_TRUE(SamePixels(base::MapPath(local), original)) << local.GetString();
    }
  }
  // Nothing was written under the temporary root but the servers' folders and the cache.
  void ExpectOnlyCacheWritten() {
    for (const std::string& file : FilesBelow(root.path())) {
      bool inside =
          file.rfind("served/", 0) == 0 || file.rfind("shares/", 0) == 0 || file.rfind("dl/Optic/", 0) == 0;
      EXPECT_TRUE(inside) << file;
    }
  }

  suitetest::TempFolder root{"lumen-remote"};
  CStoreManager manager;
};

TEST_F(RemoteSourcesTest, ApacheIndexPageStudyAndItsCache) {
  const std::string folder = root / "served/study";
  PutStudy(folder, StudyFiles(true));
  ApacheServer apache(root / "served");
  ASSERT_TRUE(apache.Started());
  CStoreStudy* study = manager.OpenHttpDir("study", "", apache.Url().c_str(), "", "", 0, "", nullptr);
  ExpectSameImages(study, folder, true, 3);
  EXPECT_EQ(3, study->GetSeriesAt(0)->GetImageCount());
  CString cache = study->GetImageLocalDir();
  // Opened again: the same cache folder, every file found there, nothing queued.
  CStoreStudy* again = manager.OpenHttpDir("study", "", apache.Url().c_str(), "", "", 0, "", nullptr);
  ASSERT_NE(nullptr, again);
  EXPECT_EQ(cache, again->GetImageLocalDir());
  for (int i = 0; i < again->GetImageCount(); ++i) {
    EXPECT_EQ(100, again->GetImageAt(i)->GetStatus());
    EXPECT_EQ(nullptr, again->GetImageAt(i)->GetNetBase());
  }
  ExpectOnlyCacheWritten();
  // Into a target study the files are fetched again, replacing what the cache holds.
  CString first = again->GetImageAt(0)->GetLocalFilePath();
  ASSERT_TRUE(storetest::Put(base::MapPath(first), "stale"));
  CStringArray names;
  names.Add(CStoreStudy::ParseFileName(first));
  ASSERT_EQ(again,
            manager.OpenHttpArray(names, "", apache.Url("/study/").c_str(), "", "", 0, "", again, nullptr));
  EXPECT_EQ(4, again->GetImageCount());
  EXPECT_TRUE(WaitForDownloads(again));
  EXPECT_TRUE(SamePixels(base::MapPath(first), folder + "/" + CStoreStudy::ParseFileName(first).GetString()));
  // A folder that is not there.
  EXPECT_EQ(nullptr, manager.OpenHttpDir("missing", "", apache.Url().c_str(), "", "", 0, "", nullptr));
  EXPECT_EQ(0, manager.GetLastError().Find("GetHttpText"));
}

TEST_F(RemoteSourcesTest, IisPageStudyInGbk) {
  const std::string folder = root / "served/iis";
  PutStudy(folder, StudyFiles(true));
  // The page of the other form, in the ANSI code page (the literals are GBK).
  std::string page = "<html><body><H1>127.0.0.1 - /iis/</H1><hr><pre><A HREF=\"/\">[转到父目录]</A><br><br>";
  for (const char* name : {"1_1_a.dcm", "1_2_b c.dcm", "1_3_中文.dcm"})
    page += std::string(" 2019/8/15     9:31      1000 <A HREF=\"/iis/x\">") + name + "</A><br>";
  page += "</pre></body></html>";
  ASSERT_TRUE(storetest::Put(folder + "/index.html", page));
  ApacheServer apache(root / "served");
  ASSERT_TRUE(apache.Started());
  CStoreStudy* study = manager.OpenHttpDir("iis", "", apache.Url().c_str(), "", "", 0, "", nullptr);
  ExpectSameImages(study, folder, true, 3);
}

TEST_F(RemoteSourcesTest, HttpDescriptionByAddressAndAsText) {
  const std::string folder = root / "served/xml";
  PutStudy(folder, StudyFiles(true));
  // Names as UTF-8 in a UTF-8 document.
  const std::string list =
      std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><r><Dir><Series Number='1'>") +
      "<File Name='1_1_a.dcm'/><File Name='1_2_b c.dcm'/><File Name='" + u8"1_3_中文.dcm" +
      "'/></Series></Dir></r>";
  ASSERT_TRUE(storetest::Put(folder + "/FileList.xml", list));
  ApacheServer apache(root / "served");
  ASSERT_TRUE(apache.Started());
  CString base = apache.Url("/xml").c_str();
  CStoreStudy* byAddress =
      manager.OpenHttpXML(apache.Url("/xml/FileList.xml").c_str(), "", base, "", "", 0, "", nullptr);
  ExpectSameImages(byAddress, folder, true, 3);
  // As text (GBK here) with its root in an attribute and stray bytes after the last ">".
  CString text;
  text.Format(
      "<r BaseUrl='%s'><Dir><Series Number='1'><File Name='1_1_a.dcm'/><File Name='1_3_中文.dcm'/>"
      "</Series></Dir></r>\r\n\x1a",
      base.GetString());
  CStoreStudy* byText = manager.OpenHttpXML(text, (root / "dl/text").c_str(), "", "", "", 1, "", nullptr);
  ExpectSameImages(byText, folder, true, 2);
  EXPECT_EQ(nullptr,
            manager.OpenHttpXML(apache.Url("/xml/none.xml").c_str(), "", base, "", "", 0, "", nullptr));
}

TEST_F(RemoteSourcesTest, HostileIndexPagesWriteOnlyIntoTheCache) {
  const std::string folder = root / "served/hostile";
  PutStudy(folder, {{"good.dcm", 1, 1}});
  // Names a server could send: climbing, absolute, with a drive, and no file name at all.
  std::string page = "<html><body><pre><A HREF=\"/\">[To Parent Directory]</A><br><br>";
  for (const char* name : {"../../evil1.dcm", "..\\..\\evil2.dcm", "/tmp/evil3.dcm", "C:\\evil4.dcm",
                           "sub/..", "..", "good.dcm"})
    page += std::string(" 2019/8/15     9:31      1000 <A HREF=\"x\">") + name + "</A><br>";
  page += "</pre></body></html>";
  ASSERT_TRUE(storetest::Put(folder + "/index.html", page));
  // The real server's own listing of a file whose name holds "..\".
  PutStudy(root / "served/listed", {{"good.dcm", 1, 1}, {"..\\..\\evil5.dcm", 1, 2}});
  ApacheServer apache(root / "served");
  ASSERT_TRUE(apache.Started());
  for (const char* name : {"hostile", "listed"}) {
    SCOPED_TRACE(name);
    CStoreStudy* study = manager.OpenHttpDir(name, "", apache.Url().c_str(), "", "", 0, "", nullptr);
    ASSERT_NE(nullptr, study);
    WaitForDownloads(study);
    ExpectOnlyCacheWritten();
    CString cache = study->GetImageLocalDir();
    for (int i = 0; i < study->GetImageCount(); ++i) {
      CString local = study->GetImageAt(i)->GetLocalFilePath();
      EXPECT_EQ(cache, local.Left(local.ReverseFind('\\'))) << local.GetString();
    }
    CStoreImage* good = nullptr;
    for (int i = 0; i < study->GetImageCount(); ++i)
      if (CStoreStudy::ParseFileName(study->GetImageAt(i)->GetLocalFilePath()) == "good.dcm")
        good = study->GetImageAt(i);
    ASSERT_NE(nullptr, good);
    EXPECT_EQ(100, good->GetStatus());
  }
}

// Names in a served FileList.xml that hide a separator behind a GBK lead byte, climb, or come
// percent-encoded: every image the study keeps is a file inside its cache folder.
TEST_F(RemoteSourcesTest, HostileDescriptionNamesStayInTheCache) {
  const std::string folder = root / "served/named";
  PutStudy(folder, {{"good.dcm", 1, 1}});
  std::string list = "<r><Dir><Series Number='1'>";
  for (const char* name :
       {"good.dcm", "x/\xb6\\..", "\xb6\\..", "\xb6\\..\\..\\evil.dcm", "..\xb6/../../evil.dcm",
        "%2e%2e/%2e%2e/evil.dcm", "x/..\xb6", "x/..?a", "x/..\\..?a"})
    list += std::string("<File Name='") + name + "'/>";
  ASSERT_TRUE(storetest::Put(folder + "/FileList.xml", list + "</Series></Dir></r>"));
  suitetest::FileHttpServer server(root / "served");
  CStoreStudy* study = manager.OpenHttpXML(server.Url("/named/FileList.xml").c_str(), "",
                                           server.Url("/named").c_str(), "", "", 0, "", nullptr);
  ASSERT_NE(nullptr, study);
  WaitForDownloads(study);
  const CString cache = study->GetImageLocalDir();
  CStoreImage* good = nullptr;
  for (int i = 0; i < study->GetImageCount(); ++i) {
    const CString local = study->GetImageAt(i)->GetLocalFilePath();
    EXPECT_TRUE(base::PathInsideFolder(cache, local)) << local.GetString();
    if (CStoreStudy::ParseFileName(local) == "good.dcm") good = study->GetImageAt(i);
  }
  ASSERT_NE(nullptr, good);
  EXPECT_EQ(100, good->GetStatus());
  ExpectOnlyCacheWritten();
}

// A server that sends a description or an index page one byte at a time without end: the open
// fails once the host's [NetManager] FetchTimeLimit has passed, and opens no part of the study.
TEST_F(RemoteSourcesTest, EndlessDescriptionsAndIndexPagesFailTheOpenInTime) {
  const std::string folder = root / "served/slow";
  PutStudy(folder, {{"1_1_a.dcm", 1, 1}});
  ASSERT_TRUE(
      storetest::Put(folder + "/index.html",
                     "<html><body><pre><A HREF=\"1_1_a.dcm\">1_1_a.dcm</A><br><A HREF=\"1_1_a.dcm\">"));
  ASSERT_TRUE(
      storetest::Put(folder + "/FileList.xml", "<r><Dir><Series Number='1'><File Name='1_1_a.dcm'/>"));
  setenv("SUITE_PROFILE_DIR", (root / "profile").c_str(), 1);
  CWinApp app("LumenRemoteTest");
  app.SetRegistryKey("LumenTests");
  app.WriteProfileInt("NetManager", "FetchTimeLimit", 2);
  EXPECT_EQ(2000u, CVqNetServer::FetchTimeLimit());
  suitetest::FileHttpServer::Options trickle;
  trickle.trickleMs = 20;
  auto server = std::make_unique<suitetest::FileHttpServer>(root / "served", trickle);
  const CString base = server->Url("").c_str();
  const CString list = server->Url("/slow/FileList.xml").c_str();
  std::future<CStoreStudy*> byPage = std::async(
      std::launch::async, [&] { return manager.OpenHttpDir("slow", "", base, "", "", 0, "", nullptr); });
  std::future<bool> byList = std::async(std::launch::async, [&] {
    CStoreManager other;
    return other.OpenHttpXML(list, "", base + "/slow", "", "", 0, "", nullptr) != nullptr;
  });
  const bool pageEnded = byPage.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  const bool listEnded = byList.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  EXPECT_TRUE(pageEnded) << "the index page open is still waiting";
  EXPECT_TRUE(listEnded) << "the description open is still waiting";
  server.reset();  // ends the trickle, so a waiting open comes back
  EXPECT_EQ(nullptr, byPage.get());
  EXPECT_EQ(0, manager.GetLastError().Find("GetHttpText")) << manager.GetLastError().GetString();
  EXPECT_FALSE(byList.get());
  app.WriteProfileInt("NetManager", "FetchTimeLimit", 0);
  unsetenv("SUITE_PROFILE_DIR");
}

TEST_F(RemoteSourcesTest, FtpListingStudy) {
  suitetest::PythonFtpServer ftp;
  ASSERT_TRUE(ftp.Started());
  const std::string folder = ftp.Root() + "/study";
  PutStudy(folder, StudyFiles(true));
  // Left out of the listing: an empty file and a name that climbs out of its folder.
  ASSERT_TRUE(storetest::Put(folder + "/empty.dcm", ""));
  ASSERT_TRUE(storetest::Put(folder + "/..\\..\\evil.dcm", "evil"));
  CString base;
  base.Format("ftp://127.0.0.1:%u", unsigned(ftp.Port()));
  CStoreStudy* study = manager.OpenHttpDir("study", "", base, suitetest::PythonFtpServer::User(),
                                           suitetest::PythonFtpServer::Password(), 0, "", nullptr);
  ExpectSameImages(study, folder, true, 3);
  ExpectOnlyCacheWritten();
  // A wrong password lists nothing.
  EXPECT_EQ(nullptr, manager.OpenHttpDir("study", "", base, "tester", "wrong", 0, "", nullptr));
  EXPECT_EQ(CString("GetFtpFileList=0"), manager.GetLastError());
}

TEST_F(RemoteSourcesTest, ShareFolderAndShareDescription) {
  const std::string folder = root / "shares/srv/pacs/2020/study1";
  PutStudy(folder, StudyFiles(false));
  CStoreStudy* study = manager.OpenShareDir("\\\\srv\\pacs\\2020\\study1", "", "\\\\srv\\pacs", "", "", 0, "",
                                            nullptr, nullptr, nullptr);
  ExpectSameImages(study, folder, false, 3);
  ExpectOnlyCacheWritten();
  // With a description the share's files are those it names, below the description's folder.
  const std::string described = root / "shares/srv/pacs/2021/study2";
  PutStudy(described, StudyFiles(false));
  ASSERT_TRUE(storetest::Put(described + "/FileList.xml",
                             "<r><Dir><Series Number='1'><File Name='1_1_a.dcm'/><File Name='1_2_b c.dcm'/>"
                             "<File Name='..\\..\\..\\..\\x.dcm'/></Series></Dir></r>"));
  CStoreStudy* fromList = manager.OpenShareDir("\\\\srv\\pacs\\2021\\study2", "", "\\\\srv\\pacs", "", "", 0,
                                               "", nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, fromList);
  ASSERT_EQ(3, fromList->GetImageCount());
  WaitForDownloads(fromList);
  for (int i = 0; i < 2; ++i) {
    CString local = fromList->GetImageAt(i)->GetLocalFilePath();
    EXPECT_TRUE(
        SamePixels(base::MapPath(local), described + "/" + CStoreStudy::ParseFileName(local).GetString()));
  }
  ExpectOnlyCacheWritten();
  // A share that is not mounted.
  EXPECT_EQ(nullptr, manager.OpenShareDir("\\\\other\\pacs\\x", "", "\\\\other\\pacs", "", "", 0, "", nullptr,
                                          nullptr, nullptr));
}

TEST_F(RemoteSourcesTest, ShareListEntriesWithTheirSizes) {
  const std::string folder = root / "shares/srv/pacs/sized";
  PutStudy(folder, {{"1_1_a.dcm", 1, 1}, {"1_2_b.dcm", 1, 2}});
  CVqNetManager* pool = manager.GetNetManager(1);
  CVqNetServer* server = manager.GetVqNetServer("\\\\srv\\pacs", "", "");
  CString cache = (root / "dl/sized").c_str();
  ASSERT_TRUE(CStoreStudy::CreateDirs(cache));
  // The cached copy of a has another length than the share says; b's copy is as long.
  ASSERT_TRUE(storetest::Put(root / "dl/sized/1_1_a.dcm", "short"));
  std::string b = suitetest::ReadFile(folder + "/1_2_b.dcm");
  ASSERT_TRUE(storetest::Put(root / "dl/sized/1_2_b.dcm", b));
  CStringArray files;
  CString a;
  a.Format("\\\\srv\\pacs\\sized\\1_1_a.dcm,%d", int(suitetest::ReadFile(folder + "/1_1_a.dcm").size()));
  files.Add(a);
  CString sizedB;
  sizedB.Format("1_2_b.dcm,%d", int(b.size()));
  files.Add(sizedB);
  CStoreStudy study;
  ASSERT_EQ(1, study.OpenShareArray(pool, server, files, cache, "\\\\srv\\pacs", "", "", 0, nullptr));
  ASSERT_EQ(2, study.GetImageCount());
  EXPECT_NE(nullptr, study.GetImageAt(0)->GetNetBase()) << "fetched again";
  EXPECT_EQ(nullptr, study.GetImageAt(1)->GetNetBase()) << "the cached copy is whole";
  EXPECT_TRUE(WaitForDownloads(&study));
  EXPECT_TRUE(SamePixels(root / "dl/sized/1_1_a.dcm", folder + "/1_1_a.dcm"));
  // A first entry without a folder, and no folder given.
  CStringArray bare;
  bare.Add("x.dcm");
  CStoreStudy other;
  EXPECT_EQ(0, other.OpenShareArray(pool, server, bare, cache, "\\\\srv\\pacs", "", "", 0, nullptr));
}

class ShareCopyTest : public RemoteSourcesTest {
 protected:
  void SetUp() override {
    RemoteSourcesTest::SetUp();
    source = suitetest::PatternBytes(1000000, 3);
    ASSERT_TRUE(storetest::Put(root / "shares/srv/pacs/s/IM0001", source));
    server.m_strRootUrl = "\\\\srv\\pacs\\s/";
    local = root / "dl/IM0001";
    std::filesystem::create_directories(root / "dl");
    image.SetLocalFilePath(local.c_str());
    image.SetRemoteFilePath("/IM0001");
    image.SetStatus(0);
  }
  std::string source, local;
  CVqNetServer server;
  CStoreImage image;
  CVqNetShare item{&server, &image};
};

TEST_F(ShareCopyTest, ResumesFromThePartialFile) {
  ASSERT_NE(nullptr, server.GetConnectShare(0));
  EXPECT_EQ(CString("\\\\srv\\pacs\\s"), server.m_strRootUrl) << "put in backslash form";
  EXPECT_EQ(CString("\\\\srv\\pacs\\s\\IM0001"), server.ToShareFilePath("/IM0001"));
  EXPECT_EQ(CString("\\\\other\\x\\a.dcm"), server.ToShareFilePath("\\\\other\\x\\a.dcm"));
  // 300,000 bytes that differ from the source's start: the copy goes on from there.
  std::string marker(300000, 'M');
  ASSERT_TRUE(storetest::Put(local + ".tmp", marker));
  item.DoWork();
  EXPECT_EQ(100, image.GetStatus());
  EXPECT_EQ(marker + source.substr(300000), suitetest::ReadFile(local));
  EXPECT_FALSE(std::filesystem::exists(local + ".tmp"));
}

TEST_F(ShareCopyTest, PartialFilesThatCannotBeAPartAndMissingFiles) {
  // Longer than the source: not a part of it, the copy starts again.
  ASSERT_TRUE(storetest::Put(local + ".tmp", std::string(1200000, 'L')));
  item.DoWork();
  EXPECT_EQ(100, image.GetStatus());
  EXPECT_TRUE(suitetest::ReadFile(local) == source);
  // A complete partial file is moved into place without reading.
  std::filesystem::remove(local);
  ASSERT_TRUE(storetest::Put(local + ".tmp", source));
  image.SetStatus(0);
  item.DoWork();
  EXPECT_EQ(100, image.GetStatus());
  EXPECT_TRUE(suitetest::ReadFile(local) == source);
  // Gone from the share, or the share not there at all: failed, nothing left behind.
  for (const char* remote : {"/IM0002", "\\\\nowhere\\pacs\\IM0001"}) {
    SCOPED_TRACE(remote);
    CStoreImage missing;
    std::string path = root / "dl/missing";
    missing.SetLocalFilePath(path.c_str());
    missing.SetRemoteFilePath(remote);
    missing.SetStatus(0);
    CVqNetShare work(&server, &missing);
    work.DoWork();
    EXPECT_EQ(-100, missing.GetStatus());
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

TEST_F(ShareCopyTest, SystemCopyAndDroppingTheConnectionWhenTheHostSaysSo) {
  setenv("SUITE_PROFILE_DIR", (root / "profile").c_str(), 1);
  {
    CWinApp app("LumenRemoteTest");
    app.SetRegistryKey("LumenTests");
    app.WriteProfileInt("NetManager", "DownFun", 1);
    app.WriteProfileInt("NetManager", "DelShare", 1);
    item.DoWork();
    EXPECT_EQ(100, image.GetStatus());
    EXPECT_TRUE(suitetest::ReadFile(local) == source);
    // A copy that fails is a failed download, and nothing is moved into place.
    CStoreImage missing;
    std::string path = root / "dl/missing";
    missing.SetLocalFilePath(path.c_str());
    missing.SetRemoteFilePath("/IM0002");
    missing.SetStatus(0);
    CVqNetShare work(&server, &missing);
    work.DoWork();
    EXPECT_EQ(-100, missing.GetStatus());
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    ASSERT_NE(nullptr, server.m_pShareConnector);
    work.AllFinished();
    EXPECT_EQ(nullptr, server.m_pShareConnector) << "DelShare drops the connection";
  }
  unsetenv("SUITE_PROFILE_DIR");
}

TEST(ShareConnectorTest, ShareNames) {
  struct Case {
    const char* root;
    const char* share;
  } cases[] = {{"\\\\srv\\pacs\\2020\\study1", "\\\\srv\\pacs"},
               {"\\\\srv\\pacs", "\\\\srv\\pacs"},
               {"\\\\srv", "\\\\srv"},
               {"D:\\images", "D:\\images"}};
  for (const Case& c : cases) {
    CShareConnector connector;
    connector.m_strRoot = c.root;
    EXPECT_EQ(CString(c.share), connector.GetShareName()) << c.root;
  }
  // Not a UNC path: the share cannot be connected.
  CShareConnector local;
  EXPECT_NE(0, local.AddConnection("", "D:\\images", "", ""));
}

TEST(CacheFolderTest, KeysStayInsideTheCache) {
  CStoreStudy::SetImageTempDir("\\\\cache\\root\\");
  struct Case {
    const char* localDir;
    const char* path;
    const char* root;
    int share;
    const char* folder;
  } cases[] = {
      {"D:\\given", "x", "y", 0, "D:\\given"},
      {"", "\\\\srv\\pacs\\2020\\study1", "\\\\srv\\pacs", 1, "\\\\cache\\root\\Optic\\cs\\2020\\study1"},
      // Climbing parts of a share path are dropped.
      {"", "\\\\srv\\pacs\\..\\..\\..\\x", "\\\\srv\\pacs", 1, "\\\\cache\\root\\Optic\\cs\\x"},
      {"", "\\\\srv\\pacs\\..", "\\\\srv\\pacs\\..\\..", 1, "\\\\cache\\root\\Optic\\_"},
      {"", "C:\\a\\b", "", 1, "\\\\cache\\root\\Optic\\C\\a\\b"},
      // HTTP keys without the digest library: the folder part, cleaned.
      {"", "2019/0815/a.dcm", "http://h:80/base/", 0, "\\\\cache\\root\\Optic\\httph80base20190815"},
      {"", "http://a/x?u=http://b/c/d.dcm", "", 0, "\\\\cache\\root\\Optic\\httpbc"},
      {"", "../..", "", 0, "\\\\cache\\root\\Optic\\_"},
      // A GBK lead byte before the separator hides it from the text's parts, not from the disk.
      {"", "\xb6\\..", "", 1, "\\\\cache\\root\\Optic\\_"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CString(c.folder), CStoreStudy::GetLocalDir(c.localDir, c.path, c.root, c.share)) << c.path;
  // The same HTTP folder gives the same cache folder.
  EXPECT_EQ(CStoreStudy::GetLocalDir("", "a.dcm", "http://h/s", 0),
            CStoreStudy::GetLocalDir("", "b.dcm", "http://h/s/", 0));
  CStoreStudy::SetImageTempDir("");
}

}  // namespace

namespace {

// Where each file's download goes: first images first, the rest later; a share never uses the
// first queue for files.
TEST(RemoteQueueTest, QueuesByImageNumber) {
  suitetest::TempFolder root{"lumen-queues"};
  base::SetSharesRoot(root / "shares");
  ASSERT_TRUE(storetest::Put(root / "shares/srv/pacs/q/readme", "x"));
  CVqNetManager pool;
  pool.Start(1);
  HANDLE gate = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  storetest::HoldingItem hold(gate);
  ASSERT_EQ(1, pool.AddWork(&hold, 1, 0));
  ::Sleep(50);
  CStringArray files;
  for (const char* name : {"1_0_a.dcm", "1_1_a.dcm", "1_2_a.dcm", "1_10_a.dcm", "1_11_a.dcm"})
    files.Add(name);
  CString port;
  port.Format("http://127.0.0.1:%u/s/", unsigned(suitetest::FreeLoopbackPort()));
  CStoreStudy http;
  ASSERT_EQ(1, http.OpenHttpArray(&pool, files, (root / "dl/http").c_str(), port, "", "", 0));
  CVqNetServer server;
  server.m_strRootUrl = "\\\\srv\\pacs";
  CStoreStudy share;
  ASSERT_EQ(1, share.OpenShareArray(&pool, &server, files, (root / "dl/share").c_str(), "\\\\srv\\pacs", "",
                                    "", 0, "\\\\srv\\pacs\\q"));
  std::vector<int> httpQueues, shareQueues;
  for (int i = 0; i < 5; ++i) {
    httpQueues.push_back(http.GetImageAt(i)->GetNetBase()->m_nQueue);
    shareQueues.push_back(share.GetImageAt(i)->GetNetBase()->m_nQueue);
  }
  EXPECT_EQ((std::vector<int>{0, 0, 1, 1, 2}), httpQueues);
  EXPECT_EQ((std::vector<int>{1, 1, 1, 1, 2}), shareQueues);
  pool.RemoveAllWork();
  SetEvent(gate);
  pool.Stop();
  CloseHandle(gate);
  base::SetSharesRoot("");
}

}  // namespace
