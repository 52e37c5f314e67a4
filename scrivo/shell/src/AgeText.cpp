/*
 * Turns a birth date into an age text in years, months or days, and an age text back into an
 * approximate birth date. Both directions work from a reference date, which is today unless a
 * readable date is passed, and both give an empty string for input they cannot use. The unit
 * character at the end of the text decides how an age is read, so both functions rely on the same
 * three unit texts. Placeholder parsing is passed on to the shared parser with braces as its
 * marks.
 */
#include <shell/AgeText.h>

#include "Placeholders.h"

#include <base/Time.h>

#include <cstdlib>

namespace {
const char kYears[] = "岁";
const char kMonths[] = "月";
const char kDays[] = "天";
// Every unit is one two-byte character of the program's text.
const int kUnitBytes = 2;
// More months than the date range holds; larger counts give no date.
const int kMaxMonths = 12 * 10000;

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int MonthDays(int month, int year) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// On failure date keeps its value. Callers rely on this: they fill it with a fallback, such as
// today, and may ignore the result.
bool ParseDate(const CString& text, COleDateTime& date) {
  if (text.IsEmpty()) return false;
  COleDateTime parsed;
  if (!parsed.ParseDateTime(text, 0) || parsed.GetStatus() != COleDateTime::valid) return false;
  date = parsed;
  return true;
}

// Cuts the unit by bytes, so the text must end with one. A text shorter than a unit becomes empty,
// which atoi reads as 0.
CString DropUnit(const CString& text) {
  return text.GetLength() >= kUnitBytes ? text.Left(text.GetLength() - kUnitBytes) : CString();
}

CString FormatDate(const COleDateTime& date) {
  CString result;
  // Date arithmetic does not flag results outside the calendar's years.
  if (date.GetStatus() == COleDateTime::valid && date.GetYear() >= 100 && date.GetYear() <= 9999)
    result.Format("%d-%d-%d", date.GetYear(), date.GetMonth(), date.GetDay());
  return result;
}

COleDateTime DaysBefore(const COleDateTime& reference, long days) {
  // Rebuilt without the time of day, so whole days are subtracted from midnight.
  COleDateTime date(reference.GetYear(), reference.GetMonth(), reference.GetDay(), 0, 0, 0);
  return date - COleDateTimeSpan(double(days));
}
}  // namespace

CString BirthToAge(CString strBirth, CString strExamDate, CString strSecondDate) {
  if (strBirth.IsEmpty()) return CString();
  COleDateTime reference = COleDateTime::GetCurrentTime();
  if (!strExamDate.IsEmpty() && !ParseDate(strExamDate, reference)) ParseDate(strSecondDate, reference);
  COleDateTime birth;
  if (!ParseDate(strBirth, birth) || reference < birth) return CString();

  int birthMonth = birth.GetMonth();
  int birthYear = birth.GetYear();
  int years = reference.GetYear() - birthYear;
  int months = reference.GetMonth() - birthMonth;
  int days = reference.GetDay() - birth.GetDay();
  int birthMonthDays = MonthDays(birthMonth, birthYear);
  // The last birthday has not come yet, so a year is taken back. Born 2000-05-20 and seen
  // 2001-05-10, the differences 1, 0 and -10 become 0 years, 11 months and 21 days, shown as
  // "11月".
  if (months < 0 || (months == 0 && days < 0)) {
    --years;
    if (months == 0 && days < 0) {
      months = 11;
      days += birthMonthDays;
    } else
      months += 12;
  }

  CString result;
  // Only the largest useful unit is shown. Below about two months the age is in days: from January
  // 20 to February 10 it is -10 + 31, so "21天".
  if (years > 0)
    result.Format("%d%s", years, kYears);
  else if (months == 0)
    result.Format("%d%s", days, kDays);
  else if (months == 1)
    result.Format("%d%s", days + birthMonthDays, kDays);
  else if (months == 2 && days < 0) {
    // Less than two full months, so the lengths of both months are added. From January 20 to March
    // 10 of a common year this is -10 + 31 + 28 = 49 days.
    int nextMonth = birthMonth == 12 ? 1 : birthMonth + 1;
    int nextYear = birthMonth == 12 ? birthYear + 1 : birthYear;
    result.Format("%d%s", days + birthMonthDays + MonthDays(nextMonth, nextYear), kDays);
  } else
    result.Format("%d%s", months, kMonths);
  return result;
}

CString AgeToBirth(CString strAge, CString strRefDate, CString /*strUnused*/) {
  if (strAge.IsEmpty()) return CString();
  COleDateTime reference = COleDateTime::GetCurrentTime();
  ParseDate(strRefDate, reference);
  int refYear = reference.GetYear();
  int refMonth = reference.GetMonth();

  int yearsAt = strAge.Find(kYears);
  int monthsAt = strAge.Find(kMonths);
  // Tested first, so a text with a day unit is read as days whatever else it contains.
  if (strAge.Find(kDays) >= 0) return FormatDate(DaysBefore(reference, atol(DropUnit(strAge))));

  if (monthsAt >= 0 && yearsAt < 0) {
    long count = atol(DropUnit(strAge));
    if (count > kMaxMonths) return CString();
    long days = 0;
    int month = refMonth;
    for (long i = 0; i < count; ++i) {
      // Walks back from the month before the reference. Two months before a date in March add
      // February and January, 28 + 31 = 59 days in a common year.
      month = month == 1 ? 12 : month - 1;
      days += MonthDays(month, refYear);
    }
    return FormatDate(DaysBefore(reference, days));
  }

  // A bare number is accepted as years, but it has to be positive.
  if (atoi(strAge) <= 0 && yearsAt < 0) return CString();
  int months = 0;
  CString strYears = strAge;
  if (monthsAt > 0 && yearsAt > 0) {
    // In "3岁5月" the part after the year unit is "5月", giving 5, and "3" is left for the years.
    months = atoi(DropUnit(strAge.Mid(yearsAt + kUnitBytes)));
    strYears = strAge.Left(yearsAt);
  }
  if (strYears.Find(kYears) >= 0) strYears = DropUnit(strYears);
  int years = atoi(strYears);
  if (months > kMaxMonths || months < -kMaxMonths) return CString();

  // An age of no whole years ("0岁", "0岁5月") keeps its own text.
  COleDateTime asDate = reference;
  ParseDate(strAge, asDate);
  // asDate starts as the reference, so for an age that does not parse as a date this holds just
  // when years is 0.
  if (asDate.GetYear() == refYear - years) return strAge;

  int year = refYear - years;
  int month = refMonth - months;
  // March less 5 months is -2, which becomes October of the year before.
  while (month <= 0) {
    --year;
    month += 12;
  }
  while (month > 12) {
    ++year;
    month -= 12;
  }
  // A day the month does not have becomes its last day (the 29th of February of a common year, the 31st of a
  // short month).
  int day = reference.GetDay();
  int last = MonthDays(month, year);
  if (day > last) day = last;
  CString result;
  result.Format("%d-%d-%d", year, month, day);
  return result;
}

int ParseBracePlaceholders(CString strText, CStringArray& arr) {
  return shell::ParsePlaceholders(strText, '{', '}', arr);
}
