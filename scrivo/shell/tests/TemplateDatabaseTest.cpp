// CAdoDatabase on a database file: the template panel's queries on the sample template database,
// hostile search words, the value texts and the failure texts.
#include <shell/AdoDatabase.h>
#include <shell/TemplateQuery.h>

#include <com/OleVariant.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <testing/Files.h>
#include <testing/TempFolder.h>

namespace fs = std::filesystem;

namespace {

// Runs the statements TemplateQuery builds through CAdoDatabase on a private copy of the sample
// database, and checks rows, order and failure texts. SetUp copies and opens the file; Rows runs a
// query in the default slot and walks the cursor to its end, and Set gathers the same values for
// comparison without order. Results live in numbered slots of the one m_db, so a test that needs
// two results at a time gives them different slots. The last test needs no database: it feeds
// hand-made variants to ValueToString.
class TemplateDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A copy, so that a test that went wrong cannot spoil the file for the others.
    fs::copy_file(SAMPLE_TEMPLATE_DB, m_path);
    // A fatal failure in SetUp keeps the test body from running, so no test works on a database
    // that did not open.
    ASSERT_TRUE(m_db.OpenAccess(m_path.c_str(), "tp")) << m_db.GetLastErrorDesc().GetString();
  }

  // The values of one field over the rows of a query in the default slot.
  std::vector<std::string> Rows(const stTemplateQuery& q, const char* field = "desc_name") {
    // A failed query would come back as an empty list and equal an expected Names{}; this check
    // tells "no rows" from "bad statement".
    EXPECT_TRUE(m_db.RunSQL(q.strSQL, q.arrParams, -1)) << m_db.GetLastErrorDesc().GetString();
    std::vector<std::string> out;
    // GetIsEof gives 0 on a row, -1 past the last row and 1 for a slot without a result, so any
    // value but 0 ends the walk. The guard bounds the loop should the cursor stop advancing.
    for (int guard = 0; !m_db.GetIsEof(-1) && guard < 1000; ++guard) {
      out.push_back(m_db.GetValueString(field, -1).GetString());
      m_db.MoveNext(-1);
    }
    return out;
  }
  std::set<std::string> Set(const stTemplateQuery& q, const char* field) {
    std::vector<std::string> rows = Rows(q, field);
    return std::set<std::string>(rows.begin(), rows.end());
  }

  // The order of these members matters: m_path is built from m_temp, and m_db is destroyed first,
  // while the folder object still exists.
  suitetest::TempFolder m_temp{"shell-templates"};
  std::string m_path = m_temp / "LemLib.Dll";
  CAdoDatabase m_db;
};

using Names = std::vector<std::string>;
// li has no top-level template of his own in the subclass used most here ({FALSE, "li"} lists
// nothing there), so this owner shows the public ones.
const stTemplateOwner kPublicLi{TRUE, "li"};

TEST_F(TemplateDatabaseTest, ClassesAndSubclassesAreListedOnce) {
  EXPECT_EQ(Set(TemplateQuery::ExamClasses(), "exam_class"), (std::set<std::string>{"超声", "CT", "放射"}));
  EXPECT_EQ(Set(TemplateQuery::ExamSubClasses("超声"), "exam_sub_class"),
            (std::set<std::string>{"常规超声", "心脏超声"}));
  // An unknown class is no error: the statement runs and gives no rows.
  EXPECT_EQ(Rows(TemplateQuery::ExamSubClasses("没有"), "exam_sub_class"), Names{});
}

TEST_F(TemplateDatabaseTest, TopLevelRowsFollowTheOwnerConditionInJetOrder) {
  // ASCII before Chinese, Chinese in pinyin order, letters without case.
  struct Case {
    // TRUE adds the public templates to the user's own, FALSE leaves the user's own alone. So li
    // gets the six public ones, zhang those six and 甲状腺结节, and zhang with FALSE just that one.
    stTemplateOwner owner;
    Names names;
  } cases[] = {
      {{TRUE, "li"}, {"B_超测量", "O'Brien征", "胆囊正常", "肝脏", "颈动脉50%狭窄", "肾脏"}},
      {{TRUE, "zhang"}, {"B_超测量", "O'Brien征", "胆囊正常", "肝脏", "甲状腺结节", "颈动脉50%狭窄", "肾脏"}},
      // Owner "01" is nobody's public template: only its owner sees it at the top level.
      {{TRUE, "01"}, {"B_超测量", "O'Brien征", "胆囊正常", "肝脏", "颈动脉50%狭窄", "乳腺增生", "肾脏"}},
      {{FALSE, "zhang"}, {"甲状腺结节"}},
      {{FALSE, "li"}, {}},
  };
  // Rows returns a vector, so the comparison covers the order of the names as well as the names.
  for (const Case& c : cases)
    EXPECT_EQ(Rows(TemplateQuery::TopLevel("超声", "常规超声", c.owner)), c.names)
        << c.owner.strUser.GetString();
  EXPECT_EQ(Rows(TemplateQuery::TopLevel("超声", "心脏超声", kPublicLi)), (Names{"二尖瓣狭窄", "心脏正常"}));
}

TEST_F(TemplateDatabaseTest, ResultsCarryEveryColumnByName) {
  // Slot 7 instead of the default one, so that the Rows call at the end, which uses the default
  // slot, works beside it. The text and the values come from two calls with the same arguments,
  // which keeps the placeholders and values matched.
  ASSERT_TRUE(m_db.RunSQL(TemplateQuery::TopLevel("超声", "常规超声", kPublicLi).strSQL,
                          TemplateQuery::TopLevel("超声", "常规超声", kPublicLi).arrParams, 7));
  const char* columns[] = {"exam_class",     "exam_sub_class", "desc_item", "item_index",  "desc_name",
                           "owner",          "is_abnormal",    "exam_para", "description", "impression",
                           "recommendation", "input_code",     "limits"};
  ASSERT_EQ(m_db.GetFieldCount(7), 13);
  for (int i = 0; i < 13; ++i) EXPECT_EQ(m_db.GetFieldName(i, 7), columns[i]);
  // Valid indexes are 0 to 12; one past the end gives an empty name.
  EXPECT_EQ(m_db.GetFieldName(13, 7), "");
  // The cursor stands on the first row after RunSQL, B_超测量 in the order checked above. Field names
  // are matched without case.
  EXPECT_EQ(m_db.GetValueString("DESC_ITEM", 7), "F01");
  EXPECT_EQ(m_db.GetValueString("Is_Abnormal", 7), "2");
  // The other slots are their own.
  EXPECT_EQ(m_db.GetFieldCount(8), -1);
  EXPECT_EQ(m_db.GetIsEof(8), 1);
  EXPECT_EQ(Rows(TemplateQuery::Template("超声", "常规超声", "D01"), "limits"), Names{"结构化"});
}

TEST_F(TemplateDatabaseTest, ChildrenOfADirectory) {
  struct Case {
    // The flag works as at the top level: three public children for li, the same three and 肝硬化 for
    // zhang, and 肝硬化 alone with FALSE.
    stTemplateOwner owner;
    Names names;
  } cases[] = {
      // "01" begins with "0": public among children.
      {{TRUE, "li"}, {"肝囊肿", "肝血管瘤", "脂肪肝"}},
      {{TRUE, "zhang"}, {"肝囊肿", "肝血管瘤", "肝硬化", "脂肪肝"}},
      {{FALSE, "zhang"}, {"肝硬化"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Rows(TemplateQuery::Children("超声", "常规超声", "A01", c.owner)), c.names)
        << c.owner.strUser.GetString();
  // Looked up in the given subclass only.
  EXPECT_EQ(Rows(TemplateQuery::Children("超声", "心脏超声", "A01", kPublicLi)), Names{});
}

TEST_F(TemplateDatabaseTest, SearchByExamItemsListsATemplateOncePerLinkedItem) {
  // The list is split at ";". 胆囊 brings one row, while 心脏正常 is linked to both 心脏 and 心脏彩超 and so
  // comes twice; a query that removed repeats would give two rows instead of three.
  EXPECT_EQ(Rows(TemplateQuery::ByExamItems("超声", "胆囊;心脏;心脏彩超", kPublicLi)),
            (Names{"胆囊正常", "心脏正常", "心脏正常"}));
  // The template linked to 甲状腺 is zhang's own, so the owner condition hides it from li and shows
  // it to zhang.
  EXPECT_EQ(Rows(TemplateQuery::ByExamItems("超声", "甲状腺", kPublicLi)), Names{});
  EXPECT_EQ(Rows(TemplateQuery::ByExamItems("超声", "甲状腺", {TRUE, "zhang"})), Names{"甲状腺结节"});
  // The items exist, but not for a template of class CT.
  EXPECT_EQ(Rows(TemplateQuery::ByExamItems("CT", "胆囊;心脏", kPublicLi)), Names{});
}

TEST_F(TemplateDatabaseTest, SearchByTextLooksInThreeColumnsOfEverySubclass) {
  struct Case {
    const char* key;
    Names names;
  } cases[] = {
      {"狭窄", {"二尖瓣狭窄", "颈动脉50%狭窄"}},  // name and description, two subclasses
      {"衰减", {}},                               // only in a child's description
      {"胆囊未见", {"胆囊正常"}},                 // impression
      {"o'brien", {"O'Brien征"}},                 // without case
  };
  for (const Case& c : cases)
    EXPECT_EQ(Rows(TemplateQuery::ByText("超声", c.key, kPublicLi)), c.names) << c.key;
}

// The rows of the table, all columns, for telling that nothing changed.
std::string Dump(CAdoDatabase& db) {
  std::string all;
  // The fixed order makes two dumps comparable. Slot 99 is the highest one, as index 100 is
  // refused, and leaves the default slot to Rows.
  EXPECT_TRUE(db.RunSQL("select * from exam_report_pattern order by desc_item", 99));
  int columns = db.GetFieldCount(99);
  for (int guard = 0; !db.GetIsEof(99) && guard < 1000; ++guard) {
    // A null field reads as an empty text, so the dump shows null and empty alike.
    for (int c = 0; c < columns; ++c) all += std::string(db.GetValueString(db.GetFieldName(c, 99), 99)) + "|";
    all += "\n";
    db.MoveNext(99);
  }
  return all;
}

TEST_F(TemplateDatabaseTest, HostileSearchWordsFindOnlyLiteralMatchesAndChangeNothing) {
  std::string before = Dump(m_db);
  // Two failed dumps would both be empty and compare equal at the end, so the first one must hold
  // rows.
  ASSERT_FALSE(before.empty());
  struct Case {
    // Each key would do more if it reached the statement as syntax: "%" and "_" are LIKE wildcards
    // that would match other names too, and a quote would end the string literal. The expected
    // names hold the key as plain characters.
    const char* key;
    Names names;
  } cases[] = {
      {"%", {"颈动脉50%狭窄"}},
      {"50%", {"颈动脉50%狭窄"}},
      {"_", {"B_超测量"}},
      {"'", {"O'Brien征"}},
      {"''", {}},
      {"[", {}},
      {"[!a]", {}},
      {"' or '1'='1", {}},
      {"%' or owner like '%", {}},
      {"x'); delete from exam_report_pattern; --", {}},
      {"'; drop table template_vs_item; select '", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Rows(TemplateQuery::ByText("超声", c.key, kPublicLi)), c.names) << c.key;
    // A ";" in the key just splits it into several item names, none of which exists.
    EXPECT_EQ(Rows(TemplateQuery::ByExamItems("超声", c.key, kPublicLi)), Names{}) << c.key;
    EXPECT_EQ(Rows(TemplateQuery::TopLevel(c.key, "常规超声", kPublicLi)), Names{}) << c.key;
    // The key is the user name here. An unknown user still sees the six public templates, the same
    // number as li; a seventh would mean that the owner condition had been widened.
    EXPECT_EQ(Rows(TemplateQuery::TopLevel("超声", "常规超声", {TRUE, c.key})).size(), 6u) << c.key;
    // The key stands for both the parent and the owner, and with FALSE no public child may slip
    // in.
    EXPECT_EQ(Rows(TemplateQuery::Children("超声", "常规超声", c.key, {FALSE, c.key})), Names{}) << c.key;
  }
  EXPECT_EQ(Dump(m_db), before);
  // The dump covers the template table's rows; this asks that the subclass list still answers with
  // its two entries.
  EXPECT_EQ(Set(TemplateQuery::ExamSubClasses("超声"), "exam_sub_class").size(), 2u);
}

TEST_F(TemplateDatabaseTest, SlotsAndBlankSql) {
  // Blanks count as empty. The text has no "RunSQL()" head, unlike the failures that come back
  // from running a statement.
  EXPECT_FALSE(m_db.RunSQL("   ", -1));
  EXPECT_EQ(m_db.GetLastErrorDesc(), "SQL clause is empty");
  // Puts a row into the default slot, so that the refused call with index 100 has something it
  // could wrongly replace.
  ASSERT_TRUE(m_db.RunSQL("select desc_item from exam_report_pattern where desc_item = 'B01'", -1));
  // Index 100 touches nothing; -5 is the default slot as -1 is.
  EXPECT_FALSE(m_db.RunSQL("select desc_item from exam_report_pattern where desc_item = 'C01'", 100));
  EXPECT_EQ(m_db.GetValueString("desc_item", -5), "B01");
  // Reading through an index out of range looks like reading an empty slot: end of file 1, field
  // count -1, empty value.
  EXPECT_EQ(m_db.GetIsEof(100), 1);
  EXPECT_FALSE(m_db.MoveNext(100));
  EXPECT_EQ(m_db.GetFieldCount(100), -1);
  EXPECT_EQ(m_db.GetValueString("desc_item", 100), "");
  EXPECT_EQ(m_db.GetIsEof(-1), 0);
  // The result has one row. The first MoveNext succeeds although it leaves that row, and only the
  // next one, from past the end, fails.
  EXPECT_TRUE(m_db.MoveNext(-1));
  EXPECT_EQ(m_db.GetIsEof(-1), -1) << "the record set's own end-of-file value";
  EXPECT_FALSE(m_db.MoveNext(-1));
  // A position of 0 means that the text starts this way; the description after it is left open.
  EXPECT_EQ(m_db.GetLastErrorDesc().Find("MoveNext()\nErrorMessage:Unknown error 0x800A0BCD\nDescription:"),
            0);
  // A bound statement with the wrong number of values is refused like bad SQL.
  EXPECT_FALSE(
      m_db.RunSQL("select * from exam_report_pattern where desc_item = ?", std::vector<CString>{}, 3));
  EXPECT_EQ(m_db.GetFieldCount(3), -1);
}

TEST_F(TemplateDatabaseTest, FailureTexts) {
  // The failure text is built from the method's name, the error message, the description and, on
  // the last line, the statement itself.
  EXPECT_FALSE(m_db.RunSQL("selec * from exam_report_pattern", 2));
  EXPECT_EQ(m_db.GetLastErrorDesc(),
            "RunSQL()\nErrorMessage:IDispatch error #3092\nDescription:near \"selec\": syntax error\n"
            "selec * from exam_report_pattern");
  EXPECT_EQ(m_db.GetFieldCount(2), -1) << "the slot is emptied";
  // A slot emptied by a failure takes the next result as usual.
  ASSERT_TRUE(m_db.RunSQL("select desc_item from exam_report_pattern", 2));
  // An unknown field also reads as an empty text, so the error text, which ends with the field's
  // name, is what tells it from an empty value.
  EXPECT_EQ(m_db.GetValueString("nope", 2), "");
  EXPECT_EQ(
      m_db.GetLastErrorDesc(),
      "GetValueString()\nErrorMessage:Unknown error 0x800A0CC1\nDescription:Item cannot be found in the "
      "collection corresponding to the requested name or ordinal.\nFieldName:nope");
  // A null value is not a failed query: the row is there, the value reads as empty, and the error
  // is the bare "Unknown Type!" without method or field name.
  EXPECT_TRUE(m_db.RunSQL("select null as n", 2));
  EXPECT_EQ(m_db.GetValueString("n", 2), "");
  EXPECT_EQ(m_db.GetLastErrorDesc(), "Unknown Type!");

  // A log stream the owner attached gets each RunSQL failure.
  FILE* log = tmpfile();
  m_db.m_pLogStream = log;
  EXPECT_FALSE(m_db.RunSQL("select * from nowhere", 2));
  // Detached before fclose, so that m_db holds no pointer to a closed stream.
  m_db.m_pLogStream = nullptr;
  // C requires a repositioning call between writing to a stream and reading from it.
  rewind(log);
  char buf[512] = {0};
  // One byte less than the buffer, which is zero-filled, so the text stays terminated.
  fread(buf, 1, sizeof buf - 1, log);
  fclose(log);
  std::string logged = buf;
  EXPECT_EQ(logged.front(), '[');
  EXPECT_NE(logged.find("]\nRunSQL()\nErrorMessage:"), std::string::npos) << logged;
  // An entry ends with the failed statement and a dashed line that parts it from the next one.
  EXPECT_NE(logged.find("no such table: nowhere\nselect * from nowhere\n---------------------------\n"),
            std::string::npos)
      << logged;

  CAdoDatabase other;
  std::string missing = m_temp / "missing.dll";
  EXPECT_FALSE(other.OpenAccess(missing.c_str(), "tp"));
  EXPECT_EQ(other.GetLastErrorDesc(),
            "OpenAccess()\nErrorMessage:Unspecified error\nDescription:Could not find file '" +
                CString(missing.c_str()) + "'.");
  EXPECT_FALSE(other.IsOpen());
  // After a failed open the object behaves as one never opened: statements fail and the default
  // slot reads as end of file.
  EXPECT_FALSE(other.RunSQL("select 1", -1));
  EXPECT_EQ(other.GetIsEof(-1), 1);
  // Opening must not create the file it could not find.
  EXPECT_FALSE(fs::exists(missing));
}

TEST_F(TemplateDatabaseTest, OpenCloseAndReopen) {
  EXPECT_TRUE(m_db.IsOpen());
  m_db.CloseDB();
  EXPECT_FALSE(m_db.IsOpen());
  EXPECT_FALSE(m_db.RunSQL("select 1 as x", -1));
  // A password, a path with ";" and blanks: all reach the connection intact.
  std::string odd = m_temp / "a;b c.dll";
  fs::copy_file(m_path, odd);
  ASSERT_TRUE(m_db.OpenAccess(odd.c_str(), "p;w\"d")) << m_db.GetLastErrorDesc().GetString();
  // Rows from the copy show that the reopened object is usable, not just marked open.
  EXPECT_EQ(Rows(TemplateQuery::TopLevel("CT", "头部CT", kPublicLi)), (Names{"脑梗死", "头颅平扫正常"}));
  m_db.Uninit();
  EXPECT_FALSE(m_db.IsOpen());
  // A second Uninit on an object already closed must simply return.
  m_db.Uninit();
}

TEST(AdoValueTextTest, EachKindAsThePanelReadsIt) {
  CString error;
  // The error is cleared before each conversion, so a later check of it speaks of the last value
  // alone.
  auto text = [&](const VARIANT& v) {
    error.Empty();
    return std::string(CAdoDatabase::ValueToString(v, error));
  };
  // One variant serves all cases with its type tag set by hand; none of the kinds used owns
  // memory, so overwriting leaks nothing.
  _variant_t v;
  v.vt = VT_I2, v.iVal = -3;
  EXPECT_EQ(text(v), "-3");
  // VARIANT_TRUE is -1, and a boolean is written as that number.
  v.vt = VT_BOOL, v.boolVal = VARIANT_TRUE;
  EXPECT_EQ(text(v), "-1");
  v.vt = VT_UI1, v.bVal = 200;
  EXPECT_EQ(text(v), "200");
  v.vt = VT_I4, v.lVal = 123456;
  EXPECT_EQ(text(v), "123456");
  v.vt = VT_R4, v.fltVal = 1.5f;
  EXPECT_EQ(text(v), "1.500000");
  v.vt = VT_R8, v.dblVal = 2.25;
  EXPECT_EQ(text(v), "2.250000");
  // Currency is an integer count of ten-thousandths: 125000 / 10000 gives 12.5000, with all four
  // decimals kept.
  v.vt = VT_CY, v.cyVal.int64 = 125000;
  EXPECT_EQ(text(v), "12.5000");
  v.vt = VT_CY, v.cyVal.int64 = -15000;
  EXPECT_EQ(text(v), "-1.5000");
  DECIMAL dec{};
  // The value is Lo64 divided by ten to the power of scale, with the sign held apart: 1234567 with
  // scale 3 is 1234.567.
  dec.scale = 3, dec.Lo64 = 1234567, dec.sign = DECIMAL_NEG;
  // DECIMAL overlays the whole variant including its type tag, so vt has to be set after decVal;
  // the other way round the copy would wipe it.
  v.decVal = dec, v.vt = VT_DECIMAL;
  EXPECT_EQ(text(v), "-1234.567");
  // Larger than 32 bits can hold, so a conversion that read the low half alone would show here.
  dec.scale = 0, dec.sign = 0, dec.Lo64 = 5000000000ULL;
  v.decVal = dec, v.vt = VT_DECIMAL;
  EXPECT_EQ(text(v), "5000000000");
  // Fewer digits than the scale: 5 with scale 4 needs zeros filled in before it, and one before
  // the point.
  dec.scale = 4, dec.Lo64 = 5;
  v.decVal = dec, v.vt = VT_DECIMAL;
  EXPECT_EQ(text(v), "0.0005");
  v.vt = VT_DATE, v.date = COleDateTime(2024, 3, 5, 7, 8, 9).m_dt;
  EXPECT_EQ(text(v), "2024-03-05 07:08:09");
  // Date zero counts as no date: empty text and, unlike null below, no error.
  v.vt = VT_DATE, v.date = 0;
  EXPECT_EQ(text(v), "");
  EXPECT_EQ(error, "");
  v.vt = VT_NULL;
  EXPECT_EQ(text(v), "");
  EXPECT_EQ(error, "Unknown Type!");
  v.vt = VT_EMPTY;
  EXPECT_EQ(text(v), "");
  EXPECT_EQ(error, "Unknown Type!");
}

}  // namespace
