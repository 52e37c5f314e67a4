/*
 * Answers the Windows memory queries from Linux's /proc. System-wide figures come from one pass
 * over /proc/meminfo, which GlobalMemoryStatusEx turns into totals and a load percentage;
 * GlobalMemoryStatus calls it and copies the result into the older structure. Process figures come
 * from /proc/self/statm, so they describe the calling process whichever handle is passed.
 */
#include <base/Memory.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

struct MemInfo {
  ULONGLONG total = 0, available = 0, swapTotal = 0, swapFree = 0;
};

MemInfo ReadMemInfo() {
  MemInfo m;
  FILE* f = fopen("/proc/meminfo", "r");
  if (!f) return m;
  char key[64];
  unsigned long long kb = 0;
  // Both conversions are counted before the kB suffix is compared, so a line without the suffix,
  // such as HugePages_Total, still gives 2 and the loop goes on.
  while (fscanf(f, "%63s %llu kB\n", key, &kb) == 2) {
    if (strcmp(key, "MemTotal:") == 0)
      m.total = kb * 1024;
    else if (strcmp(key, "MemAvailable:") == 0)
      m.available = kb * 1024;
    else if (strcmp(key, "SwapTotal:") == 0)
      m.swapTotal = kb * 1024;
    else if (strcmp(key, "SwapFree:") == 0)
      m.swapFree = kb * 1024;
  }
  fclose(f);
  return m;
}

}  // namespace

BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX status) {
  if (!status) return FALSE;
  const MemInfo m = ReadMemInfo();
  // A zero total means the file could not be read or had no MemTotal; it would also divide by zero
  // below.
  if (m.total == 0) return FALSE;
  status->dwLength = sizeof *status;
  // Multiplies first because integer division would truncate the ratio to 0: 12 GB used of 16
  // gives 1200 / 16 = 75.
  status->dwMemoryLoad = (DWORD)((m.total - m.available) * 100 / m.total);
  status->ullTotalPhys = m.total;
  status->ullAvailPhys = m.available;
  status->ullTotalPageFile = m.total + m.swapTotal;
  status->ullAvailPageFile = m.available + m.swapFree;
  status->ullTotalVirtual = status->ullTotalPageFile;
  status->ullAvailVirtual = status->ullAvailPageFile;
  status->ullAvailExtendedVirtual = 0;
  return TRUE;
}

void GlobalMemoryStatus(LPMEMORYSTATUS status) {
  if (!status) return;
  MEMORYSTATUSEX ex{};
  GlobalMemoryStatusEx(&ex);
  status->dwLength = sizeof *status;
  status->dwMemoryLoad = ex.dwMemoryLoad;
  status->dwTotalPhys = (SIZE_T)ex.ullTotalPhys;
  status->dwAvailPhys = (SIZE_T)ex.ullAvailPhys;
  status->dwTotalPageFile = (SIZE_T)ex.ullTotalPageFile;
  status->dwAvailPageFile = (SIZE_T)ex.ullAvailPageFile;
  status->dwTotalVirtual = (SIZE_T)ex.ullTotalVirtual;
  status->dwAvailVirtual = (SIZE_T)ex.ullAvailVirtual;
}

BOOL GetProcessMemoryInfo(HANDLE process, PPROCESS_MEMORY_COUNTERS counters, DWORD size) {
  (void)process;
  if (!counters || size < sizeof *counters) return FALSE;
  memset(counters, 0, sizeof *counters);
  counters->cb = sizeof *counters;
  FILE* f = fopen("/proc/self/statm", "r");
  if (!f) return FALSE;
  unsigned long long pages = 0, resident = 0;
  const int n = fscanf(f, "%llu %llu", &pages, &resident);
  fclose(f);
  if (n != 2) return FALSE;
  const ULONGLONG page = (ULONGLONG)sysconf(_SC_PAGESIZE);
  // statm counts pages, so 2560 resident pages of 4096 bytes become 10485760. It has no peaks;
  // those fields repeat the current values.
  counters->WorkingSetSize = (SIZE_T)(resident * page);
  counters->PeakWorkingSetSize = counters->WorkingSetSize;
  counters->PagefileUsage = (SIZE_T)(pages * page);
  counters->PeakPagefileUsage = counters->PagefileUsage;
  return TRUE;
}
