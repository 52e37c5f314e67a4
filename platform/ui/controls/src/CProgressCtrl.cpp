/*
 * Wraps a progress bar window, which holds the range, position and step itself, as typed calls
 * over PBM_ messages.
 */
#include <controls/CProgressCtrl.h>

#include "ControlWindow.h"

BOOL CProgressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  ui::controls::detail::RegisterAllClasses();
  return CWnd::Create(PROGRESS_CLASS, nullptr, style, rect, parent, id);
}

void CProgressCtrl::SetRange32(int lower, int upper) { SendMessage(PBM_SETRANGE32, (WPARAM)lower, upper); }

void CProgressCtrl::GetRange(int& lower, int& upper) const {
  // wParam selects the limit, TRUE for the lower and FALSE for the upper, so two sends are needed.
  lower = (int)SendMessage(PBM_GETRANGE, TRUE);
  upper = (int)SendMessage(PBM_GETRANGE, FALSE);
}

// Returns the position before the change, not the new one.
int CProgressCtrl::SetPos(int pos) { return (int)SendMessage(PBM_SETPOS, (WPARAM)pos); }
int CProgressCtrl::GetPos() const { return (int)SendMessage(PBM_GETPOS); }
int CProgressCtrl::OffsetPos(int delta) { return (int)SendMessage(PBM_DELTAPOS, (WPARAM)delta); }
int CProgressCtrl::SetStep(int step) { return (int)SendMessage(PBM_SETSTEP, (WPARAM)step); }
int CProgressCtrl::StepIt() { return (int)SendMessage(PBM_STEPIT); }
