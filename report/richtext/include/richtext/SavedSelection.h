// SavedSelection: keeps the selection of a rich text window and puts it back when the scope
// ends, so that code which selects text to read or format it leaves the user's selection as it
// found it. Positions are the control's own (EM_EXGETSEL, EM_EXSETSEL), not the byte positions
// of CMyRichEditCtrl::GetSel.
#pragma once

#include <richedit/RichEditMessages.h>
#include <richedit/RichEditTypes.h>
#include <ui/CWnd.h>

class SavedSelection {
 public:
  explicit SavedSelection(CWnd& wnd) : m_wnd(wnd) { m_wnd.SendMessage(EM_EXGETSEL, 0, (LPARAM)&m_saved); }
  ~SavedSelection() { Restore(); }
  SavedSelection(const SavedSelection&) = delete;
  SavedSelection& operator=(const SavedSelection&) = delete;

  // Puts the selection back now, for code that must run after it; the end of the scope then
  // does nothing. A window destroyed meanwhile is left alone.
  void Restore() {
    if (!m_bPending) return;
    m_bPending = false;
    if (m_wnd.m_hWnd) m_wnd.SendMessage(EM_EXSETSEL, 0, (LPARAM)&m_saved);
  }
  // Leaves the selection where it is when the scope ends.
  void Release() { m_bPending = false; }
  // The selection as it was when the guard was made.
  const CHARRANGE& Saved() const { return m_saved; }

 private:
  CWnd& m_wnd;
  CHARRANGE m_saved{0, 0};
  bool m_bPending = true;
};
