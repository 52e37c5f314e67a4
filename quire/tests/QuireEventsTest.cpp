// The report control in a host window of this program that records its events: signing fires
// OnSaveSign, printing on a PDF printer of the test's own OnPrintExam (not in show mode 1), the
// patient-information command OnExtraInfo; the show mode, the members before the view exists,
// the modified flag, ClearAll, and the texts written with Shift held.
#include <com/ComError.h>
#include <com/ControlContainer.h>
#include <com/OleControl.h>
#include <controls/ControlsTest.h>

#include <base/CodePage.h>
#include <ui/MessageLoop.h>
#include <ui/UiTest.h>
#include <ui/WindowApi.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <testing/Files.h>
#include <testing/PdfText.h>
#include <testing/TempFolder.h>

#include "../control/QuireIds.h"
#include "QuireTestSupport.h"

namespace {

namespace fs = std::filesystem;
using quiretest::AttributeOf;
using quiretest::AttributesOf;
using quiretest::SampleExam;

// Drives the control through its dispatch ids and checks what comes back, both as return values
// and as events. The suite prepares the printer and registers the control once; each fixture test
// then gets a new host window with the control as its child. Events reach CRecordingHost::OnEvent,
// which appends them to a list that the tests read back by id with Of. The printed folder is
// shared between tests, so counting its files needs it emptied first. The last test skips the
// fixture and calls a control that was created without any window.
const UINT kCtrlId = 1050;
const UINT kViewId = 0xE900;
const UINT kTabViewId = 9900;
const UINT kPatientInfoCommand = 1025;
const UINT kSignCommand = 144;
const UINT kSaveCommand = 1022;

// The cast gives a pointer into a temporary CString; returning std::string copies the text before
// that temporary is gone.
std::string Gbk(const std::string& utf8) { return (LPCTSTR)base::Utf8ToAnsi(utf8); }

// The host: records every event of its control, texts as UTF-8.
class CRecordingHost : public CWnd {
 public:
  struct Event {
    DISPID id;
    std::vector<std::string> args;
  };
  std::vector<Event> events;
  // Returns copies in order of arrival, so a result kept by a test does not grow when later events
  // come in.
  std::vector<Event> Of(DISPID id) const {
    std::vector<Event> out;
    for (const Event& e : events)
      if (e.id == id) out.push_back(e);
    return out;
  }
  // Returning TRUE marks the event as handled. The control id is not looked at, because the host
  // has a single control.
  BOOL OnEvent(UINT, AFX_EVENT* event, AFX_CMDHANDLERINFO*) override {
    Event e{event->m_dispid, {}};
    DISPPARAMS* p = event->m_pDispParams;
    for (UINT i = 0; p && i < p->cArgs; ++i) {
      // DISPPARAMS holds its arguments last to first. With cArgs 2, i = 0 reads rgvarg[1], the
      // first argument, and i = 1 reads rgvarg[0], so args ends up in declared order.
      const VARIANT& v = p->rgvarg[p->cArgs - 1 - i];
      // Anything but a string is turned into text too, which is why the tests compare numbers as
      // "0" or "1".
      e.args.push_back(v.vt == VT_BSTR ? com::BstrToUtf8(v.bstrVal)
                                       : std::string((LPCTSTR)com::VariantText(v)));
    }
    events.push_back(e);
    return TRUE;
  }
};

class QuireEventsTest : public ::testing::Test {
 protected:
  // Runs once, before the first test of this fixture. The folder must exist before PdfFiles lists
  // it, and the environment is set before the control is loaded.
  static void SetUpTestSuite() {
    // One PDF printer of the test's own, the default; no print server.
    fs::create_directories(Printed());
    suitetest::WriteFile(quiretest::Scratch() + "/printers.conf",
                         "default=Quire PDF\nprinter=Quire PDF|pdf|" + Printed() + "|150|9|color\n");
    setenv("SUITE_PRINTERS", (quiretest::Scratch() + "/printers.conf").c_str(), 1);
    setenv("CUPS_SERVER", "127.0.0.1:1", 1);
    std::string error;
    ASSERT_TRUE(quiretest::LoadAndRegister(error)) << error;
  }
  // The order matters: COM first, then container support, then the host, which must exist as
  // parent before the control is created in it. The resets keep message boxes and keys of an
  // earlier test out of this one.
  void SetUp() override {
    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    AfxEnableControlContainer();
    ui::test::ResetModal();
    ui::test::ResetControls();
    ui::test::ResetInput();
    ASSERT_TRUE(m_host.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP | WS_VISIBLE,
                                CRect(0, 0, 900, 700), nullptr, 0));
    ASSERT_TRUE(m_ctrl.CreateControl(QUIRE_PROGID, "Quire", WS_CHILD | WS_VISIBLE, CRect(0, 0, 900, 700),
                                     &m_host, kCtrlId));
  }
  // Undoes SetUp backwards: the child control goes before its host, and both before COM is closed.
  void TearDown() override {
    ui::test::ResetInput();
    m_ctrl.DestroyWindow();
    m_host.DestroyWindow();
    CoUninitialize();
  }
  static std::string Printed() { return quiretest::Scratch() + "/printed"; }

  BOOL Open(const std::string& examUtf8) {
    BOOL opened = -1;
    // Kept in a local so that the buffer behind c_str() lives through the call.
    const std::string text = Gbk(examUtf8);
    m_ctrl.InvokeHelper(17, DISPATCH_PROPERTYGET, VT_BOOL, &opened, (const BYTE*)VTS_BSTR, text.c_str());
    return opened;
  }
  CString DoCmd(const char* cmd, const char* param) {
    // A start value no command is expected to return, so an empty answer can be told from a result
    // that was never written.
    CString result = "unset";
    m_ctrl.InvokeHelper(23, DISPATCH_PROPERTYGET, VT_BSTR, &result, (const BYTE*)(VTS_BSTR VTS_BSTR), cmd,
                        param);
    return result;
  }
  BOOL Print() {
    BOOL printed = -1;
    m_ctrl.InvokeHelper(20, DISPATCH_PROPERTYGET, VT_BOOL, &printed, (const BYTE*)VTS_BOOL, TRUE);
    return printed;
  }
  BOOL AddImages(const std::string& xml) {
    BOOL added = -1;
    m_ctrl.InvokeHelper(19, DISPATCH_PROPERTYGET, VT_BOOL, &added, (const BYTE*)VTS_BSTR, xml.c_str());
    return added;
  }
  // The report dialog: the window around the button bar.
  HWND ReportDialog() {
    const std::vector<HWND> buttons = quiretest::BarButtons(m_ctrl.m_hWnd);
    // Two steps up: from a button to its bar, then from the bar to the dialog. Without buttons the
    // result is null, so callers check it before use.
    return buttons.empty() ? nullptr : ::GetParent(::GetParent(buttons[0]));
  }
  // Lists every entry of the folder in no particular order, whatever its type.
  static std::vector<std::string> PdfFiles() {
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(Printed())) files.push_back(entry.path().string());
    return files;
  }

  // Each test gets a new fixture object, so the event list starts empty.
  CRecordingHost m_host;
  CWnd m_ctrl;
};

TEST_F(QuireEventsTest, SigningFiresOnSaveSignWithTheSignedReport) {
  // The certificate's db_user and the last_report_u_id inserted below are both U1, so the
  // certificate belongs to the reporting user. Its sign_pic value PIC is what the signed report
  // must carry.
  std::string exam = SampleExam("", "<user_cert cert_id=\"C1\" db_user=\"U1\" sign_pic=\"PIC\"/>");
  exam.replace(exam.find("exam_no="), 0, "last_report_u_id=\"U1\" ");
  ASSERT_TRUE(Open(exam));
  DoCmd("SaveReport", "");
  ASSERT_EQ(m_host.Of(1).size(), 1u);
  HWND report = ReportDialog();
  ASSERT_NE(report, nullptr);
  ::SendMessage(report, WM_COMMAND, kSignCommand, 0);
  const auto signs = m_host.Of(3);
  ASSERT_EQ(signs.size(), 1u);
  EXPECT_EQ(signs[0].args[1], "0");
  EXPECT_EQ(AttributeOf(signs[0].args[0], "report_sign", "sign_pic"), "PIC") << signs[0].args[0];
  EXPECT_EQ(AttributeOf(signs[0].args[0], "exam_master", "exam_no"), "CT20261217001");
  // The page took it: the signature stands, no message was shown.
  EXPECT_EQ(AttributeOf(std::string(base::AnsiToUtf8(DoCmd("GetReportXml", ""))), "exam_report", "sign_id"),
            "1");
  // Emptiness is tested first because back() needs at least one element; otherwise the text of the
  // last box is searched.
  EXPECT_TRUE(ui::test::ShownMessageBoxes().empty() ||
              std::string(ui::test::ShownMessageBoxes().back().text).find("失败") == std::string::npos);
}

TEST_F(QuireEventsTest, PrintingFiresOnPrintExamWithTheExaminationButNotInShowModeOne) {
  // Files left by earlier runs would spoil the counts of 1 and 2 below. PdfFiles returns a
  // finished list, so nothing is deleted while the folder is being iterated.
  for (const std::string& f : PdfFiles()) fs::remove(f);
  ASSERT_TRUE(Open(SampleExam()));
  ASSERT_EQ(DoCmd("SetReportItemText", "exam_report.description,0,右肺上叶结节"), "1");
  // Printing is allowed once the report is saved ([Print] LimitPrint 3 of the test's settings).
  ::SendMessage(ReportDialog(), WM_COMMAND, kSaveCommand, 0);
  ASSERT_EQ(m_host.Of(1).size(), 1u);
  EXPECT_TRUE(Print());
  std::vector<std::string> pdfs = PdfFiles();
  ASSERT_EQ(pdfs.size(), 1u);
  EXPECT_NE(std::string(suitetest::PdfText(pdfs[0])).find("右肺上叶结节"), std::string::npos);
  const auto printed = m_host.Of(4);
  ASSERT_EQ(printed.size(), 1u);
  // The page gets the examination's XML in the number's place, and 1.
  EXPECT_EQ(AttributeOf(printed[0].args[0], "exam_master", "exam_no"), "CT20261217001") << printed[0].args[0];
  EXPECT_EQ(printed[0].args[1], "1");

  EXPECT_EQ(DoCmd("ReportShowMode", "1"), "");
  EXPECT_TRUE(Print());
  // Show mode 1 still prints, giving a second file, while the event count stays at 1.
  EXPECT_EQ(PdfFiles().size(), 2u);
  EXPECT_EQ(m_host.Of(4).size(), 1u);
}

TEST_F(QuireEventsTest, ThePatientInformationCommandFiresOnExtraInfo) {
  std::string exam = SampleExam();
  exam.replace(exam.find("exam_no="), 0, "patient_id=\"PID7\" ");
  ASSERT_TRUE(Open(exam));
  HWND report = ReportDialog();
  ASSERT_NE(report, nullptr);
  ::SendMessage(report, WM_COMMAND, kPatientInfoCommand, 0);
  const auto infos = m_host.Of(2);
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_EQ(infos[0].args, (std::vector<std::string>{"CT20261217001", "PID7"}));
}

TEST_F(QuireEventsTest, ShowModeOneShowsTheReportWithoutTabsAndBars) {
  ASSERT_TRUE(Open(SampleExam()));
  HWND view = ::GetDlgItem(m_ctrl.m_hWnd, kViewId);
  HWND tabs = ::GetDlgItem(view, kTabViewId);
  HWND report = ReportDialog();
  ASSERT_NE(tabs, nullptr);
  ASSERT_NE(report, nullptr);
  // Indexing is safe here: a non-null ReportDialog means the button list was not empty.
  HWND bar = ::GetParent(quiretest::BarButtons(m_ctrl.m_hWnd)[0]);
  EXPECT_EQ(::GetParent(report), tabs);

  EXPECT_EQ(DoCmd("ReportShowMode", "1"), "");
  // The same window handle is checked before and after, so the test relies on the dialog being
  // moved to another parent, not created anew.
  EXPECT_EQ(::GetParent(report), view);
  EXPECT_FALSE(::IsWindowVisible(tabs));
  // IsWindowVisible also needs visible ancestors, so the report can pass with the tabs hidden only
  // because it is no longer their child.
  EXPECT_TRUE(::IsWindowVisible(report));
  EXPECT_FALSE(::IsWindowVisible(bar));
  CRect inView, viewRect;
  ::GetWindowRect(report, &inView);
  ::GetWindowRect(view, &viewRect);
  // Both rectangles are in screen coordinates; equal means that the report fills the view
  // completely.
  EXPECT_EQ(inView, viewRect);

  EXPECT_EQ(DoCmd("ReportShowMode", "0"), "");
  EXPECT_EQ(::GetParent(report), tabs);
  EXPECT_TRUE(::IsWindowVisible(tabs));
  EXPECT_TRUE(::IsWindowVisible(report));
  EXPECT_TRUE(::IsWindowVisible(bar));
}

TEST_F(QuireEventsTest, ModifiedFlagClearAllAndTheTip) {
  ASSERT_TRUE(Open(SampleExam()));
  // Starting at -1 makes an expected FALSE fail if the call never writes its result.
  BOOL modified = -1;
  m_ctrl.GetProperty(2, VT_BOOL, &modified);
  EXPECT_FALSE(modified);
  ASSERT_EQ(DoCmd("SetReportItemText", "exam_report.description,0,改了"), "1");
  m_ctrl.GetProperty(2, VT_BOOL, &modified);
  EXPECT_TRUE(modified);
  m_ctrl.SetProperty(2, VT_BOOL, FALSE);
  m_ctrl.GetProperty(2, VT_BOOL, &modified);
  EXPECT_FALSE(modified);

  CString classes = "unset";
  m_ctrl.SetProperty(3, VT_BSTR, "CT;MR;;DX");
  m_ctrl.GetProperty(3, VT_BSTR, &classes);
  // The property does not give back what was set: reading it yields an empty text.
  EXPECT_STREQ(classes, "");

  m_ctrl.InvokeHelper(14, DISPATCH_METHOD, VT_EMPTY, nullptr, (const BYTE*)VTS_BSTR, "提示");
  const std::string image =
      "<exam><report_image file_path=\"" + std::string(SAMPLES_DIR) + "/exam/ct_chest_key.png\"/></exam>";
  EXPECT_TRUE(AddImages(image));
  // Cleared, the report is read-only: no images until an examination is opened again.
  m_ctrl.InvokeHelper(7, DISPATCH_METHOD, VT_EMPTY, nullptr, (const BYTE*)VTS_NONE);
  EXPECT_FALSE(AddImages(image));
  m_ctrl.GetProperty(2, VT_BOOL, &modified);
  EXPECT_FALSE(modified);
  ASSERT_TRUE(Open(SampleExam()));
  EXPECT_TRUE(AddImages(image));
}

TEST_F(QuireEventsTest, ShiftHeldWritesEachEventTextIntoTheTemporaryFolder) {
  const std::string temp = quiretest::Scratch() + "/tmp/Quire";
  // A file from an earlier run would pass the checks below, so all three indexes are removed;
  // removing a missing file is no error.
  for (int i = 0; i < 3; ++i) fs::remove(temp + "/TTOnSaveExam" + std::to_string(i) + ".xml");
  const std::string images = "<report_image file_path=\"" + std::string(SAMPLES_DIR) +
                             "/exam/ct_chest_key.png\" index=\"1\"/><report_image index=\"2\"/>";
  ASSERT_TRUE(Open(SampleExam("", images)));
  ui::test::KeyDown(VK_SHIFT);
  DoCmd("SaveReport", "");
  // Released before the assertions, so that a failing one cannot leave the key held.
  ui::test::KeyUp(VK_SHIFT);
  ASSERT_EQ(m_host.Of(1).size(), 1u);
  ASSERT_EQ(m_host.Of(5).size(), 1u);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const std::string file = temp + "/TTOnSaveExam" + std::to_string(i) + ".xml";
    struct stat st {};
    ASSERT_EQ(0, stat(file.c_str(), &st));
    // The mask keeps the permission bits: 0600 lets only the owner read and write the file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // File 0 belongs to event 1 and file 1 to event 5. The event is copied because the vector
    // returned by Of is a temporary.
    const CRecordingHost::Event event = i == 0 ? m_host.Of(1)[0] : m_host.Of(5)[0];
    // The file is in the ANSI code page and the recorded argument in UTF-8, so the file's text is
    // converted before comparing.
    EXPECT_EQ(base::AnsiToUtf8(CString(suitetest::ReadFile(file).c_str())), event.args[0]);
  }
  EXPECT_FALSE(fs::exists(temp + "/TTOnSaveExam2.xml"));
}

// Outside the fixture, so it registers the control and opens COM itself.
TEST(QuireBeforeTheView, MembersGiveTheirFailureValues) {
  std::string error;
  ASSERT_TRUE(quiretest::LoadAndRegister(error)) << error;
  ASSERT_EQ(S_OK, CoInitialize(nullptr));
  {
    IDispatch* plain = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_QuireCtrl, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                     (void**)&plain));
    // The driver takes over the reference and releases it at the end of the inner block, which
    // must come before CoUninitialize.
    COleDispatchDriver ctrl(plain);
    BOOL flag = -1;
    ctrl.GetProperty(2, VT_BOOL, &flag);
    EXPECT_FALSE(flag);
    const std::string exam = Gbk(SampleExam());
    const struct {
      DISPID id;
      const char* what;
    } texts[] = {{17, "OpenExamDoc"}, {19, "AddReportImage"}, {22, "OpenReportDoc"}};
    for (const auto& t : texts) {
      // Set back before each call; otherwise the FALSE of the previous member would hide a result
      // left unwritten.
      flag = -1;
      ctrl.InvokeHelper(t.id, DISPATCH_PROPERTYGET, VT_BOOL, &flag, (const BYTE*)VTS_BSTR, exam.c_str());
      EXPECT_FALSE(flag) << t.what;
    }
    flag = -1;
    ctrl.InvokeHelper(20, DISPATCH_PROPERTYGET, VT_BOOL, &flag, (const BYTE*)VTS_BOOL, TRUE);
    EXPECT_FALSE(flag);
    long number = -1;
    ctrl.InvokeHelper(16, DISPATCH_PROPERTYGET, VT_I4, &number, (const BYTE*)VTS_BSTR, "a.pdf");
    EXPECT_EQ(number, 0);
    number = -1;
    ctrl.InvokeHelper(8, DISPATCH_METHOD, VT_I4, &number, (const BYTE*)VTS_BSTR, "<exam/>");
    EXPECT_EQ(number, 0);
    number = -1;
    ctrl.InvokeHelper(9, DISPATCH_METHOD, VT_I4, &number, (const BYTE*)VTS_BSTR, "http://127.0.0.1:1/v");
    EXPECT_EQ(number, 0);
    CString text = "unset";
    ctrl.InvokeHelper(23, DISPATCH_PROPERTYGET, VT_BSTR, &text, (const BYTE*)(VTS_BSTR VTS_BSTR),
                      "GetReportXml", "");
    EXPECT_STREQ(text, "");
    // Nothing breaks without a view.
    ctrl.InvokeHelper(7, DISPATCH_METHOD, VT_EMPTY, nullptr, (const BYTE*)VTS_NONE);
    // These calls have no result to compare; the check is that the test gets past them.
    ctrl.InvokeHelper(14, DISPATCH_METHOD, VT_EMPTY, nullptr, (const BYTE*)VTS_BSTR, "tip");
    ctrl.SetProperty(2, VT_BOOL, TRUE);
  }
  CoUninitialize();
}

}  // namespace
