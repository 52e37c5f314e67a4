// CFunEditDlg: a function composed from dictionary entries, one per type.
#include "FunEditDlg.h"

#include "ListColumns.h"
#include "SundryApp.h"
#include "SundryResources.h"

namespace {

// Builds one function out of rows selected in a dictionary list. The caller fills the string
// members and the type list before DoModal, and the data exchange carries them to the controls and
// back. Each click on the list rebuilds the description and the commands from the whole selection
// rather than adding to them. OK reads the controls once more, and the caller takes the result
// from the same members.
const DialogTemplate& EditorTemplate() {
  static const DialogTemplate t = [] {
    DialogTemplate d;
    d.cx = 320;
    d.cy = 256;
    d.caption = "VQFUNDICT";
    d.fontFace = "宋体";
    d.pointSize = 9;
    const DWORD shown = WS_VISIBLE | WS_BORDER | ES_READONLY | ES_AUTOHSCROLL;
    d.Add(WC_STATIC, "ID：", 0xFFFF, 7, 9, 24, 10);
    d.Add(WC_EDIT, "", IDC_EDIT_ID, 33, 7, 60, 14, shown);
    d.Add(WC_STATIC, "名称：", 0xFFFF, 101, 9, 26, 10);
    d.Add(WC_EDIT, "", IDC_EDIT_NAME, 129, 7, 184, 14, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL);
    d.Add(WC_STATIC, "类型：", 0xFFFF, 7, 27, 24, 10);
    d.Add(WC_COMBOBOX, "", IDC_EDIT_TYPE, 33, 25, 100, 120,
          WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL);
    d.Add(WC_STATIC, "描述：", 0xFFFF, 141, 27, 26, 10);
    d.Add(WC_EDIT, "", IDC_EDIT_DESC, 169, 25, 144, 14, shown);
    d.Add(WC_STATIC, "命令：", 0xFFFF, 7, 45, 24, 10);
    d.Add(WC_EDIT, "", IDC_EDIT_FUNS, 33, 43, 280, 14, shown);
    d.Add(WC_LISTVIEW, "", IDC_EDIT_LIST, 7, 61, 306, 169,
          WS_VISIBLE | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS);
    d.Add(WC_BUTTON, "确定", IDOK, 209, 236, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON);
    d.Add(WC_BUTTON, "取消", IDCANCEL, 263, 236, 50, 14, WS_VISIBLE | WS_TABSTOP);
    return d;
  }();
  return t;
}

}  // namespace

CFunEditDlg::CFunEditDlg(CWnd* parent) : CDialog(IDD_FUN_EDIT, parent) { SetTemplate(EditorTemplate()); }

CFunEditDlg::~CFunEditDlg() = default;

void CFunEditDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_EDIT_TYPE, m_comboType);
  DDX_Control(dx, IDC_EDIT_LIST, m_list);
  DDX_Text(dx, IDC_EDIT_DESC, m_strDesc);
  DDX_Text(dx, IDC_EDIT_FUNS, m_strFuns);
  DDX_Text(dx, IDC_EDIT_ID, m_strId);
  DDX_Text(dx, IDC_EDIT_NAME, m_strName);
  // The type is the box's own text: a new type is typed, a known one picked.
  DDX_Text(dx, IDC_EDIT_TYPE, m_strType);
}

BOOL CFunEditDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_strPath.Format("%s\\VqFunDict.xml", SundryFolder().GetString());
  // Ending the dialog here makes DoModal return IDCANCEL, so CFunChooserDlg::EditFunction drops
  // the edit.
  if (!m_dict.Load(m_strPath)) {
    EndDialog(IDCANCEL);
    return TRUE;
  }
  // The first two columns have width 0 but keep their place, so type, description and commands
  // stay at indexes 2, 3 and 4, as in the chooser's list.
  SetUpListColumns(m_list, {{"ID", 0}, {"名称", 0}, {"类型", 80}, {"描述", 180}, {"命令", 180}});
  SetWindowText(m_strId.IsEmpty() ? "新增" : "修改");
  m_comboType.ResetContent();
  for (INT_PTR i = 0; i < m_arrTypes.GetSize(); ++i)
    if (!m_arrTypes[i].IsEmpty()) m_comboType.AddString(m_arrTypes[i]);
  // ResetContent also clears the box's edit field, so the type that the data exchange had put
  // there is set again.
  m_comboType.SetWindowText(m_strType);
  m_dict.FillList("*", &m_list);
  return TRUE;
}

void CFunEditDlg::OnClickList() {
  // Reads the typed name and type into the members first; the UpdateData(FALSE) at the end writes
  // all members back and would otherwise overwrite them with old values.
  if (!UpdateData(TRUE)) return;
  m_strDesc.Empty();
  m_strFuns.Empty();
  CString marks;
  int taken = 0, takenRow = -1;
  for (int row = m_list.GetNextItem(-1, LVNI_SELECTED); row >= 0;
       row = m_list.GetNextItem(row, LVNI_SELECTED)) {
    CString mark;
    // The bars on both sides make the search match whole types: with "|AB|" in marks, type "A" is
    // still new. Selected rows of types A, B, A give marks "|A||B|", and the third row is
    // deselected.
    mark.Format("|%s|", m_list.GetItemText(row, 2).GetString());
    if (marks.Find(mark) >= 0) {
      // One entry per type: a second one of a type is let go.
      m_list.SetItemState(row, 0, LVIS_SELECTED);
      continue;
    }
    marks += mark;
    m_strDesc += m_list.GetItemText(row, 3) + "+";
    m_strFuns += m_list.GetItemText(row, 4) + ";";
    ++taken;
    takenRow = row;
  }
  // Cuts the separator left after the last entry: "x+y+" becomes "x+y". With nothing taken both
  // texts are empty, and their length less 1 would be -1.
  if (taken > 0) {
    m_strDesc.Truncate(m_strDesc.GetLength() - 1);
    m_strFuns.Truncate(m_strFuns.GetLength() - 1);
  }
  // A function of one entry is named after it, as the entry that stays selected says.
  if (taken == 1) {
    m_strName = m_list.GetItemText(takenRow, 3);
    m_strType = m_list.GetItemText(takenRow, 2);
  }
  UpdateData(FALSE);
}

void CFunEditDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  if (m_strName.IsEmpty()) {
    MessageBox("请输入名称");
    return;
  }
  if (m_strType.IsEmpty()) {
    MessageBox("请输入类型");
    return;
  }
  EndDialog(IDOK);
}

BOOL CFunEditDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const NMHDR* header = (const NMHDR*)lParam;
  if (header && header->idFrom == IDC_EDIT_LIST && header->code == NM_CLICK) {
    OnClickList();
    *result = 0;
    return TRUE;
  }
  return CDialog::OnNotify(wParam, lParam, result);
}
