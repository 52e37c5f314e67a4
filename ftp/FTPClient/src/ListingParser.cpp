/*
 * Turns one line of an FTP directory listing into a remote entry, for four layouts: EPLF, Unix
 * style, VMS and MS-DOS. Parse clears the entry, picks a reader from the first character or a
 * semicolon, and that reader walks the columns and fills in name, kind, size and time. The readers
 * share the month, number and date helpers, which work in seconds from 1970-01-01 UTC; m_llBase
 * then shifts the result to the C library's own time scale. Unix lines that show a clock time
 * carry no year, so GuessYear derives one from the current time and keeps the current year between
 * calls.
 */
#include "FTPClient/ListingParser.h"

#include <cctype>
#include <cstring>
#include <ctime>

namespace nsFTP {
namespace {

const long long kGuessWindow = 30240000;  // 350 days

// Numbers read from a listing feed date arithmetic; absurd values from a
// hostile line are capped so that the arithmetic cannot overflow.
long long Capped(unsigned long long ullValue) {
  const unsigned long long kCap = 100000000ULL;
  return static_cast<long long>(ullValue > kCap ? kCap : ullValue);
}

// Rounds towards minus infinity, where plain division rounds towards zero: -1 / 12 is 0, but this
// gives -1. The date code needs that for months below 0 and for times before 1970.
long long FloorDiv(long long a, long long b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

}  // namespace

CListingParser::CListingParser(NowFunction fnNow) : m_fnNow(std::move(fnNow)) {
  // The C library's time 0 may not be 1970-01-01 UTC on every system.
  const time_t tZero = 0;
  tm tmZero{};
  // The date that gmtime_r reports for time 0 is turned into seconds from 1970 and negated. Where
  // time 0 is 1970-01-01 the base is 0; if it were one day later, the base would be -86400. Adding
  // it to a 1970-based count gives a value on the library's scale.
  if (gmtime_r(&tZero, &tmZero) != nullptr)
    m_llBase = -(tmZero.tm_sec + 60LL * tmZero.tm_min + 3600LL * tmZero.tm_hour +
                 SecondsFromDate(tmZero.tm_year + 1900LL, tmZero.tm_mon, tmZero.tm_mday));
}

// A clock handed to the constructor takes the place of the system time, which makes year guessing
// repeatable.
long long CListingParser::Now() const { return m_fnNow ? m_fnNow() : static_cast<long long>(time(nullptr)); }

// Gives the seconds from 1970-01-01 to midnight of the date, with months counted from 0 and days
// from 1. The year is made to begin in March, so a leap day falls at its end and does not disturb
// the month lengths before it. For 1970, 0, 1 the March month is 10 of year 1969, the day of the
// year is 306, the era is 4 and the day of the era is 135080; 4 * 146097 + 135080 - 719468 is 0.
long long CListingParser::SecondsFromDate(long long llYear, long long llMonth, long long llDay) {
  const long long kLimit = 100000000LL;
  // The limits keep the later products well inside a long long, whatever the caller passes.
  llYear = llYear < -kLimit ? -kLimit : llYear > kLimit ? kLimit : llYear;
  llMonth = llMonth < -kLimit ? -kLimit : llMonth > kLimit ? kLimit : llMonth;
  llDay = llDay < -kLimit ? -kLimit : llDay > kLimit ? kLimit : llDay;
  // Months outside 0..11 roll into neighbouring years.
  llYear += FloorDiv(llMonth, 12);
  // Must follow the year's adjustment, which needs the month as it came in. Month -1 takes one
  // year off and becomes 11, December.
  llMonth -= 12 * FloorDiv(llMonth, 12);
  // March-based year: January and February belong to the year before.
  long long llMarchMonth = llMonth - 2;
  if (llMonth < 2) {
    llMarchMonth = llMonth + 10;
    --llYear;
  }
  const long long llEra = FloorDiv(llYear, 400);
  const long long llYearOfEra = llYear - llEra * 400;
  // The fraction yields the days before a March-based month: 0 for March, 311 / 10 = 31 for April,
  // 617 / 10 = 61 for May.
  const long long llDayOfYear = (306 * llMarchMonth + 5) / 10 + llDay - 1;
  const long long llDayOfEra = llYearOfEra * 365 + llYearOfEra / 4 - llYearOfEra / 100 + llDayOfYear;
  // 400 Gregorian years always hold 146097 days, and 719468 days lie between 1 March of year 0 and
  // 1970-01-01.
  const long long llDays = llEra * 146097 + llDayOfEra - 719468;
  return llDays * 86400;
}

// Reverses the day arithmetic of SecondsFromDate, but only as far as the year. Second 0 gives day
// 135080 of era 4, year 369 of that era and March month 10, so the March-based year 1969 becomes
// 1970.
long long CListingParser::YearFromSeconds(long long llSeconds) {
  const long long llDays = FloorDiv(llSeconds, 86400) + 719468;
  const long long llEra = FloorDiv(llDays, 146097);
  const long long llDayOfEra = llDays - llEra * 146097;
  const long long llYearOfEra =
      (llDayOfEra - llDayOfEra / 1460 + llDayOfEra / 36524 - llDayOfEra / 146096) / 365;
  const long long llDayOfYear = llDayOfEra - (365 * llYearOfEra + llYearOfEra / 4 - llYearOfEra / 100);
  const long long llMarchMonth = (5 * llDayOfYear + 2) / 153;
  const long long llYear = llYearOfEra + llEra * 400;
  // March months 10 and 11 are January and February, which belong to the next calendar year.
  return llMarchMonth >= 10 ? llYear + 1 : llYear;
}

// Returns the midnight of the month and day in the earliest year, from last year on, that lies
// less than 350 days before now. On 15 January 2024, 20 December is taken as 2023, 26 days ago. On
// 10 January 2024, 5 January 2023 is 370 days back, too old, so 2024 is chosen. The result is
// counted from 1970; the caller adds m_llBase.
long long CListingParser::GuessYear(long long llMonth, long long llDay) {
  const long long llNow = Now() - m_llBase;
  // Worked out once per parser. A year that has since ended does no harm, because the loop moves
  // forward until the date is recent enough.
  if (m_llCurrentYear == -1) m_llCurrentYear = YearFromSeconds(llNow);
  long long llTime = 0;
  for (long long llYear = m_llCurrentYear - 1; llYear < m_llCurrentYear + 100; ++llYear) {
    llTime = SecondsFromDate(llYear, llMonth, llDay);
    if (llNow - llTime < kGuessWindow) break;
  }
  return llTime;
}

// Returns 0 to 11, or -1 for anything but a three-letter English month in either case. ParseUnix
// relies on the -1 to tell a size or group column from the month.
int CListingParser::MonthFromName(const char* pch, int nLength) {
  static const char* const kMonths[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                          "jul", "aug", "sep", "oct", "nov", "dec"};
  if (pch == nullptr || nLength != 3) return -1;
  char szLower[3];
  for (int i = 0; i < 3; ++i)
    szLower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(pch[i])));
  for (int i = 0; i < 12; ++i)
    if (std::memcmp(szLower, kMonths[i], 3) == 0) return i;
  return -1;
}

// An empty run counts as a number with value 0. At the first other character it returns false but
// leaves the digits read so far, so "12a" yields 12; callers that ignore the result use that
// value.
bool CListingParser::ParseDecimal(const char* pch, int nLength, unsigned long long& ullValue) {
  ullValue = 0;
  for (int i = 0; i < nLength; ++i) {
    if (pch[i] < '0' || pch[i] > '9') return false;
    ullValue = ullValue * 10 + static_cast<unsigned>(pch[i] - '0');
  }
  return true;
}

// When this returns false the entry may be partly filled, so its fields count only after true.
bool CListingParser::Parse(CRemoteEntry& entry, const std::string& strLine) {
  entry.Reset();
  const char* pszLine = strLine.c_str();
  const int nLength = static_cast<int>(strLine.size());
  // The readers look at the second character without a test of their own, so shorter lines stop
  // here.
  if (nLength < 2) return false;
  if (IsEplfLine(pszLine)) return ParseEplf(entry, pszLine, nLength);
  if (std::strchr("-bcdlps", pszLine[0]) != nullptr) return ParseUnix(entry, pszLine, nLength);
  // Comes before the digit test so that a VMS file name starting with a digit is not read as an
  // MS-DOS date.
  if (strLine.find(';') != std::string::npos) return ParseVms(entry, pszLine, nLength);
  if (pszLine[0] >= '0' && pszLine[0] <= '9') return ParseMsDos(entry, pszLine, nLength);
  return false;
}

// Facts follow the plus sign, each ended by a comma, and a tab starts the name. In
// "+r,s42,<tab>a.txt" the comma at 2 closes "r" with an empty value, the comma at 6 closes "s42"
// with the value "42", and the tab at 7 makes "a.txt" the name. Without a tab there is no name and
// the line fails.
bool CListingParser::ParseEplf(CRemoteEntry& entry, const char* pszLine, int nLength) {
  if (nLength < 2 || pszLine[0] != '+') return false;
  int nFact = 1;
  for (int j = 1; j < nLength; ++j) {
    if (pszLine[j] == '\t') {
      entry.m_strName = pszLine + j + 1;
      return true;
    }
    if (pszLine[j] != ',') continue;
    const char* pchValue = pszLine + nFact + 1;
    const int nValue = j - nFact - 1;
    unsigned long long ullValue = 0;
    // Two commas in a row give a length of -1: there is no fact letter to look at.
    if (nValue >= 0) {
      switch (pszLine[nFact]) {
        case '/':
          entry.m_fTryCwd = true;
          break;
        case 'r':
          entry.m_fTryRetr = true;
          break;
        case 's':
          entry.m_nSizeKind = SizeKnown;
          entry.m_llSize = ParseDecimal(pchValue, nValue, ullValue) ? static_cast<long long>(ullValue) : -1;
          break;
        case 'm':
          entry.m_nTimeKind = TimeExact;
          ParseDecimal(pchValue, nValue, ullValue);
          entry.m_llTime = m_llBase + Capped(ullValue);
          break;
        case 'i':
          entry.m_nIdKind = IdFull;
          entry.m_strId.assign(pchValue, static_cast<size_t>(nValue));
          break;
        default:
          break;
      }
    }
    nFact = j + 1;
  }
  return false;
}

// Walks the columns with a state number: 1 attributes, 2 links, 3 owner, 4 group or size, 5 size
// or month, 6 day, 7 clock or year, 8 done. In "-rw-r--r-- 1 bob staff 42 Mar 5 10:30 a", "staff"
// becomes the group in state 4, "42" the size in state 5, and "Mar" moves on to state 6.
bool CListingParser::ParseUnix(CRemoteEntry& entry, const char* pszLine, int nLength) {
  switch (pszLine[0]) {
    case '-':
      entry.m_fTryRetr = true;
      break;
    case 'd':
      entry.m_fTryCwd = true;
      break;
    case 'l':
      // The line does not tell whether a link leads to a file or a folder, so both are worth
      // trying.
      entry.m_fTryRetr = entry.m_fTryCwd = true;
      break;
    default:
      break;
  }

  int nState = 1;
  int i = 0;
  long long llSize = 0;
  long long llMonth = 0;
  long long llDay = 0;
  unsigned long long ullValue = 0;
  for (int j = 1; j < nLength && nState < 8; ++j) {
    // A column ends at a space that follows a non-space; i holds where that column began.
    if (pszLine[j] != ' ' || pszLine[j - 1] == ' ') continue;
    const char* pchColumn = pszLine + i;
    const int nColumn = j - i;
    switch (nState) {
      case 1:
        entry.m_strAttributes.assign(pchColumn, static_cast<size_t>(nColumn));
        nState = 2;
        break;
      case 2:
        entry.m_strLinks.assign(pchColumn, static_cast<size_t>(nColumn));
        // A six-character word starting with f, such as "folder", stands in a layout without an
        // owner column, so state 3 is skipped.
        nState = (nColumn == 6 && pchColumn[0] == 'f') ? 4 : 3;
        break;
      case 3:
        entry.m_strOwner.assign(pchColumn, static_cast<size_t>(nColumn));
        nState = 4;
        break;
      case 4:
        // A number here may be the size or a numeric group. It is kept as the size for now; if
        // another number comes before the month, state 5 replaces it.
        if (ParseDecimal(pchColumn, nColumn, ullValue))
          llSize = static_cast<long long>(ullValue);
        else {
          llSize = -1;
          entry.m_strGroup.assign(pchColumn, static_cast<size_t>(nColumn));
        }
        nState = 5;
        break;
      case 5: {
        const int nMonth = MonthFromName(pchColumn, nColumn);
        if (nMonth >= 0) {
          llMonth = nMonth;
          nState = 6;
        } else
          llSize = ParseDecimal(pchColumn, nColumn, ullValue) ? static_cast<long long>(ullValue) : -1;
        break;
      }
      case 6:
        ParseDecimal(pchColumn, nColumn, ullValue);
        llDay = Capped(ullValue);
        nState = 7;
        break;
      case 7: {
        unsigned long long ullHour = 0;
        unsigned long long ullMinute = 0;
        bool fClock = false;
        // Accepts "9:05" as well as "10:30". The clock test must come before the year test below,
        // because both forms are also at least four characters long.
        if (nColumn == 4 && pchColumn[1] == ':') {
          ParseDecimal(pchColumn, 1, ullHour);
          ParseDecimal(pchColumn + 2, 2, ullMinute);
          fClock = true;
        } else if (nColumn == 5 && pchColumn[2] == ':') {
          ParseDecimal(pchColumn, 2, ullHour);
          ParseDecimal(pchColumn + 3, 2, ullMinute);
          fClock = true;
        }
        if (fClock) {
          entry.m_nTimeKind = TimeMinute;
          entry.m_llTime =
              m_llBase + GuessYear(llMonth, llDay) + Capped(ullHour) * 3600 + Capped(ullMinute) * 60;
        } else if (nColumn >= 4) {
          ParseDecimal(pchColumn, nColumn, ullValue);
          entry.m_nTimeKind = TimeDay;
          entry.m_llTime = m_llBase + SecondsFromDate(Capped(ullValue), llMonth, llDay);
        } else
          return false;
        // Starts exactly one character after the column, so further leading spaces stay part of
        // the name.
        entry.m_strName = pszLine + j + 1;
        nState = 8;
        break;
      }
      default:
        break;
    }
    i = j + 1;
    while (i < nLength && pszLine[i] == ' ') ++i;
  }
  if (nState != 8) return false;

  entry.m_nSizeKind = SizeKnown;
  entry.m_llSize = llSize;
  // For "lib -> usr/lib" only "lib" is kept. Other kinds of entry may have an arrow in their real
  // name, so they are left alone.
  if (pszLine[0] == 'l') {
    const size_t nArrow = entry.m_strName.find(" -> ");
    if (nArrow != std::string::npos) entry.m_strName.erase(nArrow);
  }
  // NetWare pads the name column with three extra spaces.
  if ((pszLine[1] == ' ' || pszLine[1] == '[') && entry.m_strName.size() > 3 &&
      entry.m_strName.compare(0, 3, "   ") == 0)
    entry.m_strName.erase(0, 3);
  return true;
}

namespace {

// Cursor over one line for the column walks of the VMS and MS-DOS readers;
// every move fails when it reaches the end of the line.
class LineCursor {
 public:
  LineCursor(const char* pszLine, int nLength) : m_pszLine(pszLine), m_nLength(nLength) {}

  // Moves to the next character that is in pszStops; false at the end.
  bool UpTo(const char* pszStops) {
    while (m_nPos < m_nLength && std::strchr(pszStops, m_pszLine[m_nPos]) == nullptr) ++m_nPos;
    return m_nPos < m_nLength;
  }
  // Moves past every character equal to ch; false at the end.
  bool Past(char ch) {
    while (m_nPos < m_nLength && m_pszLine[m_nPos] == ch) ++m_nPos;
    return m_nPos < m_nLength;
  }
  // Moves up to the next character in pszStops and reads what it passed as a number.
  bool Number(const char* pszStops, unsigned long long& ullValue, bool* pfAllDigits = nullptr) {
    const int nStart = m_nPos;
    const bool fFound = UpTo(pszStops);
    // Whether the text was all digits is reported apart from the return value, which tells only
    // that a stop character was found.
    const bool fDigits = CListingParser::ParseDecimal(m_pszLine + nStart, m_nPos - nStart, ullValue);
    if (pfAllDigits != nullptr) *pfAllDigits = fDigits;
    return fFound;
  }
  // The zero returned at the end matches none of the letters the readers test for, so those tests
  // need no bounds check.
  char Char() const { return m_nPos < m_nLength ? m_pszLine[m_nPos] : '\0'; }
  bool Step() {
    ++m_nPos;
    return m_nPos < m_nLength;
  }
  int Pos() const { return m_nPos; }
  const char* Here() const { return m_pszLine + m_nPos; }

 private:
  const char* m_pszLine;
  int m_nLength;
  int m_nPos = 0;
};

}  // namespace

// Reads "A.TXT;1 5 12-MAR-2024 10:30:15" as the name before the semicolon, then two skipped
// columns, the date and the time.
bool CListingParser::ParseVms(CRemoteEntry& entry, const char* pszLine, int nLength) {
  const char* pchSemicolon =
      static_cast<const char*>(std::memchr(pszLine, ';', static_cast<size_t>(nLength)));
  if (pchSemicolon == nullptr) return false;
  const int nSemicolon = static_cast<int>(pchSemicolon - pszLine);
  entry.m_strName.assign(pszLine, static_cast<size_t>(nSemicolon));
  // At least one character must precede ".DIR", so "SUB.DIR;1" becomes the folder "SUB" and a bare
  // ".DIR" stays a file.
  if (nSemicolon >= 5 && std::memcmp(pchSemicolon - 4, ".DIR", 4) == 0) {
    entry.m_strName.erase(entry.m_strName.size() - 4);
    entry.m_fTryCwd = true;
  } else
    entry.m_fTryRetr = true;

  LineCursor cursor(pchSemicolon, nLength - nSemicolon);
  unsigned long long ullDay = 0, ullYear = 0, ullHour = 0, ullMinute = 0;
  // The first pair of moves passes the version after the semicolon, the second pair the column
  // after it.
  if (!cursor.UpTo(" ") || !cursor.Past(' ') || !cursor.UpTo(" ") || !cursor.Past(' ')) return false;
  if (!cursor.Number("-", ullDay) || !cursor.Past('-')) return false;
  const char* pchMonth = cursor.Here();
  const int nMonthStart = cursor.Pos();
  if (!cursor.UpTo("-")) return false;
  const int nMonth = MonthFromName(pchMonth, cursor.Pos() - nMonthStart);
  if (nMonth < 0 || !cursor.Past('-')) return false;
  if (!cursor.Number(" ", ullYear) || !cursor.Past(' ')) return false;
  if (!cursor.Number(":", ullHour) || !cursor.Past(':')) return false;
  // Either a colon or a space may end the minutes, so the seconds are optional; they are not read.
  if (!cursor.Number(": ", ullMinute)) return false;

  entry.m_nTimeKind = TimeMinute;
  entry.m_llTime = m_llBase + SecondsFromDate(Capped(ullYear), nMonth, Capped(ullDay)) +
                   Capped(ullHour) * 3600 + Capped(ullMinute) * 60;
  return true;
}

// Reads "03-05-24 02:30PM 1024 a.txt" as month, day, year, time, size and name; a column starting
// with "<" in place of the size marks a folder.
bool CListingParser::ParseMsDos(CRemoteEntry& entry, const char* pszLine, int nLength) {
  LineCursor cursor(pszLine, nLength);
  unsigned long long ullMonth = 0, ullDay = 0, ullYear = 0, ullHour = 0, ullMinute = 0;
  if (!cursor.Number("-", ullMonth) || !cursor.Past('-')) return false;
  if (!cursor.Number("-", ullDay) || !cursor.Past('-')) return false;
  if (!cursor.Number(" ", ullYear) || !cursor.Past(' ')) return false;
  long long llYear = Capped(ullYear);
  // Two-digit years below 50 become 20xx and the rest 19xx: 24 gives 2024 and 98 gives 1998, while
  // 2024 passes both lines unchanged.
  if (llYear < 50) llYear += 2000;
  if (llYear < 1000) llYear += 1900;
  if (!cursor.Number(":", ullHour) || !cursor.Past(':')) return false;
  if (!cursor.Number("AP", ullMinute)) return false;
  long long llHour = Capped(ullHour);
  // Done before PM adds its 12 hours, so 12AM becomes hour 0 and 12PM hour 12.
  if (llHour == 12) llHour = 0;
  if (cursor.Char() == 'A')
    cursor.Step();
  else if (cursor.Char() == 'P') {
    llHour += 12;
    cursor.Step();
  }
  if (cursor.Char() == 'M') cursor.Step();
  if (!cursor.Past(' ')) return false;
  if (cursor.Char() == '<') {
    entry.m_fTryCwd = true;
    if (!cursor.UpTo(" ")) return false;
  } else {
    unsigned long long ullSize = 0;
    bool fDigits = false;
    if (!cursor.Number(" ", ullSize, &fDigits)) return false;
    entry.m_nSizeKind = SizeKnown;
    entry.m_llSize = fDigits ? static_cast<long long>(ullSize) : -1;
    entry.m_fTryRetr = true;
  }
  if (!cursor.Past(' ')) return false;
  entry.m_strName = cursor.Here();
  entry.m_nTimeKind = TimeMinute;
  // The line counts months from 1, SecondsFromDate from 0.
  entry.m_llTime = m_llBase + SecondsFromDate(llYear, Capped(ullMonth) - 1, Capped(ullDay)) + llHour * 3600 +
                   Capped(ullMinute) * 60;
  return true;
}

}  // namespace nsFTP
