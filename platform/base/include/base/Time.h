// CTime and CTimeSpan (seconds since 1970, local time) and COleDateTime and COleDateTimeSpan
// (days since 1899-12-30 as a double), read from the process clock of base/Clock.h.
// Format takes strftime codes as the Windows C library reads them: %c is "12/31/26 23:59:59",
// %x "12/31/26", %X "23:59:59", and a '#' after '%' drops leading zeros ("%#d" -> "5").
#pragma once

#include <base/CString.h>
#include <base/Clock.h>

#include <ctime>

typedef double DATE;

class CTimeSpan {
 public:
  CTimeSpan() = default;
  CTimeSpan(LONGLONG seconds) : m_span(seconds) {}
  CTimeSpan(LONG days, int hours, int minutes, int seconds)
      : m_span(((LONGLONG)days * 24 + hours) * 3600 + (LONGLONG)minutes * 60 + seconds) {}

  LONGLONG GetDays() const { return m_span / 86400; }
  LONGLONG GetTotalHours() const { return m_span / 3600; }
  LONG GetHours() const { return (LONG)(GetTotalHours() - GetDays() * 24); }
  LONGLONG GetTotalMinutes() const { return m_span / 60; }
  LONG GetMinutes() const { return (LONG)(GetTotalMinutes() - GetTotalHours() * 60); }
  LONGLONG GetTotalSeconds() const { return m_span; }
  LONG GetSeconds() const { return (LONG)(m_span - GetTotalMinutes() * 60); }
  LONGLONG GetTimeSpan() const { return m_span; }
  // %D days, %H hours, %M minutes, %S seconds, %% a percent sign.
  CString Format(const char* fmt) const;

  CTimeSpan operator+(CTimeSpan s) const { return CTimeSpan(m_span + s.m_span); }
  CTimeSpan operator-(CTimeSpan s) const { return CTimeSpan(m_span - s.m_span); }
  CTimeSpan& operator+=(CTimeSpan s) {
    m_span += s.m_span;
    return *this;
  }
  CTimeSpan& operator-=(CTimeSpan s) {
    m_span -= s.m_span;
    return *this;
  }
  bool operator==(CTimeSpan s) const { return m_span == s.m_span; }
  bool operator!=(CTimeSpan s) const { return m_span != s.m_span; }
  bool operator<(CTimeSpan s) const { return m_span < s.m_span; }
  bool operator>(CTimeSpan s) const { return m_span > s.m_span; }
  bool operator<=(CTimeSpan s) const { return m_span <= s.m_span; }
  bool operator>=(CTimeSpan s) const { return m_span >= s.m_span; }

 private:
  LONGLONG m_span = 0;
};

class CTime {
 public:
  CTime() = default;
  CTime(time_t t) : m_time(t) {}
  // Local date and time; dst -1 lets the C library decide.
  CTime(int year, int month, int day, int hour, int minute, int second, int dst = -1);
  CTime(const SYSTEMTIME& st, int dst = -1);
  CTime(const FILETIME& ft, int dst = -1);

  static CTime GetCurrentTime();
  time_t GetTime() const { return m_time; }
  int GetYear() const { return Local().tm_year + 1900; }
  int GetMonth() const { return Local().tm_mon + 1; }
  int GetDay() const { return Local().tm_mday; }
  int GetHour() const { return Local().tm_hour; }
  int GetMinute() const { return Local().tm_min; }
  int GetSecond() const { return Local().tm_sec; }
  // 1 = Sunday .. 7 = Saturday.
  int GetDayOfWeek() const { return Local().tm_wday + 1; }
  bool GetAsSystemTime(SYSTEMTIME& st) const;
  CString Format(const char* fmt) const;
  CString FormatGmt(const char* fmt) const;

  CTimeSpan operator-(CTime t) const { return CTimeSpan((LONGLONG)(m_time - t.m_time)); }
  CTime operator+(CTimeSpan s) const { return CTime((time_t)(m_time + s.GetTimeSpan())); }
  CTime operator-(CTimeSpan s) const { return CTime((time_t)(m_time - s.GetTimeSpan())); }
  CTime& operator+=(CTimeSpan s) {
    m_time += (time_t)s.GetTimeSpan();
    return *this;
  }
  CTime& operator-=(CTimeSpan s) {
    m_time -= (time_t)s.GetTimeSpan();
    return *this;
  }
  bool operator==(CTime t) const { return m_time == t.m_time; }
  bool operator!=(CTime t) const { return m_time != t.m_time; }
  bool operator<(CTime t) const { return m_time < t.m_time; }
  bool operator>(CTime t) const { return m_time > t.m_time; }
  bool operator<=(CTime t) const { return m_time <= t.m_time; }
  bool operator>=(CTime t) const { return m_time >= t.m_time; }

 private:
  tm Local() const;
  time_t m_time = 0;
};

class COleDateTimeSpan {
 public:
  enum DateTimeSpanStatus { valid = 0, invalid = 1, null = 2 };

  COleDateTimeSpan() = default;
  COleDateTimeSpan(double days) : m_span(days) {}
  COleDateTimeSpan(LONG days, int hours, int minutes, int seconds)
      : m_span(days + hours / 24.0 + minutes / 1440.0 + seconds / 86400.0) {}

  DateTimeSpanStatus GetStatus() const { return m_status; }
  void SetStatus(DateTimeSpanStatus s) { m_status = s; }
  double GetTotalDays() const { return m_span; }
  double GetTotalHours() const { return m_span * 24; }
  double GetTotalMinutes() const { return m_span * 1440; }
  double GetTotalSeconds() const { return m_span * 86400; }
  // Whole parts of the span, rounded to the second; negative spans give negative parts.
  LONG GetDays() const { return (LONG)(RoundedSeconds() / 86400); }
  LONG GetHours() const { return (LONG)(RoundedSeconds() / 3600 % 24); }
  LONG GetMinutes() const { return (LONG)(RoundedSeconds() / 60 % 60); }
  LONG GetSeconds() const { return (LONG)(RoundedSeconds() % 60); }
  operator double() const { return m_span; }

  COleDateTimeSpan operator+(const COleDateTimeSpan& s) const { return COleDateTimeSpan(m_span + s.m_span); }
  COleDateTimeSpan operator-(const COleDateTimeSpan& s) const { return COleDateTimeSpan(m_span - s.m_span); }
  COleDateTimeSpan operator-() const { return COleDateTimeSpan(-m_span); }

 private:
  LONGLONG RoundedSeconds() const;
  double m_span = 0;
  DateTimeSpanStatus m_status = valid;
};

// ParseDateTime flags.
#define VAR_TIMEVALUEONLY 0x00000001
#define VAR_DATEVALUEONLY 0x00000002

class COleDateTime {
 public:
  enum DateTimeStatus { error = -1, valid = 0, invalid = 1, null = 2 };

  COleDateTime() = default;
  COleDateTime(DATE d) : m_dt(d) {}
  COleDateTime(int year, int month, int day, int hour, int minute, int second) {
    SetDateTime(year, month, day, hour, minute, second);
  }
  COleDateTime(time_t t);
  COleDateTime(const SYSTEMTIME& st) {
    SetDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
  }

  static COleDateTime GetCurrentTime();

  DateTimeStatus GetStatus() const { return m_status; }
  void SetStatus(DateTimeStatus s) { m_status = s; }
  // Each returns 0 and sets the status to valid, or 1 (invalid) for fields out of range
  // (years 100..9999).
  int SetDateTime(int year, int month, int day, int hour, int minute, int second);
  int SetDate(int year, int month, int day) { return SetDateTime(year, month, day, 0, 0, 0); }
  int SetTime(int hour, int minute, int second) { return SetDateTime(1899, 12, 30, hour, minute, second); }

  // Reads "YYYY-MM-DD", "YYYY/MM/DD" (one-digit months and days allowed), optionally followed by
  // " HH:MM" or " HH:MM:SS", or a time alone. False (status invalid) for anything else.
  bool ParseDateTime(const char* text, DWORD flags = 0, LCID lcid = 0);

  // -1 when the value is not valid.
  int GetYear() const;
  int GetMonth() const;
  int GetDay() const;
  int GetHour() const;
  int GetMinute() const;
  int GetSecond() const;
  // 1 = Sunday .. 7 = Saturday.
  int GetDayOfWeek() const;
  int GetDayOfYear() const;
  bool GetAsSystemTime(SYSTEMTIME& st) const;
  // strftime codes; without a format "YYYY/MM/DD HH:MM:SS" (the date alone at midnight).
  CString Format(const char* fmt) const;
  CString Format() const;

  operator DATE() const { return m_dt; }
  COleDateTime operator+(const COleDateTimeSpan& s) const;
  COleDateTime operator-(const COleDateTimeSpan& s) const { return *this + (-s); }
  COleDateTime& operator+=(const COleDateTimeSpan& s) { return *this = *this + s; }
  COleDateTime& operator-=(const COleDateTimeSpan& s) { return *this = *this - s; }
  COleDateTimeSpan operator-(const COleDateTime& d) const;
  bool operator==(const COleDateTime& d) const { return m_status == d.m_status && m_dt == d.m_dt; }
  bool operator!=(const COleDateTime& d) const { return !(*this == d); }
  bool operator<(const COleDateTime& d) const { return Linear() < d.Linear(); }
  bool operator>(const COleDateTime& d) const { return Linear() > d.Linear(); }
  bool operator<=(const COleDateTime& d) const { return Linear() <= d.Linear(); }
  bool operator>=(const COleDateTime& d) const { return Linear() >= d.Linear(); }

  DATE m_dt = 0;
  DateTimeStatus m_status = valid;

 private:
  // Calendar fields of a valid value; false otherwise.
  bool Fields(tm& t) const;
  // The value on a straight line (DATE's negative days run the time of day forwards).
  double Linear() const;
};

namespace base {
// strftime with the Windows reading of %c, %x, %X and the '#' flag.
CString FormatTime(const char* fmt, const tm& t);
}  // namespace base
