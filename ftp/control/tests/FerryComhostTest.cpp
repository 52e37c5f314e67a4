// The control driven by comhost, as a page's script drives it: registration, logon against a
// real FTP server, an upload with its progress events, and members it does not have.
#include <gtest/gtest.h>

#include <testing/Command.h>
#include <testing/Files.h>
#include <testing/FtpServer.h>
#include <testing/TempFolder.h>

#include <fstream>
#include <string>

namespace {

TEST(FerryComhostTest, ScriptLogsOnUploadsAndSeesProgress) {
  suitetest::PythonFtpServer ftp;
  ASSERT_TRUE(ftp.Started());
  suitetest::TempFolder folder("ferry-comhost");
  const std::string file = folder.Write("report.jpg", suitetest::PatternBytes(20000, 7));
  const std::string script = folder / "page.txt";
  std::ofstream(script) << "call SetServer \"<c><Server IPAddr='127.0.0.1' FtpPort='" << ftp.Port() << "' User='"
                        << ftp.User() << "' Pwd='" << ftp.Password() << "' ShareName='/'/></c>\"\n"
                        << "call DoLogin\n"
                        << "call AddUploadFile \"" << file << "\" \"\"\n"
                        << "call DoUpload\n"
                        << "call DoLogout\n"
                        << "call GetRemotoXML\n"
                        << "call #99\n";
  int code = -1;
  const std::string out = suitetest::CommandOutput(
      "SUITE_REGISTRY_FILE='" + folder / "registry.reg" + "' SUITE_DISPLAY=headless '" + COMHOST_PATH +
          "' --register '" + FERRY_LIBRARY + "' --progid FERRY.FerryCtrl.1 '" + script + "' 2>&1",
      &code);
  EXPECT_EQ(code, 1) << out;  // the two unknown members
  EXPECT_EQ(out.find("= I4 0\n= I4 0\n"), 0u) << out;
  EXPECT_NE(out.find("event 1 (100)\n= I4 0\n= I4 0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("error 0x80020006 Unknown name.\n"), std::string::npos) << out;
  EXPECT_TRUE(suitetest::ReadFile(ftp.Root() + "/report.jpg") == suitetest::ReadFile(file));
}

}  // namespace
