// The web client's page view on the real engine (its own Xvfb, the program's windows headless)
// with two loopback page servers: the web application's origin, which the profile names, and
// another. The bridge only for the application's pages, VqOpen's addresses, page values as
// texts, the failures of page calls as their message boxes, the document's searches and element
// handles, pages that are gone, and the order of the view's events.
#include "HarborTestSupport.h"

#include <base/Time.h>
#include <com/Bstr.h>
#include <ui/UiTest.h>
#include <ui/WindowApi.h>

#include <gtest/gtest.h>

#include <chrono>

#include <signal.h>

#include <testing/PageServer.h>

using harbortest::CNotifyWindow;
using harbortest::CRecordingSink;
using harbortest::Sample;
using harbortest::ScopedProfile;

namespace {

// The application's page: what its window.external answers, and that of a frame of another
// origin (named by ?other=).
const char kPage[] =
    "<!DOCTYPE html><html><head><meta charset='gbk'><title>检查工作站</title><script>"
    "var frameSaid = '';"
    "window.addEventListener('message', function(e) { frameSaid = e.data; });"
    "function attempt(f) { try { return String(f()); } catch (x) { return '拒绝'; } }"
    "function probe() { var e = window.external || {};"
    "  return [typeof e.IsVqApp, attempt(function() { return e.IsVqApp(); }),"
    "          attempt(function() { return e.VqRun('echo', '中文'); }),"
    "          attempt(function() { return document.body.external.VqRun('echo', 'body'); }),"
    "          frameSaid].join('|'); }"
    "function said() { return frameSaid; }"
    "function openWindow(kind, url, page) { return attempt(function() { return window.external.VqOpen(kind, "
    "url, page); }); }"
    "function run(command, argument) { return attempt(function() { return window.external.VqRun(command, "
    "argument); }); }"
    "function truth() { return true; }"
    "function falsity() { return false; }"
    "function count() { return 7; }"
    "function half() { return 2.5; }"
    "function text() { return '中文'; }"
    "function when() { return new Date(2024, 2, 5, 7, 8, 9, 600); }"
    "function nothing() { }"
    "function fails() { throw new Error('page error'); }"
    "function spin() { for (;;) {} }"
    "</script></head><body><p>检查工作站</p>"
    "<a href='popup.htm' target='_blank' "
    "style='position:fixed;left:0;top:0;width:300px;height:60px'>弹出</a><script>"
    "var o = /[?&]other=([^&]*)/.exec(location.search);"
    "if (o) { var f = document.createElement('iframe'); f.src = decodeURIComponent(o[1]);"
    "         document.body.appendChild(f); }"
    "</script></body></html>";

class HarborPages : public harbortest::EngineTest {
 protected:
  void SetUp() override {
    harbortest::EngineTest::SetUp();
    if (HasFatalFailure()) return;
    ui::test::ResetModal();
    for (suitetest::PageServer* server : {&m_app, &m_other}) {
      server->SetPage("/app/index.htm", kPage);
      server->SetPage("/app/popup.htm", "<html><head><title>弹出</title></head><body>popup</body></html>");
      server->SetPage("/frame.htm", Sample("frame.html"));
      server->SetPage("/app/exam.htm", Sample("exam-page.html"));
    }
    m_profile.Set("Config", "URL", m_app.Url("/app/index.htm"));
    ASSERT_TRUE(m_frame.CreateEx(0, nullptr, "页面窗口", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 800, 600,
                                 nullptr, nullptr));
    ASSERT_TRUE(m_notify.CreateEx(0, nullptr, "主窗口", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    m_notify.calls = &m_sink.calls;
  }
  void TearDown() override {
    if (m_frame.GetSafeHwnd()) m_frame.DestroyWindow();
    if (m_notify.GetSafeHwnd()) m_notify.DestroyWindow();
  }
  // The view as a page window makes it: told its owner and sink, made, out of frame mode.
  void CreateView() {
    m_view.m_pSink = &m_sink;
    m_view.m_nNotifyMsg = WM_WEB_NEWWINDOW;
    m_view.m_hNotifyWnd = m_notify.m_hWnd;
    ASSERT_TRUE(
        m_view.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 780, 560), &m_frame, 4000));
    m_view.m_bFrameMode = FALSE;
    ASSERT_TRUE(m_view.IsEngineRunning());
  }
  void Load(const std::string& url) {
    m_view.Navigate2(url.c_str());
    ASSERT_TRUE(m_view.WaitForDocumentComplete(30000)) << url;
  }
  // A page function's text; "(failed)" when the call failed.
  std::string Run(LPCTSTR name, const std::vector<CString>& args = {}) {
    CString result = "(failed)";
    m_view.CallPageFunction(name, args, &result);
    return std::string(result);
  }
  // Clicks the page's link to a new window (a page opens one only when a person asks), once the
  // page was drawn.
  void ClickPopupLink() {
    const unsigned pictures = m_view.GetPictureCount();
    WaitFor([&] { return m_view.GetPictureCount() >= pictures + 1; }, 1000);
    ui::test::Click(m_view.GetSafeHwnd(), POINT{20, 20});
  }
  // Lets the page's own work (frames, messages) go on for a while, until `done`.
  bool WaitFor(const std::function<bool()>& done, int ms = 15000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      m_view.WaitForDocumentComplete(20);
      ui::test::PumpMessages();
    }
    return true;
  }

  ScopedProfile m_profile;
  suitetest::PageServer m_app, m_other;
  CRecordingSink m_sink;
  CNotifyWindow m_notify;
  CWnd m_frame;
  CTarnHtmlView m_view;
};

TEST_F(HarborPages, TheBridgeGoesOnlyToPagesOfTheWebApplicationsOrigin) {
  CreateView();
  // The application's page, with a frame of the other server inside.
  Load(m_app.Url("/app/index.htm?other=" + m_other.Url("/frame.htm")));
  ASSERT_TRUE(WaitFor([&] { return !Run("said").empty(); }));
  EXPECT_EQ(Run("probe"), "function|true|回声:中文|拒绝|没有 window.external");
  // The same page from the other server: no bridge at all.
  Load(m_other.Url("/app/index.htm"));
  EXPECT_EQ(Run("probe"), "undefined|拒绝|拒绝|拒绝|");
  std::vector<std::string> bridged;
  for (const std::string& c : m_sink.calls)
    if (c.rfind("Vq", 0) == 0) bridged.push_back(c);
  EXPECT_EQ(bridged, std::vector<std::string>{"VqRun echo|中文"});
}

TEST_F(HarborPages, TheProfileNamesTheOriginsOfTheBridge) {
  struct Case {
    std::string url, url2, listed;
    std::vector<std::string> origins;
  } cases[] = {
      {"http://his:8080/app/index.aspx", "", "", {"http://his:8080"}},
      {"", "HTTPS://Pacs.Example/web?x=1", "", {"HTTPS://Pacs.Example"}},
      {"http://his/a", "http://his/b", "", {"http://his"}},
      {"http://user:secret@his:81/",
       "",
       " http://ris:90 ;http://his:81; ",
       {"http://his:81", "http://ris:90"}},
      {"/srv/web/index.htm", "file:///srv/other/p.htm", "", {"file:///srv/web/", "file:///srv/other/"}},
      {"ftp://files/app", "about:blank", "", {}},
  };
  for (const Case& c : cases) {
    m_profile.Set("Config", "URL", c.url);
    m_profile.Set("Config", "URL2", c.url2);
    m_profile.Set("Config", "BridgeOrigins", c.listed);
    std::vector<std::string> got;
    for (const CString& o : CTarnHtmlView::ProfileBridgeOrigins()) got.push_back(std::string(o));
    EXPECT_EQ(got, c.origins) << c.url << " " << c.url2 << " " << c.listed;
  }
  // A second system named by URL2 gets the bridge too.
  m_profile.Set("Config", "URL", m_app.Url("/app/index.htm"));
  m_profile.Set("Config", "URL2", m_other.Url("/app/index.htm"));
  m_profile.Set("Config", "BridgeOrigins", "");
  CreateView();
  Load(m_other.Url("/app/index.htm"));
  EXPECT_EQ(Run("probe"), "function|true|回声:中文|拒绝|");
}

TEST_F(HarborPages, VqOpenJoinsARelativeAddressToThePagesFolder) {
  CreateView();
  Load(m_app.Url("/app/index.htm"));
  struct Case {
    const char *kind, *url, *page, *sink;
  } cases[] = {
      {"View", "study.htm?no=1", "http://his/app/index.aspx",
       "View|http://his/app/study.htm?no=1|http://his/app"},
      {"Report", "检查/报告.htm", "http://his/app/", "Report|http://his/app/检查/报告.htm|http://his/app"},
      {"Report", "HTTPS://Ris/r.aspx", "http://his/app/index.aspx",
       "Report|HTTPS://Ris/r.aspx|http://his/app"},
      {"view", "Http://his/v.htm", "http://his/p/q.htm", "view|Http://his/v.htm|http://his/p"},
      {"View", "a.htm", "index.htm", "View|index.htm/a.htm|index.htm"},
      {"View", "a.htm", "/index.htm", "View|/index.htm/a.htm|/index.htm"},
      {"View", "ftp://h/a", "http://h/p/q.htm", "View|http://h/p/ftp://h/a|http://h/p"},
  };
  for (const Case& c : cases) {
    m_sink.calls.clear();
    EXPECT_EQ(Run("openWindow", {c.kind, c.url, c.page}), "true") << c.url;
    EXPECT_EQ(m_sink.calls, std::vector<std::string>{std::string("VqOpen ") + c.sink});
  }
  // The sink's answer comes back; without a sink nothing is asked and the answers are FALSE and "".
  m_sink.openAnswer = FALSE;
  EXPECT_EQ(Run("openWindow", {"View", "a.htm", "http://his/x"}), "false");
  m_view.m_pSink = nullptr;
  m_sink.calls.clear();
  EXPECT_EQ(Run("openWindow", {"View", "a.htm", "http://his/x"}), "false");
  EXPECT_EQ(Run("run", {"alert", "x"}), "");
  EXPECT_TRUE(m_sink.calls.empty());
  EXPECT_EQ(std::string(m_view.VqRunXML("a", "b")), "");
  EXPECT_EQ(std::string(m_view.VqRun3("a", "b", "c", "d")), "");
}

TEST_F(HarborPages, PageValuesBecomeTheirTexts) {
  CreateView();
  Load(m_app.Url("/app/index.htm"));
  struct Case {
    LPCTSTR function;
    const char* text;
  } fromPage[] = {{"truth", "-1"},      {"falsity", "0"}, {"count", "7"},
                  {"half", "2.500000"}, {"text", "中文"}, {"when", "2024-03-05 07:08:09"},
                  {"nothing", ""}};
  for (const Case& c : fromPage) EXPECT_EQ(Run(c.function), c.text) << c.function;

  // The types a page does not give, and what has no text.
  auto text = [](VARIANT v, std::string* error = nullptr) {
    CString err;
    CString s = CTarnHtmlView::VariantToText(v, err);
    VariantClear(&v);
    if (error) *error = std::string(err);
    return std::string(s);
  };
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_UI4;
  v.ulVal = 4000000000u;
  EXPECT_EQ(text(v), "-294967296");  // "%d" of the value, as the system writes it
  v.vt = VT_CY;
  v.cyVal.int64 = -123456;
  EXPECT_EQ(text(v), "-12.3456");
  v.vt = VT_DATE;
  v.date = 1e10;  // beyond the calendar: every part is -1
  EXPECT_EQ(text(v), "-0001--01--01 -01:-01:-01");
  v.vt = VT_DECIMAL;
  v.decVal.Hi32 = 1;
  v.decVal.Lo64 = 0;
  v.decVal.scale = 2;
  v.decVal.sign = 0;
  EXPECT_EQ(text(v), "184467440737095516.16");  // above 64 bits
  std::string error;
  v.vt = VT_I4;
  v.lVal = 12;
  EXPECT_EQ(text(v, &error), "12");
  EXPECT_EQ(error, "");
  for (VARTYPE other : {VT_EMPTY, VT_NULL, VT_ERROR}) {
    VariantInit(&v);
    v.vt = other;
    EXPECT_EQ(text(v, &error), "") << other;
    EXPECT_EQ(error, "Unknown Type!") << other;
  }
}

TEST_F(HarborPages, AFailedPageCallShowsItsBoxAndKeepsTheResult) {
  CreateView();
  // No page yet.
  CString result = "kept";
  EXPECT_FALSE(m_view.CallPageFunction("count", &result));
  ASSERT_EQ(ui::test::ShownMessageBoxes().size(), 1u);
  EXPECT_EQ(std::string(ui::test::ShownMessageBoxes()[0].text), "函数GetJScrip调用失败！");
  EXPECT_EQ(ui::test::ShownMessageBoxes()[0].owner, m_view.m_hWnd);

  Load(m_app.Url("/app/index.htm"));
  EXPECT_FALSE(m_view.CallPageFunction("noSuchFunction", &result));
  ASSERT_EQ(ui::test::ShownMessageBoxes().size(), 2u);
  const CString unknown = CTarnHtmlView::FormatSystemError((DWORD)DISP_E_UNKNOWNNAME);
  EXPECT_NE(std::string(unknown), "FormatMessage Netive Error");
  EXPECT_EQ(std::string(ui::test::ShownMessageBoxes()[1].text), std::string(unknown) + "[noSuchFunction]");
  EXPECT_EQ(ui::test::ShownMessageBoxes()[1].owner, m_view.m_hWnd);

  EXPECT_FALSE(m_view.CallPageFunction("fails", &result));
  ASSERT_EQ(ui::test::ShownMessageBoxes().size(), 3u);
  EXPECT_EQ(std::string(ui::test::ShownMessageBoxes()[2].text),
            std::string(CTarnHtmlView::FormatSystemError((DWORD)E_FAIL)));
  EXPECT_EQ(std::string(result), "kept");

  EXPECT_EQ(std::string(CTarnHtmlView::FormatSystemError(0x2345)), "FormatMessage Netive Error");
  // The arguments arrive as texts in their order.
  EXPECT_TRUE(m_view.CallPageFunction("openWindow", "Report", "r.htm", &result));
  EXPECT_EQ(m_sink.calls.back(), "VqOpen Report|/r.htm|");
  BSTR b = CTarnHtmlView::AnsiToBstr("报告");
  EXPECT_EQ(std::string(com::BstrToAnsi(b)), "报告");
  SysFreeString(b);
  EXPECT_EQ(CTarnHtmlView::AnsiToBstr(nullptr), nullptr);
}

TEST_F(HarborPages, TheExamPageGivesItsElementsAndTheirValues) {
  CreateView();
  Load(m_app.Url("/app/exam.htm"));
  CHtmlElement element;
  EXPECT_GT(m_view.FindElementByOuterHtml("INPUT", "hdAppNO", element), 0);
  CString value;
  ASSERT_TRUE(m_view.GetElementValue(element, value));
  EXPECT_EQ(std::string(value), "AP20240305001");

  struct Case {
    LPCTSTR tag, text;
    BOOL has;
    const char* value;
  } cases[] = {
      {"INPUT", "patient", TRUE, "张三"},     {"input", "urgent", TRUE, "1"},
      {"INPUT", "inpatient", TRUE, "0"},      {"SELECT", "modality", TRUE, "1"},
      {"TEXTAREA", "note", TRUE, "胸部平扫"}, {"INPUT", "\"open\"", FALSE, ""},
      {"DIV", "divMain", FALSE, ""},
  };
  for (const Case& c : cases) {
    CHtmlElement e;
    ASSERT_GT(m_view.FindElementByOuterHtml(c.tag, c.text, e), 0) << c.text;
    CString v;
    EXPECT_EQ(m_view.GetElementValue(e, v), c.has) << c.text;
    if (c.has) {
      EXPECT_EQ(std::string(v), c.value) << c.text;
    }
  }
  CHtmlElement none;
  EXPECT_EQ(m_view.FindElementByOuterHtml("SPAN", "x", none), -1);
  EXPECT_FALSE(none.IsValid());
  EXPECT_FALSE(m_view.GetElementValue(none, value));

  // Positions in the body's HTML, in GBK bytes.
  CString body;
  ASSERT_TRUE(m_view.GetElementHtml(nullptr, body));
  EXPECT_EQ(m_view.FindInBodyHtml("历史报告"), body.Find("历史报告"));
  EXPECT_GT(m_view.FindInBodyHtml("历史报告"), 0);
  EXPECT_EQ(m_view.FindInBodyHtml("没有的文字"), -1);
}

TEST_F(HarborPages, TheHistoryDivIsFoundAndItsStyleWritten) {
  CreateView();
  Load(m_app.Url("/app/exam.htm"));
  // The outer DIVs hold the text too, but with a DIV's opening before it: the innermost is found.
  CHtmlElement history;
  EXPECT_EQ(m_view.FindElementByInnerHtml("DIV", "历史报告", history), 3);  // after "<b>"
  std::unique_ptr<CHtmlStyle> style = m_view.GetElementStyle(history);
  ASSERT_TRUE(style);
  CString width;
  EXPECT_TRUE(style->get_width(width));
  EXPECT_EQ(std::string(width), "300px");
  EXPECT_TRUE(style->put_width("100%"));
  EXPECT_EQ(Run("historyWidth"), "100%");

  std::unique_ptr<CHtmlStyle> main = m_view.GetElementStyle("divMain");
  ASSERT_TRUE(main);
  EXPECT_TRUE(main->put_display("none"));
  EXPECT_EQ(Run("mainDisplay"), "none");
  CString display;
  EXPECT_TRUE(main->get_display(display));
  EXPECT_EQ(std::string(display), "none");
  EXPECT_FALSE(m_view.GetElementStyle("noElementOfThatName"));
}

TEST_F(HarborPages, AnElementOfAnEarlierDocumentFailsPlainly) {
  CreateView();
  Load(m_app.Url("/app/exam.htm"));
  CHtmlElement element;
  ASSERT_GT(m_view.FindElementByOuterHtml("INPUT", "hdAppNO", element), 0);
  std::unique_ptr<CHtmlStyle> style = m_view.GetElementStyle(element);
  ASSERT_TRUE(style);
  Load(m_app.Url("/app/exam.htm"));  // the same page again: another document
  CString value = "kept";
  EXPECT_FALSE(m_view.GetElementValue(element, value));
  EXPECT_EQ(std::string(value), "kept");
  EXPECT_FALSE(m_view.GetElementStyle(element));
  EXPECT_FALSE(style->put_width("10px"));
  // Found again in the new document, it answers.
  ASSERT_GT(m_view.FindElementByOuterHtml("INPUT", "hdAppNO", element), 0);
  EXPECT_TRUE(m_view.GetElementValue(element, value));
}

TEST_F(HarborPages, APageThatIsGoneFailsItsCallsAtOnceAndTheNextPageComes) {
  CreateView();
  m_view.SetReplyTimeout(2000);
  Load(m_app.Url("/app/exam.htm"));
  CHtmlElement element;
  ASSERT_GT(m_view.FindElementByOuterHtml("INPUT", "hdAppNO", element), 0);
  ASSERT_NE(m_view.GetPageProcessId(), 0u);
  kill((pid_t)m_view.GetPageProcessId(), SIGKILL);
  ASSERT_TRUE(WaitFor([&] { return m_view.GetPageProcessId() == 0; }));
  auto started = std::chrono::steady_clock::now();
  CString value;
  CHtmlElement again;
  EXPECT_EQ(m_view.FindInBodyHtml("hdAppNO"), HTMLVIEW_NO_DOCUMENT);
  EXPECT_EQ(m_view.FindElementByInnerHtml("DIV", "历史报告", again), HTMLVIEW_NO_DOCUMENT);
  EXPECT_FALSE(m_view.GetElementValue(element, value));
  EXPECT_FALSE(m_view.GetElementStyle("divMain"));
  EXPECT_FALSE(m_view.CallPageFunction("historyWidth", &value));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1000));
  // The next page, asked for at once, comes in a new process.
  Load(m_app.Url("/app/index.htm"));
  EXPECT_EQ(Run("count"), "7");
  EXPECT_NE(m_view.GetPageProcessId(), 0u);
}

TEST_F(HarborPages, APageThatLoopsFailsAfterTheReplyTimeAndTheNextPageAnswers) {
  CreateView();
  m_view.SetReplyTimeout(2000);
  // The call that never returns gives up after the reply time (with the system's text of the
  // failure), the next fail at once.
  Load(m_app.Url("/app/index.htm"));
  CString value = "kept";
  auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(m_view.CallPageFunction("spin", &value));
  const auto first = std::chrono::steady_clock::now() - started;
  EXPECT_GE(first, std::chrono::milliseconds(2000));
  EXPECT_LT(first, std::chrono::milliseconds(2000 + 1500));
  EXPECT_EQ(std::string(value), "kept");
  ASSERT_EQ(ui::test::ShownMessageBoxes().size(), 1u);
  EXPECT_EQ(std::string(ui::test::ShownMessageBoxes()[0].text),
            std::string(CTarnHtmlView::FormatSystemError((DWORD)E_FAIL)));
  started = std::chrono::steady_clock::now();
  EXPECT_FALSE(m_view.CallPageFunction("count", &value));
  EXPECT_EQ(m_view.FindInBodyHtml("检查"), HTMLVIEW_NO_DOCUMENT);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
  // The next page works again.
  Load(m_app.Url("/app/index.htm"));
  EXPECT_EQ(Run("count"), "7");
}

TEST_F(HarborPages, EventsReachTheOwnerAndTheSinkInTheirOrder) {
  CreateView();
  const std::string index = m_app.Url("/app/index.htm");
  Load(index);
  std::vector<std::string> expected = {"before " + index, "navigated " + index, "document " + index};
  EXPECT_EQ(m_sink.calls, expected);
  // The page's title becomes its window's caption.
  CString caption;
  m_frame.GetWindowText(caption);
  EXPECT_EQ(std::string(caption), "检查工作站");

  // A new window: the owner hears first, then the sink, which takes it; the view stays.
  m_sink.calls.clear();
  ClickPopupLink();
  const std::string popup = m_app.Url("/app/popup.htm");
  ASSERT_TRUE(WaitFor([&] { return m_sink.calls.size() >= 2; }));
  expected = {"3024 " + popup, "sink newwindow " + popup};
  EXPECT_EQ(m_sink.calls, expected);
  m_view.WaitForDocumentComplete(500);
  EXPECT_EQ(std::string(m_view.GetLocationURL()), index);

  // Nobody takes it: the view shows it itself.
  m_sink.cancelNewWindow = FALSE;
  m_sink.calls.clear();
  ClickPopupLink();
  ASSERT_TRUE(WaitFor([&] { return std::string(m_view.GetLocationURL()) == popup && !m_view.GetBusy(); }));
  m_frame.GetWindowText(caption);
  EXPECT_EQ(std::string(caption), "弹出");
}

}  // namespace
