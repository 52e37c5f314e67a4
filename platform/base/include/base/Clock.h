// The one clock of the process. By default it follows the machine; a test may install a driven
// clock (base::TestClock) so that tick counts, the date and time, Sleep and every time-out of the
// layers move only when the test says so.
#pragma once

#include <base/WinTypes.h>

#include <condition_variable>
#include <functional>
#include <mutex>

// Milliseconds since an arbitrary start (the machine's boot on the real clock); wraps after 49.7 days.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
// Current date and time in the local time zone / in UTC.
void GetLocalTime(LPSYSTEMTIME st);
void GetSystemTime(LPSYSTEMTIME st);
void GetSystemTimeAsFileTime(LPFILETIME ft);
// Waits ms milliseconds; on a driven clock it advances the clock instead and returns at once.
void Sleep(DWORD ms);

namespace base {

// Milliseconds since 1970-01-01 UTC on the current clock.
LONGLONG NowUnixMs();
// True while a driven clock is installed.
bool IsClockDriven();

// Waits on cv (lock held) until pred() holds or the clock reaches deadlineTick (GetTickCount64 value).
// On a driven clock the deadline passes only when the test advances it. Returns pred().
bool WaitUntilTick(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, ULONGLONG deadlineTick,
                   const std::function<bool()>& pred);
// The same with a relative time-out in ms; INFINITE waits for pred() only.
bool WaitForMs(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, DWORD timeoutMs,
               const std::function<bool()>& pred);

// A clock driven by tests. Install() replaces the real clock for the whole process until Uninstall().
class TestClock {
 public:
  // Starts the driven clock at tick startTick with the local date and time 2000-01-01 00:00:00.
  static void Install(ULONGLONG startTick = 1000);
  static void Uninstall();
  // Moves ticks and the date and time forward by ms.
  static void Advance(ULONGLONG ms);
  // Sets the local date and time (wMilliseconds and wDayOfWeek are ignored); ticks do not move.
  static void SetLocalTime(const SYSTEMTIME& local);
  static void SetTick(ULONGLONG tick);
};

// Installs a driven clock for the life of the object.
class ScopedTestClock {
 public:
  explicit ScopedTestClock(ULONGLONG startTick = 1000) { TestClock::Install(startTick); }
  ~ScopedTestClock() { TestClock::Uninstall(); }
  ScopedTestClock(const ScopedTestClock&) = delete;
  ScopedTestClock& operator=(const ScopedTestClock&) = delete;
};

// Conversions between calendar fields and Unix seconds (UTC, or local through the C library's zone).
LONGLONG SystemTimeToUnix(const SYSTEMTIME& st, bool local);
void UnixToSystemTime(LONGLONG unixSeconds, int ms, bool local, SYSTEMTIME& st);
// A FILETIME for a POSIX time stamp.
FILETIME UnixToFileTime(LONGLONG unixSeconds, long nanoseconds);

}  // namespace base

// Win32 conversions between FILETIME (100 ns since 1601 UTC) and SYSTEMTIME.
BOOL FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st);
BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft);
BOOL FileTimeToLocalFileTime(const FILETIME* utc, LPFILETIME local);
BOOL LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME utc);
