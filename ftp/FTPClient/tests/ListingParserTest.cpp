/*
 * Checks the directory-listing parser against literal server lines: accepted lines field by field,
 * refused lines by the return value, and lines with oversized numbers merely by coming back. Each
 * parser gets its clock as a function, so the year guessed for a date without one does not depend
 * on the day the tests run. Expected times come from a helper built on timegm, apart from the
 * parser's own date arithmetic, which the time helper tests compare with it. The tests share no
 * state, so they can run in any order.
 */
#include "FTPClient/ListingParser.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

using nsFTP::CListingParser;
using nsFTP::CRemoteEntry;

namespace {

// Takes the month as 1 to 12, while tm counts months from 0 and years from 1900: Utc(2024, 3, 14,
// 9, 5) stores 124 and 2. timegm reads the fields as UTC; mktime would shift the expected values
// by the time zone of the machine.
long long Utc(int nYear, int nMonth, int nDay, int nHour = 0, int nMinute = 0) {
  tm t{};
  t.tm_year = nYear - 1900;
  t.tm_mon = nMonth - 1;
  t.tm_mday = nDay;
  t.tm_hour = nHour;
  t.tm_min = nMinute;
  return static_cast<long long>(timegm(&t));
}

// The moment is captured by value, so the clock gives the same answer on each call and does not
// refer to the argument after this function returns.
CListingParser ParserAt(long long llNow) {
  return CListingParser([llNow]() { return llNow; });
}

}  // namespace

// One sample line of every format and variant, with what it must give.
TEST(ListingParser, ParsesSampleLinesOfEveryFormat) {
  // A size of -1 stands for a line that gives no size in bytes, and a time of 0 goes with
  // TimeUnknown. fCwd and fRetr are separate because a symbolic link may lead to a folder or a
  // file, so its row expects both.
  struct Case {
    const char* pszLine;
    const char* pszName;
    bool fCwd;
    bool fRetr;
    long long llSize;
    nsFTP::TimeKind timeKind;
    long long llTime;
    const char* pszOwner;
    const char* pszGroup;
    const char* pszLinks;
  };
  // "Now" is 2024-06-01 12:00 UTC, so Mar 14 falls in 2024 and Jul 20 in 2023.
  const long long llNow = Utc(2024, 6, 1, 12, 0);
  // Several rows pin one conversion each. 12:10AM is hour 0, 12:10PM hour 12 and 02:30PM hour 14;
  // the two-digit years 03 and 98 become 2003 and 1998. The VMS time 08:15:42 is expected without
  // its seconds. 5000000000 does not fit in 32 bits, and names with spaces must come through
  // whole.
  const Case cases[] = {
      {"-rw-r--r--   1 alice    staff        1234 Mar 14 09:05 notes.txt", "notes.txt", false, true, 1234,
       nsFTP::TimeMinute, Utc(2024, 3, 14, 9, 5), "alice", "staff", "1"},
      {"drwxr-xr-x   3 alice   4096 Jun  2  2011 archive", "archive", true, false, 4096, nsFTP::TimeDay,
       Utc(2011, 6, 2), "alice", "", "3"},
      {"lrwxrwxrwx   1 alice    staff          9 Mar 14 09:05 latest -> releases/latest", "latest", true,
       true, 9, nsFTP::TimeMinute, Utc(2024, 3, 14, 9, 5), "alice", "staff", "1"},
      {"drwxrwxr-x               folder        5 Jul 20  2001 docs", "docs", true, false, 5, nsFTP::TimeDay,
       Utc(2001, 7, 20), "", "", "folder"},
      {"d [RWCEAFMS] alice               512       Feb  3 11:20    reports", "reports", true, false, 512,
       nsFTP::TimeMinute, Utc(2024, 2, 3, 11, 20), "alice", "", "[RWCEAFMS]"},
      {"-rw-r--r--   1 bob      users  5000000000 Jul 20  9:07 big image.dcm", "big image.dcm", false, true,
       5000000000LL, nsFTP::TimeMinute, Utc(2023, 7, 20, 9, 7), "bob", "users", "1"},
      {"PHOTOS.DIR;1     4  12-MAR-2004 10:30 [USER] (RWE,RWE,RE,)", "PHOTOS", true, false, -1,
       nsFTP::TimeMinute, Utc(2004, 3, 12, 10, 30), "", "", ""},
      // Lower case ".dir" is no folder (a first letter of b c d l p s would go to the UNIX reader).
      {"images.dir;1     4  12-MAR-2004 10:30 [USER] (RWE,RWE,RE,)", "images.dir", false, true, -1,
       nsFTP::TimeMinute, Utc(2004, 3, 12, 10, 30), "", "", ""},
      {"DATA.CSV;3  17/20  5-JAN-2005 08:15:42 [USER,STAFF] (RWED,RWED,,)", "DATA.CSV", false, true, -1,
       nsFTP::TimeMinute, Utc(2005, 1, 5, 8, 15), "", "", ""},
      {"11-05-03  02:30PM       <DIR>          images", "images", true, false, -1, nsFTP::TimeMinute,
       Utc(2003, 11, 5, 14, 30), "", "", ""},
      {"11-05-03  12:10AM                 2048 index.htm", "index.htm", false, true, 2048, nsFTP::TimeMinute,
       Utc(2003, 11, 5, 0, 10), "", "", ""},
      {"01-02-98  12:10PM                   17 old file.txt", "old file.txt", false, true, 17,
       nsFTP::TimeMinute, Utc(1998, 1, 2, 12, 10), "", "", ""},
      {"+m123,/,i4d5.17,\timages", "images", true, false, -1, nsFTP::TimeExact, 123, "", "", ""},
      {"+r,s1024,\ta.txt", "a.txt", false, true, 1024, nsFTP::TimeUnknown, 0, "", "", ""},
  };
  for (const Case& c : cases) {
    // All rows share the same assertions, so the trace is what names the failing line in the
    // output.
    SCOPED_TRACE(c.pszLine);
    CListingParser parser = ParserAt(llNow);
    CRemoteEntry entry;
    // A leftover value is planted here for the last expectation of the loop, which shows that
    // Parse clears fields the line says nothing about.
    entry.m_strPath = "kept";
    // A refused line ends the whole test here, because the fields checked below would mean
    // nothing.
    ASSERT_TRUE(parser.Parse(entry, c.pszLine));
    EXPECT_EQ(entry.m_strName, c.pszName);
    EXPECT_EQ(entry.m_fTryCwd, c.fCwd);
    EXPECT_EQ(entry.m_fTryRetr, c.fRetr);
    EXPECT_EQ(entry.m_llSize, c.llSize);
    EXPECT_EQ(entry.m_nTimeKind, c.timeKind);
    EXPECT_EQ(entry.m_llTime, c.llTime);
    EXPECT_EQ(entry.m_strOwner, c.pszOwner);
    EXPECT_EQ(entry.m_strGroup, c.pszGroup);
    EXPECT_EQ(entry.m_strLinks, c.pszLinks);
    EXPECT_TRUE(entry.m_strPath.empty()) << "Parse starts from a reset entry";
  }
}

TEST(ListingParser, FillsEplfIdAndUnixAttributes) {
  // One entry goes through all four parses on purpose: the known size kind left by the second line
  // must be back to SizeUnknown after the third.
  CListingParser parser = ParserAt(Utc(2024, 6, 1));
  CRemoteEntry entry;
  ASSERT_TRUE(parser.Parse(entry, "+m123,/,i4d5.17,\timages"));
  EXPECT_EQ(entry.m_nIdKind, nsFTP::IdFull);
  EXPECT_EQ(entry.m_strId, "4d5.17");
  // The digits break off at the x, so the entry has a size fact (SizeKnown) but no usable value
  // (-1), rather than the 12 read so far.
  ASSERT_TRUE(parser.Parse(entry, "+s12x,\tbad size"));
  EXPECT_EQ(entry.m_nSizeKind, nsFTP::SizeKnown);
  EXPECT_EQ(entry.m_llSize, -1);
  // A fact after the last comma before the TAB is not read.
  ASSERT_TRUE(parser.Parse(entry, "+r,s99\tlast"));
  EXPECT_EQ(entry.m_nSizeKind, nsFTP::SizeUnknown);
  ASSERT_TRUE(parser.Parse(entry, "-rw-r--r--   1 alice    staff        1234 Mar 14 09:05 notes.txt"));
  EXPECT_EQ(entry.m_strAttributes, "-rw-r--r--");
  EXPECT_EQ(entry.m_nSizeKind, nsFTP::SizeKnown);
}

TEST(ListingParser, RejectsLinesNoFormatAccepts) {
  const char* const lines[] = {
      "",
      "x",
      "total 12",                                                    // a letter outside b c d l p s, no ";"
      "+r,s1024 no tab",                                             // EPLF without TAB
      "-rw-r--r--   1 alice    staff        1234 Mar 14 9:5 short",  // time column under 4 characters
      "-rw-r--r--   1 alice    staff        1234 Mar 14 09:05",      // nothing after the time column
      "DATA.CSV;3  17/20  5-FOO-2005 08:15:42 [USER]",               // unknown VMS month
      "DATA.CSV;3  17/20  5-JAN-2005 08:15",                         // VMS line ends inside the time
      "11-05-03  02:30PM       <DIR>",                               // MS-DOS without a name
      "11-05-03  14:30  <DIR>  images",                              // MS-DOS without AM/PM
  };
  // Each line gets a parser and an entry of its own, and EXPECT lets the loop go on, so one run
  // reports every line that is wrongly accepted.
  for (const char* pszLine : lines) {
    CListingParser parser = ParserAt(Utc(2024, 6, 1));
    CRemoteEntry entry;
    EXPECT_FALSE(parser.Parse(entry, pszLine)) << pszLine;
  }
  // A single space after the time column still ends it: the name is empty.
  CListingParser parser = ParserAt(Utc(2024, 6, 1));
  CRemoteEntry entry;
  ASSERT_TRUE(parser.Parse(entry, "-rw-r--r--   1 alice    staff        1234 Mar 14 09:05 "));
  EXPECT_EQ(entry.m_strName, "");
}

TEST(ListingParser, SurvivesHostileNumbers) {
  // The longest runs of digits overflow even 64 bits, while 99999999999 overflows only 32. They
  // sit in size, day, year, hour and minute positions of the four formats, so that each conversion
  // meets a value out of range.
  const char* const lines[] = {
      "-rw-r--r--   1 a b 99999999999999999999999 Mar 99999999999 99999999999999 x",
      "99999999999999-99999999999-99999999999  99999999999:99999999999PM 1 y",
      "X;1 4 99999999999999999-JAN-99999999999999 99999999999:99999999999 z",
      "+m99999999999999999999999999,s99999999999999999999999,\tq",
  };
  for (const char* pszLine : lines) {
    CListingParser parser = ParserAt(Utc(2024, 6, 1));
    CRemoteEntry entry;
    // The result is ignored because either answer will do; the test can fail only through a crash,
    // a hang or a runtime checker.
    parser.Parse(entry, pszLine);  // must simply return
  }
}

// SecondsFromDate counts months from 0 and Utc from 1, so (2000, 1, 29) is 29 February 2000. The
// dates cover a leap day in a year divisible by 400, the day before the epoch (-86400), and 1
// March 2100, which follows 28 February because 2100 is no leap year.
TEST(ListingTimeHelpers, SecondsFromDateMatchesUtc) {
  EXPECT_EQ(CListingParser::SecondsFromDate(1970, 0, 1), 0);
  EXPECT_EQ(CListingParser::SecondsFromDate(2000, 1, 29), Utc(2000, 2, 29));
  EXPECT_EQ(CListingParser::SecondsFromDate(1969, 11, 31), -86400);
  EXPECT_EQ(CListingParser::SecondsFromDate(2100, 2, 1), Utc(2100, 3, 1));
  EXPECT_EQ(CListingParser::SecondsFromDate(2040, 0, 1), Utc(2040, 1, 1)) << "no 32-bit wrap after 2038";
  // Second -1 belongs to 1969; a division that rounds toward zero would put it in 1970.
  EXPECT_EQ(CListingParser::YearFromSeconds(-1), 1969);
  EXPECT_EQ(CListingParser::YearFromSeconds(0), 1970);
  EXPECT_EQ(CListingParser::YearFromSeconds(Utc(2024, 12, 31, 23, 59)), 2024);
  EXPECT_EQ(CListingParser::YearFromSeconds(Utc(2025, 1, 1)), 2025);
}

TEST(ListingTimeHelpers, GuessYearKeepsDatesWithin350DaysBeforeNow) {
  // Months count from 0 here too. 2 June is one day ahead of the clock but stays in 2024, since 2
  // June 2023 would be 365 days back, beyond the limit. 1 July goes to 2023, which is 336 days
  // back, and 1 May 2024 is simply 31 days ago.
  CListingParser parser = ParserAt(Utc(2024, 6, 1));
  EXPECT_EQ(parser.GuessYear(5, 2), Utc(2024, 6, 2));
  EXPECT_EQ(parser.GuessYear(6, 1), Utc(2023, 7, 1));
  EXPECT_EQ(parser.GuessYear(4, 1), Utc(2024, 5, 1));
}

TEST(ListingTimeHelpers, MonthNamesAndDecimals) {
  EXPECT_EQ(CListingParser::MonthFromName("jan", 3), 0);
  EXPECT_EQ(CListingParser::MonthFromName("JaN", 3), 0);
  EXPECT_EQ(CListingParser::MonthFromName("Dec", 3), 11);
  // The length is part of the match: four letters are refused although the first three name a
  // month.
  EXPECT_EQ(CListingParser::MonthFromName("June", 4), -1);
  EXPECT_EQ(CListingParser::MonthFromName("xyz", 3), -1);
  // Starts at a value other than 0 to show that empty input succeeds and still writes 0.
  unsigned long long ullValue = 7;
  EXPECT_TRUE(CListingParser::ParseDecimal("", 0, ullValue));
  EXPECT_EQ(ullValue, 0u);
  EXPECT_TRUE(CListingParser::ParseDecimal("4096", 4, ullValue));
  EXPECT_EQ(ullValue, 4096u);
  EXPECT_FALSE(CListingParser::ParseDecimal("12x4", 4, ullValue));
  EXPECT_EQ(ullValue, 12u) << "the part read is kept";
  EXPECT_TRUE(CListingParser::IsEplfLine("+x"));
  EXPECT_FALSE(CListingParser::IsEplfLine(nullptr));
}
