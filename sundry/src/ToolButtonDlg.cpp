// CToolButtonDlg: the buttons of a tool box file, the chosen ones, and the moves between and
// within the two lists.
#include "ToolButtonDlg.h"

#include "ListColumns.h"
#include "SundryResources.h"

#include <xml/XML_PARSER.h>

#include <algorithm>

using lumen::XML_PARSER;

namespace {

// Lets the user choose and order tool bar buttons taken from an XML file. Opening the dialog
// numbers the file's buttons into the left list and then looks up each number of the incoming
// choice there to fill the right one. Adding and removing work on the list controls directly,
// whereas moving copies the right list into a vector, reorders that and shows it again. Saving
// joins the numbers of the right list, in their order, into the choice the caller reads back.
const DialogTemplate& ToolButtonTemplate() {
  static const DialogTemplate t = [] {
    DialogTemplate d;
    d.cx = 484;
    d.cy = 271;
    d.caption = "自定义工具栏按钮";
    d.fontFace = "宋体";
    d.pointSize = 9;
    const DWORD list = WS_VISIBLE | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS;
    d.Add(WC_BUTTON, "按钮功能列表", IDC_TOOLBTN_ALL_GROUP, 7, 7, 218, 257, WS_VISIBLE | BS_GROUPBOX);
    d.Add(WC_LISTVIEW, "", IDC_TOOLBTN_ALL, 14, 21, 204, 237, list);
    d.Add(WC_BUTTON, "已选按钮功能", IDC_TOOLBTN_CHOSEN_GROUP, 260, 7, 218, 257, WS_VISIBLE | BS_GROUPBOX);
    d.Add(WC_LISTVIEW, "", IDC_TOOLBTN_CHOSEN, 267, 21, 204, 237, list);
    const DWORD button = WS_VISIBLE | WS_TABSTOP;
    d.Add(WC_BUTTON, ">>", IDC_TOOLBTN_ADD, 229, 60, 28, 21, button);
    d.Add(WC_BUTTON, "<<", IDC_TOOLBTN_REMOVE, 229, 90, 28, 21, button);
    d.Add(WC_BUTTON, "↑", IDC_TOOLBTN_UP, 229, 120, 28, 21, button);
    d.Add(WC_BUTTON, "↓", IDC_TOOLBTN_DOWN, 229, 150, 28, 21, button);
    d.Add(WC_BUTTON, "保存", IDOK, 229, 200, 28, 21, button | BS_DEFPUSHBUTTON);
    d.Add(WC_BUTTON, "取消", IDCANCEL, 229, 230, 28, 21, button);
    return d;
  }();
  return t;
}

void SetUpColumns(CListCtrl& list) {
  SetUpListColumns(list, {{"序号", 40, LVCFMT_CENTER}, {"功能名称", 60, LVCFMT_CENTER}, {"功能说明", 185}});
}

// Takes the selected rows out in their order and puts them back as one block at `at` (an index
// among the rows that stay).
void PlaceSelectedAt(std::vector<ToolButtonRow>& rows, size_t at) {
  // Both groups keep their inner order, and selected rows that were apart end up side by side. An
  // index past the end of the remaining rows is cut to their count, which puts the block last.
  std::vector<ToolButtonRow> block, rest;
  for (const ToolButtonRow& row : rows) (row.selected ? block : rest).push_back(row);
  rest.insert(rest.begin() + (std::ptrdiff_t)std::min(at, rest.size()), block.begin(), block.end());
  rows.swap(rest);
}

}  // namespace

// With b and d selected in a b c d e, the first selected index is 1, so the block goes to 0 among
// a c e: b d a c e. When nothing is selected or the top row is, the order stays as it is, gaps in
// the selection included.
void MoveSelectedUp(std::vector<ToolButtonRow>& rows) {
  auto first = std::find_if(rows.begin(), rows.end(), [](const ToolButtonRow& r) { return r.selected; });
  if (first == rows.end() || first == rows.begin()) return;
  // The rows above the first selected one stay where they are: the block goes before its neighbour.
  PlaceSelectedAt(rows, (size_t)(first - rows.begin()) - 1);
}

// With b and d selected in a b c d e, lastIndex is 3 and selected is 2. The block goes to 3 + 2 -
// 2 = 3 among a c e, behind e, which gives a c e b d. Nothing changes when no row or the bottom
// row is selected.
void MoveSelectedDown(std::vector<ToolButtonRow>& rows) {
  auto last = std::find_if(rows.rbegin(), rows.rend(), [](const ToolButtonRow& r) { return r.selected; });
  if (last == rows.rend() || last == rows.rbegin()) return;
  // The reverse iterator counts from the end: for d in a b c d e the distance is 1, so the index
  // is 5 - 1 - 1 = 3.
  const size_t lastIndex = rows.size() - 1 - (size_t)(last - rows.rbegin());
  const size_t selected =
      (size_t)std::count_if(rows.begin(), rows.end(), [](const ToolButtonRow& r) { return r.selected; });
  // Among the rows that stay, the one under the last selected row is at lastIndex + 1 - selected.
  PlaceSelectedAt(rows, lastIndex + 2 - selected);
}

CToolButtonDlg::CToolButtonDlg(CWnd* parent) : CDialog(IDD_TOOL_BUTTON, parent) {
  SetTemplate(ToolButtonTemplate());
}

CToolButtonDlg::~CToolButtonDlg() = default;

void CToolButtonDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_TOOLBTN_CHOSEN_GROUP, m_groupChosen);
  DDX_Control(dx, IDC_TOOLBTN_ALL_GROUP, m_groupAll);
  DDX_Control(dx, IDC_TOOLBTN_CHOSEN, m_listChosen);
  DDX_Control(dx, IDC_TOOLBTN_ALL, m_listAll);
}

BOOL CToolButtonDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetUpColumns(m_listAll);
  SetUpColumns(m_listChosen);
  XML_PARSER xml;
  // Without a readable file the dialog still opens, with both lists empty and the group captions
  // as the template has them.
  if (m_strToolBoxFile.IsEmpty() || !xml.Load_XML_Document(m_strToolBoxFile)) return TRUE;
  // The viewer reads a button file's buttons in its first tool box, else in the root, and
  // numbers them there.
  xml.Go_to_Root();
  // The cursor is put back to the root when there is no tool box, so the search for buttons below
  // starts at a known element.
  if (!xml.Go_to_Child("TB", 1)) xml.Go_to_Root();
  // A button's number is its position among the "BTN" elements, counted from 0. It is the only
  // link between a choice and the file, so inserting a button there shifts the meaning of the
  // numbers after it.
  int number = 0;
  for (bool more = xml.Go_to_Child("BTN", 1); more; more = xml.Go_to_Forward("BTN", 1), ++number) {
    CString text;
    text.Format("%d", number);
    AppendRow(m_listAll, text, xml.GetAttributeValue("Title", CString(), 1),
              xml.GetAttributeValue("ToolTip", CString(), 1));
  }
  int start = 0;
  // For "3,7" the pieces are "3" at 0 and "7" at 2; the end is then 3, so start becomes 4 and the
  // loop stops. Empty pieces, as from "3,,7" or an empty choice, are skipped, and numbers the left
  // list does not have are dropped.
  while (start <= m_strChoice.GetLength()) {
    int end = m_strChoice.Find(',', start);
    if (end < 0) end = m_strChoice.GetLength();
    const CString piece = m_strChoice.Mid(start, end - start);
    start = end + 1;
    if (piece.IsEmpty()) continue;
    // Each piece is looked up by itself: a button named twice is listed twice.
    const int row = FindRow(m_listAll, piece);
    if (row >= 0)
      AppendRow(m_listChosen, piece, m_listAll.GetItemText(row, 1), m_listAll.GetItemText(row, 2));
  }
  UpdateCounts();
  return TRUE;
}

// Numbers are compared as text, so "03" does not find the row "3".
int CToolButtonDlg::FindRow(CListCtrl& list, const CString& number) {
  for (int row = 0; row < list.GetItemCount(); ++row)
    if (list.GetItemText(row, 0) == number) return row;
  return -1;
}

void CToolButtonDlg::AppendRow(CListCtrl& list, const CString& number, const CString& title,
                               const CString& tip) {
  const int row = list.InsertItem(list.GetItemCount(), number);
  if (row < 0) return;
  list.SetItemText(row, 1, title);
  list.SetItemText(row, 2, tip);
}

// Has to be called after each change in the number of rows; moving rows leaves the counts alone
// and needs no call.
void CToolButtonDlg::UpdateCounts() {
  CString caption;
  caption.Format("已选按钮功能:共%d项", m_listChosen.GetItemCount());
  m_groupChosen.SetWindowText(caption);
  caption.Format("按钮功能列表:共%d项", m_listAll.GetItemCount());
  m_groupAll.SetWindowText(caption);
}

// The selection is stored with each row because ShowChosenRows deletes all items, and their state
// goes with them. Setting it again lets repeated clicks on a move button carry the same block
// further.
std::vector<ToolButtonRow> CToolButtonDlg::ChosenRows() {
  std::vector<ToolButtonRow> rows;
  for (int row = 0; row < m_listChosen.GetItemCount(); ++row) {
    ToolButtonRow r;
    r.number = m_listChosen.GetItemText(row, 0);
    r.title = m_listChosen.GetItemText(row, 1);
    r.tip = m_listChosen.GetItemText(row, 2);
    r.selected = (m_listChosen.GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED) != 0;
    rows.push_back(r);
  }
  return rows;
}

void CToolButtonDlg::ShowChosenRows(const std::vector<ToolButtonRow>& rows) {
  m_listChosen.DeleteAllItems();
  for (const ToolButtonRow& r : rows) {
    AppendRow(m_listChosen, r.number, r.title, r.tip);
    // AppendRow adds at the end, so the row just added is the one at count - 1.
    if (r.selected) m_listChosen.SetItemState(m_listChosen.GetItemCount() - 1, LVIS_SELECTED, LVIS_SELECTED);
  }
}

void CToolButtonDlg::OnAdd() {
  for (int row = m_listAll.GetNextItem(-1, LVNI_SELECTED); row >= 0;
       row = m_listAll.GetNextItem(row, LVNI_SELECTED)) {
    const CString number = m_listAll.GetItemText(row, 0);
    // A button already chosen is passed over, so adding makes no duplicates; the others are
    // appended in the order of the left list.
    if (FindRow(m_listChosen, number) < 0)
      AppendRow(m_listChosen, number, m_listAll.GetItemText(row, 1), m_listAll.GetItemText(row, 2));
  }
  UpdateCounts();
}

void CToolButtonDlg::OnRemove() {
  // Runs from the bottom up, since deleting a row shifts only the rows below it, which have been
  // visited already.
  for (int row = m_listChosen.GetItemCount() - 1; row >= 0; --row)
    if (m_listChosen.GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED) m_listChosen.DeleteItem(row);
  UpdateCounts();
}

void CToolButtonDlg::OnMoveUp() {
  std::vector<ToolButtonRow> rows = ChosenRows();
  MoveSelectedUp(rows);
  ShowChosenRows(rows);
}

void CToolButtonDlg::OnMoveDown() {
  std::vector<ToolButtonRow> rows = ChosenRows();
  MoveSelectedDown(rows);
  ShowChosenRows(rows);
}

void CToolButtonDlg::OnOK() {
  CString choice;
  // The comma goes before each row but the first, so rows 3 and 7 give "3,7" and an empty list
  // gives an empty choice.
  for (int row = 0; row < m_listChosen.GetItemCount(); ++row) {
    if (row > 0) choice += ",";
    choice += m_listChosen.GetItemText(row, 0);
  }
  m_strChoice = choice;
  EndDialog(IDOK);
}

// m_strChoice is written only in OnOK, so after a cancel it still holds what the caller put in.
void CToolButtonDlg::OnCancel() { EndDialog(IDCANCEL); }

BOOL CToolButtonDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The notification code is checked first, so other notifications from the same controls reach
  // the base class, as do clicks on the buttons not listed here, such as save and cancel.
  if (HIWORD(wParam) == BN_CLICKED) {
    switch (LOWORD(wParam)) {
      case IDC_TOOLBTN_ADD:
        OnAdd();
        return TRUE;
      case IDC_TOOLBTN_REMOVE:
        OnRemove();
        return TRUE;
      case IDC_TOOLBTN_UP:
        OnMoveUp();
        return TRUE;
      case IDC_TOOLBTN_DOWN:
        OnMoveDown();
        return TRUE;
    }
  }
  return CDialog::OnCommand(wParam, lParam);
}
