/*
 * Drives a date-time picker with simulated keys and checks both the value it reports and the
 * change notifications its parent records. Each test starts with Make, which creates the control,
 * sets the format and the time 2024-02-28 09:05:00, and takes the focus so that keys reach it.
 * Value then reads the time back in full, so parts the format does not show are compared too.
 */
#include "ControlsTestSupport.h"

using namespace controlstest;

namespace {

class DateTimeTest : public ControlsTest {
 protected:
  CDateTimeCtrl picker;
  void Make(const char* format) {
    ASSERT_TRUE(picker.Create(WS_VISIBLE, CRect(0, 0, 200, 24), &host, 3433));
    picker.SetFormat(format);
    ASSERT_TRUE(picker.SetTime(COleDateTime(2024, 2, 28, 9, 5, 0)));
    picker.SetFocus();
    // Cleared last, so CountOf sees only the notifications caused by the test's own keys.
    host.notes.clear();
  }
  CString Value() {
    COleDateTime t;
    EXPECT_TRUE(picker.GetTime(t));
    return t.Format("%Y-%m-%d %H:%M:%S");
  }
};

TEST_F(DateTimeTest, ArrowKeysChangeTheSelectedFieldAndNotify) {
  Make("yyyy-MM-dd HH:mm");
  ui::test::KeyPress(VK_RIGHT);  // month
  ui::test::KeyPress(VK_RIGHT);  // day
  ui::test::KeyPress(VK_UP);
  EXPECT_STREQ("2024-02-29 09:05:00", Value());  // a leap year
  ui::test::KeyPress(VK_UP);
  EXPECT_STREQ("2024-02-01 09:05:00", Value());  // wraps within the month
  ui::test::KeyPress(VK_END);                    // minutes
  ui::test::KeyPress(VK_DOWN);
  EXPECT_STREQ("2024-02-01 09:04:00", Value());
  // Two Up and one Down changed the value; Right and End only move the selection and send no
  // change.
  EXPECT_EQ(3, host.CountOf(3433, DTN_DATETIMECHANGE));
}

TEST_F(DateTimeTest, TypedDigitsFillAField) {
  Make("yyyy/MM/dd");
  ui::test::Type("2023");
  // Read before the selection moves on: the fourth digit alone completes the year.
  EXPECT_STREQ("2023-02-28 09:05:00", Value());
  ui::test::KeyPress(VK_RIGHT);
  ui::test::Type("12");
  EXPECT_STREQ("2023-12-28 09:05:00", Value());
  ui::test::KeyPress(VK_RIGHT);
  ui::test::Type("31");
  EXPECT_STREQ("2023-12-31 09:05:00", Value());
}

TEST_F(DateTimeTest, MonthChangeClampsTheDay) {
  Make("yyyy-MM-dd");
  ASSERT_TRUE(picker.SetTime(COleDateTime(2023, 1, 31, 0, 0, 0)));
  ui::test::KeyPress(VK_RIGHT);
  // One month after January 31 would be February 31, and 2023 is no leap year, so the day drops to
  // 28.
  ui::test::KeyPress(VK_UP);
  EXPECT_STREQ("2023-02-28 00:00:00", Value());
}

TEST_F(DateTimeTest, InvalidTimesAreRefusedAndNoneNeedsTheStyle) {
  Make("yyyy-MM-dd");
  COleDateTime bad;
  bad.SetStatus(COleDateTime::invalid);
  EXPECT_FALSE(picker.SetTime(bad));
  EXPECT_STREQ("2024-02-28 09:05:00", Value());
  // A null time means "no date", which this picker refuses because it was created without
  // DTS_SHOWNONE.
  EXPECT_FALSE(picker.SetTime((const SYSTEMTIME*)nullptr));
  CDateTimeCtrl optional;
  ASSERT_TRUE(optional.Create(WS_VISIBLE | DTS_SHOWNONE, CRect(0, 30, 200, 54), &host, 1));
  EXPECT_TRUE(optional.SetTime((const SYSTEMTIME*)nullptr));
  COleDateTime t;
  EXPECT_FALSE(optional.GetTime(t));
}

TEST_F(DateTimeTest, RangeLimitsUserChanges) {
  Make("yyyy-MM-dd");
  COleDateTime lo(2024, 2, 1, 0, 0, 0), hi(2024, 2, 28, 23, 59, 59);
  picker.SetRange(&lo, &hi);
  ui::test::KeyPress(VK_RIGHT);
  ui::test::KeyPress(VK_RIGHT);
  ui::test::KeyPress(VK_UP);  // 29th is past the end
  EXPECT_STREQ("2024-02-28 09:05:00", Value());
  EXPECT_EQ(0, host.CountOf(3433, DTN_DATETIMECHANGE));
}

}  // namespace
