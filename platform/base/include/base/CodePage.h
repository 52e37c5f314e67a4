// Conversion between the ANSI code page (936, GBK through glibc's CP936), UTF-8 and UTF-16.
// Malformed input is replaced, never trusted: an invalid GBK or UTF-8 byte or a lone surrogate
// becomes U+FFFD, and a character GBK cannot hold becomes the default character "?".
#pragma once

#include <base/CString.h>

#include <string>
#include <string_view>

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_GBK 936
#define CP_UTF8 65001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_NO_BEST_FIT_CHARS 0x00000400

// Win32 shape: srcLen -1 converts up to and including the terminating NUL (counted in the result).
// dstLen 0 returns the size needed. Returns the number of units written, or 0 with
// ERROR_INSUFFICIENT_BUFFER / ERROR_INVALID_PARAMETER / ERROR_NO_UNICODE_TRANSLATION (only with
// MB_ERR_INVALID_CHARS) as the last error.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcLen, LPWSTR dst, int dstLen);
// usedDefault (may be NULL) is set when a character had no equivalent; defaultChar NULL means "?".
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcLen, LPSTR dst, int dstLen,
                        LPCSTR defaultChar, LPBOOL usedDefault);

namespace base {
std::string AnsiToUtf8(const CString& ansi);
std::string AnsiToUtf8(const char* ansi, size_t length);
CString Utf8ToAnsi(std::string_view utf8);
// The same without replacement: false (out unchanged) when a byte is not valid in the source
// encoding or a character has no place in the target one.
bool AnsiToUtf8Exact(std::string_view ansi, std::string& utf8);
bool Utf8ToAnsiExact(std::string_view utf8, std::string& ansi);
std::u16string AnsiToWide(const CString& ansi);
CString WideToAnsi(std::u16string_view wide);
std::u16string Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::u16string_view wide);
}  // namespace base
