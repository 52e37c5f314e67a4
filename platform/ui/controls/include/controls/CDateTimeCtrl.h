// CDateTimeCtrl: the date-time picker (class "SysDateTimePick32"). SetFormat takes the picker's
// field codes ("yyyy-MM-dd HH:mm"); the user changes fields with the arrow keys and digits and
// each change sends DTN_DATETIMECHANGE to the parent.
#pragma once

#include <base/Time.h>
#include <controls/ControlDefs.h>
#include <ui/CWnd.h>

class CDateTimeCtrl : public CWnd {
 public:
  virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // NULL or "": the format of the style (short date, long date or time).
  BOOL SetFormat(LPCTSTR format);
  // FALSE for an invalid date-time (the picker keeps its value).
  BOOL SetTime(const COleDateTime& time);
  BOOL SetTime(const SYSTEMTIME* time);  // NULL: no date (DTS_SHOWNONE only)
  // FALSE when the picker shows no date.
  BOOL GetTime(COleDateTime& time) const;
  DWORD GetTime(LPSYSTEMTIME time) const;  // GDT_VALID, GDT_NONE or GDT_ERROR
  BOOL SetRange(const COleDateTime* minTime, const COleDateTime* maxTime);
};
