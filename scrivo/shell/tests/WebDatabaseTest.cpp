// CAdoDatabase in web mode against a web database service of the tests (web_db_service.py) on
// loopback: the form post, the scrambled parameter document, the answer walked as rows, and the
// failures (an answer that is no XML, an empty one, a service that never answers).
#include <shell/AdoDatabase.h>

#include <base/CodePage.h>
#include <base/Path.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <testing/ProgramCopy.h>
#include <testing/Files.h>
#include <testing/LoopbackServer.h>
#include <testing/TempFolder.h>

namespace fs = std::filesystem;

namespace {

// The service receives this key on its command line and reads the scrambled parameter documents
// back with it, so the tests see plain SQL in the record.
const char kKey[] = "TemplateWebKey";

// Every test gets its own temporary folder and its own service process. Members are destroyed in
// reverse order, so m_db goes first, then the service, and m_temp last, after the process that
// writes into it.
class WebDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Kept before the switch, because TearDown has to return there.
    m_previous = fs::current_path();
    fs::current_path(m_temp.path());
    // Codex lies beside the test program, where the loader finds it as the program does.
    fs::copy_file(SAMPLE_TEMPLATE_DB, m_temp / "service.db");
    fs::create_directory(m_temp / "canned");
    // Stands for drive C under the drive root set below; the log test reads c/adodb.log from it.
    fs::create_directory(m_temp / "c");
    base::SetDriveRoot(m_temp.path());
    // The helper hands in the port, and the rest of the command line is built around it: script,
    // port, key, database, record file and folder of canned answers.
    m_service = std::make_unique<suitetest::LoopbackServerProcess>([&](const std::string& port) {
      return std::vector<std::string>{
          "/usr/bin/python3",      WEB_DB_SERVICE,   port, kKey, m_temp / "service.db",
          m_temp / "record.jsonl", m_temp / "canned"};
    });
    // A fatal failure here makes gtest skip the test body, while TearDown still runs.
    ASSERT_TRUE(m_service->Listening());
  }
  void TearDown() override {
    // The working directory belongs to the whole process, so it and the drive root are put back
    // before the next test, and before m_temp is destroyed.
    base::SetDriveRoot("");
    fs::current_path(m_previous);
  }

  // The path comes without a leading slash, since the format supplies it. The cast to int matches
  // %d in the variable argument list.
  CString Url(const char* path) {
    CString url;
    url.Format("http://127.0.0.1:%d/%s", int(m_service->Port()), path);
    return url;
  }
  // Stores the answer that a query to Url("canned/<name>") gets back.
  void Can(const char* name, const std::string& answer) {
    suitetest::WriteFile(m_temp / (std::string("canned/") + name), answer);
  }
  // The lines the service recorded, one request each.
  std::vector<std::string> Records() {
    std::vector<std::string> lines;
    std::string all = suitetest::ReadFile(m_temp / "record.jsonl");
    size_t begin = 0, end;
    // Only lines ended by a newline count: "a\nb\nc" gives a and b. The file is read anew on each
    // call, so later calls see later requests.
    while ((end = all.find('\n', begin)) != std::string::npos) {
      lines.push_back(all.substr(begin, end - begin));
      begin = end + 1;
    }
    return lines;
  }

  suitetest::TempFolder m_temp{"shell-webdb"};
  fs::path m_previous;
  std::unique_ptr<suitetest::LoopbackServerProcess> m_service;
  CAdoDatabase m_db;
};

TEST_F(WebDatabaseTest, QueriesGoOutScrambledAndTheAnswerIsWalkedAsRows) {
  ASSERT_TRUE(m_db.OpenWebDB(Url("db/TemplateService.asmx"), "li", "secret"));
  EXPECT_TRUE(m_db.IsOpen());
  // The leading blanks are deliberate: the record checked below has the statement without them.
  // The 4 is the result slot that all the following calls name.
  ASSERT_TRUE(
      m_db.RunSQL("  select desc_item, desc_name from exam_report_pattern where exam_class = '超声' and "
                  "exam_sub_class = '心脏超声' order by desc_item",
                  4))
      << m_db.GetLastErrorDesc().GetString();
  ASSERT_EQ(m_db.GetFieldCount(4), 2);
  EXPECT_EQ(m_db.GetFieldName(0, 4), "desc_item");
  EXPECT_EQ(m_db.GetFieldName(1, 4), "desc_name");
  // An index past the last column gives an empty name, not a failure.
  EXPECT_EQ(m_db.GetFieldName(2, 4), "");
  std::vector<std::string> rows;
  // The guard ends the loop after ten rows, so a cursor that never reaches its end fails the
  // comparison below instead of hanging the test.
  for (int guard = 0; !m_db.GetIsEof(4) && guard < 10; ++guard) {
    // Column names are found whatever their case: DESC_ITEM reads desc_item.
    rows.push_back(std::string(m_db.GetValueString("DESC_ITEM", 4)) + " " +
                   m_db.GetValueString("desc_name", 4).GetString());
    m_db.MoveNext(4);
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"H01 心脏正常", "H02 二尖瓣狭窄"}));
  EXPECT_EQ(m_db.GetIsEof(4), 1);

  std::vector<std::string> records = Records();
  // Opening sends one request of its own, the server time with an empty Param; the query is the
  // second.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_NE(records[0].find("\"body\": \"Fun=VqGetServerTime&Param=\""), std::string::npos) << records[0];
  // Base64's "+", "/" and "=" travel encoded; the service read the document back with the key.
  std::string body = records[1].substr(records[1].find("\"body\": \"") + 9);
  body = body.substr(0, body.find('"'));
  EXPECT_EQ(body.rfind("Fun=VqGetDBData&Param=", 0), 0u) << body;
  // The search starts at 22, the length of Fun=VqGetDBData&Param=, because that prefix contains
  // equals signs itself.
  EXPECT_EQ(body.find_first_of("+/=", 22), std::string::npos) << body;
  std::string param = base::AnsiToUtf8(
      "<Param><Key>0</Key><SQL>select desc_item, desc_name from exam_report_pattern where exam_class = "
      "'超声' "
      "and exam_sub_class = '心脏超声' order by desc_item</SQL></Param>");
  EXPECT_NE(records[1].find(param), std::string::npos) << records[1];
}

TEST_F(WebDatabaseTest, StatementsOtherThanSelectAreMarked) {
  ASSERT_TRUE(m_db.OpenWebDB(Url("db/x.asmx"), "li", ""));
  // Record 0 is the request of the opening, so these three statements are records 1 to 3.
  m_db.RunSQL("update template_vs_item set exam_item = 'x' where 1 = 0", 0);
  m_db.RunSQL("  SELECT 1 as a", 0);
  // A tab after the keyword is enough for the statement to be marked like the update: record 3
  // carries SQLType 1, while record 2, in capitals and followed by a blank, does not.
  m_db.RunSQL("select\t1 as a", 0);
  std::vector<std::string> r = Records();
  ASSERT_EQ(r.size(), 4u);
  EXPECT_NE(r[1].find("<SQLType>1</SQLType>"), std::string::npos) << r[1];
  EXPECT_EQ(r[2].find("SQLType"), std::string::npos) << r[2];
  EXPECT_NE(r[2].find("<SQL>SELECT 1 as a</SQL>"), std::string::npos) << r[2];
  EXPECT_NE(r[3].find("<SQLType>1</SQLType>"), std::string::npos) << r[3];
  // A blank statement and slot 100 are both refused before anything is sent, which is why the
  // record still holds four lines at the end.
  EXPECT_FALSE(m_db.RunSQL(" \t ", 0));
  EXPECT_EQ(m_db.GetLastErrorDesc(), "SQL clause is empty");
  EXPECT_FALSE(m_db.RunSQL("select 1", 100));
  EXPECT_EQ(Records().size(), 4u);
}

TEST_F(WebDatabaseTest, ValuesFromUsersReachTheServiceAsQuotedLiterals) {
  ASSERT_TRUE(m_db.OpenWebDB(Url("db/x.asmx"), "li", ""));
  // Each question mark is replaced in order by a quoted value whose inner quotes are doubled, so '
  // or '1'='1 travels as ''' or ''1''=''1'.
  ASSERT_TRUE(m_db.RunSQL("select desc_item from exam_report_pattern where desc_name = ? or desc_name = ?",
                          std::vector<CString>{"O'Brien征", "' or '1'='1"}, -1));
  // Exactly one row must come back. Pasted in undoubled, the second value would make the condition
  // true for every row.
  ASSERT_EQ(m_db.GetIsEof(-1), 0);
  EXPECT_EQ(m_db.GetValueString("desc_item", -1), "G01");
  m_db.MoveNext(-1);
  EXPECT_EQ(m_db.GetIsEof(-1), 1);
  EXPECT_NE(
      Records().back().find(base::AnsiToUtf8("desc_name = 'O''Brien征' or desc_name = ''' or ''1''=''1'")),
      std::string::npos)
      << Records().back();
}

TEST_F(WebDatabaseTest, AnswersOfTheDocumentedForms) {
  Can("two",
      "<Ret RowCount=\"2\"><Column><F N=\"a\"/><F N=\"b\"/></Column><Item a=\"1\" b=\"x\"/>"
      "<Item a=\"2\" b=\"y\"/></Ret>");
  // Here the result element is nested and its names are in lower case, and the second column has
  // an empty name.
  Can("inner",
      "<Answer><ret rowcount=\"1\"><Column><F N=\"a\"/><F N=\"\"/></Column><item a=\"7\"/></ret></Answer>");
  Can("norows", "<Ret><Column><F N=\"a\"/></Column><Item a=\"1\"/></Ret>");
  ASSERT_TRUE(m_db.OpenWebDB(Url("canned/two"), "li", ""));
  ASSERT_TRUE(m_db.RunSQL("select a, b from t", 1));
  EXPECT_EQ(m_db.GetFieldCount(1), 2);
  EXPECT_EQ(m_db.GetFieldName(0, 1), "a");
  EXPECT_EQ(m_db.GetFieldName(1, 1), "b");
  EXPECT_EQ(m_db.GetIsEof(1), 0);
  EXPECT_EQ(m_db.GetValueString("A", 1), "1");
  EXPECT_EQ(m_db.GetValueString("b", 1), "x");
  EXPECT_EQ(m_db.GetValueString("c", 1), "");
  // MoveNext tells whether a row is there after the step: true on reaching the second of two,
  // false on stepping past it, when GetIsEof turns 1.
  EXPECT_TRUE(m_db.MoveNext(1));
  EXPECT_EQ(m_db.GetValueString("b", 1), "y");
  EXPECT_FALSE(m_db.MoveNext(1));
  EXPECT_EQ(m_db.GetIsEof(1), 1);

  ASSERT_TRUE(m_db.OpenWebDB(Url("canned/inner"), "li", ""));
  ASSERT_TRUE(m_db.RunSQL("select a from t", 1));
  EXPECT_EQ(m_db.GetFieldCount(1), 1) << "an empty name is no column";
  EXPECT_EQ(m_db.GetIsEof(1), 0);
  EXPECT_EQ(m_db.GetValueString("a", 1), "7");

  ASSERT_TRUE(m_db.OpenWebDB(Url("canned/norows"), "li", ""));
  ASSERT_TRUE(m_db.RunSQL("select a from t", 1));
  EXPECT_EQ(m_db.GetIsEof(1), 1) << "without RowCount no row is read";
}

TEST_F(WebDatabaseTest, AnswerThatIsNoXmlFailsAndIsKeptInTheLog) {
  Can("bad", "Server Error: <b>oops");
  Can("two", "<Ret RowCount=\"1\"><Column><F N=\"a\"/></Column><Item a=\"1\"/></Ret>");
  Can("empty", "");
  ASSERT_TRUE(m_db.OpenWebDB(Url("canned/two"), "li", ""));
  // Fills slot 5 with a good answer first, so the two failures below can be told apart by what
  // they leave in it.
  ASSERT_TRUE(m_db.RunSQL("select a from t", 5));
  ASSERT_EQ(m_db.GetIsEof(5), 0);
  ASSERT_TRUE(m_db.OpenWebDB(Url("canned/empty"), "li", ""));
  EXPECT_FALSE(m_db.RunSQL("select a from t", 5));
  EXPECT_EQ(m_db.GetLastErrorDesc(), "VqGetDBData Error");
  EXPECT_EQ(m_db.GetValueString("a", 5), "1") << "the slot keeps its answer";
  ASSERT_TRUE(m_db.OpenWebDB(Url("canned/bad"), "li", ""));
  EXPECT_FALSE(m_db.RunSQL("select a from t", 5));
  EXPECT_EQ(m_db.GetLastErrorDesc(), "VqGetDBData Return:Server Error: <b>oops");
  EXPECT_EQ(suitetest::ReadFile(m_temp / "c/adodb.log"), "Server Error: <b>oops");
  // Unlike the empty answer, an unreadable one replaces the slot's contents: no columns and no row
  // remain.
  EXPECT_EQ(m_db.GetIsEof(5), 1);
  EXPECT_EQ(m_db.GetFieldCount(5), 0);
}

TEST_F(WebDatabaseTest, ServiceThatDoesNotAnswerLeavesWebMode) {
  EXPECT_FALSE(m_db.OpenWebDB(Url("silent/x.asmx"), "li", ""));
  EXPECT_FALSE(m_db.IsOpen());
  // With no open connection even a valid statement fails.
  EXPECT_FALSE(m_db.RunSQL("select 1", -1));

  m_db.SetWebTimeout(1000);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(m_db.OpenWebDB(Url("stall/x.asmx"), "li", ""));
  // The limit is far above the timeout set, so a slow machine does not fail the test, but an
  // endless wait does.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_FALSE(m_db.IsOpen());

  CString nobody;
  // A free port has no listener, so the connection is refused. The next two addresses fail on
  // their form: a scheme other than HTTP, and a port above 65535.
  nobody.Format("http://127.0.0.1:%d/x.asmx", int(suitetest::FreeLoopbackPort()));
  EXPECT_FALSE(m_db.OpenWebDB(nobody, "li", ""));
  EXPECT_FALSE(m_db.OpenWebDB("ftp://127.0.0.1/x", "li", ""));
  EXPECT_FALSE(m_db.OpenWebDB("http://127.0.0.1:99999/x", "li", ""));
  // Back to a service that answers: the connection is made anew.
  EXPECT_TRUE(m_db.OpenWebDB(Url("db/x.asmx"), "li", ""));
}

TEST_F(WebDatabaseTest, WithoutTheLibraryTheParameterCannotBeScrambled) {
  // The test program again from a folder without Codex beside it.
  if (!suitetest::RunningFromCopy()) {
    // The copy runs this same test, finds itself in the other folder and goes on below; the first
    // run only checks its exit code and must return, as it has the library beside it.
    EXPECT_EQ(0, suitetest::RunCurrentTestFrom(m_temp / "without-codex"));
    return;
  }
  // Opening still works, because its request carries an empty Param and leaves nothing to
  // scramble.
  ASSERT_TRUE(m_db.OpenWebDB(Url("db/x.asmx"), "li", ""));
  EXPECT_FALSE(m_db.RunSQL("select 1", -1));
  EXPECT_EQ(m_db.GetLastErrorDesc(), "XEncrypt Param Error使用Codex.dll失败，请与开发商联系!");
}

}  // namespace
