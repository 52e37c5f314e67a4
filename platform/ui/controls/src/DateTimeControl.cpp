// The "SysDateTimePick32" class: one date and time shown through a display format made of the
// picker's field codes (yyyy yy M MM d dd H HH h hh m mm s ss tt, 'quoted text', anything else
// literal). The user picks a field with Left and Right or a click, changes it with Up and Down
// (wrapping within its range) or by typing digits; each change sends DTN_DATETIMECHANGE.
#include "ControlWindow.h"

#include <base/Time.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace ui {
namespace controls {
namespace detail {

namespace {

// The three hour kinds all stand for the same stored hour, 0 to 23, and differ in how it is shown
// and stepped.
enum FieldKind { kLiteral, kYear, kMonth, kDay, kHour24, kHour12, kMinute, kSecond, kAmPm };

// One piece of the display. The list is parsed again from the format at each use, so an index into
// it is good only while the format stays the same.
struct Field {
  FieldKind kind = kLiteral;
  int width = 0;  // digits shown (0: as many as needed)
  std::string literal;
};

// Splits a format into fields: "yyyy/M/d" gives year (width 4), "/", month (width 0), "/", day
// (width 0), so the editable indexes are 0, 2 and 4.
std::vector<Field> ParseFormat(const std::string& format) {
  std::vector<Field> fields;
  // Neighbouring literal pieces are joined into one field, whether they came from quotes or from
  // plain characters.
  auto literal = [&](const std::string& text) {
    if (!fields.empty() && fields.back().kind == kLiteral)
      fields.back().literal += text;
    else
      fields.push_back(Field{kLiteral, 0, text});
  };
  for (size_t i = 0; i < format.size();) {
    char c = format[i];
    if (c == '\'') {
      size_t end = format.find('\'', i + 1);
      // An unclosed quote takes the rest of the format; i then passes the end and the loop stops.
      if (end == std::string::npos) end = format.size();
      literal(format.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    size_t run = 1;
    while (i + run < format.size() && format[i + run] == c) ++run;
    FieldKind kind = kLiteral;
    switch (c) {
      case 'y':
        kind = kYear;
        break;
      case 'M':
        kind = kMonth;
        break;
      case 'd':
        kind = kDay;
        break;
      case 'H':
        kind = kHour24;
        break;
      case 'h':
        kind = kHour12;
        break;
      case 'm':
        kind = kMinute;
        break;
      case 's':
        kind = kSecond;
        break;
      case 't':
        kind = kAmPm;
        break;
      default:
        break;
    }
    if (kind == kLiteral) {
      literal(format.substr(i, run));
    } else {
      // Years show four digits from "yyy" upwards and two below that. Other fields are zero-padded
      // from two letters upwards.
      int width = kind == kYear ? (run >= 3 ? 4 : 2) : (run >= 2 ? 2 : 0);
      fields.push_back(Field{kind, width, ""});
    }
    i += run;
  }
  return fields;
}

// Holds the time as a SYSTEMTIME and edits it one field at a time. Keys reach Set through Step or
// WM_CHAR; when Set reports a change, Changed notifies the parent and repaints.
class DateTimeControl : public ControlWindow {
 public:
  explicit DateTimeControl(HWND h) : ControlWindow(h) {
    SYSTEMTIME st{};
    GetLocalTime(&st);
    m_time = st;
    m_time.wMilliseconds = 0;
  }
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  SYSTEMTIME m_time{};
  bool m_none = false;  // DTS_SHOWNONE: no date
  std::string m_format;
  // Counts literals as well, since it indexes the parsed list; -1 means nothing is selected yet.
  int m_field = -1;  // index of the selected field
  int m_typed = 0;   // digits typed into the selected field so far
  // Meaningful only while m_typed is above 0; the first digit of a new number discards it.
  int m_typedValue = 0;
  // m_min and m_max count only when their flag is set.
  bool m_hasMin = false, m_hasMax = false;
  SYSTEMTIME m_min{}, m_max{};

  std::string Format() const {
    if (!m_format.empty()) return m_format;
    DWORD s = Style();
    // DTS_TIMEFORMAT has more than one bit and shares one with DTS_UPDOWN, so the whole mask is
    // compared; a plain bit test would take an up-down date picker for a time picker.
    if ((s & DTS_TIMEFORMAT) == DTS_TIMEFORMAT) return "H:mm:ss";
    if (s & DTS_LONGDATEFORMAT) return "yyyy'\xC4\xEA'M'\xD4\xC2'd'\xC8\xD5'";
    return "yyyy/M/d";
  }
  std::string Text(const Field& f) const;
  int Get(FieldKind kind) const;
  // Sets one field (clamped to its range, the day to the month's length); true when it changed.
  bool Set(FieldKind kind, int value);
  void Changed();
  std::vector<int> Editable(const std::vector<Field>& fields) const {
    std::vector<int> out;
    for (size_t i = 0; i < fields.size(); ++i)
      if (fields[i].kind != kLiteral) out.push_back((int)i);
    return out;
  }
  void Step(int delta);
  void Paint(HDC given) override;
};

int DaysIn(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // Adding 12 before the modulo keeps the index in the table even for month 0, which gets the last
  // entry, 31.
  return month == 2 && leap ? 29 : days[(month - 1 + 12) % 12];
}

int DateTimeControl::Get(FieldKind kind) const {
  switch (kind) {
    case kYear:
      return m_time.wYear;
    case kMonth:
      return m_time.wMonth;
    case kDay:
      return m_time.wDay;
    case kHour24:
    case kHour12:
    case kAmPm:
      return m_time.wHour;
    case kMinute:
      return m_time.wMinute;
    case kSecond:
      return m_time.wSecond;
    default:
      return 0;
  }
}

// Works on a copy, so a value refused by the date check or the limits leaves m_time untouched. A
// date outside the limits is refused, not moved to the nearest limit.
bool DateTimeControl::Set(FieldKind kind, int value) {
  SYSTEMTIME t = m_time;
  switch (kind) {
    case kYear:
      t.wYear = (WORD)std::max(1601, std::min(9999, value));
      break;
    case kMonth:
      t.wMonth = (WORD)std::max(1, std::min(12, value));
      break;
    case kDay:
      t.wDay = (WORD)std::max(1, std::min(31, value));
      break;
    case kHour24:
    case kHour12:
    case kAmPm:
      t.wHour = (WORD)std::max(0, std::min(23, value));
      break;
    case kMinute:
      t.wMinute = (WORD)std::max(0, std::min(59, value));
      break;
    case kSecond:
      t.wSecond = (WORD)std::max(0, std::min(59, value));
      break;
    default:
      return false;
  }
  // Done after the field is set, since a new month or year can shorten the month: 31 January 2023
  // with month 2 becomes 28 February.
  t.wDay = (WORD)std::min<int>(t.wDay, DaysIn(t.wYear, t.wMonth));
  COleDateTime when(t);
  if (when.GetStatus() != COleDateTime::valid) return false;
  if (m_hasMin && when < COleDateTime(m_min)) return false;
  if (m_hasMax && when > COleDateTime(m_max)) return false;
  when.GetAsSystemTime(t);
  t.wMilliseconds = 0;
  // The weekday is left out of the comparison; only the parts the user can edit count as a change.
  bool changed = t.wYear != m_time.wYear || t.wMonth != m_time.wMonth || t.wDay != m_time.wDay ||
                 t.wHour != m_time.wHour || t.wMinute != m_time.wMinute || t.wSecond != m_time.wSecond;
  m_time = t;
  return changed;
}

std::string DateTimeControl::Text(const Field& f) const {
  if (f.kind == kLiteral) return f.literal;
  int v = Get(f.kind);
  char buf[16];
  switch (f.kind) {
    case kYear:
      snprintf(buf, sizeof buf, f.width == 4 ? "%04d" : "%02d", f.width == 4 ? v : v % 100);
      break;
    case kHour12:
      // Hours 0 and 12 both show as 12, and 13 shows as 1.
      snprintf(buf, sizeof buf, f.width == 2 ? "%02d" : "%d", v % 12 == 0 ? 12 : v % 12);
      break;
    case kAmPm:
      snprintf(buf, sizeof buf, "%s", v < 12 ? "AM" : "PM");
      break;
    default:
      snprintf(buf, sizeof buf, f.width == 2 ? "%02d" : "%d", v);
      break;
  }
  return buf;
}

// Runs for edits made with the keyboard only; DTM_SETSYSTEMTIME just repaints, so a program
// setting the time gets no notification back.
void DateTimeControl::Changed() {
  NMDATETIMECHANGE nm{};
  nm.dwFlags = m_none ? GDT_NONE : GDT_VALID;
  nm.st = m_time;
  NotifyParent(&nm.nmhdr, DTN_DATETIMECHANGE);
  Redraw();
}

// Moves the selected field by delta and wraps within that field without carrying: minute 59 goes
// to 0 and the hour stays. With no usable selection the first editable field is taken.
void DateTimeControl::Step(int delta) {
  std::vector<Field> fields = ParseFormat(Format());
  if (m_field < 0 || m_field >= (int)fields.size()) {
    std::vector<int> editable = Editable(fields);
    if (editable.empty()) return;
    m_field = editable.front();
  }
  FieldKind kind = fields[(size_t)m_field].kind;
  int lo = 0, hi = 59, v = Get(kind);
  switch (kind) {
    case kYear:
      lo = 1601;
      hi = 9999;
      break;
    case kMonth:
      lo = 1;
      hi = 12;
      break;
    case kDay:
      lo = 1;
      // The upper limit follows the current month, so stepping up from 30 April gives 1 April.
      hi = DaysIn(m_time.wYear, m_time.wMonth);
      break;
    case kHour24:
    case kHour12:
      hi = 23;
      break;
    case kAmPm:
      // A step on AM/PM is half a day within the 24 hours: 15 becomes (15 + 12) % 24 = 3, and 3
      // becomes 15.
      delta *= 12;
      hi = 23;
      break;
    default:
      break;
  }
  int span = hi - lo + 1;
  // The remainder may be negative in C++, so span is added before the second modulo. Month 12 plus
  // 1: (11 + 1) % 12 = 0, giving 1. Month 1 minus 1: -1 + 12 = 11, giving 12.
  int next = lo + ((v - lo + delta) % span + span) % span;
  if (Set(kind, next)) Changed();
}

void DateTimeControl::Paint(HDC given) {
  ControlPaint p(hwnd, CurrentFont(), given);
  if (!p.dc) return;
  bool enabled = ::IsWindowEnabled(hwnd) != FALSE;
  FillRect(p.dc, &p.client, GetSysColorBrush(enabled ? COLOR_WINDOW : COLOR_3DFACE));
  SetTextColor(p.dc, GetSysColor(enabled && !m_none ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  std::vector<Field> fields = ParseFormat(Format());
  // WM_LBUTTONDOWN repeats this layout, the same starting x and the same measured widths, to find
  // the field clicked. Change both together.
  int x = 3;
  int h = LineHeight();
  int y = (p.client.bottom - h) / 2;
  bool focused = ::GetFocus() == hwnd;
  for (size_t i = 0; i < fields.size(); ++i) {
    std::string text = Text(fields[i]);
    int w = Measure(text).cx;
    if (focused && (int)i == m_field) {
      RECT sel{x, y, x + w, y + h};
      FillRect(p.dc, &sel, GetSysColorBrush(COLOR_HIGHLIGHT));
      SetTextColor(p.dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      TextOut(p.dc, x, y, text.c_str(), (int)text.size());
      SetTextColor(p.dc, GetSysColor(enabled && !m_none ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    } else {
      TextOut(p.dc, x, y, text.c_str(), (int)text.size());
    }
    x += w;
  }
  // Drawn after the text, so the button covers any text that reaches the right edge.
  if (!(Style() & DTS_UPDOWN)) {
    int bw = GetSystemMetrics(SM_CXVSCROLL);
    RECT button{p.client.right - bw, 0, p.client.right, p.client.bottom};
    DrawFrameControl(p.dc, &button, DFC_BUTTON, DFCS_BUTTONPUSH);
  }
}

LRESULT DateTimeControl::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_GETDLGCODE:
      // Without these flags a dialog would use the arrow keys to move between its controls.
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      // Digits typed before a focus change must not join those typed after it.
      m_typed = 0;
      if (msg == WM_SETFOCUS && m_field < 0) {
        std::vector<int> editable = Editable(ParseFormat(Format()));
        if (!editable.empty()) m_field = editable.front();
      }
      Redraw();
      NotifyFocus(msg);
      return 0;
    }
    case WM_LBUTTONDOWN: {
      TakeFocus();
      std::vector<Field> fields = ParseFormat(Format());
      int x = 3, click = GET_X_LPARAM(lParam);
      for (size_t i = 0; i < fields.size(); ++i) {
        int w = Measure(Text(fields[i])).cx;
        // A click on a literal or beyond the text keeps the current selection.
        if (click >= x && click < x + w && fields[i].kind != kLiteral) {
          m_field = (int)i;
          m_typed = 0;
          break;
        }
        x += w;
      }
      Redraw();
      return 0;
    }
    case WM_KEYDOWN: {
      std::vector<int> editable = Editable(ParseFormat(Format()));
      if (editable.empty()) return 0;
      auto at = std::find(editable.begin(), editable.end(), m_field);
      // pos counts editable fields only, so Left and Right skip literals and stop at either end.
      // With editable indexes 0, 2 and 4 and field 2 selected, Right moves pos from 1 to 2 and
      // selects field 4.
      int pos = at == editable.end() ? 0 : (int)(at - editable.begin());
      switch (wParam) {
        case VK_LEFT:
          pos = std::max(0, pos - 1);
          break;
        case VK_RIGHT:
          pos = std::min((int)editable.size() - 1, pos + 1);
          break;
        case VK_HOME:
          pos = 0;
          break;
        case VK_END:
          pos = (int)editable.size() - 1;
          break;
        case VK_UP:
          Step(1);
          return 0;
        case VK_DOWN:
          Step(-1);
          return 0;
        default:
          return 0;
      }
      m_field = editable[(size_t)pos];
      m_typed = 0;
      Redraw();
      return 0;
    }
    case WM_CHAR: {
      if (wParam < '0' || wParam > '9') return 0;
      std::vector<Field> fields = ParseFormat(Format());
      if (m_field < 0 || m_field >= (int)fields.size() || fields[(size_t)m_field].kind == kLiteral) return 0;
      FieldKind kind = fields[(size_t)m_field].kind;
      // Digits collect until the field is full (four for a year, two for the others).
      int digits = kind == kYear ? 4 : 2;
      // Typing 2 then 5 in a day field gives 2, then 2 * 10 + 5 = 25.
      m_typedValue = (m_typed == 0 ? 0 : m_typedValue) * 10 + ((int)wParam - '0');
      ++m_typed;
      bool full = m_typed >= digits;
      // A year is applied only once all four digits are in, because Set would raise a partial one
      // such as 20 to 1601. Other fields take effect from the first digit.
      bool changed = (kind != kYear || full) && Set(kind, m_typedValue);
      if (full) m_typed = 0;
      if (changed) Changed();
      return 0;
    }
    case DTM_GETSYSTEMTIME:
      if (!lParam) return GDT_ERROR;
      *(SYSTEMTIME*)lParam = m_time;
      // The stored time is written out even when no date is shown; the return value tells the two
      // cases apart.
      return m_none ? GDT_NONE : GDT_VALID;
    case DTM_SETSYSTEMTIME: {
      if (wParam == GDT_NONE) {
        if (!(Style() & DTS_SHOWNONE)) return FALSE;
        m_none = true;
        Redraw();
        return TRUE;
      }
      auto* st = (const SYSTEMTIME*)lParam;
      if (!st) return FALSE;
      COleDateTime when(*st);
      if (when.GetStatus() != COleDateTime::valid || st->wYear < 1601) return FALSE;
      m_time = *st;
      m_time.wMilliseconds = 0;
      when.GetAsSystemTime(m_time);
      m_none = false;
      Redraw();
      return TRUE;
    }
    case DTM_SETFORMAT:
      m_format = lParam ? (const char*)lParam : "";
      // The old index may point at a literal or past the end in the new format.
      m_field = -1;
      Redraw();
      return TRUE;
    case DTM_SETRANGE: {
      auto* range = (const SYSTEMTIME*)lParam;
      // lParam points to two times, the minimum first. A null pointer or a missing flag removes
      // that limit.
      m_hasMin = range && (wParam & GDTR_MIN);
      m_hasMax = range && (wParam & GDTR_MAX);
      if (m_hasMin) m_min = range[0];
      if (m_hasMax) m_max = range[1];
      return TRUE;
    }
    case DTM_GETRANGE: {
      auto* range = (SYSTEMTIME*)lParam;
      if (!range) return 0;
      // Entries without a limit are left as the caller had them; the returned flags say which ones
      // were filled.
      if (m_hasMin) range[0] = m_min;
      if (m_hasMax) range[1] = m_max;
      return (m_hasMin ? GDTR_MIN : 0) | (m_hasMax ? GDTR_MAX : 0);
    }
    default:
      return Default(msg, wParam, lParam);
  }
}

}  // namespace

// The window procedure creates a DateTimeControl for each window on WM_NCCREATE;
// RegisterAllClasses puts it into the window class.
WNDPROC DateTimeProc() { return ControlProc<DateTimeControl>; }

}  // namespace detail
}  // namespace controls
}  // namespace ui
