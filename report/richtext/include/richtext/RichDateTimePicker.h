// The date-time picker that a rich text item with a date-time format lays over itself while it
// has the focus. The item reaches the picker only through this interface; the picker comes from
// the installed maker, by default one on CDateTimeCtrl (with none installed, the item behaves
// as without a format).
#pragma once

#include <base/CString.h>
#include <base/Time.h>

class CFont;
class CWnd;

class CRichDateTimePicker {
 public:
  virtual ~CRichDateTimePicker() = default;
  // A visible child of pParent over rc with the control id; FALSE when it cannot be made.
  virtual BOOL Create(DWORD dwStyle, const RECT& rc, CWnd* pParent, UINT nID) = 0;
  virtual void SetTime(const COleDateTime& dt) = 0;
  // FALSE when the picker holds no value.
  virtual BOOL GetTime(COleDateTime& dt) const = 0;
  virtual void SetFont(CFont* pFont) = 0;
  virtual void SetFormat(LPCTSTR lpszFormat) = 0;
  virtual void Show(BOOL bShow) = 0;
  // The picker's window, NULL before Create.
  virtual CWnd* GetWnd() = 0;
};

// Makes a picker object (not yet created); NULL when pickers are not available.
typedef CRichDateTimePicker* (*RichDateTimePickerMaker)();
// Installs the maker used by every item from then on; returns the previous one. NULL: none.
RichDateTimePickerMaker SetRichDateTimePickerMaker(RichDateTimePickerMaker pfnMake);
// The maker installed from the start: a CDateTimeCtrl.
RichDateTimePickerMaker DefaultRichDateTimePickerMaker();
CRichDateTimePicker* MakeRichDateTimePicker();
