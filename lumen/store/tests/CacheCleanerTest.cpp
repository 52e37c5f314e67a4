// The cache cleaner on folders of its own: the age rule, empty folders, links, the refused
// folders, its settings file and stopping.
#include <store/VqDelFiles.h>

#include <gtest/gtest.h>

#include <base/Clock.h>
#include <base/FileSystem.h>
#include <base/Path.h>
#include <base/Profile.h>

#include <ui/WindowApi.h>

#include <filesystem>
#include <sys/stat.h>
#include <sys/time.h>

#include <testing/Files.h>
#include <testing/TempFolder.h>

#include "RemoteTestSupport.h"

namespace {

// A file last written `hours` ago.
void Aged(const std::string& path, double hours) {
  ASSERT_TRUE(storetest::Put(path, "x"));
  // utimes takes the access time first and the write time second; both are set back alike. 25
  // hours are 90000 seconds, and 0.01 hours are 36.
  struct timeval times[2];
  gettimeofday(&times[0], nullptr);
  times[0].tv_sec -= time_t(hours * 3600);
  times[1] = times[0];
  ASSERT_EQ(0, utimes(path.c_str(), times));
}

// Looks at the link itself and not at its target, so a link counts as existing even when what it
// points to is gone.
bool Exists(const std::string& path) { return std::filesystem::exists(std::filesystem::symlink_status(path)); }

// Runs the cleaner to its end.
void RunToEnd(CVqDelFiles& cleaner) {
  cleaner.DoStart();
  // Polls for about ten seconds at least, so a worker that hangs fails the check below instead of
  // blocking the test run.
  for (int i = 0; i < 2000 && cleaner.m_bRunning; ++i) ::Sleep(5);
  EXPECT_EQ(0, cleaner.m_bRunning.load());
}

class CacheCleanerTest : public ::testing::Test {
 protected:
  std::string Log() { return suitetest::ReadFile(temp / "VqDel.log"); }
  // Must stay declared before cache, whose initial value is built from it.
  suitetest::TempFolder temp{"lumen-cleaner"};
  std::string cache = temp / "Optic";
};

// With a limit of one day, 25 hours is too old and 23 is not. Folder a keeps its young file and
// stays, while b can go only after its sub-folder c has been emptied and removed.
TEST_F(CacheCleanerTest, OldFilesAndTheFoldersLeftEmptyGo) {
  Aged(cache + "/a/old.dcm", 25);
  Aged(cache + "/a/young.dcm", 23);
  Aged(cache + "/b/old.dcm", 25);
  Aged(cache + "/b/c/old.dcm", 48);
  // A link to a folder outside: neither followed nor deleted.
  Aged(temp / "outside/old.dcm", 100);
  std::filesystem::create_directory_symlink(temp / "outside", cache + "/link");
  CVqDelFiles cleaner;
  cleaner.m_nDateToDel = 1;
  cleaner.m_nLogLevel = 2;
  cleaner.m_strLogFile = (temp / "VqDel.log").c_str();
  cleaner.m_strDirToDel = cache.c_str();
  RunToEnd(cleaner);
  EXPECT_FALSE(Exists(cache + "/a/old.dcm"));
  EXPECT_TRUE(Exists(cache + "/a/young.dcm"));
  EXPECT_FALSE(Exists(cache + "/b")) << "emptied folders are removed";
  EXPECT_TRUE(Exists(cache + "/link"));
  EXPECT_TRUE(Exists(temp / "outside/old.dcm"));
  EXPECT_TRUE(Exists(cache)) << "the top folder stays while it holds something";
  std::string log = Log();
  EXPECT_NE(std::string::npos, log.find("DoStart()\r\n"));
  // The top folder appears in the log as it was given, with its slashes; the levels below it are
  // joined with backslashes.
  EXPECT_NE(std::string::npos, log.find("Del(1):" + cache + "\\a\\old.dcm LastWriteTime:"));
  EXPECT_NE(std::string::npos, log.find("Not(0):" + cache + "\\a\\young.dcm"));
  EXPECT_NE(std::string::npos, log.find("DoDelDir(End,Del Count:1):" + cache + "\\b\\c\r\n"));
  // The count covers the whole tree: a/old.dcm, b/old.dcm and b/c/old.dcm make 3. The top folder
  // cannot be removed because young.dcm and the link are still in it.
  EXPECT_NE(std::string::npos, log.find("DoDelDir(RemoveDirectory Failed,Del Count:3):" + cache + "\r\n"));
  // Zero days: everything older than this second goes, and then the top folder.
  std::filesystem::remove(cache + "/link");
  Aged(cache + "/a/young.dcm", 0.01);
  CVqDelFiles all;
  all.m_nDateToDel = 0;
  all.m_strDirToDel = cache.c_str();
  RunToEnd(all);
  EXPECT_FALSE(Exists(cache));
}

TEST_F(CacheCleanerTest, RootsAndSystemFoldersAreRefused) {
  Aged(cache + "/old.dcm", 50);
  char tempPath[MAX_PATH] = {0};
  GetTempPath(MAX_PATH, tempPath);
  // Roots in both slash forms, the temp and home folders, system folders with and without a
  // trailing slash, and a path that climbs upwards through "..".
  for (std::string folder : {std::string("D:\\"), std::string("/"), std::string("\\"), std::string(tempPath),
                             std::string(getenv("HOME") ? getenv("HOME") : "/root"), std::string("/usr"),
                             std::string("/etc/"), temp.path() + "/../.."}) {
    SCOPED_TRACE(folder);
    // Each folder starts with no log, so the message found below belongs to this round.
    std::filesystem::remove(temp / "VqDel.log");
    CVqDelFiles cleaner;
    cleaner.m_nDateToDel = 1;
    cleaner.m_strLogFile = (temp / "VqDel.log").c_str();
    cleaner.m_strDirToDel = folder.c_str();
    cleaner.DoStart();
    EXPECT_EQ(0, cleaner.m_bRunning.load());
    // With no thread created, nothing can be deleted after DoStart has returned.
    EXPECT_EQ(nullptr, cleaner.m_pThread);
    EXPECT_NE(std::string::npos, Log().find("Can't delete all files from root dir[" + folder + "]!\r\n"));
  }
  EXPECT_TRUE(Exists(cache + "/old.dcm"));
  // Turned off, or with nothing to clean.
  CVqDelFiles off;
  // -1 switches the cleaning off, while 0 is a real limit that lets everything older than the
  // present second go.
  off.m_nDateToDel = -1;
  off.m_strDirToDel = cache.c_str();
  off.DoStart();
  EXPECT_EQ(nullptr, off.m_pThread);
  std::filesystem::remove(temp / "VqDel.log");
  CVqDelFiles empty;
  empty.m_strLogFile = (temp / "VqDel.log").c_str();
  empty.DoStart();
  EXPECT_NE(std::string::npos, Log().find("DirToDel is empty!\r\n"));
  EXPECT_TRUE(Exists(cache + "/old.dcm"));
}

TEST_F(CacheCleanerTest, SettingsFile) {
  CVqDelFiles cleaner;
  cleaner.ReadConfig("VqDel.ini");
  // 0 is the value a new cleaner starts with; a real read of a file without the key gives -1
  // instead, as checked below.
  EXPECT_EQ(0, cleaner.m_nDateToDel) << "a path without \\ changes nothing";
  std::string ini = temp / "VqDel.ini";
  CString windowsForm = ini.c_str();
  windowsForm.Replace('/', '\\');
  cleaner.ReadConfig(windowsForm);
  // The file does not exist yet, so these three are the defaults: cleaning off, the log's name and
  // log level 1.
  EXPECT_EQ(-1, cleaner.m_nDateToDel);
  EXPECT_EQ(CString("VqDel.log"), cleaner.m_strLogFile);
  EXPECT_EQ(1, cleaner.m_nLogLevel);
  // Settings reach their file when the program goes idle; the test reads the file now.
  ASSERT_TRUE(base::FlushProfileWrites());
  // The defaults are also written out, so the file now shows each setting.
  std::string text = suitetest::ReadFile(ini);
  for (const char* line : {"DateToDel=-1", "LogFile=VqDel.log", "LogLevel=1"})
    EXPECT_NE(std::string::npos, text.find(line)) << text;
}

TEST_F(CacheCleanerTest, StoppingWhileItRunsAndWithoutAStart) {
  CVqDelFiles idle;
  idle.m_strLogFile = (temp / "VqDel.log").c_str();
  // Stopping a cleaner that never started has no worker to wait for and returns 0.
  EXPECT_EQ(0, idle.DoStop());
  // 3000 files spread over 30 folders, 100 in each and all past the one-day limit, give the worker
  // enough to do that the stop is likely to meet it running.
  for (int i = 0; i < 3000; ++i) Aged(cache + "/f" + std::to_string(i % 30) + "/" + std::to_string(i), 30);
  CVqDelFiles cleaner;
  cleaner.m_nDateToDel = 1;
  cleaner.m_strDirToDel = cache.c_str();
  cleaner.DoStart();
  cleaner.DoStop();
  EXPECT_EQ(0, cleaner.m_bRunning.load()) << "DoStop returns after the worker";
  // A quit message met while waiting is handed on, not swallowed.
  CVqDelFiles again;
  again.m_nDateToDel = 1;
  again.m_strDirToDel = cache.c_str();
  again.DoStart();
  PostQuitMessage(7);
  again.DoStop();
  EXPECT_EQ(0, again.m_bRunning.load());
  MSG msg;
  // The quit message must still be in this thread's queue with its exit code 7, even if DoStop
  // took messages out while it waited.
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(UINT(WM_QUIT), msg.message);
  EXPECT_EQ(WPARAM(7), msg.wParam);
}

}  // namespace
