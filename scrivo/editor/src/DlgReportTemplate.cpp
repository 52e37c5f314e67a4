// CDlgReport and templates: the insertion of a template row (message 3024 from the template
// panel) and the item messages the canvas passes on before its items handle them (9000): phrase
// check boxes in the impression, a key press marking the report modified.
#include <editor/DlgReport.h>
#include <stratum/CDicomWnd.h>
#include <editor/ReportFill.h>
#include <editor/ReportProgram.h>
#include <editor/TemplateInsert.h>

#include <report/MyButton.h>
#include <report/ReportCtrl.h>
#include <richedit/CRichEditCtrl.h>
#include <ui/WindowApi.h>

#include <cstdlib>

namespace {

// Reading the impression, writing it back and finding its default text go through this one name.
const char kImpressionItem[] = "exam_report.impression";

// Joins the three columns that identify a template, for instance "CT,Chest,0102". If one of the
// lookups fails the result is empty, and both callers then fire no event.
CString ThreeKeys(const stDBRow& columns, const stDBRow& row) {
  CString cls, sub, item;
  if (!GetTemplateValue(columns, row, "exam_class", cls) ||
      !GetTemplateValue(columns, row, "exam_sub_class", sub) ||
      !GetTemplateValue(columns, row, "desc_item", item))
    return CString();
  CString text;
  text.Format("%s,%s,%s", (LPCTSTR)cls, (LPCTSTR)sub, (LPCTSTR)item);
  return text;
}

}  // namespace

// A sender must send kInsertColumns before a row, because a row carries values only and is read
// through m_arrColumns. The result is 0 on every path, so the sender cannot tell a refused row
// from an inserted one.
LRESULT CDlgReport::OnInsertTemplate(WPARAM wParam, LPARAM lParam) {
  const int mode = (int)wParam;
  const stDBRow* row = reinterpret_cast<const stDBRow*>(lParam);
  if (!row) return 0;
  // Column names do not touch the report, so they pass even when it is read-only. The other modes
  // stop here, the mere announcement included.
  if (m_bReadOnly && mode != kInsertColumns) {
    MessageBox("该报告处于只读状态，不能加入内容！", nullptr, MB_OK);
    return 0;
  }
  if (mode != kInsertColumns) {
    const CString limit = GetTemplateLimit(m_arrColumns, *row);
    if (NeedSexLimitQuestion(limit, m_strPatSex)) {
      CString text;
      text.Format("当前受检人员性别是：%s\n而将使用的模版限制是：%s\n是否继续使用?", (LPCTSTR)m_strPatSex,
                  (LPCTSTR)limit);
      if (MessageBox(text, "询问", MB_YESNO | MB_ICONQUESTION) != IDYES) return 0;
    }
    // A structured template is handed to the callback with its name and parameter and ends here,
    // whichever row mode was asked for: this handler then fills no item and fires no event.
    if (limit == kStructuredLimit) {
      CString para, name;
      GetTemplateValue(m_arrColumns, *row, "exam_para", para);
      GetTemplateValue(m_arrColumns, *row, "desc_name", name);
      const CReportProgram& program = GetReportProgram();
      if (program.showSRMode) program.showSRMode(this, name, para);
      return 0;
    }
  }

  switch (mode) {
    case kInsertColumns:
      m_arrColumns = *row;
      return 0;
    case kInsertAnnounce: {
      const CString keys = ThreeKeys(m_arrColumns, *row);
      if (!keys.IsEmpty()) FireEvent("SelTemplate", keys);
      return 0;
    }
    case kInsertDescription:
      InsertTemplateDescription(*row);
      return 0;
    case kInsertAppend:
    case kInsertReplace:
      break;
    default:
      return 0;
  }

  // Without a canvas the row goes to the HTML page as XML, and the handler ends before the
  // modified mark, the abnormal state and the event.
  if (!m_pReportCtrl) {
    if (m_pHtmlView) OnTemplate(BuildTemplatePageXml(m_arrColumns, *row), mode);
    return 0;
  }
  // When nothing was inserted the modified mark stays as it was, but the abnormal flag and the
  // event below still follow.
  if (InsertTemplateItems(*m_pReportCtrl, m_arrColumns, *row, mode) > 0) SetModified(TRUE);
  CString flag;
  if (GetTemplateValue(m_arrColumns, *row, "flag_abnormal", flag) && m_dlgAbnormalBar.m_hWnd) {
    m_dlgAbnormalBar.SetAbnormal(MergeAbnormalState(m_dlgAbnormalBar.GetAbnormal(), atoi(flag), mode));
  }
  const CString keys = ThreeKeys(m_arrColumns, *row);
  if (!keys.IsEmpty()) FireEvent("AddTemplate", keys);
  return 0;
}

// Puts the text at a cursor: in the memo of the abnormal bar if the bar marks it as the target,
// otherwise in the canvas's current item, which must be an edit with a live window.
void CDlgReport::InsertTemplateDescription(const stDBRow& row) {
  CString desc;
  const BOOL hasDesc = GetTemplateValue(m_arrColumns, row, "description", desc);
  if (m_dlgAbnormalBar.m_hWnd && m_dlgAbnormalBar.m_bMemoTarget && m_dlgAbnormalBar.m_editMemo.m_hWnd) {
    CRichEditCtrl& memo = m_dlgAbnormalBar.m_editMemo;
    CString text;
    memo.GetWindowText(text);
    text.TrimLeft();
    // A memo holding nothing but blanks counts as empty. Selecting it whole lets ReplaceSel
    // overwrite the blanks; otherwise the text goes in at the memo's own selection.
    if (text.IsEmpty()) memo.SetSel(0, -1);
    memo.ReplaceSel(desc, TRUE);
    SetModified(TRUE);
    return;
  }
  // The HTML report page takes no description at the cursor.
  if (!m_pReportCtrl) return;
  CReportItem* item = nullptr;
  if (!m_pReportCtrl->GetItem(item) || !item) {
    MessageBox("请指定你想插入模板的光标位置！", nullptr, MB_OK);
    return;
  }
  CRichEditCtrl* edit = item->m_nType == itEdit ? dynamic_cast<CRichEditCtrl*>(item->m_pWnd) : nullptr;
  if (!edit || !edit->m_hWnd || !hasDesc) return;
  edit->ReplaceSel(desc, TRUE);
  SetModified(TRUE);
}

LRESULT CDlgReport::OnItemMessage(WPARAM, LPARAM lParam) {
  const MSG* msg = reinterpret_cast<const MSG*>(lParam);
  if (!m_pReportCtrl || !msg) return 0;
  switch (msg->message) {
    case WM_LBUTTONDOWN:
      OnItemButtonDown();
      break;
    case WM_LBUTTONDBLCLK: {
      // A picture slot "imgN" opens the image browse at image N - 1.
      POINT cursor{0, 0};
      ::GetCursorPos(&cursor);
      // Not while the slot draws: there a double-click ends a polyline.
      if (CReportItem* picture = m_pReportCtrl->HitTest(cursor, itPicture)) {
        // A slot whose window is not a CDicomWnd has no drawing mode to respect and opens the
        // browse as well. For "img3", Mid(3) leaves "3" and the index passed is 2.
        const CDicomWnd* wnd = dynamic_cast<const CDicomWnd*>(picture->m_pWnd);
        if (!wnd || wnd->GetOperateMode() == CDicomWnd::kOperateNone)
          ShowImageBrowse(atoi(picture->m_strName.Mid(3)) - 1);
      }
      break;
    }
    case WM_KEYDOWN:
      SetModified(TRUE);
      break;
  }
  return 0;
}

void CDlgReport::OnItemButtonDown() {
  POINT cursor{0, 0};
  ::GetCursorPos(&cursor);
  // The canvas item is found through the control ID of the window under the cursor, so that window
  // has to be the item's own control.
  HWND under = ::WindowFromPoint(cursor);
  if (!under || m_bReadOnly) return;
  CReportItem* item = nullptr;
  if (!m_pReportCtrl->GetItem((UINT)::GetDlgCtrlID(under), item) || !item || item->m_nType != itButton)
    return;
  char className[64] = "";
  ::GetClassName(under, className, (int)sizeof(className));
  if (CString(className).CompareNoCase("Button") != 0) return;
  // The select groups are checked once the box has changed.
  SetTimer(kSelectLimitTimer, 100, nullptr);

  CString phrase = item->m_strTextDefault;
  phrase.TrimRight();
  // The timer above already runs for other button types and for boxes without a phrase; from here
  // on only type 0 with a default text goes on.
  if (phrase.IsEmpty() || item->m_nBtnType != 0 || !item->m_pWnd) return;
  // The dialog keeps no second document, so the default comes from the impression item itself.
  CString deflt;
  CReportItemArray edits;
  m_pReportCtrl->GetTypeItem(itEdit, edits);
  // The search ends at the first impression item, even if that one has no default to offer; deflt
  // then stays empty.
  for (int i = 0; i < edits.GetSize(); i++) {
    const CReportItem* impression = edits[i];
    if (!impression || impression->m_strName.CompareNoCase(kImpressionItem) != 0) continue;
    if (!impression->m_strTextDefault.IsEmpty() && impression->m_bShowDefaultWhenNull)
      deflt = impression->m_strTextDefault;
    break;
  }
  // The message comes before the box changes its state.
  const CMyButton* box = dynamic_cast<const CMyButton*>(item->m_pWnd);
  // The present state is the opposite of the coming one: a box that reads 0 now is about to be
  // checked, so checking is TRUE.
  const BOOL checking = (box ? box->GetCheck() : (int)::SendMessage(under, BM_GETCHECK, 0, 0)) == 0;
  const CString text = ::GetReportItemText(*m_pReportCtrl, kImpressionItem, FALSE);
  ::SetReportItemText(*m_pReportCtrl, kImpressionItem, TogglePhrase(text, phrase, deflt, checking), 0);
}
