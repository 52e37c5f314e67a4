// CVqNetServer's FTP addresses against pyftpdlib on 127.0.0.1, and share files under a shares
// root of the test's own.
#include <shell/VqNetServer.h>

#include <testing/Files.h>
#include <testing/FtpServer.h>
#include <testing/LoopbackServer.h>
#include <testing/TempFolder.h>

#include <gtest/gtest.h>

#include <base/CodePage.h>
#include <base/Path.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

using suitetest::PythonFtpServer;

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// A port on 127.0.0.1 where nothing listens (bound once, then closed).
class VqNetServerFtp : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef SCRIVO_SHELL_FTP
    GTEST_SKIP() << "built without the FTP client";
#endif
    ASSERT_TRUE(server.Started());
    mkdir((server.Root() + "/report").c_str(), 0700);
    mkdir((server.Root() + "/report/sub").c_str(), 0700);
    suitetest::WriteFile(server.Root() + "/report/ReportMode.ini", "[ReportMode]\r\nVersion=3\r\n");
    suitetest::WriteFile(server.Root() + "/report/empty.txt", "");
    // The server keeps its names in UTF-8; the program names files in GBK.
    suitetest::WriteFile(server.Root() + "/report/" + base::AnsiToUtf8("胸部") + ".xml", "<REPORT/>");
    suitetest::WriteFile(server.Root() + "/report/sub/deep.txt", "deep");
  }
  CString Root(unsigned short port) {
    CString r;
    r.Format("ftp://127.0.0.1:%u/", (unsigned)port);
    return r;
  }
  void AddRoot(CVqNetServer& net, unsigned short port, const char* user = PythonFtpServer::User(),
               const char* password = PythonFtpServer::Password()) {
    CVqNetServer::stRootInfo root;
    root.strRootURL = Root(port);
    root.strUserName = user;
    root.strPassword = password;
    net.AddRootInfo(root, FALSE);
  }
  PythonFtpServer server;
  suitetest::TempFolder local{"vqnet-ftp"};
};

TEST_F(VqNetServerFtp, FilesTextsAndListingsWithFailoverFromADeadServer) {
  CVqNetServer net;
  AddRoot(net, suitetest::FreeLoopbackPort());
  AddRoot(net, server.Port());
  const std::string target = local.path() + "/modes/CT/ReportMode.ini";
  EXPECT_EQ(net.GetHttpFile("report/ReportMode.ini", CString(target.c_str())), 1)
      << (LPCTSTR)net.GetLastErrorDesc();
  EXPECT_EQ(suitetest::ReadFile(target), "[ReportMode]\r\nVersion=3\r\n");
  // The server that answered is the current root now.
  EXPECT_EQ(net.GetCurrentRootURL(), Root(server.Port()));
  EXPECT_EQ(net.GetHttpText("report/ReportMode.ini", 100), "[ReportMode]\r\nVersion=3\r\n");
  EXPECT_EQ(net.GetHttpText("report/ReportMode.ini", 12), "[ReportMode]");
  EXPECT_EQ(net.GetHttpText("report/胸部.xml", 100), "<REPORT/>");

  CStringArray names;
  names.Add("kept");
  EXPECT_EQ(net.GetFtpFileList("report/", names), 3);
  ASSERT_EQ(names.GetSize(), 3);
  // Folders and empty files are left out.
  bool mode = false, gbk = false;
  for (int i = 1; i < names.GetSize(); ++i) {
    mode = mode || names[i] == "ReportMode.ini";
    gbk = gbk || names[i] == "胸部.xml";
    EXPECT_NE(names[i], "sub");
    EXPECT_NE(names[i], "empty.txt");
  }
  EXPECT_TRUE(mode && gbk);
  EXPECT_EQ(net.GetFtpFileList("", names), -1);
  EXPECT_EQ(net.GetFtpFileList("nowhere/", names), -3);
  // FTP files are not opened as file objects.
  EXPECT_EQ(net.GetHttpFile("report/ReportMode.ini", 0, -1), nullptr);
}

TEST_F(VqNetServerFtp, FailuresLeaveNoFileAndWrongUsersAreRefused) {
  CVqNetServer net;
  AddRoot(net, server.Port());
  const std::string target = local.path() + "/missing.txt";
  EXPECT_EQ(net.GetHttpFile("report/missing.txt", CString(target.c_str())), 0);
  EXPECT_FALSE(Exists(target));
  EXPECT_TRUE(net.GetHttpText("report/missing.txt", 100).IsEmpty());
  // The connection is still good for the next file.
  EXPECT_EQ(net.GetHttpText("report/sub/deep.txt", 100), "deep");

  CVqNetServer wrong;
  AddRoot(wrong, server.Port(), PythonFtpServer::User(), "not-the-password");
  EXPECT_EQ(wrong.GetHttpFile("report/ReportMode.ini", CString(target.c_str())), 0);
  EXPECT_FALSE(Exists(target));
  EXPECT_EQ(wrong.GetHttpFile(Root(suitetest::FreeLoopbackPort()) + "x.txt", CString(target.c_str())), 0);
}

TEST_F(VqNetServerFtp, ShareFilesAreCopiedFromTheMappedFolder) {
  suitetest::TempFolder shares("vqnet-shares");
  base::SetSharesRoot(shares.path());
  ASSERT_EQ(system(("mkdir -p " + shares.path() + "/pacs/modes/CT").c_str()), 0);
  suitetest::WriteFile(shares.path() + "/pacs/modes/CT/ReportMode.ini", "share");
  suitetest::WriteFile(shares.path() + "/pacs/secret.txt", "outside");
  CVqNetServer net;
  const std::string target = local.path() + "/copy/ReportMode.ini";
  // A whole share path needs no root.
  EXPECT_EQ(net.GetShareFile("\\\\pacs\\modes\\CT\\ReportMode.ini", CString(target.c_str())), 1);
  EXPECT_EQ(suitetest::ReadFile(target), "share");
  // A path that climbs out of its folder is refused.
  const std::string other = local.path() + "/copy/secret.txt";
  EXPECT_EQ(net.GetShareFile("\\\\pacs\\modes\\..\\secret.txt", CString(other.c_str())), 0);
  // So is one that leaves it through a link in the share, or behind a GBK lead byte.
  ASSERT_EQ(symlink((shares.path() + "/pacs").c_str(), (shares.path() + "/pacs/modes/up").c_str()), 0);
  for (const char* path : {"\\\\pacs\\modes\\up\\secret.txt", "\\\\pacs\\modes\\\xb6\\..\\..\\secret.txt",
                           "\\\\pacs\\..\\pacs\\secret.txt", "\\\\..\\pacs\\secret.txt"})
    EXPECT_EQ(net.GetShareFile(path, CString(other.c_str())), 0) << path;
  EXPECT_FALSE(Exists(other));
  // Without a share root a relative path has nowhere to come from.
  EXPECT_EQ(net.GetShareFile("CT/ReportMode.ini", CString(target.c_str())), 0);
  EXPECT_FALSE(net.GetConnectShare(0));
  base::SetSharesRoot("/mnt/shares");
}

}  // namespace
