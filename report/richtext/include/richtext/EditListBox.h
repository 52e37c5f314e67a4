// CEditListBox: a list box whose items are edited in place. A right button release on the
// selected item, or Insert, lays an edit field (id 1) over the item; Enter or the focus leaving
// the field keeps the new text, Esc drops it. Scrolling or resizing the list keeps the text too.
// Every key pressed in the list reaches its parent first (WM_KEYDOWN with the same key, the
// repeat count in the low word and the key flags in the high word).
#pragma once

#include <controls/CEdit.h>
#include <controls/CListBox.h>

// To the list's parent when an item was changed (only with LBS_NOTIFY): wParam the item's new
// index, lParam the LPCTSTR of its text before the edit (valid during the call).
const UINT WM_EDITLIST_CHANGED = 0x8840;
// From the edit field to its list: wParam 1 keeps the text, 0 drops it.
const UINT WM_EDITLIST_END = 0x8841;

class CEditListBox : public CListBox {
 public:
  CEditListBox() = default;
  ~CEditListBox() override;

  // Lays the edit field over the selected item; FALSE without a selection.
  BOOL BeginEdit();
  // Ends an open edit; with bCommit a changed text replaces the item (in sort order when the
  // list sorts), which stays selected, and the parent is told.
  void EndEdit(BOOL bCommit);
  // The open edit field, NULL when none.
  CEdit* GetEditField() const { return m_pEdit; }
  int GetEditIndex() const { return m_nEditIndex; }

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
  void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags) override;
  void OnRButtonUp(UINT nFlags, CPoint pt) override;
  void OnVScroll(UINT nCode, UINT nPos, CScrollBar* pBar) override;
  void OnHScroll(UINT nCode, UINT nPos, CScrollBar* pBar) override;
  void OnSize(UINT nType, int cx, int cy) override;
  void OnDestroy() override;

 private:
  CEdit* m_pEdit = nullptr;
  int m_nEditIndex = -1;
};
