// The command line, the message box mapping, the settings helpers, the patient record, the
// database window and the frame's senders inside the test process; report-host is the host.
#include "MainFrameWnd.h"
#include "ReportServices.h"
#include "ProgramFixture.h"
#include "ScrivoApp.h"
#include "ScrivoDoc.h"
#include "ScrivoView.h"

#include <editor/ExamDocument.h>
#include <shell/AdoDatabase.h>
#include <shell/DBWnd.h>
#include <shell/PatientInfo.h>

#include <gtest/gtest.h>

#include <base/AppProfile.h>
#include <base/Path.h>
#include <base/Profile.h>
#include <controls/ControlsTest.h>
#include <ui/MessageLoop.h>
#include <ui/UiTest.h>
#include <ui/Ui.h>

#include <signal.h>
#include <unistd.h>

#include <base/Clock.h>

#include <chrono>
#include <climits>
#include <memory>
#include <thread>

namespace {

ProgramFolder& Folder() { return ProcessProgramFolder(); }

// Feeds the arguments one by one as MFC's command line parsing does: a leading "/" or "-" is cut
// off and reported through `flag`, and the last argument is marked as such.
CReportCommandLineInfo Parse(const std::vector<std::string>& args) {
  CReportCommandLineInfo info;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool flag = a[0] == '/' || a[0] == '-';
    info.ParseParam(flag ? a.c_str() + 1 : a.c_str(), flag, i + 1 == args.size());
  }
  return info;
}

// A key only marks itself as pending; a value goes to the first pending key in the parser's own
// order. With "/uid /ExamNo 123 U7" both keys wait, so 123 goes to the exam number although uid
// was named first.
TEST(ScrivoCommandLine, ValuesFillPendingKeysInTheFixedOrder) {
  struct Case {
    std::vector<std::string> args;
    const char* examNo;
    const char* uid;
    const char* appName;
  } cases[] = {
      {{"/ExamNo", "123", "/uid", "U7"}, "123", "U7", ""},
      {{"/ExamNo", "/uid", "123", "U7"}, "123", "U7", ""},
      {{"/uid", "/ExamNo", "123", "U7"}, "123", "U7", ""},          // order of the keys does not matter
      {{"-EXAMNO", "5", "/AppName", "MG"}, "5", "", "MG"},          // keys ignore case, "-" as "/"
      {{"/HideTemplate", "9", "/uid", "u"}, "", "u", ""},           // HideTemplate takes no value
      {{"stray", "/Nonsense", "x", "/uid", "u"}, "", "u", ""},      // values with nothing pending are dropped
      {{"/uid", "/AppName", "/uid", "a", "b", "c"}, "", "a", "b"},  // a key pending twice is filled once
  };
  for (const Case& c : cases) {
    CReportCommandLineInfo info = Parse(c.args);
    EXPECT_EQ(info.strExamNo, c.examNo) << c.args[0];
    EXPECT_EQ(info.strUid, c.uid) << c.args[0];
    EXPECT_EQ(info.strAppName, c.appName) << c.args[0];
  }
  // Eleven keys wait for a value and eleven values follow in the parser's order. HideTemplate and
  // AllowPrint stand among the keys but take none; if either did, the values after it would move
  // to the wrong keys.
  CReportCommandLineInfo all = Parse({"/rpt",
                                      "/rps",
                                      "/ExamClass",
                                      "/ExamSubClass",
                                      "/RPTModeDir",
                                      "/RPTImageWidth",
                                      "/ExamClassArray",
                                      "/GrantMode",
                                      "/CertType",
                                      "/EMReport",
                                      "/Xml",
                                      "/HideTemplate",
                                      "/AllowPrint",
                                      "r1",
                                      "r2",
                                      "CT",
                                      "HEAD",
                                      "d:\\modes",
                                      "640",
                                      "CT;MR",
                                      "2",
                                      "3",
                                      "1",
                                      "<exam/>"});
  EXPECT_TRUE(all.bRpt && all.strRpt == "r1");
  EXPECT_TRUE(all.bRps && all.strRps == "r2");
  EXPECT_EQ(all.strExamClass, "CT");
  EXPECT_EQ(all.strExamSubClass, "HEAD");
  EXPECT_EQ(all.strRPTModeDir, "d:\\modes");
  EXPECT_EQ(all.nRPTImageWidth, 640);
  EXPECT_EQ(all.strExamClassArray, "CT;MR");
  EXPECT_EQ(all.nGrantMode, 2);
  EXPECT_EQ(all.nCertType, 3);
  EXPECT_EQ(all.nEMReport, 1);
  EXPECT_TRUE(all.bXml && all.strXml == "<exam/>");
  EXPECT_FALSE(all.bShowTemplate);
  EXPECT_TRUE(all.bAllowPrint);
  // A stray value changes nothing, so these are the defaults a start without keys gets.
  CReportCommandLineInfo none = Parse({"x"});
  EXPECT_EQ(none.nRPTImageWidth, 512);
  EXPECT_EQ(none.nGrantMode, -1);
  EXPECT_TRUE(none.bShowTemplate);
}

TEST(ScrivoCommandLine, UrlFormsGiveTheParameterString) {
  ProgramFolder& folder = Folder();
  struct Case {
    std::string raw;
    const char* xml;
  } cases[] = {
      {"quire://<exam a=\"1\"/>", "<exam a=\"1\"/>"},
      {"\"QUIRE://<exam/>\"", "<exam/>"},
      {"Quire://", ""},
      {"quir://<exam/>", nullptr},
      {"vqfile://" + folder.Root() + "/missing.xml", nullptr},
  };
  for (const Case& c : cases) {
    CReportCommandLineInfo info;
    CScrivoApp::ApplyUrlForms(c.raw.c_str(), info);
    EXPECT_EQ(info.bXml, c.xml ? TRUE : FALSE) << c.raw;
    if (!c.xml) continue;
    EXPECT_EQ(info.strXml, c.xml) << c.raw;
    // A URL start also counts as having an exam number and hides the templates, even when the text
    // after the scheme is empty.
    EXPECT_TRUE(info.bExamNo);
    EXPECT_FALSE(info.bShowTemplate);
  }
  folder.WriteFile(folder.Root() + "/exam.xml", "<exam><exam_master exam_no=\"9\"/></exam>");
  CReportCommandLineInfo info;
  CScrivoApp::ApplyUrlForms(("vqfile://" + folder.Root() + "/exam.xml").c_str(), info);
  EXPECT_TRUE(info.bXml);
  EXPECT_NE(info.strXml.Find("exam_no=\"9\""), -1) << (LPCTSTR)info.strXml;
}

// The caption holds the title and the button texts, split at "|". The texts fill the button slots
// from index 2 downwards, so "T|A|B|C" puts A in slot 2, B in slot 1 and C in slot 0.
TEST(ScrivoMsgBox, FlagsChooseButtonsAndTexts) {
  MsgBoxSetup s = CScrivoApp::MakeMsgBoxSetup("t", "T|A|B|C", 7, 10, 1);
  EXPECT_EQ(s.nButtons, 3);
  EXPECT_EQ(s.strTitle, "T");
  EXPECT_EQ(s.strButton[0], "C");
  EXPECT_EQ(s.strButton[1], "B");
  EXPECT_EQ(s.strButton[2], "A");
  EXPECT_EQ(s.nCountdown, 10);
  EXPECT_EQ(s.nDefault, 1);
  s = CScrivoApp::MakeMsgBoxSetup("t", "T|A", 5, 0, 0);
  // With a single text only slot 2 is filled and slot 0 stays empty, so a reader of the slots must
  // not expect the first one to be set.
  EXPECT_EQ(s.strButton[2], "A");
  EXPECT_EQ(s.strButton[0], "");
  // Without "|" the whole caption is the title, and the flag picks the fixed texts: 3 gives
  // positive and negative, 4 gives yes and no.
  s = CScrivoApp::MakeMsgBoxSetup("t", "cap", 3, 0, 0);
  EXPECT_EQ(s.nButtons, 2);
  EXPECT_EQ(s.strButton[0], "阳性");
  EXPECT_EQ(s.strButton[1], "阴性");
  s = CScrivoApp::MakeMsgBoxSetup("t", "cap", 4, 0, 0);
  EXPECT_EQ(s.strButton[0], "是");
  EXPECT_EQ(s.strButton[1], "否");
  s = CScrivoApp::MakeMsgBoxSetup("t", "cap", 0, 0, 0);
  EXPECT_EQ(s.nButtons, 1);
  s = CScrivoApp::MakeMsgBoxSetup("t", "cap", 8, 0, 0);
  EXPECT_EQ(s.nButtons, 2);
  EXPECT_EQ(s.strTitle, "cap");
}

TEST(ScrivoSettingsHelpers, ReporterNamesAndClasses) {
  // Names are joined from the last argument to the first and empty ones are skipped. A second name
  // equal to the first drops out when another name is left, which gives "Wang", but stands when it
  // is the only one, which gives "Li".
  EXPECT_EQ(CScrivoApp::JoinReporterNames("Li", "Li", "", "Wang"), "Wang");
  EXPECT_EQ(CScrivoApp::JoinReporterNames("Li", "Li", "", ""), "Li");
  EXPECT_EQ(CScrivoApp::JoinReporterNames("", "Zhao", "Qian", "Sun"), "Sun Qian Zhao");
  // The name is handed back for status "4" and withheld for "3".
  EXPECT_EQ(CScrivoApp::GetLastReporter("4", "Li"), "Li");
  EXPECT_EQ(CScrivoApp::GetLastReporter("3", "Li"), "");
  CScrivoApp app;
  // Empty parts are not counted: "CT;;MR;" splits into four pieces, of which two hold text, so MR
  // sits at index 1.
  EXPECT_EQ(app.SetExamClassArray("CT;;MR;"), 2);
  EXPECT_EQ(app.m_arrExamClass[1], "MR");
  app.NoteActivity();
  EXPECT_EQ(app.GetIdleSeconds(), 0);
}

// The report library's callbacks call the settings that filled them; settings that go take them
// back, so a later log line or message box of the library reaches no freed object.
TEST(ScrivoSettingsHelpers, SettingsThatGoTakeTheirCallbacksBack) {
  {
    CScrivoApp app;
    app.FillReportProgram();
    EXPECT_TRUE(GetReportProgram().writeLog);
    EXPECT_TRUE(GetReportProgram().showMsgBox);
    {
      CScrivoApp other;  // made later, never filled the library: its going changes nothing
    }
    EXPECT_TRUE(GetReportProgram().writeLog);
  }
  // The report program's settings are global and outlive `app`, so what its destructor left in
  // them can be read here.
  const CReportProgram& p = GetReportProgram();
  EXPECT_FALSE(p.writeLog);
  EXPECT_FALSE(p.showMsgBox);
  EXPECT_FALSE(p.saveSpecialChars);
  EXPECT_FALSE(p.savePasteSettings);
}

// Covers both directions: an empty record written as XML can be read back, and XML from outside is
// accepted with names in any case.
TEST(ScrivoPatientInfo, XmlFormAndValues) {
  CPatientInfo fresh;
  // Even an empty record writes its standard attributes, so a reader finds each name with an empty
  // value instead of a gap.
  CString xml = fresh.GetXml(false);
  CPatientInfo back;
  ASSERT_TRUE(back.SetXml(xml)) << (LPCTSTR)xml;
  EXPECT_EQ(back.m_strPatientSource, "0");
  for (const char* name : {"exam_no", "pat_id", "patient_id", "name", "sex", "birthday", "patient_source",
                           "visit_id", "inpatient_no", "outpatient_no"})
    EXPECT_NE(xml.Find(CString(name) + "=\""), -1) << name;
  CPatientInfo withUser;
  // `SetValue` returns the XML with the new attribute next to the standard ones; nothing has to be
  // loaded first.
  CString user = withUser.SetValue("UserID", "U1");
  EXPECT_NE(user.Find("UserID=\"U1\""), -1);
  EXPECT_NE(user.Find("exam_no=\"\""), -1);

  CPatientInfo p;
  EXPECT_TRUE(p.SetXml("<EXAM><Exam_Master EXAM_NO=\"E1\" name=\"张三\" extra=\"x\"/></EXAM>"));
  EXPECT_EQ(p.m_strExamNo, "E1");
  EXPECT_EQ(p.m_strName, "张三");
  // The XML names no patient source, so the record falls back to "0", the same value a fresh
  // record reads back.
  EXPECT_EQ(p.m_strPatientSource, "0");
  // A failed load must also clear what the earlier one left: E1 is gone afterwards, so values of
  // the previous patient cannot be taken for the new one.
  EXPECT_FALSE(p.SetXml("<exam><other/></exam>"));
  EXPECT_TRUE(p.m_strExamNo.IsEmpty());
  EXPECT_FALSE(p.SetXml("not xml"));
  EXPECT_TRUE(p.m_strXml.IsEmpty());
}

// A top-level window with the property report-host looks for, and the database window under it.
class HostedFrame : public ::testing::Test {
 protected:
  // The property is the mark by which report-host finds this window among the others; its value
  // only has to be non-null. A failed assertion here keeps the test body from running.
  void SetUp() override {
    ASSERT_TRUE(frame.CreateEx(0, AfxRegisterWndClass(0), "frame", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200,
                               nullptr, nullptr));
    frame.SetProp("scrivo-test", (HANDLE)1);
    ASSERT_TRUE(db.Create(&frame));
  }
  void TearDown() override {
    // The host goes first, while the windows it sends to still exist; then the child window goes
    // before its parent.
    host.Kill();
    db.DestroyWindow();
    frame.DestroyWindow();
  }
  // Starts report-host on this frame and waits until it made itself the database host.
  void StartHost(const std::string& answers, const std::vector<std::string>& more,
                 const char* prop = "scrivo-test", CDBWnd* target = nullptr) {
    // A test that opens a real main frame passes that frame's own database window here, together
    // with the property set on the frame.
    CDBWnd& dbWnd = target ? *target : db;
    // Each answer line holds a message code and the number to return for it. A further code and
    // text are sent back before that number is returned, with {token} replaced by the token of the
    // query.
    folder.WriteFile(folder.Root() + "/answers", answers);
    std::vector<std::string> args{"--prop", prop,   "--answers", folder.Root() + "/answers",
                                  "db",     "6000", "@self"};
    args.insert(args.end(), more.begin(), more.end());
    host = folder.Start(REPORT_HOST_PATH, args);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The host announces itself by a message to this thread's window, so the loop has to pump; a
    // plain sleep would leave the host waiting until the deadline.
    while (!dbWnd.GetHostWnd() && std::chrono::steady_clock::now() < end) {
      ui::PumpPendingMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(dbWnd.GetHostWnd()) << host.output;
  }
  // Shared by all tests of the process, so each `StartHost` writes its answers over those of the
  // test before.
  ProgramFolder& folder = Folder();
  CWnd frame;
  CDBWnd db;
  ProgramRun host;
};

TEST_F(HostedFrame, QueryRepliedDuringTheWaitGivesItsRows) {
  // The host sends two rows while `RunSQL` is still waiting for the return of its own message, so
  // the reply arrives nested inside the send.
  StartHost(
      "8000 1 8500 {token};<r><Item sysdate=\"2026-01-02\" n=\"1\"/><Item SYSDATE=\"x\" n=\"2\"/></r>\n",
      {"wait", "5000"});
  CString reply;
  EXPECT_EQ(db.RunSQL("select sysdate from dual", -1, &reply, 5000), 1);
  ASSERT_FALSE(db.GetIsEof());
  // Column names ignore case: the first row spells it "sysdate", the second "SYSDATE".
  EXPECT_EQ(db.GetValue("SYSDATE"), "2026-01-02");
  EXPECT_EQ(db.MoveNext(), 1);
  EXPECT_EQ(db.GetValue("n"), "2");
  // Stepping past the last of the two rows gives 0 and sets the end mark; `MoveFirst` makes the
  // rows readable again without a new query.
  EXPECT_EQ(db.MoveNext(), 0);
  EXPECT_TRUE(db.GetIsEof());
  EXPECT_EQ(db.MoveFirst(), 1);
  EXPECT_EQ(db.GetValue("n"), "1");
  // The host's line may still be on its way through the pipe; waiting for it fills `host.output`
  // before the search below.
  host.WaitForText("got 8000 ");
  EXPECT_NE(host.output.find(";1;-1;select sysdate from dual"), std::string::npos) << host.output;
}

TEST_F(HostedFrame, UnansweredQueryTimesOutAndALateReplyIsRefused) {
  // The host accepts the query with 1 but never sends rows, so the 300 ms of `RunSQL` run out and
  // the reply text says that the query timed out.
  StartHost("8000 1\n", {"wait", "5000"});
  CString reply;
  EXPECT_NE(db.RunSQL("select 1", -1, &reply, 300), 0);
  EXPECT_EQ(reply, "查询超时");
  EXPECT_TRUE(db.GetIsEof());
  // The token of the finished query names nothing now; token 0 is taken and ignored.
  auto send = [&](unsigned code, const char* text) {
    // The length leaves out the terminating zero, so the receiving window has to go by the count
    // and not by a terminator.
    COPYDATASTRUCT cds{code, (DWORD)strlen(text), (PVOID)text};
    return ::SendMessage(db.m_hWnd, WM_COPYDATA, 0, (LPARAM)&cds);
  };
  EXPECT_EQ(send(CDS_DB_REPLY, "1;<r><Item a=\"1\"/></r>"), 0);
  EXPECT_EQ(send(CDS_DB_REPLY, "0;<r/>"), 1);
  // A reply must have the form token, semicolon, text; without the semicolon it is refused with 0.
  EXPECT_EQ(send(CDS_DB_REPLY, "no separator"), 0);
  // Empty entries between semicolons are skipped, so "a;;b;" gives two grants.
  EXPECT_EQ(send(CDS_DB_GRANTS, "a;;b;"), 1);
  ASSERT_EQ(db.GetGrantList().GetSize(), 2);
  EXPECT_EQ(db.GetGrantList()[1], "b");
  EXPECT_EQ(send(CDS_DB_USERID, "U9"), 1);
  EXPECT_EQ(db.GetUserID(), "U9");
}

TEST_F(HostedFrame, QueryWithoutHostSendsNothing) {
  CDBWnd lone;
  ASSERT_TRUE(lone.Create(&frame));
  // 0 means that nothing was sent, either for lack of a host or because the statement is empty. A
  // query that was sent and ran out of time gives another value.
  EXPECT_EQ(lone.RunSQL("select 1"), 0);
  EXPECT_EQ(lone.RunSQL(""), 0);
}

// The callback is a plain function without a context pointer for the test, so it reports through
// globals; the test resets the counter before its first command.
int g_order[4];
int g_calls = 0;
void Record(int id, CPatientInfo* info, CWnd*) {
  // Only the first four ids are stored, while the counter goes on, so surplus calls show up as a
  // wrong count instead of a write past the array.
  if (g_calls < 4) g_order[g_calls] = id;
  ++g_calls;
  EXPECT_EQ(info->m_strExamNo, id == 1 ? "A" : "B");
}

TEST_F(HostedFrame, QueuedCommandsRunOnePerTickOldestFirst) {
  // The commands are sent to the window directly, without a host process. Each is accepted at once
  // and runs later, while messages are pumped.
  db.SetCallback(Record, &frame);
  auto send = [&](const char* text) {
    COPYDATASTRUCT cds{CDS_DB_COMMAND, (DWORD)strlen(text), (PVOID)text};
    return ::SendMessage(db.m_hWnd, WM_COPYDATA, 0, (LPARAM)&cds);
  };
  g_calls = 0;
  EXPECT_EQ(send("1;<exam><exam_master exam_no=\"A\"/></exam>"), 1);
  EXPECT_EQ(send("2;<exam><exam_master exam_no=\"B\"/></exam>"), 1);
  // This command and the next are accepted with 1 but never reach the callback: one has no
  // exam_master element, the other no semicolon after an id. The call count therefore stays at 2.
  EXPECT_EQ(send("3;<exam><none/></exam>"), 1);
  EXPECT_EQ(send("no separator"), 1);
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Pumping until the queue is empty, not just until two calls came, gives an unwanted third call
  // the chance to show.
  while (db.GetPendingCommands() && std::chrono::steady_clock::now() < end) {
    ui::PumpPendingMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(g_calls, 2);
  EXPECT_EQ(g_order[0], 1);
  EXPECT_EQ(g_order[1], 2);
}

TEST_F(HostedFrame, SignatureSaveReadsTheErrorSentDuringTheWait) {
  CScrivoApp app;
  // Made with `new` and not deleted here, because an MFC frame window frees itself when it is
  // destroyed.
  CMainFrameWnd* main = new CMainFrameWnd;
  ASSERT_TRUE(main->LoadFrame("main"));
  main->SetProp("scrivo-main", (HANDLE)1);
  // For code 27 the host first sends code 99 with an error text and then returns 0, so the frame
  // receives the error while it is still inside its send. Codes 36 and 6 just return 5 and 6.
  StartHost("27 0 99 -1,证书无效\n36 5\n6 6\n", {"wait", "8000"}, "scrivo-main", &main->m_dbWnd);
  // The senders use this handle, which the test fills from the host that registered with the
  // database window.
  main->m_hHostWnd = main->m_dbWnd.GetHostWnd();
  EXPECT_EQ(main->DoSaveSign("<exam/>", TRUE), 0);
  // Only the part after the comma of "-1,..." is kept as the error text.
  EXPECT_EQ(main->m_strLastError, "证书无效");
  EXPECT_EQ(main->SendTempSave("t"), 5);
  // Empty text gives 0 although the host would answer 5 to this code.
  EXPECT_EQ(main->SendTempSave(""), 0);
  EXPECT_EQ(main->SendPatientInfo("p"), 6);
  // From here on the codes have no line in the answers file, and the host returns 1 for them.
  EXPECT_EQ(main->SendApplyCommand("CmdApply", 3), 1);
  EXPECT_EQ(main->SaveImageViewStatus("a", 2, "b"), 1);
  EXPECT_EQ(main->ShowImageViewStatus(4, "s"), 1);
  EXPECT_EQ(main->ShowFavoriteTemplate(), 1);
  EXPECT_EQ(main->ShowReportTrace("E1"), 1);
  EXPECT_EQ(main->SendHostText28("h"), 1);
  EXPECT_EQ(main->ReturnToHost("bye"), 1);
  // The host prints messages in the order they arrive, so once this last one is there the lines
  // searched for below are in the output too.
  EXPECT_TRUE(host.WaitForText("got 8 bye"));
  for (const char* line : {"got 27 <exam/>", "back 99 1", "got 36 t", "got 6 p", "got 30 CmdApply,3",
                           "got 31 a,2,b", "got 32 4,s", "got 18 \n", "got 20 E1", "got 28 h"})
    EXPECT_NE(host.output.find(line), std::string::npos) << line << "\n" << host.output;
  host.Kill();
  // The host is gone: the sender answers 0 without waiting for it.
  EXPECT_EQ(main->SendTempSave("t"), 0);
  // Without a host handle the sender gives up at once with the same 0.
  main->m_hHostWnd = nullptr;
  EXPECT_EQ(main->DoSaveSign("<exam/>", TRUE), 0);
  main->DestroyWindow();
}

}  // namespace

namespace {

// The application with its settings file in a folder of the test's own.
class ScrivoAppInFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is shared by the process, so a settings file left by an earlier test must go
    // before this one reads its defaults.
    unlink((folder.AppDir() + "/Scrivo.ini").c_str());
    app.m_strAppPath = folder.AppDir().c_str();
    app.m_strIniPath = (folder.AppDir() + "/Scrivo.ini").c_str();
    app.SetRegistryKey("LemSoft");
  }
  // A main frame with its view, as the program makes them.
  CMainFrameWnd* OpenFrame() {
    // The template is a member because the document and frame it makes refer to it while they are
    // open; a local one would be gone when this method returns.
    m_template = std::make_unique<CSingleDocTemplate>(
        128, [] { return (CDocument*)new CScrivoDoc; }, [] { return (CFrameWnd*)new CMainFrameWnd; },
        [] { return (CView*)new CScrivoView; });
    return (CMainFrameWnd*)m_template->OpenNewDocument("frame");
  }
  ProgramFolder& folder = Folder();
  CScrivoApp app;
  std::unique_ptr<CSingleDocTemplate> m_template;
};

TEST_F(ScrivoAppInFolder, SettingsDialogStoresSwatchColourAndFontSize) {
  app.LoadSettings();
  // Answers the colour dialog that the click below opens from within the settings dialog; it has
  // to be queued beforehand.
  ui::test::AnswerDialog(ui::test::DialogAnswer{IDOK, "", "", 0, 0, 0, 1, RGB(10, 20, 30), {}});
  // `DoModal` does not return before the dialog ends, so the steps are registered first and run
  // from inside it.
  ui::test::ScriptDialog([](CDialog& dlg) {
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(1017, BN_CLICKED), (LPARAM)dlg.GetDlgItem(1017)->m_hWnd);
    dlg.SetDlgItemText(1015, "abc");
    dlg.SendMessage(WM_COMMAND, IDOK, 0);
  });
  CDlgSettings dlg;
  EXPECT_EQ(dlg.DoModal(), IDOK);
  // Control 1017 is the swatch of colour 1 alone; colour 0 keeps its default.
  EXPECT_EQ(app.m_crTemplateColor[1], RGB(10, 20, 30));
  EXPECT_EQ(app.m_crTemplateColor[0], RGB(0, 200, 0));
  // The text "abc" is not a number and is stored as size 0.
  EXPECT_EQ(app.m_nTemplateFontSize, 0);
  // Settings reach their file when the program goes idle; the test reads the file now.
  ASSERT_TRUE(base::FlushProfileWrites());
  std::string ini = folder.ReadFile(folder.AppDir() + "/Scrivo.ini");
  EXPECT_NE(ini.find("TemplateColor_1=(10,20,30)"), std::string::npos) << ini;
  EXPECT_NE(ini.find("FontSize=0"), std::string::npos) << ini;

  // Cancel keeps everything.
  ui::test::ScriptDialog([](CDialog& dlg) {
    dlg.SetDlgItemText(1015, "14");
    dlg.SendMessage(WM_COMMAND, IDCANCEL, 0);
  });
  CDlgSettings again;
  again.DoModal();
  EXPECT_EQ(app.m_nTemplateFontSize, 0);
}

TEST_F(ScrivoAppInFolder, UserLockWindowIgnoresEscapeAndEndsOnlyByTheFrame) {
  bool stillOpen = false;
  // IDCANCEL is what Escape sends and IDOK what Enter sends. Neither may close the lock; only a
  // direct `EndDialog`, as the frame would call it, does. The state is noted before that call
  // because the window is gone afterwards.
  ui::test::ScriptDialog([&](CDialog& dlg) {
    dlg.SendMessage(WM_COMMAND, IDCANCEL, 0);
    dlg.SendMessage(WM_COMMAND, IDOK, 0);
    stillOpen = ::IsWindow(dlg.m_hWnd) && dlg.IsWindowVisible();
    dlg.EndDialog(IDOK);
  });
  CDlgUserLock lock;
  EXPECT_EQ(lock.DoModal(), IDOK);
  EXPECT_TRUE(stillOpen);
}

TEST_F(ScrivoAppInFolder, PathsLogAndRelativeSettings) {
  folder.WriteFile(
      folder.AppDir() + "/Scrivo.ini",
      "[Config]\r\nLogLevel=1\r\nReportExamItemShortDict=dict\\short.txt\r\nHisInfoDLL=his\\HisInfo.dll\r\n"
      "[ReportHistory]\r\nApp=c:\\x\\y.exe\r\n[PatientInfo]\r\nApp=\\\\srv\\share\\p.exe\r\n"
      "[Print]\r\nPDFPrinterName=VqPacsPDF\r\n[Template]\r\nDBPassword=secret\r\n");
  app.LoadSettings();
  // A relative path gets the program folder in front, while a path with a drive letter or a
  // "\\\\server" start is taken as it stands.
  EXPECT_EQ(app.m_strReportExamItemShortDict, app.m_strAppPath + "\\dict\\short.txt");
  EXPECT_EQ(app.m_strHistoryApp, "c:\\x\\y.exe");
  EXPECT_EQ(app.m_strPatInfoApp, "\\\\srv\\share\\p.exe");
  // The plug-in keeps its whole name below the program folder; its folder stays off PATH.
  EXPECT_EQ(app.m_strHisInfoDLL, "his\\HisInfo.dll");
  EXPECT_EQ(std::string(getenv("PATH")).find(folder.AppDir() + "\\his"), std::string::npos);
  // The printer name given in the file is dropped on loading.
  EXPECT_TRUE(app.m_strPDFPrinterName.IsEmpty());
  EXPECT_EQ(app.m_strTemplateDBPassword, "secret");
  // The file has no such key, so the built-in default applies; the check below makes sure that
  // loading does not write it into the file.
  EXPECT_EQ(app.m_strWebDBKey, CAdoDatabase::kDefaultWebDBKey);
  ASSERT_TRUE(base::FlushProfileWrites());
  std::string ini = folder.ReadFile(folder.AppDir() + "/Scrivo.ini");
  EXPECT_EQ(ini.find("WebDBKey"), std::string::npos) << "a secret is not written back";
  EXPECT_NE(ini.find("HisInfoDLL=his\\HisInfo.dll"), std::string::npos);
  app.WriteLog("one");
  app.WriteLogF("two %d", 2);
  // The log path is kept in Windows form and has to be mapped to a real file name before it can be
  // opened here.
  std::string log = folder.ReadFile(base::MapPath((LPCTSTR)app.m_strLogPath));
  ASSERT_NE(log.find(" one\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" two 2\n"), std::string::npos);
  // The template password was loaded as a setting just before, so this guards against settings
  // being logged in clear text.
  EXPECT_EQ(log.find("secret"), std::string::npos);
  // "YYYYMMDD_hhmmss text"
  EXPECT_EQ(log[8], '_');
  // Eight digits of date fill positions 0 to 7, the underscore is at 8, six digits of time fill 9
  // to 14, and the text starts after the space at 15.
  EXPECT_EQ(log[15], ' ');
  std::string longText(9000, 'x');
  app.WriteLogF("%s", longText.c_str());
  log = folder.ReadFile(base::MapPath((LPCTSTR)app.m_strLogPath));
  EXPECT_NE(log.find(std::string(8191, 'x') + "\n"), std::string::npos);
}

TEST_F(ScrivoAppInFolder, PageCommandsThroughTheFrameReachTheMainReport) {
  CMainFrameWnd* frame = OpenFrame();
  ASSERT_TRUE(frame);
  CScrivoView* view = frame->GetReportView();
  ASSERT_TRUE(view);
  // The exam is put straight into the main report's XML, so no host or database is needed for the
  // page to answer.
  ASSERT_TRUE(view->m_dlgReport.m_xmlExam.Load_XML("<exam><exam_master exam_no=\"E5\"/></exam>"));
  struct Case {
    const char* command;
    const char* param;
    std::string answer;
  } cases[] = {
      {"2,GetReport", "", "exam_no=\"E5\""},  // the number in front is the calling view's
      {"GetReport", nullptr, "exam_no=\"E5\""},
      {"NoSuchWord", "x", ""},
      {nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command ? c.command : "(none)");
    // The answer comes back as a pointer to a `CString` that now belongs to the caller, or null
    // when the command is unknown or missing; hence the `delete` at the end, which accepts null.
    auto* answer = (CString*)frame->SendMessage(WM_JSFUN, (WPARAM)c.command, (LPARAM)c.param);
    if (c.answer.empty()) {
      EXPECT_EQ(answer, nullptr);
    } else {
      ASSERT_TRUE(answer);
      EXPECT_NE(std::string(*answer).find(c.answer), std::string::npos) << answer->GetString();
    }
    delete answer;
  }
  frame->DestroyWindow();
}

TEST_F(ScrivoAppInFolder, ViewTabsAndTemplatePaneWidth) {
  CMainFrameWnd* frame = OpenFrame();
  ASSERT_TRUE(frame);
  CScrivoView* view = frame->GetReportView();
  ASSERT_TRUE(view);
  // The frame needs a real size, or the widths compared at the end would say nothing.
  frame->MoveWindow(0, 0, 1000, 700);
  EXPECT_EQ(view->m_tabView.m_arrTabs.size(), 1u);
  // The main report's tab cannot be closed, neither by itself nor by `CloseExtraTabs`, so one tab
  // always remains.
  EXPECT_FALSE(view->CloseReportTab(&view->m_dlgReport));
  view->CloseExtraTabs();
  EXPECT_EQ(view->m_tabView.m_arrTabs.size(), 1u);
  TabPage tab;
  // Adding the same page twice makes two tabs: one plus two gives the three counted below.
  EXPECT_TRUE(view->AddReferenceReport(&tab));
  EXPECT_TRUE(view->AddReferenceReport(&tab));
  EXPECT_EQ(view->m_tabView.m_arrTabs.size(), 3u);
  view->CloseExtraTabs();
  EXPECT_EQ(view->m_tabView.m_arrTabs.size(), 1u);
  EXPECT_EQ(view->FindExamTabByKey(""), -1);
  ASSERT_TRUE(view->GetAuxReport());
  // The second page is made once and then reused, and it stays hidden until something shows it.
  EXPECT_EQ(view->GetAuxReport(), view->GetAuxReport());
  EXPECT_FALSE(view->GetAuxReport()->IsWindowVisible());

  view->ShowTemplate(TRUE);
  // Showing the pane stores its width. The fallback of 0 in this read tells a stored 400 from a
  // missing entry.
  EXPECT_EQ(base::GetProfileInt("RPT", "TemplateWidth", 0), 400u);
  // The pane is the frame's template panel; without a template database it stays empty.
  EXPECT_EQ(view->m_pTemplatePane, &frame->m_templateHolder.Get());
  EXPECT_EQ(frame->m_templateHolder.GetSafeHwnd(), view->m_pTemplatePane->m_hWnd);
  EXPECT_EQ(frame->InitTemplate("肝", 0), 0);
  CRect tabs;
  view->m_tabView.GetWindowRect(&tabs);
  view->ShowTemplate(FALSE);
  // Measured again with the pane hidden: the tabs must take over its space, while the stored width
  // stays at 400 for the next time it is shown.
  CRect whole;
  view->m_tabView.GetWindowRect(&whole);
  EXPECT_GT(whole.Width(), tabs.Width());
  EXPECT_EQ(base::GetProfileInt("RPT", "TemplateWidth", 0), 400u);
  frame->DestroyWindow();
}

}  // namespace

namespace {

TEST_F(ScrivoAppInFolder, IdleSecondsAndTheLogFollowTheClock) {
  // Replaces the clock until the end of the scope, so the test can move the time without waiting.
  base::ScopedTestClock clock;
  SYSTEMTIME late{};
  late.wYear = 2026, late.wMonth = 3, late.wDay = 4, late.wHour = 23, late.wMinute = 59, late.wSecond = 58;
  base::TestClock::SetLocalTime(late);
  app.NoteActivity();
  EXPECT_EQ(app.GetIdleSeconds(), 0);
  // 86,401,000 ms are one day and one second. A count built from the time of day alone would give
  // 1 here instead of 86401.
  base::TestClock::Advance(86401000);
  EXPECT_EQ(app.GetIdleSeconds(), 86401);
  CScrivoApp fresh;
  EXPECT_EQ(fresh.GetIdleSeconds(), INT_MAX);  // from the zero date: more than an int holds

  // The clock goes back before the settings are loaded, since the log file takes its name from the
  // date at that moment.
  base::TestClock::SetLocalTime(late);
  folder.WriteFile(folder.AppDir() + "/Scrivo.ini", "[Config]\r\nLogLevel=1\r\n");
  app.LoadSettings();
  EXPECT_NE(app.m_strLogPath.Find("Scrivo_20260304.log"), -1) << (LPCTSTR)app.m_strLogPath;
  app.WriteLog("a");
  app.WriteLog("b");
  // Three seconds after 23:59:58 it is 00:00:01 of the next day. The line carries the new date but
  // still goes to the file named after the old one.
  base::TestClock::Advance(3000);
  app.WriteLog("c");
  std::string log = folder.ReadFile(base::MapPath((LPCTSTR)app.m_strLogPath));
  EXPECT_NE(log.find("20260304_235958 a\n20260304_235958 b\n20260305_000001 c\n"), std::string::npos) << log;
}

}  // namespace

namespace {

// Signing from a report page of the frame's view, with report-host as the hospital system: it
// answers code 27 with an id, refuses with code 99 during the wait, or does not answer at all.
class SignThroughHost : public ::testing::Test {
 protected:
  void SetUp() override {
    CReportProgram& p = GetReportProgram();
    // The report settings are global, so they start from their defaults and keep nothing of an
    // earlier test.
    p = CReportProgram();
    app.m_strAppPath = folder.AppDir().c_str();
    app.m_strIniPath = (folder.AppDir() + "/Scrivo.ini").c_str();
    p.strAppPath = app.m_strAppPath;
    stReportMode mode;
    // The smallest form that can be signed: one page with a fixed title and one field bound to the
    // report's description.
    mode.strLocalDir =
        "<REPORT NAME=\"签名\"><PAPER BORDER=\"10\" COUNT=\"1\" DEFAULT_COUNT=\"1\" "
        "MAX_COUNT=\"1\">(0,0,766,1112)"
        "</PAPER><ITEMCOUNT>2</ITEMCOUNT><ITEM_0><NAME>title</NAME><TYPE>1</TYPE><PAGEINDEX>1</PAGEINDEX>"
        "<POSITION>(40,40,400,80)</POSITION><TEXT>签名报告单</TEXT></ITEM_0><ITEM_1>"
        "<NAME>exam_report.description</NAME><TYPE>2</TYPE><PAGEINDEX>1</"
        "PAGEINDEX><POSITION>(40,100,400,300)</POSITION></ITEM_1></REPORT>";
    p.arrReportModes = {mode};
    // The services must be in place before the frame opens, because its report page works through
    // them.
    CReportSettings::FillFrameServices(p);
    FillReportServices(app, p);
    frame = (CMainFrameWnd*)tmpl.OpenNewDocument("frame");
    ASSERT_TRUE(frame);
    app.m_pMainWnd = frame;
    frame->SetProp("scrivo-sign", (HANDLE)1);
  }
  void TearDown() override {
    host.Kill();
    // `SetUp` may have failed before there was a frame.
    if (frame) frame->DestroyWindow();
    app.m_pMainWnd = nullptr;
    // Drops the callbacks that refer to `app` before `app` itself is destroyed.
    GetReportProgram() = CReportProgram();
  }
  void StartHost(const std::string& answers) {
    host.Kill();
    // Signing asks the database for the time, so each host gets the answer to that query ahead of
    // the test's own lines.
    folder.WriteFile(folder.Root() + "/sign-answers",
                     "8000 1 8500 {token};<r><Item sysdate=\"2026-07-08 09:10:11\"/></r>\n" + answers);
    host =
        folder.Start(REPORT_HOST_PATH, {"--prop", "scrivo-sign", "--answers", folder.Root() + "/sign-answers",
                                        "db", "6000", "@self", "wait", "20000"});
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!frame->m_dbWnd.GetHostWnd() && std::chrono::steady_clock::now() < end) {
      ui::PumpPendingMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(frame->m_dbWnd.GetHostWnd()) << host.output;
    frame->m_hHostWnd = frame->m_dbWnd.GetHostWnd();
  }
  CDlgReport& OpenPage() {
    CDlgReport& page = frame->GetReportView()->m_dlgReport;
    // The new signature picture is NEW and the stored one OLD, so the field shows afterwards
    // whether signing took effect or was rolled back.
    folio::XML_PARSER xml;
    xml.Load_XML(
        "<exam><exam_master exam_no=\"S1\" last_report_u_id=\"U1\"/><exam_report description=\"所见\"/>"
        "<user_cert cert_id=\"C\" db_user=\"U1\" sign_pic=\"NEW\"/><report_sign sign_pic=\"OLD\"/>"
        "<info CanEdit=\"1\"/></exam>");
    page.OpenExam(xml);
    return page;
  }
  std::string LastMessage() {
    const auto shown = ui::test::ShownMessageBoxes();
    return shown.empty() ? std::string() : std::string(shown.back().text);
  }

  ProgramFolder& folder = Folder();
  CScrivoApp app;
  CSingleDocTemplate tmpl{128, [] { return (CDocument*)new CScrivoDoc; },
                          [] { return (CFrameWnd*)new CMainFrameWnd; },
                          [] { return (CView*)new CScrivoView; }};
  CMainFrameWnd* frame = nullptr;
  ProgramRun host;
};

TEST_F(SignThroughHost, HostIdIsStored) {
  StartHost("27 4321\n");
  CDlgReport& page = OpenPage();
  ASSERT_TRUE(page.GetReportCtrl());
  // Signing fetches the time through the database window, sends the exam with code 27 and takes
  // the returned number as the signature's id.
  EXPECT_TRUE(page.DoSign(0));
  EXPECT_EQ(page.m_strSignId, "4321");
  EXPECT_EQ(GetExamValue(page.m_xmlExam, "exam_report", "sign_id"), "4321");
  EXPECT_EQ(GetExamValue(page.m_xmlExam, "report_sign", "sign_date_time"), "2026-07-08 09:10:11");
  EXPECT_TRUE(host.WaitForText("got 27 "));
  // The host must be sent the new picture, so it is put into the exam before the send and not
  // after the answer.
  EXPECT_NE(host.output.find("sign_pic=\"NEW\""), std::string::npos) << host.output;
}

TEST_F(SignThroughHost, RefusalSentDuringTheWaitRollsBack) {
  // Code 99 during the wait: the host's text is the error, the old signature comes back.
  StartHost("27 0 99 -1,证书无效\n");
  CDlgReport& refused = OpenPage();
  EXPECT_FALSE(refused.DoSign(0));
  EXPECT_EQ(LastMessage(), "保存签名报告失败:DoSaveSign Error:证书无效");
  // The new picture was already in the exam when the host refused, so it has to be put back; the
  // report text must come through unharmed.
  EXPECT_EQ(GetExamValue(refused.m_xmlExam, "report_sign", "sign_pic"), "OLD");
  EXPECT_EQ(GetExamValue(refused.m_xmlExam, "exam_report", "description"), "所见");
}

TEST_F(SignThroughHost, AnswerThatNeverComesEndsInTheSendBound) {
  StartHost("27 9\n");
  CDlgReport& page = OpenPage();
  // A stopped process still exists and keeps its windows but answers nothing, unlike a killed one.
  // The send therefore has to run into its time limit.
  ASSERT_EQ(kill(host.pid, SIGSTOP), 0);
  // The limit applies to the whole process, so the old value is kept and set back right after the
  // call.
  const DWORD bound = ui::GetCrossProcessSendTimeout();
  ui::SetCrossProcessSendTimeout(400);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(page.DoSign(0));
  ui::SetCrossProcessSendTimeout(bound);
  kill(host.pid, SIGCONT);
  // One send may take 400 ms; ten seconds leave room for several of them and a slow machine, yet
  // still catch a wait without limit.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // The host sent no error text, so nothing follows the last colon.
  EXPECT_EQ(LastMessage(), "保存签名报告失败:DoSaveSign Error:");
  EXPECT_EQ(GetExamValue(page.m_xmlExam, "report_sign", "sign_pic"), "OLD");
  EXPECT_EQ(GetExamValue(page.m_xmlExam, "exam_report", "description"), "所见");
  EXPECT_TRUE(page.m_strSignId.IsEmpty());
}

}  // namespace
