// The database objects of the report program in the shape of ADO's Connection and Recordset, on
// SQLite files.
//
// A Connection opens one database file by a connection string in the Jet form
// ("Provider=...;Data Source=FILE;Jet OLEDB:Database Password=...;..."; keys in any case, values
// may be quoted with " or '). The file must exist: it is never created. A database password
// cannot be applied (SQLite as Debian ships it has no encryption); it is accepted and ignored, and
// the file is protected by its permissions alone.
//
// A Recordset runs one SQL statement with a client cursor: Open reads every row at once, so the
// record set stays readable after its connection closes. The SQL is the Jet dialect the callers
// write, mapped to SQLite (JetSql.h): TOP, #date# literals, "&" joining texts, ORDER BY in Jet's
// order of texts, and the functions
// like, instr, now, date, time, year .. second with Jet's meaning. Values that come from users go
// in as bound parameters ("?" in the statement, one value each, in order), never as text of the
// statement. A statement that yields no columns (an update) runs and leaves the record set closed.
//
// Texts are GBK at this interface (SQL, names, parameter values) and UTF-8 in the file; values
// come out as VARIANT of these kinds, by the column's declared type:
//   BIT, BOOL, BOOLEAN, YESNO, LOGICAL -> VT_BOOL       BYTE, TINYINT         -> VT_UI1
//   SMALLINT, SHORT, INT2              -> VT_I2         INT, INTEGER, LONG... -> VT_I4
//   REAL, SINGLE, FLOAT4               -> VT_R4         DOUBLE, FLOAT, ...    -> VT_R8
//   CURRENCY, MONEY                    -> VT_CY         DECIMAL, NUMERIC      -> VT_DECIMAL
//   DATE, TIME, DATETIME, TIMESTAMP    -> VT_DATE       TEXT, CHAR, MEMO, ... -> VT_BSTR
// and, for expressions without a declared type, by the value: integers VT_I4 (VT_DECIMAL beyond 32
// bits), reals VT_R8, texts VT_BSTR. NULL is VT_NULL; binary values are VT_EMPTY (not held).
// Dates are read from "YYYY-MM-DD[ HH:MM[:SS]]" texts or Julian day numbers.
//
// Field::GetType gives ADO's DataTypeEnum from the declared type (BIT 11, BYTE 17, SMALLINT 2,
// INTEGER 3, REAL 4, DOUBLE 5, CURRENCY 6, DATETIME 7, TEXT(n) 202, MEMO 203, BIGINT 20, GUID 72,
// BINARY 128, VARBINARY 204, LONGBINARY/BLOB 205, DECIMAL/NUMERIC 131; expressions by their first
// value); the kind of a value stays readable from GetValue().vt.
//
// A record set opened with optimistic or pessimistic locking over a SELECT of columns of one
// table (no DISTINCT, GROUP BY or compound select) is writable, as ADO's keyset cursor: AddNew
// makes an empty pending row current, Field::PutValue changes the current row, Update saves it
// as one INSERT or one UPDATE ... WHERE rowid = ? with every value bound, CancelUpdate drops the
// pending change. Moving off a pending row saves it first, as ADO does. Any other record set
// raises adErrFeatureNotAvailable at the first write. Written values read back as the VARIANT
// given; a VT_BSTR written to a binary column is stored as its bytes (a blob). Writes need the
// record set's connection open; it must outlive them.
//
// Failures throw _com_error as ADO's objects raise them: the HRESULT (0x80040E14 for SQL the
// database refuses, E_FAIL for files that cannot be opened, the 0x800A.... codes of ADO for misuse)
// and a description. Every object belongs to the thread that made it.
#pragma once

#include <base/CString.h>
#include <com/ComError.h>
#include <com/OleVariant.h>

#include <memory>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace adodb {

enum ObjectStateEnum { adStateClosed = 0, adStateOpen = 1 };
enum CursorLocationEnum { adUseServer = 2, adUseClient = 3 };
enum CursorTypeEnum {
  adOpenUnspecified = -1,
  adOpenForwardOnly = 0,
  adOpenKeyset = 1,
  adOpenDynamic = 2,
  adOpenStatic = 3
};
enum LockTypeEnum { adLockUnspecified = -1, adLockReadOnly = 1, adLockPessimistic = 2, adLockOptimistic = 3 };
enum CommandTypeEnum { adCmdUnspecified = -1, adCmdText = 1 };
enum EditModeEnum { adEditNone = 0, adEditInProgress = 1, adEditAdd = 2 };
// ADO's data types, as Field::GetType gives them.
enum DataTypeEnum {
  adEmpty = 0,
  adSmallInt = 2,
  adInteger = 3,
  adSingle = 4,
  adDouble = 5,
  adCurrency = 6,
  adDate = 7,
  adBSTR = 8,
  adDecimal = 14,
  adBoolean = 11,
  adVariant = 12,
  adUnsignedTinyInt = 17,
  adBigInt = 20,
  adGUID = 72,
  adBinary = 128,
  adChar = 129,
  adWChar = 130,
  adNumeric = 131,
  adDBDate = 133,
  adDBTime = 134,
  adDBTimeStamp = 135,
  adVarChar = 200,
  adLongVarChar = 201,
  adVarWChar = 202,
  adLongVarWChar = 203,
  adVarBinary = 204,
  adLongVarBinary = 205
};
enum ConnectOptionEnum { adConnectUnspecified = -1, adOptionUnspecified = -1 };

// ADO's own error codes (the facility 0x800A range).
constexpr HRESULT adErrFeatureNotAvailable = (HRESULT)0x800A0CB3;
constexpr HRESULT adErrNoCurrentRecord = (HRESULT)0x800A0BCD;
constexpr HRESULT adErrItemNotFound = (HRESULT)0x800A0CC1;
constexpr HRESULT adErrObjectClosed = (HRESULT)0x800A0E78;
constexpr HRESULT adErrObjectOpen = (HRESULT)0x800A0E79;
constexpr HRESULT adErrInvalidConnection = (HRESULT)0x800A0E7D;
// The provider's: errors in the command text, integrity violations.
constexpr HRESULT DB_E_ERRORSINCOMMAND = (HRESULT)0x80040E14;
constexpr HRESULT DB_E_INTEGRITYVIOLATION = (HRESULT)0x80040E2F;

class Connection {
 public:
  Connection();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void PutConnectionString(const CString& text) { m_connectionString = text; }
  CString GetConnectionString() const { return m_connectionString; }
  // Opens the file the connection string names (the given one, or the stored one when empty).
  // User and password are those of the connection string's form; options are not used.
  void Open(const CString& connectionString = CString(), const CString& user = CString(),
            const CString& password = CString(), long options = adConnectUnspecified);
  // adObjectClosed when not open.
  void Close();
  long GetState() const { return m_db ? adStateOpen : adStateClosed; }

  // The open database, for the record sets of this connection; null when closed.
  sqlite3* Handle() const { return m_db; }

 private:
  CString m_connectionString;
  sqlite3* m_db = nullptr;
};

class Recordset;

class Field {
 public:
  CString GetName() const;
  // The value in the current row; adErrNoCurrentRecord at the end.
  _variant_t GetValue() const;
  // Changes the value in the current row (pending until Update); adErrNoCurrentRecord at the
  // end, adErrFeatureNotAvailable for a record set that is not writable.
  void PutValue(const _variant_t& value);
  DataTypeEnum GetType() const;

 private:
  friend class Fields;
  Field(const Recordset& owner, long index) : m_owner(const_cast<Recordset&>(owner)), m_index(index) {}
  Recordset& m_owner;
  long m_index;
};

class Fields {
 public:
  long GetCount() const;
  // By position (VT_I2, VT_I4 and the other integers) or by name (VT_BSTR, compared without
  // ASCII case); adErrItemNotFound when there is none.
  Field GetItem(const _variant_t& index) const;

 private:
  friend class Recordset;
  explicit Fields(const Recordset& owner) : m_owner(owner) {}
  const Recordset& m_owner;
};

class Recordset {
 public:
  Recordset();
  ~Recordset();
  Recordset(const Recordset&) = delete;
  Recordset& operator=(const Recordset&) = delete;

  void PutCursorLocation(CursorLocationEnum location) { m_cursorLocation = location; }
  CursorLocationEnum GetCursorLocation() const { return m_cursorLocation; }

  // Runs `source` on the open connection with "?" bound to `parameters` in order (texts GBK;
  // integers, reals, booleans, dates and NULL as such). Cursor and lock type and the options are
  // those of ADO's call; only adCmdText (or unspecified) is known. adErrObjectOpen when already
  // open, adErrInvalidConnection without an open connection, DB_E_ERRORSINCOMMAND with the
  // database's message for SQL it refuses, for more than one statement and for a count of
  // parameters that does not match the statement's.
  void Open(const CString& source, Connection* activeConnection,
            CursorTypeEnum cursorType = adOpenUnspecified, LockTypeEnum lockType = adLockUnspecified,
            long options = adCmdUnspecified, const std::vector<_variant_t>& parameters = {});
  void Close();
  long GetState() const { return m_open ? adStateOpen : adStateClosed; }

  // VARIANT_TRUE after the last row (at once for no rows); adErrObjectClosed when closed.
  VARIANT_BOOL GetadoEOF() const;
  // adErrNoCurrentRecord at the end, adErrObjectClosed when closed.
  void MoveNext();
  // Back to the first row (the end for no rows); adErrObjectClosed when closed.
  void MoveFirst();
  // adErrObjectClosed when closed.
  Fields GetFields() const;
  // The rows, a pending added one included.
  long GetRecordCount() const;

  // Writing (see the top of this file). AddNew adds an empty pending row and makes it current;
  // Update saves the pending row (nothing without one); CancelUpdate drops it, an added row
  // going away and the row before it becoming current again. adErrFeatureNotAvailable for a
  // record set that is not writable, adErrInvalidConnection when its connection has closed, the
  // database's failure for a refused write (the row stays pending, the file unchanged).
  void AddNew();
  void Update();
  void CancelUpdate();
  EditModeEnum GetEditMode() const;

 private:
  friend class Field;
  friend class Fields;
  struct Column;
  struct Cell;
  void RequireOpen() const;
  void RequireWritable() const;
  void RequireCurrentRow() const;
  _variant_t CellValue(long row, long column) const;
  // Column `at` of the statement's current row.
  static Cell ReadCell(sqlite3_stmt* stmt, int at);
  void PutCell(long column, const _variant_t& value);
  void ReadBackRow(long row);

  CursorLocationEnum m_cursorLocation = adUseServer;
  bool m_open = false;
  std::vector<Column> m_columns;
  std::vector<Cell> m_cells;  // row after row
  long m_rowCount = 0;
  long m_row = 0;
  // Writable record sets: the table, each row's rowid, the pending change.
  Connection* m_connection = nullptr;
  bool m_writable = false;
  std::string m_table;              // UTF-8
  std::vector<long long> m_rowids;  // one per row; 0 for a pending added row
  EditModeEnum m_editMode = adEditNone;
  long m_rowBeforeAdd = 0;
  std::vector<Cell> m_originalRow;  // the current row before its pending edit
  std::vector<bool> m_changed;      // per column, in the pending change
};

}  // namespace adodb
