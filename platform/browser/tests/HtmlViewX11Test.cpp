// The HTML view as a person uses it: in a top-level window on an X server of the test's own,
// clicked into and typed at through the X server (XTest), its picture read back from the server
// and written to browser-x11.png (BROWSER_X11_PNG names another file); the page's alert, confirm
// and prompt shown as the program's own boxes and answered there, the page waiting for the
// answer (the boxes' pictures go to browser-alert.png and browser-prompt.png).
#include <browser/HtmlView.h>

#include <testing/X11TestSupport.h>

#include <com/Variant.h>

#include <fstream>

#include <testing/TempFolder.h>

using namespace x11test;

namespace {

int DarkPixels(XImage* img, int top, int bottom, int width) {
  int n = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < width; ++x) {
      unsigned long p = XGetPixel(img, x, y);
      if (((p >> 16) & 0xff) < 80 && ((p >> 8) & 0xff) < 80 && (p & 0xff) < 80) ++n;
    }
  return n;
}

class HtmlViewX11 : public X11Test {
 protected:
  static void SetUpTestSuite() {
    X11Test::SetUpTestSuite();
    if (Server()) setenv("SUITE_BROWSER_DISPLAY", Server()->Name().c_str(), 1);
  }
  void SetUp() override {
    X11Test::SetUp();
    ui::test::ResetModal();
  }
  // A frame with a view that shows `page`; false when it could not be made.
  bool Open(const std::string& html, int width = 500, int height = 300) {
    std::ofstream(m_temp / "page.htm") << html;
    if (!m_frame.CreateEx(0, nullptr, "页面", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, width, height,
                          nullptr, nullptr))
      return false;
    CRect client;
    m_frame.GetClientRect(&client);
    m_view = new CHtmlView;
    if (!m_view->Create(nullptr, "html", WS_CHILD | WS_VISIBLE, client, &m_frame, 0xe900)) return false;
    m_view->Navigate2((m_temp / "page.htm").c_str());
    return m_view->WaitForDocumentComplete(30000) &&
           PumpUntil([&] { return ShownOnDisplay(m_frame.m_hWnd) && m_view->GetPictureCount() > 0; }, 15000);
  }
  void TearDown() override {
    if (m_frame.GetSafeHwnd()) m_frame.DestroyWindow();
  }
  CString Call(LPCTSTR name) {
    VARIANT result;
    VariantInit(&result);
    HRESULT hr = m_view->CallScriptFunction(name, {}, &result);
    CString text = hr != S_OK             ? CString("(failed)")
                   : result.vt == VT_BSTR ? CString(com::VariantText(result))
                                          : "";
    VariantClear(&result);
    return text;
  }

  suitetest::TempFolder m_temp{"browser-x11"};
  CWnd m_frame;
  CHtmlView* m_view = nullptr;  // deletes itself with its window
};

TEST_F(HtmlViewX11, APageInAWindowTakesClicksAndKeysFromTheXServer) {
  ASSERT_TRUE(Open(
      "<html><head><meta charset='gbk'></head><body style='margin:0'>"
      "<input id='name' style='position:absolute;left:20px;top:20px;width:200px;height:30px'>"
      "<p "
      "style='position:absolute;left:20px;top:80px;margin:0;font-size:36px'>超声检查报告</p></body></html>"));
  unsigned long xid = ui::display::XWindowOf(m_frame.m_hWnd);
  // Click into the input and type, as a person would.
  ClickAt(ScreenPoint(m_view->m_hWnd, 60, 35));
  PumpFor(300);
  TypeKeys("abc");
  CString value;
  EXPECT_TRUE(PumpUntil([&] { return m_view->GetElementValue("name", value) && value == "abc"; }, 15000));
  EXPECT_EQ(std::string(value), "abc");

  // The window on the server shows the page: the typed text and the Chinese line.
  unsigned pictures = m_view->GetPictureCount();
  PumpUntil([&] { return m_view->GetPictureCount() > pictures; }, 2000);
  PumpFor(300);
  CRect viewRect, frameRect;
  m_view->GetWindowRect(&viewRect);
  m_frame.GetWindowRect(&frameRect);
  int top = viewRect.top - frameRect.top;
  XImage* img = XGetImage(Peer(), xid, 0, 0, (unsigned)frameRect.Width(), (unsigned)frameRect.Height(),
                          AllPlanes, ZPixmap);
  ASSERT_TRUE(img);
  EXPECT_GT(DarkPixels(img, top + 85, top + 120, frameRect.Width()), 400);  // the Chinese line's strokes
  EXPECT_GT(DarkPixels(img, top + 24, top + 48, frameRect.Width()), 10);    // the typed letters
  const char* png = getenv("BROWSER_X11_PNG");
  EXPECT_TRUE(suitetest::WriteImagePng(img, png ? png : "browser-x11.png"));
  XDestroyImage(img);
}

// alert, confirm and prompt: the program's message box and input dialog over the page's window,
// answered by a person with the keyboard. The page waits for the answer however long the person
// takes, longer than the reply time of a call included.
TEST_F(HtmlViewX11, PageDialogsAreTheProgramsBoxesAndThePageWaitsForTheAnswer) {
  ASSERT_TRUE(Open(
      "<html><head><meta charset='gbk'><script>"
      "var seen = '';"
      "function askAlert() { alert('请先保存报告'); return 'after alert'; }"
      "function askConfirm() { return confirm('确定删除吗?') ? 'yes' : 'no'; }"
      "function askPrompt() { var r = prompt('医生姓名', '张三'); return r === null ? 'null' : 'got:' + r; }"
      "function later() { setTimeout(function() { seen = confirm('稍后') ? 'ok' : 'cancel'; }, 0); return 1; "
      "}"
      "function lastSeen() { return seen; }"
      "</script></head><body><p>对话框</p></body></html>"));
  m_view->SetReplyTimeout(1500);

  // An alert: the box shows the page's text; the person reads it for longer than the reply time.
  HWND box = nullptr;
  bool ownerDisabled = false;
  {
    Person person;
    person
        .Then([&] {
          return (box = ShownWindowOfClass("SuiteMessageBox")) && ShowsItsPicture(box, "browser-alert.png");
        })
        .Do([&] { ownerDisabled = !m_frame.IsWindowEnabled(); })
        .Wait(2500)
        .Do([] { Key(XK_Return); });
    EXPECT_EQ(std::string(Call("askAlert")), "after alert");
    EXPECT_TRUE(person.Finished());
  }
  EXPECT_TRUE(ownerDisabled);
  ASSERT_FALSE(ui::test::ShownMessageBoxes().empty());
  ui::test::ShownMessageBox shown = ui::test::ShownMessageBoxes().back();
  EXPECT_EQ(std::string(shown.text), "请先保存报告");
  EXPECT_EQ(shown.type & 0xF, (UINT)MB_OK);
  EXPECT_EQ(shown.owner, m_frame.m_hWnd);

  // confirm: Escape cancels, Enter takes OK.
  struct ConfirmCase {
    KeySym key;
    const char* answer;
  } confirms[] = {{XK_Escape, "no"}, {XK_Return, "yes"}};
  for (const ConfirmCase& c : confirms) {
    Person person;
    person.Then([] { return ShownWindowOfClass("SuiteMessageBox") != nullptr; }).Wait(100).Do([&] {
      Key(c.key);
    });
    EXPECT_EQ(std::string(Call("askConfirm")), c.answer);
    EXPECT_EQ(ui::test::ShownMessageBoxes().back().type & 0xF, (UINT)MB_OKCANCEL);
    EXPECT_EQ(std::string(ui::test::ShownMessageBoxes().back().text), "确定删除吗?");
  }

  // prompt: the suggested text is there, selected; what the person types replaces it.
  {
    HWND dialog = nullptr;
    CString suggested;
    Person person;
    person
        .Then([&] {
          return (dialog = ShownWindowOfClass("#32770")) && ShowsItsPicture(dialog, "browser-prompt.png");
        })
        .Do([&] {
          char text[64] = {};
          GetWindowText(GetDlgItem(dialog, 1001), text, sizeof text);
          suggested = text;
        })
        .Wait(2000)
        .Do([] { TypeKeys("Li"); })
        .Wait(100)
        .Do([] { Key(XK_Return); });
    EXPECT_EQ(std::string(Call("askPrompt")), "got:Li");
    EXPECT_EQ(std::string(suggested), "张三");
  }
  {
    Person person;
    person.Then([] { return ShownWindowOfClass("#32770") != nullptr; }).Wait(100).Do([] { Key(XK_Escape); });
    EXPECT_EQ(std::string(Call("askPrompt")), "null");
  }

  // A dialog the page raises by itself, outside any call of the program: the program's loop shows
  // it, and the answer reaches the page.
  Person person;
  person.Then([] { return ShownWindowOfClass("SuiteMessageBox") != nullptr; }).Wait(100).Do([] {
    Key(XK_Escape);
  });
  EXPECT_EQ(std::string(Call("later")), "");
  EXPECT_TRUE(PumpUntil([&] { return Call("lastSeen") == "cancel"; }, 15000));
  EXPECT_TRUE(m_frame.IsWindowEnabled());
}

}  // namespace
