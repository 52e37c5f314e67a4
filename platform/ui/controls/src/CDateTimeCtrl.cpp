/*
 * Passes dates between COleDateTime or SYSTEMTIME values and a date picker window, which holds the
 * date. The COleDateTime forms convert and then use the SYSTEMTIME forms or the message directly.
 */
#include <controls/CDateTimeCtrl.h>

#include "ControlWindow.h"

BOOL CDateTimeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  ui::controls::detail::RegisterAllClasses();
  return CWnd::Create(DATETIMEPICK_CLASS, nullptr, style, rect, parent, id);
}

BOOL CDateTimeCtrl::SetFormat(LPCTSTR format) { return (BOOL)SendMessage(DTM_SETFORMAT, 0, (LPARAM)format); }

BOOL CDateTimeCtrl::SetTime(const COleDateTime& time) {
  SYSTEMTIME st{};
  // An invalid or unconvertible date is refused and leaves the control unchanged.
  if (time.GetStatus() != COleDateTime::valid || !time.GetAsSystemTime(st)) return FALSE;
  return SetTime(&st);
}

// A null pointer sets the control to "no date".
BOOL CDateTimeCtrl::SetTime(const SYSTEMTIME* time) {
  return (BOOL)SendMessage(DTM_SETSYSTEMTIME, time ? GDT_VALID : GDT_NONE, (LPARAM)time);
}

BOOL CDateTimeCtrl::GetTime(COleDateTime& time) const {
  SYSTEMTIME st{};
  // On failure or "no date" the caller's value stays untouched.
  if (GetTime(&st) != GDT_VALID) return FALSE;
  time = COleDateTime(st);
  return TRUE;
}

DWORD CDateTimeCtrl::GetTime(LPSYSTEMTIME time) const {
  return (DWORD)SendMessage(DTM_GETSYSTEMTIME, 0, (LPARAM)time);
}

BOOL CDateTimeCtrl::SetRange(const COleDateTime* minTime, const COleDateTime* maxTime) {
  SYSTEMTIME range[2]{};
  WPARAM flags = 0;
  // A limit that is null or cannot be converted goes unflagged, so its zeroed entry is not taken
  // for a date.
  if (minTime && minTime->GetAsSystemTime(range[0])) flags |= GDTR_MIN;
  if (maxTime && maxTime->GetAsSystemTime(range[1])) flags |= GDTR_MAX;
  return (BOOL)SendMessage(DTM_SETRANGE, flags, (LPARAM)range);
}
