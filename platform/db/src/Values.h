// Values between SQLite and VARIANT: declared column types, numbers and dates read from texts.
#pragma once

#include <base/CString.h>
#include <base/Time.h>
#include <com/Variant.h>

#include <string_view>

struct sqlite3_value;

namespace adodb {

// The VARIANT kind of a declared column type (Ado.h lists them); VT_EMPTY for none or an
// unknown one, which means "by the value".
VARTYPE DeclaredKind(const char* declaredType);
// ADO's data type of a declared column type; adEmpty for none or an unknown one.
int DeclaredAdoType(const char* declaredType);

// "YYYY-MM-DD[ HH:MM[:SS]]" (also with "/" or a "T"), or a time alone.
bool ParseDateText(std::string_view text, COleDateTime& date);
// A text as above or a Julian day number.
bool ValueAsDate(sqlite3_value* value, COleDateTime& date);
DATE JulianDayToDate(double julianDay);

// A decimal text ("-12.345", "7", "1e3" is refused) as DECIMAL; false when it is none or has more
// than 28 digits.
bool ParseDecimal(std::string_view text, DECIMAL& dec);

// The value as a Jet literal: texts quoted with doubled quotes, numbers as numbers, booleans as
// True/False, dates as #YYYY-MM-DD HH:MM:SS#, empty and NULL as NULL.
CString JetLiteral(const VARIANT& value);

}  // namespace adodb
