// GridData from report files with sizes near the int limit.
#include <grid/MyGridCtrl.h>

#include <gtest/gtest.h>

#include <climits>

namespace {

// Two heights of 2147483647 add up to 4294967294, which an int can't hold, so the reported total
// must stop at INT_MAX. The 30 + 40 = 70 case shows that ordinary sums are left as they are.
TEST(TableGridDataLimits, RowHeightsNearTheIntLimitSumWithinIt) {
  struct Case {
    const char* what;
    const char* data;
    int height;
  } cases[] = {
      {"two tall rows",
       "<B><T Rows=\"2\" Cols=\"1\"><R Height=\"2147483647\"/><R Height=\"2147483647\"/></T></B>", INT_MAX},
      {"tall default rows", "<B><T Rows=\"2\" Cols=\"1\" Height=\"2147483647\"><R/><R/></T></B>", INT_MAX},
      {"ordinary rows", "<B><T Rows=\"2\" Cols=\"1\"><R Height=\"30\"/><R Height=\"40\"/></T></B>", 70},
  };
  for (const Case& c : cases) {
    CMyGridCtrl table;
    // No case expects -1, so a height that was never written fails the check.
    int height = -1;
    ASSERT_TRUE(table.SetGridData(c.data, &height)) << c.what;
    EXPECT_EQ(c.height, height) << c.what;
    EXPECT_EQ(2, table.GetRowCount()) << c.what;
  }
}

// The limit itself is allowed: 1000 x 100 = 100000 cells load, 1 x 100001 do not.
TEST(TableGridDataLimits, TablesOfMoreThanAHundredThousandCellsAreRefused) {
  struct Case {
    const char* data;
    bool ok;
  } cases[] = {
      {"<B><T Rows=\"1000000\" Cols=\"1\"/></B>", false},
      {"<B><T Rows=\"1\" Cols=\"100001\"/></B>", false},
      {"<B><T Rows=\"1000\" Cols=\"100\"/></B>", true},
  };
  for (const Case& c : cases) {
    CMyGridCtrl table;
    EXPECT_EQ(c.ok, table.SetGridData(c.data) != FALSE) << c.data;
    // After a refusal the new table still has no rows.
    EXPECT_EQ(c.ok ? 1000 : 0, table.GetRowCount()) << c.data;
  }
}

}  // namespace
