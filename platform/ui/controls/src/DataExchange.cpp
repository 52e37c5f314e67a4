// CDataExchange and the DDX_ and DDV_ functions.
#include <controls/CDialog.h>
#include <controls/CDateTimeCtrl.h>
#include <ui/MessageBox.h>

#include "DataExchangeFailed.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

// The buffer has room for the terminator, and ReleaseBuffer without a length measures the text
// again, since the reported length may be larger than what was copied.
CString TextOf(HWND ctl) {
  CString text;
  int len = ::GetWindowTextLength(ctl);
  ::GetWindowText(ctl, text.GetBuffer(len + 1), len + 1);
  text.ReleaseBuffer();
  return text;
}

// Parses the whole (trimmed) text as a number; false for anything else.
bool ParseLong(const CString& raw, long long& value) {
  CString text = raw;
  text.Trim();
  // strtoll would accept empty text as 0 with no error, so it is refused here.
  if (text.IsEmpty()) return false;
  char* end = nullptr;
  errno = 0;
  value = strtoll(text, &end, 10);
  return errno == 0 && end && *end == 0;
}

// Does not return, because Fail throws. Callers rely on this: the assignment after a failed check
// is never reached, and the variable keeps its old value.
void FailWith(CDataExchange* dx, LPCTSTR message) {
  AfxMessageBox(message, MB_ICONEXCLAMATION);
  dx->Fail();
}

// Values pass through long long so the range is tested before narrowing: "-1" for a UINT is
// refused instead of wrapping to 4294967295. The format must match T, as it goes through a
// variable argument list.
template <class T>
void ExchangeInteger(CDataExchange* dx, int id, T& value, long long lo, long long hi, const char* format) {
  HWND ctl = dx->PrepareEditCtrl(id);
  if (!ctl) return;
  if (!dx->m_bSaveAndValidate) {
    CString text;
    text.Format(format, value);
    ::SetWindowText(ctl, text);
    return;
  }
  long long v = 0;
  if (!ParseLong(TextOf(ctl), v) || v < lo || v > hi) FailWith(dx, "请输入一个整数。");
  value = (T)v;
}

}  // namespace

// Remembers the control, even a missing one, for Fail and DDV_MaxChars. A DDV_ call therefore
// belongs straight after the DDX_ call for the same field.
HWND CDataExchange::PrepareCtrl(int id) {
  HWND ctl = m_pDlgWnd ? ::GetDlgItem(m_pDlgWnd->m_hWnd, id) : nullptr;
  m_hWndLastControl = ctl;
  return ctl;
}

// Focus and selection are set before the throw, so the user lands on the rejected entry. The
// exception is thrown even when no control was found.
void CDataExchange::Fail() {
  if (m_hWndLastControl) {
    ::SetFocus(m_hWndLastControl);
    ui::controls::detail::SelectAllIfEdit(m_hWndLastControl);
  }
  throw ui::controls::detail::DataExchangeFailed{};
}

void DDX_Text(CDataExchange* dx, int id, CString& value) {
  HWND ctl = dx->PrepareEditCtrl(id);
  if (!ctl) return;
  if (dx->m_bSaveAndValidate)
    value = TextOf(ctl);
  else
    ::SetWindowText(ctl, value);
}

void DDX_Text(CDataExchange* dx, int id, int& value) {
  ExchangeInteger(dx, id, value, INT_MIN, INT_MAX, "%d");
}
void DDX_Text(CDataExchange* dx, int id, UINT& value) { ExchangeInteger(dx, id, value, 0, UINT_MAX, "%u"); }
void DDX_Text(CDataExchange* dx, int id, long& value) {
  ExchangeInteger(dx, id, value, LONG_MIN, LONG_MAX, "%ld");
}

void DDX_Text(CDataExchange* dx, int id, double& value) {
  HWND ctl = dx->PrepareEditCtrl(id);
  if (!ctl) return;
  if (!dx->m_bSaveAndValidate) {
    CString text;
    // Fifteen significant digits keep 0.1 as "0.1" instead of exposing its binary rounding.
    text.Format("%.15g", value);
    ::SetWindowText(ctl, text);
    return;
  }
  CString text = TextOf(ctl);
  text.Trim();
  char* end = nullptr;
  double v = text.IsEmpty() ? 0 : strtod(text, &end);
  // Anything left after the number fails, so "1.5x" is refused; empty text fails too instead of
  // counting as 0.
  if (text.IsEmpty() || !end || *end != 0) FailWith(dx, "请输入一个数字。");
  value = v;
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
  HWND ctl = dx->PrepareCtrl(id);
  if (!ctl) return;
  if (dx->m_bSaveAndValidate)
    value = (int)::SendMessage(ctl, BM_GETCHECK, 0, 0);
  else
    ::SendMessage(ctl, BM_SETCHECK, (WPARAM)value, 0);
}

// The id must be that of the group's first button. Siblings are walked in window order up to the
// next one with WS_GROUP, and windows that are not radio buttons take no index. With the second of
// three buttons checked, 1 is saved; with none checked, -1. Loading -1 unchecks them all.
void DDX_Radio(CDataExchange* dx, int id, int& value) {
  HWND first = dx->PrepareCtrl(id);
  if (!first) return;
  if (dx->m_bSaveAndValidate) value = -1;
  int index = 0;
  for (HWND w = first; w; w = ::GetWindow(w, GW_HWNDNEXT)) {
    if (w != first && (GetWindowLong(w, GWL_STYLE) & WS_GROUP)) break;
    if (!(::SendMessage(w, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON)) continue;
    if (dx->m_bSaveAndValidate) {
      if (::SendMessage(w, BM_GETCHECK, 0, 0) == BST_CHECKED) value = index;
    } else {
      ::SendMessage(w, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    ++index;
  }
}

// No selection is -1 in both directions: CB_GETCURSEL returns it and CB_SETCURSEL takes it to
// clear the selection.
void DDX_CBIndex(CDataExchange* dx, int id, int& index) {
  HWND ctl = dx->PrepareCtrl(id);
  if (!ctl) return;
  if (dx->m_bSaveAndValidate)
    index = (int)::SendMessage(ctl, CB_GETCURSEL, 0, 0);
  else
    ::SendMessage(ctl, CB_SETCURSEL, (WPARAM)index, 0);
}

void DDX_CBString(CDataExchange* dx, int id, CString& value) {
  HWND ctl = dx->PrepareCtrl(id);
  if (!ctl) return;
  if (dx->m_bSaveAndValidate) {
    value = TextOf(ctl);
    return;
  }
  // Selects the first item beginning with the text; an editable box shows the text itself.
  if (::SendMessage(ctl, CB_SELECTSTRING, (WPARAM)-1, (LPARAM)(LPCTSTR)value) == CB_ERR)
    ::SetWindowText(ctl, value);
}

void DDX_LBIndex(CDataExchange* dx, int id, int& index) {
  HWND ctl = dx->PrepareCtrl(id);
  if (!ctl) return;
  if (dx->m_bSaveAndValidate)
    index = (int)::SendMessage(ctl, LB_GETCURSEL, 0, 0);
  else
    ::SendMessage(ctl, LB_SETCURSEL, (WPARAM)index, 0);
}

void DDX_LBString(CDataExchange* dx, int id, CString& value) {
  HWND ctl = dx->PrepareCtrl(id);
  if (!ctl) return;
  if (dx->m_bSaveAndValidate) {
    int sel = (int)::SendMessage(ctl, LB_GETCURSEL, 0, 0);
    value.Empty();
    // LB_ERR is negative, so with nothing selected the value stays empty.
    if (sel >= 0) {
      int len = (int)::SendMessage(ctl, LB_GETTEXTLEN, (WPARAM)sel, 0);
      ::SendMessage(ctl, LB_GETTEXT, (WPARAM)sel, (LPARAM)value.GetBuffer(len + 1));
      value.ReleaseBuffer(len);
    }
  } else {
    ::SendMessage(ctl, LB_SELECTSTRING, (WPARAM)-1, (LPARAM)(LPCTSTR)value);
  }
}

// The exchange can run many times but the window is subclassed only once, hence the early return.
// Unlike the other DDX_ functions, a missing control is a failure here, and no message is shown.
void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  if (control.m_hWnd) return;
  HWND ctl = dx->PrepareCtrl(id);
  if (!ctl || !control.SubclassWindow(ctl)) dx->Fail();
}

// A picker showing no date is saved as null status. On loading, a value that is not valid leaves
// the picker as it was.
void DDX_DateTimeCtrl(CDataExchange* dx, int id, COleDateTime& value) {
  HWND ctl = dx->PrepareCtrl(id);
  if (!ctl) return;
  SYSTEMTIME st{};
  if (dx->m_bSaveAndValidate) {
    if (::SendMessage(ctl, DTM_GETSYSTEMTIME, 0, (LPARAM)&st) == GDT_VALID)
      value = COleDateTime(st);
    else
      value.SetStatus(COleDateTime::null);
  } else if (value.GetStatus() == COleDateTime::valid && value.GetAsSystemTime(st)) {
    ::SendMessage(ctl, DTM_SETSYSTEMTIME, GDT_VALID, (LPARAM)&st);
  }
}

// Loading sets the typing limit on the control prepared last; saving checks the length, which also
// covers text that got in without being typed.
void DDV_MaxChars(CDataExchange* dx, const CString& value, int maxChars) {
  if (!dx->m_bSaveAndValidate) {
    if (dx->m_hWndLastControl) ::SendMessage(dx->m_hWndLastControl, EM_LIMITTEXT, (WPARAM)maxChars, 0);
    return;
  }
  if (value.GetLength() > maxChars) {
    CString message;
    message.Format("输入内容不能超过 %d 个字符。", maxChars);
    FailWith(dx, message);
  }
}

namespace {
// Both limits are inclusive and the check runs only on saving. The format has to take two values
// of type T.
template <class T>
void CheckRange(CDataExchange* dx, T value, T lo, T hi, const char* format) {
  if (!dx->m_bSaveAndValidate || (value >= lo && value <= hi)) return;
  CString message, range;
  range.Format(format, lo, hi);
  message = "请输入 " + range + " 之间的数值。";
  FailWith(dx, message);
}
}  // namespace

void DDV_MinMaxInt(CDataExchange* dx, int value, int lo, int hi) {
  CheckRange(dx, value, lo, hi, "%d 和 %d");
}
void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT lo, UINT hi) {
  CheckRange(dx, value, lo, hi, "%u 和 %u");
}
void DDV_MinMaxDouble(CDataExchange* dx, double value, double lo, double hi) {
  CheckRange(dx, value, lo, hi, "%g 和 %g");
}
