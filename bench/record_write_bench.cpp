// Adding records from a page: 1,000 rows of three columns through CAdoDatabase's Addnew,
// SetValue and Update (the words DBFun calls), beside the same 1,000 rows as bound INSERTs through
// the SQLite C interface in the same run. Both commit each row (no transaction around them).
// Wall time, median of the runs. Usage: record_write_bench [rows] (default 1000).
#include "BenchSupport.h"

#include <shell/AdoDatabase.h>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <testing/TempFolder.h>

namespace {

template <class F>
double Milliseconds(F&& f) {
  bench::Clock::time_point start = bench::Clock::now();
  f();
  return bench::MsSince(start);
}

// Deletes what an earlier call left at the path, as create table would fail on a table that
// exists; on the first call there is nothing to delete and the result is ignored. The close runs
// after a failure too.
bool MakeFile(const std::string& path) {
  std::remove(path.c_str());
  sqlite3* db = nullptr;
  bool ok =
      sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
      sqlite3_exec(db, "create table rec (id integer primary key, name text(40), n integer, at datetime)",
                   nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

std::string Name(int i) { return "record " + std::to_string(i); }

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? atoi(argv[1]) : 1000;
  suitetest::TempFolder temp("record-write-bench");
  const std::string path = temp / "LemLib.Dll";
  std::vector<double> ours, reference;
  // Each run times both ways in turn, each on a newly made empty table, so no timing includes the
  // cost of rows left by the one before.
  for (int run = 0; run < 5; ++run) {
    if (!MakeFile(path)) return 1;
    CAdoDatabase ado;
    if (!ado.OpenAccess(path.c_str(), "") || !ado.RunSQL("select id, name, n, at from rec", 1)) {
      fprintf(stderr, "%s\n", ado.GetLastErrorDesc().GetString());
      return 1;
    }
    bool failed = false;
    ours.push_back(Milliseconds([&] {
      // The first call to return false skips the rest of its row and ends the loop, so the message
      // printed below follows directly on that failure.
      for (int i = 0; i < rows && !failed; ++i)
        failed = !ado.Addnew(1) || !ado.SetValue("name", Name(i).c_str(), 1) ||
                 !ado.SetValue("n", std::to_string(i).c_str(), 1) ||
                 !ado.SetValue("at", "2024-03-05 07:08:09", 1) || !ado.Update(1);
    }));
    if (failed) {
      fprintf(stderr, "%s\n", ado.GetLastErrorDesc().GetString());
      return 1;
    }
    // Closed before MakeFile deletes and recreates the file at the same path.
    ado.CloseDB();

    if (!MakeFile(path)) return 1;
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* insert = nullptr;
    // Prepared once, outside the timing; id is left out, so SQLite assigns it as the integer
    // primary key.
    sqlite3_prepare_v2(db, "insert into rec (name, n, at) values (?, ?, ?)", -1, &insert, nullptr);
    reference.push_back(Milliseconds([&] {
      for (int i = 0; i < rows; ++i) {
        std::string name = Name(i);
        // SQLITE_TRANSIENT has SQLite copy the text, since name dies with each pass while the
        // binding outlasts it; the literal below needs no copy.
        sqlite3_bind_text(insert, 1, name.c_str(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 2, i);
        sqlite3_bind_text(insert, 3, "2024-03-05 07:08:09", -1, SQLITE_STATIC);
        sqlite3_step(insert);
        // Without the reset, the next pass could not bind to the statement again.
        sqlite3_reset(insert);
      }
    }));
    // Finalized first, because sqlite3_close refuses a connection that still has statements.
    sqlite3_finalize(insert);
    sqlite3_close(db);
  }
  double a = bench::Median(ours), b = bench::Median(reference);
  printf("%d rows of three columns, each committed (wall ms, median of 5)\n", rows);
  printf("Addnew/SetValue/Update  %10.2f\n", a);
  printf("sqlite3 bound INSERT    %10.2f\n", b);
  // Above 1 the record calls are slower: 30 ms against 20 ms reads 1.50.
  printf("ratio %.2f (goal: at most 1.5)\n", a / b);
  return 0;
}
