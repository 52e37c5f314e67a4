/*
 * Turns declared column types into VARIANT kinds and ADO type numbers, reads dates and decimals
 * out of texts or SQLite values, and writes a VARIANT as a Jet literal. The two type lookups share
 * one scheme: cut off the length, uppercase, look for the whole name, then for parts of it. The
 * readers return false on input they cannot take and leave the caller's output as it was.
 */
#include "Values.h"

#include <com/Bstr.h>

#include <sqlite3.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace adodb {

namespace {

bool Contains(const std::string& upper, const char* word) { return upper.find(word) != std::string::npos; }

}  // namespace

VARTYPE DeclaredKind(const char* declaredType) {
  if (!declaredType || !*declaredType) return VT_EMPTY;
  std::string t;
  // Stops at the bracket so that "decimal(20,4)" is looked up as "DECIMAL"; the loop below drops
  // the space left over from "text (20)".
  for (const char* p = declaredType; *p && *p != '('; ++p) t += char(std::toupper((unsigned char)*p));
  while (!t.empty() && t.back() == ' ') t.pop_back();
  // Whole names first: SQLite's own affinity rules look for parts ("INT" in "POINT"), Jet's
  // names are whole words.
  static const struct {
    const char* name;
    VARTYPE kind;
  } exact[] = {
      {"BIT", VT_BOOL},
      {"BOOL", VT_BOOL},
      {"BOOLEAN", VT_BOOL},
      {"YESNO", VT_BOOL},
      {"LOGICAL", VT_BOOL},
      {"BYTE", VT_UI1},
      {"TINYINT", VT_UI1},
      {"SMALLINT", VT_I2},
      {"SHORT", VT_I2},
      {"INT2", VT_I2},
      {"REAL", VT_R4},
      {"SINGLE", VT_R4},
      {"FLOAT4", VT_R4},
      {"CURRENCY", VT_CY},
      {"MONEY", VT_CY},
      {"DECIMAL", VT_DECIMAL},
      {"NUMERIC", VT_DECIMAL},
      {"DATE", VT_DATE},
      {"TIME", VT_DATE},
      {"DATETIME", VT_DATE},
      {"TIMESTAMP", VT_DATE},
      {"DOUBLE", VT_R8},
      {"FLOAT", VT_R8},
      {"FLOAT8", VT_R8},
      {"DOUBLE PRECISION", VT_R8},
  };
  for (auto& e : exact)
    if (t == e.name) return e.kind;
  // Reached only when no whole name matched: "TINYINT" has already returned VT_UI1 and "INT2"
  // VT_I2, though both contain "INT". "INTEGER" and "BIGINT" end here as VT_I4.
  if (Contains(t, "INT") || t == "LONG" || t == "COUNTER" || t == "AUTOINCREMENT") return VT_I4;
  if (Contains(t, "CHAR") || Contains(t, "TEXT") || Contains(t, "CLOB") || t == "MEMO" || t == "STRING")
    return VT_BSTR;
  return VT_EMPTY;
}

int DeclaredAdoType(const char* declaredType) {
  if (!declaredType || !*declaredType) return 0;
  std::string t;
  for (const char* p = declaredType; *p && *p != '('; ++p) t += char(std::toupper((unsigned char)*p));
  while (!t.empty() && t.back() == ' ') t.pop_back();
  // ADO's numbers (adBoolean, adUnsignedTinyInt, ...), kept as plain numbers here so that this
  // file needs no more than the value kinds.
  static const struct {
    const char* name;
    int type;
  } exact[] = {
      {"BIT", 11},
      {"BOOL", 11},
      {"BOOLEAN", 11},
      {"YESNO", 11},
      {"LOGICAL", 11},
      {"BYTE", 17},
      {"TINYINT", 17},
      {"SMALLINT", 2},
      {"SHORT", 2},
      {"INT2", 2},
      {"INT", 3},
      {"INTEGER", 3},
      {"LONG", 3},
      {"INT4", 3},
      {"COUNTER", 3},
      {"AUTOINCREMENT", 3},
      {"REAL", 4},
      {"SINGLE", 4},
      {"FLOAT4", 4},
      {"DOUBLE", 5},
      {"FLOAT", 5},
      {"FLOAT8", 5},
      {"DOUBLE PRECISION", 5},
      {"CURRENCY", 6},
      {"MONEY", 6},
      {"DATE", 7},
      {"TIME", 7},
      {"DATETIME", 7},
      {"TIMESTAMP", 7},
      {"MEMO", 203},
      {"LONGTEXT", 203},
      {"NOTE", 203},
      {"CLOB", 203},
      {"BIGINT", 20},
      {"INT8", 20},
      {"GUID", 72},
      {"UNIQUEIDENTIFIER", 72},
      {"BINARY", 128},
      {"VARBINARY", 204},
      {"LONGBINARY", 205},
      {"BLOB", 205},
      {"IMAGE", 205},
      {"OLEOBJECT", 205},
      {"DECIMAL", 131},
      {"NUMERIC", 131},
  };
  // Whole names must win over the parts below: "LONGTEXT" is 203 here but its "TEXT" would make it
  // 202, and "BIGINT" is 20 but its "INT" would make it 3.
  for (auto& e : exact)
    if (t == e.name) return e.type;
  // A text with or without a length is Jet's TEXT(n); MEMO is the long kind.
  if (Contains(t, "CHAR") || Contains(t, "TEXT") || t == "STRING") return 202;
  if (Contains(t, "INT")) return 3;
  return 0;
}

bool ParseDateText(std::string_view text, COleDateTime& date) {
  std::string s(text);
  for (char& c : s)
    if (c == 'T') c = ' ';
  COleDateTime d;
  if (!d.ParseDateTime(s.c_str())) return false;
  date = d;
  return true;
}

// For example 2451545.0, noon on 2000-01-01, becomes 36526.5: whole days, then half a day.
DATE JulianDayToDate(double julianDay) {
  // Day 0 of DATE, 1899-12-30 00:00, is Julian day 2415018.5.
  return julianDay - 2415018.5;
}

// Numbers are taken as Julian days and texts go through ParseDateText; NULL and blobs give false.
bool ValueAsDate(sqlite3_value* value, COleDateTime& date) {
  switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: {
      COleDateTime d(JulianDayToDate(sqlite3_value_double(value)));
      // A number that gives a negative year is refused before the caller's date is touched.
      if (d.GetYear() < 0) return false;
      date = d;
      return true;
    }
    case SQLITE_TEXT:
      return ParseDateText(
          std::string_view((const char*)sqlite3_value_text(value), sqlite3_value_bytes(value)), date);
  }
  return false;
}

bool ParseDecimal(std::string_view text, DECIMAL& dec) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  unsigned __int128 magnitude = 0;
  int digits = 0, scale = 0;
  bool point = false, any = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (!std::isdigit((unsigned char)c)) break;
    any = true;
    // Leading zeros are not counted: "0.05" has one digit but scale 2, and is stored as magnitude
    // 5 with scale 2.
    if (digits > 0 || c != '0') ++digits;
    // A number of 28 digits stays below 10^28 and so fits the 96 bits that Lo64 and Hi32 hold
    // together.
    if (digits > 28) return false;
    magnitude = magnitude * 10 + unsigned(c - '0');
    if (point) ++scale;
  }
  while (i < text.size() && text[i] == ' ') ++i;
  // Refuses a text without a digit, such as "-" or ".", and one with leftovers, such as "1.2.3".
  // The scale needs its own limit because zeros right after the point raise it without counting as
  // digits.
  if (!any || i != text.size() || scale > 28) return false;
  memset(&dec, 0, sizeof dec);
  dec.scale = BYTE(scale);
  // Zero never carries a sign, so "-0.00" is stored like "0.00".
  dec.sign = negative && magnitude != 0 ? DECIMAL_NEG : 0;
  dec.Lo64 = ULONGLONG(magnitude);
  dec.Hi32 = ULONG(magnitude >> 64);
  return true;
}

CString JetLiteral(const VARIANT& value) {
  CString out;
  switch (value.vt) {
    case VT_EMPTY:
    case VT_NULL:
      return "NULL";
    case VT_BOOL:
      return value.boolVal ? "True" : "False";
    case VT_BSTR: {
      CString text = com::BstrToAnsi(value.bstrVal);
      // O'Brien becomes 'O''Brien', so a quote inside the text cannot end the literal.
      text.Replace("'", "''");
      return "'" + text + "'";
    }
    case VT_DATE: {
      COleDateTime d(value.date);
      return d.Format("#%Y-%m-%d %H:%M:%S#");
    }
    case VT_R4:
      // Nine significant digits are enough to read the same float back; a double needs the
      // seventeen used below.
      out.Format("%.9g", double(value.fltVal));
      return out;
    case VT_R8:
      out.Format("%.17g", value.dblVal);
      return out;
    default: {
      VARIANT text;
      VariantInit(&text);
      // The remaining kinds are written as their text without quotes, a long 7 as 7; a value that
      // has no text form becomes NULL.
      if (SUCCEEDED(VariantChangeType(&text, &value, 0, VT_BSTR))) {
        out = com::BstrToAnsi(text.bstrVal);
        VariantClear(&text);
        return out;
      }
      return "NULL";
    }
  }
}

}  // namespace adodb
