// The template panel's search over a template database of 50,000 templates, beside the same
// query run by the sqlite3 command in the same run.
//
//   ours     CAdoDatabase::RunSQL of the text search (three like conditions, owner condition,
//            order) and reading every column of every row as text, as the panel loads its tree;
//   sqlite3  the same statement with the values written in, run by the sqlite3 program (built-in
//            like) counting the rows it prints; this includes starting the program, which is
//            measured on its own too (a trivial query) so that it can be told apart.
// Wall time, median of the runs. Usage: template_db_bench [templates] (default 50000).
#include <shell/AdoDatabase.h>
#include <shell/TemplateQuery.h>

#include <base/CodePage.h>
#include <db/JetSql.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <testing/Command.h>
#include <testing/TempFolder.h>

namespace {

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

template <class F>
double Milliseconds(F&& f) {
  auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The statement with its "?" written as literals, for the command line (the pattern's brackets
// would be Jet's; the words measured here have none to escape).
std::string Literal(const stTemplateQuery& q) {
  std::vector<_variant_t> values;
  for (const CString& p : q.arrParams) values.emplace_back(p.GetString());
  CString text;
  adodb::InlineParameters(q.strSQL, values, text);
  return std::string(text);
}

}  // namespace

int main(int argc, char** argv) {
  int templates = argc > 1 ? atoi(argv[1]) : 50000;
  suitetest::TempFolder temp("template-db-bench");
  std::string db = temp / "LemLib.Dll";
  std::string make = "python3 " MAKE_TEMPLATE_DB " " + db + " --extra " + std::to_string(templates);
  int status = 0;
  suitetest::CommandOutput(make, &status);
  if (status != 0) {
    fprintf(stderr, "could not make the database: %s\n", make.c_str());
    return 1;
  }

  CAdoDatabase ado;
  if (!ado.OpenAccess(db.c_str(), "tp")) {
    fprintf(stderr, "%s\n", ado.GetLastErrorDesc().GetString());
    return 1;
  }
  printf("search over %d templates (wall ms, median of 9)\n", templates);
  // What the command costs before any search: starting, opening the file, one trivial query.
  std::vector<double> start;
  for (int run = 0; run < 9; ++run)
    start.push_back(
        Milliseconds([&] { suitetest::CommandOutput("sqlite3 -batch " + db + " 'select 1' > /dev/null"); }));
  printf("sqlite3 start and open: %.2f ms\n", Median(start));
  printf("%-16s %8s %10s %10s %8s\n", "word", "rows", "ours", "sqlite3", "ratio");
  struct Word {
    const char* label;
    const char* key;
  } words[] = {{"jiejie", "结节"}, {"gan-zhengchang", "肝正常"}, {"none", "没有这个词"}};
  for (const Word& w : words) {
    stTemplateQuery q = TemplateQuery::ByText("超声", w.key, {TRUE, "user1"});
    int rows = 0;
    std::vector<double> ours, theirs;
    for (int run = 0; run < 9; ++run) {
      ours.push_back(Milliseconds([&] {
        rows = 0;
        ado.RunSQL(q.strSQL, q.arrParams, -1);
        int columns = ado.GetFieldCount(-1);
        while (!ado.GetIsEof(-1)) {
          for (int c = 0; c < columns; ++c) ado.GetValueString(ado.GetFieldName(c, -1), -1);
          ++rows;
          ado.MoveNext(-1);
        }
      }));
    }
    std::string sql = base::AnsiToUtf8(CString(Literal(q).c_str()));
    std::string file = temp.Write("query.sql", sql + ";\n");
    std::string command = "sqlite3 -batch " + db + " < " + file + " | wc -l";
    int theirRows = 0;
    for (int run = 0; run < 9; ++run)
      theirs.push_back(Milliseconds([&] { theirRows = atoi(suitetest::CommandOutput(command).c_str()); }));
    if (theirRows != rows) fprintf(stderr, "%s: %d rows here, %d from sqlite3\n", w.label, rows, theirRows);
    double a = Median(ours), b = Median(theirs);
    printf("%-16s %8d %10.2f %10.2f %8.2f\n", w.label, rows, a, b, b > 0 ? a / b : 0);
  }
  return 0;
}
