/*
 * Checks the Windows-style clock calls and the date and time types against exact values. The
 * DrivenClock tests each hold a base::ScopedTestClock, and time moves by TestClock::Advance or
 * Sleep, so ticks and dates can be compared to the millisecond. One of them runs a second thread
 * whose timed wait must follow that clock and not real time. The other tests work on fixed dates
 * and need no clock.
 */
#include <base/Clock.h>
#include <base/Time.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(DrivenClock, TicksAndDateMoveOnlyWhenDriven) {
  base::ScopedTestClock clock(5000);
  EXPECT_TRUE(base::IsClockDriven());
  EXPECT_EQ(GetTickCount(), 5000u);
  // The third field is the day of the week, left at 0 although this date is a Thursday; the Friday
  // expected below must come from the date itself. 600 ms after 23:59:59.500 is 00:00:00.100 on 1
  // January.
  const SYSTEMTIME start{2026, 12, 0, 31, 23, 59, 59, 500};
  base::TestClock::SetLocalTime(start);
  base::TestClock::Advance(600);
  EXPECT_EQ(GetTickCount64(), 5600u);
  SYSTEMTIME now{};
  GetLocalTime(&now);
  EXPECT_EQ(now.wYear, 2027);
  EXPECT_EQ(now.wMonth, 1);
  EXPECT_EQ(now.wDay, 1);
  EXPECT_EQ(now.wHour, 0);
  EXPECT_EQ(now.wSecond, 0);
  EXPECT_EQ(now.wMilliseconds, 100);
  EXPECT_EQ(now.wDayOfWeek, 5);  // a Friday
  Sleep(250);                    // advances instead of waiting
  EXPECT_EQ(GetTickCount64(), 5850u);
  EXPECT_EQ(CTime::GetCurrentTime().GetYear(), 2027);
  EXPECT_EQ(COleDateTime::GetCurrentTime().GetDay(), 1);
}

TEST(DrivenClock, TickCountWrapsLikeA32BitCounter) {
  // This is 0x100 below the 32-bit limit. Adding 0x200 gives 0x100000100, of which GetTickCount
  // keeps 0x100, and 0x100 - 0xFFFFFF00 is again 0x200 in 32 bits.
  base::ScopedTestClock clock(0xFFFFFF00ull);
  const DWORD before = GetTickCount();
  base::TestClock::Advance(0x200);
  EXPECT_EQ(GetTickCount() - before, 0x200u);  // unsigned difference survives the wrap
  EXPECT_EQ(GetTickCount64(), 0x100000100ull);
}

TEST(DrivenClock, TimedWaitEndsWhenTheTestAdvances) {
  base::ScopedTestClock clock;
  std::mutex m;
  std::condition_variable cv;
  // result starts as true, so the false expected at the end can only come from the wait.
  std::atomic<bool> started{false}, done{false}, result{true};
  std::atomic<ULONGLONG> startTick{0}, endTick{0};
  std::thread waiter([&] {
    std::unique_lock<std::mutex> lock(m);
    startTick = GetTickCount64();  // the clock moves only after `started` is seen
    started = true;
    result = base::WaitForMs(cv, lock, 1000, [] { return false; });
    endTick = GetTickCount64();
    done = true;
  });
  while (!started) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(done.load());  // real time passing does not end the wait
  // Bounded steps, so that a fault cannot hang the test.
  for (int i = 0; i < 1000 && !done; ++i) {
    base::TestClock::Advance(100);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  waiter.join();
  EXPECT_FALSE(result.load());
  EXPECT_GE(endTick - startTick, 1000u);
}

TEST(CTime, FieldsFormatAndSpans) {
  const CTime t(2026, 3, 5, 7, 8, 9);
  EXPECT_EQ(t.GetYear(), 2026);
  EXPECT_EQ(t.GetMonth(), 3);
  // Counted from Sunday as 1, whereas wDayOfWeek in SYSTEMTIME counts from Sunday as 0.
  EXPECT_EQ(t.GetDayOfWeek(), 5);  // Thursday
  EXPECT_EQ(t.Format("%Y-%m-%d %H:%M:%S"), "2026-03-05 07:08:09");
  EXPECT_EQ(t.Format("%c"), "03/05/26 07:08:09");
  EXPECT_EQ(t.Format("%#m/%#d"), "3/5");
  EXPECT_EQ(t.Format(""), "");
  // From 07:08:09 to the same time next day is one day, and 1:51:51 more reaches 09:00:00. The
  // getters give these parts, not totals.
  const CTimeSpan span = CTime(2026, 3, 6, 9, 0, 0) - t;
  EXPECT_EQ(span.GetDays(), 1);
  EXPECT_EQ(span.GetHours(), 1);
  EXPECT_EQ(span.GetMinutes(), 51);
  EXPECT_EQ(span.GetSeconds(), 51);
  EXPECT_EQ(span.Format("%D:%H:%M:%S"), "1:01:51:51");
  // 07:08:09 and 51 seconds make 07:09:00, so the seconds carry into the minute.
  EXPECT_EQ((t + CTimeSpan(0, 0, 0, 51)).GetMinute(), 9);
}

TEST(COleDateTime, ParseTable) {
  struct Case {
    const char* text;
    bool ok;
    int y, mo, d, h, mi, s;
  } cases[] = {
      {"2026-12-16", true, 2026, 12, 16, 0, 0, 0},
      {"2026-12-16 08:30:05", true, 2026, 12, 16, 8, 30, 5},
      {"2026/1/2", true, 2026, 1, 2, 0, 0, 0},
      {" 2024/02/29 23:59 ", true, 2024, 2, 29, 23, 59, 0},
      {"2023-02-29", false, 0, 0, 0, 0, 0, 0},
      {"2026-13-01", false, 0, 0, 0, 0, 0, 0},
      {"2026-12-16 24:00:00", false, 0, 0, 0, 0, 0, 0},
      {"2026-12-16x", false, 0, 0, 0, 0, 0, 0},
      {"2026.12.16", false, 0, 0, 0, 0, 0, 0},
      {"", false, 0, 0, 0, 0, 0, 0},
      {"hello", false, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    COleDateTime dt;
    EXPECT_EQ(dt.ParseDateTime(c.text), c.ok) << c.text;
    EXPECT_EQ(dt.GetStatus(), c.ok ? COleDateTime::valid : COleDateTime::invalid) << c.text;
    if (!c.ok) {
      // The fields of an invalid date read as -1.
      EXPECT_EQ(dt.GetYear(), -1);
      continue;
    }
    EXPECT_EQ(dt.GetYear(), c.y) << c.text;
    EXPECT_EQ(dt.GetMonth(), c.mo) << c.text;
    EXPECT_EQ(dt.GetDay(), c.d) << c.text;
    EXPECT_EQ(dt.GetHour(), c.h) << c.text;
    EXPECT_EQ(dt.GetMinute(), c.mi) << c.text;
    EXPECT_EQ(dt.GetSecond(), c.s) << c.text;
  }
}

TEST(COleDateTime, ValuesArithmeticAndFormat) {
  EXPECT_DOUBLE_EQ((DATE)COleDateTime(1899, 12, 30, 0, 0, 0), 0.0);
  EXPECT_DOUBLE_EQ((DATE)COleDateTime(1900, 1, 1, 12, 0, 0), 2.5);
  // Before day zero the whole part counts days back, but the fraction still counts forward from
  // midnight: 29 December is -1 and 06:00 is .25, giving -1.25 and not -0.75.
  EXPECT_DOUBLE_EQ((DATE)COleDateTime(1899, 12, 29, 6, 0, 0), -1.25);
  const COleDateTime a(2026, 12, 16, 8, 0, 0), b(2026, 12, 14, 20, 30, 0);
  // From 14 December 20:30 to 16 December 08:00 is 35.5 hours, that is 1 day, 11 hours and 30
  // minutes.
  const COleDateTimeSpan d = a - b;
  EXPECT_EQ(d.GetDays(), 1);
  EXPECT_EQ(d.GetHours(), 11);
  EXPECT_EQ(d.GetMinutes(), 30);
  EXPECT_TRUE(b < a);
  EXPECT_EQ((b + COleDateTimeSpan(1, 11, 30, 0)).Format("%Y%m%d%H%M%S"), "20261216080000");
  EXPECT_EQ(a.GetDayOfWeek(), 4);  // Wednesday
  EXPECT_EQ(a.GetDayOfYear(), 350);
  EXPECT_EQ(a.Format("%y/%m/%d %H:%M:%S"), "26/12/16 08:00:00");
  // Without a format the time is left out when it is midnight.
  EXPECT_EQ(COleDateTime(2026, 1, 2, 0, 0, 0).Format(), "2026/01/02");
  EXPECT_EQ(a.Format(), "2026/12/16 08:00:00");
  COleDateTime bad(2026, 2, 30, 0, 0, 0);
  EXPECT_EQ(bad.GetStatus(), COleDateTime::invalid);
  EXPECT_EQ(bad.Format("%Y"), "Invalid DateTime");
}

TEST(FileTime, SystemTimeRoundTrip) {
  const SYSTEMTIME st{2026, 12, 3, 16, 17, 45, 30, 250};
  FILETIME ft{};
  ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
  SYSTEMTIME back{};
  ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
  EXPECT_EQ(back.wYear, 2026);
  EXPECT_EQ(back.wDay, 16);
  EXPECT_EQ(back.wSecond, 30);
  EXPECT_EQ(back.wMilliseconds, 250);
  EXPECT_EQ(back.wDayOfWeek, 3);
  const SYSTEMTIME bad{2026, 13, 0, 1, 0, 0, 0, 0};
  EXPECT_FALSE(SystemTimeToFileTime(&bad, &ft));
}

}  // namespace
