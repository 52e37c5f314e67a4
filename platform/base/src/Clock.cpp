/*
 * Provides Windows-style ticks, dates, sleeping and file times on POSIX, plus condition waits that
 * can follow a hand-driven clock. Ticks and wall time come from the real clocks, or from the
 * shared DrivenClock under its mutex while g_driven is set. Sleep and the waits go by the same
 * tick, so advancing the driven clock also moves timeouts. Date conversions pass through Unix
 * seconds, and file times count 100-ns steps from 1601.
 */
#include <base/Clock.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace {

// Advance moves tick and unixMs together, while SetTick and SetLocalTime change just one of them.
// The date can thus jump without disturbing timeouts.
struct DrivenClock {
  std::mutex mutex;
  bool installed = false;
  ULONGLONG tick = 0;
  LONGLONG unixMs = 0;
};

DrivenClock& Driven() {
  // Built on first use, so it is ready even for calls made during static initialisation.
  static DrivenClock clock;
  return clock;
}

// Kept outside the mutex so that callers on the real clock take no lock.
std::atomic<bool> g_driven{false};

ULONGLONG RealTick() {
  // The monotonic clock is not affected when the wall time is set. 5 s and 250000000 ns give 5250.
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (ULONGLONG)ts.tv_sec * 1000u + (ULONGLONG)ts.tv_nsec / 1000000u;
}

// 100-ns intervals between 1601-01-01 and 1970-01-01.
const LONGLONG kFileTimeUnixOffset = 116444736000000000LL;

}  // namespace

ULONGLONG GetTickCount64() {
  if (g_driven.load()) {
    std::lock_guard<std::mutex> lock(Driven().mutex);
    return Driven().tick;
  }
  return RealTick();
}

// Wraps to 0 after 2^32 ms, about 49.7 days. Subtracting two values as DWORD still gives the right
// interval across one wrap.
DWORD GetTickCount() { return (DWORD)GetTickCount64(); }

void GetLocalTime(LPSYSTEMTIME st) {
  if (!st) return;
  const LONGLONG ms = base::NowUnixMs();
  base::UnixToSystemTime(ms / 1000, (int)(ms % 1000), true, *st);
}

void GetSystemTime(LPSYSTEMTIME st) {
  if (!st) return;
  const LONGLONG ms = base::NowUnixMs();
  base::UnixToSystemTime(ms / 1000, (int)(ms % 1000), false, *st);
}

void GetSystemTimeAsFileTime(LPFILETIME ft) {
  if (!ft) return;
  // One millisecond is 10000 units of 100 ns.
  const ULONGLONG v = (ULONGLONG)(base::NowUnixMs() * 10000 + kFileTimeUnixOffset);
  ft->dwLowDateTime = (DWORD)v;
  ft->dwHighDateTime = (DWORD)(v >> 32);
}

void Sleep(DWORD ms) {
  if (base::IsClockDriven()) {
    // Does not block: it moves the clock for all threads, then lets others run.
    base::TestClock::Advance(ms);
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

namespace base {

LONGLONG NowUnixMs() {
  if (g_driven.load()) {
    std::lock_guard<std::mutex> lock(Driven().mutex);
    return Driven().unixMs;
  }
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool IsClockDriven() { return g_driven.load(); }

bool WaitUntilTick(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, ULONGLONG deadlineTick,
                   const std::function<bool()>& pred) {
  for (;;) {
    // Tested before the deadline, so a condition that already holds succeeds even when the time is
    // up. pred runs with lock held and must not lock that mutex again.
    if (pred()) return true;
    const ULONGLONG now = GetTickCount64();
    if (now >= deadlineTick) return false;
    // A driven clock moves without notifying anyone, so look at it again every millisecond.
    const auto slice =
        IsClockDriven() ? std::chrono::milliseconds(1) : std::chrono::milliseconds(deadlineTick - now);
    cv.wait_for(lock, slice);
  }
}

bool WaitForMs(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, DWORD timeoutMs,
               const std::function<bool()>& pred) {
  if (timeoutMs == INFINITE) {
    // Has no deadline and no polling, so whoever makes pred true must notify cv.
    cv.wait(lock, pred);
    return true;
  }
  // The sum is 64-bit, so the deadline does not wrap as GetTickCount does.
  return WaitUntilTick(cv, lock, GetTickCount64() + timeoutMs, pred);
}

void TestClock::Install(ULONGLONG startTick) {
  std::lock_guard<std::mutex> lock(Driven().mutex);
  Driven().tick = startTick;
  // The third field is the weekday, so this is Saturday 1 January 2000, 00:00 local time.
  SYSTEMTIME y2k{2000, 1, 6, 1, 0, 0, 0, 0};
  Driven().unixMs = SystemTimeToUnix(y2k, true) * 1000;
  // Set last, so readers who see the flag find both values ready.
  g_driven.store(true);
}

void TestClock::Uninstall() { g_driven.store(false); }

void TestClock::Advance(ULONGLONG ms) {
  std::lock_guard<std::mutex> lock(Driven().mutex);
  Driven().tick += ms;
  Driven().unixMs += (LONGLONG)ms;
}

void TestClock::SetLocalTime(const SYSTEMTIME& local) {
  std::lock_guard<std::mutex> lock(Driven().mutex);
  Driven().unixMs = SystemTimeToUnix(local, true) * 1000 + local.wMilliseconds;
}

void TestClock::SetTick(ULONGLONG tick) {
  std::lock_guard<std::mutex> lock(Driven().mutex);
  Driven().tick = tick;
}

// Returns whole seconds and leaves out wMilliseconds; callers that need them add them.
LONGLONG SystemTimeToUnix(const SYSTEMTIME& st, bool local) {
  tm t{};
  t.tm_year = st.wYear - 1900;
  t.tm_mon = st.wMonth - 1;
  t.tm_mday = st.wDay;
  t.tm_hour = st.wHour;
  t.tm_min = st.wMinute;
  t.tm_sec = st.wSecond;
  // Lets mktime work out whether daylight saving applies on that date.
  t.tm_isdst = -1;
  return local ? (LONGLONG)mktime(&t) : (LONGLONG)timegm(&t);
}

FILETIME UnixToFileTime(LONGLONG unixSeconds, long nanoseconds) {
  const ULONGLONG v = (ULONGLONG)(unixSeconds * 10000000 + nanoseconds / 100 + kFileTimeUnixOffset);
  return FILETIME{(DWORD)v, (DWORD)(v >> 32)};
}

void UnixToSystemTime(LONGLONG unixSeconds, int ms, bool local, SYSTEMTIME& st) {
  const time_t secs = (time_t)unixSeconds;
  tm t{};
  if (local)
    localtime_r(&secs, &t);
  else
    gmtime_r(&secs, &t);
  st.wYear = (WORD)(t.tm_year + 1900);
  st.wMonth = (WORD)(t.tm_mon + 1);
  st.wDayOfWeek = (WORD)t.tm_wday;
  st.wDay = (WORD)t.tm_mday;
  st.wHour = (WORD)t.tm_hour;
  st.wMinute = (WORD)t.tm_min;
  st.wSecond = (WORD)t.tm_sec;
  // time_t has no fraction, so the caller supplies the milliseconds.
  st.wMilliseconds = (WORD)ms;
}

}  // namespace base

namespace {
LONGLONG FileTimeValue(const FILETIME* ft) {
  return (LONGLONG)(((ULONGLONG)ft->dwHighDateTime << 32) | ft->dwLowDateTime);
}
void SetFileTimeValue(LPFILETIME ft, LONGLONG v) {
  ft->dwLowDateTime = (DWORD)(ULONGLONG)v;
  ft->dwHighDateTime = (DWORD)((ULONGLONG)v >> 32);
}
// Seconds east of UTC of the local zone at the given UTC instant.
LONGLONG LocalOffsetAt(LONGLONG unixSeconds) {
  const time_t secs = (time_t)unixSeconds;
  tm t{};
  localtime_r(&secs, &t);
  // Includes daylight saving in force at that instant; a zone at UTC+8 gives 28800.
  return t.tm_gmtoff;
}
}  // namespace

BOOL FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st) {
  if (!ft || !st) return FALSE;
  const LONGLONG v = FileTimeValue(ft);
  // Values with the top bit set turn negative in LONGLONG and are refused.
  if (v < 0) return FALSE;
  const LONGLONG sinceUnix = v - kFileTimeUnixOffset;
  LONGLONG secs = sinceUnix / 10000000;
  LONGLONG rest = sinceUnix % 10000000;
  // Division rounds toward zero, so times before 1970 need a step down. One unit before 1970 gives
  // secs 0 and rest -1, corrected to -1 and 9999999, which is 23:59:59.999.
  if (rest < 0) {
    rest += 10000000;
    --secs;
  }
  base::UnixToSystemTime(secs, (int)(rest / 10000), false, *st);
  return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft) {
  if (!st || !ft) return FALSE;
  // File times begin in 1601, so earlier years are refused. The weekday is not looked at.
  if (st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 || st->wDay > 31 || st->wHour > 23 ||
      st->wMinute > 59 || st->wSecond > 59 || st->wMilliseconds > 999 || st->wYear < 1601)
    return FALSE;
  const LONGLONG secs = base::SystemTimeToUnix(*st, false);
  SetFileTimeValue(ft, secs * 10000000 + (LONGLONG)st->wMilliseconds * 10000 + kFileTimeUnixOffset);
  return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* utc, LPFILETIME local) {
  if (!utc || !local) return FALSE;
  const LONGLONG v = FileTimeValue(utc);
  // The offset is looked up for the instant being converted, not for today, so a summer date gets
  // its summer offset.
  SetFileTimeValue(local, v + LocalOffsetAt((v - kFileTimeUnixOffset) / 10000000) * 10000000);
  return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME utc) {
  if (!local || !utc) return FALSE;
  const LONGLONG v = FileTimeValue(local);
  SetFileTimeValue(utc, v - LocalOffsetAt((v - kFileTimeUnixOffset) / 10000000) * 10000000);
  return TRUE;
}
