/*
 * Opens and closes one SQLite file named by a Jet-style connection string. Open picks the file
 * name out of the string, maps it to a path, insists on an existing regular file, proves it is a
 * database by reading its schema, then adds Jet's functions and collation. The handle reaches m_db
 * only after all of that, so a failed Open leaves the object closed and it can be tried again.
 * Close and the destructor release the handle.
 */
#include <db/Ado.h>
#include <db/JetSql.h>

#include "Errors.h"

#include <base/CodePage.h>
#include <base/Path.h>

#include <sqlite3.h>

#include <sys/stat.h>

namespace adodb {

namespace {

// The value of `key` in a connection string ("k=v;k=v", values in "..." or '...' when they hold
// ";"); empty when absent.
CString ConnectionValue(const CString& text, const char* key) {
  int i = 0, n = text.GetLength();
  while (i < n) {
    int eq = text.Find('=', i);
    if (eq < 0) break;
    CString name = text.Mid(i, eq - i);
    name.Trim();
    int v = eq + 1;
    while (v < n && text[v] == ' ') ++v;
    CString value;
    int next;
    if (v < n && (text[v] == '"' || text[v] == '\'')) {
      char quote = text[v];
      int close = text.Find(quote, v + 1);
      if (close < 0) close = n;
      value = text.Mid(v + 1, close - v - 1);
      // Searching from the closing quote keeps a ";" inside the value: Data Source="a;b.mdb";X=1
      // gives a;b.mdb, and the scan resumes at X.
      next = text.Find(';', close);
    } else {
      next = text.Find(';', v);
      value = text.Mid(v, (next < 0 ? n : next) - v);
      value.TrimRight();
    }
    if (name.CompareNoCase(key) == 0) return value;
    if (next < 0) break;
    i = next + 1;
  }
  return CString();
}

}  // namespace

Connection::Connection() = default;

Connection::~Connection() {
  // With the v2 call, a database that still has unfinalized statements is released when the last
  // of them goes.
  if (m_db) sqlite3_close_v2(m_db);
}

void Connection::Open(const CString& connectionString, const CString&, const CString&, long) {
  if (m_db) Throw(adErrObjectOpen, "Operation is not allowed when the object is open.");
  if (!connectionString.IsEmpty()) m_connectionString = connectionString;
  CString source = ConnectionValue(m_connectionString, "Data Source");
  if (source.IsEmpty()) Throw(E_FAIL, "The connection string names no data source.");
  std::string path = base::MapPath(source);
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    Throw(E_FAIL, "Could not find file '" + source + "'.");
  sqlite3* db = nullptr;
  // Never created, never a URI: the path is a file name and nothing else.
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  if (rc == SQLITE_OK) {
    // Reading the schema tells a database from any other file.
    rc = sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr);
  }
  if (rc != SQLITE_OK) {
    // SQLite can hand back a handle even when opening failed; its message must be copied before
    // the handle is closed.
    CString why = db ? base::Utf8ToAnsi(sqlite3_errmsg(db)) : CString("out of memory");
    if (db) sqlite3_close_v2(db);
    if (rc == SQLITE_NOTADB) Throw(E_FAIL, "Unrecognized database format '" + source + "'.");
    Throw(E_FAIL, "Cannot open database '" + source + "': " + why);
  }
  sqlite3_busy_timeout(db, 2000);
  // Switched on after the check above, which compares with a primary result code.
  sqlite3_extended_result_codes(db, 1);
  RegisterJetFunctions(db);
  m_db = db;
}

void Connection::Close() {
  if (!m_db) Throw(adErrObjectClosed, "Operation is not allowed when the object is closed.");
  sqlite3_close_v2(m_db);
  m_db = nullptr;
}

}  // namespace adodb
