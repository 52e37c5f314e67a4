// Age and birth-date texts of the reports: "%d岁", "%d月", "%d天" and "%d-%d-%d".
#pragma once

#include <base/Array.h>
#include <base/CString.h>

// Age of a person born on strBirth at the reference date: strExamDate when it parses, else
// strSecondDate when strExamDate is not empty and strSecondDate parses, else today. Whole years
// give "N岁"; under one year "N月", except that under two months give "N天". Empty when the birth
// text is empty or no date, or the birth lies after the reference.
CString BirthToAge(CString strBirth, CString strExamDate, CString strSecondDate);
// Birth date "Y-M-D" (no leading zeros) of an age text ("N天", "N月", "N岁", "N岁M月" or a bare
// number of years) at strRefDate (today when empty or no date). Empty for an empty text, a text
// with no number of years and dates out of range. strUnused is not read.
CString AgeToBirth(CString strAge, CString strRefDate, CString strUnused);
// Appends each "{name}" of strText once, in order of first appearance, to arr (not emptied);
// the scan stops at "{}" or a "{" without "}". Returns the size of arr.
int ParseBracePlaceholders(CString strText, CStringArray& arr);
