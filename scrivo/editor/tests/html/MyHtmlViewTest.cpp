// CMyHtmlView and its dialogs on the real engine: the messages to the script target, DoFun,
// SayIt and DBFun from page script, CallJScript's argument forms and VariantToText, the file
// code check of untrusted pages, the browser emulation value, Ctrl+X through the document, and
// the dialogs' fitting and closing.
#include <editor/html/DlgHtmlView.h>
#include <editor/html/ReportPages.h>
#include <editor/html/ToolBoxPanels.h>

#include <editor/ExamDocument.h>
#include <editor/ReportPageJson.h>
#include <xml/XML_PARSER.h>

#include <shell/AdoDatabase.h>
#include <shell/CodexLoader.h>
#include <shell/DBWnd.h>
#include <shell/VariantToText.h>

#include <base/CodePage.h>
#include <base/Registry.h>
#include <ui/MessageLoop.h>
#include <ui/UiTest.h>
#include <ui/WindowApi.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "BrowserTestSupport.h"

#include <testing/PageServer.h>
#include <testing/SqliteRows.h>
#include <testing/TempFolder.h>
#include <testing/XvfbServer.h>

namespace fs = std::filesystem;

namespace {

// The probe functions catch the script error of a missing bridge and return 'refused', so a
// refusal is an ordinary result. dbAt does not catch, so there the failure shows in CallJScript's
// return code instead. describe gives the script type of each argument, which proves how the typed
// forms were converted.
const char* const kPage =
    "<!DOCTYPE html><html><head><meta charset='gbk'><script>"
    "function describe(a, b, c, d) { return [a, b, c, d].map(function(x) { return typeof x + ':' + x; "
    "}).join('|'); }"
    "function ask(cmd, p) { return window.external.DoFun(cmd, p); }"
    "function askBody(n) { return document.body.external.SayIt(n); }"
    "function db(word, p) { return window.external.DBFun(word, p, 0); }"
    "function dbAt(word, p, n) { return String(window.external.DBFun(word, p, n)); }"
    "function probe() { try { return String(window.external.SayIt(1)); } catch (e) { return 'refused'; } }"
    "function probeBody() { try { return String(document.body.external.SayIt(1)); } catch (e) { return "
    "'refused'; } }"
    "function selectTyped() { var e = document.getElementById('typed'); e.focus(); e.select(); return 1; }"
    "function typed() { return document.getElementById('typed').value; }"
    "function eight() { return 8; } function half() { return 2.5; } function yes() { return true; }"
    "</script></head><body><input id='typed' value='报告'></body></html>";

// The receiver of the view's messages: writes them down and answers DoFun.
class CTarget : public CWnd {
 public:
  // One entry per notification, as the code, a space and the text; "2 " is code 2 without text.
  std::vector<std::string> notes;
  std::vector<std::string> doFuns;
  // Makes the target answer -1 to code 1, which stops the navigation; the other codes are answered
  // with 0 regardless.
  BOOL cancel = FALSE;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_HTMLVIEW_NOTIFY) {
      notes.push_back(std::to_string(wParam) + " " + (lParam ? (LPCTSTR)lParam : ""));
      return wParam == 1 && cancel ? -1 : 0;
    }
    if (msg == WM_HTMLVIEW_DOFUN) {
      doFuns.push_back(std::string((LPCTSTR)wParam) + "|" + (LPCTSTR)lParam);
      // The answer is a heap string passed as the message result. The target keeps no pointer to
      // it, so its ownership goes to the view with the return.
      return (LRESULT) new CString(CString("answer:") + (LPCTSTR)lParam);
    }
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

// One X server serves the whole suite, while each test gets its own folder, registry file, frame
// and target. The allowed origins and the code key are static members of CMyHtmlView, so they are
// set anew for each test.
class MyHtmlViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_server = htmltest::StartBrowserDisplay(); }
  static void TearDownTestSuite() {
    delete s_server;
    s_server = nullptr;
  }
  void SetUp() override {
    // StartBrowserDisplay returns the object even when the server did not start, so the failure is
    // caught here with its error text.
    ASSERT_FALSE(s_server->Name().empty()) << s_server->Error();
    setenv("SUITE_REGISTRY_FILE", (m_temp / "registry.reg").c_str(), 1);
    // The Codex libraries lie beside the test program, where the loader looks.
    m_previous = fs::current_path();
    fs::current_path(m_temp.path());
    // The temporary stream closes at the end of the statement, so the page is complete on disk
    // before a view loads it.
    std::ofstream(m_temp / "page.htm") << kPage;
    // Pages in the test's folder may reach the bridge.
    CMyHtmlView::s_arrBridgeOrigins = {CString(("file://" + m_temp.path() + "/").c_str())};
    CMyHtmlView::s_strCodeKey = CMyHtmlView::kDefaultCodeKey;
    // This writes to the registry, so it has to come after the registry file has been set above.
    SetEmulation(11001);
    ASSERT_TRUE(
        m_frame.CreateEx(0, nullptr, "frame", WS_POPUP | WS_VISIBLE, 0, 0, 600, 400, nullptr, nullptr));
    ASSERT_TRUE(m_target.CreateEx(0, nullptr, "target", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  }
  void TearDown() override {
    // The frame goes first and takes its child views along; they hold a pointer to the target,
    // which therefore has to outlive them.
    if (m_frame.GetSafeHwnd()) m_frame.DestroyWindow();
    if (m_target.GetSafeHwnd()) m_target.DestroyWindow();
    // The working folder is left before m_temp is destroyed with the fixture.
    fs::current_path(m_previous);
    CMyHtmlView::s_arrBridgeOrigins.clear();
  }
  // The browser emulation value of this program.
  static void SetEmulation(DWORD value) { htmltest::SetBrowserEmulation(value); }
  // A trusted view needs no file code, but its page must still lie under an allowed origin. The
  // view is a child of the frame, so the tests do not delete it.
  CMyHtmlView* MakeView(BOOL trusted) {
    CMyHtmlView* view = CreateHtmlPane(&m_frame);
    EXPECT_TRUE(view);
    if (!view) return nullptr;
    view->m_bTrusted = trusted;
    view->m_pScriptTarget = &m_target;
    view->ShowWindow(SW_SHOW);
    return view;
  }
  void Load(CMyHtmlView* view, const std::string& url) {
    view->Navigate2(url.c_str());
    ASSERT_TRUE(view->WaitForDocumentComplete(30000)) << url;
  }
  // Gives the return code and the result in one string, as in "1 8". The preset text stays when
  // the call writes no result, which tells a failed call from an empty answer.
  static std::string Js(CMyHtmlView* view, LPCTSTR name, const std::vector<CString>& params = {}) {
    CString result = "(untouched)";
    int rc = view->CallJScript(name, params, &result);
    return std::to_string(rc) + " " + std::string(result);
  }
  // The folder's path is absolute, so the address has three slashes, the form in which the
  // notifications and GetLocationURL give it.
  std::string PageUrl() const { return "file://" + (m_temp / "page.htm"); }

  static suitetest::XvfbServer* s_server;
  suitetest::TempFolder m_temp{"html-view"};
  fs::path m_previous;
  CWnd m_frame;
  CTarget m_target;
};

suitetest::XvfbServer* MyHtmlViewTest::s_server = nullptr;

TEST(MyHtmlViewText, VariantToTextFollowsTheTypeOfTheValue) {
  // The parameter is a copy, and clearing it frees the string it points to. The caller's variant
  // must therefore get a new type and value before it is used again.
  auto text = [](VARIANT v) {
    CString s = VariantToText(v);
    VariantClear(&v);
    return std::string(s);
  };
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BOOL;
  // VARIANT_TRUE is -1, and the text shows that number and not a word.
  v.boolVal = VARIANT_TRUE;
  EXPECT_EQ(text(v), "-1");
  v.vt = VT_I2;
  v.iVal = -7;
  EXPECT_EQ(text(v), "-7");
  v.vt = VT_UI1;
  v.bVal = 200;
  EXPECT_EQ(text(v), "200");
  v.vt = VT_I4;
  v.lVal = 123456;
  EXPECT_EQ(text(v), "123456");
  v.vt = VT_R4;
  v.fltVal = 1.5f;
  EXPECT_EQ(text(v), "1.500000");
  v.vt = VT_R8;
  v.dblVal = -2.25;
  EXPECT_EQ(text(v), "-2.250000");
  v.vt = VT_DATE;
  v.date = COleDateTime(2024, 3, 5, 7, 8, 9).m_dt;
  EXPECT_EQ(text(v), "2024-03-05 07:08:09");
  v.vt = VT_DATE;
  // Day 0 of the OLE calendar is a real date, 1899-12-30, but is treated as no date.
  v.date = 0;
  EXPECT_EQ(text(v), "");
  v.vt = VT_CY;
  // A currency value counts ten-thousandths: 123456789 / 10000 is 12345.6789.
  v.cyVal.int64 = 123456789;
  EXPECT_EQ(text(v), "12345.6789");
  v.vt = VT_CY;
  // The whole part of -5 / 10000 is 0, so the minus sign must be written separately or it would be
  // lost.
  v.cyVal.int64 = -5;
  EXPECT_EQ(text(v), "-0.0005");
  // The decimal overlays the whole variant, with its reserved word in the place of vt, so the type
  // is set after the fields. 31415 with scale 3 and the negative sign reads -31.415.
  VARIANT d;
  VariantInit(&d);
  d.decVal.Lo64 = 31415;
  d.decVal.scale = 3;
  d.decVal.sign = DECIMAL_NEG;
  d.vt = VT_DECIMAL;
  EXPECT_EQ(text(d), "-31.415");
  v.vt = VT_BSTR;
  v.bstrVal = com::AnsiToBstr("中文");
  EXPECT_EQ(text(v), "中文");
  v.vt = VT_EMPTY;
  EXPECT_EQ(text(v), "");
  v.vt = VT_NULL;
  EXPECT_EQ(text(v), "");
}

TEST(MyHtmlViewText, SayItAndTheDatabaseWords) {
  CMyHtmlView* view = new CMyHtmlView;  // no window: the methods alone
  EXPECT_EQ(std::string(view->SayIt(21)), "num = 42");
  EXPECT_EQ(std::string(view->DBFun("RunSQL", "select 1", 0)), "");  // no database window
  CDBWnd db;                                                         // no host window: queries fail with 0
  view->m_pDBWnd = &db;
  // The words are matched without regard to case, as the spellings here and in the next call show.
  EXPECT_EQ(std::string(view->DBFun("runsql", "select 1", 0)), "0");
  EXPECT_EQ(std::string(view->DBFun("GETISEOF", "", 0)), "1");
  // The expected text is taken from the database window itself, so the test checks the forwarding
  // and not a particular number.
  EXPECT_EQ(std::string(view->DBFun("MoveFirst", "", 0)), std::to_string(db.MoveFirst()));
  EXPECT_EQ(std::string(view->DBFun("GetValue", "name", 0)), "");
  // With only m_pDBWnd set these words answer an empty text; several of them get real answers once
  // m_pPageDatabase is set, as the record test below shows.
  for (const char* word : {"SetValue", "Addnew", "Update", "GetFieldName", "GetFieldCount",
                           "GetLastErrorDesc", "GetLastErrorCode", "GetRecordCount", "Other"})
    EXPECT_EQ(std::string(view->DBFun(word, "x", 0)), "") << word;
  // The database window is a local of this test, so the view lets go of it before being deleted.
  // Without a window nothing else would delete the view.
  view->m_pDBWnd = nullptr;
  delete view;
}

TEST_F(MyHtmlViewTest, TheTargetHearsTheNavigationAndAnswersDoFun) {
  CMyHtmlView* view = MakeView(TRUE);
  Load(view, m_temp / "page.htm");
  // The order of the four codes is checked along with their texts: 1 asks before the navigation
  // and can refuse it, and code 2 comes between 3 and 4 without an address.
  std::vector<std::string> expected = {"1 " + PageUrl(), "3 " + PageUrl(), "2 ", "4 " + PageUrl()};
  EXPECT_EQ(m_target.notes, expected);
  // DoFun reaches the target as "identity,command" and the page uses the answer at once.
  EXPECT_EQ(Js(view, "ask", {"Save", "参数"}), "1 answer:参数");
  ASSERT_EQ(m_target.doFuns.size(), 1u);
  // The identity in front of the command tells the target which view is asking, and FromIdentity
  // leads back from the number to the view.
  EXPECT_EQ(m_target.doFuns[0], std::to_string(view->GetIdentity()) + ",Save|参数");
  EXPECT_EQ(CMyHtmlView::FromIdentity(view->GetIdentity()), view);
  EXPECT_EQ(Js(view, "askBody", {"INT::21"}), "1 num = 42");
  // A cancelled navigation leaves the page where it is.
  m_target.notes.clear();
  m_target.cancel = TRUE;
  view->Navigate2((m_temp / "other.htm").c_str());
  // The short waits let messages through until the first note arrives, for at most about 200 times
  // 20 ms, or 4 seconds.
  for (int i = 0; i < 200 && m_target.notes.empty(); ++i) view->WaitForDocumentComplete(20);
  // Exactly one note: after the refusal the codes 3, 2 and 4 do not follow. The file other.htm is
  // never written, as the navigation stops before it is needed.
  ASSERT_EQ(m_target.notes.size(), 1u);
  EXPECT_EQ(m_target.notes[0], "1 file://" + (m_temp / "other.htm"));
  EXPECT_EQ(std::string(view->GetLocationURL()), PageUrl());
}

TEST_F(MyHtmlViewTest, CallJScriptPassesTheTypedFormsAndReadsTheResultAsText) {
  CMyHtmlView* view = MakeView(TRUE);
  Load(view, m_temp / "page.htm");
  // INT and BOOL before "::" set the type. Another prefix is dropped and the rest passed as a
  // string, so "a::b" arrives as "b". With nothing before the "::" the text stays whole.
  EXPECT_EQ(Js(view, "describe", {"INT::5", "BOOL::0", "a::b", "::whole"}),
            "1 number:5|boolean:false|string:b|string:::whole");
  EXPECT_EQ(Js(view, "describe", {"BOOL::1", "x", "INT::-3", "中文::值"}),
            "1 boolean:true|string:x|number:-3|string:值");
  EXPECT_EQ(Js(view, "eight"), "1 8");
  EXPECT_EQ(Js(view, "half"), "1 2.500000");
  EXPECT_EQ(Js(view, "yes"), "1 -1");
  // An unknown function is reported by the error code as the return value, and the result string
  // is not written.
  EXPECT_EQ(Js(view, "missing"), std::to_string((int)DISP_E_UNKNOWNNAME) + " (untouched)");
}

TEST_F(MyHtmlViewTest, AnUntrustedPageGetsTheBridgeOnlyWithItsFileCode) {
  CCodexLoader loader;
  CString md5 = loader.GetMD5File((m_temp / "page.htm").c_str());
  ASSERT_EQ(md5.GetLength(), 32);
  CString code;
  // The file code is the MD5 text of the file encrypted with the key, and GetFileMD5Code must
  // arrive at the same value from the address.
  ASSERT_TRUE(loader.DESEncrypt(md5, CMyHtmlView::kDefaultCodeKey, code));
  EXPECT_EQ(std::string(GetFileMD5Code(PageUrl().c_str())), std::string(code));
  CString httpCode;
  // Web pages are not hashed: the fixed word HTTP is encrypted, so they all share one code. The
  // upper-case HTTPS address shows that the scheme is read without regard to case.
  ASSERT_TRUE(loader.DESEncrypt("HTTP", CMyHtmlView::kDefaultCodeKey, httpCode));
  EXPECT_EQ(std::string(GetFileMD5Code("HTTPS://his/panel.htm")), std::string(httpCode));

  CMyHtmlView* view = MakeView(FALSE);
  view->m_strMD5 = httpCode;  // the code of web pages does not fit a file
  Load(view, m_temp / "page.htm");
  EXPECT_EQ(Js(view, "probe"), "1 refused");
  EXPECT_EQ(Js(view, "probeBody"), "1 refused");
  EXPECT_FALSE(view->HasBodyExternal());

  // The code is compared when a page loads, so the new value takes effect only with the Load that
  // follows.
  view->m_strMD5 = code;
  Load(view, m_temp / "page.htm");
  EXPECT_EQ(Js(view, "probe"), "1 num = 2");
  EXPECT_TRUE(view->HasWindowExternal());
  EXPECT_TRUE(view->m_pUIHandler);
  EXPECT_EQ(view->m_pScriptDispatch != nullptr, true);

  // A changed file no longer matches.
  std::ofstream(m_temp / "page.htm", std::ios::app) << "<!-- changed -->";
  // m_strMD5 still holds the code of the old content. The refusal shows that the file is hashed
  // again at each load and that the earlier consent is not remembered.
  Load(view, m_temp / "page.htm");
  EXPECT_EQ(Js(view, "probe"), "1 refused");
}

TEST_F(MyHtmlViewTest, BelowEmulation9000OnlyTheBodyAttributeReachesTheProgram) {
  // Replaces the 11001 of SetUp before the view exists. The helper resets the state to 0, so the
  // -1 found below was worked out while this page loaded.
  SetEmulation(8999);
  CMyHtmlView* view = MakeView(TRUE);
  Load(view, m_temp / "page.htm");
  EXPECT_EQ(BrowserEmulationState, -1);
  EXPECT_EQ(Js(view, "probe"), "1 refused");
  EXPECT_EQ(Js(view, "probeBody"), "1 num = 2");
  EXPECT_FALSE(view->m_pUIHandler);
}

TEST_F(MyHtmlViewTest, APageOutsideTheAllowedOriginsGetsNoBridgeEvenWhenTrusted) {
  CMyHtmlView::s_arrBridgeOrigins.clear();
  CMyHtmlView* view = MakeView(TRUE);
  Load(view, m_temp / "page.htm");
  // The leading 1 shows that the page loaded and its script ran; only the bridge is missing. Being
  // trusted replaces the file code, not the origin check.
  EXPECT_EQ(Js(view, "probe"), "1 refused");
  EXPECT_EQ(Js(view, "probeBody"), "1 refused");
}

TEST_F(MyHtmlViewTest, ThePagesRecordWordsWorkOnTheTemplateDatabaseSlots) {
  // Despite its extension this is an SQLite file, made here directly and then opened through
  // CAdoDatabase.
  const std::string path = m_temp / "LemLib.Dll";
  sqlite3* file = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &file), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(file,
                         "create table t (id integer primary key, name text(20), n integer);"
                         "insert into t values (1, 'first', 10);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(file);
  CAdoDatabase database;
  ASSERT_TRUE(database.OpenAccess(path.c_str(), ""));
  CTemplatePageDatabase pageDatabase(database);

  CMyHtmlView* view = MakeView(TRUE);
  view->m_pPageDatabase = &pageDatabase;
  // The empty answer alone would not prove that nothing was added; the row list further down does,
  // as it has no extra record.
  EXPECT_EQ(std::string(view->DBFun("Addnew", "", 2)), "");  // no page: nothing changes
  Load(view, m_temp / "page.htm");
  auto db = [&](const char* word, const char* param, int index) {
    return Js(view, "dbAt", {word, param, "INT::" + std::to_string(index)});
  };
  // The steps build on each other and must stay in this order. Indexes 2 and -1 keep separate
  // record sets, and 100 is out of range, answering -1 or 0. SetValue splits at the first comma,
  // so "name,new, with a comma" stores "new, with a comma" in name. The failed SetValue on nosuch
  // does not spoil the pending record: Update still saves the two good values.
  const struct {
    const char* word;
    const char* param;
    int index;
    const char* answer;
  } steps[] = {
      {"RunSQL", "select id, name, n from t", 2, "1 1"},
      {"getrecordcount", "", 2, "1 1"},
      {"GetValue", "name", 2, "1 first"},
      {"Addnew", "", 2, "1 1"},
      {"GetRecordCount", "", 2, "1 2"},
      {"SetValue", "name,new, with a comma", 2, "1 1"},
      {"SetValue", "n,42", 2, "1 1"},
      {"SetValue", ",42", 2, "1 "},   // no field name: no call
      {"SetValue", "name", 2, "1 "},  // no comma: no call
      {"SetValue", "nosuch,1", 2, "1 0"},
      {"GetLastErrorCode", "", 2, "1 0"},
      {"Update", "", 2, "1 1"},
      {"RunSQL", "select name, n from t order by id", -1, "1 1"},
      {"GetRecordCount", "", -1, "1 2"},
      {"MoveNext", "", -1, "1 1"},
      {"GetValue", "name", -1, "1 new, with a comma"},
      {"MoveFirst", "", -1, "1 1"},
      {"GetIsEof", "", -1, "1 0"},
      {"GetValue", "name", -1, "1 first"},
      {"GetRecordCount", "", 100, "1 -1"},
      {"Addnew", "", 100, "1 0"},
      {"Other", "", -1, "1 "},
  };
  for (const auto& step : steps)
    EXPECT_EQ(db(step.word, step.param, step.index), step.answer) << step.word << " " << step.param;
  // Read straight from the file, past the classes under test. The new row got id 2 from the
  // integer primary key, as no step sets it.
  EXPECT_EQ(suitetest::SqliteRows(path, "select id, name, n from t order by id"),
            "1|first|10;2|new, with a comma|42");
  // The failure happened on index 2 but is read with index 0, so the error text does not depend on
  // the index given.
  std::string error = db("GetLastErrorDesc", "", 0);
  EXPECT_NE(error.find("SetValue()\n"), std::string::npos) << error;
  EXPECT_NE(error.find("\nFieldName:nosuch"), std::string::npos) << error;

  // A page outside the bridge's origins reaches none of it.
  suitetest::PageServer server;
  server.SetPage("/foreign.htm", kPage);
  // The view is still trusted and still has its database, but the server's http address is not
  // under the one allowed origin.
  Load(view, server.Url("/foreign.htm"));
  EXPECT_EQ(Js(view, "probe"), "1 refused");
  EXPECT_EQ(Js(view, "dbAt", {"Addnew", "", "INT::-1"}), "0 (untouched)");  // the page's call threw
  EXPECT_EQ(suitetest::SqliteRows(path, "select count(*) from t"), "2");
  // pageDatabase ends with this function, while the view lives until TearDown destroys the frame,
  // so the pointer must not stay behind.
  view->m_pPageDatabase = nullptr;
}

TEST_F(MyHtmlViewTest, CtrlXCutsThroughTheDocumentAndTheKeyGoesOn) {
  CMyHtmlView* view = MakeView(TRUE);
  Load(view, m_temp / "page.htm");
  // The cut needs the field focused and its text selected in the page, besides the focus of the
  // window set next.
  EXPECT_EQ(Js(view, "selectTyped"), "1 1");
  view->SetFocus();
  ui::test::KeyDown(VK_CONTROL);
  ui::test::KeyPress('X');
  ui::test::KeyUp(VK_CONTROL);
  std::string value;
  // The key takes effect in the engine some time later, so the field is polled, up to 100 times
  // with 20 ms between. "1 " is a successful call with an empty field.
  for (int i = 0; i < 100; ++i) {
    value = Js(view, "typed");
    if (value == "1 ") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(value, "1 ");
}

TEST_F(MyHtmlViewTest, TheDialogsFitTheirViewAndTheTemplateWindowHidesOnClose) {
  CDlgHtmlView* page = new CDlgHtmlView(&m_frame);
  // The dialog deletes itself with its window, so it is made with new and must not be touched
  // after DestroyWindow.
  page->m_bAutoDelete = 1;
  // The address is set before Create, which starts loading it; no Navigate call is needed for the
  // first page.
  page->m_strURL = (m_temp / "page.htm").c_str();
  ASSERT_TRUE(page->Create(IDD_HTML_VIEW, &m_frame));
  page->MoveWindow(0, 0, 300, 200);
  page->ShowWindow(SW_SHOW);
  ASSERT_TRUE(page->m_pView);
  EXPECT_EQ(page->m_pView->m_bTrusted, 1);
  ASSERT_TRUE(page->m_pView->WaitForDocumentComplete(30000));
  EXPECT_EQ(page->m_bPageCompleted, 1);
  CRect rc;
  page->m_pView->GetWindowRect(&rc);
  EXPECT_EQ(rc.Width(), 300);
  EXPECT_EQ(page->CallJScript("eight", {}), 1);
  EXPECT_EQ(page->Navigate((m_temp / "page.htm").c_str()), 1);
  // Navigate clears the flag at once, so the old page's completion cannot be taken for the new
  // one's.
  EXPECT_EQ(page->m_bPageCompleted, 0);
  page->DestroyWindow();  // deletes itself

  // This dialog lives on the stack, so it must not delete itself, and its window is destroyed
  // explicitly at the end.
  CDlgHtmlTemplate dlg(&m_frame);
  dlg.m_strURL = (m_temp / "page.htm").c_str();
  dlg.m_nMinTrackWidth = 200;
  dlg.m_nMinTrackHeight = 150;
  ASSERT_TRUE(dlg.Create(IDD_HTML_TEMPLATE, &m_frame));
  // The view already exists after Create, so the target has to be passed on to it, as checked
  // below.
  dlg.SetScriptTarget(&m_target);
  dlg.ShowWindow(SW_SHOW);
  ASSERT_TRUE(dlg.m_pView);
  ASSERT_TRUE(dlg.m_pView->WaitForDocumentComplete(30000));
  EXPECT_EQ(dlg.m_pView->m_pScriptTarget, &m_target);
  // The structure starts zeroed, so 200 and 150 can only come from the dialog's two minimum
  // members.
  MINMAXINFO info{};
  dlg.SendMessage(WM_GETMINMAXINFO, 0, (LPARAM)&info);
  EXPECT_EQ(info.ptMinTrackSize.x, 200);
  EXPECT_EQ(info.ptMinTrackSize.y, 150);
  dlg.SetWindowText("");
  dlg.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(dlg.IsWindowVisible());
  EXPECT_TRUE(dlg.GetSafeHwnd());  // hidden, not closed
  dlg.DestroyWindow();
}

// GetJsonData changes the report so that each direction can be checked: Impression tells whether
// raw line breaks arrived in Exam, Recommendation returns Exam as received, Description gets a
// suffix, and ExamPara is a number and not a string.
const char* const kStructuredPage =
    "<!DOCTYPE html><html><head><meta charset='gbk'><script>"
    "var report = null, readOnly = null, template = null, shown = null;"
    "function SetJsonData(json, ro) { report = JSON.parse(json); readOnly = ro; }"
    "function GetJsonData() {"
    "  report.Impression = /[\\r\\n]/.test(report.Exam) ? 'line breaks' : 'none'; report.Recommendation = "
    "report.Exam;"
    "  report.Description += '（页面）'; report.ExamPara = 7; delete report.Exam;"
    "  return JSON.stringify(report); }"
    "function OnTemplate(text, n) { template = text + '|' + typeof n + ':' + n; }"
    "function DoShow(p, d, i, x) { shown = [p, d, i, x]; return 'shown ' + d.length + ' ' + x; }"
    "function state() { return typeof readOnly + ':' + readOnly + '|' + template; }"
    "function form(n) { return shown[n]; }"
    "</script></head><body></body></html>";

TEST_F(MyHtmlViewTest, TheStructuredReportPageTakesAndGivesBackTheReport) {
  std::ofstream(m_temp / "sr.htm") << kStructuredPage;
  CDlgHtmlView* page = new CDlgHtmlView(&m_frame);
  page->m_bAutoDelete = 1;
  ASSERT_TRUE(page->Create(IDD_HTML_VIEW, &m_frame));
  page->MoveWindow(0, 0, 400, 300);
  folio::XML_PARSER xml;
  ASSERT_TRUE(
      xml.Load_XML("<exam>\r\n<exam_report description=\"肝脏正常\" impression=\"\"/>\r\n</exam>\r\n"));
  CString message;
  EXPECT_EQ(SetPageJsonData(nullptr, &xml, FALSE, message), kReportPageNone);
  page->Navigate((m_temp / "sr.htm").c_str());
  // Navigate has only begun the load, so the report is refused and not sent to a page whose
  // functions are not there yet.
  EXPECT_EQ(SetPageJsonData(page, &xml, TRUE, message), kReportPageNotLoaded);  // not completed yet
  ASSERT_TRUE(page->m_pView->WaitForDocumentComplete(30000));
  xml.Go_to_Root();
  // Kept before GetPageJsonData writes the page's answers into the same document, as it is
  // compared with what the page received.
  const CString sent = xml.Get_XML();
  EXPECT_EQ(SetPageJsonData(page, &xml, TRUE, message), kReportPageDone) << message.GetString();
  EXPECT_EQ(GetPageJsonData(page, &xml, message), kReportPageDone) << message.GetString();
  EXPECT_EQ(std::string(GetExamValue(xml, "exam_report", "description")), "肝脏正常（页面）");
  EXPECT_EQ(std::string(GetExamValue(xml, "exam_report", "impression")), "none");
  EXPECT_EQ(std::string(GetExamValue(xml, "exam_report", "recommendation")), std::string(PageLineText(sent)));
  // Makes sure that the document had line breaks at all; without them the "none" above would prove
  // nothing.
  EXPECT_NE(std::string(sent).find('\n'), std::string::npos);  // the lines that went as "&#10;"
  EXPECT_EQ(std::string(GetExamValue(xml, "exam_report", "exam_para")), "7");

  EXPECT_EQ(SendPageTemplate(page, "第一行\r\n第二行\r\n", 3), kReportPageDone);
  CString state;
  EXPECT_EQ(page->CallJScript("state", {}, &state), 1);
  // The inner line break arrives as "&#10;" and the last one is dropped. The flag comes as a
  // boolean, but the number 3 as a string.
  EXPECT_EQ(std::string(state), "boolean:true|第一行&#10;第二行|string:3");

  CString answer = ShowTemplateForms(
      page, "", "<TEXT T=\"A\"><I T=\"A\" S=\"0\" E=\"1\"><C>A</C><C>B</C></I></TEXT>", "印象", "附加");
  CString form;
  EXPECT_EQ(page->CallJScript("form", {"INT::1"}, &form), 1);
  EXPECT_NE(std::string(form).find("id=\"check0_0Desc\""), std::string::npos) << form.GetString();
  // The page counts characters and GetLength counts bytes, so the two agree only while each
  // character of the form takes a single byte.
  EXPECT_EQ(std::string(answer), "shown " + std::to_string(form.GetLength()) + " 附加");

  page->DestroyWindow();
}

// "%XX" and "+" back to bytes, as a server reads a form field.
std::string FormDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size()) {
      // Two hex digits give one byte, so "%26" becomes "&". An escape cut off at the end of the
      // text is copied as it stands.
      out += (char)strtol(text.substr(i + 1, 2).c_str(), nullptr, 16);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

TEST_F(MyHtmlViewTest, APanelEventReachesItsServerPageIntactAndItsAnswerIsCollected) {
  suitetest::PageServer server;
  server.SetPage("/panel.htm",
                 "<html><head><meta charset='gbk'><script>"
                 "function OnEvent(name, p) { return name == 'BeforeSaveExam' ? '请先填写诊断' : ''; }"
                 "</script></head><body>面板</body></html>");
  CMyHtmlView* view = MakeView(FALSE);
  // The characters &, =, +, % and the space have a meaning of their own in a form body. Unescaped,
  // the & would end the field after "E1".
  const CString data = "{'examNo':'E1&x=1','userName':'张 三+','note':'100%'}";
  int alwaysLoad = -1;
  // The counter goes by reference: the first event turns -1 into -2, and that value makes the
  // second event below return FALSE without loading.
  ASSERT_TRUE(SendToolBoxEvent(view, server.Url("/panel.htm").c_str(), data, alwaysLoad, TRUE));
  EXPECT_EQ(alwaysLoad, -2);
  ASSERT_TRUE(view->WaitForDocumentComplete(30000));
  std::vector<suitetest::PageServer::Request> requests = server.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().method, "POST");
  EXPECT_EQ(requests.back().contentType, "application/x-www-form-urlencoded");
  const std::string body = requests.back().body;
  // Position 0 means that the body starts with the field name, whose 9 characters are skipped
  // before decoding.
  ASSERT_EQ(body.rfind("jsondata=", 0), 0u) << body;
  // The text is held in the ANSI code page but travels as UTF-8, so the expected bytes are
  // converted first.
  EXPECT_EQ(FormDecode(body.substr(9)), base::AnsiToUtf8(data));
  // A web page loads with the first event only; a collapsed panel with AlwaysLoad 0 not at all.
  EXPECT_FALSE(SendToolBoxEvent(view, server.Url("/panel.htm").c_str(), data, alwaysLoad, TRUE));
  int never = 0;
  EXPECT_FALSE(SendToolBoxEvent(view, server.Url("/panel.htm").c_str(), data, never, FALSE));

  // The empty function name and the unknown one add nothing and do not stop the collection. An
  // answer with text is followed by a line break; an empty one, as in the next check, adds not
  // even that.
  EXPECT_EQ(std::string(CallToolBoxFunctions({{view, "OnEvent"}, {view, ""}, {view, "NoSuch"}},
                                             "BeforeSaveExam", "")),
            "请先填写诊断\r\n");
  EXPECT_EQ(std::string(CallToolBoxFunctions({{view, "OnEvent"}}, "AfterSaveExam", "")), "");
}

}  // namespace
