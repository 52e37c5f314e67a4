// The web client's page window as a person sees it, on an X server of the test's own: a page's
// alert is the program's box with the view's name as its caption, closed by a click through
// XTest (its picture in harbor-alert.png); the sample bridge page lists what window.external
// answered it and a frame of another origin, written to harbor-page.png (HARBOR_PAGE_PNG names
// another file); "beep" asks the desktop for the main window's attention until it has the focus.
#include "../HarborTestSupport.h"

#include <harbor/DlgWeb.h>

#include <ui/MessageLoop.h>

#include <algorithm>
#include <sstream>

#include "EngineX11Test.h"

#include <testing/PageServer.h>

using namespace x11test;

namespace {

// A page window whose bridge answers what it was given, so that the page can show it.
class CEchoDlgWeb : public CDlgWeb {
 public:
  CString VqRun(LPCTSTR command, LPCTSTR argument) override {
    if (CString(command) == "echo") return CString("回声:") + argument;
    return CDlgWeb::VqRun(command, argument);
  }
  CString VqRun2(LPCTSTR command, LPCTSTR first, LPCTSTR second) override {
    return CString(command) + ":" + first + "+" + second;
  }
  CString VqRun3(LPCTSTR command, LPCTSTR first, LPCTSTR second, LPCTSTR third) override {
    return CString(command) + ":" + first + "+" + second + "+" + third;
  }
  CString VqRunXML(LPCTSTR xml, LPCTSTR what) override { return CString(what) + ":" + xml; }
};

class HarborOnX11 : public harbortest::EngineX11Test {
 protected:
  void SetUp() override {
    EngineX11Test::SetUp();
    if (HasFatalFailure()) return;
    ui::test::ResetModal();
    m_app.SetPage("/app/bridge.htm", harbortest::Sample("bridge.html"));
    m_other.SetPage("/frame.htm", harbortest::Sample("frame.html"));
    m_app.SetPage("/app/alert.htm",
                  "<html><head><meta charset='gbk'><title>检查</title><script>"
                  "function say() { alert('请先保存报告'); return 'after alert'; }"
                  "</script></head><body style='font-size:24px'>检查</body></html>");
    m_profile.Set("Config", "URL", m_app.Url("/app/index.htm"));
    ASSERT_TRUE(m_main.CreateEx(0, nullptr, "Harbor", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200,
                                nullptr, nullptr));
    ui::SetMainWnd(&m_main);
  }
  void TearDown() override {
    if (m_dlg.GetSafeHwnd()) m_dlg.DestroyWindow();
    ui::SetMainWnd(nullptr);
    if (m_main.GetSafeHwnd()) m_main.DestroyWindow();
  }
  // The page window at the address, shown on the display with its page drawn.
  bool Open(const std::string& url) {
    m_dlg.m_strSystemFolder = m_app.Url("/app").c_str();
    m_dlg.m_strURL = url.c_str();
    if (!m_dlg.Create(CDlgWeb::IDD, nullptr)) return false;
    m_dlg.SetWindowPos(nullptr, 320, 40, 760, 560, SWP_NOZORDER);
    m_dlg.ShowWindow(SW_SHOW);
    return m_dlg.m_wndView.WaitForDocumentComplete(30000) &&
           PumpUntil([&] { return ShownOnDisplay(m_dlg.m_hWnd) && m_dlg.m_wndView.GetPictureCount() > 0; },
                     15000);
  }
  // What the page's function answers, "(failed)" when the call failed.
  std::string Run(LPCTSTR name) {
    CString result = "(failed)";
    m_dlg.m_wndView.CallPageFunction(name, &result);
    return std::string(result);
  }

  harbortest::ScopedProfile m_profile;
  suitetest::PageServer m_app, m_other;
  harbortest::CRecordingMainWindow m_main;
  CEchoDlgWeb m_dlg;
};

TEST_F(HarborOnX11, APagesAlertCarriesTheViewsNameAndAClickClosesIt) {
  ASSERT_TRUE(Open("alert.htm"));
  HWND box = nullptr;
  CString caption;
  bool pictured = false;
  {
    Person person;
    person
        .Then([&] {
          box = ShownWindowOfClass("SuiteMessageBox");
          return box && (pictured = ShowsItsPicture(box, "harbor-alert.png"));
        })
        .Do([&] {
          char text[64] = "";
          ::GetWindowText(box, text, sizeof text);
          caption = text;
          // The box's one button sits at the right of its bottom band.
          CRect r;
          ::GetClientRect(box, &r);
          ClickAt(ScreenPoint(box, r.Width() - 45, r.Height() - 22));
        });
    EXPECT_EQ(Run("say"), "after alert");  // the page waited for the click
    EXPECT_TRUE(person.Finished());
  }
  EXPECT_TRUE(pictured);
  EXPECT_EQ(std::string(caption), "TARN HTMLVIEW");
  ASSERT_EQ(ui::test::ShownMessageBoxes().size(), 1u);
  const ui::test::ShownMessageBox shown = ui::test::ShownMessageBoxes()[0];
  EXPECT_EQ(std::string(shown.text), "请先保存报告");
  EXPECT_EQ(shown.answer, IDOK);
  EXPECT_FALSE(::IsWindow(box));
  // The page's title is its window's caption.
  CString title;
  m_dlg.GetWindowText(title);
  EXPECT_EQ(std::string(title), "检查");
}

TEST_F(HarborOnX11, TheBridgePageListsWhatTheProgramAnswered) {
  // The frame's address goes encoded: VqOpen cuts the page's address at its last "/", the query's
  // included.
  std::string other;
  for (char c : m_other.Url("/frame.htm"))
    other += c == '/' ? std::string("%2F") : c == ':' ? "%3A" : std::string(1, c);
  ASSERT_TRUE(Open("bridge.htm?other=" + other));
  ASSERT_TRUE(
      PumpUntil([&] { return Run("resultsText").find("其他来源的框架") != std::string::npos; }, 15000));
  const std::string expected =
      "IsVqApp=true\n"
      "VqOpen View=true\n"
      "VqRun=回声:检查报告\n"
      "VqRun2=join:胸部+CT\n"
      "VqRun3=join:张三+男+45\n"
      "VqRunXML=check:<exam no=\"1\"/>\n"
      "document.body.external=拒绝\n"
      "其他来源的框架=没有 window.external";
  // The frame's line may come before the others or after them.
  auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(lines(Run("resultsText")), lines(expected));
  EXPECT_EQ(m_main.opened, std::vector<std::string>{"View|" + m_app.Url("/app/study.htm?no=1")});

  // The table on the display, as a person sees it.
  unsigned pictures = m_dlg.m_wndView.GetPictureCount();
  PumpUntil([&] { return m_dlg.m_wndView.GetPictureCount() > pictures; }, 2000);
  PumpFor(300);
  XImage* img = GrabWindow(m_dlg.m_hWnd);
  ASSERT_TRUE(img);
  const char* png = getenv("HARBOR_PAGE_PNG");
  EXPECT_TRUE(suitetest::WriteImagePng(img, png ? png : "harbor-page.png"));
  XDestroyImage(img);
}

TEST_F(HarborOnX11, BeepAsksForTheMainWindowsAttentionUntilItHasTheFocus) {
  ASSERT_TRUE(Open("alert.htm"));
  ASSERT_TRUE(PumpUntil([&] { return ShownOnDisplay(m_main.m_hWnd); }));
  const unsigned long xid = ui::display::XWindowOf(m_main.m_hWnd);
  auto urgent = [&] {
    XWMHints* hints = XGetWMHints(Peer(), xid);
    const bool set = hints && (hints->flags & XUrgencyHint);
    if (hints) XFree(hints);
    return set;
  };
  EXPECT_FALSE(urgent());
  EXPECT_EQ(std::string(m_dlg.VqRun("beep", "")), "");
  EXPECT_TRUE(PumpUntil(urgent, 2000));
  ASSERT_EQ(ui::test::Beeps().size(), 1u);
  // A person clicks the main window: it has the attention it asked for.
  ClickAt(ScreenPoint(m_main.m_hWnd, 40, 40));
  EXPECT_TRUE(PumpUntil([&] { return !urgent(); }, 5000));
}

}  // namespace
