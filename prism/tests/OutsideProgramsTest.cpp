// The outside programs' drivers against stand-ins of ours in their own processes (their windows
// reached across processes), the status window's lines, and the DICOM send dialog sending to
// DCMTK's storescp on 127.0.0.1.
#include <prism/DlgDicomSend.h>
#include <prism/DlgStatusLog.h>
#include <prism/OutsidePrograms.h>
#include <prism/VqCmd.h>

#include <gtest/gtest.h>

#include <base/AppProfile.h>
#include <controls/ControlsTest.h>
#include <ui/Desktop.h>
#include <ui/UiTest.h>
#include <ui/WindowApi.h>

#include <testing/DicomPeers.h>
#include <testing/Files.h>
#include <testing/TempFolder.h>

#include "../../lumen/store/tests/StoreTestSupport.h"

#include <filesystem>
#include <sys/stat.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Waits (bounded) until the log holds n lines.
std::vector<std::string> WaitLines(const std::string& path, size_t n) {
  // At most 500 waits of 10 ms, about 5 seconds. After that the lines present are returned, so the
  // caller's comparison shows what is missing.
  for (int i = 0; i < 500; ++i) {
    auto lines = Lines(path);
    if (lines.size() >= n) return lines;
    Sleep(10);
  }
  return Lines(path);
}

void EndWindow(LPCTSTR cls, LPCTSTR title) {
  // Several windows may bear the title, so it is looked up again after each close. Each gets up to
  // 2 seconds to go, and a window that refuses cannot hold the test for more than ten rounds.
  for (int i = 0; i < 10; ++i) {
    HWND wnd = ::FindWindow(cls, title);
    if (!wnd) return;
    ::PostMessage(wnd, WM_CLOSE, 0, 0);
    for (int j = 0; j < 200 && ::IsWindow(wnd); ++j) Sleep(10);
  }
}

class OutsideProgramsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Windows of this test and its stand-ins only: other tests' programs may run meanwhile.
    const std::string windows = m_folder / "runtime";
    mkdir(windows.c_str(), 0700);
    // The environment is inherited by started programs, so this and the log paths below must be
    // set before a driver starts one.
    setenv("SUITE_RUNTIME_DIR", windows.c_str(), 1);
    std::filesystem::copy_file(KILN_STAND_IN, m_folder / "Kiln");
    std::filesystem::copy_file(SEPIAR_STAND_IN, m_folder / "Sepiar");
    setenv("KILN_LOG", m_kilnLog.c_str(), 1);
    setenv("SEPIAR_LOG", m_sepiarLog.c_str(), 1);
  }
  void TearDown() override {
    EndWindow(nullptr, "光盘刻录 test");
    EndWindow(nullptr, "Sepiar");
  }
  CString Folder() const { return m_folder.path().c_str(); }
  suitetest::TempFolder m_folder{"prism-outside"};
  // Built from m_folder, which must therefore stay declared above the log paths.
  std::string m_kilnLog = m_folder / "kiln.log";
  std::string m_sepiarLog = m_folder / "sepiar.log";
};

TEST_F(OutsideProgramsTest, KilnGetsItsCodesAndItemsAsTheyTravel) {
  const CString caption = "光盘刻录 test";
  {
    CKilnDriver driver;
    ASSERT_TRUE(driver.Open(caption, Folder() + "\\Kiln.exe")) << driver.GetLastError().GetString();
    EXPECT_EQ(1, driver.AddFile("abc"));
    EXPECT_EQ(1, driver.AddFolder("D:\\Viewer|ToolBoxs", 0, 0));
    // A refused item is still delivered: it appears in the log below, and only the program's
    // answer makes the result 0.
    EXPECT_EQ(0, driver.AddFile("refuse me")) << "the burner's own answer";
    // The same driver opening the same caption again checks the program with code 3.
    EXPECT_TRUE(driver.Open(caption, ""));
    EXPECT_EQ(1, driver.Start());
  }
  {
    // A window already there is taken: no second program starts, and no check is sent.
    CKilnDriver other;
    EXPECT_TRUE(other.Open(caption, Folder() + "\\Kiln.exe"));
  }
  const auto lines = WaitLines(m_kilnLog, 6);
  // Each line is the code, the size and the bytes in hex. An item travels as eight zero bytes and
  // then its text: "abc" gives 8 + 3 = 11, the folder text 8 + 18 = 26. "started" and the check
  // with code 3 appear once, so the second driver caused neither.
  const std::vector<std::string> expected = {
      "started 光盘刻录 test",
      "8 11 0000000000000000616263",
      "7 26 0000000000000000443a5c5669657765727c546f6f6c426f7873",
      "8 17 0000000000000000726566757365206d65",
      "3 0 ",
      "9 0 ",
  };
  EXPECT_EQ(expected, lines);
}

TEST_F(OutsideProgramsTest, KilnThatCannotStartOrVanishedIsReported) {
  CKilnDriver driver;
  EXPECT_FALSE(driver.Open("", Folder() + "\\Kiln.exe"));
  EXPECT_FALSE(driver.Open("光盘刻录 none", Folder() + "\\NoSuchKiln.exe"));
  EXPECT_STREQ(driver.GetLastError(), "Can not find the application file!(Code:2)");
  // A program that ends without a window is not waited for the whole minute.
  EXPECT_FALSE(driver.Open("光盘刻录 none", "/bin/true"));
  EXPECT_STREQ(driver.GetLastError(), "Fail to open the application!");
  // Without a program Start gives -1 but AddFile gives 0, the same as for a refused item; the
  // error text is what tells the two apart.
  EXPECT_EQ(-1, driver.Start());
  EXPECT_EQ(0, driver.AddFile("x"));
  EXPECT_STREQ(driver.GetLastError(), "操作报告程序失败!");
}

TEST_F(OutsideProgramsTest, SepiarGetsTheCallerThenTheTasks) {
  CWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), "owner", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
  CSepiarDriver driver;
  ASSERT_TRUE(driver.Start(owner.GetSafeHwnd(), Folder()));
  EXPECT_EQ(1, driver.Send("<exam/>", CSepiarDriver::kTask));
  EXPECT_EQ(1, driver.Send("E1;D:\\img", CSepiarDriver::kExam));
  // The running program is found by its dialog class: no second one starts.
  ASSERT_TRUE(driver.Start(owner.GetSafeHwnd(), Folder()));
  // The log holds the window handle as a decimal number, so the expected text is made the same
  // way.
  const std::string handle = std::to_string((unsigned long)(uintptr_t)owner.GetSafeHwnd());
  const auto lines = WaitLines(m_sepiarLog, 5);
  // Code 2 brings the caller's handle and no text, and it comes again with the second Start, while
  // "started" does not. The other lines give code, length and text: "<exam/>" has 7 bytes.
  const std::vector<std::string> expected = {"started", "2 " + handle + " (null)", "4 7 <exam/>", "3 9 E1;D:\\img",
                                             "2 " + handle + " (null)"};
  EXPECT_EQ(expected, lines);
  owner.DestroyWindow();
}

TEST_F(OutsideProgramsTest, SepiarMissingLeavesNoWindow) {
  CSepiarDriver driver;
  EXPECT_FALSE(driver.Start(nullptr, Folder() + "\\absent"));
  EXPECT_EQ(nullptr, driver.GetWindow());
  EXPECT_EQ(0, driver.Send("x", 3));
}

TEST(StatusLogTest, LinesGoToTheEndWhileTheFirstLineStaysShown) {
  CWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), "Prism page", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300),
                             nullptr, 0));
  CDlgStatusLog status(&owner);
  ASSERT_TRUE(status.Create(IDD_STATUS_LOG, &owner));
  status.ShowOver(&owner);
  CString title;
  status.GetWindowText(title);
  EXPECT_STREQ(title, "Prism page");
  std::string expected;
  for (int i = 0; i < 40; ++i) {
    CString line;
    line.Format("正在转换图像格式 %d/%d", i, 40);
    status.AppendLine(line);
    expected += std::string(line.GetString()) + "\r\n";
  }
  EXPECT_EQ(expected, std::string(status.GetText().GetString()));
  EXPECT_EQ(0, status.m_edit.SendMessage(EM_GETFIRSTVISIBLELINE, 0, 0)) << "the box shows its first lines";
  // Every line is closed by a line break, so after 40 lines the box counts an empty one behind the
  // last.
  EXPECT_EQ(41, status.m_edit.GetLineCount());
  ui::UpdateWindowTree(status.m_hWnd);
  EXPECT_TRUE(ui::WriteWindowPng(status.m_hWnd, (::testing::TempDir() + "prism-status-log.png").c_str()));
  // Replaces the whole text and, unlike AppendLine, adds no line break.
  status.SetText("new");
  EXPECT_STREQ(status.GetText(), "new");
  status.DestroyWindow();
  owner.DestroyWindow();
}

// A handler whose send lists are filled by hand.
class SendHost : public CVqCmd {};

TEST(DicomSendDialogTest, SendsTheSeriesToStorescpAndCountsTheFailures) {
  suitetest::TempFolder folder("prism-send");
  const std::string images = folder / "images";
  std::filesystem::create_directories(images);
  storetest::WriteStudy(images, {{"a.dcm", 3, 1}, {"b.dcm", 3, 2}});
  suitetest::TempFolder received("prism-send-received");
  suitetest::StoreScpServer scp(received.path(), {"--accept-all"});
  setenv("SUITE_PROFILE_DIR", (folder / "profile").c_str(), 1);
  base::AppProfile profile("SuiteTest", "DicomSendTest");
  profile.SetRegistryKey("SuiteTest");
  // Set before the dialog runs because it stores its values in the current profile; this one lies
  // in the test's folder.
  base::SetCurrentAppProfile(&profile);

  SendHost host;
  host.m_moduleDir = folder.path().c_str();
  host.m_configFile = (folder.path() + "/VqConfig.ini").c_str();
  host.SetConfigString("DicomSend", "AE", "STORESCP");
  host.SetConfigString("DicomSend", "IP", "127.0.0.1");
  host.SetConfigString("DicomSend", "Port", std::to_string(scp.Port()).c_str());
  host.SetConfigString("DicomSend", "LocalAE", "PRISM");
  host.AddFileToList(4, (images + "/a.dcm").c_str());
  // The list the dialog sends, as its scope is 3. The file missing.dcm is not on disk, which gives
  // the expected result: 3 handled, 2 sent, 1 failed.
  for (const char* name : {"a.dcm", "b.dcm", "missing.dcm"}) host.AddFileToList(3, (images + "/" + name).c_str());
  host.AddFileToList(2, (images + "/a.dcm").c_str());

  CString count, study, ae;
  BOOL studyEnabled = FALSE;
  // The script only runs once RunDicomSendDialog opens the dialog, so it is set up first. It fills
  // the variables above by reference, as the controls cannot be read after the dialog has closed.
  ui::test::ScriptDialog([&](CDialog& dialog) {
    auto& send = static_cast<CDlgDicomSend&>(dialog);
    study = CString();
    dialog.GetDlgItemText(IDC_SEND_STUDY, study);
    studyEnabled = dialog.GetDlgItem(IDC_SEND_STUDY)->IsWindowEnabled();
    dialog.GetDlgItemText(IDC_SEND_COUNT, count);
    dialog.GetDlgItemText(IDC_SEND_AE, ae);
    EXPECT_EQ(3, send.m_nScope);
    // The dialog as the user sees it, for a person to look at.
    ui::UpdateWindowTree(dialog.m_hWnd);
    EXPECT_TRUE(ui::WriteWindowPng(dialog.m_hWnd, (::testing::TempDir() + "prism-dicom-send.png").c_str()));
    dialog.SendMessage(WM_COMMAND, IDC_SEND_GO, 0);
    dialog.EndDialog(IDOK);
  });
  EXPECT_EQ(1, host.RunDicomSendDialog());
  EXPECT_STREQ(study, "当前检查[1幅]");
  EXPECT_TRUE(studyEnabled);
  EXPECT_STREQ(count, "3,选择目标主机，点击发送按钮开始发送图像");
  EXPECT_STREQ(ae, "STORESCP") << "from VqConfig.ini while the profile holds none";
  const auto boxes = ui::test::ShownMessageBoxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_STREQ(boxes.back().text, "完成图像发送3幅，发送成功2幅，失败1幅!");
  // The values moved to the application profile, and the library's log is beside the handler.
  EXPECT_STREQ(base::GetProfileString("DicomSend", "Port"), std::to_string(scp.Port()).c_str());
  EXPECT_TRUE(std::filesystem::is_directory(folder / "Log"));
  // Counted at the receiver, so the dialog's figure of 2 is not taken on its own word.
  int stored = 0;
  for (auto& entry : std::filesystem::recursive_directory_iterator(received.path()))
    if (entry.is_regular_file()) ++stored;
  EXPECT_EQ(2, stored);

  // Empty fields are asked for and nothing is sent.
  base::WriteProfileString("DicomSend", "AE", "");
  host.SetConfigString("DicomSend", "AE", "");
  ui::test::ScriptDialog([](CDialog& dialog) {
    dialog.SendMessage(WM_COMMAND, IDC_SEND_GO, 0);
    dialog.EndDialog(IDOK);
  });
  host.RunDicomSendDialog();
  EXPECT_STREQ(ui::test::ShownMessageBoxes().back().text, "请输入目标主机参数及本地AE");
  // The profile is a local object, so the global pointer to it must be taken back before it goes
  // out of scope.
  base::SetCurrentAppProfile(nullptr);
}

}  // namespace
