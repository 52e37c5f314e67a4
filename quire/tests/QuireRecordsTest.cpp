// The record operations the control's pages reach: CAdoDatabase's GetRecordCount, MoveFirst,
// SetValue, Addnew and Update on a database file (the conversion table read back from the
// VARIANT and by the sqlite3 program), their failure texts and codes, and MoveFirst's sense in
// web mode against the web database service of the tests on loopback.
#include <shell/AdoDatabase.h>

#include <base/Path.h>
#include <com/Bstr.h>
#include <com/OleVariant.h>
#include <db/Ado.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <testing/Files.h>
#include <testing/LoopbackServer.h>
#include <testing/TempFolder.h>

namespace fs = std::filesystem;

namespace {

// What the sqlite3 program prints for a query on the file (one line per row, "|" between values).
std::string Sqlite3(const std::string& path, const std::string& sql) {
  std::string command = "/usr/bin/sqlite3 '" + path + "' \"" + sql + "\" 2>&1";
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    std::array<char, 512> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    pclose(p);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

void Exec(const std::string& path, const std::string& sql) { EXPECT_EQ(Sqlite3(path, sql), "") << sql; }

class QuireRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Exec(m_path,
         "create table rec (id integer primary key, si smallint, i integer, r single, d double, cy currency,"
         " dt datetime, tx text(40), memo memo, g guid, b bit, y byte, big bigint, bin longbinary,"
         " num numeric(18,4), shape geometry, name text(20) not null default 'x');"
         "insert into rec (id, name) values (1, 'first');");
    ASSERT_TRUE(m_db.OpenAccess(m_path.c_str(), "")) << m_db.GetLastErrorDesc().GetString();
  }

  suitetest::TempFolder m_temp{"quire-records"};
  std::string m_path = m_temp / "LemLib.Dll";
  CAdoDatabase m_db;
};

TEST_F(QuireRecordsTest, TextsAreStoredAsTheFieldsAdoTypeAsks) {
  const struct {
    const char* field;
    const char* text;
    VARTYPE vt;
    const char* variant;  // the value read back, as the template texts show it
    const char* file;     // what the sqlite3 program reads
  } cases[] = {
      {"si", "-12x", VT_I2, "-12", "-12"},
      {"i", "123456", VT_I4, "123456", "123456"},
      {"r", "1.5", VT_R4, "1.500000", "1.5"},
      {"d", "2.25e1", VT_R8, "22.500000", "22.5"},
      {"cy", "12.5", VT_CY, "12.5000", "real|12.5"},
      {"cy", "12.34567", VT_CY, "12.3456", "real|12.3456"},
      {"cy", "12", VT_CY, "12.0000", "integer|12"},
      {"cy", "abc", VT_CY, "0.0000", "integer|0"},
      {"dt", "2024-03-05 07:08:09", VT_DATE, "2024-03-05 07:08:09", "2024-03-05 07:08:09"},
      {"dt", "not a date", VT_DATE, "", "1899-12-30 00:00:00"},
      {"tx", "a 'quoted' text", VT_BSTR, "a 'quoted' text", "a 'quoted' text"},
      {"memo", "long text", VT_BSTR, "long text", "long text"},
      {"g", "{00000000-0000-0000-0000-000000000001}", VT_BSTR, "{00000000-0000-0000-0000-000000000001}",
       "{00000000-0000-0000-0000-000000000001}"},
      {"b", "7", VT_BOOL, "1", "1"},
      {"b", "0", VT_BOOL, "0", "0"},
      {"y", "258", VT_UI1, "2", "2"},
      {"big", "9007199254740993", VT_I8, "9007199254740993", "integer|9007199254740993"},
      {"big", "1.5", VT_R8, "1.500000", "real|1.5"},
      {"bin", "AB", VT_BSTR, "", "41004200"},
      {"num", "-1.25", VT_DECIMAL, "-1.25", "real|-1.25"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.text);
    ASSERT_TRUE(m_db.RunSQL("select * from rec where id = 1", 3));
    ASSERT_EQ(m_db.SetValue(c.field, c.text, 3), 1) << m_db.GetLastErrorDesc().GetString();
    ASSERT_EQ(m_db.Update(3), 1) << m_db.GetLastErrorDesc().GetString();
    std::string column = c.field;
    std::string expr = column == "bin" ? "hex(bin)"
                       : column == "cy" || column == "big" || column == "num"
                           ? "typeof(" + column + ")," + column
                           : column;
    EXPECT_EQ(Sqlite3(m_path, "select " + expr + " from rec where id = 1"), c.file);
    // Read back from the record set: the VARIANT written.
    ASSERT_TRUE(m_db.RunSQL("select * from rec where id = 1", 3));
    ASSERT_EQ(m_db.SetValue(c.field, c.text, 3), 1);
    if (*c.variant) EXPECT_EQ(std::string(m_db.GetValueString(c.field, 3)), c.variant);
  }
  // The kinds themselves, by the types the record set gives the fields.
  adodb::Connection conn;
  conn.Open("Data Source=" + CString(m_path.c_str()));
  adodb::Recordset rs;
  rs.Open("select * from rec", &conn);
  for (const auto& c : cases) {
    _variant_t v;
    ASSERT_TRUE(
        CAdoDatabase::TextToFieldValue(rs.GetFields().GetItem(_variant_t(c.field)).GetType(), c.text, v));
    EXPECT_EQ(v.vt, c.vt) << c.field << " " << c.text;
  }
  _variant_t big;
  ASSERT_TRUE(CAdoDatabase::TextToFieldValue(adodb::adBigInt, "9007199254740993", big));
  EXPECT_EQ(big.llVal, 9007199254740993LL);
  _variant_t num;
  ASSERT_TRUE(CAdoDatabase::TextToFieldValue(adodb::adNumeric, "-1.25", num));
  EXPECT_EQ(num.decVal.scale, 2);
  EXPECT_EQ(num.decVal.sign, DECIMAL_NEG);
  EXPECT_EQ(num.decVal.Lo64, 125u);
  _variant_t cy;
  ASSERT_TRUE(CAdoDatabase::TextToFieldValue(adodb::adCurrency, "12.5", cy));
  EXPECT_EQ(cy.cyVal.int64, 125000);
  _variant_t none;
  EXPECT_FALSE(CAdoDatabase::TextToFieldValue(adodb::adDecimal, "1", none));
  EXPECT_FALSE(CAdoDatabase::TextToFieldValue(adodb::adNumeric, "1." + std::string(30, '1'), none));
  // A type without a conversion: nothing is stored.
  EXPECT_EQ(m_db.SetValue("shape", "1.5", 3), 0);
  EXPECT_EQ(m_db.Update(3), 1);
  EXPECT_EQ(Sqlite3(m_path, "select quote(shape) from rec where id = 1"), "NULL");
}

TEST_F(QuireRecordsTest, AddnewAddsARowThatCountsAndIsSavedByUpdate) {
  ASSERT_TRUE(m_db.RunSQL("select id, name, i from rec", -1));
  EXPECT_EQ(m_db.GetRecordCount(-1), 1);
  EXPECT_EQ(m_db.Addnew(-1), 1);
  EXPECT_EQ(m_db.GetRecordCount(-1), 2);
  EXPECT_EQ(m_db.SetValue("name", "second", -1), 1);
  EXPECT_EQ(m_db.SetValue("i", "42", -1), 1);
  EXPECT_EQ(Sqlite3(m_path, "select count(*) from rec"), "1");
  EXPECT_EQ(m_db.Update(-1), 1);
  EXPECT_EQ(Sqlite3(m_path, "select id, name, i from rec order by id"), "1|first|\n2|second|42");
  EXPECT_EQ(std::string(m_db.GetValueString("id", -1)), "2");
  EXPECT_EQ(m_db.MoveFirst(-1), 1);
  EXPECT_EQ(std::string(m_db.GetValueString("name", -1)), "first");
  // A slot's pending row is dropped by the next RunSQL into it, which says so.
  EXPECT_EQ(m_db.Addnew(-1), 1);
  EXPECT_EQ(m_db.SetValue("name", "dropped", -1), 1);
  ASSERT_TRUE(m_db.RunSQL("select id from rec", -1));
  EXPECT_NE(std::string(m_db.GetLastErrorDesc()).find("pending record"), std::string::npos);
  EXPECT_EQ(Sqlite3(m_path, "select count(*) from rec"), "2");
}

TEST_F(QuireRecordsTest, FailuresLeaveTheirTextsAndCodes) {
  ASSERT_TRUE(m_db.RunSQL("select id, name from rec", 5));
  // An unknown field: ADO's "item not found", not an interface code.
  EXPECT_EQ(m_db.SetValue("nosuch", "v", 5), 0);
  EXPECT_EQ(
      std::string(m_db.GetLastErrorDesc()),
      "SetValue()\nErrorMessage:Unknown error 0x800A0CC1\nDescription:Item cannot be found in the collection "
      "corresponding to the requested name or ordinal.\nFieldName:nosuch");
  EXPECT_EQ(m_db.GetLastErrorCode(), 0);
  EXPECT_EQ(Sqlite3(m_path, "select name from rec"), "first");

  // A select over more than one table cannot be written.
  Exec(m_path, "create table other (rid integer); insert into other values (1);");
  ASSERT_TRUE(m_db.RunSQL("select rec.name, other.rid from rec, other where rec.id = other.rid", 6));
  EXPECT_EQ(m_db.Addnew(6), 0);
  EXPECT_EQ(std::string(m_db.GetLastErrorDesc()),
            "Addnew()\nErrorMessage:Unknown error 0x800A0CB3\nDescription:Current Recordset does not support "
            "updating. This may be a limitation of the provider, or of the selected locktype.");
  EXPECT_EQ(m_db.SetValue("name", "v", 6), 0);
  EXPECT_EQ(m_db.Update(6), 0);

  // A refused write: the row stays pending, the file as it was, the provider's message kept.
  ASSERT_TRUE(m_db.RunSQL("select id, name from rec", 5));
  EXPECT_EQ(m_db.SetValue("id", "7", 5), 1);
  EXPECT_EQ(m_db.Addnew(5), 1);  // saves the change of id first
  EXPECT_EQ(m_db.SetValue("id", "7", 5), 1);
  EXPECT_EQ(m_db.Update(5), 0);
  EXPECT_EQ(std::string(m_db.GetLastErrorDesc()).rfind("Update()\nErrorMessage:IDispatch error #3119\n", 0),
            0u)
      << m_db.GetLastErrorDesc().GetString();
  EXPECT_EQ(m_db.GetLastErrorCode(), 0xE2F - 0x200);
  EXPECT_EQ(Sqlite3(m_path, "select id, name from rec"), "7|first");

  // GetRecordCount and MoveFirst leave the code as it was; index 100 and a closed database give
  // each nothing value.
  EXPECT_EQ(m_db.GetRecordCount(100), -1);
  EXPECT_EQ(m_db.MoveFirst(100), 0);
  EXPECT_EQ(m_db.SetValue("name", "v", 100), 0);
  EXPECT_EQ(m_db.Addnew(100), 0);
  EXPECT_EQ(m_db.Update(100), 0);
  EXPECT_EQ(m_db.GetRecordCount(42), -1);  // empty slot
  EXPECT_EQ(m_db.GetLastErrorCode(), 0xE2F - 0x200);
  m_db.CloseDB();
  EXPECT_EQ(m_db.GetRecordCount(5), -1);
  EXPECT_EQ(m_db.MoveFirst(5), 0);
  EXPECT_EQ(m_db.SetValue("name", "v", 5), 0);
  EXPECT_EQ(m_db.Addnew(5), 0);
  EXPECT_EQ(m_db.Update(5), 0);
}

class QuireWebRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_previous = fs::current_path();
    fs::current_path(m_temp.path());
    Exec(m_temp / "service.db",
         "create table rec (id integer, name text); insert into rec values (1, 'a'), (2, 'b');");
    fs::create_directory(m_temp / "canned");
    fs::create_directory(m_temp / "c");
    base::SetDriveRoot(m_temp.path());
    m_service = std::make_unique<suitetest::LoopbackServerProcess>([&](const std::string& port) {
      return std::vector<std::string>{"/usr/bin/python3", WEB_DB_SERVICE,        port,
                                      "TemplateWebKey",   m_temp / "service.db", m_temp / "record.jsonl",
                                      m_temp / "canned"};
    });
    ASSERT_TRUE(m_service->Listening());
    CString url;
    url.Format("http://127.0.0.1:%d/db/TemplateService.asmx", int(m_service->Port()));
    ASSERT_TRUE(m_db.OpenWebDB(url, "li", "secret"));
  }
  void TearDown() override {
    base::SetDriveRoot("");
    fs::current_path(m_previous);
  }

  suitetest::TempFolder m_temp{"quire-web-records"};
  fs::path m_previous;
  std::unique_ptr<suitetest::LoopbackServerProcess> m_service;
  CAdoDatabase m_db;
};

TEST_F(QuireWebRecordsTest, MoveFirstAnswersTheEndOfRowsTestAndWritesFindNoRecordSet) {
  ASSERT_TRUE(m_db.RunSQL("select id, name from rec order by id", 2));
  EXPECT_EQ(m_db.GetRecordCount(2), 2);
  EXPECT_EQ(std::string(m_db.GetValueString("name", 2)), "");  // not on a row before the test
  EXPECT_EQ(m_db.GetIsEof(2), 0);
  m_db.MoveNext(2);
  EXPECT_EQ(std::string(m_db.GetValueString("name", 2)), "b");
  EXPECT_EQ(m_db.MoveFirst(2), 0);  // on the first row again
  EXPECT_EQ(std::string(m_db.GetValueString("name", 2)), "a");
  ASSERT_TRUE(m_db.RunSQL("select id from rec where id > 5", -1));
  EXPECT_EQ(m_db.GetRecordCount(-1), 0);
  EXPECT_EQ(m_db.MoveFirst(-1), 1);  // no row
  EXPECT_EQ(m_db.MoveFirst(7), 0);   // empty slot
  EXPECT_EQ(m_db.GetRecordCount(7), -1);
  EXPECT_EQ(m_db.GetRecordCount(100), -1);
  EXPECT_EQ(m_db.MoveFirst(100), 0);
  EXPECT_EQ(m_db.SetValue("name", "c", 2), 0);
  EXPECT_EQ(m_db.Addnew(2), 0);
  EXPECT_EQ(m_db.Update(2), 0);
  EXPECT_EQ(Sqlite3(m_temp / "service.db", "select count(*) from rec"), "2");
}

}  // namespace
