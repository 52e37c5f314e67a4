// Connection and Recordset against SQLite files made by the tests.
#include <db/Ado.h>
#include <db/JetSql.h>

#include <base/CodePage.h>
#include <com/ComError.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>

#include <testing/Files.h>
#include <testing/TempFolder.h>

using namespace adodb;

namespace {

// Runs SQL written in the source's GBK on a file, outside the layer under test.
void Exec(const std::string& path, const CString& sql) {
  // Opens a handle of its own, so the tests can change the file behind an open Connection.
  // sqlite3_open also creates the file when it is missing, which is how the test databases come to
  // be.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  int rc = sqlite3_exec(db, base::AnsiToUtf8(sql).c_str(), nullptr, nullptr, &error);
  EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
  // The message is allocated by SQLite and must be given back to it; freeing the null of a
  // successful run does nothing.
  sqlite3_free(error);
  sqlite3_close(db);
}

// The failure a call raises: its HRESULT and description.
struct Raised {
  HRESULT hr = S_OK;
  CString description;
};
// A call that raises nothing leaves hr at S_OK, so comparing with an error code also fails when
// the expected error did not come. Exceptions other than _com_error pass through to the test
// framework.
Raised Catch(const std::function<void()>& call) {
  Raised r;
  try {
    call();
  } catch (const _com_error& e) {
    r.hr = e.Error();
    r.description = e.Description();
  }
  return r;
}

CString ConnectionString(const std::string& path) {
  CString s;
  s.Format(
      "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%s;Jet OLEDB:Database Password=tp;Persist Security "
      "Info=False",
      path.c_str());
  return s;
}

class AdoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The file has to exist before Open, which refuses a missing one. The names are picked for the
    // matching tests: a quote, a percent sign, an underscore, mixed case and double-byte text.
    Exec(m_path,
         "create table t (id integer, name text, kind varchar(10));"
         "insert into t values (1, '肝脏', 'a'), (2, '胃镜', 'b'), (3, 'O''Brien', 'c'), (4, '50%', 'd'),"
         "(5, 'x_y', 'e'), (6, 'Abc', 'f');");
    m_conn.Open(ConnectionString(m_path));
  }

  // The values of one column over all rows of a query, as text.
  std::vector<std::string> Column(const CString& sql, const char* field,
                                  const std::vector<_variant_t>& params = {}) {
    Recordset rs;
    rs.PutCursorLocation(adUseClient);
    rs.Open(sql, &m_conn, adOpenKeyset, adLockOptimistic, adCmdText, params);
    std::vector<std::string> out;
    // Walks from the first row to the end, so an empty result gives an empty vector. NULL arrives
    // as the text "NULL", which several tests compare with.
    while (!rs.GetadoEOF()) {
      out.push_back(com::VariantText(rs.GetFields().GetItem(field).GetValue()).GetString());
      rs.MoveNext();
    }
    return out;
  }

  // The order of these members matters: m_path is built from m_temp, and since destruction runs
  // backwards the connection goes away before its folder.
  suitetest::TempFolder m_temp{"platform-db"};
  std::string m_path = m_temp / "LemLib.Dll";
  Connection m_conn;
};

TEST_F(AdoTest, ConnectionOpensByConnectionStringAndCloses) {
  EXPECT_EQ(m_conn.GetState(), adStateOpen);
  EXPECT_EQ(m_conn.GetConnectionString(), ConnectionString(m_path));
  // A second Open on an open connection is an error and not a silent reopen; Close on a closed one
  // is refused in the same way.
  EXPECT_EQ(Catch([&] { m_conn.Open(ConnectionString(m_path)); }).hr, adErrObjectOpen);
  m_conn.Close();
  EXPECT_EQ(m_conn.GetState(), adStateClosed);
  EXPECT_EQ(Catch([&] { m_conn.Close(); }).hr, adErrObjectClosed);
  // The stored string serves a later Open without one; keys in any case, quoted values.
  m_conn.Open();
  m_conn.Close();
  // The semicolon in the file name would end the value if the quotes around it were not honoured.
  // The key is in lower case and stands before the provider, so neither case nor position may
  // matter.
  std::string odd = m_temp / "a;b.db";
  Exec(odd, "create table x (a int)");
  m_conn.Open("data source=\"" + CString(odd.c_str()) + "\";provider=x");
  EXPECT_EQ(m_conn.GetState(), adStateOpen);
}

TEST_F(AdoTest, FilesThatAreNoDatabaseAreRefusedAndNeverMade) {
  Connection c;
  std::string missing = m_temp / "missing.dll";
  Raised r = Catch([&] { c.Open(ConnectionString(missing)); });
  EXPECT_EQ(r.hr, E_FAIL);
  EXPECT_EQ(r.description, "Could not find file '" + CString(missing.c_str()) + "'.");
  EXPECT_TRUE(suitetest::ReadFile(missing).empty());
  EXPECT_EQ(c.GetState(), adStateClosed);

  // The file exists but holds 4096 times the letter x, so it is the content that gets refused,
  // with another message than for a missing file.
  std::string text = m_temp.Write("text.dll", std::string(4096, 'x'));
  r = Catch([&] { c.Open(ConnectionString(text)); });
  EXPECT_EQ(r.hr, E_FAIL);
  EXPECT_EQ(r.description, "Unrecognized database format '" + CString(text.c_str()) + "'.");
  // Two more ways to name no database: a string without a data source, and a folder in place of a
  // file.
  EXPECT_EQ(Catch([&] { c.Open("Provider=x;Persist Security Info=False"); }).hr, E_FAIL);
  EXPECT_EQ(Catch([&] { c.Open(ConnectionString(m_temp.path())); }).hr, E_FAIL);
}

TEST_F(AdoTest, RecordsetWalksRowsAndFieldsByPositionAndName) {
  Recordset rs;
  rs.PutCursorLocation(adUseClient);
  rs.Open("select id, name as Label from t where id <= 2 order by id", &m_conn, adOpenKeyset,
          adLockOptimistic, adCmdText);
  EXPECT_EQ(rs.GetState(), adStateOpen);
  // Fetched once and used across MoveNext: the field objects follow the current row, as the second
  // "label" read below shows with the next row's text.
  Fields fields = rs.GetFields();
  ASSERT_EQ(fields.GetCount(), 2);
  EXPECT_EQ(fields.GetItem(_variant_t(0L)).GetName(), "id");
  // Positions count from 0 and may come as a long or a short; the name is the alias given in the
  // query.
  EXPECT_EQ(fields.GetItem(_variant_t(short(1))).GetName(), "Label");
  EXPECT_EQ(rs.GetadoEOF(), VARIANT_FALSE);
  // Names are found without regard to case: the column is "id" here, and "Label" is asked for as
  // "label" below.
  _variant_t id = fields.GetItem("ID").GetValue();
  EXPECT_EQ(id.vt, VT_I4);
  EXPECT_EQ(id.lVal, 1);
  _variant_t label = fields.GetItem("label").GetValue();
  ASSERT_EQ(label.vt, VT_BSTR);
  EXPECT_EQ(com::BstrToAnsi(label.bstrVal), "肝脏");
  rs.MoveNext();
  EXPECT_EQ(com::BstrToAnsi(fields.GetItem("label").GetValue().bstrVal), "胃镜");
  rs.MoveNext();
  EXPECT_EQ(rs.GetadoEOF(), VARIANT_TRUE);
  // Stepping onto the end is allowed once, after the second of two rows. A further MoveNext
  // raises, and so does reading a value there.
  EXPECT_EQ(Catch([&] { rs.MoveNext(); }).hr, adErrNoCurrentRecord);
  EXPECT_EQ(Catch([&] { fields.GetItem("id").GetValue(); }).hr, adErrNoCurrentRecord);
  EXPECT_EQ(Catch([&] { fields.GetItem("nope"); }).hr, adErrItemNotFound);
  // With two fields the last valid position is 1, so 2 is the first one refused.
  EXPECT_EQ(Catch([&] { fields.GetItem(_variant_t(2L)); }).hr, adErrItemNotFound);
  EXPECT_EQ(Catch([&] { rs.Open("select 1", &m_conn); }).hr, adErrObjectOpen);

  // Read at once: the rows outlive the connection.
  Recordset kept;
  kept.Open("select name from t where id = 3", &m_conn);
  m_conn.Close();
  EXPECT_EQ(com::BstrToAnsi(kept.GetFields().GetItem("name").GetValue().bstrVal), "O'Brien");

  rs.Close();
  EXPECT_EQ(rs.GetState(), adStateClosed);
  // After Close each of these calls raises the same error, a second Close included.
  for (auto& call : std::vector<std::function<void()>>{[&] { rs.GetadoEOF(); }, [&] { rs.MoveNext(); },
                                                       [&] { rs.GetFields(); }, [&] { rs.Close(); }})
    EXPECT_EQ(Catch(call).hr, adErrObjectClosed);
  // The connection was closed above, so a closed connection and a null one are refused alike.
  EXPECT_EQ(Catch([&] { rs.Open("select 1", &m_conn); }).hr, adErrInvalidConnection);
  EXPECT_EQ(Catch([&] { rs.Open("select 1", nullptr); }).hr, adErrInvalidConnection);
}

TEST_F(AdoTest, EmptyResultIsAtTheEndAtOnce) {
  Recordset rs;
  rs.Open("select * from t where id > 100", &m_conn);
  EXPECT_EQ(rs.GetadoEOF(), VARIANT_TRUE);
  // The columns come from the statement and not from a row, so count and names are there even when
  // nothing matched.
  EXPECT_EQ(rs.GetFields().GetCount(), 3);
  EXPECT_EQ(rs.GetFields().GetItem(_variant_t(2L)).GetName(), "kind");
}

TEST_F(AdoTest, ValuesComeAsTheVariantKindOfTheirDeclaredType) {
  // One row with a value for each declared type; the cases below give the kind and text expected
  // for each.
  Exec(m_path,
       "create table v (b bit, y byte, s smallint, i integer, big integer, r4 single, r8 double, c currency,"
       " d decimal(20,4), dt datetime, tx memo, n text, bl blob, untyped);"
       "insert into v values (1, 200, -7, 123456, 5000000000, 1.5, 2.25, 12.5, '-1234.5600',"
       " '2024-03-05 07:08:09', '文本', null, x'00ff', 3.5);");
  // The true bit shows as -1, the number behind VARIANT_TRUE. 5000000000 is above 2147483647 and
  // so does not fit VT_I4: it comes as VT_DECIMAL although its column is an integer. The blob is
  // expected as VT_EMPTY, and the column without a type takes its kind from the value 3.5.
  struct Case {
    const char* field;
    VARTYPE vt;
    const char* text;
  } cases[] = {
      {"b", VT_BOOL, "-1"},
      {"y", VT_UI1, "200"},
      {"s", VT_I2, "-7"},
      {"i", VT_I4, "123456"},
      {"big", VT_DECIMAL, "5000000000"},
      {"r4", VT_R4, "1.5"},
      {"r8", VT_R8, "2.25"},
      {"c", VT_CY, "12.5"},
      {"d", VT_DECIMAL, "-1234.56"},
      {"tx", VT_BSTR, "文本"},
      {"n", VT_NULL, "NULL"},
      {"bl", VT_EMPTY, ""},
      {"untyped", VT_R8, "3.5"},
  };
  Recordset rs;
  rs.Open("select * from v", &m_conn);
  for (const Case& c : cases) {
    _variant_t v = rs.GetFields().GetItem(c.field).GetValue();
    EXPECT_EQ(v.vt, c.vt) << c.field;
    EXPECT_EQ(com::VariantText(v), c.text) << c.field;
  }
  // Checked apart from the table because the date is compared through its parts, not through the
  // text form of a VARIANT.
  _variant_t dt = rs.GetFields().GetItem("dt").GetValue();
  ASSERT_EQ(dt.vt, VT_DATE);
  COleDateTime date(dt.date);
  EXPECT_EQ(date.Format("%Y-%m-%d %H:%M:%S"), "2024-03-05 07:08:09");
  // Expressions have no declared type: by the value.
  Recordset e;
  e.Open("select count(*) as n, 'x' || 'y' as s, 1.25 * 2 as r", &m_conn);
  EXPECT_EQ(e.GetFields().GetItem("n").GetValue().vt, VT_I4);
  EXPECT_EQ(e.GetFields().GetItem("s").GetValue().vt, VT_BSTR);
  EXPECT_EQ(e.GetFields().GetItem("r").GetValue().vt, VT_R8);
}

TEST_F(AdoTest, RefusedSqlRaisesTheProviderErrorWithItsMessage) {
  Recordset rs;
  Raised r = Catch([&] { rs.Open("selec * from t", &m_conn); });
  EXPECT_EQ(r.hr, DB_E_ERRORSINCOMMAND);
  EXPECT_NE(r.description.Find("syntax error"), -1) << r.description.GetString();
  _com_error e(r.hr);
  // The number follows from the HRESULT: 0x80040E14 less the base 0x80040200 is 0x0C14, which is
  // 3092.
  EXPECT_STREQ(e.ErrorMessage(), "IDispatch error #3092");
  EXPECT_EQ(e.WCode(), 3092);
  EXPECT_NE(Catch([&] { rs.Open("select * from nowhere", &m_conn); }).description.Find("no such table"), -1);
  // A statement of blanks only is an error too. The same record set can be tried again each time
  // because a failed Open leaves it closed.
  EXPECT_EQ(Catch([&] { rs.Open("  ", &m_conn); }).hr, DB_E_ERRORSINCOMMAND);
  EXPECT_EQ(rs.GetState(), adStateClosed);
}

TEST_F(AdoTest, OnlyOneStatementRuns) {
  Recordset rs;
  Raised r = Catch([&] { rs.Open("select * from t; delete from t", &m_conn); });
  EXPECT_EQ(r.hr, DB_E_ERRORSINCOMMAND);
  EXPECT_EQ(r.description, "Characters found after end of SQL statement.");
  // All six rows are still there, so the delete after the semicolon did not run.
  EXPECT_EQ(Column("select id from t", "id").size(), 6u);
  // A trailing semicolon is no second statement.
  EXPECT_EQ(Column("select id from t where id = 1;", "id"), std::vector<std::string>{"1"});
}

TEST_F(AdoTest, StatementsWithoutColumnsRunAndLeaveTheRecordsetClosed) {
  Recordset rs;
  // The values are bound to the question marks from left to right: the new kind first, then the
  // id.
  rs.Open("update t set kind = ? where id = ?", &m_conn, adOpenKeyset, adLockOptimistic, adCmdText,
          {_variant_t("新"), _variant_t(2L)});
  EXPECT_EQ(rs.GetState(), adStateClosed);
  EXPECT_EQ(Column("select kind from t where id = 2", "kind"), std::vector<std::string>{"新"});
  // The one question mark has no value here, and the statement is refused with its own HRESULT,
  // not with the one for bad SQL.
  Raised r = Catch([&] { rs.Open("insert into t (id) values (?)", &m_conn); });
  EXPECT_EQ(r.hr, (HRESULT)0x80040E10);
}

TEST_F(AdoTest, BoundValuesMatchOnlyThemselves) {
  // Each hostile word as a bound like pattern made literal, and as a plain equality.
  const char* words[] = {"O'Brien", "50%", "x_y", "' or '1'='1", "'); drop table t; --", "%", "_", "[a]"};
  // The expected rows are worked out by plain substring search. For "%" that is only "50%",
  // because LikeLiteral makes the pattern "%[%]%"; left bare, the sign would match all six names.
  // The equality query finds a row only where the word is a whole name, as with "x_y", and none
  // for "%".
  for (const char* word : words) {
    std::vector<std::string> like = Column("select name from t where name like ? order by id", "name",
                                           {_variant_t(("%" + LikeLiteral(word) + "%").GetString())});
    std::vector<std::string> expected;
    for (const char* name : {"肝脏", "胃镜", "O'Brien", "50%", "x_y", "Abc"})
      if (std::string(name).find(word) != std::string::npos) expected.push_back(name);
    EXPECT_EQ(like, expected) << word;
    EXPECT_EQ(Column("select name from t where name = ?", "name", {_variant_t(word)}).size(),
              expected.size() == 1 && expected[0] == word ? 1u : 0u)
        << word;
  }
  // The word holding "drop table t" was bound too, and the table still has its six rows.
  EXPECT_EQ(Column("select id from t", "id").size(), 6u);
  // Other kinds of values bind as themselves.
  EXPECT_EQ(Column("select ? + 1 as n", "n", {_variant_t(41L)}), std::vector<std::string>{"42"});
  // An empty variant is bound as NULL.
  EXPECT_EQ(Column("select ? as n", "n", {_variant_t()}), std::vector<std::string>{"NULL"});
  EXPECT_EQ(Column("select ? * 2 as n", "n", {_variant_t(1.25)}), std::vector<std::string>{"2.5"});
}

TEST_F(AdoTest, TextsSortAsJetSortsThem) {
  // Pinyin order (li before zhang) where the code points say otherwise; ASCII without case.
  Exec(m_path,
       "create table p (name text collate nocase); create index p_name on p (name);"
       "insert into p values ('张'), ('李'), ('b'), ('A'), ('王');");
  EXPECT_EQ(Column("select name from p order by name", "name"),
            (std::vector<std::string>{"A", "b", "李", "王", "张"}));
  EXPECT_EQ(Column("select name from p order by name desc", "name"),
            (std::vector<std::string>{"张", "王", "李", "b", "A"}));
  // The index keeps its own order: lookups through it still find every row.
  EXPECT_EQ(Column("select name from p where name = ?", "name", {_variant_t("张")}),
            std::vector<std::string>{"张"});
  // Equality still goes by the nocase of the column, so 'a' finds "A".
  EXPECT_EQ(Column("select name from p where name = 'a'", "name"), std::vector<std::string>{"A"});
}

TEST_F(AdoTest, JetFunctionsAnswerAsJetDoes) {
  // Positions count from 1 and in characters: "B超" starts at 3, though two double-byte characters
  // stand before it. "cA" is found in "ABCabc" at 3 only because case is ignored. With a start of
  // 4 the answer 5 is still counted from the beginning of the text. #3/5/2024# is read month
  // first, so its month is 3, and a text that is no date gives NULL instead of an error.
  struct Case {
    const char* sql;
    const char* result;
  } cases[] = {
      {"select instr('ABCabc', 'cA') as v", "3"},
      {"select instr(4, 'ABCabc', 'b') as v", "5"},
      {"select instr('肝脏B超', 'B超') as v", "3"},
      {"select instr('abc', 'z') as v", "0"},
      {"select 'abc' like 'A%' as v", "1"},
      {"select 'abc' like '[!a]%' as v", "0"},
      {"select 'a' & 'b' as v", "ab"},
      {"select year(#2024-03-05#) as v", "2024"},
      {"select month(#3/5/2024#) as v", "3"},
      {"select day('2024-03-05 07:08:09') as v", "5"},
      {"select hour('2024-03-05 07:08:09') as v", "7"},
      {"select minute('2024-03-05 07:08:09') as v", "8"},
      {"select second('2024-03-05 07:08:09') as v", "9"},
      {"select year('not a date') as v", "NULL"},
      {"select length(now()) as v", "19"},
      {"select length(date()) as v", "10"},
      {"select count(*) as v from (select top 2 id from t order by id desc)", "2"},
      {"select top 1 id as v from t order by id desc", "6"},
      {"select \"say \"\"it\"\"\" as v", "say \"it\""},
  };
  for (const Case& c : cases) EXPECT_EQ(Column(c.sql, "v"), std::vector<std::string>{c.result}) << c.sql;
}

}  // namespace
