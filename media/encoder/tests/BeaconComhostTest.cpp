// The control driven by comhost as a page's script drives it, on the recording engine: the
// device names, SavePath, a start with its status events, a script command and a second start.
#include <gtest/gtest.h>

#include <testing/Command.h>
#include <testing/Files.h>
#include <testing/TempFolder.h>

#include <fstream>
#include <string>

namespace {

TEST(BeaconComhostTest, ScriptStartsTheScreenBroadcast) {
  suitetest::TempFolder folder("beacon-comhost");
  const std::string script = folder / "page.txt";
  std::ofstream(script) << "call GetVersion\n"
                        << "call GetVideoDeviceName 0\n"
                        << u8"call SetVideoDeviceName \"电脑屏幕\"\n"
                        << "set SavePath \"Class1\"\n"
                        << "call StartEncoder\n"
                        << "call SendScript \"TEXT\" \"slide 2\"\n"
                        << "call StartEncoder\n"
                        << "call StopEncoder\n";
  int code = -1;
  const std::string out = suitetest::CommandOutput(
      "SUITE_BEACON_ENCODER=record SUITE_BEACON_RECORD='" + folder / "record.txt" + "' TMPDIR='" +
          folder.path() + "' SUITE_REGISTRY_FILE='" + folder / "registry.reg" + "' SUITE_DISPLAY=headless '" +
          COMHOST_PATH + "' --register '" + BEACON_LIBRARY + "' --progid BEACON.BeaconCtrl.1 '" + script +
          "' 2>&1",
      &code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_EQ(out.find(u8"= I4 5\n= BSTR \"电脑屏幕\"\n"), 0u) << out;
  EXPECT_NE(out.find(u8"event 1 (\"初始化服务...\")\n"), std::string::npos) << out;
  EXPECT_NE(out.find(u8"event 1 (\"设置视频源 \")\nevent 1 (\"[ScreenCap://ScreenCapture1]\")\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(u8"event 1 (\"广播端口:0 \")\n"), std::string::npos) << out;
  // The start's result, the script's, and the second start's without events.
  EXPECT_NE(out.find(u8"event 1 (\"启动服务... \")\n= BOOL -1\n= BOOL -1\n= BOOL -1\n"), std::string::npos)
      << out;
  const std::string record = suitetest::ReadFile(folder / "record.txt");
  EXPECT_NE(record.find("SetArchiveFile "), std::string::npos) << record;
  EXPECT_NE(record.find("class1.wmv\n"), std::string::npos) << record;
  EXPECT_NE(record.find("SendScript 0 TEXT slide 2\n"), std::string::npos) << record;
}

}  // namespace
