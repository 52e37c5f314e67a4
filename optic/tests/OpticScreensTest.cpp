// The screens of the multi-screen mode on two fake monitors (their windows, frames, commands and
// what they write back), a screen showing a generated study painted headless, and the main
// dialog's system-menu commands, About box and notification icon.
#include "OpticDlg.h"
#include "OpticShell.h"

#include <base/AppProfile.h>
#include <base/Clock.h>
#include <controls/ControlsTest.h>
#include <display/Optic.h>
#include <display/OpticFrame.h>
#include <store/StoreImage.h>
#include <testing/SyntheticStudies.h>
#include <testing/TempFolder.h>
#include <ui/Monitors.h>
#include <ui/ShellNotify.h>
#include <ui/UiTest.h>
#include <ui/WindowApi.h>
#include <xml/XML_PARSER.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

const RECT kLeft{0, 0, 1920, 1080};
const RECT kRight{1920, 0, 3200, 1024};

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The attribute of the item at that position among all "Item" elements.
CString ItemAttribute(const std::string& path, int item, const char* name) {
  folio::XML_PARSER xml;
  if (!xml.Load_XML_Document(path.c_str())) return "(no file)";
  xml.Go_to_Root();
  if (!xml.Go_to_Child("Item", 0)) return "(no item)";
  for (int i = 0; i < item; ++i)
    if (!xml.Go_to_Forward("Item", 0)) return "(no item)";
  return xml.GetAttributeValue(name, CString("(none)"), 0);
}

class OpticScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::SetMonitors({kLeft, kRight});
    m_dlg.m_strProgramFile = (m_folder / "none").c_str();
    m_dlg.m_strConfigPath = (m_folder / "VqConfig.ini").c_str();
    ASSERT_TRUE(m_dlg.Create(IDD_OPTIC_DIALOG));
  }
  void TearDown() override {
    m_dlg.DestroyWindow();
    ui::SetMonitors({});
  }
  // "MultiViewer.xml" in the test folder, loaded into the dialog.
  std::string Load(const std::string& items) {
    std::string path = m_folder.Write("MultiViewer.xml", "<MultiViewer>" + items + "</MultiViewer>");
    m_dlg.LoadMultiViewer(path.c_str());
    return path;
  }
  RECT WindowRect(CWnd& wnd) {
    RECT r;
    wnd.GetWindowRect(&r);
    return r;
  }

  base::ScopedTestClock m_clock;
  suitetest::TempFolder m_folder{"optic-screens"};
  COpticDlg m_dlg;
};

// A disabled first item, then two screens: one filling the right monitor (Screen 3 of two), one
// on its own rectangle that the user cannot move.
const char kTwoScreens[] =
    "<Item Enable=\"0\" Screen=\"0\" Title=\"Off\"/>"
    "<Item Enable=\"1\" Screen=\"3\" Show=\"1\" Title=\"Right\" FrameCount=\"2\" BGColor=\"#FF8000\"/>"
    "<Item Enable=\"1\" Rect=\"(100,50,900,650)\" Move=\"0\" Show=\"0\" Title=\"Small\"/>";

TEST_F(OpticScreensTest, ItemsGiveParentlessScreensOnTheirRectanglesEachWithItsFrame) {
  Load(kTwoScreens);
  ASSERT_EQ(m_dlg.GetScreenCount(), 2);
  struct Expect {
    RECT rect;
    const char* title;
    BOOL shown;
    bool caption;
    int frames;
  } expect[] = {{kRight, "Right", TRUE, true, 2}, {RECT{100, 50, 900, 650}, "Small", FALSE, false, 1}};
  for (int i = 0; i < 2; ++i) {
    CExtraFrameWnd& screen = m_dlg.GetScreen(i);
    SCOPED_TRACE(i);
    ASSERT_TRUE(screen.GetSafeHwnd());
    EXPECT_TRUE(SameRect(WindowRect(screen), expect[i].rect));
    CString title;
    screen.GetWindowText(title);
    EXPECT_EQ(title, expect[i].title);
    EXPECT_EQ(screen.m_bShown, expect[i].shown);
    EXPECT_EQ(bool(IsWindowVisible(screen.GetSafeHwnd())), bool(expect[i].shown));
    EXPECT_EQ(bool(screen.GetStyle() & WS_CAPTION), expect[i].caption);
    EXPECT_EQ(::GetAncestor(screen.GetSafeHwnd(), GA_PARENT), ::GetDesktopWindow());
    // A window of its own on the desktop, with the program's icon.
    EXPECT_EQ(screen.GetIcon(TRUE), OpticIcon());
    EXPECT_EQ(screen.GetIcon(FALSE), OpticIcon());
    // The frame fills the client area and holds the store only while the screen shows.
    ASSERT_TRUE(screen.m_frame.GetSafeHwnd());
    EXPECT_EQ(screen.m_frame.GetDlgCtrlID(), IDC_EXTRA_FRAME);
    EXPECT_EQ(::GetParent(screen.m_frame.GetSafeHwnd()), screen.GetSafeHwnd());
    RECT client, frame;
    screen.GetClientRect(&client);
    screen.m_frame.GetClientRect(&frame);
    EXPECT_TRUE(SameRect(client, frame));
    EXPECT_EQ(screen.m_frame.GetViewFrameCount(), expect[i].frames);
    EXPECT_EQ(screen.m_frame.GetStoreManager(), expect[i].shown ? &m_dlg.GetStoreManager() : nullptr);
  }
  EXPECT_TRUE(m_dlg.GetScreen(0).m_bMainScreen);
  EXPECT_EQ(m_dlg.GetScreen(0).m_hCloseWnd, m_dlg.GetSafeHwnd());
  EXPECT_FALSE(m_dlg.GetScreen(1).m_bMainScreen);
  EXPECT_FALSE(m_dlg.GetScreen(2).GetSafeHwnd());
}

TEST_F(OpticScreensTest, NoFileOrNoItemMakesNoScreen) {
  m_dlg.LoadMultiViewer((m_folder / "missing.xml").c_str());
  EXPECT_EQ(m_dlg.GetScreenCount(), 0);
  Load("<Item Enable=\"1\"/><Other Enable=\"1\" Screen=\"0\"/>");
  EXPECT_EQ(m_dlg.GetScreenCount(), 0);
  EXPECT_FALSE(m_dlg.GetScreen(0).GetSafeHwnd());
}

TEST_F(OpticScreensTest, ViewParamShowsHidesAndTogglesScreens) {
  Load(kTwoScreens);
  struct Step {
    const char* param;
    BOOL first, second;
  } steps[] = {
      {"1,-1", TRUE, TRUE},    // hidden: toggled on
      {"1,-1", TRUE, FALSE},   // shown: toggled off
      {"-1,0", FALSE, FALSE},  // all
      {"-1,1", TRUE, TRUE},
      {"2,0", TRUE, TRUE},     // no such screen
      {"7,0", TRUE, TRUE},
      {"0", TRUE, TRUE},       // one number only
      {"x,0", TRUE, TRUE},
      {"0,0", FALSE, TRUE},
  };
  for (const Step& step : steps) {
    m_dlg.OnViewParam(nullptr, step.param);
    EXPECT_EQ(m_dlg.GetScreen(0).m_bShown, step.first) << step.param;
    EXPECT_EQ(m_dlg.GetScreen(1).m_bShown, step.second) << step.param;
    EXPECT_EQ(m_dlg.GetScreen(1).m_frame.GetStoreManager(), step.second ? &m_dlg.GetStoreManager() : nullptr)
        << step.param;
  }
}

TEST_F(OpticScreensTest, LayoutMovesAScreenToTheNextMonitorAndWritesTheItemThatMadeIt) {
  std::string path = Load("<Item Enable=\"0\"/><Item Enable=\"1\" Screen=\"0\" Show=\"1\"/>"
                          "<Item Enable=\"1\" Rect=\"(1000,0,2500,500)\" Show=\"1\"/>");
  ASSERT_EQ(m_dlg.GetScreenCount(), 2);
  CExtraFrameWnd& screen = m_dlg.GetScreen(0);
  // Both negative: the screen of the frame that asked, to the monitor after its own.
  m_dlg.OnScreenLayout(&screen.m_frame, "-1,-1");
  EXPECT_TRUE(SameRect(WindowRect(screen), kRight));
  EXPECT_EQ(ItemAttribute(path, 1, "Screen"), "1");  // its own item, not the disabled first one
  EXPECT_EQ(ItemAttribute(path, 0, "Screen"), "(none)");
  m_dlg.OnScreenLayout(&screen.m_frame, "-1,-1");
  EXPECT_TRUE(SameRect(WindowRect(screen), kLeft));
  EXPECT_EQ(ItemAttribute(path, 1, "Screen"), "0");
  // A monitor beyond the last is the last.
  m_dlg.OnScreenLayout(&screen.m_frame, "0,9");
  EXPECT_TRUE(SameRect(WindowRect(screen), kRight));
  EXPECT_EQ(ItemAttribute(path, 1, "Screen"), "1");
  // A screen across both monitors goes to the first.
  m_dlg.OnScreenLayout(&screen.m_frame, "1,-1");
  EXPECT_TRUE(SameRect(WindowRect(m_dlg.GetScreen(1)), kLeft));
  EXPECT_EQ(ItemAttribute(path, 2, "Screen"), "0");
  // Nothing without a frame, two numbers, or a screen of that index.
  std::string before = ReadFile(path);
  m_dlg.OnScreenLayout(nullptr, "0,0");
  m_dlg.OnScreenLayout(&screen.m_frame, "0");
  m_dlg.OnScreenLayout(&screen.m_frame, "3,0");
  m_dlg.OnScreenLayout(m_dlg.GetMainFrame(), "-1,0");  // not a screen's frame
  EXPECT_TRUE(SameRect(WindowRect(screen), kRight));
  EXPECT_EQ(ReadFile(path), before);
}

TEST_F(OpticScreensTest, ToolBoxImportReequipsAScreenAndWritesTheFileAsGiven) {
  std::string path = Load(kTwoScreens);
  CVqMainFrame& second = m_dlg.GetScreen(1).m_frame;
  m_dlg.OnScreenLayout(nullptr, "");  // (nothing)
  m_dlg.ImportToolBoxs(&second, "-1,Tools\\Small.xml");
  EXPECT_TRUE(second.GetVqToolBoxsFile().Find("Tools\\Small.xml") >= 0) << second.GetVqToolBoxsFile().GetString();
  EXPECT_EQ(ItemAttribute(path, 2, "ToolBoxs"), "Tools\\Small.xml");
  m_dlg.ImportToolBoxs(&second, "0,C:\\Boxes\\Right.xml");
  EXPECT_EQ(m_dlg.GetScreen(0).m_frame.GetVqToolBoxsFile(), "C:\\Boxes\\Right.xml");
  EXPECT_EQ(ItemAttribute(path, 1, "ToolBoxs"), "C:\\Boxes\\Right.xml");
  std::string before = ReadFile(path);
  for (const char* param : {"0,", ",x.xml", "nothing", "4,x.xml", "-1,x.xml"})
    m_dlg.ImportToolBoxs(param[0] == '-' ? m_dlg.GetMainFrame() : &second, param);
  m_dlg.ImportToolBoxs(nullptr, "0,x.xml");
  EXPECT_EQ(ReadFile(path), before);
}

TEST_F(OpticScreensTest, EscapeStaysAndTheCloseBoxEndsOnlyFromTheMainScreen) {
  Load("<Item Enable=\"1\" Screen=\"0\" Show=\"1\"/><Item Enable=\"1\" Screen=\"1\" Show=\"1\"/>");
  ASSERT_EQ(m_dlg.GetScreenCount(), 2);
  CExtraFrameWnd& second = m_dlg.GetScreen(1);
  for (WPARAM key : {WPARAM(VK_ESCAPE), WPARAM(VK_RETURN)}) {
    MSG msg{};
    msg.hwnd = second.GetSafeHwnd();
    msg.message = WM_KEYDOWN;
    msg.wParam = key;
    EXPECT_TRUE(second.PreTranslateMessage(&msg));
  }
  ui::test::PumpMessages();
  EXPECT_TRUE(second.GetSafeHwnd() && second.m_bShown);
  // The second screen's close box only hides it; the screen commands bring it back.
  SendMessage(second.GetSafeHwnd(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(second.GetSafeHwnd());
  EXPECT_FALSE(second.m_bShown);
  EXPECT_FALSE(IsWindowVisible(second.GetSafeHwnd()));
  m_dlg.OnViewParam(nullptr, "1,1");
  EXPECT_TRUE(IsWindowVisible(second.GetSafeHwnd()));
  // The main screen's close box closes the main dialog, which lets go of the studies.
  SendMessage(m_dlg.GetScreen(0).GetSafeHwnd(), WM_CLOSE, 0, 0);
  ui::test::PumpMessages();
  EXPECT_EQ(m_dlg.GetScreen(0).m_frame.GetStoreManager(), nullptr);
  EXPECT_EQ(second.m_frame.GetStoreManager(), nullptr);
  EXPECT_FALSE(IsWindowVisible(m_dlg.GetSafeHwnd()));
}

// A screen showing a generated CT study, painted headless: optic-screen-study.png.
TEST_F(OpticScreensTest, ScreenShowsAStudyOfTheStore) {
  ::mkdir((m_folder / "ct").c_str(), 0755);
  // One slice: its view fills the screen's grid.
  radix_test::ImageSpec spec = radix_test::CtSlice(0, 256);
  radix_test::WriteNative(m_folder / "ct/ct0.dcm", spec);
  Load("<Item Enable=\"1\" Rect=\"(0,0,800,600)\" Show=\"1\" Title=\"Screen\"/>");
  ASSERT_EQ(m_dlg.GetScreenCount(), 1);
  CExtraFrameWnd& screen = m_dlg.GetScreen(0);
  // Only the screen's frame may show it: the dialog's own frame lets go of the store.
  if (m_dlg.GetMainFrame()) m_dlg.GetMainFrame()->SetStoreManager(nullptr);
  std::string xml = "<r><Study Type='4' LocalDir='" + m_folder / "ct" + "'/></r>";
  ASSERT_EQ(1, m_dlg.OpenStudy(xml.c_str()));
  auto shown = [&] {
    COpticFrame* grid = screen.m_frame.GetActiveViewFrame();
    COptic* view = grid ? grid->GetShowViewerByIndex(0) : nullptr;
    CStoreImage* image = view ? view->GetStoreImage() : nullptr;
    return image && image->GetStatus() >= 1000 && image->GetStatus() < 1100;
  };
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!shown() && std::chrono::steady_clock::now() < until) {
    base::TestClock::Advance(50);  // the views' timers
    ui::test::PumpMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(shown());
  screen.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
  ASSERT_TRUE(ui::WriteWindowPng(screen.GetSafeHwnd(), "optic-screen-study.png"));
  // The image in its view (where the library's default layout puts it): many grey levels, not
  // one flat colour.
  RECT r = WindowRect(screen), v;
  screen.m_frame.GetActiveViewFrame()->GetShowViewerByIndex(0)->GetWindowRect(&v);
  OffsetRect(&v, -r.left, -r.top);
  std::vector<int> levels(256, 0);
  for (int y = v.top; y < v.bottom; y += 2)
    for (int x = v.left; x < v.right; x += 2) {
      COLORREF c = ui::GetWindowPixel(screen.GetSafeHwnd(), x, y);
      if (GetRValue(c) == GetGValue(c) && GetGValue(c) == GetBValue(c)) ++levels[GetRValue(c)];
    }
  int distinct = 0;
  for (int count : levels) distinct += count > 0;
  EXPECT_GT(distinct, 20) << "see optic-screen-study.png";
  // Hidden, the screen holds no study.
  screen.ShowScreen(0);
  EXPECT_EQ(screen.m_frame.GetStoreManager(), nullptr);
  EXPECT_EQ(screen.m_frame.GetActiveViewFrame()->GetStoreStudy(), nullptr);
}

// The frames serve waiting messages while a study comes in; a close waiting among them must not
// remove the study being filled: it comes after the open.
TEST_F(OpticScreensTest, CloseDuringAnOpenWaitsForTheOpenToEnd) {
  ::mkdir((m_folder / "ct").c_str(), 0755);
  for (int i = 0; i < 2; ++i) {
    radix_test::ImageSpec spec = radix_test::CtSlice(i, 64);
    radix_test::WriteNative(m_folder / ("ct/ct" + std::to_string(i) + ".dcm"), spec);
  }
  ASSERT_TRUE(m_dlg.GetMainFrame());
  m_dlg.PostMessage(WM_CLOSE, 0, 0);
  std::string xml = "<r><Study Type='4' LocalDir='" + m_folder / "ct" + "'/></r>";
  EXPECT_EQ(1, m_dlg.OpenStudy(xml.c_str()));
  ui::test::PumpMessages();
  EXPECT_EQ(m_dlg.GetStoreManager().GetStudyCount(), 0);  // closed after the open
  EXPECT_FALSE(IsWindowVisible(m_dlg.GetSafeHwnd()));
}

class OpticShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SUITE_WINDOWS_DIR", m_folder.path().c_str(), 1);
    m_profile.reset(new base::AppProfile(CString(), "optic-shell-test"));
    base::SetCurrentAppProfile(m_profile.get());
    ui::ResetShellNotify();
    m_dlg.m_strProgramFile = (m_folder / "none").c_str();
    m_dlg.m_strConfigPath = (m_folder / "VqConfig.ini").c_str();
    ASSERT_TRUE(m_dlg.Create(IDD_OPTIC_DIALOG));
  }
  void TearDown() override {
    if (m_dlg.GetSafeHwnd()) m_dlg.DestroyWindow();
    base::SetCurrentAppProfile(nullptr);
  }
  LRESULT SysCommand(UINT id) { return SendMessage(m_dlg.GetSafeHwnd(), WM_SYSCOMMAND, id, 0); }
  bool TopMost() { return (GetWindowLong(m_dlg.GetSafeHwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

  suitetest::TempFolder m_folder{"optic-shell"};
  std::unique_ptr<base::AppProfile> m_profile;
  COpticDlg m_dlg;
};

TEST_F(OpticShellTest, CommandsCentreAndPinTheWindowAndRememberIt) {
  m_dlg.MoveWindow(10, 20, 400, 300);
  SysCommand(OPTIC_SC_CENTER);
  RECT r;
  m_dlg.GetWindowRect(&r);
  int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  EXPECT_NEAR((r.left + r.right) / 2, width / 2, 1);
  EXPECT_NEAR((r.top + r.bottom) / 2, height / 2, 1);
  EXPECT_EQ(r.right - r.left, 400);

  SysCommand(OPTIC_SC_TOPMOST);
  EXPECT_TRUE(TopMost());
  EXPECT_EQ(m_profile->GetProfileInt("Panorama", "Topmost", -1), 1u);
  SysCommand(OPTIC_SC_NOTOPMOST);
  EXPECT_FALSE(TopMost());
  EXPECT_EQ(m_profile->GetProfileInt("Panorama", "Topmost", -1), 0u);

  // Minimising hides it; a click on the notification icon brings it back.
  SysCommand(SC_MINIMIZE);
  EXPECT_FALSE(IsWindowVisible(m_dlg.GetSafeHwnd()));
  SendMessage(m_dlg.GetSafeHwnd(), WM_COMMAND, 9900, WM_LBUTTONUP);
  EXPECT_TRUE(IsWindowVisible(m_dlg.GetSafeHwnd()));
}

TEST_F(OpticShellTest, AboutItemOpensTheAboutBox) {
  CMenu* menu = m_dlg.GetSystemMenu(FALSE);
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->GetMenuItemCount(), 2u);
  EXPECT_EQ(menu->GetMenuItemID(1), UINT(IDM_ABOUTBOX));
  CString text;
  menu->GetMenuString(1, text, MF_BYPOSITION);
  EXPECT_EQ(text, OpticAboutItemText());
  ui::test::ScriptDialog([](CDialog& about) {
    ui::WriteWindowPng(about.GetSafeHwnd(), "optic-about.png");
    about.EndDialog(IDOK);
  });
  SysCommand(IDM_ABOUTBOX);
  std::vector<ui::test::ShownModalDialog> shown = ui::test::ShownModalDialogs();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().caption, "关于 Panorama");
  EXPECT_EQ(shown.back().result, IDOK);
}

TEST_F(OpticShellTest, NotificationIconLivesWithTheWindow) {
  ASSERT_TRUE(ui::HasShellNotifyIcon(m_dlg.GetSafeHwnd(), 9900));
  std::vector<ui::ShellNotifyCall> calls = ui::ShellNotifyCalls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].message, DWORD(NIM_ADD));
  EXPECT_EQ(CString(calls[0].data.szTip), "PanoramaDICOM影像浏览器");
  EXPECT_EQ(calls[0].data.uCallbackMessage, UINT(WM_COMMAND));
  EXPECT_TRUE(calls[0].data.hIcon);
  HWND hwnd = m_dlg.GetSafeHwnd();
  SendMessage(hwnd, WM_CLOSE, 0, 0);
  EXPECT_FALSE(ui::HasShellNotifyIcon(hwnd, 9900));
}

}  // namespace
