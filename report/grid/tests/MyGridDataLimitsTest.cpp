// GridData from report files with sizes near the int limit.
#include <grid/MyGridCtrl.h>

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(TableGridDataLimits, RowHeightsNearTheIntLimitSumWithinIt) {
  struct Case {
    const char* what;
    const char* data;
    int height;
  } cases[] = {
      {"two tall rows", "<B><T Rows=\"2\" Cols=\"1\"><R Height=\"2147483647\"/><R Height=\"2147483647\"/></T></B>",
       INT_MAX},
      {"tall default rows", "<B><T Rows=\"2\" Cols=\"1\" Height=\"2147483647\"><R/><R/></T></B>", INT_MAX},
      {"ordinary rows", "<B><T Rows=\"2\" Cols=\"1\"><R Height=\"30\"/><R Height=\"40\"/></T></B>", 70},
  };
  for (const Case& c : cases) {
    CMyGridCtrl table;
    int height = -1;
    ASSERT_TRUE(table.SetGridData(c.data, &height)) << c.what;
    EXPECT_EQ(c.height, height) << c.what;
    EXPECT_EQ(2, table.GetRowCount()) << c.what;
  }
}

}  // namespace
