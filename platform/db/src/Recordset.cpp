#include <db/Ado.h>
#include <db/JetSql.h>

#include "Errors.h"
#include "Values.h"

#include <base/CodePage.h>
#include <com/Bstr.h>

#include <sqlite3.h>

#include <cctype>
#include <climits>
#include <cmath>

namespace adodb {

struct Recordset::Column {
  CString name;
  VARTYPE declared = VT_EMPTY;
};

// One value as SQLite gave it.
struct Recordset::Cell {
  int type = SQLITE_NULL;
  sqlite3_int64 integer = 0;
  double real = 0;
  std::string text;  // SQLite's text form of integers, reals and texts
};

namespace {

const char kClosed[] = "Operation is not allowed when the object is closed.";
const char kNoRecord[] =
    "Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a "
    "current "
    "record.";

// The failure of a statement as the provider reports it.
[[noreturn]] void ThrowStatement(sqlite3* db, int rc) {
  CString message = base::Utf8ToAnsi(sqlite3_errmsg(db));
  switch (rc & 0xFF) {
    case SQLITE_CONSTRAINT:
      Throw(DB_E_INTEGRITYVIOLATION, message);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_READONLY:
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_NOMEM:
      Throw(E_FAIL, message);
    default:
      Throw(DB_E_ERRORSINCOMMAND, message);
  }
}

void Bind(sqlite3* db, sqlite3_stmt* stmt, int index, const VARIANT& value) {
  int rc = SQLITE_OK;
  switch (value.vt) {
    case VT_EMPTY:
    case VT_NULL:
      rc = sqlite3_bind_null(stmt, index);
      break;
    case VT_BSTR: {
      std::string text = com::BstrToUtf8(value.bstrVal);
      rc = sqlite3_bind_text(stmt, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
      break;
    }
    case VT_BOOL:
      rc = sqlite3_bind_int(stmt, index, value.boolVal ? 1 : 0);
      break;
    case VT_R4:
      rc = sqlite3_bind_double(stmt, index, value.fltVal);
      break;
    case VT_R8:
      rc = sqlite3_bind_double(stmt, index, value.dblVal);
      break;
    case VT_DATE: {
      CString text = COleDateTime(value.date).Format("%Y-%m-%d %H:%M:%S");
      rc = sqlite3_bind_text(stmt, index, text.GetString(), text.GetLength(), SQLITE_TRANSIENT);
      break;
    }
    case VT_CY:
    case VT_DECIMAL: {
      VARIANT text;
      VariantInit(&text);
      if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR)))
        Throw(DISP_E_TYPEMISMATCH, "A parameter value cannot be converted.");
      std::string utf8 = com::BstrToUtf8(text.bstrVal);
      VariantClear(&text);
      rc = sqlite3_bind_text(stmt, index, utf8.data(), int(utf8.size()), SQLITE_TRANSIENT);
      break;
    }
    default: {
      VARIANT number;
      VariantInit(&number);
      if (FAILED(VariantChangeType(&number, &value, 0, VT_I8)))
        Throw(DISP_E_TYPEMISMATCH, "A parameter value cannot be converted.");
      rc = sqlite3_bind_int64(stmt, index, number.llVal);
      break;
    }
  }
  if (rc != SQLITE_OK) ThrowStatement(db, rc);
}

// Frees the statement on every road out of Open.
struct Statement {
  sqlite3_stmt* stmt = nullptr;
  ~Statement() { sqlite3_finalize(stmt); }
};

bool OnlyBlanksAndSemicolons(const char* p) {
  for (; p && *p; ++p)
    if (!std::isspace((unsigned char)*p) && *p != ';') return false;
  return true;
}

_variant_t Text(const std::string& utf8) {
  _variant_t v;
  v.vt = VT_BSTR;
  v.bstrVal = com::Utf8ToBstr(utf8);
  return v;
}

_variant_t Integer(sqlite3_int64 value, const std::string& text) {
  _variant_t v;
  if (value >= LONG_MIN && value <= LONG_MAX && value >= INT_MIN && value <= INT_MAX) {
    v.vt = VT_I4;
    v.lVal = LONG(value);
    return v;
  }
  DECIMAL dec;
  if (!ParseDecimal(text, dec)) return Text(text);
  v.decVal = dec;
  v.vt = VT_DECIMAL;
  return v;
}

}  // namespace

Recordset::Recordset() = default;
Recordset::~Recordset() = default;

void Recordset::Open(const CString& source, Connection* activeConnection, CursorTypeEnum, LockTypeEnum,
                     long options, const std::vector<_variant_t>& parameters) {
  if (m_open) Throw(adErrObjectOpen, "Operation is not allowed when the object is open.");
  if (options != adCmdUnspecified && (options & 0xFF) != adCmdText)
    Throw((HRESULT)0x800A0BB9, "Only command texts are known.");
  sqlite3* db = activeConnection ? activeConnection->Handle() : nullptr;
  if (!db)
    Throw(adErrInvalidConnection,
          "The connection cannot be used to perform this operation. It is either closed or invalid in this "
          "context.");

  std::string sql = MapJetSql(base::AnsiToUtf8(source));
  Statement s;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &s.stmt, &tail);
  if (rc != SQLITE_OK) ThrowStatement(db, rc);
  if (!s.stmt) Throw(DB_E_ERRORSINCOMMAND, "The command text holds no statement.");
  // One statement only: a second one behind it would otherwise be dropped without a word.
  if (!OnlyBlanksAndSemicolons(tail))
    Throw(DB_E_ERRORSINCOMMAND, "Characters found after end of SQL statement.");
  int wanted = sqlite3_bind_parameter_count(s.stmt);
  if (wanted != int(parameters.size()))
    Throw((HRESULT)0x80040E10, "The statement and its parameter values do not match in number.");
  for (int k = 0; k < wanted; ++k) Bind(db, s.stmt, k + 1, parameters[k]);

  std::vector<Column> columns(sqlite3_column_count(s.stmt));
  for (size_t c = 0; c < columns.size(); ++c) {
    columns[c].name = base::Utf8ToAnsi(sqlite3_column_name(s.stmt, int(c)));
    columns[c].declared = DeclaredKind(sqlite3_column_decltype(s.stmt, int(c)));
  }
  std::vector<Cell> cells;
  long rows = 0;
  while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) {
    for (size_t c = 0; c < columns.size(); ++c) {
      Cell cell;
      cell.type = sqlite3_column_type(s.stmt, int(c));
      if (cell.type == SQLITE_INTEGER) cell.integer = sqlite3_column_int64(s.stmt, int(c));
      if (cell.type == SQLITE_FLOAT) cell.real = sqlite3_column_double(s.stmt, int(c));
      if (cell.type != SQLITE_NULL && cell.type != SQLITE_BLOB) {
        const unsigned char* text = sqlite3_column_text(s.stmt, int(c));
        if (text) cell.text.assign((const char*)text, size_t(sqlite3_column_bytes(s.stmt, int(c))));
      }
      cells.push_back(std::move(cell));
    }
    ++rows;
  }
  if (rc != SQLITE_DONE) ThrowStatement(db, rc);
  // A statement without columns (an update) has run; like ADO's, the record set stays closed.
  if (columns.empty()) return;
  m_columns = std::move(columns);
  m_cells = std::move(cells);
  m_rowCount = rows;
  m_row = 0;
  m_open = true;
}

void Recordset::Close() {
  RequireOpen();
  m_open = false;
  m_columns.clear();
  m_cells.clear();
  m_rowCount = m_row = 0;
}

void Recordset::RequireOpen() const {
  if (!m_open) Throw(adErrObjectClosed, kClosed);
}

VARIANT_BOOL Recordset::GetadoEOF() const {
  RequireOpen();
  return m_row >= m_rowCount ? VARIANT_TRUE : VARIANT_FALSE;
}

void Recordset::MoveNext() {
  RequireOpen();
  if (m_row >= m_rowCount) Throw(adErrNoCurrentRecord, kNoRecord);
  ++m_row;
}

Fields Recordset::GetFields() const {
  RequireOpen();
  return Fields(*this);
}

long Recordset::GetRecordCount() const {
  RequireOpen();
  return m_rowCount;
}

_variant_t Recordset::CellValue(long row, long column) const {
  const Cell& cell = m_cells[size_t(row) * m_columns.size() + size_t(column)];
  _variant_t v;
  if (cell.type == SQLITE_NULL) {
    v.vt = VT_NULL;
    return v;
  }
  if (cell.type == SQLITE_BLOB) return v;
  bool number = cell.type == SQLITE_INTEGER || cell.type == SQLITE_FLOAT;
  double real = cell.type == SQLITE_INTEGER ? double(cell.integer) : cell.real;
  switch (m_columns[size_t(column)].declared) {
    case VT_BOOL:
      if (number) {
        v.vt = VT_BOOL;
        v.boolVal = real != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        return v;
      }
      break;
    case VT_UI1:
      if (cell.type == SQLITE_INTEGER && cell.integer >= 0 && cell.integer <= 255) {
        v.vt = VT_UI1;
        v.bVal = BYTE(cell.integer);
        return v;
      }
      break;
    case VT_I2:
      if (cell.type == SQLITE_INTEGER && cell.integer >= SHRT_MIN && cell.integer <= SHRT_MAX) {
        v.vt = VT_I2;
        v.iVal = SHORT(cell.integer);
        return v;
      }
      break;
    case VT_R4:
      if (number) {
        v.vt = VT_R4;
        v.fltVal = float(real);
        return v;
      }
      break;
    case VT_R8:
      if (number) {
        v.vt = VT_R8;
        v.dblVal = real;
        return v;
      }
      break;
    case VT_CY: {
      // From the text: 0.1 + 0.2 kept as a double would not come back as 0.3000.
      std::string text = cell.text;
      if (cell.type == SQLITE_FLOAT) {
        char buf[64];
        snprintf(buf, sizeof buf, "%.4f", cell.real);
        text = buf;
      }
      DECIMAL dec;
      if (number && ParseDecimal(text, dec) && dec.Hi32 == 0) {
        unsigned __int128 units = dec.Lo64;
        for (int s = dec.scale; s < 4; ++s) units *= 10;
        for (int s = dec.scale; s > 4; --s) units = (units + (s == 5 ? 5 : 0)) / 10;
        if (units <= (unsigned __int128)LLONG_MAX) {
          v.vt = VT_CY;
          v.cyVal.int64 = dec.sign ? -(LONGLONG)units : (LONGLONG)units;
          return v;
        }
      }
      break;
    }
    case VT_DECIMAL: {
      DECIMAL dec;
      std::string text = cell.text;
      if (cell.type == SQLITE_FLOAT) {
        char buf[64];
        snprintf(buf, sizeof buf, "%.15g", cell.real);
        text = buf;
      }
      if (ParseDecimal(text, dec)) {
        v.decVal = dec;
        v.vt = VT_DECIMAL;
        return v;
      }
      break;
    }
    case VT_DATE: {
      COleDateTime date;
      bool ok = number ? (date = COleDateTime(JulianDayToDate(real)), date.GetYear() >= 0)
                       : ParseDateText(cell.text, date);
      if (ok) {
        v.vt = VT_DATE;
        v.date = date.m_dt;
        return v;
      }
      break;
    }
    case VT_BSTR:
      return Text(cell.text);
    default:
      break;
  }
  // No declared type, or a value the declared type cannot hold: by the value itself.
  if (cell.type == SQLITE_INTEGER) return Integer(cell.integer, cell.text);
  if (cell.type == SQLITE_FLOAT) {
    v.vt = VT_R8;
    v.dblVal = cell.real;
    return v;
  }
  return Text(cell.text);
}

long Fields::GetCount() const {
  m_owner.RequireOpen();
  return long(m_owner.m_columns.size());
}

Field Fields::GetItem(const _variant_t& index) const {
  m_owner.RequireOpen();
  const char kNotFound[] =
      "Item cannot be found in the collection corresponding to the requested name or ordinal.";
  if (index.vt == VT_BSTR) {
    CString name = com::BstrToAnsi(index.bstrVal);
    for (size_t c = 0; c < m_owner.m_columns.size(); ++c)
      if (m_owner.m_columns[c].name.CompareNoCase(name) == 0) return Field(m_owner, long(c));
    Throw(adErrItemNotFound, kNotFound);
  }
  VARIANT number;
  VariantInit(&number);
  if (FAILED(VariantChangeType(&number, &index, 0, VT_I4))) Throw(adErrItemNotFound, kNotFound);
  if (number.lVal < 0 || number.lVal >= long(m_owner.m_columns.size())) Throw(adErrItemNotFound, kNotFound);
  return Field(m_owner, number.lVal);
}

CString Field::GetName() const {
  m_owner.RequireOpen();
  return m_owner.m_columns[size_t(m_index)].name;
}

VARTYPE Field::GetType() const {
  m_owner.RequireOpen();
  return m_owner.m_columns[size_t(m_index)].declared;
}

_variant_t Field::GetValue() const {
  m_owner.RequireOpen();
  if (m_owner.m_row >= m_owner.m_rowCount) Throw(adErrNoCurrentRecord, kNoRecord);
  return m_owner.CellValue(m_owner.m_row, m_index);
}

}  // namespace adodb
