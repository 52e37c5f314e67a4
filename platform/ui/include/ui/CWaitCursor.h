// CWaitCursor: shows the wait cursor for its lifetime and puts the previous cursor back.
#pragma once

#include <ui/WindowApi.h>

class CWaitCursor {
 public:
  CWaitCursor() : m_previous(SetCursor(LoadCursor(nullptr, IDC_WAIT))) {}
  ~CWaitCursor() { SetCursor(m_previous); }
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;
  // Shows the wait cursor again (after a message box, say, changed it).
  void Restore() { SetCursor(LoadCursor(nullptr, IDC_WAIT)); }

 private:
  HCURSOR m_previous;
};
