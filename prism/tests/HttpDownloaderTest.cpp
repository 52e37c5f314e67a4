// The study package downloader against a loopback HTTP server of files: resume, the answers
// that start again, queueing, zip and package archives, and hostile packages.
#include "DownloaderFixture.h"

#include <base/Path.h>
#include <internet/InternetSession.h>
#include <ui/CWinApp.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <testing/FileHttpServer.h>
#include <testing/Files.h>
#include <testing/OtherUser.h>
#include <testing/TempFolder.h>

namespace {

using namespace downloadertest;

// Runs the downloader against a loopback file server and compares what ends up in the work folder,
// in the folder of each package and in the owner's list of opened folders. An AddUrl call made
// while nothing runs comes back after the transfer, the unpacking and the queued URLs are done, so
// results are checked right behind it; a call made during a task only queues. A finished package
// keeps its own name, an unfinished one has ".tmp" added, and both names decide what the next
// AddUrl does.
TEST_F(DownloaderTest, ABrokenDownloadResumesFromTheBytesOnDisk) {
  suitetest::FileHttpServer::Options options;
  options.truncateOnce = true;
  suitetest::FileHttpServer server(served.path(), options);
  const std::string url = server.Url("/Study.zip");
  loader.AddUrl(url.c_str());
  // Broken off: the partial file stays, nothing is unpacked.
  EXPECT_TRUE(loader.GetResultPath().IsEmpty());
  EXPECT_TRUE(owner.opened.empty());
  const std::string partial = work / "Study.zip.tmp";
  const size_t kept = suitetest::ReadFile(partial).size();
  // With nothing kept, the second request would have no offset to ask for, and the checks below
  // would prove nothing about resuming.
  ASSERT_GT(kept, 0u);
  loader.AddUrl(url.c_str());
  ASSERT_EQ(2u, server.Ranges().size());
  EXPECT_EQ("", server.Ranges()[0]);
  // The range is open at its end: with 100000 bytes kept the header reads "bytes=100000-", so the
  // first byte asked for is the one after the last on disk.
  EXPECT_EQ("bytes=" + std::to_string(kept) + "-", server.Ranges()[1]);
  EXPECT_SAME_BYTES(suitetest::ReadFile(served / "Study.zip"), suitetest::ReadFile(work / "Study.zip"));
  EXPECT_FALSE(std::filesystem::exists(partial));
  ASSERT_EQ(1u, owner.opened.size());
  const std::string folder = base::MapPath(owner.opened[0].c_str());
  EXPECT_EQ(FolderOf("study"), folder) << "the package's name in lower case";
  EXPECT_SAME_BYTES(a, suitetest::ReadFile(folder + "/ct1.dcm"));
  EXPECT_SAME_BYTES(b, suitetest::ReadFile(folder + "/sub/ct2.dcm"));
  EXPECT_FALSE(loader.IsBusy());
  // On disk already: not fetched again, unpacked and opened again.
  loader.AddUrl(url.c_str());
  EXPECT_EQ(2, server.Requests());
  EXPECT_EQ(2u, owner.opened.size());
}

TEST_F(DownloaderTest, AWholeAnswerToARangeStartsThePartialFileAgain) {
  suitetest::FileHttpServer::Options options;
  options.ignoreRange = true;
  suitetest::FileHttpServer server(served.path(), options);
  // The 30 stale bytes make the downloader ask for a range, but the server answers with the
  // package from its first byte. Appended, the file would be 30 bytes too long and begin with the
  // stale text, so equal bytes mean it was started again.
  suitetest::WriteFile(work / "Study.zip.tmp", "stale bytes of another attempt");
  loader.AddUrl(server.Url("/Study.zip").c_str());
  EXPECT_SAME_BYTES(suitetest::ReadFile(served / "Study.zip"), suitetest::ReadFile(work / "Study.zip"));
  EXPECT_EQ(1u, owner.opened.size());
}

TEST_F(DownloaderTest, WithoutALengthTheBodyIsStreamedToItsEnd) {
  suitetest::FileHttpServer::Options options;
  options.noLength = true;
  suitetest::FileHttpServer server(served.path(), options);
  loader.AddUrl(server.Url("/Study.zip").c_str());
  EXPECT_SAME_BYTES(suitetest::ReadFile(served / "Study.zip"), suitetest::ReadFile(work / "Study.zip"));
}

TEST_F(DownloaderTest, BadUrlsAndTheQueue) {
  suitetest::FileHttpServer server(served.path());
  WriteZip(served / "second.zip", {{"x.dcm", "x"}});
  const std::string good = server.Url("/Study.zip"), second = server.Url("/second.zip");
  // While the first task runs (here: its error text), more URLs only queue.
  loader.onText = [&](const std::string&) {
    // The callback runs again for the error of "another". By then second.zip is still queued, so
    // the count is above 0 and nothing is added; without this check the URLs would be queued over
    // and over.
    if (loader.GetQueueCount() > 0) return;
    loader.AddUrl(good.c_str());
    loader.AddUrl("http://127.0.0.1/noextension");  // the running one: ignored
    loader.AddUrl("http://127.0.0.1/another");
    loader.AddUrl(second.c_str());
    // Three, not four: the running URL is neither counted nor queued a second time.
    EXPECT_EQ(3, loader.GetQueueCount());
  };
  loader.AddUrl("http://127.0.0.1/noextension");
  EXPECT_FALSE(loader.IsBusy());
  ASSERT_GE(loader.texts.size(), 2u);
  EXPECT_EQ("网络文件路径[http://127.0.0.1/noextension]不可用", loader.texts[0]);
  EXPECT_EQ("网络文件路径[http://127.0.0.1/another]不可用", loader.texts[1]);
  ASSERT_EQ(2u, owner.opened.size());
  EXPECT_EQ(FolderOf("study"), base::MapPath(owner.opened[0].c_str()));
  EXPECT_EQ(FolderOf("second"), base::MapPath(owner.opened[1].c_str()));
  // Must be cleared before the next bad URL: the queue is empty again, so its error text would
  // make the callback queue the three URLs once more.
  loader.onText = nullptr;
  loader.texts.clear();
  loader.AddUrl("noslash");
  ASSERT_EQ(1u, loader.texts.size());
  EXPECT_EQ("网络文件路径[noslash]不正确", loader.texts[0]);
}

TEST_F(DownloaderTest, LocalNames) {
  CString name, folder, local, error;
  ASSERT_TRUE(loader.ParseUrl("http://h\\a\\b.zip", "W", name, folder, local, error));
  EXPECT_EQ(CString("b.zip"), name);
  EXPECT_EQ(CString("W"), folder) << "with an owner the work folder itself";
  EXPECT_EQ(CString("W\\b.zip"), local);
  CHttpDownloader ownerless;
  ASSERT_TRUE(ownerless.ParseUrl("http://Host:80/Box/b.zip", "W", name, folder, local, error));
  EXPECT_EQ(CString("W\\httpHost80oxb.zip"), folder) << "the URL without its path characters (and B)";
  EXPECT_EQ(CString("W\\httpHost80oxb.zip\\b.zip"), local);
  // A name that would climb out of the folder is refused.
  EXPECT_FALSE(loader.ParseUrl("http://h/..", "W", name, folder, local, error));
}

TEST_F(DownloaderTest, HostilePackagesWriteNothingOutsideTheirFolder) {
  // Entries are resolved from work/evil, so "../escaped.txt" would land in the work folder itself.
  // In the escaped3 name the backslash after the lead byte counts as a separator: one step down,
  // two up, which again ends in the work folder. The good entry comes last to show that a refused
  // entry is skipped and the rest still unpacked.
  WriteZip(served / "evil.zip", {{"../escaped.txt", "x"},
                                 {"/tmp/absolute-prism-test.txt", "x"},
                                 {"C:evil.txt", "x"},
                                 {"sub/../../escaped2.txt", "x"},
                                 {"link", "/etc", true},
                                 // GBK lead bytes before separators: the separators still count.
                                 {"\xb6\\../../escaped3.txt", "x"},
                                 {"..\xb6/../../escaped4.txt", "x"},
                                 {"ok/fine.dcm", "fine"}});
  // A link left in the folder by someone else is not followed either.
  std::filesystem::create_directories(work / "evil2");
  // The folder must carry the package's name, evil2, and exist before the download. As ok2 leads
  // to the served folder, a followed link would create served/through-link.txt, the path checked
  // at the end.
  std::filesystem::create_symlink(served.path(), work / "evil2/ok2");
  WriteZip(served / "evil2.zip", {{"ok2/through-link.txt", "x"}, {"fine.dcm", "fine"}});
  suitetest::FileHttpServer server(served.path());
  loader.AddUrl(server.Url("/evil.zip").c_str());
  EXPECT_EQ("fine", suitetest::ReadFile(work / "evil/ok/fine.dcm"));
  EXPECT_FALSE(std::filesystem::exists(work / "escaped.txt"));
  EXPECT_FALSE(std::filesystem::exists(work / "../escaped2.txt"));
  EXPECT_FALSE(std::filesystem::exists("/tmp/absolute-prism-test.txt"));
  EXPECT_FALSE(std::filesystem::exists(work / "evil/link"));
  EXPECT_FALSE(std::filesystem::exists(work / "escaped3.txt"));
  EXPECT_FALSE(std::filesystem::exists(work / "escaped4.txt"));
  loader.AddUrl(server.Url("/evil2.zip").c_str());
  EXPECT_EQ("fine", suitetest::ReadFile(work / "evil2/fine.dcm"));
  EXPECT_FALSE(std::filesystem::exists(served / "through-link.txt"));
  // Refused entries do not fail the package: both folders are still opened.
  EXPECT_EQ(2u, owner.opened.size());
}

TEST_F(DownloaderTest, TextsAreCutAt40960BytesAndAtAZero) {
  suitetest::WriteFile(served / "long.txt", std::string(50000, 'x'));
  // The length of 12 is given (6 + 1 + 5) because the string would otherwise end at the zero and
  // the file would hold only "before".
  suitetest::WriteFile(served / "zero.txt", std::string("before\0after", 12));
  suitetest::FileHttpServer server(served.path());
  EXPECT_EQ(40960, loader.GetHttpText(server.Url("/long.txt").c_str()).GetLength());
  EXPECT_EQ(CString("before"), loader.GetHttpText(server.Url("/zero.txt").c_str()));
  EXPECT_EQ(CString(""), loader.GetHttpText(server.Url("/missing.txt").c_str()));
  // A relative address joins the base with one "/".
  loader.m_strBaseUrl = server.Url("").c_str();
  EXPECT_EQ(CString("before"), loader.GetHttpText("//zero.txt"));
}

// A description that comes one byte at a time without end gives no text once the host's
// [NetManager] FetchTimeLimit has passed, and the downloads after it keep no such bound.
TEST_F(DownloaderTest, AnEndlessTextEndsAtTheFetchLimit) {
  suitetest::WriteFile(served / "study.xml", "<r><Dir><Series Number='1'><File Name='a.dcm'/>");
  // Set before the application object writes its profile, so that the limit goes to the test's own
  // folder and not to the user's settings.
  setenv("SUITE_PROFILE_DIR", (work / "profile").c_str(), 1);
  CWinApp app("PrismDownloaderTest");
  app.SetRegistryKey("PrismTests");
  app.WriteProfileInt("NetManager", "FetchTimeLimit", 1);
  suitetest::FileHttpServer::Options trickle;
  trickle.trickleMs = 5;
  // Held by pointer so that the server can be ended in the middle of the test, while the read may
  // still be waiting.
  auto server = std::make_unique<suitetest::FileHttpServer>(served.path(), trickle);
  const std::string url = server->Url("/study.xml");
  // Read on another thread, so a text without end shows up as a failed wait after 15 seconds and
  // does not hang the test.
  std::future<CString> text = std::async(std::launch::async, [&] { return loader.GetHttpText(url.c_str()); });
  // EXPECT and not ASSERT: leaving here would destroy the future first, and a future from
  // std::async waits for its thread, which may still be reading from the live server.
  EXPECT_EQ(std::future_status::ready, text.wait_for(std::chrono::seconds(15))) << "still reading";
  server.reset();  // ends the trickle, so a waiting read comes back
  EXPECT_EQ(CString(""), text.get()) << "part of a description is none";
  // The session is shared with the package downloads, which may rightly take longer, so the bound
  // has to be gone again after the text.
  EXPECT_EQ(0u, loader.GetSession()->GetOption(INTERNET_OPTION_TRANSFER_TIMEOUT));
  unsetenv("SUITE_PROFILE_DIR");
}

}  // namespace

namespace {

using namespace downloadertest;

// Packages are kept in the user's own cache folder: one another user made first in the shared
// temporary folder (a ready-made package, a ".tmp" link to a file only root may write) is never
// used.
TEST_F(DownloaderTest, APackageFolderAnotherUserMadeFirstIsNeverUsed) {
  const std::string reason = suitetest::OtherUserUnavailable();
  if (!reason.empty()) GTEST_SKIP() << reason;
  suitetest::TempFolder root("prism-shared");
  ASSERT_EQ(chmod(root.path().c_str(), 0755), 0);
  const std::string shared = root / "shared";
  ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
  // mkdir's mode is cut by the umask, so the mode is set again here. 01777 is that of a usual
  // shared temporary folder: everyone may create entries, but one user may not remove another's.
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  const std::string victim = root.Write("root-only.dat", "precious");
  // Only the test's own user may write this file, so a change to it could only come from the
  // downloader following the planted link.
  ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
  WriteZip(root / "theirs.zip", {{"planted.dcm", "theirs"}});
  const std::string theirs = suitetest::ReadFile(root / "theirs.zip");
  // Both places a work folder might be looked for: directly under the temporary folder and under a
  // name with the user's number, such as suite-temp-1000/Aula for user 1000.
  const std::vector<std::string> planted = {shared + "/Aula",
                                            shared + "/suite-temp-" + std::to_string(geteuid()) + "/Aula"};
  // Asserted because without the planted files the checks below would pass without testing
  // anything. Study.zip stands ready as if downloaded already, Second.zip.tmp as if broken off.
  ASSERT_TRUE(suitetest::AsOtherUser([&] {
    for (const std::string& folder : planted) {
      if (!suitetest::MakeFoldersOpenToAll(shared, folder) ||
          !suitetest::WriteFile(folder + "/Study.zip", theirs) ||
          symlink(victim.c_str(), (folder + "/Second.zip.tmp").c_str()) != 0)
        return false;
    }
    return true;
  }));
  WriteZip(served / "Second.zip", {{"second.dcm", b}});
  const char* old = getenv("TMPDIR");
  // Copied before setenv, which may invalidate the pointer from getenv.
  const std::string saved = old ? old : "";
  // Must come before the downloader below is made and stay until both downloads are done, as its
  // default work folder depends on it.
  setenv("TMPDIR", shared.c_str(), 1);
  Downloader fresh;  // its work folder: the user's cache folder
  fresh.m_pOwner = &owner;
  fresh.m_nUnpack = 1;
  suitetest::FileHttpServer server(served.path());
  fresh.AddUrl(server.Url("/Study.zip").c_str());
  fresh.AddUrl(server.Url("/Second.zip").c_str());
  if (saved.empty())
    unsetenv("TMPDIR");
  else
    setenv("TMPDIR", saved.c_str(), 1);
  EXPECT_EQ("precious", suitetest::ReadFile(victim));
  ASSERT_EQ(2u, owner.opened.size());
  const std::string study = base::MapPath(owner.opened[0].c_str());
  EXPECT_SAME_BYTES(a, suitetest::ReadFile(study + "/ct1.dcm"));
  EXPECT_FALSE(std::filesystem::exists(study + "/planted.dcm"));
  // rfind with position 0 gives 0 only when the path begins with the planted folder, so anything
  // else means the package was unpacked elsewhere.
  for (const std::string& folder : planted) EXPECT_NE(0u, study.rfind(folder, 0)) << study;
  EXPECT_SAME_BYTES(b, suitetest::ReadFile(base::MapPath(owner.opened[1].c_str()) + "/second.dcm"));
}

// Links planted in the package folder: a ready-made package through a link is not taken, a
// partial file that is a link is not written through.
TEST_F(DownloaderTest, LinksInThePackageFolderAreNeitherTakenNorWrittenThrough) {
  const std::string victim = served.Write("victim.dat", "precious");
  WriteZip(served / "theirs.zip", {{"planted.dcm", "theirs"}});
  // The link has the very name the finished download would have. A plain file there would be used
  // without a fetch; the link has to be passed over, so that the served package's ct1.dcm arrives
  // and planted.dcm does not.
  ASSERT_EQ(0, symlink((served / "theirs.zip").c_str(), (work / "Study.zip").c_str()));
  WriteZip(served / "Second.zip", {{"second.dcm", b}});
  // This one has the name of a partial file, which a download would normally continue by appending
  // to it; here that would change victim.dat.
  ASSERT_EQ(0, symlink(victim.c_str(), (work / "Second.zip.tmp").c_str()));
  suitetest::FileHttpServer server(served.path());
  loader.AddUrl(server.Url("/Study.zip").c_str());
  loader.AddUrl(server.Url("/Second.zip").c_str());
  EXPECT_EQ("precious", suitetest::ReadFile(victim));
  EXPECT_SAME_BYTES(a, suitetest::ReadFile(FolderOf("study") + "/ct1.dcm"));
  EXPECT_FALSE(std::filesystem::exists(FolderOf("study") + "/planted.dcm"));
  EXPECT_SAME_BYTES(b, suitetest::ReadFile(FolderOf("second") + "/second.dcm"));
}

}  // namespace
