// Value expressions of binding names, binding-name splitting, embedded values and the JSON helpers.
#include <editor/ExamExpression.h>

#include <gtest/gtest.h>
#include <json/json.h>
#include <xml/XML_PARSER.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace {

using folio::XML_PARSER;

const char* kExam =
    "<exam>"
    "<exam_master exam_no=\"E1\" name=\"张三\" sex=\"男\" age=\"45\" age_unit=\"岁\" empty=\"\" "
    "Mixed=\"大小写\" loop=\"[loop]\" brace=\"{brace}\"/>"
    "<exam_report description=\"&lt;F main=&quot;肝脏正常&quot; side=&quot;左&quot;/&gt;\" "
    "impression=\"&lt;R&gt;&lt;F key=&quot;子元素&quot;/&gt;&lt;/R&gt;\" raw=\"不是XML\"/>"
    "</exam>";

class ExamExpressionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(doc.Load_XML(kExam));
    OnMaster();
  }
  void OnMaster() {
    doc.Go_to_Root();
    ASSERT_TRUE(doc.Go_to_Child("exam_master", 0));
  }
  XML_PARSER doc;
};

struct ExprCase {
  const char* expr;
  BOOL result;
  const char* out;
};

TEST_F(ExamExpressionTest, EvaluatesTheExpressionTable) {
  const ExprCase cases[] = {
      // plain attributes of the current element, names without case
      {"name", TRUE, "张三"},
      {"NAME", TRUE, "张三"},
      {"mixed", TRUE, "大小写"},
      {"empty", TRUE, ""},
      {"missing", FALSE, ""},
      // another element, and a key into an embedded document
      {"exam_report.raw", TRUE, "不是XML"},
      {"exam_report.description.main", TRUE, "肝脏正常"},
      {"exam_report.description.none", TRUE, "<F main=\"肝脏正常\" side=\"左\"/>"},
      {"exam_report.impression.key", TRUE, "子元素"},
      {"exam_report.raw.key", TRUE, "不是XML"},
      // conditions: the literal stays a literal because no attribute has that name
      {"[sex=男?先生:女士]", TRUE, "先生"},
      {"[sex=女?先生:女士]", TRUE, "女士"},
      {"称呼:[sex=男?先生]", TRUE, "称呼:先生"},
      {"[sex=女?先生]", TRUE, ""},
      // placeholders do not nest: the first "]" ends the placeholder "age=45?[name"
      {"[age=45?[name]:无]", TRUE, "[name:无]"},
      // square placeholders: every occurrence of one placeholder gets the one value
      {"[name]/[name]", TRUE, "张三/张三"},
      {"[name]([age][age_unit])", TRUE, "张三(45岁)"},
      {"[missing]x", TRUE, "x"},
      {"[]", FALSE, ""},
      // brace placeholders: optional segments
      {"{age?}岁", TRUE, "45岁"},
      {"{empty?}岁", TRUE, "岁"},
      {"{empty}岁", TRUE, ""},
      {"{empty?无}岁", TRUE, "无岁"},
      {"exam_master.{age?}岁", TRUE, "45岁"},
      // values that bring back their own placeholder are substituted once
      {"{loop}", TRUE, "[loop]"},
      {"[loop]", TRUE, "[loop]"},
      {"{brace}!", TRUE, ""},  // the text came back to what it was: no value
      // plain text without placeholders
      {"literal", FALSE, ""},
  };
  for (const ExprCase& c : cases) {
    OnMaster();
    CString out = "before";
    BOOL result = EvalExamExpression(&doc, c.expr, out);
    EXPECT_EQ(result, c.result) << c.expr;
    EXPECT_EQ(out, CString(c.out)) << c.expr;
    EXPECT_EQ(doc.Get_CurrentName(), "exam_master") << c.expr << ": the cursor is put back";
  }
}

TEST_F(ExamExpressionTest, AMissingElementLeavesTheOutputAndTheCursor) {
  CString out = "kept";
  EXPECT_FALSE(EvalExamExpression(&doc, "exam_none.name", out));
  EXPECT_EQ(out, "kept");
  EXPECT_EQ(doc.Get_CurrentName(), "exam_master");
  EXPECT_FALSE(EvalExamExpression(nullptr, "name", out));
  EXPECT_EQ(out, "kept");
}

TEST_F(ExamExpressionTest, DeepOrSelfFeedingExpressionsEndInBoundedTime) {
  CString deep(std::string(5000, '[') + "name" + std::string(5000, ']'));
  CString out;
  EvalExamExpression(&doc, deep, out);
  // A value holding many copies of a placeholder cannot double the text for ever.
  std::string many;
  for (int i = 0; i < 64; i++) many += "[loop]";
  doc.Set_Attribute("loop", CString(many));
  EXPECT_TRUE(EvalExamExpression(&doc, "[loop][x]", out));
  EXPECT_LE(out.GetLength(), 64 * 64 * 6 + 16);
}

// Two values whose placeholders lead back to each other branch into two evaluations at every
// level of nesting; the whole evaluation is bounded, so it ends (without a value) at once.
TEST(ExamExpressionWork, PlaceholdersLeadingBackToEachOtherEndWithoutAValue) {
  // Shared with the evaluating thread, which outlives the test should it never end.
  auto doc = std::make_shared<XML_PARSER>();
  ASSERT_TRUE(doc->Load_XML("<exam><exam_master a=\"[{a}{b}]\" b=\"[{b}{a}]\" c=\"甲\"/></exam>"));
  doc->Go_to_Root();
  ASSERT_TRUE(doc->Go_to_Child("exam_master", 0));
  auto done = std::make_shared<std::promise<std::pair<BOOL, std::string>>>();
  std::future<std::pair<BOOL, std::string>> result = done->get_future();
  std::thread([doc, done] {
    CString out = "before";
    const BOOL r = EvalExamExpression(doc.get(), "{a}", out);
    done->set_value({r, std::string(out.GetString())});
  }).detach();
  // Far beyond what the bounded work takes even in a sanitized build; without the bound it ran
  // for minutes.
  ASSERT_EQ(result.wait_for(std::chrono::seconds(60)), std::future_status::ready)
      << "the evaluation did not end";
  const auto [r, out] = result.get();
  EXPECT_FALSE(r);
  EXPECT_EQ(out, "");
  // The next evaluation has its own bound.
  CString value;
  EXPECT_TRUE(EvalExamExpression(doc.get(), "[c]", value));
  EXPECT_EQ(value, "甲");
}

// The bound leaves room for what bindings hold: two hundred placeholders in one text.
TEST(ExamExpressionWork, ManyPlaceholdersStillEvaluate) {
  std::string attributes, expr, expected;
  for (int i = 0; i < 200; ++i) {
    attributes += " v" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    expr += "[v" + std::to_string(i) + "],";
    expected += std::to_string(i) + ",";
  }
  XML_PARSER doc;
  ASSERT_TRUE(doc.Load_XML(("<exam><exam_master" + attributes + "/></exam>").c_str()));
  doc.Go_to_Root();
  ASSERT_TRUE(doc.Go_to_Child("exam_master", 0));
  CString out;
  EXPECT_TRUE(EvalExamExpression(&doc, expr.c_str(), out));
  EXPECT_EQ(std::string(out.GetString()), expected);
  // And as a text of optional segments after an element part.
  EXPECT_TRUE(EvalExamExpression(&doc, ("exam_master.x" + expr).c_str(), out));
  EXPECT_EQ(std::string(out.GetString()), "x" + expected);
}

struct SplitCase {
  const char* name;
  BOOL result;
  const char* element;
  const char* attribute;
  const char* key;
  BOOL displayOnly;
};

TEST(SplitItemNameTest, TakesBindingNamesApart) {
  const SplitCase cases[] = {
      {"exam_master.name", TRUE, "exam_master", "name", "", FALSE},
      {"  Exam_Master.Name  ", TRUE, "exam_master", "name", "", FALSE},
      {"exam_report.description>main", TRUE, "exam_report", "description", "main", FALSE},
      {"exam_master.name|", TRUE, "exam_master", "name", "", TRUE},
      {"exam_report.description>Main|", TRUE, "exam_report", "description", "main", TRUE},
      {"exam_master.[Sex=男?先生]", TRUE, "exam_master", "[Sex=男?先生]", "", FALSE},
      {"exam_master.>key", TRUE, "exam_master", ">key", "", FALSE},
      {"a.b.c", TRUE, "a", "b.c", "", FALSE},
      {"nodot", FALSE, "", "", "", FALSE},
      {"nodot|", FALSE, "", "", "", TRUE},
      {"", FALSE, "", "", "", FALSE},
  };
  for (const SplitCase& c : cases) {
    CString element = "x", attribute = "x", key = "x";
    BOOL displayOnly = 7;
    EXPECT_EQ(SplitItemName(c.name, element, attribute, key, displayOnly), c.result) << c.name;
    EXPECT_EQ(element, CString(c.element)) << c.name;
    EXPECT_EQ(attribute, CString(c.attribute)) << c.name;
    EXPECT_EQ(key, CString(c.key)) << c.name;
    EXPECT_EQ(displayOnly, c.displayOnly) << c.name;
  }
}

TEST(GetEmbeddedValueTest, FindsTheKeyOnAnFRootOrAnFChild) {
  CString out = "kept";
  EXPECT_TRUE(GetEmbeddedValue("<F a=\"1\" B=\"二\"/>", "b", out));
  EXPECT_EQ(out, "二");
  EXPECT_TRUE(GetEmbeddedValue("<R x=\"root\"><f a=\"lower\"/><F a=\"upper\"/></R>", "a", out));
  EXPECT_EQ(out, "upper");
  EXPECT_TRUE(GetEmbeddedValue("<R a=\"root\"/>", "a", out));
  EXPECT_EQ(out, "root");
  out = "kept";
  EXPECT_FALSE(GetEmbeddedValue("not xml", "a", out));
  EXPECT_FALSE(GetEmbeddedValue("<F a=\"1\"/>", "missing", out));
  EXPECT_FALSE(GetEmbeddedValue("", "a", out));
  EXPECT_EQ(out, "kept");
}

TEST(JsonHelpersTest, MembersAsTextAndCompactText) {
  Json::Value value;
  ASSERT_TRUE(
      ParseJsonText("// the page's data\n{\"s\":\"报告\",\"t\":true,\"f\":false,\"i\":-7,"
                    "\"big\":12345678901,\"huge\":18446744073709551615,\"frac\":1.5,"
                    "\"arr\":[1],\"obj\":{},\"nul\":null}",
                    value));
  EXPECT_EQ(GetJsonMemberText(value, "s"), "报告");
  EXPECT_EQ(GetJsonMemberText(value, "t"), "1");
  EXPECT_EQ(GetJsonMemberText(value, "f"), "0");
  EXPECT_EQ(GetJsonMemberText(value, "i"), "-7");
  EXPECT_EQ(GetJsonMemberText(value, "big"), "12345678901");
  EXPECT_EQ(GetJsonMemberText(value, "huge"), "18446744073709551616.000000");
  for (const char* empty : {"frac", "arr", "obj", "nul", "missing"})
    EXPECT_EQ(GetJsonMemberText(value, empty), "") << empty;
  EXPECT_EQ(GetJsonMemberText(Json::Value("text"), "s"), "");

  Json::Value object;
  EXPECT_EQ(SetJsonMemberText(object, "impression", "正常"), 1);
  EXPECT_EQ(SetJsonMemberText(object, "impression", "异常\n"), 1);
  CString text = JsonToText(object);
  EXPECT_EQ(text, "{\"impression\":\"异常\\n\"}");
  EXPECT_EQ(text.Find('\n'), -1);

  Json::Value bad = 5;
  EXPECT_FALSE(ParseJsonText("{\"a\":", bad));
  EXPECT_FALSE(ParseJsonText("", bad));
}

}  // namespace
