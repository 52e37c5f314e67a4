// The HTML view on the real engine, on an X server of the test's own: pages from files and from
// a loopback HTTP server, their events, POSTs sent byte for byte, page functions called with
// typed arguments, the page's synchronous window.external and its refusal to pages of other
// origins and to local files outside the allowed folders, local pages that read no other file,
// pages that loop, views that share one helper, input, and the picture of a page with Chinese
// text (written to browser-page.png to look at).
#include <browser/HtmlView.h>

#include <base/CodePage.h>
#include <com/DispatchMap.h>
#include <controls/ControlsTest.h>
#include <controls/DropFiles.h>
#include <controls/OleDataTransfer.h>
#include <gdi/Printer.h>
#include <ui/CMenu.h>
#include <ui/MessageLoop.h>
#include <ui/UiTest.h>
#include <ui/WindowApi.h>

#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <testing/PageServer.h>
#include <testing/PdfText.h>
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
  std::vector<std::string> errors;
  // Set: the program shows its own menu; the engine's items are written down.
  BOOL ownMenu = FALSE;
  std::vector<std::vector<CHtmlMenuItem>> menus;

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
  void OnNavigateError(LPCTSTR url, LPCTSTR, DWORD error, BOOL*) override {
    errors.push_back(std::string(url ? url : "") + " " + std::to_string(error));
  }
  int OnShowContextMenu(CPoint point, const std::vector<CHtmlMenuItem>& items) override {
    menus.push_back(items);
    return ownMenu ? -1 : CHtmlView::OnShowContextMenu(point, items);
  }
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
  int sayings = 0;
  CString SayIt(long n) {
    ++sayings;
    CString s;
    s.Format("num = %d", (int)(2 * n));
    return s;
  }
  // What arrived: the variant's type, and for a text its length and its characters (NUL as \0).
  CString Kind(const VARIANT& v) {
    std::string out = std::to_string(v.vt);
    if (v.vt == VT_BSTR) {
      std::u16string wide(v.bstrVal, SysStringLen(v.bstrVal));
      std::string text;
      for (char16_t c : wide) text += c == 0 ? std::string("\\0") : base::WideToUtf8(std::u16string(1, c));
      out += ":" + std::to_string(wide.size()) + ":" + text;
    }
    return base::Utf8ToAnsi(out);
  }
  // A text with a NUL inside.
  VARIANT WithNul() {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocStringLen(u"a\0b", 3);
    return v;
  }
};

BEGIN_DISPATCH_MAP(CExternal, CDispatchTarget)
DISP_FUNCTION_ID(CExternal, "DoFun", 1, DoFun, VT_BSTR, VTS_BSTR VTS_BSTR)
DISP_FUNCTION_ID(CExternal, "SayIt", 2, SayIt, VT_BSTR, VTS_I4)
DISP_FUNCTION_ID(CExternal, "Kind", 3, Kind, VT_BSTR, VTS_VARIANT)
DISP_FUNCTION_ID(CExternal, "WithNul", 4, WithNul, VT_VARIANT, VTS_NONE)
END_DISPATCH_MAP()

const char* const kScriptPage =
    "<!DOCTYPE html><html><head><meta charset='gbk'><script>"
    "function describe(a, b, c) { return typeof a + ':' + a + '|' + typeof b + ':' + b + '|' + typeof c + "
    "':' + c; }"
    "function number(x) { return x * 2; }"
    "function half(x) { return x / 2; }"
    "function truth() { return true; }"
    "function nothing() { }"
    "function ask() { return window.external.DoFun('a', 'b'); }"
    "function askBody() { return document.body.external.SayIt(21); }"
    "function probe() { try { return String(window.external.DoFun('a', 'b')); } catch (e) { return "
    "'refused'; } }"
    "function conv() {"
    "  var e = window.external;"
    "  return [e.SayIt(null), e.Kind({a: 1}), e.Kind([1, 2]), e.Kind('a\\uD800b'), e.Kind('a\\u0000b'), "
    "e.Kind(null),"
    "          e.Kind(undefined), e.Kind(7), ('DoFun' in e) + ',' + ('Nope' in e) + ',' + typeof e.Nope + ','"
    "          + typeof e.DoFun, e.WithNul().length].join('|');"
    "}"
    "function lengthOf(s) { return s.length; }"
    "function burst(n) { setTimeout(function() {"
    "  for (var i = 0; i < n; ++i) window.external.SayIt(i); }, 0); }"
    "function lone() { return 'x\\uDC00y'; }"
    "function selected() { return String(window.getSelection()); }"
    "function focusedId() { return document.activeElement ? String(document.activeElement.id) : ''; }"
    "var ownMenus = 0, droppedFiles = '', droppedText = '';"
    "function ownMenuCount() { return String(ownMenus); }"
    "function droppedList() { return droppedFiles ? droppedFiles + '|' + droppedText : ''; }"
    "function dropped(e) {"
    "  e.preventDefault();"
    "  var f = e.dataTransfer.files, names = [];"
    "  for (var i = 0; i < f.length; ++i) names.push(f[i].name + ':' + f[i].size);"
    "  if (f.length) f[0].text().then(function(t) { droppedText = t; droppedFiles = names.join(','); });"
    "}"
    "</script><title>检查报告单</title></head><body id='b' data-kind='report'>"
    "<input id='typed' value='before'><button id='go' style='position:absolute;left:10px;top:60px;"
    "width:120px;height:40px' onclick=\"document.getElementById('typed').value='clicked'\">go</button>"
    "<p style='font-size:40px;position:absolute;top:120px;left:10px'>检查报告 中文</p>"
    "<div id='own' oncontextmenu='ownMenus++; event.preventDefault()' style='position:absolute;left:300px;"
    "top:60px;width:100px;height:40px;background:#ddd'>own menu</div>"
    "<div id='zone' ondragover='event.preventDefault()' ondrop='dropped(event)' style='position:absolute;"
    "left:300px;top:220px;width:200px;height:80px;background:#cde'>drop files</div>"
    "<textarea id='notes' style='position:absolute;left:300px;top:320px;width:200px;height:60px'></textarea>"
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
    ASSERT_TRUE(
        m_frame.CreateEx(0, nullptr, "page", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr));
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
    ASSERT_TRUE(
        m_view.Create(nullptr, "html", WS_CHILD | WS_VISIBLE, CRect(0, 0, 640, 480), &m_frame, 0xe900));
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
  m_view.Navigate2(m_server.Url("/posted.htm").c_str(), 0, nullptr,
                   "Content-Type:application/x-www-form-urlencoded", body.data(), (DWORD)body.size());
  ASSERT_TRUE(m_view.WaitForDocumentComplete(30000));
  std::vector<PageServer::Request> requests = m_server.Requests();
  ASSERT_FALSE(requests.empty());
  const PageServer::Request& post = requests.back();
  EXPECT_EQ(post.method, "POST");
  EXPECT_EQ(post.path, "/posted.htm");
  EXPECT_EQ(post.contentType, "application/x-www-form-urlencoded");
  EXPECT_EQ(post.body, body);
  // The page the form was built in raised no events: the navigation's own come alone.
  std::vector<std::string> expected = {"before " + m_server.Url("/posted.htm"),
                                       "navigated " + m_server.Url("/posted.htm"), "downloaded",
                                       "document " + m_server.Url("/posted.htm")};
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

// Pumps the view's messages until done() holds; false after about ms.
bool PumpUntil(const std::function<bool()>& done, int ms = 15000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    ui::PumpPendingMessages();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

CString ScriptText(CHtmlView& view, LPCTSTR name) {
  VARIANT result;
  VariantInit(&result);
  if (view.CallScriptFunction(name, {}, &result) != S_OK) return "(failed)";
  CString text = result.vt == VT_BSTR ? VariantText(result) : CString();
  VariantClear(&result);
  return text;
}

TEST_F(HtmlViewTest, APagePrintsToPdfWithItsChineseTextAndOnTheWindowLayersPrinters) {
  CreateView({});
  Load(m_temp / "page.htm");
  std::string pdf = m_temp / "page.pdf";
  ASSERT_TRUE(m_view.PrintToPdf(pdf.c_str()));
  EXPECT_EQ(suitetest::PdfPages(pdf), 1);
  std::string text = suitetest::PdfText(pdf).GetString();
  EXPECT_NE(text.find("检查报告"), std::string::npos) << text;
  EXPECT_NE(text.find("own menu"), std::string::npos) << text;  // text, not a picture of it
  std::string png = suitetest::RenderFirstPage(pdf, m_temp.path());
  // The first page as a picture, to look at.
  if (const char* keep = getenv("BROWSER_PRINT_PNG")) {
    std::ifstream in(png, std::ios::binary);
    std::ofstream(keep, std::ios::binary) << in.rdbuf();
  }

  // Impossible settings and places fail, and leave nothing.
  EXPECT_FALSE(m_view.PrintToPdf((m_temp / "small.pdf").c_str(), 5, 5, 10));
  EXPECT_FALSE(m_view.PrintToPdf((m_temp / "no-such-folder/x.pdf").c_str()));

  // The window layer's printers: a PDF printer keeps the document under the page's title (or the
  // name given), never over an earlier one; a PNG printer and an unknown one refuse.
  std::string folder = m_temp / "printed";
  gdi::PrinterConfig office;
  office.name = "Office PDF";
  office.folder = folder;
  gdi::PrinterConfig film;
  film.name = "Film";
  film.kind = gdi::PrinterKind::Png;
  film.folder = m_temp / "film";
  gdi::SetPrinters({office, film}, "Office PDF");
  ASSERT_TRUE(m_view.PrintPage());
  ASSERT_EQ(gdi::LastPrintedFiles().size(), 1u);
  EXPECT_EQ(gdi::LastPrintedFiles()[0], folder + "/" + base::AnsiToUtf8(CString("检查报告单")) + ".pdf");
  EXPECT_TRUE(m_view.PrintPage("office pdf", "报告"));
  EXPECT_TRUE(m_view.PrintPage("Office PDF", "报告"));
  ASSERT_EQ(gdi::LastPrintedFiles().size(), 1u);
  EXPECT_EQ(gdi::LastPrintedFiles()[0], folder + "/" + base::AnsiToUtf8(CString("报告 (2)")) + ".pdf");
  EXPECT_NE(std::string(suitetest::PdfText(gdi::LastPrintedFiles()[0])).find("检查报告"), std::string::npos);
  EXPECT_FALSE(m_view.PrintPage("Film"));
  EXPECT_FALSE(m_view.PrintPage("No Such Printer"));
  gdi::SetPrinters({}, "");
}

TEST_F(HtmlViewTest, TheRightClickShowsTheEnginesMenuInTheProgramUnlessThePageHasItsOwn) {
  CreateView({});
  Load(m_temp / "page.htm");
  ASSERT_TRUE(PumpUntil([&] { return m_view.GetPictureCount() > 0; }));
  size_t shown = ui::test::ShownMenus().size();
  // The page's own menu: its handler runs and the program shows nothing.
  ui::test::Click(m_view.GetSafeHwnd(), POINT{340, 80}, ui::test::kRight);
  EXPECT_TRUE(PumpUntil([&] { return ScriptText(m_view, "ownMenuCount") == "1"; }));

  // Elsewhere the engine's menu comes up as the program's popup menu; its choice is carried out.
  UINT selectAll = 0;
  ui::test::ChooseMenuItem([&](const ui::test::ShownMenu& menu) -> UINT {
    for (const ui::test::ShownMenuItem& item : menu.items)
      if (item.text == "全选") selectAll = item.id;
    return selectAll;
  });
  ui::test::Click(m_view.GetSafeHwnd(), POINT{100, 160}, ui::test::kRight);
  ASSERT_TRUE(PumpUntil([&] { return ui::test::ShownMenus().size() > shown; }));
  // One menu only: the right-click on the page's own menu before raised none.
  EXPECT_EQ(ui::test::ShownMenus().size(), shown + 1);
  ASSERT_EQ(m_view.menus.size(), 1u);
  std::vector<std::string> labels;
  for (const CHtmlMenuItem& item : m_view.menus[0])
    if (!item.separator) labels.push_back(item.label.GetString());
  std::string all;
  for (const CHtmlMenuItem& item : m_view.menus[0]) all += std::string(item.action) + ",";
  EXPECT_NE(std::find(labels.begin(), labels.end(), "全选"), labels.end()) << all;
  EXPECT_NE(std::find(labels.begin(), labels.end(), "打印"), labels.end()) << all;
  EXPECT_NE(selectAll, 0u);
  CString selection;
  EXPECT_TRUE(PumpUntil([&] {
    selection = ScriptText(m_view, "selected");
    return selection.Find("检查报告") >= 0;
  }));
  EXPECT_NE(std::string(selection).find("检查报告 中文"), std::string::npos) << selection;
  EXPECT_EQ(all, "reload,,selectall,,print,");  // no history yet: no back or forward

  // With a selection the engine offers to copy it. A program with its own menu gets the items
  // and shows no popup of the view's.
  m_view.ownMenu = TRUE;
  shown = ui::test::ShownMenus().size();
  ui::test::Click(m_view.GetSafeHwnd(), POINT{100, 160}, ui::test::kRight);
  ASSERT_TRUE(PumpUntil([&] { return m_view.menus.size() == 2; }));
  EXPECT_EQ(ui::test::ShownMenus().size(), shown);
  bool copy = false;
  for (const CHtmlMenuItem& item : m_view.menus[1])
    copy = copy || (item.action == "copy" && item.label == "复制");
  EXPECT_TRUE(copy);

  // The menu's print goes to the program's default printer.
  m_view.ownMenu = FALSE;
  gdi::PrinterConfig office;
  office.name = "Office PDF";
  office.folder = m_temp / "printed";
  gdi::SetPrinters({office}, "");
  ui::test::ChooseMenuItem([&](const ui::test::ShownMenu& menu) -> UINT {
    for (const ui::test::ShownMenuItem& item : menu.items)
      if (item.text == "打印") return item.id;
    return 0;
  });
  ui::test::Click(m_view.GetSafeHwnd(), POINT{100, 160}, ui::test::kRight);
  EXPECT_TRUE(PumpUntil([&] { return !gdi::LastPrintedFiles().empty(); }));
  EXPECT_EQ(gdi::LastPrintedFiles().at(0),
            office.folder + "/" + base::AnsiToUtf8(CString("检查报告单")) + ".pdf");
  gdi::SetPrinters({}, "");
}

TEST_F(HtmlViewTest, InputMethodTextAndDoubleByteCharactersReachAnInputBox) {
  CreateView({});
  Load(m_temp / "page.htm");
  ASSERT_TRUE(m_view.SetElementValue("typed", ""));
  ASSERT_TRUE(PumpUntil([&] { return m_view.GetPictureCount() > 0; }));
  ui::test::Click(m_view.GetSafeHwnd(), POINT{40, 18});
  ASSERT_EQ(::GetFocus(), m_view.GetSafeHwnd());
  // A person types after the click has put the caret there.
  ASSERT_TRUE(PumpUntil([&] { return ScriptText(m_view, "focusedId") == "typed"; }));
  // A composition: WM_IME_COMPOSITION, then its characters as WM_IME_CHAR.
  ui::test::Compose("超声所见");
  CString value;
  EXPECT_TRUE(PumpUntil([&] { return m_view.GetElementValue("typed", value) && value == "超声所见"; }));
  // Characters typed on a Chinese layout: each as two WM_CHAR, lead byte first; then ASCII keys.
  ui::test::Type("肝脏ab");
  EXPECT_TRUE(PumpUntil([&] { return m_view.GetElementValue("typed", value) && value == "超声所见肝脏ab"; }));
  EXPECT_EQ(std::string(value), "超声所见肝脏ab");
  // The picture of the page with the typed text, to look at.
  unsigned pictures = m_view.GetPictureCount();
  PumpUntil([&] { return m_view.GetPictureCount() > pictures; }, 3000);
  const char* png = getenv("BROWSER_INPUT_PNG");
  EXPECT_TRUE(WriteWindowPng(m_view.GetSafeHwnd(), png ? png : "browser-input.png"));
}

TEST_F(HtmlViewTest, FilesAndTextDroppedOnThePageReachItsDropHandlerAndItsEditableElements) {
  CreateView({});
  Load(m_temp / "page.htm");
  std::string file = m_temp / "note.txt";
  std::ofstream(file) << "liver size normal";
  // The window layer's file drop (WM_DROPFILES) on the page's drop zone.
  ASSERT_TRUE(ui::DropFilesOn(m_view.GetSafeHwnd(), {file}, POINT{350, 250}));
  CString files;
  EXPECT_TRUE(PumpUntil([&] {
    files = ScriptText(m_view, "droppedList");
    return !files.IsEmpty();
  }));
  EXPECT_EQ(std::string(files), "note.txt:17|liver size normal");

  // Text dragged with the OLE drag and drop onto the text area goes in there.
  COleDataSource source;
  std::string text = "所见正常";
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  memcpy(GlobalLock(mem), text.c_str(), text.size() + 1);
  GlobalUnlock(mem);
  source.CacheGlobalData(CF_TEXT, mem);
  CPoint from(100, 100), to(350, 340);
  m_view.ClientToScreen(&from);
  m_view.ClientToScreen(&to);
  ui::test::ScriptDragDrop({{from, MK_LBUTTON}, {to, MK_LBUTTON}});
  EXPECT_EQ(source.DoDragDrop(DROPEFFECT_COPY), (DROPEFFECT)DROPEFFECT_COPY);
  CString notes;
  EXPECT_TRUE(PumpUntil([&] { return m_view.GetElementValue("notes", notes) && notes == "所见正常"; }));
  EXPECT_EQ(std::string(notes), "所见正常");
}

TEST_F(HtmlViewTest, AHelperThatDiesFailsThePageAndTheNextNavigationStartsAnother) {
  CreateView({});
  Load(m_temp / "page.htm");
  DWORD first = m_view.GetEngineProcessId();
  ASSERT_NE(first, 0u);
  ASSERT_EQ(kill((pid_t)first, SIGKILL), 0);
  ASSERT_TRUE(PumpUntil([&] { return !m_view.errors.empty(); }));
  EXPECT_EQ(m_view.errors.size(), 1u);
  EXPECT_FALSE(m_view.IsEngineRunning());
  CString value;
  EXPECT_FALSE(m_view.GetElementValue("typed", value));  // no page: a plain failure
  EXPECT_EQ(m_view.errors.size(), 1u);                   // reported once

  m_view.events.clear();
  Load(m_server.Url("/page.htm"));
  EXPECT_TRUE(m_view.IsEngineRunning());
  EXPECT_NE(m_view.GetEngineProcessId(), first);
  EXPECT_TRUE(m_view.GetElementValue("typed", value));
  EXPECT_EQ(std::string(value), "before");
}

// A local page gets the bridge only when the file the engine opens lies in an allowed folder:
// an address whose escapes climb out of it, or a link out of it, gives none.
TEST_F(HtmlViewTest, ALocalFileOutsideTheAllowedFolderGetsNoBridgeHoweverItIsReached) {
  const std::string prog = m_temp / "prog", outside = m_temp / "outside";
  ASSERT_EQ(mkdir(prog.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
  std::ofstream(prog + "/page.htm") << kScriptPage;
  std::ofstream(outside + "/escape.htm") << kScriptPage;
  ASSERT_EQ(symlink((outside + "/escape.htm").c_str(), (prog + "/link.htm").c_str()), 0);
  ASSERT_EQ(symlink(outside.c_str(), (prog + "/out").c_str()), 0);
  CreateView({("file://" + prog + "/").c_str()});
  Load(prog + "/page.htm");
  EXPECT_EQ(std::string(Call("probe")), "host:a,b,before");  // the allowed folder's own page
  const std::string ways[] = {"file://" + prog + "/%2E%2E%2Foutside/escape.htm",
                              "file://" + prog + "/link.htm", "file://" + prog + "/out/escape.htm"};
  for (const std::string& url : ways) {
    Load(url);
    // The engine opened the file outside (the page is there) and gave it no window.external.
    CString kind;
    EXPECT_TRUE(m_view.GetElementAttribute(nullptr, "data-kind", kind)) << url;
    EXPECT_EQ(std::string(Call("probe")), "refused") << url;
  }
  EXPECT_EQ(m_external.calls.size(), 1u);
}

// A local page reads no file but itself: not one outside its folder, not one of another folder
// by a path that climbs out.
TEST_F(HtmlViewTest, ALocalPageCannotReadFilesOutsideItsFolder) {
  const std::string prog = m_temp / "prog", outside = m_temp / "outside";
  ASSERT_EQ(mkdir(prog.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
  std::ofstream(outside + "/secret.txt") << "patient list";
  std::ofstream(prog + "/read.htm")
      << "<html><script>function read(p) { try { var x = new XMLHttpRequest(); x.open('GET', p, false); "
         "x.send();"
         " return 'read:' + x.responseText; } catch (e) { return 'failed'; } }</script><body>r</body></html>";
  CreateView({});
  Load(prog + "/read.htm");
  for (const std::string& path : {"file://" + outside + "/secret.txt", std::string("../outside/secret.txt"),
                                  std::string("file:///etc/passwd")}) {
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_BSTR;
    arg.bstrVal = AnsiToBstr(path.c_str());
    EXPECT_EQ(std::string(Call("read", {arg})), "failed") << path;
    VariantClear(&arg);
  }
}

// A POST goes out as the program gave it: any body, byte for byte, with its own headers, and
// the answer's page is shown at its address with the cookies the engine keeps.
TEST_F(HtmlViewTest, APostSendsItsBodyAndHeadersByteForByte) {
  m_server.SetPage("/login.htm", "<html><body>in</body></html>", "Set-Cookie: sid=s42; Path=/\r\n");
  CreateView({m_server.Origin().c_str()});
  Load(m_server.Url("/login.htm"));  // the engine keeps the server's cookie
  struct Case {
    const char* what;
    std::string headers, body, type;
  } cases[] = {
      {"JSON", "Content-Type: application/json\r\nX-Test: 检查 1", "{\"name\":\"张三\",\"n\":1}",
       "application/json"},
      {"GBK bytes", "Content-Type: text/plain; charset=gbk", std::string("\xd5\xc5\xc8\xfd\x00\xff", 6),
       "text/plain; charset=gbk"},
      {"escapes kept", "", "a=1%0A2&b=%0D%0A+x", "application/x-www-form-urlencoded"},
  };
  for (const Case& c : cases) {
    size_t before = m_server.Requests().size();
    m_view.events.clear();
    m_view.Navigate2(m_server.Url("/posted.htm").c_str(), 0, nullptr, c.headers.c_str(), c.body.data(),
                     (DWORD)c.body.size());
    ASSERT_TRUE(m_view.WaitForDocumentComplete(30000)) << c.what;
    std::vector<PageServer::Request> requests = m_server.Requests();
    ASSERT_EQ(requests.size(), before + 1) << c.what;
    const PageServer::Request& post = requests.back();
    EXPECT_EQ(post.method, "POST") << c.what;
    EXPECT_EQ(post.body, c.body) << c.what;
    EXPECT_EQ(post.contentType, c.type) << c.what;
    EXPECT_EQ(post.Header("Cookie"), "sid=s42") << c.what;
    if (c.headers.find("X-Test") != std::string::npos) {
      EXPECT_EQ(post.Header("X-Test"), "检查 1");  // the caller's bytes (GBK), not re-encoded
    }
    std::vector<std::string> expected = {"before " + m_server.Url("/posted.htm"),
                                         "navigated " + m_server.Url("/posted.htm"), "downloaded",
                                         "document " + m_server.Url("/posted.htm")};
    EXPECT_EQ(m_view.events, expected) << c.what;
    CString text;
    EXPECT_TRUE(m_view.GetElementText(nullptr, text));
    EXPECT_EQ(std::string(text), "posted");
    EXPECT_EQ(std::string(m_view.GetLocationURL()), m_server.Url("/posted.htm"));
  }
  // A cookie the POST's answer set goes along with the next page.
  m_server.SetPage("/set.htm", "<html><body>set</body></html>", "Set-Cookie: after=post; Path=/\r\n");
  const std::string body = "x=1";
  m_view.Navigate2(m_server.Url("/set.htm").c_str(), 0, nullptr, nullptr, body.data(), (DWORD)body.size());
  ASSERT_TRUE(m_view.WaitForDocumentComplete(30000));
  m_view.Navigate2(m_server.Url("/page.htm").c_str(), 0, nullptr, "X-Test: get");
  ASSERT_TRUE(m_view.WaitForDocumentComplete(30000));
  const PageServer::Request get = m_server.Requests().back();
  EXPECT_EQ(get.method, "GET");
  EXPECT_NE(get.Header("Cookie").find("after=post"), std::string::npos) << get.head;
  EXPECT_EQ(get.Header("X-Test"), "get");
  // The answer's page has the bridge of its origin.
  EXPECT_EQ(std::string(Call("probe")), "host:a,b,before");
  // A POST that reaches no server shows why, as text.
  m_view.Navigate2("http://127.0.0.1:1/x", 0, nullptr, nullptr, body.data(), (DWORD)body.size());
  ASSERT_TRUE(m_view.WaitForDocumentComplete(30000));
  CString text;
  EXPECT_TRUE(m_view.GetElementText(nullptr, text));
  EXPECT_NE(std::string(text).find("无法显示该网页"), std::string::npos) << text;
}

// What page script passes reaches the program as the program's methods take it, and texts
// cross both ways whole.
TEST_F(HtmlViewTest, BridgeArgumentsMembersAndTextsAsTheProgramTakesThem) {
  CreateView({m_server.Origin().c_str()});
  Load(m_server.Url("/page.htm"));
  EXPECT_EQ(std::string(Call("conv")),
            "num = 0|8:15:[object Object]|8:3:1,2|8:3:a?b|8:3:a\\0b|0|0|3|true,false,undefined,function|3");
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocStringLen(u"a\0b", 3);
  EXPECT_EQ(std::string(Call("lengthOf", {text})), "3");
  VariantClear(&text);
  EXPECT_EQ(std::string(Call("lone")), "x?y");
}

// One helper serves all the views; each page runs in a web process of its own, and one that
// dies fails its own view alone.
TEST_F(HtmlViewTest, ViewsShareOneHelperAndADyingPageFailsOnlyItsOwnView) {
  CreateView({});
  Load(m_temp / "page.htm");
  auto& second = *new CRecordingView;
  ASSERT_TRUE(
      second.Create(nullptr, "html", WS_CHILD | WS_VISIBLE, CRect(0, 240, 640, 480), &m_frame, 0xe901));
  second.Navigate2(m_server.Url("/page.htm").c_str());
  ASSERT_TRUE(second.WaitForDocumentComplete(30000));
  EXPECT_EQ(second.GetEngineProcessId(), m_view.GetEngineProcessId());
  ASSERT_NE(m_view.GetPageProcessId(), 0u);
  ASSERT_NE(second.GetPageProcessId(), 0u);
  EXPECT_NE(second.GetPageProcessId(), m_view.GetPageProcessId());

  const DWORD page = m_view.GetPageProcessId();
  ASSERT_EQ(kill((pid_t)page, SIGKILL), 0);
  ASSERT_TRUE(PumpUntil([&] { return !m_view.errors.empty(); }));
  EXPECT_EQ(m_view.errors.size(), 1u);
  EXPECT_TRUE(second.errors.empty());
  CString value;
  EXPECT_FALSE(m_view.GetElementValue("typed", value));  // no page: a plain failure
  EXPECT_TRUE(second.GetElementValue("typed", value));
  EXPECT_EQ(std::string(value), "before");
  EXPECT_TRUE(m_view.IsEngineRunning());
  // The next navigation of the failed view gets a new web process of its own.
  Load(m_temp / "page.htm");
  EXPECT_NE(m_view.GetPageProcessId(), page);
  EXPECT_TRUE(m_view.GetElementValue("typed", value));
  EXPECT_EQ(m_view.errors.size(), 1u);
}

bool ProcessGone(DWORD pid) { return kill((pid_t)pid, 0) != 0 && errno == ESRCH; }

// A page event's calls in a row, then at once the program's own call into the page: the page
// takes it although it came with the answer to its last call.
TEST_F(HtmlViewTest, APageThatCalledInARowStillAnswersTheProgram) {
  CreateView({m_server.Origin().c_str()});
  Load(m_server.Url("/page.htm"));
  m_view.SetReplyTimeout(3000);
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  for (int round = 0; round < 20; ++round) {
    m_external.sayings = 0;
    number.lVal = 8;
    Call("burst", {number});
    ASSERT_TRUE(PumpUntil([&] { return m_external.sayings == 8; })) << round;
    number.lVal = 21;
    EXPECT_EQ(std::string(Call("number", {number})), "42") << round;
  }
}

// A call into a page that loops gives up after the reply time, whatever else arrives meanwhile
// (another view's pictures); the page gets no more calls, and the next navigation goes on in a
// new web process. A page that loops on its own is left the same way.
TEST_F(HtmlViewTest, APageThatLoopsIsGivenUpAndTheNextPageWorks) {
  m_server.SetPage("/spin.htm",
                   "<html><script>function spin() { for (;;) {} }</script><body>spin</body></html>");
  m_server.SetPage("/busy.htm",
                   "<html><body onload='setTimeout(function() { for (;;) {} }, 0)'>busy</body></html>");
  m_server.SetPage("/moving.htm",
                   "<html><body><p id='n'>0</p><script>var n = 0; setInterval(function() {"
                   " document.getElementById('n').textContent = ++n; }, 20);</script></body></html>");
  CreateView({});
  auto& moving = *new CRecordingView;
  ASSERT_TRUE(
      moving.Create(nullptr, "html", WS_CHILD | WS_VISIBLE, CRect(0, 240, 640, 480), &m_frame, 0xe901));
  moving.Navigate2(m_server.Url("/moving.htm").c_str());
  ASSERT_TRUE(moving.WaitForDocumentComplete(30000));
  Load(m_server.Url("/spin.htm"));
  const DWORD spinning = m_view.GetPageProcessId();
  m_view.SetReplyTimeout(2000);
  const unsigned pictures = moving.GetPictureCount();
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(m_view.CallScriptFunction("spin", {}, nullptr), E_FAIL);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(1900));
  EXPECT_LT(took, std::chrono::seconds(10));
  EXPECT_GT(moving.GetPictureCount(), pictures + 5);  // the other view's pictures came meanwhile
  // No more calls into it: they fail at once.
  start = std::chrono::steady_clock::now();
  CString value;
  EXPECT_FALSE(m_view.GetElementText(nullptr, value));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));

  Load(m_server.Url("/page.htm"));
  EXPECT_TRUE(m_view.GetElementValue("typed", value));
  EXPECT_EQ(std::string(value), "before");
  EXPECT_NE(m_view.GetPageProcessId(), spinning);
  EXPECT_TRUE(PumpUntil([&] { return ProcessGone(spinning); }));

  // A page that starts looping by itself: leaving it works all the same.
  Load(m_server.Url("/busy.htm"));
  const DWORD busy = m_view.GetPageProcessId();
  PumpUntil([] { return false; }, 300);
  Load(m_temp / "page.htm");
  EXPECT_TRUE(m_view.GetElementValue("typed", value));
  EXPECT_EQ(std::string(value), "before");
  EXPECT_TRUE(PumpUntil([&] { return ProcessGone(busy); }));
  EXPECT_TRUE(m_view.errors.empty());
  EXPECT_TRUE(moving.errors.empty());
}

}  // namespace
