// The Jet statement rewriter, the like patterns and the literal helpers, as tables.
#include <db/JetSql.h>

#include <base/CodePage.h>

#include <gtest/gtest.h>

using namespace adodb;

namespace {

TEST(JetSqlTest, StatementsAreRewrittenWhereSqliteReadsThemOtherwise) {
  // TOP is taken out where it stands, which leaves two spaces, and comes back as LIMIT at the end
  // of its own select: before a closing semicolon, or before the bracket of a subquery. "top n"
  // stays, since no number follows.
  struct Case {
    const char* jet;
    const char* sqlite;
  } cases[] = {
      {"select top 10 * from t", "select  * from t LIMIT 10"},
      {"SELECT DISTINCT TOP 3 a FROM t ORDER BY a;",
       "SELECT DISTINCT  a FROM t ORDER BY a COLLATE JETTEXT LIMIT 3;"},
      {"select a from (select top 2 a from t order by a) x",
       "select a from (select  a from t order by a COLLATE JETTEXT LIMIT 2) x"},
      {"select top n from t", "select top n from t"},
      {"select 'top 5' from t", "select 'top 5' from t"},
      {"select [top] from t", "select [top] from t"},
      {"select \"it's\" from t", "select 'it''s' from t"},
      {"select * from t where d > #2024-01-05#", "select * from t where d > '2024-01-05'"},
      {"select * from t where d = #1/5/2024 10:30#", "select * from t where d = '2024-01-05 10:30:00'"},
      {"select * from t where a = '#1/5/2024#'", "select * from t where a = '#1/5/2024#'"},
      {"select a & 'x' from t", "select a || 'x' from t"},
      {"select 'a & b' from t", "select 'a & b' from t"},
      {"select 'it''s ' & a from t", "select 'it''s ' || a from t"},
      {"select * from t order by a, b desc",
       "select * from t order by a COLLATE JETTEXT, b COLLATE JETTEXT desc"},
      {"select top 3 a from t order by a", "select  a from t order by a COLLATE JETTEXT LIMIT 3"},
      {"select * from (select a from t order by a) order by f(a, b) ASC;",
       "select * from (select a from t order by a COLLATE JETTEXT) order by f(a, b) COLLATE JETTEXT ASC;"},
      {"select * from t order by a collate binary", "select * from t order by a collate binary"},
      {"select 'order by x' from t", "select 'order by x' from t"},
  };
  // The comparison is exact, spaces included, so a change in how the rewriter copies text shows up
  // here. Quoted texts and bracketed names must come through unchanged.
  for (const Case& c : cases) EXPECT_EQ(MapJetSql(c.jet), c.sqlite) << c.jet;
}

TEST(JetSqlTest, LikePatternsFollowJet) {
  // The edge cases: "%" also matches nothing at all, "[!abc]" turns the set around, and a bracket
  // that is never closed, as in "a[", stands for itself. "_" takes one whole character, so "脂肪肝"
  // needs "__" before the last one.
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  } cases[] = {
      {"%", "", true},
      {"%", "anything", true},
      {"a%", "ABC", true},
      {"%c", "abc", true},
      {"%b%", "abc", true},
      {"_b_", "abc", true},
      {"_b", "abc", false},
      {"a_c", "ac", false},
      {"[abc]x", "bx", true},
      {"[!abc]x", "bx", false},
      {"[!abc]x", "dx", true},
      {"[a-c]", "B", true},
      {"[a-c]", "d", false},
      {"[%]", "%", true},
      {"[%]", "a", false},
      {"[_]", "_", true},
      {"[_]", "a", false},
      {"[[]", "[", true},
      {"a[", "a[", true},
      {"%肝%", "脂肪肝", true},
      {"_肝", "脂肪肝", false},
      {"__肝", "脂肪肝", true},
      {"%%a%%", "xax", true},
      {"%a%b%c", "aXbYc", true},
      {"%a%b%c", "aXcYb", false},
  };
  for (const Case& c : cases) {
    // The matcher is given UTF-8 while the literals are in the source's GBK, so both sides are
    // converted first.
    std::string pattern = base::AnsiToUtf8(c.pattern), text = base::AnsiToUtf8(c.text);
    EXPECT_EQ(JetLikeMatch(pattern, text), c.match) << c.pattern << " ~ " << c.text;
  }
}

TEST(JetSqlTest, LikeLiteralBracketsOnlyWholeSpecialCharacters) {
  // Only "%", "_" and "[" are put in brackets; a closing bracket has no meaning of its own and
  // stays.
  EXPECT_EQ(LikeLiteral("50%_[x]"), "50[%][_][[]x]");
  // 0xB0 0x5F and 0xB0 0x5B are double-byte characters whose trail bytes are "_" and "[".
  CString gbk = "\xB0\x5F\xB0\x5B%";
  EXPECT_EQ(LikeLiteral(gbk), CString("\xB0\x5F\xB0\x5B[%]"));
  // Each escaped word matches exactly itself through the like function.
  for (const char* word : {"50%", "x_y", "[a]", "'%'", "肝%脏"}) {
    std::string pattern = base::AnsiToUtf8("%" + LikeLiteral(word) + "%");
    EXPECT_TRUE(JetLikeMatch(pattern, base::AnsiToUtf8(CString("<") + word + ">"))) << word;
    CString other = word;
    // Puts an x where each special character was, "50%" becoming "50x". The pattern must no longer
    // match, which shows that the escaped character does not work as a wildcard.
    other.Replace("%", "x");
    other.Replace("_", "x");
    other.Replace("[", "x");
    // A word without special characters would come out unchanged and rightly match, so it is left
    // out.
    if (other != word) {
      EXPECT_FALSE(JetLikeMatch(pattern, base::AnsiToUtf8(other))) << word;
    }
  }
}

TEST(JetSqlTest, ParametersInlinedAsLiteralsForTextOnlyPeers) {
  CString out = "untouched";
  // Of the five question marks only three take a value: the one inside the quotes and the one in
  // the bracketed name are plain text.
  ASSERT_TRUE(InlineParameters("select * from t where a = ? and b like ? and c = '?' and [?] = ?",
                               {_variant_t("O'Brien"), _variant_t("%[%]%"), _variant_t(7L)}, out));
  EXPECT_EQ(out, "select * from t where a = 'O''Brien' and b like '%[%]%' and c = '?' and [?] = 7");
  // An empty variant is written as NULL and a boolean as the word True, without quotes.
  ASSERT_TRUE(InlineParameters("select ?, ?, ?", {_variant_t(), _variant_t(true), _variant_t("超声")}, out));
  EXPECT_EQ(out, "select NULL, True, '超声'");
  out = "untouched";
  // Too few values and too many are both refused, and the output keeps what it held before.
  EXPECT_FALSE(InlineParameters("select ?", {}, out));
  EXPECT_FALSE(InlineParameters("select 1", {_variant_t(1L)}, out));
  EXPECT_EQ(out, "untouched");
  // Each quote is doubled by itself, so two in a row become four.
  EXPECT_EQ(QuoteLiteral("a'b''c"), "'a''b''''c'");
}

}  // namespace
