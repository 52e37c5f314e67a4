// The Windows C runtime and kernel text helpers that the system's code calls, on the C library.
// Comparisons ignoring case fold ASCII letters only; the _s forms always NUL-terminate and return
// 0, or EINVAL/ERANGE leaving an empty string, instead of stopping the program.
#pragma once

#include <base/WinTypes.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unistd.h>

typedef int errno_t;

inline int _stricmp(const char* a, const char* b) { return strcasecmp(a, b); }
inline int _strnicmp(const char* a, const char* b, size_t n) { return strncasecmp(a, b, n); }
inline int _getpid() { return (int)getpid(); }
inline long long _atoi64(const char* s) { return atoll(s); }
// Writes value in radix 2..36 into buf (which must hold 33 bytes for ints, 65 for 64-bit values).
char* _i64toa(long long value, char* buf, int radix);
// A 32-bit value shows its own two's complement in radixes other than 10.
inline char* _itoa(int value, char* buf, int radix) {
  return _i64toa(radix == 10 ? (long long)value : (long long)(unsigned)value, buf, radix);
}
inline char* _ltoa(long value, char* buf, int radix) { return _itoa((int)value, buf, radix); }
#define _snprintf snprintf
#define _vsnprintf vsnprintf
#define wsprintf sprintf

errno_t strcpy_s(char* dst, size_t size, const char* src);
errno_t strcat_s(char* dst, size_t size, const char* src);
errno_t strncpy_s(char* dst, size_t size, const char* src, size_t count);
int sprintf_s(char* dst, size_t size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
template <size_t N>
errno_t strcpy_s(char (&dst)[N], const char* src) {
  return strcpy_s(dst, N, src);
}
template <size_t N>
errno_t strcat_s(char (&dst)[N], const char* src) {
  return strcat_s(dst, N, src);
}

// Kernel string functions; lstrcpyn copies at most n-1 bytes and always terminates.
inline int lstrlen(LPCSTR s) { return s ? (int)strlen(s) : 0; }
inline LPSTR lstrcpy(LPSTR dst, LPCSTR src) { return strcpy(dst, src); }
LPSTR lstrcpyn(LPSTR dst, LPCSTR src, int n);
inline LPSTR lstrcat(LPSTR dst, LPCSTR src) { return strcat(dst, src); }
inline int lstrcmp(LPCSTR a, LPCSTR b) { return strcmp(a, b); }
inline int lstrcmpi(LPCSTR a, LPCSTR b) { return strcasecmp(a, b); }

// The generic-text names of a multibyte build.
#define _tcslen strlen
#define _tcscpy strcpy
#define _tcsncpy strncpy
#define _tcscat strcat
#define _tcscmp strcmp
#define _tcsncmp strncmp
#define _tcsicmp _stricmp
#define _tcsnicmp _strnicmp
#define _tcschr strchr
#define _tcsrchr strrchr
#define _tcsstr strstr
#define _tcstol strtol
#define _tcstoul strtoul
#define _tcstod strtod
#define _ttoi atoi
#define _ttol atol
#define _tstoi atoi
#define _tstof atof
#define _stprintf sprintf
#define _sntprintf snprintf
#define _tprintf printf
#define _tcsftime strftime
