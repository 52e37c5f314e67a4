// CDlgDictSetting: the settings dialog of the dictionary popup.
#include <richtext/DlgDictSetting.h>

#include <ui/MessageBox.h>

#include <cstdlib>

namespace {

// The labels share this id because the code never looks one up.
const UINT kStaticID = 0xFFFF;
const char* const kFontSizes[] = {"6",  "8",  "10", "12", "14", "16", "18",
                                  "20", "24", "28", "36", "48", "60", "72"};
// These are suggestions only: the combo is a CBS_DROPDOWN, so another number can be typed, and
// OnOK reads the text with atoi.
const char* const kEntryCounts[] = {"0", "5", "10", "15", "20"};

DialogTemplate DictSettingTemplate() {
  DialogTemplate t;
  t.cx = 385;
  t.cy = 270;
  t.caption = "列表显示设置";
  t.fontFace = "宋体";
  t.pointSize = 9;
  const DWORD edit = WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
  const DWORD combo = WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN;
  const DWORD button = WS_VISIBLE | WS_TABSTOP;
  // WS_GROUP on the first radio button starts the group and WS_GROUP on the label after the second
  // ends it. DDX_Radio counts buttons inside that group in template order, so left match is 0 and
  // fuzzy match is 1. A control put between them, or a lost WS_GROUP, would change what
  // m_nRadioLeft means.
  t.Add(WC_STATIC, "列表字体的大小：", kStaticID, 7, 9, 70, 10)
      .Add(WC_COMBOBOX, "", CDlgDictSetting::IDC_FONTSIZE, 80, 7, 60, 120, combo)
      .Add(WC_STATIC, "列表显示项目数：", kStaticID, 150, 9, 70, 10)
      .Add(WC_COMBOBOX, "", CDlgDictSetting::IDC_ENTRYCOUNT, 222, 7, 60, 100, combo)
      .Add(WC_STATIC, "列表内容的设置：", kStaticID, 7, 27, 70, 10)
      .Add(WC_EDIT, "", CDlgDictSetting::IDC_CONTENT, 80, 25, 202, 14, edit)
      .Add(WC_STATIC, "输入法匹配方式：", kStaticID, 7, 45, 70, 10)
      .Add(WC_BUTTON, "左匹配", CDlgDictSetting::IDC_RADIO_LEFT, 80, 44, 50, 12,
           WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON)
      .Add(WC_BUTTON, "模糊匹配", CDlgDictSetting::IDC_RADIO_FUZZY, 135, 44, 60, 12,
           WS_VISIBLE | BS_AUTORADIOBUTTON)
      .Add(WC_STATIC, "字典管理：", kStaticID, 7, 63, 50, 10, WS_VISIBLE | WS_GROUP)
      .Add(WC_STATIC, "Item #：", kStaticID, 7, 79, 40, 10)
      .Add(WC_EDIT, "", CDlgDictSetting::IDC_ITEM, 48, 77, 40, 14, edit | WS_DISABLED)
      .Add(WC_STATIC, "输入码：", kStaticID, 95, 79, 34, 10)
      .Add(WC_EDIT, "", CDlgDictSetting::IDC_CHARACTER, 130, 77, 60, 14, edit)
      .Add(WC_STATIC, "icd-10编码：", kStaticID, 197, 79, 50, 10)
      .Add(WC_EDIT, "", CDlgDictSetting::IDC_CODE, 250, 77, 60, 14, edit)
      .Add(WC_STATIC, "名  称：", kStaticID, 7, 97, 40, 10)
      .Add(WC_EDIT, "", CDlgDictSetting::IDC_NAME, 48, 95, 262, 14, edit)
      .Add(WC_BUTTON, "修改", CDlgDictSetting::IDC_MODIFY, 318, 77, 60, 14, button)
      .Add(WC_BUTTON, "删除", CDlgDictSetting::IDC_DELETE, 318, 95, 60, 14, button)
      .Add(WC_BUTTON, "新增", CDlgDictSetting::IDC_ADD, 318, 113, 60, 14, button)
      .Add(WC_LISTVIEW, "", CDlgDictSetting::IDC_LIST, 7, 131, 371, 112,
           WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS)
      .Add(WC_BUTTON, "保存", IDOK, 270, 249, 50, 14, button | BS_DEFPUSHBUTTON)
      .Add(WC_BUTTON, "取消", IDCANCEL, 328, 249, 50, 14, button);
  return t;
}

// A missing combo is skipped, so the dialog still opens without its suggestions.
void AddComboItems(CWnd* combo, const char* const* items, size_t count) {
  if (!combo) return;
  for (size_t i = 0; i < count; ++i) combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(items[i]));
}

}  // namespace

CDlgDictSetting::CDlgDictSetting(CWnd* pParent) : CDialog(IDD, pParent) {
  static const bool registered = [] {
    ui::RegisterDialogTemplate(IDD, DictSettingTemplate());
    return true;
  }();
  (void)registered;
}

void CDlgDictSetting::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_LIST, m_list);
  DDX_CBString(pDX, IDC_FONTSIZE, m_strFontSize);
  DDX_CBString(pDX, IDC_ENTRYCOUNT, m_strEntryCount);
  DDX_Text(pDX, IDC_CONTENT, m_strLstContent);
  DDX_Radio(pDX, IDC_RADIO_LEFT, m_nRadioLeft);
  DDX_Text(pDX, IDC_CODE, m_strCode);
  DDX_Text(pDX, IDC_NAME, m_strName);
  DDX_Text(pDX, IDC_CHARACTER, m_strCharacter);
  DDX_Text(pDX, IDC_ITEM, m_strItem);
}

// The base call attaches m_list and shows what the caller set beforehand, such as the font size;
// the list can be used only after it. The dictionary's own settings are then copied into the
// members and shown by the second exchange, which writes the font size again unchanged. Without a
// dictionary the dialog keeps its columns but has no rows.
BOOL CDlgDictSetting::OnInitDialog() {
  // The combos get their items before the data exchange shows the texts.
  AddComboItems(GetDlgItem(IDC_FONTSIZE), kFontSizes, sizeof kFontSizes / sizeof *kFontSizes);
  AddComboItems(GetDlgItem(IDC_ENTRYCOUNT), kEntryCounts, sizeof kEntryCounts / sizeof *kEntryCounts);
  CDialog::OnInitDialog();
  m_list.DeleteAllItems();
  // Column 0 is deleted until that fails, since the remaining columns move down after each
  // deletion.
  while (m_list.DeleteColumn(0)) {
  }
  m_list.InsertColumn(0, "输入码", LVCFMT_LEFT, 80);
  m_list.InsertColumn(1, "名称", LVCFMT_LEFT, 330);
  m_list.InsertColumn(2, "ICD-10编码", LVCFMT_LEFT, 100);
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  if (!m_pDict) return TRUE;
  m_pDict->FillList(&m_list);
  m_strEntryCount.Format("%d", m_pDict->m_nEntryCount);
  m_strLstContent = m_pDict->GetFormat();
  // Any nonzero mode becomes 1, so the index always names one of the two radio buttons.
  m_nRadioLeft = m_pDict->m_nMatchMode != 0 ? 1 : 0;
  m_bModified = FALSE;
  UpdateData(FALSE);
  return TRUE;
}

// Gives -1 when no row is selected. LVS_SINGLESEL allows one selected row at most, so the first
// one found is the only one.
int CDlgDictSetting::SelectedRow() const { return m_list.GetNextItem(-1, LVNI_SELECTED); }

// Loads the clicked row into the edit fields. A click beside the rows arrives as -1 and is dropped
// by the range test. The first exchange saves what the user has typed in the other fields, such as
// the font size or list content; without it the second exchange would overwrite them with old
// member values.
void CDlgDictSetting::OnClickList(int nRow) {
  if (nRow < 0 || nRow >= m_list.GetItemCount()) return;
  UpdateData(TRUE);
  m_strItem.Format("%d", nRow);
  m_strCharacter = m_list.GetItemText(nRow, 0);
  m_strName = m_list.GetItemText(nRow, 1);
  m_strCode = m_list.GetItemText(nRow, 2);
  UpdateData(FALSE);
}

// Writes the edit fields into the selected row of the list control only. The dictionary is not
// touched until OnOK, so Cancel drops the change.
void CDlgDictSetting::OnModify() {
  UpdateData(TRUE);
  const int row = SelectedRow();
  if (row < 0) return;
  m_bModified = TRUE;
  m_list.SetItemText(row, 0, m_strCharacter);
  m_list.SetItemText(row, 1, m_strName);
  m_list.SetItemText(row, 2, m_strCode);
  m_strItem.Format("%d", row);
  UpdateData(FALSE);
}

void CDlgDictSetting::OnAdd() {
  UpdateData(TRUE);
  m_bModified = TRUE;
  // With row 2 selected the new row goes in at 3; with none selected, -1 + 1 gives 0. The
  // selection does not move to the new row, so a second add with row 2 still selected also goes in
  // at 3, above the first.
  const int at = SelectedRow() + 1;  // at the top when none is selected
  // The index returned by the list, not the one asked for, is used to fill the other two columns
  // of the new row.
  const int row = m_list.InsertItem(at, m_strCharacter);
  if (row < 0) return;
  m_list.SetItemText(row, 1, m_strName);
  m_list.SetItemText(row, 2, m_strCode);
}

// The edit fields are not cleared, so the text of a row that was clicked and then deleted can
// still be put back with Add.
void CDlgDictSetting::OnDelete() {
  const int row = SelectedRow();
  if (row < 0) return;
  // Only a confirmed delete changes the rows.
  if (MessageBox("是否确认删除此条目", nullptr, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  m_bModified = TRUE;
  m_list.DeleteItem(row);
}

// Hands everything to the dictionary at once. The file is written and the rows taken only if a row
// was changed, added or deleted. A failed write only warns: the rows are still taken, so the
// changes hold in memory, and the dialog closes. The font size is not passed on here; the caller
// reads it from m_strFontSize after DoModal.
void CDlgDictSetting::OnOK() {
  if (!UpdateData(TRUE)) return;
  if (m_pDict) {
    if (m_bModified) {
      if (!m_pDict->Save(&m_list))
        AfxMessageBox("字典文件无法写入：" + m_pDict->GetPath(), MB_OK | MB_ICONWARNING);
      // The open popup matches against the rows as they now stand.
      m_pDict->TakeRows(&m_list);
    }
    m_pDict->m_nMatchMode = m_nRadioLeft;
    // Text that does not start with a number, or an empty field, gives 0.
    m_pDict->m_nEntryCount = atoi(m_strEntryCount);
    m_pDict->SetFormat(m_strLstContent);
  }
  EndDialog(IDOK);
}

// Handles the three row buttons. OK and Cancel are clicks too, but fall through to the base class,
// which leads to OnOK or the cancel handling.
BOOL CDlgDictSetting::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) == BN_CLICKED) {
    switch (LOWORD(wParam)) {
      case IDC_MODIFY:
        OnModify();
        return TRUE;
      case IDC_ADD:
        OnAdd();
        return TRUE;
      case IDC_DELETE:
        OnDelete();
        return TRUE;
      default:
        break;
    }
  }
  return CDialog::OnCommand(wParam, lParam);
}

BOOL CDlgDictSetting::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
  if (hdr && hdr->idFrom == IDC_LIST && hdr->code == NM_CLICK) {
    // NM_CLICK of a list view carries an NMITEMACTIVATE, which begins with the same header and
    // iItem as NMLISTVIEW, so the row can be read through this type.
    OnClickList(reinterpret_cast<const NMLISTVIEW*>(lParam)->iItem);
    if (pResult) *pResult = 0;
    return TRUE;
  }
  return CDialog::OnNotify(wParam, lParam, pResult);
}
