/*
 * Builds the test dialog from a template made in memory and forwards its button clicks to the
 * preview control. OnInitDialog creates that control, and PlacePreview fits it below the button
 * row then and on later resizes. OnCommand picks the action by control id and acts only while the
 * preview has a window; the table commands reach their grid through FirstTable. SplitGroupName
 * stands apart from the class and yields the label that OnButtons shows for a select group.
 */
#include "TemplateTestDlg.h"

#include <grid/MyGridCtrl.h>

#include <base/FileSystem.h>

namespace {

const UINT kPreviewInset = 10;
const UINT kButtonRoom = 30;

struct TestButton {
  UINT id;
  const char* text;
};
const TestButton kButtons[] = {
    {IDC_TEST_PRINT, "Print"},           {IDC_TEST_SAVEPDF, "SavePDF"},     {IDC_TEST_BUTTONS, "Buttons"},
    {IDC_TEST_PRINTBEGIN, "PrintBegin"}, {IDC_TEST_PRINTPAGE, "PrintPage"}, {IDC_TEST_PRINTEND, "PrintEnd"},
    {IDC_TEST_ADDROWS, "AddRows"},       {IDC_TEST_DELROWS, "DelRows"},     {IDC_TEST_GETVALUE, "GetValue"},
    {IDC_TEST_TRUEPDF, "TruePDF"},       {IDC_TEST_SAVEEXAM, "SaveExam"},
};

// The user's temporary folder joined with a file name by "/".
CString TempFile(const char* fileName) {
  char folder[1024] = {};
  // GetTempPath returns 0 on failure and the needed size when the buffer is too short, so only a
  // result between 1 and 1023 means the folder was written; otherwise "/tmp/" is used.
  const DWORD n = GetTempPath(sizeof folder, folder);
  CString path = n > 0 && n < sizeof folder ? folder : "/tmp/";
  if (path.IsEmpty() || path.Right(1) != "/") path += "/";
  return path + fileName;
}

}  // namespace

const char* const CTemplateTestDlg::kSampleRows =
    "<F h_qt=\"其他\">"
    "<I xh=\"1[BG=00FF00]\" xm=\"张三\"/>"
    "<I xh=\"2\" xm=\"李四\"/>"
    "<I xh=\"3[BG=00FFFF]\" xm=\"王五\"/>"
    "<I xh=\"4[BG=FFFF00]\" xm=\"赵六\"/>"
    "</F>";
const char* const CTemplateTestDlg::kNoRows = "<F h_qt=\"其他\"></F>";

const DialogTemplate& CTemplateTestDlg::Template() {
  // The lambda runs on the first call only; later dialogs share the same template object, so the
  // returned reference stays valid.
  static const DialogTemplate t = [] {
    DialogTemplate d;
    d.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    d.caption = "预览";
    d.cx = 648;
    d.cy = 301;
    d.fontFace = "宋体";
    d.pointSize = 9;
    short x = 7;
    for (const TestButton& b : kButtons) {
      d.Add("Button", b.text, b.id, x, 4, 52, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON);
      // A step of 56 for a width of 52 leaves gaps of 4. The eleven buttons start at 7, 63 and so
      // on up to 567, and the last ends at 619, within the dialog's 648.
      x += 56;
    }
    return d;
  }();
  return t;
}

CTemplateTestDlg::CTemplateTestDlg(CWnd* pParent) : CDialog(IDD_TEMPLATE_TEST, pParent) {
  SetTemplate(Template());
}

BOOL CTemplateTestDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_wndPreview.SetDesign(FALSE);
  // The 10 by 10 rectangle is only a start; PlacePreview sets the real one straight after.
  m_wndPreview.Create(nullptr, "ReportPreview", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), this,
                      IDC_TEST_PREVIEW);
  PlacePreview();
  return TRUE;
}

void CTemplateTestDlg::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  PlacePreview();
}

void CTemplateTestDlg::PlacePreview() {
  // A size message can arrive before OnInitDialog has created the preview, so nothing is moved
  // until both windows exist.
  if (!m_hWnd || !m_wndPreview.m_hWnd) return;
  CRect rc;
  GetClientRect(&rc);
  rc.DeflateRect(kPreviewInset, kPreviewInset);
  rc.top += kButtonRoom;
  // A client area too small for the insets and the button row would turn the rectangle inside out.
  // A client height of 40 gives top 40 and bottom 30; bottom is raised to 40 and the preview gets
  // no height.
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  if (rc.right < rc.left) rc.right = rc.left;
  m_wndPreview.MoveWindow(&rc);
}

BOOL CTemplateTestDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) != BN_CLICKED || !m_wndPreview.m_hWnd) return CDialog::OnCommand(wParam, lParam);
  switch (LOWORD(wParam)) {
    case IDC_TEST_PRINT:
      m_wndPreview.PrintDoc(0, nullptr, nullptr);
      return TRUE;
    case IDC_TEST_SAVEPDF:
      OnSavePdf("TestB.pdf", 0);
      return TRUE;
    case IDC_TEST_BUTTONS:
      OnButtons();
      return TRUE;
    case IDC_TEST_PRINTBEGIN:
      m_wndPreview.PrintBegin(0, nullptr, nullptr);
      return TRUE;
    case IDC_TEST_PRINTPAGE:
      m_wndPreview.PrintPage();
      return TRUE;
    case IDC_TEST_PRINTEND:
      m_wndPreview.PrintEnd();
      return TRUE;
    case IDC_TEST_ADDROWS:
    case IDC_TEST_DELROWS:
      // Both commands replace the table's content through the same call and differ in the XML
      // alone: sample rows, or the table element without rows.
      if (CMyGridCtrl* table = FirstTable())
        table->SetTextByName(LOWORD(wParam) == IDC_TEST_ADDROWS ? kSampleRows : kNoRows, 1);
      return TRUE;
    case IDC_TEST_GETVALUE:
      if (CMyGridCtrl* table = FirstTable()) MessageBox(table->GetTextByName(nullptr, 0));
      return TRUE;
    case IDC_TEST_TRUEPDF:
      OnSavePdf("TestTrue.pdf", 1);
      return TRUE;
    case IDC_TEST_SAVEEXAM:
      return TRUE;
    default:
      return CDialog::OnCommand(wParam, lParam);
  }
}

void CTemplateTestDlg::OnSavePdf(const char* fileName, int bTruePdf) {
  const CString path = TempFile(fileName);
  if (m_wndPreview.SaveToFile(path, 2.0f, bTruePdf)) {
    CString text = "保存路径:" + path;
    // The drawn PDF reports the control's error text even when saving succeeded, as a second line.
    if (bTruePdf) text += "\n" + m_wndPreview.GetPdfError();
    MessageBox(text);
  } else {
    MessageBox("保存失败:" + m_wndPreview.GetPdfError());
  }
}

void CTemplateTestDlg::OnButtons() {
  CSelectGroupMgr& groups = m_wndPreview.m_SelectGroups;
  CString strName, strRule;
  CString strTable, strField, strLabel;
  BOOL bHidden = FALSE;
  // A group that breaks its limit comes back in strName and strRule, and the list of values is
  // then not shown.
  if (groups.IsSelectLimited(strName, strRule, TRUE)) {
    if (SplitGroupName(strName, strTable, strField, strLabel, bHidden) && !strLabel.IsEmpty())
      strName = strLabel;
    CString text;
    text.Format("选项[%s]选择数量必须%s", strName.GetString(), strRule.GetString());
    MessageBox(text);
    return;
  }
  CString lines;
  for (int i = 0; i < groups.GetSelectGroupCount(); ++i) {
    // Names without a "." have no label to show and are skipped.
    if (!SplitGroupName(groups.GetName(i), strTable, strField, strLabel, bHidden)) continue;
    lines += strLabel + ":" + groups.GetValue(i) + "\r\n";
  }
  MessageBox(lines);
}

CMyGridCtrl* CTemplateTestDlg::FirstTable() {
  CReportItemArray tables;
  m_wndPreview.GetTypeItem(itTable, tables);
  // Looks at the first table item alone: if that one has no window the result is null, even when a
  // later table has one.
  if (tables.GetSize() == 0 || !tables[0] || !tables[0]->m_pWnd) return nullptr;
  return dynamic_cast<CMyGridCtrl*>(tables[0]->m_pWnd);
}

BOOL SplitGroupName(CString strName, CString& strTable, CString& strField, CString& strLabel, BOOL& bHidden) {
  strTable.Empty();
  strField.Empty();
  strLabel.Empty();
  bHidden = FALSE;
  // Trimming comes first so that a blank after the "|" does not hide it. " Exam.Organ>Lung| "
  // gives "exam", "organ", "lung" and bHidden TRUE. bHidden is also set for a name that then fails
  // for want of a ".".
  strName.Trim();
  strName.MakeLower();
  if (strName.Right(1) == "|") {
    bHidden = TRUE;
    strName = strName.Left(strName.GetLength() - 1);
  }
  const int dot = strName.Find('.');
  if (dot < 0) return FALSE;
  strTable = strName.Left(dot);
  strField = strName.Mid(dot + 1);
  const int arrow = strField.Find('>');
  // Only the first ">" splits, so "a>b>c" has the label "b>c". A field that begins with ">" is
  // kept whole and gets no label.
  if (arrow >= 1) {
    strLabel = strField.Mid(arrow + 1);
    strField = strField.Left(arrow);
  }
  return TRUE;
}
