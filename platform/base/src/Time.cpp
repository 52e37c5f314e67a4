/*
 * Turns times into text and calendar values into times. FormatTime rewrites a Windows-style format
 * into one strftime understands, and CTime::Format and FormatGmt hand it local or UTC fields;
 * CTimeSpan::Format expands its own few codes instead. The CTime constructors reduce their input
 * to m_time, in whole Unix seconds.
 */
#include <base/Time.h>

#include <string>

namespace base {

CString FormatTime(const char* fmt, const tm& t) {
  if (!fmt) return CString();
  // Rewrite the codes the Windows C library reads differently, then let strftime do the rest.
  std::string f;
  for (const char* p = fmt; *p; ++p) {
    if (*p != '%' || !p[1]) {
      f += *p;
      continue;
    }
    ++p;
    bool noZeros = false;
    if (*p == '#' && p[1]) {
      noZeros = true;
      ++p;
    }
    const char* z = noZeros ? "%-" : "%";
    switch (*p) {
      case 'c':
        // For 5 March 2024, 09:07:03, %c gives 03/05/24 09:07:03 and %#c gives 3/5/24 9:07:03.
        f += std::string(z) + "m/" + z + "d/%y " + z + "H:" + "%M:%S";
        break;
      case 'x':
        f += std::string(z) + "m/" + z + "d/%y";
        break;
      case 'X':
        f += std::string(z) + "H:%M:%S";
        break;
      default:
        f += std::string(z) + *p;
        break;
    }
  }
  if (f.empty()) return CString();
  std::string out(256, '\0');
  // The buffer grows from 256 bytes to 4 MiB over the eight tries; text that still does not fit
  // comes back empty.
  for (int attempt = 0; attempt < 8; ++attempt) {
    // A leading blank tells an empty result apart from a buffer that is too small.
    const size_t n = strftime(&out[0], out.size(), (" " + f).c_str(), &t);
    if (n > 0) return CString(out.substr(1, n - 1));
    out.resize(out.size() * 4);
  }
  return CString();
}

}  // namespace base

CString CTimeSpan::Format(const char* fmt) const {
  CString out;
  if (!fmt) return out;
  for (const char* p = fmt; *p; ++p) {
    if (*p != '%' || !p[1]) {
      out += *p;
      continue;
    }
    switch (*++p) {
      case 'D':
        out.AppendFormat("%lld", (long long)GetDays());
        break;
      case 'H':
        out.AppendFormat("%02ld", (long)GetHours());
        break;
      case 'M':
        out.AppendFormat("%02ld", (long)GetMinutes());
        break;
      case 'S':
        out.AppendFormat("%02ld", (long)GetSeconds());
        break;
      case '%':
        out += '%';
        break;
      // Unknown codes are copied with their percent sign.
      default:
        out += '%';
        out += *p;
        break;
    }
  }
  return out;
}

CTime::CTime(int year, int month, int day, int hour, int minute, int second, int dst) {
  tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = dst;
  // Reads the fields as local time and carries excess ones over, so 31 April becomes 1 May; a
  // negative dst leaves daylight saving for the library to work out.
  m_time = mktime(&t);
}

CTime::CTime(const SYSTEMTIME& st, int dst)
    : CTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, dst) {}

CTime::CTime(const FILETIME& ft, int dst) {
  (void)dst;
  const LONGLONG v = (LONGLONG)(((ULONGLONG)ft.dwHighDateTime << 32) | ft.dwLowDateTime);
  // FILETIME counts 100 ns ticks: a v of 116444736010000000 leaves 10000000 after the subtraction
  // and gives m_time 1.
  m_time = (time_t)((v - 116444736000000000LL) / 10000000);
}

CTime CTime::GetCurrentTime() { return CTime((time_t)(base::NowUnixMs() / 1000)); }

tm CTime::Local() const {
  tm t{};
  localtime_r(&m_time, &t);
  return t;
}

bool CTime::GetAsSystemTime(SYSTEMTIME& st) const {
  base::UnixToSystemTime(m_time, 0, true, st);
  return true;
}

CString CTime::Format(const char* fmt) const { return base::FormatTime(fmt, Local()); }

CString CTime::FormatGmt(const char* fmt) const {
  tm t{};
  gmtime_r(&m_time, &t);
  return base::FormatTime(fmt, t);
}
