// CFerryClient against a real FTP server on loopback.
#include "FTPClient/FerryClient.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include <testing/Files.h>
#include <testing/FtpServer.h>
#include <testing/TempFolder.h>

using skiff::CFerryClient;
using suitetest::PatternBytes;
using suitetest::PythonFtpServer;
using suitetest::ReadFile;
using suitetest::TempFolder;
using suitetest::WriteFile;

namespace {

// Compares transferred bytes without printing them.
::testing::AssertionResult SameBytes(const std::string& strActual, const std::string& strExpected) {
  // EXPECT_EQ on the strings themselves would print megabytes when they differ. If the two sizes
  // in the message are equal, the contents are what differs.
  if (strActual == strExpected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got " << strActual.size() << " bytes, expected " << strExpected.size();
}

// What the progress callback saw.
struct ProgressLog {
  // Grows in step with finishSizes: entry i of both vectors comes from the same callback.
  std::vector<int> events;
  std::vector<LONGLONG> finishSizes;
  // Optional hook that runs inside the transfer, on the thread that called DoUpload or DoDownload.
  // It can therefore stop the run or hold it still.
  std::function<void(CFerryClient&, int)> onEvent;
  // Chooses which finished size is sampled. A log attached to downloads must set it to false, or
  // it would record the upload counter.
  bool fUpload = true;

  // Static, so that it can be registered as a plain function pointer with the log as user data.
  // Event and size are recorded before the hook runs, so an abort from the hook still leaves its
  // own event in the log.
  static void Callback(void* pClient, void* pUserData, int nEvent) {
    auto* pLog = static_cast<ProgressLog*>(pUserData);
    auto* pFerry = static_cast<CFerryClient*>(pClient);
    pLog->events.push_back(nEvent);
    pLog->finishSizes.push_back(pLog->fUpload ? pFerry->GetUploadFinishSize()
                                              : pFerry->GetDownloadFinishSize());
    if (pLog->onEvent) pLog->onEvent(*pFerry, nEvent);
  }
  int Count(int nEvent) const { return static_cast<int>(std::count(events.begin(), events.end(), nEvent)); }
};

// Runs each test twice, in passive mode for true and in active mode for false, with a fresh
// server, client and local folder each time. Both directions have their own log, so events of an
// upload never mix with those of a download.
class FerryClientTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a server
    // that is not there.
    ASSERT_TRUE(server.Started()) << "python3-pyftpdlib server did not start";
    client.SetHost("127.0.0.1", server.Port(), PythonFtpServer::User(), PythonFtpServer::Password(), nullptr);
    client.SetPasvMode(GetParam());
    uploadLog.fUpload = true;
    downloadLog.fUpload = false;
    client.SetUploadProgressFun(&ProgressLog::Callback, &uploadLog);
    client.SetDownloadProgressFun(&ProgressLog::Callback, &downloadLog);
  }
  // Logs out while the progress logs registered with the client still exist; the fixture's members
  // are destroyed only after this.
  void TearDown() override { client.DoLogout(); }

  // Maps a server path to the file on disk, which lets a test plant or inspect files without going
  // through the client.
  std::string Remote(const std::string& strPath) const { return server.Root() + "/" + strPath; }

  PythonFtpServer server;
  TempFolder local;
  CFerryClient client;
  ProgressLog uploadLog;
  ProgressLog downloadLog;
};

INSTANTIATE_TEST_SUITE_P(Modes, FerryClientTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Passive" : "Active";
                         });

}  // namespace

// A client that is logged on answers 1 to a further DoLogin. Each change of host data is therefore
// preceded by DoLogout; otherwise the new password or start folder would not be tried.
TEST_P(FerryClientTest, LogsOnOnceAndRefusesAWrongPassword) {
  ASSERT_EQ(client.DoLogin(5), 1);
  EXPECT_EQ(client.DoLogin(5), 1) << "already logged on";
  EXPECT_EQ(client.DoLogout(), 0);

  client.SetHost("127.0.0.1", server.Port(), PythonFtpServer::User(), "wrong", nullptr);
  EXPECT_EQ(client.DoLogin(5), 0);
  // 530 is the FTP reply for not being logged in.
  EXPECT_EQ(client.GetResponseText().Left(3), "530");
  client.DoLogout();

  // The start folder is part of the logon: an existing one succeeds, a missing one makes DoLogin
  // fail although the password was accepted.
  std::filesystem::create_directory(Remote("start"));
  client.SetHost("127.0.0.1", server.Port(), PythonFtpServer::User(), PythonFtpServer::Password(), "start");
  EXPECT_EQ(client.DoLogin(5), 1);
  client.DoLogout();
  client.SetHost("127.0.0.1", server.Port(), PythonFtpServer::User(), PythonFtpServer::Password(), "missing");
  EXPECT_EQ(client.DoLogin(5), 0);
}

// Sends a tree up, fetches it back and compares both copies. The contents probe different limits:
// 70000 bytes do not divide evenly into 2048-byte blocks, the CR LF text would show a line-end
// conversion, and the empty file moves no data at all.
TEST_P(FerryClientTest, UploadsAndDownloadsFilesAndFolders) {
  const std::string strSource = local.path() + "/src";
  std::filesystem::create_directories(strSource + "/nested/deeper");
  const std::string strA = PatternBytes(70000, 1);
  const std::string strB = "text of b\r\n";
  WriteFile(strSource + "/a.bin", strA);
  WriteFile(strSource + "/nested/b.txt", strB);
  WriteFile(strSource + "/nested/deeper/empty.dat", "");

  ASSERT_EQ(client.DoLogin(5), 1);
  EXPECT_EQ(client.AddUploadDir(strSource.c_str(), "remote/tree", 1, 1), 3);
  EXPECT_EQ(client.GetUploadTotleFileCount(), 3);
  // 70000 and 11 bytes, so 70011 in total; the empty file counts as a file but adds no size.
  EXPECT_EQ(client.GetUploadTotleSize(), static_cast<LONGLONG>(strA.size() + strB.size()));
  ASSERT_EQ(client.DoUpload(), 1) << client.GetResponseDetail().GetString();
  EXPECT_TRUE(SameBytes(ReadFile(Remote("remote/tree/a.bin")), strA));
  EXPECT_TRUE(SameBytes(ReadFile(Remote("remote/tree/nested/b.txt")), strB));
  EXPECT_TRUE(std::filesystem::exists(Remote("remote/tree/nested/deeper/empty.dat")));
  EXPECT_EQ(client.GetUploadFinishFileCount(), 3);
  EXPECT_EQ(client.GetUploadTotleFileCount(), 0) << "cleared after a successful run";

  // Progress a caller can draw: one start per file, sizes that only grow, the end last.
  EXPECT_EQ(uploadLog.Count(FtpEventFileStart), 3);
  ASSERT_FALSE(uploadLog.events.empty());
  EXPECT_EQ(uploadLog.events.back(), FtpEventDone);
  // is_sorted accepts equal neighbours, so events that move no data may repeat a size, but none
  // may report less than the one before.
  EXPECT_TRUE(std::is_sorted(uploadLog.finishSizes.begin(), uploadLog.finishSizes.end()));
  // Sampled within the closing event, which must still see all 70011 bytes.
  EXPECT_EQ(uploadLog.finishSizes.back(), static_cast<LONGLONG>(strA.size() + strB.size()));

  const std::string strTarget = local.path() + "/dst";
  EXPECT_EQ(client.AddDownloadDir("remote/tree", strTarget.c_str(), 1), 3)
      << client.GetResponseDetail().GetString();
  EXPECT_EQ(client.GetDownloadTotleSize(), static_cast<LONGLONG>(strA.size() + strB.size()));
  ASSERT_EQ(client.DoDownload(), 1) << client.GetResponseDetail().GetString();
  EXPECT_TRUE(SameBytes(ReadFile(strTarget + "/a.bin"), strA));
  EXPECT_TRUE(SameBytes(ReadFile(strTarget + "/nested/b.txt"), strB));
  EXPECT_TRUE(std::filesystem::exists(strTarget + "/nested/deeper/empty.dat"));
  EXPECT_EQ(client.GetDownloadFinishFileCount(), 3);
  EXPECT_EQ(downloadLog.Count(FtpEventFileStart), 3);
  EXPECT_EQ(downloadLog.events.back(), FtpEventDone);
  EXPECT_EQ(downloadLog.finishSizes.back(), static_cast<LONGLONG>(strA.size() + strB.size()));

  // The mode asked for is the mode used (no silent fall-back).
  const CString strDetail = client.GetResponseDetail();
  // 227 is the reply to PASV, and the other text is what this server answers to PORT. Each must be
  // present in its own mode and absent in the other, so a fall-back would fail one of the two
  // checks.
  EXPECT_EQ(strDetail.Find("227 ") >= 0, GetParam());
  EXPECT_EQ(strDetail.Find("200 Active data connection") >= 0, !GetParam());

  nsFTP::RemoteEntryList vEntries;
  ASSERT_TRUE(client.m_FtpClient.List("remote/tree", vEntries, GetParam()));
  std::vector<std::string> vNames;
  for (const auto& apEntry : vEntries) vNames.push_back(apEntry->m_strName + (apEntry->m_fTryCwd ? "/" : ""));
  // The order of a listing is the server's choice, so the names are sorted before the comparison.
  // Folders carry a slash to tell them from files.
  std::sort(vNames.begin(), vNames.end());
  EXPECT_EQ(vNames, (std::vector<std::string>{"a.bin", "nested/"}));
  EXPECT_EQ(client.DoList("remote/tree"), 0);
}

TEST_P(FerryClientTest, FolderWalkWithoutEndIsRefusedWhole) {
  // "loop" holds a file and a link to itself: each listing shows one more
  // folder, so only the walk's own limits end it.
  std::filesystem::create_directories(Remote("loop"));
  WriteFile(Remote("loop/f.txt"), "loop");
  // The link's target is relative to the folder it lies in, so loop/again leads back to loop, and
  // loop/again/again does so once more.
  std::filesystem::create_directory_symlink(".", Remote("loop/again"));
  std::filesystem::create_directories(Remote("small"));
  WriteFile(Remote("small/a.txt"), "abc");
  ASSERT_EQ(client.DoLogin(5), 1);
  const std::string strTarget = local.path() + "/dst";

  // Within the limits (one folder, one entry) a tree is queued whole.
  client.SetDownloadDirLimits(1, 1);
  ASSERT_EQ(client.AddDownloadDir("small", strTarget.c_str(), 1), 1)
      << client.GetResponseDetail().GetString();

  struct Case {
    const char* pszName;
    int nMaxEntries;
    int nMaxFolders;
  };
  // Each listing of the loop adds two entries and one more folder. With 20 folders the walk has
  // seen about 40 of 1000 entries, so the folder limit ends it; with 30 entries it has seen about
  // 15 of 1000 folders, so the entry limit does.
  const Case cases[] = {{"folders", 1000, 20}, {"entries", 30, 1000}};
  for (const Case& c : cases) {
    client.SetDownloadDirLimits(c.nMaxEntries, c.nMaxFolders);
    EXPECT_EQ(client.AddDownloadDir("loop", strTarget.c_str(), 1), 0) << c.pszName;
    EXPECT_NE(client.GetResponseText().Find("Folder tree too large"), -1) << c.pszName;
    // What an earlier call queued stays; nothing of the refused walk does.
    EXPECT_EQ(client.GetDownloadTotleFileCount(), 1) << c.pszName;
    // The three bytes of small/a.txt, queued before the refused walks.
    EXPECT_EQ(client.GetDownloadTotleSize(), 3) << c.pszName;
  }
  ASSERT_EQ(client.DoDownload(), 1);
  EXPECT_EQ(ReadFile(strTarget + "/a.txt"), "abc");
}

TEST_P(FerryClientTest, DownloadedFileFollowsTheUmask) {
  WriteFile(Remote("mode.txt"), "mode");
  ASSERT_EQ(client.DoLogin(5), 1);
  struct Case {
    mode_t umask;
    mode_t mode;
  };
  // The expected mode is 0666 without the bits of the umask: 022 leaves 0644, 002 leaves 0664 and
  // 077 leaves 0600.
  const Case cases[] = {{022, 0644}, {002, 0664}, {077, 0600}};
  for (const Case& c : cases) {
    // A folder per case makes each download create its file anew; an existing file would keep the
    // mode of the case before. The number is written in decimal, so 022 gives m18.
    const std::string strTarget = local.path() + "/m" + std::to_string(c.umask);
    const mode_t saved = umask(c.umask);
    // The umask belongs to the whole process. The results are kept in variables and asserted only
    // after it has been restored, because a failing ASSERT returns at once.
    const bool bAdded = client.AddDownloadFile("mode.txt", strTarget.c_str(), nullptr) == 1;
    const bool bDone = bAdded && client.DoDownload() == 1;
    umask(saved);
    ASSERT_TRUE(bDone) << client.GetResponseText().GetString();
    struct stat st {};
    ASSERT_EQ(stat((strTarget + "/mode.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.mode) << std::oct << c.umask;
  }
}

TEST_P(FerryClientTest, ClientWithLargeBlocksMovesIdenticalBytes) {
  // The command-line tool's client: blocks of 64 KiB instead of 2048 bytes.
  CFerryClient large(64 * 1024);
  large.SetHost("127.0.0.1", server.Port(), PythonFtpServer::User(), PythonFtpServer::Password(), nullptr);
  large.SetPasvMode(GetParam());
  ProgressLog log;
  log.fUpload = false;
  large.SetDownloadProgressFun(&ProgressLog::Callback, &log);
  const std::string strBytes = PatternBytes(3 * 1024 * 1024 + 17, 9);
  WriteFile(Remote("large.bin"), strBytes);
  ASSERT_EQ(large.DoLogin(5), 1);
  const std::string strTarget = local.path() + "/large";
  ASSERT_EQ(large.AddDownloadFile("large.bin", strTarget.c_str(), nullptr), 1);
  ASSERT_EQ(large.DoDownload(), 1) << large.GetResponseText().GetString();
  EXPECT_TRUE(SameBytes(ReadFile(strTarget + "/large.bin"), strBytes));
  // Fewer block events than 2048-byte blocks would need.
  EXPECT_LT(log.Count(FtpEventBytes), static_cast<int>(strBytes.size() / 2048));
  // The file just fetched is sent back, so the bytes pass through the large blocks in both
  // directions. Without a given remote name it keeps its local one.
  ASSERT_EQ(large.AddUploadFile((strTarget + "/large.bin").c_str(), "back", nullptr), 1);
  ASSERT_EQ(large.DoUpload(), 1) << large.GetResponseText().GetString();
  EXPECT_TRUE(SameBytes(ReadFile(Remote("back/large.bin")), strBytes));
  large.DoLogout();
}

TEST_P(FerryClientTest, InterruptedDownloadResumesToIdenticalBytes) {
  const std::string strBytes = PatternBytes(6 * 1024 * 1024, 7);
  WriteFile(Remote("big.bin"), strBytes);
  const std::string strTarget = local.path() + "/in";
  ASSERT_EQ(client.DoLogin(5), 1);
  ASSERT_EQ(client.AddDownloadFile("big.bin", strTarget.c_str(), nullptr), 1);
  EXPECT_EQ(client.GetDownloadTotleSize(), static_cast<LONGLONG>(strBytes.size()));
  // Stops the run from within at the first block event past 1 MiB, which leaves most of the 6 MiB
  // for the second run.
  downloadLog.onEvent = [](CFerryClient& ferry, int nEvent) {
    if (nEvent == FtpEventBytes && ferry.GetDownloadFinishSize() > 1024 * 1024) ferry.DoAbort();
  };
  EXPECT_EQ(client.DoDownload(), 0);
  const size_t nPartial = ReadFile(strTarget + "/big.bin").size();
  EXPECT_GT(nPartial, 0u);
  EXPECT_LT(nPartial, strBytes.size());
  EXPECT_EQ(client.GetDownloadTotleFileCount(), 1) << "the task stays for the next run";

  // The hook has to go before the second run: the resumed size would soon be over 1 MiB again and
  // stop it once more. The same queued task then continues, and the earlier stop request must not
  // linger.
  downloadLog.onEvent = nullptr;
  ASSERT_EQ(client.DoDownload(), 1) << client.GetResponseDetail().GetString();
  EXPECT_TRUE(SameBytes(ReadFile(strTarget + "/big.bin"), strBytes));
  EXPECT_EQ(client.GetDownloadFinishSize(), 0) << "cleared after success";
}

TEST_P(FerryClientTest, InterruptedUploadResumesToIdenticalBytes) {
  const std::string strBytes = PatternBytes(6 * 1024 * 1024, 9);
  const std::string strSource = local.path() + "/up.bin";
  WriteFile(strSource, strBytes);
  ASSERT_EQ(client.DoLogin(5), 1);
  ASSERT_EQ(client.AddUploadFile(strSource.c_str(), "incoming", nullptr), 1);
  uploadLog.onEvent = [](CFerryClient& ferry, int nEvent) {
    if (nEvent == FtpEventBytes && ferry.GetUploadFinishSize() > 1024 * 1024) ferry.DoAbort();
  };
  EXPECT_EQ(client.DoUpload(), 0);
  EXPECT_GE(client.GetResponseDetail().Find("上传文件失败: "), 0);
  std::error_code error;
  // The overload with an error code turns a missing remote file into a test failure instead of an
  // exception.
  const auto nPartial = std::filesystem::file_size(Remote("incoming/up.bin"), error);
  ASSERT_FALSE(error);
  EXPECT_LT(nPartial, strBytes.size());

  uploadLog.onEvent = nullptr;
  // Without clearing, index 0 below would still be the first event of the interrupted run.
  uploadLog.events.clear();
  uploadLog.finishSizes.clear();
  ASSERT_EQ(client.DoUpload(), 1) << client.GetResponseDetail().GetString();
  EXPECT_TRUE(SameBytes(ReadFile(Remote("incoming/up.bin")), strBytes));
  // The resumed file starts with what the server already had.
  ASSERT_FALSE(uploadLog.events.empty());
  EXPECT_EQ(uploadLog.events[0], FtpEventFileStart);
  // The resumed run counts from the server's partial size and not from 0, so a progress display
  // continues where it stopped.
  EXPECT_EQ(uploadLog.finishSizes[0], static_cast<LONGLONG>(nPartial));
  EXPECT_EQ(uploadLog.finishSizes.back(), static_cast<LONGLONG>(strBytes.size()));
}

// The first block event parks the transfer until the main thread has called DoAbort. Without that
// hold, 4 MiB over loopback might be finished before the request arrives.
TEST_P(FerryClientTest, AbortFromAnotherThreadStopsTheRun) {
  WriteFile(Remote("one.bin"), PatternBytes(4 * 1024 * 1024, 2));
  WriteFile(Remote("two.bin"), PatternBytes(1000, 3));
  const std::string strTarget = local.path() + "/in";
  ASSERT_EQ(client.DoLogin(5), 1);
  ASSERT_EQ(client.AddDownloadFile("one.bin", strTarget.c_str(), nullptr), 1);
  ASSERT_EQ(client.AddDownloadFile("two.bin", strTarget.c_str(), nullptr), 1);

  std::mutex lock;
  std::condition_variable changed;
  bool fStarted = false;
  bool fAborted = false;
  downloadLog.onEvent = [&](CFerryClient&, int nEvent) {
    if (nEvent != FtpEventBytes) return;
    // The wait below releases this lock, which lets the main thread see fStarted and later set
    // fAborted. Once that is set, later block events pass straight through. The time limit ends
    // the hold even if the handshake fails.
    std::unique_lock<std::mutex> guard(lock);
    fStarted = true;
    changed.notify_all();
    // The run holds still until the other thread has asked it to stop.
    changed.wait_for(guard, std::chrono::seconds(5), [&]() { return fAborted; });
  };
  // Starts at -1 so that a result never written cannot pass for the expected 0.
  int nResult = -1;
  std::thread worker([&]() { nResult = client.DoDownload(); });
  {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait_for(guard, std::chrono::seconds(10), [&]() { return fStarted; });
  }
  // Comes before fAborted is set, so the stop request is already in place when the transfer wakes
  // up.
  client.DoAbort();
  {
    std::lock_guard<std::mutex> guard(lock);
    fAborted = true;
  }
  changed.notify_all();
  // nResult is written by the worker and may be read only after the join.
  worker.join();
  EXPECT_EQ(nResult, 0);
  EXPECT_FALSE(std::filesystem::exists(strTarget + "/two.bin")) << "no further file starts";
  // The interrupted task and the one never started both stay queued.
  EXPECT_EQ(client.GetDownloadTotleFileCount(), 2);
}

// Outer backslashes are dropped and inner ones become slashes, so the first call makes x, x/y and
// x/y/z. DelDirs removes files and folders at each level.
TEST_P(FerryClientTest, MakesAndDeletesRemoteFolderTrees) {
  ASSERT_EQ(client.DoLogin(5), 1);
  EXPECT_EQ(client.MakeDirs("\\x\\y\\z\\"), 1);
  EXPECT_TRUE(std::filesystem::is_directory(Remote("x/y/z")));
  EXPECT_EQ(client.MakeDirs("x/y"), 1) << "existing levels are fine";
  WriteFile(Remote("x/top.txt"), "t");
  WriteFile(Remote("x/y/z/leaf.txt"), "l");
  EXPECT_EQ(client.DelDirs("x"), 1);
  EXPECT_FALSE(std::filesystem::exists(Remote("x")));
  // RemoveDir and DelFile give the result of the single command, 0 for accepted and 1 for refused,
  // while MakeDirs and DelDirs answer 1 for success.
  EXPECT_EQ(client.RemoveDir("x"), 1) << "the server refuses: nothing there";
  WriteFile(Remote("f.txt"), "f");
  EXPECT_EQ(client.DelFile("f.txt"), 0);
  EXPECT_FALSE(std::filesystem::exists(Remote("f.txt")));
}

// A run with nothing queued succeeds and still sends its closing event. Missing files are turned
// away when they are added, so the queues stay empty.
TEST_P(FerryClientTest, EmptyRunStillEnds) {
  ASSERT_EQ(client.DoLogin(5), 1);
  EXPECT_EQ(client.DoUpload(), 1);
  EXPECT_EQ(uploadLog.events, std::vector<int>{FtpEventDone});
  EXPECT_EQ(client.AddUploadFile((local.path() + "/missing.bin").c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(client.AddDownloadFile("missing.bin", local.path().c_str(), nullptr), 0);
  EXPECT_EQ(client.GetUploadTotleFileCount(), 0);
  EXPECT_EQ(client.GetDownloadTotleFileCount(), 0);
}
