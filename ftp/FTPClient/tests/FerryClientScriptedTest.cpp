// CFerryClient against the scripted server, for what a real server will not do.
#include "FTPClient/FerryClient.h"

#include "ScriptedFtpServer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <testing/Files.h>
#include <testing/TempFolder.h>

using ftptest::ScriptedFtpServer;
using ftptest::ScriptSession;
using skiff::CFerryClient;
using suitetest::TempFolder;
using suitetest::WriteFile;

namespace {

// PASV, the transfer command, and the data in or out.
void ServePassiveSend(ScriptSession& s, const std::string& strData) {
  // The caller has already read PASV, so only its answer is due here. The next Read takes the
  // transfer command without checking its text; the comparison with the list from Finish does
  // that. An empty read sends no data.
  s.AnswerPasv();
  if (!s.Read().empty()) s.SendOverData(strData);
}

// Hands back the bytes the client stored, or an empty string when no transfer command followed
// PASV.
std::string ServePassiveStore(ScriptSession& s, const char* pszFinal) {
  s.AnswerPasv();
  return s.Read().empty() ? std::string() : s.ReceiveOverData(pszFinal);
}

// Works on its own copy and drops the logon commands, three in these tests. The count is capped at
// the list's size, so a session that ended after two commands gives an empty list instead of an
// erase past the end.
std::vector<std::string> Without(std::vector<std::string> v, size_t nLeading) {
  v.erase(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(std::min(nLeading, v.size())));
  return v;
}

}  // namespace

// One listing mixes a plain name with the dot entries, a parent path, an absolute path, a
// backslash path and a drive prefix. Only ok.txt may be queued, and the refusal must be readable
// in the response detail.
TEST(FerryClientListing, NamesThatWouldLeaveTheTargetFolderAreSkipped) {
  ScriptedFtpServer server([](ScriptSession& s) {
    s.Logon();
    if (s.Read() != "PASV") return;
    ServePassiveSend(s,
                     "drwxr-xr-x   2 a b 0 Jan 01  2020 .\r\n"
                     "drwxr-xr-x   2 a b 0 Jan 01  2020 ..\r\n"
                     "-rw-r--r--   1 a b 4 Jan 01  2020 ../evil.txt\r\n"
                     "-rw-r--r--   1 a b 4 Jan 01  2020 /tmp/abs.txt\r\n"
                     "-rw-r--r--   1 a b 4 Jan 01  2020 sub\\back.txt\r\n"
                     "-rw-r--r--   1 a b 4 Jan 01  2020 C:drive.txt\r\n"
                     "-rw-r--r--   1 a b 4 Jan 01  2020 ok.txt\r\n");
    // Replies hang on the exact command text. A client that leaves the expected order gets no
    // reply for that step, and the command list at the end shows where it departed.
    if (s.Read() == "TYPE I") s.Reply("200 binary");
    // Once when queued, once when the download starts.
    for (int i = 0; i < 2; ++i)
      if (s.Read() == "SIZE pub/ok.txt") s.Reply("213 4");
    if (s.Read() != "PASV") return;
    // Four bytes, in line with both the listing and the 213 reply.
    ServePassiveSend(s, "good");
    s.Read(1);
  });
  TempFolder local;
  const std::string strTarget = local.path() + "/target";
  CFerryClient client;
  client.SetHost("127.0.0.1", static_cast<unsigned short>(server.Port()), "user", "pw", nullptr);
  ASSERT_EQ(client.DoLogin(5), 1);
  EXPECT_EQ(client.AddDownloadDir("pub", strTarget.c_str(), 1), 1);
  EXPECT_GE(client.GetResponseDetail().Find("Listed name refused: ../evil.txt"), 0);
  ASSERT_EQ(client.DoDownload(), 1) << client.GetResponseDetail().GetString();
  EXPECT_EQ(suitetest::ReadFile(strTarget + "/ok.txt"), "good");
  // Nothing but the one file was written anywhere under the test folder.
  size_t nFiles = 0;
  // The walk starts at the parent of the target folder, because target/../evil.txt would land
  // beside the target and not in it.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(local.path()))
    nFiles += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(nFiles, 1u);
  client.m_FtpClient.CloseControlConnection();
  const std::vector<std::string> vCommands = Without(server.Finish(), 3);
  EXPECT_EQ(vCommands, (std::vector<std::string>{"PASV", "LIST pub", "TYPE I", "SIZE pub/ok.txt",
                                                 "SIZE pub/ok.txt", "PASV", "RETR pub/ok.txt"}));
}

// Two spellings of one remote folder must meet in the same path: outer slashes are dropped and
// backslashes become slashes, so both files go to reports/2024/x. The second file then needs no
// further MKD.
TEST(FerryClientUpload, DerivesRemotePathsAndMakesEachFolderOnce) {
  TempFolder local;
  WriteFile(local.path() + "/a.jpg", "AAAA");
  WriteFile(local.path() + "/b.jpg", "BB");
  // Declared before the server because its script writes to them by reference. They are compared
  // only after Finish.
  std::string strFirst, strSecond;
  ScriptedFtpServer server([&strFirst, &strSecond](ScriptSession& s) {
    s.Logon();
    // Each MKD is refused as if the folder were there already. The upload has to carry on
    // regardless, since a refusal at this point does not tell whether the folder can be used.
    for (const char* pszFolder : {"MKD reports", "MKD reports/2024", "MKD reports/2024/x"})
      if (s.Read() == pszFolder) s.Reply("550 exists already");
    if (s.Read() == "TYPE I") s.Reply("200 binary");
    if (s.Read() == "SIZE reports/2024/x/a.jpg") s.Reply("550 none");
    if (s.Read() == "PASV") strFirst = ServePassiveStore(s, "226 stored");
    if (s.Read() == "SIZE reports/2024/x/b.jpg") s.Reply("550 none");
    if (s.Read() == "PASV") strSecond = ServePassiveStore(s, "226 stored");
    s.Read(1);
  });
  CFerryClient client;
  client.SetHost("127.0.0.1", static_cast<unsigned short>(server.Port()), "user", "pw", nullptr);
  ASSERT_EQ(client.DoLogin(5), 1);
  ASSERT_EQ(client.AddUploadFile((local.path() + "/a.jpg").c_str(), "/reports/2024/", "x/a.jpg"), 1);
  ASSERT_EQ(client.AddUploadFile((local.path() + "/b.jpg").c_str(), "reports\\2024", "x\\b.jpg"), 1);
  // Four bytes of a.jpg and two of b.jpg.
  EXPECT_EQ(client.GetUploadTotleSize(), 6);
  EXPECT_EQ(client.DoUpload(), 1) << client.GetResponseDetail().GetString();
  client.m_FtpClient.CloseControlConnection();
  const std::vector<std::string> vCommands = Without(server.Finish(), 3);
  EXPECT_EQ(vCommands,
            (std::vector<std::string>{"MKD reports", "MKD reports/2024", "MKD reports/2024/x", "TYPE I",
                                      "SIZE reports/2024/x/a.jpg", "PASV", "STOR reports/2024/x/a.jpg",
                                      "SIZE reports/2024/x/b.jpg", "PASV", "STOR reports/2024/x/b.jpg"}));
  EXPECT_EQ(strFirst, "AAAA");
  EXPECT_EQ(strSecond, "BB");
}

// The first file is stored and the second refused, so the run fails with one file finished. The
// refused file must be named in the detail, with the server's last reply still available.
TEST(FerryClientUpload, FailedFileStaysFirstAndIsReported) {
  TempFolder local;
  WriteFile(local.path() + "/one.txt", "1");
  WriteFile(local.path() + "/two.txt", "2");
  ScriptedFtpServer server([](ScriptSession& s) {
    s.Logon();
    if (s.Read() == "TYPE I") s.Reply("200 binary");
    if (!s.Expect("SIZE").empty()) s.Reply("550 none");
    if (s.Read() == "PASV") ServePassiveStore(s, "226 stored");
    if (!s.Expect("SIZE").empty()) s.Reply("550 none");
    // The data connection is offered this time, but the STOR on it is refused.
    if (s.Read() == "PASV") {
      s.AnswerPasv();
      if (!s.Expect("STOR").empty()) s.Reply("553 not allowed");
    }
    // After the passive refusal the client tries the same file again in active mode, so it takes a
    // second 553 to fail it. Only the verb is matched, as the port in the command is not known
    // beforehand.
    if (!s.Expect("PORT").empty()) s.Reply("200 port");
    if (!s.Expect("STOR").empty()) s.Reply("553 not allowed");
    s.Read(1);
  });
  CFerryClient client;
  client.SetHost("127.0.0.1", static_cast<unsigned short>(server.Port()), "user", "pw", nullptr);
  ASSERT_EQ(client.DoLogin(5), 1);
  ASSERT_EQ(client.AddUploadFile((local.path() + "/one.txt").c_str(), nullptr, nullptr), 1);
  ASSERT_EQ(client.AddUploadFile((local.path() + "/two.txt").c_str(), nullptr, nullptr), 1);
  std::vector<int> vEvents;
  // The lambda captures nothing, so it converts to a plain function pointer; the vector reaches it
  // through the user pointer.
  client.SetUploadProgressFun(
      [](void*, void* pUser, int nEvent) { static_cast<std::vector<int>*>(pUser)->push_back(nEvent); },
      &vEvents);
  EXPECT_EQ(client.DoUpload(), 0);
  EXPECT_EQ(client.GetUploadFinishFileCount(), 1);
  EXPECT_EQ(client.GetUploadTotleFileCount(), 2) << "totals stay for the next run";
  EXPECT_EQ(client.GetResponseText(), "553 not allowed");
  CString strLine;
  // The detail names local files with backslashes, so the expected path is converted before the
  // line is formatted.
  std::string strLocal = local.path() + "/two.txt";
  for (char& ch : strLocal)
    if (ch == '/') ch = '\\';
  strLine.Format("上传文件失败: %s 到 %s\r\n", strLocal.c_str(), "two.txt");
  EXPECT_GE(client.GetResponseDetail().Find(strLine), 0);
  ASSERT_FALSE(vEvents.empty());
  // The closing event comes after a failed run too, so a caller can rely on it to end its display.
  EXPECT_EQ(vEvents.back(), FtpEventDone);
  client.m_FtpClient.CloseControlConnection();
}

TEST(FerryClientLogon, AnonymousPasswordIsASetting) {
  ScriptedFtpServer server([](ScriptSession& s) {
    // The logon is spelled out here because the exact USER and PASS texts are what the test
    // checks. A null user gives anonymous, and the start folder is entered by a second CWD after
    // the one to the root.
    s.Reply("220 hi");
    if (s.Read() == "USER anonymous") s.Reply("331 give mail address");
    if (s.Read() == "PASS viewer@hospital.example") s.Reply("230 welcome");
    if (s.Read() == "CWD /") s.Reply("250 ok");
    if (s.Read() == "CWD studies") s.Reply("250 ok");
    s.Read(1);
  });
  // The password is static and so shared between clients. It is saved here and put back below; the
  // logon check in between is an EXPECT, which does not return early and skip that.
  const CString strDefault = CFerryClient::GetAnonymousPassword();
  CFerryClient::SetAnonymousPassword("viewer@hospital.example");
  CFerryClient client;
  client.SetHost("127.0.0.1", static_cast<unsigned short>(server.Port()), nullptr, nullptr, "studies");
  EXPECT_EQ(client.DoLogin(5), 1);
  CFerryClient::SetAnonymousPassword(strDefault);
  client.m_FtpClient.CloseControlConnection();
}

// Local paths are accepted with backslashes, slashes and a trailing slash, and both folder
// functions answer 1 for success and 0 for failure.
TEST(FerryClientLocalFolders, MakeAndDeleteFollowThePathRules) {
  TempFolder local;
  CString strBackslashed = local.path().c_str();
  strBackslashed.Replace('/', '\\');
  CFerryClient client;
  EXPECT_EQ(client.LocalMakeDirs(strBackslashed + "\\a\\b"), 1);
  EXPECT_TRUE(std::filesystem::is_directory(local.path() + "/a/b"));
  EXPECT_EQ(client.LocalMakeDirs(CString(local.path().c_str()) + "/c/d/"), 1);
  EXPECT_TRUE(std::filesystem::is_directory(local.path() + "/c/d"));
  EXPECT_EQ(client.LocalMakeDirs(strBackslashed + "\\a\\b"), 1) << "existing folders are fine";

  WriteFile(local.path() + "/a/b/f.txt", "x");
  WriteFile(local.path() + "/a/top.txt", "y");
  EXPECT_EQ(client.LocalDelDirs(strBackslashed + "\\a"), 1);
  EXPECT_FALSE(std::filesystem::exists(local.path() + "/a"));

  // A read-only file stays, so its folder cannot go.
  WriteFile(local.path() + "/c/d/keep.txt", "k");
  // On POSIX, deleting a file depends on the rights of its folder and not on those of the file.
  // The folder is still writable, so the refusal has to come from the client's own rule about
  // read-only files.
  std::filesystem::permissions(local.path() + "/c/d/keep.txt", std::filesystem::perms::owner_read);
  EXPECT_EQ(client.LocalDelDirs(strBackslashed + "\\c"), 0);
  EXPECT_TRUE(std::filesystem::exists(local.path() + "/c/d/keep.txt"));
}
