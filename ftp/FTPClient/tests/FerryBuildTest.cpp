// The build of CFerryClient that the FTP control carries: where it differs
// from Skiff's on the wire and in its counters.
#include "FTPClient/FerryClient.h"

#include "ScriptedFtpServer.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <testing/Files.h>
#include <testing/FtpServer.h>
#include <testing/TempFolder.h>

using ferry::CFerryClient;
using ftptest::ScriptedFtpServer;
using ftptest::ScriptSession;
using suitetest::PythonFtpServer;
using suitetest::TempFolder;
using suitetest::WriteFile;

// The server plays a fixed script, answering each step only if the expected command arrives. The
// client must list over PORT, create the folders for "a/b", and then give up when PASV is refused,
// without falling back to PORT.
TEST(FerryBuild, ListsActivelyKeepsBackslashesAndNeverSwitchesMode) {
  TempFolder local;
  WriteFile(local.path() + "/f.txt", "data");
  ScriptedFtpServer server([](ScriptSession& s) {
    s.Logon();
    const std::string strPort = s.Expect("PORT");
    // Ends the script early if no PORT came, instead of waiting for the commands after it.
    if (strPort.empty()) return;
    s.Reply("200 port ok");
    // In active mode the server opens the data connection to the address sent with PORT.
    if (s.Read() == "LIST" && s.ConnectData(strPort)) {
      s.Reply("150 here");
      s.CloseData();
      s.Reply("226 listed");
    }
    if (s.Read() == "MKD a") s.Reply("257 made");
    // The folder was given as "a/b", but the nested path goes out with a backslash, as it does
    // again in the SIZE command.
    if (s.Read() == "MKD a\\b") s.Reply("257 made");
    if (s.Read() == "TYPE I") s.Reply("200 binary");
    if (s.Read() == "SIZE a\\b\\f.txt") s.Reply("550 none");
    if (s.Read() == "PASV") s.Reply("502 no passive");
    s.Read(1);  // a PORT here would be the other mode
  });
  CFerryClient client;
  client.SetHost("127.0.0.1", static_cast<unsigned short>(server.Port()), "user", "pw", nullptr);
  ASSERT_EQ(client.DoLogin(), 1);
  EXPECT_EQ(client.DoList(""), 0);
  ASSERT_EQ(client.AddUploadFile((local.path() + "/f.txt").c_str(), "a/b", nullptr), 1);
  EXPECT_EQ(client.DoUpload(), 0);
  EXPECT_EQ(client.GetResponseText(), "502 no passive") << "replies are seen once a run has started";
  client.m_FtpClient.CloseControlConnection();
  const std::vector<std::string> vCommands = server.Finish();
  ASSERT_FALSE(vCommands.empty());
  // A fallback to the other mode would add a PORT after this and also raise the count below.
  EXPECT_EQ(vCommands.back(), "PASV");
  EXPECT_EQ(vCommands.size(), 10u);
}

// Runs one upload that fails halfway and one that completes the rest, to show that the finished
// count carries over and is cleared after success.
TEST(FerryBuild, FinishedFilesAddUpOverRunsUntilCleared) {
  PythonFtpServer server;
  ASSERT_TRUE(server.Started());
  TempFolder local;
  const std::string strOne = local.path() + "/one.txt";
  const std::string strTwo = local.path() + "/two.txt";
  WriteFile(strOne, "1");
  WriteFile(strTwo, "22");
  CFerryClient client;
  client.SetHost("127.0.0.1", server.Port(), PythonFtpServer::User(), PythonFtpServer::Password(), nullptr);
  std::vector<int> vCountsAtEnd;
  // The vector travels through the user pointer, because the callback captures nothing. The count
  // has to be read inside the done event, since a successful run has zeroed it by the time
  // DoUpload returns.
  client.SetUploadProgressFun(
      [](void* pClient, void* pUser, int nEvent) {
        if (nEvent == FtpEventDone)
          static_cast<std::vector<int>*>(pUser)->push_back(
              static_cast<CFerryClient*>(pClient)->GetUploadFinishFileCount());
      },
      &vCountsAtEnd);
  ASSERT_EQ(client.DoLogin(), 1);
  ASSERT_EQ(client.AddUploadFile(strOne.c_str(), nullptr, nullptr), 1);
  ASSERT_EQ(client.AddUploadFile(strTwo.c_str(), nullptr, nullptr), 1);
  // Removed only after it was queued, so adding it succeeds and the failure falls within the run.
  std::remove(strTwo.c_str());  // the second file fails this run
  EXPECT_EQ(client.DoUpload(), 0);
  WriteFile(strTwo, "22");
  // The file sent in the first run is not counted again: only the second one is added, taking the
  // count from 1 to 2.
  EXPECT_EQ(client.DoUpload(), 1);
  EXPECT_EQ(vCountsAtEnd, (std::vector<int>{1, 2})) << "the second run does not start from 0";
  EXPECT_EQ(client.GetUploadFinishFileCount(), 0) << "the clear after success zeroes it";
  EXPECT_EQ(suitetest::ReadFile(server.Root() + "/two.txt"), "22");

  // This test never creates the local folder "in"; the download is expected to.
  ASSERT_EQ(client.AddDownloadFile("two.txt", (local.path() + "/in").c_str(), nullptr), 1);
  ASSERT_EQ(client.DoDownload(), 1);
  EXPECT_EQ(suitetest::ReadFile(local.path() + "/in/two.txt"), "22");
  client.DoLogout();
}
