// CDlgMultiSelect: the multiple choice of a choice link.
#include <richtext/DlgMultiSelect.h>

#include <algorithm>

namespace {

const int kExtraHeight = 80;  // pixels over the options' rows
const int kMinHeight = 200;
const int kScreenMargin = 100;
const int kTreeMargin = 15;
const int kCursorGap = 30;

DialogTemplate MultiSelectTemplate() {
  DialogTemplate t;
  t.cx = 256;
  t.cy = 154;
  t.caption = "多选项目";
  t.fontFace = "宋体";
  t.pointSize = 9;
  t.Add(WC_TREEVIEW, "", CDlgMultiSelect::IDC_TREE, 7, 7, 242, 120,
        WS_VISIBLE | WS_BORDER | WS_TABSTOP | WS_VSCROLL | TVS_CHECKBOXES | TVS_SHOWSELALWAYS)
      .Add(WC_BUTTON, "确定", IDOK, 104, 133, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON);
  return t;
}

}  // namespace

CDlgMultiSelect::CDlgMultiSelect(CWnd* pParent) : CDialog(IDD, pParent) {
  static const bool registered = [] {
    ui::RegisterDialogTemplate(IDD, MultiSelectTemplate());
    return true;
  }();
  (void)registered;
}

void CDlgMultiSelect::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_TREE, m_tree);
  DDX_Control(pDX, IDOK, m_btnOK);
}

BOOL CDlgMultiSelect::OnInitDialog() {
  CDialog::OnInitDialog();
  // The rest waits for the dialog to be up.
  SetTimer(kFillTimer, kFillDelay, nullptr);
  return TRUE;
}

// The timer is stopped first so that the tree is filled only once. The order of the steps matters:
// Arrange sets the final height, and PlaceAtCursor needs that height to put the window above the
// cursor.
void CDlgMultiSelect::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != kFillTimer) {
    CDialog::OnTimer(nIDEvent);
    return;
  }
  KillTimer(kFillTimer);
  FillTree();
  Arrange();
  PlaceAtCursor();
  m_tree.SetFocus();
}

// Checks the options named in m_strValue and adds its other values as checked items. With options
// A, B, C and the value "B;X;", pending starts as "|B|X|"; B is found and checked, which leaves
// "|X|", and X is then added at the end.
void CDlgMultiSelect::FillTree() {
  CString text = m_strValue;
  text.TrimRight(';');
  text.TrimLeft();
  // Every value between bars, so an option is found only as a whole value.
  CString pending = "|" + text + "|";
  pending.Replace(';', '|');
  for (INT_PTR i = 0; i < m_arrOptions.GetSize(); ++i) {
    const CString& option = m_arrOptions[i];
    const HTREEITEM item = m_tree.InsertItem(option);
    const CString key = "|" + option + "|";
    if (pending.Find(key) >= 0) {
      m_tree.SetCheck(item, TRUE);
      // One bar stays behind, so the values on both sides keep a bar of their own and can still be
      // found.
      pending.Replace(key, "|");
    }
  }
  // What is left are values that are no option.
  pending.Trim('|');
  int start = 0;
  // Empty pieces are skipped. If nothing is left, the loop runs once with an empty piece and ends.
  while (start <= pending.GetLength()) {
    int bar = pending.Find('|', start);
    if (bar < 0) bar = pending.GetLength();
    const CString piece = pending.Mid(start, bar - start);
    if (!piece.IsEmpty()) m_tree.SetCheck(m_tree.InsertItem(piece), TRUE);
    start = bar + 1;
  }
}

// Joins the checked top-level items in tree order, not in the order of the old value: "X;B" comes
// back as "B;X" when only B is an option.
CString CDlgMultiSelect::GetCheckedText() const {
  CString result;
  for (HTREEITEM item = m_tree.GetRootItem(); item; item = m_tree.GetNextSiblingItem(item))
    if (m_tree.GetCheck(item)) result += m_tree.GetItemText(item) + ";";
  result.TrimRight(';');
  return result;
}

// Fits the height to the number of options. Ten options of 16 pixels give 160 + 80 = 240; two give
// 112, which is raised to 200. The minimum is applied last and so wins over the screen limit.
// Values that are no option are not counted; the tree scrolls when they do not fit.
void CDlgMultiSelect::Arrange() {
  int height = static_cast<int>(m_arrOptions.GetSize()) * m_tree.GetItemHeight() + kExtraHeight;
  height = std::min(height, GetSystemMetrics(SM_CYSCREEN) - kScreenMargin);
  height = std::max(height, kMinHeight);
  CRect window;
  GetWindowRect(&window);
  SetWindowPos(nullptr, 0, 0, window.Width(), height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  CRect client, button;
  GetClientRect(&client);
  m_btnOK.GetWindowRect(&button);
  // The space kept below the tree is the button's height plus 10 pixels: 5 above the button and 5
  // under it.
  const CRect tree(kTreeMargin, kTreeMargin, client.right - kTreeMargin,
                   client.bottom - (button.Height() + 10));
  m_tree.MoveWindow(&tree);
  m_btnOK.MoveWindow((tree.Width() - button.Width()) / 2, tree.bottom + 5, button.Width(), button.Height());
}

// Puts the window's bottom edge level with the cursor and its left edge 30 pixels to the right.
// For a cursor at (500, 600) and a height of 240 the top left corner is (530, 360).
void CDlgMultiSelect::PlaceAtCursor() {
  POINT cursor{0, 0};
  ::GetCursorPos(&cursor);
  CRect window;
  GetWindowRect(&window);
  SetWindowPos(nullptr, cursor.x + kCursorGap, cursor.y - window.Height(), 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Stores the choice in the same semicolon form that FillTree reads, so it can be shown again next
// time.
void CDlgMultiSelect::OnOK() {
  m_strValue = GetCheckedText();
  EndDialog(IDOK);
}
