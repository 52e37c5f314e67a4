// CEditListBox: in-place editing of list items.
#include <richtext/EditListBox.h>

namespace {

// Lays a child edit over the selected list item and writes the changed text back into the list.
// BeginEdit creates the field and remembers it in m_pEdit with the item in m_nEditIndex; Enter,
// Esc or loss of focus makes the field post WM_EDITLIST_END, and WindowProc hands that to EndEdit.
// Scrolling and resizing call EndEdit directly with a commit, while destruction of the list drops
// the edit without one. Wherever the list destroys the field, m_bClosing is set first.
const UINT kEditFieldID = 1;

// The edit laid over an item. It asks its list to end the edit by a posted message, so the list
// destroys it outside the field's own handlers; the object frees itself with its window.
class CListEditField : public CEdit {
 public:
  explicit CListEditField(CWnd* pList) : m_pList(pList) {}
  // Set before the list destroys the field: the focus loss of the destruction asks nothing.
  bool m_bClosing = false;

 protected:
  // Without DLGC_WANTALLKEYS a dialog would take Enter and Esc for its default and cancel buttons
  // before the field saw them.
  UINT OnGetDlgCode() override { return CEdit::OnGetDlgCode() | DLGC_WANTALLKEYS; }
  void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags) override {
    if (nChar == VK_RETURN)
      Ask(TRUE);
    else if (nChar == VK_ESCAPE)
      Ask(FALSE);
    CEdit::OnKeyUp(nChar, nRepCnt, nFlags);
  }
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override {
    // Enter and Esc end the edit on their release; the dialog must not see them.
    if (nChar == VK_RETURN || nChar == VK_ESCAPE) return;
    CEdit::OnKeyDown(nChar, nRepCnt, nFlags);
  }
  void OnKillFocus(CWnd* pNewWnd) override {
    CEdit::OnKillFocus(pNewWnd);
    // Losing the focus commits, so a click elsewhere keeps the typed text; only Esc asks for a
    // cancel.
    Ask(TRUE);
  }
  void PostNcDestroy() override { delete this; }

 private:
  void Ask(BOOL bCommit) {
    if (!m_bClosing && m_pList->m_hWnd) m_pList->PostMessage(WM_EDITLIST_END, bCommit, 0);
  }
  CWnd* m_pList;
};

}  // namespace

CEditListBox::~CEditListBox() {
  if (m_pEdit) {
    // The field's window frees the object in PostNcDestroy, so delete is used only when no window
    // exists.
    static_cast<CListEditField*>(m_pEdit)->m_bClosing = true;
    if (m_pEdit->m_hWnd)
      m_pEdit->DestroyWindow();
    else
      delete m_pEdit;
    m_pEdit = nullptr;
  }
}

BOOL CEditListBox::BeginEdit() {
  const int index = GetCurSel();
  if (index < 0 || !m_hWnd) return FALSE;
  if (m_pEdit) EndEdit(TRUE);
  CRect rc;
  GetItemRect(index, &rc);
  // Two pixels are added above and below for the border: an item from 40 to 56 gets a field from
  // 38 to 58.
  rc.InflateRect(0, 2);
  CListEditField* edit = new CListEditField(this);
  if (!edit->CreateEx(WS_EX_CLIENTEDGE, WC_EDIT, "", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL,
                      rc.left, rc.top, rc.Width(), rc.Height(), m_hWnd,
                      reinterpret_cast<HMENU>(kEditFieldID))) {
    delete edit;
    return FALSE;
  }
  edit->SetFont(GetFont());
  CString text;
  GetText(index, text);
  edit->SetWindowText(text);
  edit->SetSel(0, -1);
  m_pEdit = edit;
  // EndEdit writes to this index and not to the current selection, which may have moved meanwhile.
  m_nEditIndex = index;
  edit->SetFocus();
  return TRUE;
}

void CEditListBox::EndEdit(BOOL bCommit) {
  if (!m_pEdit) return;
  CListEditField* edit = static_cast<CListEditField*>(m_pEdit);
  if (bCommit && m_nEditIndex >= 0 && m_nEditIndex < GetCount() && edit->m_hWnd) {
    CString newText, oldText;
    edit->GetWindowText(newText);
    GetText(m_nEditIndex, oldText);
    // Unchanged text leaves the list alone and sends no message.
    if (newText != oldText) {
      DeleteString(static_cast<UINT>(m_nEditIndex));
      // A sorted list picks the place itself: "b" in a, b, c changed to "d" goes from index 1 to
      // 2. An unsorted list keeps the index.
      const int index = (GetStyle() & LBS_SORT) ? AddString(newText) : InsertString(m_nEditIndex, newText);
      SetCurSel(index);
      m_nEditIndex = index;
      // The message is sent, not posted, because lParam points into the local oldText, which is
      // gone after this block.
      if ((GetStyle() & LBS_NOTIFY) && GetParent())
        GetParent()->SendMessage(WM_EDITLIST_CHANGED, static_cast<WPARAM>(index),
                                 reinterpret_cast<LPARAM>(oldText.GetString()));
    }
  }
  m_nEditIndex = -1;
  // The parent's handler may have ended the edit already.
  if (m_pEdit != edit) return;
  m_pEdit = nullptr;
  edit->m_bClosing = true;
  if (edit->m_hWnd)
    edit->DestroyWindow();
  else
    delete edit;
}

LRESULT CEditListBox::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_EDITLIST_END) {
    EndEdit(wParam != 0);
    return 0;
  }
  return CListBox::WindowProc(msg, wParam, lParam);
}

void CEditListBox::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  if (CWnd* parent = GetParent()) parent->SendMessage(WM_KEYDOWN, nChar, MAKELPARAM(nRepCnt, nFlags));
  CListBox::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CEditListBox::OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags) {
  CListBox::OnKeyUp(nChar, nRepCnt, nFlags);
  if (nChar == VK_INSERT) BeginEdit();
}

void CEditListBox::OnRButtonUp(UINT nFlags, CPoint pt) {
  CListBox::OnRButtonUp(nFlags, pt);
  const int index = GetCurSel();
  CRect rc;
  if (index >= 0 && GetItemRect(index, &rc) != LB_ERR && rc.PtInRect(pt)) BeginEdit();
}

void CEditListBox::OnVScroll(UINT nCode, UINT nPos, CScrollBar* pBar) {
  // The field was placed from the item's rectangle once and does not follow the item, so the edit
  // ends before the list moves.
  EndEdit(TRUE);
  CListBox::OnVScroll(nCode, nPos, pBar);
}

void CEditListBox::OnHScroll(UINT nCode, UINT nPos, CScrollBar* pBar) {
  EndEdit(TRUE);
  CListBox::OnHScroll(nCode, nPos, pBar);
}

void CEditListBox::OnSize(UINT nType, int cx, int cy) {
  CListBox::OnSize(nType, cx, cy);
  EndEdit(TRUE);
}

void CEditListBox::OnDestroy() {
  if (m_pEdit) {
    static_cast<CListEditField*>(m_pEdit)->m_bClosing = true;
    m_pEdit->DestroyWindow();
    // Cleared so that the destructor does not touch the field a second time.
    m_pEdit = nullptr;
    m_nEditIndex = -1;
  }
  CListBox::OnDestroy();
}
