/*
 * Supplies Windows runtime string functions on top of the standard C library. The bounded copy,
 * append and format calls take the full buffer size including the terminator, and on overflow
 * leave an empty string instead of a shortened one; lstrcpyn is the one that truncates.
 */
#include <base/Crt.h>

#include <algorithm>

char* _i64toa(long long value, char* buf, int radix) {
  if (!buf) return buf;
  if (radix < 2 || radix > 36) {
    buf[0] = '\0';
    return buf;
  }
  // As the Windows runtime does, only radix 10 shows a sign; other radixes show the two's complement.
  const bool negative = radix == 10 && value < 0;
  // Negating in unsigned arithmetic also works for the smallest long long, whose magnitude does
  // not fit the signed type.
  unsigned long long v = negative ? 0ull - (unsigned long long)value : (unsigned long long)value;
  // Radix 2 needs up to 64 digits. The caller's buf must hold them too, plus the terminator.
  char tmp[66];
  int n = 0;
  // Runs at least once, so 0 gives "0"; the digits come out last first.
  do {
    const int d = (int)(v % (unsigned)radix);
    tmp[n++] = (char)(d < 10 ? '0' + d : 'a' + d - 10);
    v /= (unsigned)radix;
  } while (v);
  int i = 0;
  if (negative) buf[i++] = '-';
  while (n) buf[i++] = tmp[--n];
  buf[i] = '\0';
  return buf;
}

errno_t strcpy_s(char* dst, size_t size, const char* src) {
  if (!dst || size == 0) return EINVAL;
  if (!src) {
    dst[0] = '\0';
    return EINVAL;
  }
  const size_t n = strlen(src);
  if (n >= size) {
    dst[0] = '\0';
    return ERANGE;
  }
  memcpy(dst, src, n + 1);
  return 0;
}

errno_t strcat_s(char* dst, size_t size, const char* src) {
  if (!dst || size == 0) return EINVAL;
  const size_t have = strnlen(dst, size);
  if (!src || have == size) {
    dst[0] = '\0';
    return EINVAL;
  }
  const size_t n = strlen(src);
  // Three characters plus two need a size of 6; with 5 the terminator would not fit.
  if (have + n >= size) {
    dst[0] = '\0';
    return ERANGE;
  }
  memcpy(dst + have, src, n + 1);
  return 0;
}

errno_t strncpy_s(char* dst, size_t size, const char* src, size_t count) {
  if (!dst || size == 0) return EINVAL;
  if (!src) {
    dst[0] = '\0';
    return EINVAL;
  }
  // At most count characters of src are read, so it need not be terminated within them.
  const size_t n = strnlen(src, count);
  if (n >= size) {
    dst[0] = '\0';
    return ERANGE;
  }
  memcpy(dst, src, n);
  dst[n] = '\0';
  return 0;
}

int sprintf_s(char* dst, size_t size, const char* fmt, ...) {
  if (!dst || size == 0 || !fmt) return -1;
  va_list args;
  va_start(args, fmt);
  const int n = vsnprintf(dst, size, fmt, args);
  va_end(args);
  if (n < 0 || (size_t)n >= size) {
    dst[0] = '\0';
    return -1;
  }
  return n;
}

LPSTR lstrcpyn(LPSTR dst, LPCSTR src, int n) {
  if (!dst || !src || n <= 0) return nullptr;
  // With n = 4, "abcdef" becomes "abc".
  const size_t len = std::min(strlen(src), (size_t)n - 1);
  memcpy(dst, src, len);
  dst[len] = '\0';
  return dst;
}
