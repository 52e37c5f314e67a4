// The HTML view on the real engine, on an X server of the test's own: pages from files and from
// a loopback HTTP server, their events, a POST, page functions called with typed arguments, the
// page's synchronous window.external and its refusal to pages of other origins, input, and the
// picture of a page with Chinese text (written to browser-page.png to look at).
#include <browser/HtmlView.h>

#include <com/DispatchMap.h>
#include <ui/MessageLoop.h>
#include <ui/UiTest.h>
#include <ui/WindowApi.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include <testing/PageServer.h>
#include <testing/TempFolder.h>
#include <testing/XvfbServer.h>

using com::AnsiToBstr;
using com::VariantText;
using ui::WriteWindowPng;

namespace {

using suitetest::PageServer;

// A view that writes down its events.
class CRecordingView : public CHtmlView {
 public:
  std::vector<std::string> events;
  BOOL cancelNext = FALSE;
  std::string lastPost;

 protected:
  void OnBeforeNavigate2(LPCTSTR url, DWORD, LPCTSTR, const CString& posted, LPCTSTR, BOOL* cancel) override {
    events.push_back(std::string("before ") + url);
    lastPost = posted.GetString();
    if (cancelNext) *cancel = TRUE;
    cancelNext = FALSE;
  }
  void OnNavigateComplete2(LPCTSTR url) override { events.push_back(std::string("navigated ") + url); }
  void OnDownloadComplete() override { events.push_back("downloaded"); }
  void OnDocumentComplete(LPCTSTR url) override { events.push_back(std::string("document ") + url); }
};

// window.external of the test pages.
class CExternal : public CDispatchTarget {
  DECLARE_DISPATCH_MAP()
 public:
  CHtmlView* view = nullptr;
  std::vector<std::string> calls;
  CString DoFun(LPCTSTR cmd, LPCTSTR param) {
    calls.push_back(std::string(cmd) + "," + param);
    // The page waits inside this call; the program can still ask the page's document.
    CString typed;
    if (view) view->GetElementValue("typed", typed);
    return CString("host:") + cmd + "," + param + "," + typed;
  }
  CString SayIt(long n) {
    CString s;
    s.Format("num = %d", (int)(2 * n));
    return s;
  }
};

BEGIN_DISPATCH_MAP(CExternal, CDispatchTarget)
DISP_FUNCTION_ID(CExternal, "DoFun", 1, DoFun, VT_BSTR, VTS_BSTR VTS_BSTR)
DISP_FUNCTION_ID(CExternal, "SayIt", 2, SayIt, VT_BSTR, VTS_I4)
END_DISPATCH_MAP()

const char* const kScriptPage =
    "<!DOCTYPE html><html><head><meta charset='gbk'><script>"
    "function describe(a, b, c) { return typeof a + ':' + a + '|' + typeof b + ':' + b + '|' + typeof c + ':' + c; }"
    "function number(x) { return x * 2; }"
    "function half(x) { return x / 2; }"
    "function truth() { return true; }"
    "function nothing() { }"
    "function ask() { return window.external.DoFun('a', 'b'); }"
    "function askBody() { return document.body.external.SayIt(21); }"
    "function probe() { try { return String(window.external.DoFun('a', 'b')); } catch (e) { return 'refused'; } }"
    "</script></head><body id='b' data-kind='report'>"
    "<input id='typed' value='before'><button id='go' style='position:absolute;left:10px;top:60px;"
    "width:120px;height:40px' onclick=\"document.getElementById('typed').value='clicked'\">go</button>"
    "<p style='font-size:40px;position:absolute;top:120px;left:10px'>检查报告 中文</p>"
    "</body></html>";

class HtmlViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_server = new suitetest::XvfbServer();
    if (s_server->Start("1024x768x24")) setenv("SUITE_BROWSER_DISPLAY", s_server->Name().c_str(), 1);
  }
  static void TearDownTestSuite() {
    delete s_server;
    s_server = nullptr;
  }
  void SetUp() override {
    ASSERT_FALSE(s_server->Name().empty()) << s_server->Error();
    ASSERT_TRUE(m_frame.CreateEx(0, nullptr, "page", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr));
    std::ofstream(m_temp / "page.htm") << kScriptPage;
    m_server.SetPage("/page.htm", kScriptPage);
    m_server.SetPage("/posted.htm", "<html><body>posted</body></html>");
    m_external.view = &m_view;
  }
  void TearDown() override {
    m_view.SetExternalDispatch(nullptr);
    if (m_frame.GetSafeHwnd()) m_frame.DestroyWindow();
  }
  void CreateView(const std::vector<CString>& origins) {
    m_view.SetBridgeOrigins(origins);
    m_view.SetExternalDispatch(&m_external);
    ASSERT_TRUE(m_view.Create(nullptr, "html", WS_CHILD | WS_VISIBLE, CRect(0, 0, 640, 480), &m_frame, 0xe900));
    ASSERT_TRUE(m_view.IsEngineRunning());
  }
  void Load(const std::string& url) {
    m_view.Navigate2(url.c_str());
    ASSERT_TRUE(m_view.WaitForDocumentComplete(30000)) << url;
  }
  CString Call(LPCTSTR name, const std::vector<VARIANT>& args = {}, HRESULT expected = S_OK) {
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(m_view.CallScriptFunction(name, args, &result), expected) << name;
    CString text = result.vt == VT_EMPTY ? CString("(empty)") : VariantText(result);
    VariantClear(&result);
    return text;
  }
  std::string FileUrl() const { return "file://" + (m_temp / "page.htm"); }

  static suitetest::XvfbServer* s_server;
  suitetest::TempFolder m_temp{"browser-view"};
  PageServer m_server;
  CWnd m_frame;
  // A view deletes itself with its window.
  CRecordingView& m_view = *new CRecordingView;
  CExternal m_external;
};

suitetest::XvfbServer* HtmlViewTest::s_server = nullptr;

TEST_F(HtmlViewTest, PagesFromAFileAndFromAServerRaiseTheirEventsInOrder) {
  CreateView({});
  Load(m_temp / "page.htm");
  std::vector<std::string> expected = {"before " + FileUrl(), "navigated " + FileUrl(), "downloaded",
                                       "document " + FileUrl()};
  EXPECT_EQ(m_view.events, expected);
  EXPECT_EQ(std::string(m_view.GetLocationURL()), FileUrl());
  EXPECT_FALSE(m_view.GetBusy());

  m_view.events.clear();
  Load(m_server.Url("/page.htm"));
  expected = {"before " + m_server.Url("/page.htm"), "navigated " + m_server.Url("/page.htm"), "downloaded",
              "document " + m_server.Url("/page.htm")};
  EXPECT_EQ(m_view.events, expected);
  ASSERT_FALSE(m_server.Requests().empty());
  EXPECT_EQ(m_server.Requests()[0].method, "GET");

  // A cancelled navigation goes nowhere: the page stays.
  m_view.events.clear();
  m_view.cancelNext = TRUE;
  m_view.Navigate2(m_server.Url("/posted.htm").c_str());
  for (int i = 0; i < 200 && m_view.events.empty(); ++i) m_view.WaitForDocumentComplete(20);
  ASSERT_EQ(m_view.events.size(), 1u);
  EXPECT_EQ(m_view.events[0], "before " + m_server.Url("/posted.htm"));
  CString attr;
  EXPECT_TRUE(m_view.GetElementAttribute(nullptr, "data-kind", attr));
  EXPECT_EQ(std::string(attr), "report");
}

TEST_F(HtmlViewTest, APostNavigationReachesTheServerWithItsBody) {
  CreateView({});
  const std::string body = "jsondata=%7B%22name%22%3A%22%E5%BC%A0%E4%B8%89%22%2C%22n%22%3A1%7D&mode=2";
  m_view.Navigate2(m_server.Url("/posted.htm").c_str(), 0, nullptr, "Content-Type:application/x-www-form-urlencoded",
                   body.data(), (DWORD)body.size());
  ASSERT_TRUE(m_view.WaitForDocumentComplete(30000));
  std::vector<PageServer::Request> requests = m_server.Requests();
  ASSERT_FALSE(requests.empty());
  const PageServer::Request& post = requests.back();
  EXPECT_EQ(post.method, "POST");
  EXPECT_EQ(post.path, "/posted.htm");
  EXPECT_EQ(post.contentType, "application/x-www-form-urlencoded");
  EXPECT_EQ(post.body, body);
  // The page the form was built in raised no events: the navigation's own come alone.
  std::vector<std::string> expected = {"before " + m_server.Url("/posted.htm"), "navigated " + m_server.Url("/posted.htm"),
                                       "downloaded", "document " + m_server.Url("/posted.htm")};
  EXPECT_EQ(m_view.events, expected);
  EXPECT_EQ(m_view.lastPost, body);
  CString text;
  EXPECT_TRUE(m_view.GetElementText(nullptr, text));
  EXPECT_EQ(std::string(text), "posted");
}

TEST_F(HtmlViewTest, PageFunctionsTakeTypedArgumentsAndGiveTypedResults) {
  CreateView({});
  Load(m_temp / "page.htm");
  VARIANT text, flag, number;
  VariantInit(&text);
  VariantInit(&flag);
  VariantInit(&number);
  text.vt = VT_BSTR;
  text.bstrVal = AnsiToBstr("中文");
  flag.vt = VT_BOOL;
  flag.boolVal = VARIANT_FALSE;
  number.vt = VT_I4;
  number.lVal = 5;
  EXPECT_EQ(std::string(Call("describe", {text, flag, number})), "string:中文|boolean:false|number:5");
  VariantClear(&text);
  EXPECT_EQ(std::string(Call("number", {number})), "10");
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(m_view.CallScriptFunction("number", {number}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  ASSERT_EQ(m_view.CallScriptFunction("half", {number}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_R8);
  EXPECT_DOUBLE_EQ(result.dblVal, 2.5);
  ASSERT_EQ(m_view.CallScriptFunction("truth", {}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_BOOL);
  EXPECT_EQ(result.boolVal, VARIANT_TRUE);
  ASSERT_EQ(m_view.CallScriptFunction("nothing", {}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_EMPTY);
  EXPECT_EQ(m_view.CallScriptFunction("noSuchFunction", {}, &result), DISP_E_UNKNOWNNAME);
}

TEST_F(HtmlViewTest, WindowExternalAnswersSynchronouslyForAnAllowedOrigin) {
  CreateView({m_server.Origin().c_str()});
  Load(m_server.Url("/page.htm"));
  EXPECT_TRUE(m_view.SetElementValue("typed", "页面"));
  // The page uses the answer in the same statement; the host asked the page meanwhile.
  EXPECT_EQ(std::string(Call("ask")), "host:a,b,页面");
  EXPECT_EQ(m_external.calls, std::vector<std::string>{"a,b"});
  EXPECT_EQ(std::string(Call("askBody")), "num = 42");
}

TEST_F(HtmlViewTest, APageOfAnotherOriginGetsNoBridge) {
  CreateView({"http://127.0.0.1:1"});  // the server's port is another
  Load(m_server.Url("/page.htm"));
  EXPECT_EQ(std::string(Call("probe")), "refused");
  Load(m_temp / "page.htm");  // nor does a file outside the allowed folders
  EXPECT_EQ(std::string(Call("probe")), "refused");
  EXPECT_TRUE(m_external.calls.empty());
}

TEST_F(HtmlViewTest, ClicksReachThePageAndItsPictureShowsChineseText) {
  CreateView({});
  Load(m_temp / "page.htm");
  // Wait for a picture of the loaded page.
  unsigned pictures = m_view.GetPictureCount();
  for (int i = 0; i < 100 && m_view.GetPictureCount() < pictures + 2; ++i) {
    ui::PumpPendingMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ui::test::Click(m_view.GetSafeHwnd(), POINT{60, 80});
  CString value;
  for (int i = 0; i < 100; ++i) {
    ui::PumpPendingMessages();
    if (m_view.GetElementValue("typed", value) && value == "clicked") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(std::string(value), "clicked");
  // The page's text arrived as its characters, and the picture after the click shows them.
  CString text;
  EXPECT_TRUE(m_view.GetElementText(nullptr, text));
  EXPECT_NE(std::string(text).find("检查报告 中文"), std::string::npos);
  pictures = m_view.GetPictureCount();
  for (int i = 0; i < 100 && m_view.GetPictureCount() == pictures; ++i) {
    ui::PumpPendingMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  ASSERT_GT(m_view.GetPictureWidth(), 0);
  // The text's band holds dark pixels (the glyphs), the band above it none.
  auto dark = [&](int top, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < m_view.GetPictureWidth(); ++x) {
        uint32_t p = m_view.GetPicture()[(size_t)y * m_view.GetPictureWidth() + x];
        if (((p >> 16) & 0xff) < 80 && ((p >> 8) & 0xff) < 80 && (p & 0xff) < 80) ++n;
      }
    return n;
  };
  EXPECT_GT(dark(150, 200), 500);
  EXPECT_LT(dark(150, 200), 8000);  // strokes, not the filled boxes of missing characters
  EXPECT_EQ(dark(110, 140), 0);
  ui::PumpPendingMessages();
  const char* png = getenv("BROWSER_PAGE_PNG");
  EXPECT_TRUE(WriteWindowPng(m_view.GetSafeHwnd(), png ? png : "browser-page.png"));
}

}  // namespace
