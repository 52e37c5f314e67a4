// The test program is compiled with the GBK execution character set: "乗" is the bytes 81 5C,
// "東" 96 7C, "丄" 81 41 and "乤" 81 61, so their trail bytes look like '\\', '|', 'A' and 'a'.
#include <base/CString.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The other GBK tests rest on this: with another execution character set the literals would hold
// other bytes, and the trail bytes they aim at would be missing.
TEST(CStringGbk, LiteralsAreGbkBytes) {
  EXPECT_EQ(CString("乗"), CString("\x81\x5C"));
  EXPECT_EQ(CString("中文").GetLength(), 4);
}

// Positions are byte offsets. In a乗\b the bytes are 61 81 5C 5C 62: the 5C at 2 is a trail byte,
// so the backslash is found at 3.
TEST(CStringGbk, SearchesNeverMatchATrailByte) {
  struct Case {
    const char* text;
    char ch;
    int find, reverseFind;
  } cases[] = {
      {"乗", '\\', -1, -1}, {"a乗\\b", '\\', 3, 3}, {"東|東", '|', 2, 2},
      {"丄A丄", 'A', 2, 2}, {"x|y東", '|', 1, 1},   {"乤a", 'a', 2, 2},
  };
  for (const Case& c : cases) {
    const CString s(c.text);
    EXPECT_EQ(s.Find(c.ch), c.find) << c.text;
    EXPECT_EQ(s.ReverseFind(c.ch), c.reverseFind) << c.text;
  }
  EXPECT_EQ(CString("乗乗\\").Find("\\"), 4);
  EXPECT_EQ(CString("東|").FindOneOf("|,"), 2);
  // A double-byte character is one member of the set and is matched as a whole.
  EXPECT_EQ(CString("abc東").FindOneOf("東"), 3);
  EXPECT_EQ(CString("丄A").Find("\x41"), 2);
}

TEST(CStringGbk, FindFromStartAndMissing) {
  const CString s("ab|cd|ef");
  EXPECT_EQ(s.Find('|', 3), 5);
  EXPECT_EQ(s.Find("|", 6), -1);
  EXPECT_EQ(s.Find("cd", 100), -1);
  // An empty search text is found at the start position itself.
  EXPECT_EQ(s.Find("", 2), 2);
  EXPECT_EQ(s.Find(nullptr), -1);
  // A negative start counts as 0.
  EXPECT_EQ(s.Find('|', -3), 2);
}

TEST(CStringGbk, EditsKeepDoubleByteCharactersWhole) {
  CString s("乗\\東|");
  EXPECT_EQ(s.Replace('\\', '/'), 1);
  EXPECT_EQ(s, "乗/東|");
  EXPECT_EQ(s.Remove('|'), 1);
  EXPECT_EQ(s, "乗/東");
  CString t("東|東|");
  // Inserted text is not searched again, or replacing a bar with two would never end.
  EXPECT_EQ(t.Replace("|", "||"), 2);
  EXPECT_EQ(t, "東||東||");
  EXPECT_EQ(t.Replace("", "x"), 0);
  CString u("丄A丄");
  EXPECT_EQ(u.Replace("A", ""), 1);
  EXPECT_EQ(u, "丄丄");
}

TEST(CStringGbk, TrimWithSetsOfCharacters) {
  CString colon("姓名：");
  EXPECT_EQ(colon.TrimRight(":："), "姓名");
  CString pipes("|東|");
  EXPECT_EQ(pipes.Trim('|'), "東");  // the trail byte of 東 stays
  CString trail("乗");
  // Cutting the 5C here would leave a lone lead byte 81.
  EXPECT_EQ(trail.TrimRight('\\'), "乗");
  CString blanks(" \t 中 \r\n");
  EXPECT_EQ(blanks.Trim(), "中");
  CString hashes("##a#");
  EXPECT_EQ(hashes.TrimLeft('#'), "a#");
}

TEST(CStringGbk, SpanAndTokenizeWithGbkText) {
  EXPECT_EQ(CString("東|x").SpanExcluding("|"), "東");
  EXPECT_EQ(CString("||東|x").SpanIncluding("|"), "||");
  EXPECT_EQ(CString("東東x").SpanIncluding("東"), "東東");

  // Runs of separators yield no empty tokens, and an empty set makes a non-empty text one token.
  struct Case {
    const char* text;
    const char* set;
    std::vector<std::string> tokens;
  } cases[] = {
      {"a|b||c|", "|", {"a", "b", "c"}},
      {"東|乗|", "|", {"東", "乗"}},
      {"乗\\乗", "\\", {"乗", "乗"}},
      {"||", "|", {}},
      {"", "|", {}},
      {"one two,three", " ,", {"one", "two", "three"}},
      {"whole", "", {"whole"}},
  };
  for (const Case& c : cases) {
    const CString s(c.text);
    std::vector<std::string> got;
    int pos = 0;
    // Tokenize moves pos along and sets it to -1 once no token is left; the guard ends the loop
    // should that never come.
    for (int guard = 0; guard < 20; ++guard) {
      CString token = s.Tokenize(c.set, pos);
      if (pos < 0) break;
      got.push_back(token.GetString());
    }
    EXPECT_EQ(got, c.tokens) << c.text;
    EXPECT_EQ(pos, -1) << c.text;
  }
  // A negative position on entry yields an empty token and comes back as -1.
  int bad = -4;
  EXPECT_TRUE(CString("abc").Tokenize(",", bad).IsEmpty());
  EXPECT_EQ(bad, -1);
}

// 丄 is 81 41 and 乤 is 81 61, so lowering the trail byte would turn one character into the other.
TEST(CStringGbk, CaseChangesSkipTrailBytes) {
  CString s("丄Ab乤z");
  s.MakeLower();
  EXPECT_EQ(s, "丄ab乤z");
  s.MakeUpper();
  EXPECT_EQ(s, "丄AB乤Z");
  EXPECT_EQ(CString("乤X").CompareNoCase("乤x"), 0);
  EXPECT_NE(CString("乤").CompareNoCase("\x81\x41"), 0);  // 乤 and 丄 differ only in a trail byte's case
}

// Reversing byte by byte would put trail bytes before lead bytes; whole characters trade places
// instead.
TEST(CStringGbk, ReverseKeepsCharacters) {
  CString s("ab中文");
  EXPECT_EQ(s.MakeReverse(), "文中ba");
}

// Out-of-range arguments are clamped: Mid(-3, 2) starts at 0 and still takes two, while Mid(4,
// 100) takes the two characters left.
TEST(CString, MidLeftRightClampAsMfc) {
  const CString s("abcdef");
  struct Case {
    CString got;
    const char* want;
  } cases[] = {
      {s.Mid(2), "cdef"},      {s.Mid(2, 2), "cd"},    {s.Mid(-3, 2), "ab"}, {s.Mid(4, 100), "ef"},
      {s.Mid(6), ""},          {s.Mid(10, 2), ""},     {s.Mid(1, -1), ""},   {s.Left(3), "abc"},
      {s.Left(-1), ""},        {s.Left(99), "abcdef"}, {s.Right(2), "ef"},   {s.Right(-5), ""},
      {s.Right(99), "abcdef"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(CString, FormatLongTextAndSelfReference) {
  const std::string big(100000, 'x');
  CString s;
  s.Format("[%s]%d", big.c_str(), 42);
  EXPECT_EQ(s.GetLength(), 100000 + 4);
  EXPECT_EQ(s.Right(3), "]42");

  CString name("報告");
  CString line;
  // 1.005 prints as 1.00 because the nearest double lies just below it.
  line.Format("%s=%04X|%.2f|%c", name, 0xAB, 1.005, 'q');
  EXPECT_EQ(line, "報告=00AB|1.00|q");
  // The target is also an argument, so its old text must be read before it is overwritten.
  line.AppendFormat("+%s", line);
  EXPECT_EQ(line, "報告=00AB|1.00|q+報告=00AB|1.00|q");
  line.Format("%s", line);
  EXPECT_EQ(line, "報告=00AB|1.00|q+報告=00AB|1.00|q");
}

TEST(CString, InsertDeleteAndBuffers) {
  CString s("ace");
  EXPECT_EQ(s.Insert(1, 'b'), 4);
  // An index past the end appends and a negative one inserts at the front; the result is the new
  // length.
  EXPECT_EQ(s.Insert(100, "fg"), 6);
  EXPECT_EQ(s.Insert(-2, "_"), 7);
  EXPECT_EQ(s, "_abcefg");
  EXPECT_EQ(s.Delete(0), 6);
  EXPECT_EQ(s.Delete(3, 100), 3);
  EXPECT_EQ(s.Delete(10, 1), 3);
  EXPECT_EQ(s, "abc");

  char* buf = s.GetBuffer(64);
  strcpy(buf, "written");
  // Without an argument the length is taken from the zero byte strcpy wrote; ReleaseBuffer(2)
  // below sets it outright.
  s.ReleaseBuffer();
  EXPECT_EQ(s, "written");
  EXPECT_EQ(s.GetLength(), 7);
  s.GetBufferSetLength(3);
  EXPECT_EQ(s, "wri");
  s.GetBuffer(10);
  s.ReleaseBuffer(2);
  EXPECT_EQ(s, "wr");
}

TEST(CString, ConstructAccessCompare) {
  EXPECT_EQ(CString('-', 3), "---");
  EXPECT_EQ(CString("abcdef", 3), "abc");
  EXPECT_EQ(CString(nullptr), "");
  EXPECT_EQ(CString(std::string("std")), "std");
  const CString s("abc");
  EXPECT_EQ(s[1], 'b');
  EXPECT_EQ(s.GetAt(7), '\0');
  EXPECT_STREQ((LPCTSTR)s, "abc");
  EXPECT_TRUE(s < CString("abd"));
  EXPECT_TRUE("abb" < s);
  EXPECT_TRUE(s == "abc" && "abc" == s && s != "ab");
  EXPECT_EQ(CString("x") + 'y' + "z" + CString("!"), "xyz!");
  EXPECT_EQ('>' + s, ">abc");
  EXPECT_LT(s.Compare("abd"), 0);
  EXPECT_EQ(CString("ABC").CompareNoCase("abc"), 0);
  CString e("text");
  e.Empty();
  EXPECT_TRUE(e.IsEmpty());
}

// Strings of the same bytes up to a zero byte that differ after it: CString against CString
// orders by every byte of both lengths, as == does, so exactly one of <, == and > holds; against
// a C string the comparison stops at the C string's zero byte.
TEST(CString, OrderingAgreesWithEqualityPastZeroBytes) {
  // The explicit lengths keep the bytes after the embedded zero; without them the text would end
  // at ab.
  const CString ab("ab"), abZeroC("ab\0c", 4), abZeroD("ab\0d", 4), abZero("ab\0", 3);
  // Temporaries in the list below live as long as the array, because they are bound in its braced
  // initializer.
  const struct {
    const CString& a;
    const CString& b;
    int order;  // of a against b
  } cases[] = {
      {ab, abZeroC, -1},
      {abZeroC, ab, 1},
      {abZeroC, abZeroD, -1},
      {abZeroD, abZeroC, 1},
      {abZero, ab, 1},
      {abZeroC, abZero, 1},
      {abZeroC, abZeroC, 0},
      {ab, CString("ab"), 0},
      {CString("\x81\x40"), CString("a"), 1},  // GBK lead bytes order after ASCII, as unsigned bytes
  };
  for (const auto& c : cases) {
    const std::string what = "case " + std::to_string(&c - cases);
    EXPECT_EQ(c.a.Compare(c.b), c.order) << what;
    EXPECT_EQ(c.a == c.b, c.order == 0) << what;
    EXPECT_EQ(c.a != c.b, c.order != 0) << what;
    EXPECT_EQ(c.a < c.b, c.order < 0) << what;
    EXPECT_EQ(c.a > c.b, c.order > 0) << what;
    EXPECT_EQ(c.a <= c.b, c.order <= 0) << what;
    EXPECT_EQ(c.a >= c.b, c.order >= 0) << what;
    EXPECT_EQ((c.a < c.b) + (c.a == c.b) + (c.a > c.b), 1) << what;
  }
  // A C string ends at its zero byte: the CString's own bytes count up to its length.
  EXPECT_EQ(abZeroC.Compare("ab"), 1);
  // Passed as a C string this ends after ab, so both sides are equal.
  EXPECT_EQ(ab.Compare("ab\0c"), 0);
  // A null pointer compares like an empty string: ab is greater, an empty CString equal.
  EXPECT_EQ(ab.Compare(static_cast<const char*>(nullptr)), 1);
  EXPECT_EQ(CString().Compare(static_cast<const char*>(nullptr)), 0);
  EXPECT_TRUE(ab == "ab\0c");
  EXPECT_FALSE(abZeroC == "ab");
  EXPECT_TRUE(abZeroC > "ab");
}

}  // namespace
