/*
 * Implements date and time values stored as a DATE, a count of days from 1899-12-30 with the time
 * of day as its fraction. Parsing ends in SetDateTime, which checks the ranges and builds the
 * value; getters and formatting go through Fields, which rounds to whole seconds and splits them
 * up. DATE is not continuous below zero, so arithmetic runs on the value from Linear and returns
 * through DateFromLinear.
 */
#include <base/Time.h>

#include <cctype>
#include <cmath>
#include <cstdio>

namespace {

// Days between 1970-01-01 and the given civil date (proleptic Gregorian).
LONGLONG DaysFromCivil(LONGLONG y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last; January and February belong to the
  // year before.
  y -= m <= 2;
  // Rounds down for negative years too: -1 gives era -1, where plain division would give 0.
  const LONGLONG era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = (unsigned)(y - era * 400);
  // Day within the March-based year: 1 March gives 0, 1 January gives 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01 the era is 4 and doe is 135080: 584388 + 135080 - 719468 = 0.
  return era * 146097 + (LONGLONG)doe - 719468;
}

void CivilFromDays(LONGLONG z, int& y, int& m, int& d) {
  // Inverse of DaysFromCivil: undoes its final shift, then works in the same March-based years.
  z += 719468;
  const LONGLONG era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = (unsigned)(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = (int)(doy - (153 * mp + 2) / 5 + 1);
  m = (int)(mp < 10 ? mp + 3 : mp - 9);
  // January and February move back to the following calendar year.
  y = (int)((LONGLONG)yoe + era * 400 + (m <= 2));
}

// Day 0 of DATE, 1899-12-30, counted from 1970-01-01.
const LONGLONG kDateEpoch = -25569;

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // m must be 1 to 12 because it indexes the table; SetDateTime checks the month before calling.
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// DATE keeps the time of day positive below zero: -1.25 is 1899-12-29 06:00.
DATE DateFromLinear(double linear) {
  if (linear >= 0) return linear;
  // Linear -0.75 has floor -1 and fraction 0.25, giving -1.25.
  const double day = std::floor(linear);
  return day - (linear - day);
}

// Reads 1..maxDigits digits.
bool ReadNumber(const char*& p, int maxDigits, int& value) {
  int n = 0;
  value = 0;
  while (n < maxDigits && isdigit((unsigned char)*p)) {
    value = value * 10 + (*p++ - '0');
    ++n;
  }
  return n > 0;
}

void SkipBlanks(const char*& p) {
  while (*p == ' ' || *p == '\t') ++p;
}

// Takes H:M with optional seconds. Ranges are left to SetDateTime, and p stops after the last
// digit so the caller can reject trailing text.
bool ReadTime(const char*& p, int& h, int& mi, int& s) {
  s = 0;
  if (!ReadNumber(p, 2, h) || *p != ':') return false;
  ++p;
  if (!ReadNumber(p, 2, mi)) return false;
  if (*p == ':') {
    ++p;
    if (!ReadNumber(p, 2, s)) return false;
  }
  return true;
}

}  // namespace

// Most whole seconds are not exact as fractions of a day, so truncating could lose one.
LONGLONG COleDateTimeSpan::RoundedSeconds() const { return std::llround(m_span * 86400.0); }

COleDateTime::COleDateTime(time_t t) {
  SYSTEMTIME st{};
  base::UnixToSystemTime(t, 0, true, st);
  *this = COleDateTime(st);
}

COleDateTime COleDateTime::GetCurrentTime() {
  const LONGLONG ms = base::NowUnixMs();
  SYSTEMTIME st{};
  base::UnixToSystemTime(ms / 1000, 0, true, st);
  return COleDateTime(st);
}

int COleDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second) {
  // The month test must precede DaysInMonth. Failure returns 1 and resets the value to an invalid
  // zero.
  if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
      hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
    m_dt = 0;
    m_status = invalid;
    return 1;
  }
  const double days = (double)(DaysFromCivil(year, (unsigned)month, (unsigned)day) - kDateEpoch);
  // Noon on 1900-01-01 is 2 days after the epoch plus 43200 / 86400, so 2.5.
  m_dt = DateFromLinear(days + (hour * 3600 + minute * 60 + second) / 86400.0);
  m_status = valid;
  return 0;
}

bool COleDateTime::ParseDateTime(const char* text, DWORD flags, LCID lcid) {
  (void)lcid;
  const char* p = text ? text : "";
  SkipBlanks(p);
  // The default date is DATE's day 0, so text holding only a time yields just the fraction.
  int y = 1899, mo = 12, d = 30, h = 0, mi = 0, s = 0;
  bool ok = true;
  const char* start = p;
  int first = 0;
  // A date needs exactly four year digits and a separator. Otherwise p goes back to the start and
  // the text is read as a time, as with "08:30".
  if (ReadNumber(p, 4, first) && (*p == '-' || *p == '/') && p - start == 4) {
    const char sep = *p++;
    y = first;
    // Both separators must match, so "2024-05/06" is refused.
    ok = ReadNumber(p, 2, mo) && *p == sep && (++p, ReadNumber(p, 2, d));
    if (ok) {
      const char* beforeTime = p;
      SkipBlanks(p);
      if (*p && p != beforeTime) ok = ReadTime(p, h, mi, s);
    }
  } else {
    p = start;
    ok = ReadTime(p, h, mi, s);
  }
  SkipBlanks(p);
  if (!ok || *p) {
    m_dt = 0;
    m_status = invalid;
    return false;
  }
  if (flags & VAR_DATEVALUEONLY) h = mi = s = 0;
  if (flags & VAR_TIMEVALUEONLY) y = 1899, mo = 12, d = 30;
  return SetDateTime(y, mo, d, h, mi, s) == 0;
}

double COleDateTime::Linear() const {
  if (m_dt >= 0) return m_dt;
  // Undoes DateFromLinear: -1.25 has ceiling -1, and -1 + 0.25 is -0.75.
  const double day = std::ceil(m_dt);
  return day + (day - m_dt);
}

bool COleDateTime::Fields(tm& t) const {
  if (m_status != valid || !std::isfinite(m_dt)) return false;
  // Rounding keeps a time stored a hair below 08:30:00 from showing as 08:29:59.
  const LONGLONG secs = std::llround(Linear() * 86400.0);
  LONGLONG days = secs / 86400, rest = secs % 86400;
  // Division truncates toward zero, so -64800 seconds first gives day 0 and rest -64800; this
  // makes it day -1 and 21600, which is 06:00.
  if (rest < 0) rest += 86400, --days;
  int y, m, d;
  CivilFromDays(days + kDateEpoch, y, m, d);
  if (y < 100 || y > 9999) return false;
  t = tm{};
  t.tm_year = y - 1900;
  t.tm_mon = m - 1;
  t.tm_mday = d;
  t.tm_hour = (int)(rest / 3600);
  t.tm_min = (int)(rest / 60 % 60);
  t.tm_sec = (int)(rest % 60);
  const LONGLONG unixDays = days + kDateEpoch;
  // The remainder lies between -6 and 6, so adding 11 keeps it positive. Day 0 gives 11 % 7 = 4,
  // Thursday when Sunday is 0.
  t.tm_wday = (int)(((unixDays % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  t.tm_yday = (int)(unixDays - DaysFromCivil(y, 1, 1));
  t.tm_isdst = -1;
  return true;
}

int COleDateTime::GetYear() const {
  tm t;
  return Fields(t) ? t.tm_year + 1900 : -1;
}
int COleDateTime::GetMonth() const {
  tm t;
  return Fields(t) ? t.tm_mon + 1 : -1;
}
int COleDateTime::GetDay() const {
  tm t;
  return Fields(t) ? t.tm_mday : -1;
}
int COleDateTime::GetHour() const {
  tm t;
  return Fields(t) ? t.tm_hour : -1;
}
int COleDateTime::GetMinute() const {
  tm t;
  return Fields(t) ? t.tm_min : -1;
}
int COleDateTime::GetSecond() const {
  tm t;
  return Fields(t) ? t.tm_sec : -1;
}
int COleDateTime::GetDayOfWeek() const {
  tm t;
  return Fields(t) ? t.tm_wday + 1 : -1;
}
int COleDateTime::GetDayOfYear() const {
  tm t;
  return Fields(t) ? t.tm_yday + 1 : -1;
}

bool COleDateTime::GetAsSystemTime(SYSTEMTIME& st) const {
  tm t;
  if (!Fields(t)) return false;
  // Milliseconds are zero because Fields works in whole seconds; st is untouched on failure.
  st = SYSTEMTIME{(WORD)(t.tm_year + 1900), (WORD)(t.tm_mon + 1), (WORD)t.tm_wday, (WORD)t.tm_mday,
                  (WORD)t.tm_hour,          (WORD)t.tm_min,       (WORD)t.tm_sec,  0};
  return true;
}

CString COleDateTime::Format(const char* fmt) const {
  if (m_status == null) return CString();
  tm t;
  if (!Fields(t)) return CString("Invalid DateTime");
  return base::FormatTime(fmt, t);
}

CString COleDateTime::Format() const {
  tm t;
  // Exactly midnight prints the date alone.
  if (m_status == valid && Fields(t) && t.tm_hour == 0 && t.tm_min == 0 && t.tm_sec == 0)
    return Format("%Y/%m/%d");
  return Format("%Y/%m/%d %H:%M:%S");
}

COleDateTime COleDateTime::operator+(const COleDateTimeSpan& s) const {
  // Adding half a day to -1.25 gives -0.75 + 0.5 = -0.25, stored as -1.75, or 1899-12-29 18:00.
  // Adding to the raw DATE would land on the wrong day.
  COleDateTime r(DateFromLinear(Linear() + (double)s));
  r.m_status = (m_status == valid && s.GetStatus() == COleDateTimeSpan::valid) ? valid : invalid;
  return r;
}

COleDateTimeSpan COleDateTime::operator-(const COleDateTime& d) const {
  COleDateTimeSpan r(Linear() - d.Linear());
  if (m_status != valid || d.m_status != valid) r.SetStatus(COleDateTimeSpan::invalid);
  return r;
}
