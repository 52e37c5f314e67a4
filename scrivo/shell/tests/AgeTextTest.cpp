#include <shell/AgeText.h>

#include <gtest/gtest.h>

namespace {
struct AgeCase {
  const char* birth;
  const char* reference;
  const char* age;
};
}  // namespace

TEST(BirthToAge, AgesInDaysMonthsAndYears) {
  const AgeCase cases[] = {
      {"2024-01-20", "2024-02-10", "21天"},
      {"2024-01-05", "2024-02-10", "36天"},
      {"2024-01-20", "2024-03-10", "50天"},
      {"2024-01-05", "2024-03-10", "2月"},
      {"2023-11-20", "2024-02-10", "3月"},
      {"2000-05-20", "2024-05-19", "23岁"},
      {"2000-05-20", "2024-05-20", "24岁"},
      {"2024-02-10", "2024-02-10", "0天"},
      {"2023-12-20", "2024-02-10", "52天"},
      {"2023-05-20", "2024-05-19", "11月"},
      // Century years are not leap years: 31 (January) + 28 (February 2100) - 10.
      {"2100-01-20", "2100-03-10", "49天"},
      {"2024-03-01", "2024-02-10", ""},
      {"no date", "2024-02-10", ""},
  };
  for (const AgeCase& c : cases)
    EXPECT_STREQ(BirthToAge(c.birth, c.reference, ""), c.age) << c.birth << " at " << c.reference;
}

TEST(BirthToAge, ReferenceDateChoice) {
  EXPECT_STREQ(BirthToAge("", "2024-02-10", ""), "");
  // An examination date that is no date falls back on the second date.
  EXPECT_STREQ(BirthToAge("2000-05-20", "bad", "2024-05-20"), "24岁");
  EXPECT_STREQ(BirthToAge("2000-05-20", "2010-05-20 08:30:00", "2024-05-20"), "10岁");
  // Otherwise, and for an empty examination date, today: a birth far in the past is some years.
  CString today = BirthToAge("1900-01-01", "bad", "also bad");
  EXPECT_NE(today.Find("岁"), -1) << (const char*)today;
  EXPECT_STREQ(BirthToAge("1900-01-01", "", "2024-05-20"), today);
  EXPECT_STREQ(BirthToAge("9000-01-01", "", "2024-05-20"), "");
}

TEST(AgeToBirth, DatesFromAgeTexts) {
  const AgeCase cases[] = {
      {"15天", "2024-03-01", "2024-2-15"},
      {"2月", "2024-03-15", "2024-1-15"},
      {"1月", "2024-01-15", "2023-12-15"},
      {"30岁", "2024-02-29", "1994-2-28"},
      {"28岁", "2024-02-29", "1996-2-29"},
      {"3岁4月", "2024-03-10", "2020-11-10"},
      {"5", "2024-03-10", "2019-3-10"},
      {"1岁15月", "2024-03-10", "2021-12-10"},
      // The 31st of a month that has 30 days becomes its last day.
      {"1岁4月", "2024-03-31", "2022-11-30"},
      // 2100 is a common year.
      {"76岁", "2176-02-29", "2100-2-28"},
      {"abc", "2024-03-10", ""},
      {"", "2024-03-10", ""},
      {"0岁", "2024-03-10", "0岁"},
      {"999999999月", "2024-03-10", ""},
      {"99999999天", "2024-03-10", ""},
  };
  for (const AgeCase& c : cases)
    EXPECT_STREQ(AgeToBirth(c.birth, c.reference, "unused"), c.age) << c.birth << " at " << c.reference;
}

TEST(ParseBracePlaceholders, ListsEachNameOnceAndAppends) {
  CStringArray names;
  names.Add("kept");
  EXPECT_EQ(ParseBracePlaceholders("{name}: {date} and {name}", names), 3);
  EXPECT_STREQ(names[1], "name");
  EXPECT_STREQ(names[2], "date");

  CStringArray none;
  EXPECT_EQ(ParseBracePlaceholders("{} then {name}", none), 0);
  EXPECT_EQ(ParseBracePlaceholders("open { only", none), 0);
  EXPECT_EQ(ParseBracePlaceholders("plain", none), 0);
}
