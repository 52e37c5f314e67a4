/*
 * Runs SQL text against SQLite and presents the result as an ADO-style record set. Open prepares
 * and binds the statement, reads all its rows into one flat array of cells and lets the statement
 * go, so later moves and reads work from memory. Field::GetValue turns a cell into a variant
 * through CellValue, guided by the column's declared type. Edits go through AddNew and
 * Field::PutValue into the cached row and reach the database in Update, called directly or by a
 * move off the row. Edit mode, current row and cached rowids tie these calls together.
 */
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
#include <cstring>
#include <strings.h>

namespace adodb {

// Two views of a column's type: `declared` steers the conversion in CellValue, while `adoType` is
// what Field::GetType reports and what makes Update bind a string as bytes.
struct Recordset::Column {
  CString name;
  VARTYPE declared = VT_EMPTY;
  int adoType = adEmpty;
  std::string origin;  // the table's column (UTF-8) for writable record sets
};

// One value as SQLite gave it.
struct Recordset::Cell {
  // The defaults make a fresh cell read as NULL, which AddNew relies on for columns not yet
  // written.
  int type = SQLITE_NULL;
  sqlite3_int64 integer = 0;
  double real = 0;
  std::string text;      // SQLite's text form of integers, reals and texts
  bool written = false;  // a value put by Field::PutValue, read back as given
  _variant_t value;
};

namespace {

const char kClosed[] = "Operation is not allowed when the object is closed.";
const char kNotWritable[] =
    "Current Recordset does not support updating. This may be a limitation of the provider, or of the "
    "selected locktype.";
const char kInvalidConnection[] =
    "The connection cannot be used to perform this operation. It is either closed or invalid in this "
    "context.";
const char kNoRecord[] =
    "Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a "
    "current "
    "record.";

// The failure of a statement as the provider reports it.
[[noreturn]] void ThrowStatement(sqlite3* db, int rc) {
  CString message = base::Utf8ToAnsi(sqlite3_errmsg(db));
  // Extended result codes keep the primary code in the low byte: SQLITE_CONSTRAINT_UNIQUE is 2067,
  // and 2067 & 0xFF is 19, SQLITE_CONSTRAINT.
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

// `binary`: the column holds bytes, and a VT_BSTR carries them (not a text).
void Bind(sqlite3* db, sqlite3_stmt* stmt, int index, const VARIANT& value, bool binary = false) {
  int rc = SQLITE_OK;
  if (binary && value.vt == VT_BSTR) {
    // The length is counted in bytes, so zero bytes inside the data survive and an odd length is
    // possible.
    UINT bytes = value.bstrVal ? SysStringByteLen(value.bstrVal) : 0;
    // SQLite binds a null pointer as NULL, so a null BSTR is given a non-null pointer with length
    // 0 and is stored as an empty blob.
    rc = sqlite3_bind_blob(stmt, index, value.bstrVal ? (const void*)value.bstrVal : "", int(bytes),
                           SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) ThrowStatement(db, rc);
    return;
  }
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
      // VARIANT_TRUE is -1; it is stored as 1.
      rc = sqlite3_bind_int(stmt, index, value.boolVal ? 1 : 0);
      break;
    case VT_R4:
      rc = sqlite3_bind_double(stmt, index, value.fltVal);
      break;
    case VT_R8:
      rc = sqlite3_bind_double(stmt, index, value.dblVal);
      break;
    case VT_DATE: {
      // Dates are stored as text to the second, without fractions: the date value 1.5 becomes
      // "1899-12-31 12:00:00".
      CString text = COleDateTime(value.date).Format("%Y-%m-%d %H:%M:%S");
      rc = sqlite3_bind_text(stmt, index, text.GetString(), text.GetLength(), SQLITE_TRANSIENT);
      break;
    }
    // Exact decimals travel as text, since binding them as a double could change their last
    // digits.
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
    // The remaining types, such as VT_I2, VT_I4 and VT_UI1, must convert to a 64-bit integer; what
    // does not convert is a type mismatch.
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
  // sqlite3_finalize does nothing on a null pointer, so a Statement that was never prepared may go
  // out of scope as well.
  ~Statement() { sqlite3_finalize(stmt); }
};

// A null pointer counts as blank. "; ;" passes, while a trailing SQL comment does not.
bool OnlyBlanksAndSemicolons(const char* p) {
  for (; p && *p; ++p)
    if (!std::isspace((unsigned char)*p) && *p != ';') return false;
  return true;
}

bool IsBinaryType(int adoType) {
  return adoType == adBinary || adoType == adVarBinary || adoType == adLongVarBinary;
}

// Whether `sql` has `word` as a keyword outside literals and bracketed or quoted names.
bool HasKeyword(const std::string& sql, const char* word) {
  size_t n = strlen(word);
  for (size_t i = 0; i < sql.size();) {
    char c = sql[i];
    // A doubled quote needs no case of its own: 'it''s' is skipped as two literals side by side. A
    // name without its closing mark runs to the end of the text.
    if (c == '\'' || c == '"' || c == '[' || c == '`') {
      char close = c == '[' ? ']' : c;
      size_t end = sql.find(close, i + 1);
      i = end == std::string::npos ? sql.size() : end + 1;
      continue;
    }
    if (std::isalpha((unsigned char)c) || c == '_') {
      size_t start = i;
      while (i < sql.size() && (std::isalnum((unsigned char)sql[i]) || sql[i] == '_')) ++i;
      // The whole word must match in length, without regard to case: "group" matches GROUP,
      // "GROUPS" does not.
      if (i - start == n && strncasecmp(sql.c_str() + start, word, n) == 0) return true;
      continue;
    }
    ++i;
  }
  return false;
}

// Names cannot be bound as parameters, so they are put into the SQL quoted, with inner quotes
// doubled: a"b becomes "a""b".
std::string QuoteName(const std::string& name) {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// The table every column of `stmt` comes from, or empty when they do not all come from one table
// of the main database.
std::string SingleTable(sqlite3_stmt* stmt) {
  std::string table;
  int count = sqlite3_column_count(stmt);
  for (int c = 0; c < count; ++c) {
    const char* name = sqlite3_column_table_name(stmt, c);
    const char* database = sqlite3_column_database_name(stmt, c);
    // SQLite gives no table or origin name for an expression, so "SELECT a, b+1 FROM t" ends here
    // with an empty result.
    if (!name || !database || strcmp(database, "main") != 0 || !sqlite3_column_origin_name(stmt, c))
      return std::string();
    if (c == 0)
      table = name;
    else if (table != name)
      return std::string();
  }
  return table;
}

// The new BSTR is placed straight into the variant, which frees it when it is cleared or
// destroyed.
_variant_t Text(const std::string& utf8) {
  _variant_t v;
  v.vt = VT_BSTR;
  v.bstrVal = com::Utf8ToBstr(utf8);
  return v;
}

_variant_t Integer(sqlite3_int64 value, const std::string& text) {
  _variant_t v;
  // Both pairs of limits are tested because LONG may be wider than int on some platforms.
  // 2147483647 still gives VT_I4; 2147483648 goes on to VT_DECIMAL.
  if (value >= LONG_MIN && value <= LONG_MAX && value >= INT_MIN && value <= INT_MAX) {
    v.vt = VT_I4;
    v.lVal = LONG(value);
    return v;
  }
  DECIMAL dec;
  if (!ParseDecimal(text, dec)) return Text(text);
  // A DECIMAL lies over the whole VARIANT, its `vt` included, so the type has to be set after the
  // value is copied in.
  v.decVal = dec;
  v.vt = VT_DECIMAL;
  return v;
}

}  // namespace

Recordset::Cell Recordset::ReadCell(sqlite3_stmt* stmt, int at) {
  Cell cell;
  // The type is asked for before the text: sqlite3_column_text may convert the value in place,
  // after which SQLite no longer defines what sqlite3_column_type returns. The byte count is
  // likewise read after the text, so that it belongs to the converted form.
  cell.type = sqlite3_column_type(stmt, at);
  if (cell.type == SQLITE_INTEGER) cell.integer = sqlite3_column_int64(stmt, at);
  if (cell.type == SQLITE_FLOAT) cell.real = sqlite3_column_double(stmt, at);
  if (cell.type != SQLITE_NULL && cell.type != SQLITE_BLOB) {
    const unsigned char* text = sqlite3_column_text(stmt, at);
    if (text) cell.text.assign((const char*)text, size_t(sqlite3_column_bytes(stmt, at)));
  }
  return cell;
}

Recordset::Recordset() = default;
Recordset::~Recordset() = default;

// Members are set only after the last row has been read, so a failure on the way leaves the record
// set closed and it can be opened again. The cursor type is ignored: the rows are always a copy
// held in memory. Every `?` in the statement needs one value in `parameters`, in order.
void Recordset::Open(const CString& source, Connection* activeConnection, CursorTypeEnum,
                     LockTypeEnum lockType, long options, const std::vector<_variant_t>& parameters) {
  if (m_open) Throw(adErrObjectOpen, "Operation is not allowed when the object is open.");
  if (options != adCmdUnspecified && (options & 0xFF) != adCmdText)
    Throw((HRESULT)0x800A0BB9, "Only command texts are known.");
  sqlite3* db = activeConnection ? activeConnection->Handle() : nullptr;
  if (!db) Throw(adErrInvalidConnection, kInvalidConnection);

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

  // A writable record set reads each row's rowid as a hidden first column, to find the row again.
  std::string table;
  Statement keyed;
  bool writableLock = lockType == adLockOptimistic || lockType == adLockPessimistic;
  // Each condition keeps the link between one result row and one table row. With DISTINCT, GROUP
  // BY or a compound SELECT a result row may stand for several table rows, or for none by itself.
  // Failing any of them is no error: the record set opens read-only, and RequireWritable refuses
  // the edits later.
  if (writableLock && sqlite3_stmt_readonly(s.stmt) && sqlite3_column_count(s.stmt) > 0 &&
      !HasKeyword(sql, "DISTINCT") && !HasKeyword(sql, "GROUP") && !HasKeyword(sql, "UNION") &&
      !HasKeyword(sql, "INTERSECT") && !HasKeyword(sql, "EXCEPT") && !HasKeyword(sql, "WITH") &&
      !(table = SingleTable(s.stmt)).empty()) {
    size_t start = sql.find_first_not_of(" \t\r\n");
    if (start != std::string::npos && strncasecmp(sql.c_str() + start, "SELECT", 6) == 0) {
      // "SELECT a FROM t" becomes "SELECT rowid, a FROM t". No parameter is added, so the values
      // bind at the same positions in either statement.
      std::string withRowid = sql.substr(0, start + 6) + " rowid," + sql.substr(start + 6);
      // The changed text can fail where the first one passed, for example on a WITHOUT ROWID
      // table. That is not reported; clearing `table` falls back to the first statement and a
      // read-only record set.
      if (sqlite3_prepare_v2(db, withRowid.c_str(), int(withRowid.size()), &keyed.stmt, nullptr) !=
              SQLITE_OK ||
          SingleTable(keyed.stmt) != table)
        table.clear();
    } else {
      table.clear();
    }
  }
  sqlite3_stmt* stmt = table.empty() ? s.stmt : keyed.stmt;
  // Number of hidden leading columns. All result indexes below are shifted by it, so the rowid
  // never shows up as a field.
  int first = table.empty() ? 0 : 1;
  // SQLite numbers parameters from 1, the vector from 0.
  for (int k = 0; k < wanted; ++k) Bind(db, stmt, k + 1, parameters[k]);

  std::vector<Column> columns(sqlite3_column_count(stmt) - first);
  for (size_t c = 0; c < columns.size(); ++c) {
    int at = int(c) + first;
    columns[c].name = base::Utf8ToAnsi(sqlite3_column_name(stmt, at));
    const char* declared = sqlite3_column_decltype(stmt, at);
    columns[c].declared = DeclaredKind(declared);
    columns[c].adoType = DeclaredAdoType(declared);
    if (const char* origin = sqlite3_column_origin_name(stmt, at)) columns[c].origin = origin;
  }
  std::vector<Cell> cells;
  std::vector<long long> rowids;
  long rows = 0;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    if (first) rowids.push_back(sqlite3_column_int64(stmt, 0));
    for (size_t c = 0; c < columns.size(); ++c) {
      int at = int(c) + first;
      Cell cell = ReadCell(stmt, at);
      // Expressions have no declared type: ADO's type of their first value.
      if (rows == 0 && columns[c].adoType == adEmpty && columns[c].declared == VT_EMPTY)
        columns[c].adoType = cell.type == SQLITE_INTEGER ? adInteger
                             : cell.type == SQLITE_FLOAT ? adDouble
                             : cell.type == SQLITE_BLOB  ? adLongVarBinary
                             : cell.type == SQLITE_TEXT  ? adVarWChar
                                                         : adEmpty;
      // Cells are stored row after row: with 3 columns, row 2, column 1 is at 2 * 3 + 1 = 7.
      // PutCell, Update, ReadBackRow and CellValue all count on this layout.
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
  // Kept for Update and ReadBackRow, which need the database handle again; reading the cached rows
  // does not.
  m_connection = activeConnection;
  m_writable = !table.empty();
  m_table = table;
  m_rowids = std::move(rowids);
  m_editMode = adEditNone;
}

void Recordset::Close() {
  RequireOpen();
  m_open = false;
  m_columns.clear();
  m_cells.clear();
  m_rowCount = m_row = 0;
  // A pending change goes with the record set (ADO's would refuse to close).
  m_editMode = adEditNone;
  m_writable = false;
  m_connection = nullptr;
  m_table.clear();
  m_rowids.clear();
  m_originalRow.clear();
  m_changed.clear();
}

void Recordset::RequireOpen() const {
  if (!m_open) Throw(adErrObjectClosed, kClosed);
}

VARIANT_BOOL Recordset::GetadoEOF() const {
  RequireOpen();
  // The row index runs from 0 to m_rowCount, and the upper end means EOF. An empty result is
  // therefore at EOF from the start.
  return m_row >= m_rowCount ? VARIANT_TRUE : VARIANT_FALSE;
}

void Recordset::RequireWritable() const {
  if (!m_writable) Throw(adErrFeatureNotAvailable, kNotWritable);
}

void Recordset::RequireCurrentRow() const {
  if (m_row >= m_rowCount) Throw(adErrNoCurrentRecord, kNoRecord);
}

void Recordset::MoveNext() {
  RequireOpen();
  RequireCurrentRow();
  // Moving off a pending row saves it, as ADO does.
  if (m_editMode != adEditNone) Update();
  // From the last row this steps to EOF, and a further call throws. If the Update above throws,
  // the position does not change and the edit stays pending.
  ++m_row;
}

void Recordset::MoveFirst() {
  RequireOpen();
  if (m_editMode != adEditNone) Update();
  m_row = 0;
}

EditModeEnum Recordset::GetEditMode() const {
  RequireOpen();
  return m_editMode;
}

// Appends an empty row to the cache and makes it the current one; the database sees nothing until
// Update. An edit still pending is saved first, and if that fails no row is added.
void Recordset::AddNew() {
  RequireOpen();
  RequireWritable();
  if (m_editMode != adEditNone) Update();
  m_rowBeforeAdd = m_row;
  m_cells.resize(m_cells.size() + m_columns.size());
  // A placeholder that keeps m_rowids as long as the row count; Update replaces it with the rowid
  // the insert returns.
  m_rowids.push_back(0);
  // The old count is the new row's index: with 3 rows, the new one is row 3 and the count becomes
  // 4.
  m_row = m_rowCount++;
  m_changed.assign(m_columns.size(), false);
  m_editMode = adEditAdd;
}

// Changes the cached row only. `column` is not checked here; Fields::GetItem has checked it when
// it made the Field.
void Recordset::PutCell(long column, const _variant_t& value) {
  RequireOpen();
  RequireWritable();
  RequireCurrentRow();
  auto row = m_cells.begin() + ptrdiff_t(size_t(m_row) * m_columns.size());
  // The first write to an existing row keeps a copy of the row for CancelUpdate. A row from AddNew
  // needs none, as it is dropped whole.
  if (m_editMode == adEditNone) {
    m_originalRow.assign(row, row + ptrdiff_t(m_columns.size()));
    m_changed.assign(m_columns.size(), false);
    m_editMode = adEditInProgress;
  }
  Cell& cell = row[column];
  cell.written = true;
  cell.value = value;
  m_changed[size_t(column)] = true;
}

// Writes the pending row with an INSERT or UPDATE that names just the columns put since the edit
// began, so the others keep their stored or default values. If it throws, the edit mode stays set,
// and the caller may put other values and try again, or call CancelUpdate.
void Recordset::Update() {
  RequireOpen();
  RequireWritable();
  if (m_editMode == adEditNone) return;
  sqlite3* db = m_connection ? m_connection->Handle() : nullptr;
  if (!db) Throw(adErrInvalidConnection, kInvalidConnection);
  const size_t width = m_columns.size();
  Cell* row = &m_cells[size_t(m_row) * width];
  std::vector<size_t> changed;
  for (size_t c = 0; c < width; ++c)
    if (m_changed[c]) changed.push_back(c);
  std::string sql;
  if (m_editMode == adEditAdd) {
    sql = "INSERT INTO " + QuoteName(m_table);
    if (changed.empty()) {
      // A column list cannot be empty in SQL, so a row with nothing put into it needs this form.
      sql += " DEFAULT VALUES";
    } else {
      std::string names, marks;
      for (size_t c : changed) {
        names += (names.empty() ? "" : ",") + QuoteName(m_columns[c].origin);
        marks += marks.empty() ? "?" : ",?";
      }
      sql += " (" + names + ") VALUES (" + marks + ")";
    }
  } else {
    if (changed.empty()) {
      m_editMode = adEditNone;
      return;
    }
    std::string sets;
    for (size_t c : changed) sets += (sets.empty() ? "" : ",") + QuoteName(m_columns[c].origin) + "=?";
    sql = "UPDATE " + QuoteName(m_table) + " SET " + sets + " WHERE rowid=?";
  }
  // The row's rowid comes back: writing an INTEGER PRIMARY KEY column moves the row to another.
  sql += " RETURNING rowid";
  Statement s;
  int rc = sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &s.stmt, nullptr);
  if (rc != SQLITE_OK) ThrowStatement(db, rc);
  int index = 1;
  // The marks follow the order of `changed`. With two changed columns they take 1 and 2, which
  // leaves `index` at 3 for the rowid in the WHERE clause.
  for (size_t c : changed) Bind(db, s.stmt, index++, row[c].value, IsBinaryType(m_columns[c].adoType));
  if (m_editMode == adEditInProgress) sqlite3_bind_int64(s.stmt, index, m_rowids[size_t(m_row)]);
  rc = sqlite3_step(s.stmt);
  // RETURNING gives a result row for the row written, so being done at once means that no row was
  // written, as when the rowid is gone from the table.
  if (rc == SQLITE_DONE)
    Throw(E_FAIL,
          "Row cannot be located for updating. Some values may have been changed since it was last read.");
  if (rc != SQLITE_ROW) ThrowStatement(db, rc);
  long long rowid = sqlite3_column_int64(s.stmt, 0);
  // The change is made once the statement has run to its end.
  rc = sqlite3_step(s.stmt);
  if (rc != SQLITE_DONE) ThrowStatement(db, rc);
  // Must come before ReadBackRow, which looks the row up by this rowid. If an INTEGER PRIMARY KEY
  // went from 5 to 9, the next UPDATE has to look for 9.
  m_rowids[size_t(m_row)] = rowid;
  m_editMode = adEditNone;
  m_originalRow.clear();
  // The values the database gave the columns not written (defaults, keys it counts).
  ReadBackRow(m_row);
}

// Runs after the change has been made, so a failure here returns quietly and leaves the cached
// cells as they were instead of reporting the update as failed.
void Recordset::ReadBackRow(long row) {
  sqlite3* db = m_connection->Handle();
  std::string names;
  for (const Column& column : m_columns) names += (names.empty() ? "" : ",") + QuoteName(column.origin);
  std::string sql = "SELECT " + names + " FROM " + QuoteName(m_table) + " WHERE rowid=?";
  Statement s;
  if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &s.stmt, nullptr) != SQLITE_OK) return;
  sqlite3_bind_int64(s.stmt, 1, m_rowids[size_t(row)]);
  if (sqlite3_step(s.stmt) != SQLITE_ROW) return;
  Cell* cells = &m_cells[size_t(row) * m_columns.size()];
  for (size_t c = 0; c < m_columns.size(); ++c) {
    // A cell put by the caller keeps the value and variant type it was given, even if the database
    // stores it in another form.
    if (cells[c].written) continue;
    cells[c] = ReadCell(s.stmt, int(c));
  }
}

void Recordset::CancelUpdate() {
  RequireOpen();
  // The added row is the last one, because moves and a further AddNew save a pending row first.
  // Cutting off the tail of the arrays therefore removes exactly that row.
  if (m_editMode == adEditAdd) {
    m_cells.resize(m_cells.size() - m_columns.size());
    m_rowids.pop_back();
    --m_rowCount;
    m_row = m_rowBeforeAdd;
  } else if (m_editMode == adEditInProgress) {
    // The copy holds whole cells with their `written` marks, so values put and saved by an earlier
    // Update come back too. With no edit pending, neither branch applies.
    std::copy(m_originalRow.begin(), m_originalRow.end(),
              m_cells.begin() + ptrdiff_t(size_t(m_row) * m_columns.size()));
  }
  m_editMode = adEditNone;
  m_originalRow.clear();
}

Fields Recordset::GetFields() const {
  RequireOpen();
  return Fields(*this);
}

long Recordset::GetRecordCount() const {
  RequireOpen();
  return m_rowCount;
}

// Tries the column's declared type first. SQLite lets a column hold values of other types, so a
// case that cannot take the value breaks out of the switch and the value's own type decides: 300
// in a VT_UI1 column comes back as VT_I4.
_variant_t Recordset::CellValue(long row, long column) const {
  const Cell& cell = m_cells[size_t(row) * m_columns.size() + size_t(column)];
  if (cell.written) return cell.value;
  _variant_t v;
  if (cell.type == SQLITE_NULL) {
    v.vt = VT_NULL;
    return v;
  }
  // ReadCell does not keep a blob's bytes, so the result is VT_EMPTY, distinct from the VT_NULL of
  // a database null.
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
      // With Hi32 at 0 the digits fit in Lo64, and even times 10000 they stay within the 128 bits
      // of `units`.
      if (number && ParseDecimal(text, dec) && dec.Hi32 == 0) {
        unsigned __int128 units = dec.Lo64;
        // VT_CY counts ten-thousandths: 12.5 has digits 125 and scale 1, and three steps make it
        // 125000.
        for (int s = dec.scale; s < 4; ++s) units *= 10;
        // Digits past the fifth decimal are cut, and the half is added at the fifth alone, so
        // rounding happens once: 1.234567 goes 1234567, 123456, then (123456 + 5) / 10 = 12346,
        // that is 1.2346.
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
        // Fifteen digits are what a double holds reliably: 0.1 + 0.2 prints as 0.3, not as
        // 0.30000000000000004.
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
      // A number goes through JulianDayToDate, and GetYear is negative when COleDateTime cannot
      // represent the result. A value that gives no date is returned as the number or text it is.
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
      // A number in a text column comes back in SQLite's text form.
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

// A string is taken as a name, even "0"; other types must convert to a zero-based ordinal. Names
// compare without regard to case, and of several columns with the same name the first is found.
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

DataTypeEnum Field::GetType() const {
  m_owner.RequireOpen();
  return DataTypeEnum(m_owner.m_columns[size_t(m_index)].adoType);
}

// PutCell makes all the checks: open, writable, and on a row.
void Field::PutValue(const _variant_t& value) { m_owner.PutCell(m_index, value); }

_variant_t Field::GetValue() const {
  m_owner.RequireOpen();
  if (m_owner.m_row >= m_owner.m_rowCount) Throw(adErrNoCurrentRecord, kNoRecord);
  return m_owner.CellValue(m_owner.m_row, m_index);
}

}  // namespace adodb
