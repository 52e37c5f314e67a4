// The report dialog's state rules: whether saving is allowed, the signing stage, the buttons and
// menu items the rights give, the modified flag, the host's OnSave values, single examination
// values and the modification and emptiness tests.
#include "EditorTestSupport.h"

#include <report/ReportCtrl.h>
#include <richtext/MyRichEditCtrl.h>

#include <richedit/RichEditMessages.h>
#include <testing/Files.h>
#include <testing/ReportItems.h>
#include <testing/SmallDisk.h>
#include <testing/TempFolder.h>
#include <ui/UiTest.h>

namespace {

// Gives each test a program with one report mode, so that a page gets a canvas. The helpers work
// on the page's real buttons and menu and keep no state of their own.
class ReportStatusTest : public editortest::EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    GetReportProgram().arrReportModes.resize(1);
  }
  static CWnd* Button(CDlgReport& page, UINT id) { return page.GetButtonBar().GetDlgItem((int)id); }
  // Setting a check box this way sends no click to the page, so its click handlers do not run. The
  // page sees the new state when it next reads the box.
  static void Check(CDlgReport& page, UINT id, bool on) {
    page.GetButtonBar().CheckDlgButton((int)id, on ? BST_CHECKED : BST_UNCHECKED);
  }
  // For an item that is not in the menu the state is -1, with its bits set, so a missing item
  // counts as greyed too. A result of false therefore also proves that the item exists.
  static bool Greyed(CDlgReport& page, UINT id) {
    return (page.GetReportMenu()->GetMenuState(id, MF_BYCOMMAND) & MF_GRAYED) != 0;
  }
};

// One right decides, chosen by the highest stage checked: sign-off before verify, and first save
// when neither is checked. With both boxes checked and only CanSaveAffirm given, saving is
// allowed. Read-only overrules the rights, and the certificate matters only when sign-off is
// checked and SignAndAffirm is 2.
TEST_F(ReportStatusTest, CanSaveFollowsTheRightsForTheCheckedStage) {
  const struct {
    BOOL readOnly, first, verify, affirm;  // rights CanSaveFirst, CanSaveVerify, CanSaveAffirm
    bool verifyChecked, affirmChecked;
    int signAndAffirm;
    BOOL userCert;
    BOOL expected;
  } cases[] = {
      {FALSE, TRUE, FALSE, FALSE, false, false, 0, FALSE, TRUE},    // first save
      {FALSE, TRUE, FALSE, FALSE, true, false, 0, FALSE, FALSE},    // verify checked needs CanSaveVerify
      {FALSE, FALSE, TRUE, FALSE, true, false, 0, FALSE, TRUE},     //
      {FALSE, FALSE, TRUE, FALSE, true, true, 0, FALSE, FALSE},     // sign-off checked needs CanSaveAffirm
      {FALSE, FALSE, FALSE, TRUE, false, true, 0, FALSE, TRUE},     //
      {FALSE, FALSE, FALSE, TRUE, true, true, 0, FALSE, TRUE},      //
      {FALSE, TRUE, TRUE, TRUE, false, false, 0, FALSE, TRUE},      //
      {TRUE, TRUE, TRUE, TRUE, false, false, 0, FALSE, FALSE},      // read-only never saves
      {FALSE, FALSE, FALSE, TRUE, false, true, 2, FALSE, FALSE},    // SignAndAffirm 2 needs a certificate
      {FALSE, FALSE, FALSE, TRUE, false, true, 2, TRUE, TRUE},      //
      {FALSE, TRUE, FALSE, FALSE, false, false, 2, FALSE, TRUE},    // not signed off: no certificate needed
      {FALSE, FALSE, FALSE, TRUE, false, true, 1, FALSE, TRUE},     //
      {FALSE, FALSE, FALSE, FALSE, false, false, 0, FALSE, FALSE},  // no rights
  };
  CDlgReport page;
  MakePage(page);
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(row++);
    // Every input of the rule is written again for each row, so one page serves the whole table
    // and no row depends on the one before.
    page.m_bReadOnly = c.readOnly;
    page.m_bCanSaveFirst = c.first;
    page.m_bCanSaveVerify = c.verify;
    page.m_bCanSaveAffirm = c.affirm;
    page.m_bUserCert = c.userCert;
    GetReportProgram().nSignAndAffirm = c.signAndAffirm;
    Check(page, IDC_BTN_VERIFY, c.verifyChecked);
    Check(page, IDC_BTN_AFFIRM, c.affirmChecked);
    EXPECT_EQ(page.CanSave(), c.expected);
  }
}

// Sign-off selects stage 0, verify alone stage 1 and no box stage 2. The stage is returned when it
// is not above m_nMultiSign, otherwise -1. With m_nMultiSign 1, verify gives 1 but no box gives
// -1; with 5, no box gives 2; a negative value allows no stage.
TEST_F(ReportStatusTest, MultiSignModeIsTheStageTheCheckBoxesSelect) {
  const struct {
    int multiSign;
    bool verify, affirm;
    int expected;
  } cases[] = {
      {0, false, false, -1}, {0, true, false, -1},  {0, false, true, 0}, {0, true, true, 0},
      {1, false, false, -1}, {1, true, false, 1},   {1, false, true, 0}, {1, true, true, 0},
      {2, false, false, 2},  {2, true, false, 1},   {2, false, true, 0}, {5, false, false, 2},
      {-1, false, true, -1}, {-3, true, false, -1},
  };
  CDlgReport page;
  MakePage(page);
  for (const auto& c : cases) {
    page.m_nMultiSign = c.multiSign;
    Check(page, IDC_BTN_VERIFY, c.verify);
    Check(page, IDC_BTN_AFFIRM, c.affirm);
    EXPECT_EQ(page.GetMultiSignMode(), c.expected) << c.multiSign << c.verify << c.affirm;
  }
}

// The examination flag is left at its default, so the page offers what works on files and hides
// the buttons that need an examination.
TEST_F(ReportStatusTest, StandAloneProgramShowsOpenAndResetButtons) {
  CDlgReport page;
  MakePage(page);
  EXPECT_TRUE(Button(page, IDC_BTN_OPEN)->IsWindowVisible());
  EXPECT_TRUE(Button(page, IDC_BTN_RESET)->IsWindowVisible());
  EXPECT_FALSE(Button(page, IDC_BTN_PATINFO)->IsWindowVisible());
  EXPECT_FALSE(Button(page, IDC_BTN_VERIFY)->IsWindowVisible());
  EXPECT_FALSE(Button(page, IDC_BTN_AFFIRM)->IsWindowVisible());
  EXPECT_FALSE(Button(page, IDC_BTN_HISTORY)->IsWindowVisible());
  EXPECT_FALSE(Button(page, IDC_BTN_TEMPLATE)->IsWindowVisible());
  CString text;
  Button(page, IDC_BTN_PRINT)->GetWindowText(text);
  EXPECT_STREQ(text, "打印报告");
}

TEST_F(ReportStatusTest, ExaminationProgramTakesCaptionsAndAddressesFromTheSettings) {
  CReportProgram& program = GetReportProgram();
  // The program settings come before the page, the page's own states after it, and the status call
  // below then brings the buttons in line with both.
  program.cmdInfo.bExamNo = TRUE;
  program.nGrantMode = 1;
  program.strHistoryCaption = "历史";
  program.strHistoryURL = "http://127.0.0.1/h";
  program.strPatInfoCaption = "其他";
  program.strPatInfoURL = "http://127.0.0.1/p";
  CDlgReport page;
  MakePage(page);
  page.m_bPrinted = TRUE;
  page.m_bCanVerify = TRUE;
  // The states set above do not change the buttons by themselves. Both switches are off and no
  // host document is given, so only the current rights and settings are applied.
  page.SetBTNStatus(0, 0, nullptr);
  CString text;
  EXPECT_FALSE(Button(page, IDC_BTN_OPEN)->IsWindowVisible());
  EXPECT_FALSE(Button(page, IDC_BTN_RESET)->IsWindowVisible());  // ShowResetReport 0
  EXPECT_TRUE(Button(page, IDC_BTN_HISTORY)->IsWindowVisible());
  EXPECT_TRUE(Button(page, IDC_BTN_HISTORY)->IsWindowEnabled());
  Button(page, IDC_BTN_HISTORY)->GetWindowText(text);
  EXPECT_STREQ(text, "历史");
  Button(page, IDC_BTN_PATINFO)->GetWindowText(text);
  EXPECT_STREQ(text, "其他");
  // The right to read patient information is expected as a result here; the test sets only the
  // caption and the address.
  EXPECT_TRUE(page.m_bCanReadPatientInfo);
  EXPECT_TRUE(Button(page, IDC_BTN_PATINFO)->IsWindowEnabled());
  EXPECT_TRUE(Button(page, IDC_BTN_VERIFY)->IsWindowVisible());
  EXPECT_TRUE(Button(page, IDC_BTN_VERIFY)->IsWindowEnabled());
  EXPECT_FALSE(Button(page, IDC_BTN_AFFIRM)->IsWindowEnabled());
  Button(page, IDC_BTN_PRINT)->GetWindowText(text);
  // The caption follows m_bPrinted; StandAloneProgramShowsOpenAndResetButtons has the one for a
  // report not yet printed.
  EXPECT_STREQ(text, "已打印");
  // With the history button enabled, the template address does not bring the templates button.
  page.m_strTemplateUrl = "http://127.0.0.1/t";
  page.SetBTNStatus(0, 0, nullptr);
  EXPECT_FALSE(Button(page, IDC_BTN_TEMPLATE)->IsWindowVisible());

  // Without its address the history button goes, and the template address set earlier now brings
  // the templates button in.
  program.strHistoryURL.Empty();
  // The address of the patient information is still set, so an empty caption alone is enough to
  // hide that button.
  program.strPatInfoCaption.Empty();
  program.nShowResetReport = 1;
  // m_bCanVerify is still TRUE: with this mode the right alone does not show the verify button.
  program.nGrantMode = 0;
  page.SetBTNStatus(0, 0, nullptr);
  EXPECT_FALSE(Button(page, IDC_BTN_HISTORY)->IsWindowVisible());
  EXPECT_TRUE(Button(page, IDC_BTN_TEMPLATE)->IsWindowVisible());
  EXPECT_TRUE(Button(page, IDC_BTN_TEMPLATE)->IsWindowEnabled());
  EXPECT_FALSE(Button(page, IDC_BTN_PATINFO)->IsWindowVisible());
  EXPECT_TRUE(Button(page, IDC_BTN_RESET)->IsWindowVisible());
  EXPECT_FALSE(Button(page, IDC_BTN_VERIFY)->IsWindowVisible());  // GrantMode 0
}

TEST_F(ReportStatusTest, ChecksAndSaveFollowTheStates) {
  CDlgReport page;
  MakePage(page);
  // With only the right to a first save, saving is possible as long as neither stage is checked.
  page.m_bCanSaveFirst = TRUE;
  page.m_bVerified = FALSE;
  page.SetBTNStatus(0, TRUE, nullptr);
  EXPECT_TRUE(Button(page, IDC_BTN_SAVE)->IsWindowEnabled());
  EXPECT_TRUE(Button(page, IDC_BTN_TEMPSAVE)->IsWindowEnabled());
  // The user checks verify: with CanSaveFirst only, the next status disables save.
  Check(page, IDC_BTN_VERIFY, true);
  // The second argument is off, so the user's check stays and is what the save rule sees.
  page.SetBTNStatus(0, FALSE, nullptr);
  EXPECT_FALSE(Button(page, IDC_BTN_SAVE)->IsWindowEnabled());
  // bChecks puts the kept states back.
  page.m_bAffirmed = TRUE;
  // With the second argument on, the boxes are set from m_bVerified and m_bAffirmed. The verify
  // check made by the user is lost and the sign-off box is checked.
  page.SetBTNStatus(0, TRUE, nullptr);
  EXPECT_EQ(page.GetButtonBar().IsDlgButtonChecked(IDC_BTN_VERIFY), (UINT)BST_UNCHECKED);
  EXPECT_EQ(page.GetButtonBar().IsDlgButtonChecked(IDC_BTN_AFFIRM), (UINT)BST_CHECKED);
  // One right governs three places: the print button and the preview and save-as menu items.
  page.m_bCanPrint = TRUE;
  page.SetBTNStatus(0, FALSE, nullptr);
  EXPECT_TRUE(Button(page, IDC_BTN_PRINT)->IsWindowEnabled());
  EXPECT_FALSE(Greyed(page, ID_REPORT_PREVIEW));
  EXPECT_FALSE(Greyed(page, ID_REPORT_SAVEAS));
}

TEST_F(ReportStatusTest, SaveDelayWaitsTwoSecondsOnTheDrivenClock) {
  base::ScopedTestClock clock;
  CDlgReport page;
  MakePage(page);
  page.m_bCanSaveFirst = TRUE;
  // Both buttons are switched off by hand, so that finding them on later can only be the work of
  // the delayed update.
  Button(page, IDC_BTN_SAVE)->EnableWindow(FALSE);
  Button(page, IDC_BTN_TEMPSAVE)->EnableWindow(FALSE);
  // The delay is set before the status call that has to respect it. The buttons stay off after
  // 1900 ms and are on after 2100 ms in total, which encloses the two seconds.
  page.m_nSaveDelay = 200;
  page.SetBTNStatus(0, FALSE, nullptr);
  EXPECT_FALSE(Button(page, IDC_BTN_SAVE)->IsWindowEnabled());
  base::TestClock::Advance(1900);
  ui::test::PumpMessages();
  EXPECT_FALSE(Button(page, IDC_BTN_SAVE)->IsWindowEnabled());
  base::TestClock::Advance(200);
  ui::test::PumpMessages();
  EXPECT_TRUE(Button(page, IDC_BTN_SAVE)->IsWindowEnabled());
  EXPECT_TRUE(Button(page, IDC_BTN_TEMPSAVE)->IsWindowEnabled());
  // The delay is used up: the member is back at 0 once the buttons have been released.
  EXPECT_EQ(page.m_nSaveDelay, 0);
}

TEST_F(ReportStatusTest, ReferenceTabIsReadOnlyAndStaysSo) {
  CDlgReport page;
  // The tab is made a reference tab before its windows exist, and MakePage turns that into the
  // read-only state checked below.
  page.SetCanEdit(FALSE);
  MakePage(page);
  EXPECT_TRUE(page.m_bReadOnly);
  EXPECT_TRUE(page.GetButtonBar().GetSpecialCharButtons().empty());
  page.SetBTNStatus(0, FALSE, nullptr);
  for (UINT id : {ID_REPORT_PASTE, ID_REPORT_PASTE_HISTORY, ID_REPORT_TEMPSAVE})
    EXPECT_TRUE(Greyed(page, id)) << id;
  EXPECT_FALSE(Button(page, IDC_BTN_TEMPSAVE)->IsWindowEnabled());
  EXPECT_FALSE(Button(page, IDC_BTN_RESET)->IsWindowEnabled());
  EXPECT_FALSE(page.GetAbnormalBar().GetDlgItem(IDC_ABNORMAL_POSITIVE)->IsWindowEnabled());
  // Allowing edits afterwards does not lift the read-only state, and the next status call keeps
  // the items greyed.
  page.SetCanEdit(TRUE);
  EXPECT_TRUE(page.m_bReadOnly);
  page.SetBTNStatus(0, FALSE, nullptr);
  EXPECT_TRUE(Greyed(page, ID_REPORT_PASTE));
  // With the default settings the menu has no item 146, so a missing item is accepted as well as a
  // greyed one.
  EXPECT_TRUE(Greyed(page, ID_REPORT_EMERGENCY) ||
              page.GetReportMenu()->GetMenuState(146, MF_BYCOMMAND) == (UINT)-1);
  EXPECT_TRUE(Greyed(page, ID_REPORT_SAVEAS));  // neither CanPrint nor CanSaveas
}

TEST_F(ReportStatusTest, EditableMainTabEnablesMenuItems) {
  // Set before the page is made, because the emergency item is in the menu only for such a
  // program.
  GetReportProgram().cmdInfo.nEMReport = 1;
  CDlgReport page;
  MakePage(page);
  page.SetBTNStatus(0, FALSE, nullptr);
  EXPECT_FALSE(Greyed(page, ID_REPORT_PASTE));
  EXPECT_TRUE(Greyed(page, ID_REPORT_EMERGENCY));
  // The item needs the page's own flag in addition to the program's setting, and it changes with
  // the next status call.
  page.m_bEmergency = TRUE;
  page.SetBTNStatus(0, FALSE, nullptr);
  EXPECT_FALSE(Greyed(page, ID_REPORT_EMERGENCY));
}

TEST_F(ReportStatusTest, ModifiedFlagColoursTheFavouriteButton) {
  CDlgReport page;
  MakePage(page);
  CHoverButton* favorite = page.GetButtonBar().GetCommandButton(IDC_BTN_FAVORITE);
  ASSERT_TRUE(favorite);
  page.SetModified(TRUE);
  EXPECT_TRUE(page.GetModified());
  // Two entries of the colour table change together: blue while there are changes, black again
  // when the flag is cleared.
  EXPECT_EQ(favorite->m_crColors[1], RGB(0, 0, 255));
  EXPECT_EQ(favorite->m_crColors[3], RGB(0, 0, 255));
  page.SetModified(FALSE);
  EXPECT_EQ(favorite->m_crColors[1], RGB(0, 0, 0));
  EXPECT_EQ(favorite->m_crColors[3], RGB(0, 0, 0));
  // Read-only: the flag is stored, the colours stay.
  page.m_bReadOnly = TRUE;
  // The colours were black before this call, so finding them black shows that a read-only page
  // does not colour the button, even though the flag itself is TRUE.
  page.SetModified(TRUE);
  EXPECT_TRUE(page.GetModified());
  EXPECT_EQ(favorite->m_crColors[3], RGB(0, 0, 0));
}

// ---- items and the host's OnSave ----

class ReportItemStatusTest : public ReportStatusTest {
 protected:
  // Two edit boxes, one of them not editable, on the page's canvas.
  void MakeItemPage(CDlgReport& page) {
    MakePage(page);
    ASSERT_TRUE(page.GetReportCtrl());
    // The item is made non-editable before it joins the canvas. The other item's name has blanks
    // and a capital on purpose, for the matching against the host's attribute names.
    CReportItem* fixed = suitetest::NewReportItem("fixed", itEdit, CRect(20, 80, 300, 120));
    fixed->m_bEnableEdit = FALSE;
    ASSERT_STREQ(page.GetReportCtrl()->AddItem(
                     suitetest::NewReportItem(" Finding ", itEdit, CRect(20, 20, 300, 60)), TRUE),
                 "");
    ASSERT_STREQ(page.GetReportCtrl()->AddItem(fixed, TRUE), "");
  }
  // Finds an item by its exact name, blanks included, and returns its edit window. The result is
  // null when there is no such item or its window is of another kind, so callers check it first.
  static CMyRichEditCtrl* Edit(CDlgReport& page, const char* name) {
    CReportItem* item = nullptr;
    if (!page.GetReportCtrl()->GetItem(CString(name), item) || !item) return nullptr;
    return dynamic_cast<CMyRichEditCtrl*>(item->m_pWnd);
  }
};

TEST_F(ReportItemStatusTest, ItemsTakeTheReadOnlyStateAndTheHostsValues) {
  CDlgReport page;
  MakeItemPage(page);
  CMyRichEditCtrl* finding = Edit(page, " Finding ");
  CMyRichEditCtrl* fixed = Edit(page, "fixed");
  ASSERT_TRUE(finding && fixed);
  finding->SetWindowText("旧的所见");
  // The item name is trimmed and lower-cased; the attribute name is matched in any case.
  folio::XML_PARSER host;
  // The attribute FINDING must reach the item " Finding ", while "other" matches no item and is
  // passed over.
  ASSERT_TRUE(host.Load_XML("<exam><onsave FINDING=\"主机所见\" other=\"x\"/></exam>"));
  // The first argument makes the call reach the items on the canvas, and the document supplies
  // their new texts.
  page.SetBTNStatus(TRUE, FALSE, &host);
  CString text;
  finding->GetWindowText(text);
  EXPECT_STREQ(text, "主机所见");
  EXPECT_FALSE(finding->GetStyle() & ES_READONLY);
  // This message returns the colour it replaces. Sending the expected colour therefore reads the
  // background without changing it. The editable box is grey at 220, the fixed one white.
  EXPECT_EQ(finding->SendMessage(EM_SETBKGNDCOLOR, 0, RGB(220, 220, 220)), (LRESULT)RGB(220, 220, 220));
  EXPECT_EQ(fixed->SendMessage(EM_SETBKGNDCOLOR, 0, RGB(255, 255, 255)), (LRESULT)RGB(255, 255, 255));

  page.m_bReadOnly = TRUE;
  // Without a host document the texts stay, but the read-only state still reaches the box: its
  // style changes and its background turns white.
  page.SetBTNStatus(TRUE, FALSE, nullptr);
  EXPECT_TRUE(finding->GetStyle() & ES_READONLY);
  EXPECT_EQ(finding->SendMessage(EM_SETBKGNDCOLOR, 0, RGB(255, 255, 255)), (LRESULT)RGB(255, 255, 255));
  finding->GetWindowText(text);
  EXPECT_STREQ(text, "主机所见");

  // During a temporary save the items are left alone.
  page.m_bReadOnly = FALSE;
  // The page itself is editable again, so a normal status call would clear the style. That the box
  // is still read-only shows that the items were skipped.
  page.m_bTempSave = TRUE;
  page.SetBTNStatus(TRUE, FALSE, &host);
  EXPECT_TRUE(finding->GetStyle() & ES_READONLY);
}

// A host document that fails to load must have the same effect as none: neither the examination
// nor the text on the canvas may change.
TEST_F(ReportItemStatusTest, MalformedHostXmlLeavesTheReportAsItWas) {
  CDlgReport page;
  MakeItemPage(page);
  folio::XML_PARSER exam;
  ASSERT_TRUE(exam.Load_XML("<exam><exam_master exam_no=\"E1\"/><exam_report description=\"原文\"/></exam>"));
  page.OpenExam(exam);
  CMyRichEditCtrl* finding = Edit(page, " Finding ");
  ASSERT_TRUE(finding);
  finding->SetWindowText("原来的");
  const CString before = page.m_xmlExam.Get_XML();
  // The samples are an element closed in the wrong order, a tag that is cut off, an empty string
  // and plain text without markup.
  for (const char* bad :
       {"<exam><OnSave exam_report.description=\"x\"></exam>", "<OnSave a.b=\"1\"", "", "x"}) {
    folio::XML_PARSER host;
    EXPECT_FALSE(host.Load_XML(bad)) << bad;
    EXPECT_STREQ(host.Get_LastError(), "XML Document FAILED to load");
    // The parser is passed on although its load failed, so the pointer is not null and both calls
    // have to notice for themselves that there is nothing to take.
    page.ApplyOnSave(&host);
    page.SetBTNStatus(TRUE, FALSE, &host);
    EXPECT_STREQ(page.m_xmlExam.Get_XML(), before) << bad;
    CString text;
    finding->GetWindowText(text);
    EXPECT_STREQ(text, "原来的") << bad;
  }
  // A null document is allowed and changes nothing.
  page.ApplyOnSave(nullptr);
  EXPECT_STREQ(page.m_xmlExam.Get_XML(), before);
}

// A host attribute is named node.attribute. The name is lower-cased and split at the dot, and the
// value is written to that node as it stands, blanks included. Names without a dot, without an
// attribute part or with a node that does not exist are skipped, and no node is created for them.
TEST_F(ReportStatusTest, ApplyOnSaveCopiesHostValuesIntoTheExamination) {
  CDlgReport page;
  MakePage(page);
  folio::XML_PARSER exam;
  ASSERT_TRUE(exam.Load_XML(
      "<exam><exam_master exam_no=\"E1\"/><exam_report description=\"old\"/><Info a=\"1\"/></exam>"));
  page.OpenExam(exam);
  // (Names with ">", "|" or "[" are no XML attribute names: a host document cannot carry them.)
  folio::XML_PARSER host;
  ASSERT_TRUE(host.Load_XML(
      "<r><onsave Exam_Report.Description=\" new \" nodot=\"z\" missing.a=\"q\" Info.b=\"lower\" "
      "exam_master.Patient_Name=\"张三\" exam_master.=\"no attribute\"/></r>"));
  page.ApplyOnSave(&host);
  folio::XML_PARSER& x = page.m_xmlExam;
  // The parser keeps a current position, so each lookup goes back to the root before it steps to a
  // child.
  x.Go_to_Root();
  ASSERT_TRUE(x.Go_to_Child("exam_report", 0));
  EXPECT_STREQ(x.GetAttributeValue("description", CString(), 0), " new ");
  x.Go_to_Root();
  ASSERT_TRUE(x.Go_to_Child("exam_master", 0));
  EXPECT_STREQ(x.GetAttributeValue("patient_name", CString(), 0), "张三");
  // The two are exam_no and the new patient_name: the entry with nothing after its dot has added
  // no third one.
  EXPECT_EQ(x.GetAttributeCount(), 2);
  // Node names are matched as written after lower-casing: "Info" is not "info".
  x.Go_to_Root();
  ASSERT_TRUE(x.Go_to_Child("Info", 0));
  EXPECT_FALSE(x.Is_Having_Attribute("b", 1));
  // The values are searched for in the whole document, so this also catches one written under some
  // other name.
  EXPECT_EQ(page.m_xmlExam.Get_XML().Find("\"q\""), -1);
  EXPECT_EQ(page.m_xmlExam.Get_XML().Find("\"z\""), -1);
}

// The part before the dot names the node, and exam_master is used when that part is missing or
// empty. The attribute is found in any case, but the node name must match exactly: "info.CanEdit"
// gives 1 and "Info.CanEdit" nothing. An unknown or empty name gives an empty string.
TEST_F(ReportStatusTest, GetParamValueReadsOneValueOfTheExamination) {
  CDlgReport page;
  MakePage(page);
  folio::XML_PARSER exam;
  ASSERT_TRUE(
      exam.Load_XML("<exam><exam_master exam_no=\"E1\" Patient_ID=\"P9\"/><info CanEdit=\"1\"/></exam>"));
  page.OpenExam(exam);
  // These items come from the page's own member and not from the document, so they are found with
  // or without a node in front of the name.
  page.m_strExamItems = "胸部CT;头颅CT×2";
  EXPECT_STREQ(page.GetParamValue("patient_id"), "");  // not in a report view yet
  // Until a view is set, the page answers with an empty string even though an examination is open.
  page.SetView(&m_host);
  EXPECT_STREQ(page.GetParamValue("patient_id"), "P9");
  EXPECT_STREQ(page.GetParamValue(".exam_no"), "E1");
  EXPECT_STREQ(page.GetParamValue("info.CanEdit"), "1");
  EXPECT_STREQ(page.GetParamValue("Info.CanEdit"), "");
  EXPECT_STREQ(page.GetParamValue("examitems"), "胸部CT;头颅CT×2");
  EXPECT_STREQ(page.GetParamValue("info.ExamItems"), "胸部CT;头颅CT×2");
  EXPECT_STREQ(page.GetParamValue("nothing"), "");
  EXPECT_STREQ(page.GetParamValue(""), "");
  page.ClearReport();
  EXPECT_STREQ(page.GetParamValue("patient_id"), "");
}

// Builds an examination from attribute text for exam_report and from elements that follow it. Both
// are pasted in unescaped, so callers have to pass well-formed XML.
CString ExamWith(const char* report, const char* images) {
  CString s;
  s.Format("<exam><exam_master exam_no=\"E1\"/><info CanEdit=\"1\"/><exam_report %s/>%s</exam>", report,
           images);
  return s;
}

// Compares the report kept from opening with the current one: the text attributes, the abnormal
// flag, the memo and the list of images. A report counts as modified only if the page's flag is
// set and something differs.
TEST_F(ReportStatusTest, IsModifyComparesTheReportTextsAndImages) {
  const char* kReport =
      "exam_para=\"p\" description=\"d\" impression=\"i\" recommendation=\"r\" is_abnormal=\"1\"";
  // One image has a full path with an extension, the other a bare name. Paths are compared without
  // regard to case or extension, so c:\img\a equals the first and B.jpg the second, while a
  // missing image or another name is a change.
  const char* kImages = "<report_image file_path=\"C:\\Img\\A.JPG\"/><report_image file_path=\"b\"/>";
  const struct {
    const char* report;
    const char* images;
    BOOL modified;
  } cases[] = {
      {kReport, kImages, FALSE},
      {"exam_para=\"p\" description=\"d\" impression=\"i\" recommendation=\"r\" is_abnormal=\"1\" memo=\"\"",
       kImages, FALSE},  // a missing attribute is an empty one
      {"exam_para=\"p\" description=\"D\" impression=\"i\" recommendation=\"r\" is_abnormal=\"1\"", kImages,
       TRUE},
      {"exam_para=\"p\" description=\"d\" impression=\"i\" recommendation=\"r\" is_abnormal=\"2\"", kImages,
       TRUE},
      {"exam_para=\"p\" description=\"d\" impression=\"i\" recommendation=\"r\" is_abnormal=\"1\" memo=\"m\"",
       kImages, TRUE},
      {kReport, "<report_image file_path=\"c:\\img\\a\"/><report_image file_path=\"B.jpg\"/>", FALSE},
      {kReport, "<report_image file_path=\"c:\\img\\a\"/>", TRUE},
      {kReport, "", TRUE},
      {kReport, "<report_image file_path=\"c:\\img\\a\"/><report_image file_path=\"c\"/>", TRUE},
  };
  CDlgReport page;
  MakePage(page);
  // The canvas needs an edit box, as OpenExam fails without one.
  ASSERT_STREQ(page.GetReportCtrl()->AddItem(
                   suitetest::NewReportItem("exam_report.description", itEdit, CRect(20, 20, 300, 60)), TRUE),
               "");
  for (const auto& c : cases) {
    folio::XML_PARSER exam;
    ASSERT_TRUE(exam.Load_XML(ExamWith(kReport, kImages)));
    ASSERT_TRUE(page.OpenExam(exam));
    // Opening keeps the original for the comparison. The flag is then set, because without it the
    // answer is FALSE whatever the texts are, which the end of the loop checks.
    page.SetModified(TRUE);
    // The current document is replaced directly, past the canvas. IsModify gets FALSE so that it
    // does not collect the canvas over it again.
    ASSERT_TRUE(page.m_xmlExam.Load_XML(ExamWith(c.report, c.images)));
    EXPECT_EQ(page.IsModify(FALSE), c.modified) << c.report << c.images;
    page.SetModified(FALSE);
    EXPECT_FALSE(page.IsModify(FALSE));
  }
  // Two reports without images do not differ by their image lists.
  folio::XML_PARSER exam;
  ASSERT_TRUE(exam.Load_XML(ExamWith(kReport, "")));
  page.OpenExam(exam);
  page.SetModified(TRUE);
  EXPECT_FALSE(page.IsModify(FALSE));
  // No exam_report on one side, or a read-only report.
  ASSERT_TRUE(page.m_xmlExam.Load_XML("<exam/>"));
  EXPECT_TRUE(page.IsModify(FALSE));
  // The two documents still differ and the flag is still set, so the read-only state alone gives
  // FALSE.
  page.m_bReadOnly = TRUE;
  EXPECT_FALSE(page.IsModify(FALSE));
  page.m_bReadOnly = FALSE;
  // The document the report was filled from counts when it is set.
  folio::XML_PARSER filled;
  ASSERT_TRUE(filled.Load_XML(ExamWith(kReport, "")));
  // When this pointer is set, its document is compared in place of m_xmlExam, which still has no
  // exam_report. The page holds only the address, so the parser has to outlive its use.
  page.m_pCurXml = &filled;
  EXPECT_FALSE(page.IsModify(FALSE));
  page.ClearReport();
  EXPECT_FALSE(page.IsModify(FALSE));  // nothing kept from opening
}

// The four texts are exam_para, description, impression and recommendation. Blanks do not count as
// text, and one filled text is enough to make the report non-empty. A memo or an abnormal flag
// does not count.
TEST_F(ReportStatusTest, IsReportEmptyLooksAtTheFourTexts) {
  CDlgReport page;
  MakePage(page);
  EXPECT_TRUE(page.IsReportEmpty(ExamWith("exam_para=\"  \" description=\" \" impression=\"\"", ""), FALSE));
  EXPECT_FALSE(page.IsReportEmpty(ExamWith("recommendation=\" 随访 \"", ""), FALSE));
  EXPECT_TRUE(page.IsReportEmpty(ExamWith("memo=\"only a memo\" is_abnormal=\"1\"", ""), FALSE));
  // A document without exam_report, and text that cannot be parsed, are both taken as an empty
  // report and not as an error.
  EXPECT_TRUE(page.IsReportEmpty("<exam><exam_master/></exam>", FALSE));
  EXPECT_TRUE(page.IsReportEmpty("<exam><exam_report", FALSE));
  // Empty text: the dialog's own document.
  ASSERT_TRUE(page.m_xmlExam.Load_XML(ExamWith("description=\"d\"", "")));
  EXPECT_FALSE(page.IsReportEmpty("", FALSE));
}

// The second argument gives the direction: TRUE writes the bar into the document, FALSE reads the
// document into the bar and also sets whether the bar can be used.
TEST_F(ReportStatusTest, AbnormalStateGoesToAndFromTheExamination) {
  GetReportProgram().cmdInfo.bExamNo = TRUE;
  CDlgReport page;
  MakePage(page);
  CDlgAbnormalBar& bar = page.GetAbnormalBar();
  folio::XML_PARSER xml;
  ASSERT_TRUE(xml.Load_XML("<exam><exam_master exam_no=\"E1\"/></exam>"));
  bar.SetAbnormal(2);
  page.AbnormalState(&xml, TRUE);  // exam_report made at the end; an empty memo is not written
  xml.Go_to_Root();
  ASSERT_TRUE(xml.Go_to_Child("exam_report", 0));
  // The state is written under two attribute names, and both must hold the same value.
  EXPECT_STREQ(xml.GetAttributeValue("is_abnormal", CString(), 0), "2");
  EXPECT_STREQ(xml.GetAttributeValue("flag_abnormal", CString(), 0), "2");
  EXPECT_FALSE(xml.Is_Having_Attribute("memo", 0));
  bar.m_editMemo.SetWindowText("复查");
  bar.SetAbnormal(1);
  page.AbnormalState(&xml, TRUE);
  xml.Go_to_Root();
  ASSERT_TRUE(xml.Go_to_Child("exam_report", 0));
  EXPECT_STREQ(xml.GetAttributeValue("memo", CString(), 0), "复查");

  // The bar is emptied first, so that the values found after reading can only come from the
  // document.
  bar.SetAbnormal(0);
  bar.m_editMemo.SetWindowText("");
  page.AbnormalState(&xml, FALSE);
  EXPECT_EQ(bar.GetAbnormal(), 1);
  CString memo;
  bar.m_editMemo.GetWindowText(memo);
  EXPECT_STREQ(memo, "复查");
  // Without is_abnormal the memo is not read either.
  ASSERT_TRUE(xml.Load_XML("<exam><exam_report memo=\"m\"/></exam>"));
  // The bar held 1 and a memo from the step before, so both have to be cleared here and not merely
  // left alone.
  page.AbnormalState(&xml, FALSE);
  EXPECT_EQ(bar.GetAbnormal(), 0);
  bar.m_editMemo.GetWindowText(memo);
  EXPECT_STREQ(memo, "");
  EXPECT_TRUE(bar.GetDlgItem(IDC_ABNORMAL_POSITIVE)->IsWindowEnabled());
  page.m_bReadOnly = TRUE;
  page.AbnormalState(&xml, FALSE);
  EXPECT_FALSE(bar.GetDlgItem(IDC_ABNORMAL_POSITIVE)->IsWindowEnabled());
}

}  // namespace

namespace {

TEST_F(ReportStatusTest, OpenedExaminationFillsTheCanvasAndEditsMakeItModified) {
  GetReportProgram().cmdInfo.bExamNo = TRUE;
  CDlgReport page;
  MakePage(page);
  CReportItem* item = suitetest::NewReportItem("exam_report.description", itEdit, CRect(20, 20, 300, 60));
  // The item's name is the node and attribute it shows. That is how the text gets into the box on
  // opening and back into the document when it is collected.
  ASSERT_STREQ(page.GetReportCtrl()->AddItem(item, TRUE), "");
  CMyRichEditCtrl* edit = dynamic_cast<CMyRichEditCtrl*>(item->m_pWnd);
  ASSERT_TRUE(edit);
  folio::XML_PARSER exam;
  ASSERT_TRUE(
      exam.Load_XML("<exam><exam_master exam_no=\"E3\" exam_class=\"CT\" name=\"李四\"/><info CanEdit=\"1\" "
                    "CanSaveFirst=\"1\"/>"
                    "<exam_report description=\"所见\" is_abnormal=\"1\" memo=\"复查\"/></exam>"));
  ASSERT_TRUE(page.OpenExam(exam));
  EXPECT_STREQ(page.GetExamNo(), "E3");
  EXPECT_STREQ(page.m_strPatName, "李四");
  EXPECT_FALSE(page.m_bReadOnly);
  // The button follows from the document alone: CanEdit makes the page editable and CanSaveFirst
  // gives the right for the first stage.
  EXPECT_TRUE(page.GetButtonBar().GetDlgItem(IDC_BTN_SAVE)->IsWindowEnabled());
  CString text;
  edit->GetWindowText(text);
  EXPECT_STREQ(text, "所见");
  EXPECT_EQ(page.GetAbnormalBar().GetAbnormal(), 1);
  EXPECT_FALSE(page.IsReportEmpty("", TRUE));
  page.SetModified(TRUE);
  EXPECT_FALSE(page.IsModify(TRUE));  // collected back unchanged
  edit->SetWindowText("改过的所见");
  // The argument TRUE collects the canvas into m_xmlExam before comparing, so the edited text is
  // found in the document afterwards. The memo is there too, although no item on the canvas shows
  // it.
  EXPECT_TRUE(page.IsModify(TRUE));
  page.m_xmlExam.Go_to_Root();
  ASSERT_TRUE(page.m_xmlExam.Go_to_Child("exam_report", 0));
  EXPECT_STREQ(page.m_xmlExam.GetAttributeValue("description", CString(), 0), "改过的所见");
  EXPECT_STREQ(page.m_xmlExam.GetAttributeValue("memo", CString(), 0), "复查");
  // The description was the only one of the four texts with content, so blanks in its box make the
  // whole report empty once it is collected.
  edit->SetWindowText("  ");
  EXPECT_TRUE(page.IsReportEmpty("", TRUE));
}

// A style without edit boxes has nowhere to show the report: the opening fails and leaves the
// page as it was, so that the caller can tell.
TEST_F(ReportStatusTest, StyleWithoutEditBoxesDoesNotOpenTheExamination) {
  GetReportProgram().cmdInfo.bExamNo = TRUE;
  CDlgReport page;
  MakePage(page);
  // A label is an item on the canvas, so the opening fails for want of an edit box and not because
  // the canvas is empty.
  ASSERT_STREQ(
      page.GetReportCtrl()->AddItem(suitetest::NewReportItem("title", itLabel, CRect(20, 20, 300, 60)), TRUE),
      "");
  folio::XML_PARSER exam;
  ASSERT_TRUE(
      exam.Load_XML("<exam><exam_master exam_no=\"E4\"/><info CanEdit=\"1\" CanSaveFirst=\"1\"/>"
                    "<exam_report description=\"所见\"/></exam>"));
  EXPECT_FALSE(page.OpenExam(exam));
  EXPECT_TRUE(page.m_strOpenedXml.IsEmpty());
  // The document would allow saving, so a button that is still off shows that its rights were not
  // taken over.
  EXPECT_FALSE(page.GetButtonBar().GetDlgItem(IDC_BTN_SAVE)->IsWindowEnabled());
  // With an edit box the same examination opens.
  ASSERT_STREQ(
      page.GetReportCtrl()->AddItem(
          suitetest::NewReportItem("exam_report.description", itEdit, CRect(20, 80, 300, 120)), TRUE),
      "");
  EXPECT_TRUE(page.OpenExam(exam));
  EXPECT_FALSE(page.m_strOpenedXml.IsEmpty());
  EXPECT_TRUE(page.GetButtonBar().GetDlgItem(IDC_BTN_SAVE)->IsWindowEnabled());
}

// The stand-alone program saves the report to a file the user picks; on a full disk the file
// keeps its old content and the user is told that the save failed.
TEST_F(ReportStatusTest, ReportFileSavedOntoAFullDiskKeepsTheOldFileAndTellsTheUser) {
  SUITE_RUN_WITH_PRIVATE_MOUNTS();
  // Without an examination the save command writes to a file chosen in a dialog.
  GetReportProgram().cmdInfo.bExamNo = FALSE;
  const suitetest::TempFolder folder("report-file-full");
  // The disk lies inside the temporary folder. It is declared after the folder and so is destroyed
  // before it.
  suitetest::SmallDisk disk(folder / "disk", 64 * 1024);
  ASSERT_TRUE(disk.Mounted()) << disk.Reason();
  const std::string path = folder / "disk/report.rpt";
  // The old file is written while there is still room; the disk is filled only after the page and
  // its item are ready.
  suitetest::WriteFile(path, "<REPORT/>");
  CDlgReport page;
  MakePage(page);
  CReportItem* item = suitetest::NewReportItem("Finding", itEdit, CRect(20, 20, 300, 60), 1, "所见");
  ASSERT_STREQ(page.GetReportCtrl()->AddItem(item, TRUE), "");
  disk.Fill();
  ui::test::DialogAnswer answer;
  answer.path = path.c_str();
  // The answer is prepared before the command, because the file dialog opens and waits inside that
  // call.
  ui::test::AnswerDialog(answer);
  // Counting from here ties the one new message to the save command.
  const size_t shown = ui::test::ShownMessageBoxes().size();
  page.OnSaveCommand();
  ASSERT_EQ(ui::test::ShownMessageBoxes().size(), shown + 1);
  EXPECT_STREQ(ui::test::ShownMessageBoxes().back().text, "保存失败!");
  EXPECT_EQ(suitetest::ReadFile(path), "<REPORT/>");
}

}  // namespace
