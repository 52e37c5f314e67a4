// Writable record sets: ADO's data types, AddNew / PutValue / Update / CancelUpdate on SQLite
// files, and the record sets that refuse writes.
#include <db/Ado.h>

#include <base/CodePage.h>
#include <com/Bstr.h>
#include <com/ComError.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>

#include <testing/SqliteRows.h>
#include <testing/TempFolder.h>

using namespace adodb;

namespace {

// Passes the SQL on as it is, without converting from GBK, so the statements here keep to ASCII.
void Exec(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

using suitetest::SqliteRows;

// S_OK stands for a call that raised nothing, so a write that should have been refused but went
// through fails the comparison.
HRESULT Raised(const std::function<void()>& call) {
  try {
    call();
  } catch (const _com_error& e) {
    return e.Error();
  }
  return S_OK;
}

_variant_t Bytes(const std::string& bytes) {
  _variant_t v;
  v.vt = VT_BSTR;
  // Allocated by byte count, so zero bytes and odd lengths survive. The variant owns the string
  // from here on and frees it.
  v.bstrVal = SysAllocStringByteLen(bytes.data(), UINT(bytes.size()));
  return v;
}

class RecordsetWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An integer primary key is the rowid itself, so the next added row gets id 3. Both rows leave
    // u at NULL, which a unique column accepts more than once. The table "other" starts empty and
    // serves the joins.
    Exec(m_path,
         "create table t (id integer primary key, name text(20) not null default 'none', n integer,"
         " c currency, bin longbinary, u text unique);"
         "insert into t (id, name, n) values (1, 'a', 10), (2, 'b', 20);"
         "create table other (id integer, t_id integer);");
    m_conn.Open("Data Source=" + CString(m_path.c_str()));
  }

  void OpenWritable(Recordset& rs, const CString& sql) {
    // The lock type is what makes the record set writable; the refusal test below opens the same
    // select with other locks.
    rs.Open(sql, &m_conn, adOpenKeyset, adLockOptimistic, adCmdText);
  }

  suitetest::TempFolder m_temp{"platform-db-write"};
  std::string m_path = m_temp / "records.mdb";
  Connection m_conn;
};

TEST_F(RecordsetWriteTest, FieldTypesAreAdoDataTypesOfTheDeclaredType) {
  // Only the first column gets a value. The others are NULL, so their types can come from the
  // declaration alone.
  Exec(m_path,
       "create table k (a bit, b byte, c smallint, d integer, e real, f double, g currency, h datetime,"
       " i text(50), j memo, k bigint, l guid, m binary, n varbinary, o longbinary, p decimal(10,2),"
       " q numeric, r varchar(8), s blob, t long);"
       "insert into k (a) values (1);");
  const struct {
    const char* field;
    DataTypeEnum type;
  } cases[] = {{"a", adBoolean},  {"b", adUnsignedTinyInt}, {"c", adSmallInt},      {"d", adInteger},
               {"e", adSingle},   {"f", adDouble},          {"g", adCurrency},      {"h", adDate},
               {"i", adVarWChar}, {"j", adLongVarWChar},    {"k", adBigInt},        {"l", adGUID},
               {"m", adBinary},   {"n", adVarBinary},       {"o", adLongVarBinary}, {"p", adNumeric},
               {"q", adNumeric},  {"r", adVarWChar},        {"s", adLongVarBinary}, {"t", adInteger}};
  Recordset rs;
  rs.Open("select * from k", &m_conn);
  for (const auto& c : cases) EXPECT_EQ(rs.GetFields().GetItem(c.field).GetType(), c.type) << c.field;
  // The value kind stays that of the declared type.
  EXPECT_EQ(rs.GetFields().GetItem("a").GetValue().vt, VT_BOOL);
  // An expression has no declared type, so its ADO type follows from the value.
  Recordset e;
  e.Open("select 1 as i, 1.5 as r, 'x' as s", &m_conn);
  EXPECT_EQ(e.GetFields().GetItem("i").GetType(), adInteger);
  EXPECT_EQ(e.GetFields().GetItem("r").GetType(), adDouble);
  EXPECT_EQ(e.GetFields().GetItem("s").GetType(), adVarWChar);
}

TEST_F(RecordsetWriteTest, AddNewInsertsOneRowWithItsValuesBound) {
  Recordset rs;
  OpenWritable(rs, "select * from t order by id");
  ASSERT_EQ(rs.GetRecordCount(), 2);
  rs.AddNew();
  EXPECT_EQ(rs.GetEditMode(), adEditAdd);
  EXPECT_EQ(rs.GetRecordCount(), 3);  // the pending row counts
  EXPECT_FALSE(rs.GetadoEOF());
  // The table's default is not shown yet: until Update an unset field of the new row reads as
  // NULL.
  EXPECT_EQ(rs.GetFields().GetItem("name").GetValue().vt, VT_NULL);
  // A text that would end the statement if it were joined into it.
  const char* hostile = "x'); drop table t; --";
  rs.GetFields().GetItem("name").PutValue(_variant_t(hostile));
  _variant_t cy;
  cy.vt = VT_CY;
  // A currency counts in ten-thousandths, so 125000 is 12.5, the number the file is checked for
  // below.
  cy.cyVal.int64 = 125000;
  rs.GetFields().GetItem("c").PutValue(cy);
  // The length is given because the first byte is zero and would otherwise end the string at once.
  const std::string bytes("\x00\x01\xfe\xff", 4);
  rs.GetFields().GetItem("bin").PutValue(Bytes(bytes));
  EXPECT_EQ(SqliteRows(m_path, "select count(*) from t"), "2");  // nothing written before Update
  rs.Update();
  EXPECT_EQ(rs.GetEditMode(), adEditNone);

  EXPECT_EQ(SqliteRows(m_path, "select id, name, typeof(c), c, hex(bin) from t where id = 3"),
            "3|x'); drop table t; --|real|12.5|0001FEFF");
  // Written values read back as given; the key the database counted is read back too.
  EXPECT_EQ(com::VariantText(rs.GetFields().GetItem("name").GetValue()), hostile);
  // Compared by byte length, since the data is binary and holds a zero byte.
  _variant_t back = rs.GetFields().GetItem("bin").GetValue();
  ASSERT_EQ(back.vt, VT_BSTR);
  EXPECT_EQ(std::string((const char*)back.bstrVal, SysStringByteLen(back.bstrVal)), bytes);
  EXPECT_EQ(rs.GetFields().GetItem("c").GetValue().cyVal.int64, 125000);
  EXPECT_EQ(com::VariantText(rs.GetFields().GetItem("id").GetValue()), "3");

  // An added row without values takes the table's defaults.
  rs.AddNew();
  rs.Update();
  EXPECT_EQ(com::VariantText(rs.GetFields().GetItem("name").GetValue()), "none");
  EXPECT_EQ(SqliteRows(m_path, "select count(*) from t"), "4");
}

TEST_F(RecordsetWriteTest, PutValueAndUpdateChangeOnlyTheCurrentRowByItsRowid) {
  Recordset rs;
  // The id is not among the selected columns, yet the update must reach the right row. The
  // descending order puts id 2 first, so a mix-up with the first row of the table would show.
  OpenWritable(rs, "select name, n from t where id >= 1 order by id desc");
  ASSERT_EQ(com::VariantText(rs.GetFields().GetItem("name").GetValue()), "b");
  rs.GetFields().GetItem("n").PutValue(_variant_t(long(99)));
  EXPECT_EQ(rs.GetEditMode(), adEditInProgress);
  rs.Update();
  EXPECT_EQ(SqliteRows(m_path, "select id, n from t order by id"), "1|10;2|99");
  // Moving off a changed row saves it.
  rs.MoveNext();
  rs.GetFields().GetItem("name").PutValue(_variant_t("renamed"));
  rs.MoveFirst();
  EXPECT_EQ(SqliteRows(m_path, "select name from t order by id"), "renamed;b");
  EXPECT_EQ(com::VariantText(rs.GetFields().GetItem("n").GetValue()), "99");
}

TEST_F(RecordsetWriteTest, CancelUpdateDropsThePendingChange) {
  Recordset rs;
  OpenWritable(rs, "select * from t order by id");
  // Leaves the first row on purpose: after the cancel the record set must be back on "b", the row
  // it stood on before AddNew.
  rs.MoveNext();
  rs.AddNew();
  rs.GetFields().GetItem("name").PutValue(_variant_t("gone"));
  rs.CancelUpdate();
  EXPECT_EQ(rs.GetRecordCount(), 2);
  EXPECT_EQ(com::VariantText(rs.GetFields().GetItem("name").GetValue()), "b");  // current again
  rs.GetFields().GetItem("name").PutValue(_variant_t("changed"));
  rs.CancelUpdate();
  EXPECT_EQ(com::VariantText(rs.GetFields().GetItem("name").GetValue()), "b");
  // A move would save a change that was still pending, so the unchanged file shows that both were
  // really dropped.
  rs.MoveFirst();
  EXPECT_EQ(SqliteRows(m_path, "select group_concat(name) from t"), "a,b");
}

TEST_F(RecordsetWriteTest, RecordSetsThatAreNotOneTableRefuseTheFirstWrite) {
  // Gives the joins a row to return. Without one, PutValue could fail for want of a current row
  // instead of for the reason tested.
  Exec(m_path, "insert into other values (1, 1);");
  // An unspecified lock counts as read-only. The second join selects from t alone and is refused
  // all the same, because two tables are read. With distinct, group by, union or an aggregate, a
  // result row no longer stands for one row of the table.
  const struct {
    const char* sql;
    LockTypeEnum lock;
  } cases[] = {
      {"select * from t", adLockReadOnly},
      {"select * from t", adLockUnspecified},
      {"select t.name, other.id from t, other where t.id = other.t_id", adLockOptimistic},
      {"select t.name from t, other where t.id = other.t_id", adLockOptimistic},
      {"select distinct name from t", adLockOptimistic},
      {"select name from t group by name", adLockOptimistic},
      {"select name from t union select 'z'", adLockOptimistic},
      {"select name || 'x' as nx from t", adLockOptimistic},
      {"select count(*) from t", adLockOptimistic},
  };
  for (const auto& c : cases) {
    Recordset rs;
    rs.Open(c.sql, &m_conn, adOpenKeyset, c.lock, adCmdText);
    EXPECT_EQ(Raised([&] { rs.AddNew(); }), adErrFeatureNotAvailable) << c.sql;
    EXPECT_EQ(Raised([&] { rs.GetFields().GetItem(long(0)).PutValue(_variant_t("v")); }),
              adErrFeatureNotAvailable)
        << c.sql;
    // Opening and reading still work; it is only the first write that gets refused.
    EXPECT_GT(rs.GetRecordCount(), 0) << c.sql;
  }
  EXPECT_EQ(SqliteRows(m_path, "select group_concat(name) from t"), "a,b");
}

TEST_F(RecordsetWriteTest, FailedUpdateKeepsTheRowPendingAndTheFileAsItWas) {
  Recordset rs;
  OpenWritable(rs, "select * from t order by id");
  // Saved on row 1, so that the added row below clashes with it on the unique column.
  rs.GetFields().GetItem("u").PutValue(_variant_t("same"));
  rs.Update();
  rs.AddNew();
  rs.GetFields().GetItem("u").PutValue(_variant_t("same"));  // unique
  EXPECT_EQ(Raised([&] { rs.Update(); }), DB_E_INTEGRITYVIOLATION);
  EXPECT_EQ(rs.GetEditMode(), adEditAdd);
  // Two rows and a single "same": group_concat skips NULL, so the failed insert left nothing
  // behind.
  EXPECT_EQ(SqliteRows(m_path, "select count(*), group_concat(u) from t"), "2|same");
  // NULL into a NOT NULL column of an existing row.
  rs.CancelUpdate();
  _variant_t null;
  null.vt = VT_NULL;
  rs.GetFields().GetItem("name").PutValue(null);
  EXPECT_EQ(Raised([&] { rs.Update(); }), DB_E_INTEGRITYVIOLATION);
  EXPECT_EQ(SqliteRows(m_path, "select name from t order by id"), "a;b");
  rs.CancelUpdate();
  // A row deleted behind the record set's back cannot be found for updating.
  Exec(m_path, "delete from t where id = 1;");
  // Setting the value works because it only changes the record set's own copy; the missing row is
  // noticed by Update.
  rs.GetFields().GetItem("n").PutValue(_variant_t(long(5)));
  EXPECT_EQ(Raised([&] { rs.Update(); }), E_FAIL);
  rs.CancelUpdate();
  // Without its connection the record set stays readable but cannot write.
  m_conn.Close();
  rs.GetFields().GetItem("n").PutValue(_variant_t(long(5)));
  EXPECT_EQ(Raised([&] { rs.Update(); }), adErrInvalidConnection);
  // The value set after the connection closed is still there to read, although it could not be
  // written.
  EXPECT_EQ(com::VariantText(rs.GetFields().GetItem("n").GetValue()), "5");
}

TEST_F(RecordsetWriteTest, MovesAndWritesNeedACurrentRow) {
  Recordset rs;
  // No row has an id above 5, so the record set starts out empty.
  OpenWritable(rs, "select * from t where id > 5");
  EXPECT_TRUE(rs.GetadoEOF());
  // On an empty result this does nothing and raises nothing.
  rs.MoveFirst();
  EXPECT_TRUE(rs.GetadoEOF());
  EXPECT_EQ(Raised([&] { rs.GetFields().GetItem("name").PutValue(_variant_t("v")); }), adErrNoCurrentRecord);
  rs.AddNew();  // an empty result still takes new rows
  rs.GetFields().GetItem("name").PutValue(_variant_t("new"));
  rs.MoveFirst();  // saves it
  // The new row gets id 3, which the query's own condition would leave out, yet it stays in the
  // record set: the condition is not applied again to added rows.
  EXPECT_EQ(rs.GetRecordCount(), 1);
  EXPECT_EQ(SqliteRows(m_path, "select name from t where id = 3"), "new");
  rs.Close();
  // Once closed, the record set answers with the closed error and no longer with the one for a
  // missing row.
  EXPECT_EQ(Raised([&] { rs.MoveFirst(); }), adErrObjectClosed);
  EXPECT_EQ(Raised([&] { rs.AddNew(); }), adErrObjectClosed);
}

}  // namespace
