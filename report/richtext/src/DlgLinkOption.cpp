// CDlgLinkOption: the option dialog of choice links.
#include <richtext/DlgLinkOption.h>
#include <richtext/DlgAddMeasure.h>
#include <richtext/LinkStruck.h>

namespace {

const UINT kStaticID = 0xFFFF;

DialogTemplate LinkOptionTemplate() {
  DialogTemplate t;
  t.cx = 329;
  t.cy = 263;
  t.caption = "选项设置";
  t.fontFace = "宋体";
  t.pointSize = 9;
  const DWORD button = WS_VISIBLE | WS_TABSTOP;
  t.Add(WC_BUTTON, "当前值：表格模式用[IN]代表文本框", kStaticID, 7, 7, 315, 49, WS_VISIBLE | BS_GROUPBOX)
      .Add(WC_EDIT, "", CDlgLinkOption::IDC_VALUE, 13, 19, 304, 16,
           WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL)
      .Add(WC_STATIC, "测量值参考范围格式示例   LVOT:2(21.0~23.0)mm", kStaticID, 15, 41, 177, 8)
      .Add(WC_BUTTON, "添加测量值", CDlgLinkOption::IDC_MEASURE, 256, 39, 53, 14, button)
      .Add(WC_BUTTON, "可选项目", kStaticID, 7, 59, 315, 171, WS_VISIBLE | BS_GROUPBOX)
      .Add(WC_LISTBOX, "", CDlgLinkOption::IDC_OPTIONS, 13, 74, 302, 134,
           WS_VISIBLE | WS_BORDER | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT)
      .Add(WC_STATIC, "选项类型：", kStaticID, 16, 214, 41, 8)
      .Add(WC_COMBOBOX, "", CDlgLinkOption::IDC_TYPE, 57, 212, 53, 81,
           WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST)
      .Add(WC_STATIC, "表格列数：", kStaticID, 118, 214, 41, 8)
      .Add(WC_EDIT, "", CDlgLinkOption::IDC_COLUMNS, 159, 212, 27, 14,
           WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL)
      .Add(WC_BUTTON, "增加项目", CDlgLinkOption::IDC_ADD, 20, 234, 44, 17, button | BS_DEFPUSHBUTTON)
      .Add(WC_BUTTON, "删除项目", CDlgLinkOption::IDC_DELETE, 70, 234, 44, 17, button)
      .Add(WC_BUTTON, "上移项目", CDlgLinkOption::IDC_UP, 120, 234, 44, 17, button)
      .Add(WC_BUTTON, "下移项目", CDlgLinkOption::IDC_DOWN, 170, 234, 44, 17, button)
      .Add(WC_BUTTON, "完   成", IDOK, 220, 234, 44, 17, button)
      .Add(WC_BUTTON, "取   消", IDCANCEL, 270, 234, 44, 17, button);
  return t;
}

}  // namespace

CDlgLinkOption::CDlgLinkOption(CWnd* pParent) : CDialog(IDD, pParent) {
  static const bool registered = [] {
    ui::RegisterDialogTemplate(IDD, LinkOptionTemplate());
    return true;
  }();
  (void)registered;
}

// m_nType is the position in the combo, so its values follow the order in which OnInitDialog adds
// the kinds: 0 single choice, 1 multiple choice, 2 table.
void CDlgLinkOption::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_OPTIONS, m_list);
  DDX_Text(pDX, IDC_VALUE, m_strValue);
  DDX_CBIndex(pDX, IDC_TYPE, m_nType);
  DDX_Text(pDX, IDC_COLUMNS, m_nCol);
}

// The options are added after the base call because m_list is attached to its control only during
// that first data exchange.
BOOL CDlgLinkOption::OnInitDialog() {
  // The kinds come first: the data exchange of the base chooses among them.
  if (CWnd* kinds = GetDlgItem(IDC_TYPE)) {
    for (LPCTSTR kind : {"单选", "多选", "表格"})
      kinds->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kind));
  }
  CDialog::OnInitDialog();
  // Enter in the value field adds the value to the list instead of closing the dialog.
  SetDefID(IDC_ADD);
  for (INT_PTR i = 0; i < m_arrOptions.GetSize(); ++i) m_list.AddString(m_arrOptions[i]);
  return TRUE;
}

BOOL CDlgLinkOption::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  if (id == IDC_OPTIONS && code == LBN_SELCHANGE) {
    OnSelChange();
    return TRUE;
  }
  if (code == BN_CLICKED) {
    switch (id) {
      case IDC_ADD:
        OnAdd();
        return TRUE;
      case IDC_DELETE:
        OnDelete();
        return TRUE;
      case IDC_UP:
        MoveSelected(-1);
        return TRUE;
      case IDC_DOWN:
        MoveSelected(1);
        return TRUE;
      case IDC_MEASURE:
        OnMeasure();
        return TRUE;
      default:
        break;
    }
  }
  return CDialog::OnCommand(wParam, lParam);
}

// An empty value or one already listed is not added. The search starts at the top and ignores
// case, so "lvot" counts as a duplicate of "LVOT".
void CDlgLinkOption::OnAdd() {
  if (!UpdateData(TRUE)) return;
  if (!m_strValue.IsEmpty() && m_list.FindStringExact(-1, m_strValue) < 0) m_list.AddString(m_strValue);
}

// Keeps a selection so that several options can be deleted in a row: after deleting 3, entry 2 is
// selected; after deleting 0, the new entry 0. Selecting from code sends no LBN_SELCHANGE, so the
// value field keeps its text.
void CDlgLinkOption::OnDelete() {
  const int index = m_list.GetCurSel();
  if (index < 0) return;
  m_list.DeleteString(static_cast<UINT>(index));
  if (index > 0)
    m_list.SetCurSel(index - 1);
  else if (m_list.GetCount() > 0)
    m_list.SetCurSel(0);
}

// Swaps the selected option with the one nStep away. In A, B, C with B selected and a step of 1,
// the list becomes A, C, then A, C, C, then A, C, and at last A, C, B. Each deletion is followed
// by an insertion at the same place, so both indexes stay valid.
void CDlgLinkOption::MoveSelected(int nStep) {
  // Only the list changes: the kind, columns and value shown stay as the user left them.
  const int index = m_list.GetCurSel();
  const int other = index + nStep;
  // The index needs its own test: with nothing selected, -1 + 1 gives 0, which would pass as a
  // valid neighbour.
  if (index < 0 || other < 0 || other >= m_list.GetCount()) return;
  CString moved, displaced;
  m_list.GetText(index, moved);
  m_list.GetText(other, displaced);
  m_list.DeleteString(static_cast<UINT>(index));
  m_list.InsertString(index, displaced);
  m_list.DeleteString(static_cast<UINT>(other));
  m_list.InsertString(other, moved);
  m_list.SetCurSel(other);
}

void CDlgLinkOption::OnSelChange() {
  const int index = m_list.GetCurSel();
  if (index < 0) return;
  // The chosen option becomes the current value; the kind and columns being edited stay.
  m_list.GetText(index, m_strValue);
  SetDlgItemText(IDC_VALUE, m_strValue);
}

// Splits the current value into name, limits and unit, lets the user edit them, and joins them
// again. The first exchange also brings the kind and column count into the members, so they are
// kept although this path ends the dialog without OnOK. If the measurement dialog is cancelled,
// value and list stay as they were.
void CDlgLinkOption::OnMeasure() {
  if (!UpdateData(TRUE)) return;
  LinkStruck parsed;
  parsed.CheckRange(m_strValue);
  CDlgAddMeasure dlg(this);
  dlg.m_strName = parsed.m_strName;
  dlg.m_strMin = parsed.m_strMin;
  dlg.m_strMax = parsed.m_strMax;
  dlg.m_strUnit = parsed.m_strUnit;
  if (dlg.DoModal() != IDOK) return;
  m_list.ResetContent();
  // Name LVOT, limits 21.0 and 23.0 and unit mm give "LVOT:(21.0~23.0)mm".
  m_strValue.Format("%s:(%s~%s)%s", dlg.m_strName.GetString(), dlg.m_strMin.GetString(),
                    dlg.m_strMax.GetString(), dlg.m_strUnit.GetString());
  UpdateData(FALSE);
  // The emptied list is what the user saw accepted: it is stored with the value.
  StoreOptions();
  EndDialog(IDOK);
}

// Rebuilds the array from the list control, so it takes over the order made with the move buttons.
// It must run while the control still exists, thus before EndDialog. Until then m_arrOptions is
// unchanged, which is why Cancel loses nothing.
void CDlgLinkOption::StoreOptions() {
  m_arrOptions.RemoveAll();
  for (int i = 0; i < m_list.GetCount(); ++i) {
    CString text;
    m_list.GetText(i, text);
    m_arrOptions.Add(text);
  }
}

void CDlgLinkOption::OnOK() {
  if (!UpdateData(TRUE)) return;
  StoreOptions();
  EndDialog(IDOK);
}
