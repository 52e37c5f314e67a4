// Parser of the lines of a LIST reply: EPLF, UNIX (with the NetWare and
// NetPresenz variants), VMS and MS-DOS formats.
#pragma once

#include "FTPClient/FtpTypes.h"

#include <functional>
#include <string>

namespace nsFTP {

class SKIFF_API CListingParser {
 public:
  // Seconds since 1970-01-01 00:00 UTC; the default reads the system clock.
  using NowFunction = std::function<long long()>;

  // One parser per listing: the current year is worked out once. fnNow
  // replaces the clock (tests, replayed listings).
  explicit CListingParser(NowFunction fnNow = nullptr);

  // Resets entry and fills it from one line (without its line end); true
  // when a format accepted the line. The entry's path is not touched.
  bool Parse(CRemoteEntry& entry, const std::string& strLine);

  // Format readers: pszLine holds nLength characters followed by a zero.
  bool ParseEplf(CRemoteEntry& entry, const char* pszLine, int nLength);
  bool ParseUnix(CRemoteEntry& entry, const char* pszLine, int nLength);
  bool ParseVms(CRemoteEntry& entry, const char* pszLine, int nLength);
  bool ParseMsDos(CRemoteEntry& entry, const char* pszLine, int nLength);

  // Seconds from 1970-01-01 00:00 UTC to the start of the day (month 0 = January).
  static long long SecondsFromDate(long long llYear, long long llMonth, long long llDay);
  // The Gregorian year holding the given seconds since 1970 (-1 gives 1969).
  static long long YearFromSeconds(long long llSeconds);
  // SecondsFromDate of the first year from last year on whose date lies less
  // than 350 days before now (or after it).
  long long GuessYear(long long llMonth, long long llDay);
  // 0..11 for "jan".."dec" in any case when nLength is 3, else -1.
  static int MonthFromName(const char* pch, int nLength);
  // Reads nLength characters as an unsigned decimal; the value is kept in any
  // case; true only when every character was a digit (empty text: 0, true).
  static bool ParseDecimal(const char* pch, int nLength, unsigned long long& ullValue);
  static bool IsEplfLine(const char* pszLine) { return pszLine != nullptr && pszLine[0] == '+'; }

 private:
  long long Now() const;

  NowFunction m_fnNow;
  long long m_llBase = 0;
  long long m_llCurrentYear = -1;
};

}  // namespace nsFTP
