// CFunChooserDlg: the function list, the present and the clicked function, and adding and
// changing functions through the editor.
#include "FunChooserDlg.h"

#include "FunEditDlg.h"
#include "ListColumns.h"
#include "SundryApp.h"
#include "SundryResources.h"

#include <cstdlib>

namespace {

// Lets the user pick a function from a catalogue read from an XML file, and add or change entries
// in it. The loaded catalogue fills the type box, and the entry selected there decides which rows
// the list shows. A click copies a row into the chosen id and text; OK checks that id and the
// caller reads it after DoModal. Adding and changing share one edit path, which alters the
// catalogue in memory, saves it and refills the list, going back to a copy when saving fails.
const DialogTemplate& ChooserTemplate() {
  static const DialogTemplate t = [] {
    DialogTemplate d;
    d.cx = 364;
    d.cy = 248;
    d.caption = "VQFUNLIST";
    d.fontFace = "宋体";
    d.pointSize = 9;
    const DWORD text = WS_VISIBLE | WS_BORDER | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL;
    d.Add(WC_EDIT, "", IDC_CHOOSER_CURRENT, 7, 5, 350, 32, text);
    d.Add(WC_EDIT, "", IDC_CHOOSER_CHOSEN, 7, 41, 350, 32, text);
    d.Add(WC_STATIC, "类型：", 0xFFFF, 7, 81, 26, 10);
    d.Add(WC_COMBOBOX, "", IDC_CHOOSER_TYPE, 35, 78, 120, 120,
          WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST);
    d.Add(WC_LISTVIEW, "", IDC_CHOOSER_LIST, 7, 96, 350, 125,
          WS_VISIBLE | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS);
    d.Add(WC_BUTTON, "确定", IDOK, 40, 227, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON);
    d.Add(WC_BUTTON, "添加", IDC_CHOOSER_ADD, 118, 227, 50, 14, WS_VISIBLE | WS_TABSTOP);
    d.Add(WC_BUTTON, "修改", IDC_CHOOSER_MODIFY, 196, 227, 50, 14, WS_VISIBLE | WS_TABSTOP);
    d.Add(WC_BUTTON, "取消", IDCANCEL, 274, 227, 50, 14, WS_VISIBLE | WS_TABSTOP);
    return d;
  }();
  return t;
}

}  // namespace

CFunChooserDlg::CFunChooserDlg(CWnd* parent) : CDialog(IDD_FUN_CHOOSER, parent) {
  SetTemplate(ChooserTemplate());
}

CFunChooserDlg::~CFunChooserDlg() = default;

void CFunChooserDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_CHOOSER_LIST, m_list);
  DDX_Control(dx, IDC_CHOOSER_TYPE, m_comboType);
  DDX_Text(dx, IDC_CHOOSER_CURRENT, m_strCurrentText);
  DDX_Text(dx, IDC_CHOOSER_CHOSEN, m_strChosenText);
}

// The base call comes first because it runs the data exchange that binds m_list and m_comboType to
// their windows. The catalogue must be loaded before the type box is filled, and a type selected
// before RefreshList, which does nothing while the box has no selection.
BOOL CFunChooserDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_strPath.Format("%s\\VqFunList.xml", SundryFolder().GetString());
  m_catalog.Load(m_strPath);  // a missing list is an empty one; "添加" makes the file
  SetUpListColumns(m_list, {{"ID", 30}, {"名称", 80}, {"类型", 80}, {"描述", 200}, {"命令", 200}});
  if (m_catalog.FillTypeCombo(&m_comboType) > 0) m_comboType.SetCurSel(0);
  if (!m_strTitle.IsEmpty()) SetWindowText(m_strTitle);
  RefreshList();
  // An id the catalogue does not hold leaves this text empty; UpdateData(FALSE) below puts it into
  // the upper box.
  m_strCurrentText.Empty();
  CFunItem current;
  if (m_catalog.FindById(m_nCurrentId, current))
    m_strCurrentText.Format("原功能ID[%d]  名称[%s]\r\n原功能描述:%s\r\n原命令代码:%s", m_nCurrentId,
                            current.m_strName.GetString(), current.m_strDesc.GetString(),
                            current.m_strFuns.GetString());
  UpdateData(FALSE);
  return TRUE;
}

void CFunChooserDlg::RefreshList() {
  const int selected = m_comboType.GetCurSel();
  if (selected < 0) return;
  // Entry 0 of the box stands for every type and is passed on as "*"; for later entries the text
  // itself is the filter.
  CString type = "*";
  if (selected > 0) m_comboType.GetLBText(selected, type);
  m_catalog.FillList(type, &m_list);
}

void CFunChooserDlg::OnClickList() {
  const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
  if (row < 0) return;
  // The indexes follow the column order set in OnInitDialog: 0 id, 1 name, 2 type, 3 description,
  // 4 commands. OnModify reads the same ones, so a changed column order must be carried into both.
  m_nChosenId = atoi(m_list.GetItemText(row, 0));
  m_strChosenText.Format("选择功能ID[%d]  名称[%s]\r\n选择功能描述:%s\r\n选择命令代码:%s", m_nChosenId,
                         m_list.GetItemText(row, 1).GetString(), m_list.GetItemText(row, 3).GetString(),
                         m_list.GetItemText(row, 4).GetString());
  UpdateData(FALSE);
}

// Id 0 means that nothing is chosen. CSundryDlg::ChooseFunction also returns 0 after a cancel, so
// accepting it here would make the two cases look alike to the requesting program.
void CFunChooserDlg::OnOK() {
  if (m_nChosenId != 0)
    EndDialog(IDOK);
  else
    MessageBox("功能无效，请重新选择");
}

BOOL CFunChooserDlg::SaveChange(const CFunCatalog& before) {
  if (m_catalog.Save(m_strPath)) return TRUE;
  m_catalog = before;
  CString text;
  text.Format("功能列表无法保存，本次修改未生效：\r\n%s", m_strPath.GetString());
  MessageBox(text, nullptr, MB_OK | MB_ICONWARNING);
  return FALSE;
}

void CFunChooserDlg::EditFunction(const CFunItem& start) {
  CFunEditDlg editor(this);
  editor.m_strId = start.m_strId;
  editor.m_strName = start.m_strName;
  editor.m_strType = start.m_strType;
  editor.m_strDesc = start.m_strDesc;
  editor.m_strFuns = start.m_strFuns;
  editor.m_arrTypes.Copy(m_catalog.m_arrTypes);
  // A cancel leaves the catalogue and the file untouched; the editor also ends this way by itself
  // when its dictionary cannot be loaded.
  if (editor.DoModal() != IDOK) return;
  CFunItem item;
  item.m_strId = editor.m_strId;  // empty for a new function: it gets the next id
  item.m_strName = editor.m_strName;
  item.m_strType = editor.m_strType;
  item.m_strDesc = editor.m_strDesc;
  item.m_strFuns = editor.m_strFuns;
  // The copy has to be taken before Upsert, as it is the only record of the old state SaveChange
  // can return to. The list is refilled whether or not saving worked, so it shows what the
  // catalogue then holds.
  const CFunCatalog before = m_catalog;
  m_catalog.Upsert(item);
  SaveChange(before);
  RefreshList();
}

void CFunChooserDlg::OnAdd() { EditFunction(CFunItem()); }

void CFunChooserDlg::OnModify() {
  const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
  if (row < 0) return;
  CFunItem item;
  item.m_strId = m_list.GetItemText(row, 0);
  item.m_strName = m_list.GetItemText(row, 1);
  item.m_strType = m_list.GetItemText(row, 2);
  item.m_strDesc = m_list.GetItemText(row, 3);
  item.m_strFuns = m_list.GetItemText(row, 4);
  EditFunction(item);
}

BOOL CFunChooserDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  if (id == IDC_CHOOSER_ADD && code == BN_CLICKED) {
    OnAdd();
    return TRUE;
  }
  if (id == IDC_CHOOSER_MODIFY && code == BN_CLICKED) {
    OnModify();
    return TRUE;
  }
  // The list follows the type box (the type a person picks is the one shown).
  if (id == IDC_CHOOSER_TYPE && code == CBN_SELCHANGE) {
    RefreshList();
    return TRUE;
  }
  return CDialog::OnCommand(wParam, lParam);
}

BOOL CFunChooserDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const NMHDR* header = (const NMHDR*)lParam;
  if (header && header->idFrom == IDC_CHOOSER_LIST && header->code == NM_CLICK) {
    OnClickList();
    *result = 0;
    return TRUE;
  }
  return CDialog::OnNotify(wParam, lParam, result);
}
