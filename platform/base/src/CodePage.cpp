#include <base/CodePage.h>
#include <base/Error.h>

#include <iconv.h>

#include <cerrno>
#include <cstring>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "WCHAR text is handed to iconv as UTF-16LE");

namespace {

const char16_t kReplacement = 0xFFFD;

// iconv descriptors are not shareable between threads; each thread opens its own pair once.
struct Converters {
  iconv_t toWide = (iconv_t)-1;
  iconv_t toAnsi = (iconv_t)-1;
  Converters() {
    toWide = iconv_open("UTF-16LE", "CP936");
    toAnsi = iconv_open("CP936", "UTF-16LE");
  }
  ~Converters() {
    if (toWide != (iconv_t)-1) iconv_close(toWide);
    if (toAnsi != (iconv_t)-1) iconv_close(toAnsi);
  }
};

Converters& ThreadConverters() {
  thread_local Converters c;
  return c;
}

// Runs iconv over in; onError(inPtr, inLeft, out) handles a byte it cannot take and must consume input.
template <class OnError>
void RunIconv(iconv_t cd, const char* in, size_t inLen, std::string& out, OnError onError) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* inPtr = const_cast<char*>(in);
  size_t inLeft = inLen;
  char buf[4096];
  while (inLeft > 0) {
    char* outPtr = buf;
    size_t outLeft = sizeof buf;
    const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    out.append(buf, sizeof buf - outLeft);
    if (r == (size_t)-1 && errno != E2BIG) onError(inPtr, inLeft, out);
  }
}

std::u16string DecodeAnsi(std::string_view ansi, bool& bad) {
  bad = false;
  std::string bytes;
  iconv_t cd = ThreadConverters().toWide;
  if (cd == (iconv_t)-1) {
    bad = !ansi.empty();
    return std::u16string(ansi.size(), kReplacement);
  }
  RunIconv(cd, ansi.data(), ansi.size(), bytes, [&bad](char*& in, size_t& left, std::string& out) {
    bad = true;
    out.append(reinterpret_cast<const char*>(&kReplacement), 2);
    ++in;
    --left;
  });
  std::u16string wide(bytes.size() / 2, u'\0');
  memcpy(&wide[0], bytes.data(), wide.size() * 2);
  return wide;
}

std::string EncodeAnsi(std::u16string_view wide, const char* defaultChar, bool& usedDefault) {
  usedDefault = false;
  const std::string fallback = defaultChar && *defaultChar ? defaultChar : "?";
  std::string out;
  iconv_t cd = ThreadConverters().toAnsi;
  if (cd == (iconv_t)-1) {
    usedDefault = !wide.empty();
    for (size_t i = 0; i < wide.size(); ++i) out += fallback;
    return out;
  }
  RunIconv(cd, reinterpret_cast<const char*>(wide.data()), wide.size() * 2, out,
           [&](char*& in, size_t& left, std::string& o) {
             usedDefault = true;
             o += fallback;
             // One default character per code point: a whole surrogate pair is skipped at once.
             char16_t unit, next = 0;
             memcpy(&unit, in, 2);
             if (left >= 4) memcpy(&next, in + 2, 2);
             const size_t skip = (unit >= 0xD800 && unit < 0xDC00 && next >= 0xDC00 && next < 0xE000) ? 4 : 2;
             const size_t n = skip <= left ? skip : left;
             in += n;
             left -= n;
           });
  return out;
}

std::u16string DecodeUtf8(std::string_view s, bool& bad) {
  bad = false;
  std::u16string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = (unsigned char)s[i];
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    bool ok = len > 0 && i + (size_t)len <= s.size();
    for (int k = 1; ok && k < len; ++k) {
      const unsigned char cc = (unsigned char)s[i + (size_t)k];
      ok = (cc & 0xC0) == 0x80;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are malformed too.
    static const char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (ok && (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000))) ok = false;
    if (!ok) {
      bad = true;
      out += kReplacement;
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += (char16_t)(0xD800 + (cp >> 10));
      out += (char16_t)(0xDC00 + (cp & 0x3FF));
    } else {
      out += (char16_t)cp;
    }
    i += (size_t)len;
  }
  return out;
}

std::string EncodeUtf8(std::u16string_view w, bool& usedDefault) {
  usedDefault = false;
  std::string out;
  out.reserve(w.size() * 3);
  for (size_t i = 0; i < w.size(); ++i) {
    char32_t cp = w[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < w.size() && w[i + 1] >= 0xDC00 && w[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (w[++i] - 0xDC00);
    } else if (cp >= 0xD800 && cp < 0xE000) {
      usedDefault = true;
      cp = kReplacement;
    }
    if (cp < 0x80) {
      out += (char)cp;
    } else if (cp < 0x800) {
      out += (char)(0xC0 | (cp >> 6));
      out += (char)(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += (char)(0xE0 | (cp >> 12));
      out += (char)(0x80 | ((cp >> 6) & 0x3F));
      out += (char)(0x80 | (cp & 0x3F));
    } else {
      out += (char)(0xF0 | (cp >> 18));
      out += (char)(0x80 | ((cp >> 12) & 0x3F));
      out += (char)(0x80 | ((cp >> 6) & 0x3F));
      out += (char)(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

bool IsAnsiCodePage(UINT cp) { return cp == CP_ACP || cp == CP_OEMCP || cp == CP_GBK; }

// Copies a converted text into a caller's buffer with the Win32 size rules.
template <class Text>
int Deliver(const Text& text, typename Text::value_type* dst, int dstLen) {
  if (dstLen == 0) return (int)text.size();
  if ((size_t)dstLen < text.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (!text.empty()) memcpy(dst, text.data(), text.size() * sizeof(typename Text::value_type));
  return (int)text.size();
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcLen, LPWSTR dst, int dstLen) {
  if (!src || srcLen == 0 || srcLen < -1 || dstLen < 0 || (dstLen > 0 && !dst) ||
      !(IsAnsiCodePage(codePage) || codePage == CP_UTF8)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const size_t n = srcLen == -1 ? strlen(src) + 1 : (size_t)srcLen;
  bool bad = false;
  const std::u16string wide = codePage == CP_UTF8 ? DecodeUtf8({src, n}, bad) : DecodeAnsi({src, n}, bad);
  if (bad && (flags & MB_ERR_INVALID_CHARS)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  return Deliver(wide, dst, dstLen);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcLen, LPSTR dst, int dstLen,
                        LPCSTR defaultChar, LPBOOL usedDefault) {
  (void)flags;
  if (!src || srcLen == 0 || srcLen < -1 || dstLen < 0 || (dstLen > 0 && !dst) ||
      !(IsAnsiCodePage(codePage) || codePage == CP_UTF8)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t n = 0;
  if (srcLen == -1) {
    while (src[n]) ++n;
    ++n;
  } else {
    n = (size_t)srcLen;
  }
  bool used = false;
  const std::string text =
      codePage == CP_UTF8 ? EncodeUtf8({src, n}, used) : EncodeAnsi({src, n}, defaultChar, used);
  if (usedDefault) *usedDefault = used ? TRUE : FALSE;
  return Deliver(text, dst, dstLen);
}

namespace base {

std::string AnsiToUtf8(const CString& ansi) {
  bool bad, used;
  return EncodeUtf8(DecodeAnsi(ansi.ToStdString(), bad), used);
}

CString Utf8ToAnsi(std::string_view utf8) {
  bool bad, used;
  return CString(EncodeAnsi(DecodeUtf8(utf8, bad), nullptr, used));
}

std::u16string AnsiToWide(const CString& ansi) {
  bool bad;
  return DecodeAnsi(ansi.ToStdString(), bad);
}

CString WideToAnsi(std::u16string_view wide) {
  bool used;
  return CString(EncodeAnsi(wide, nullptr, used));
}

std::u16string Utf8ToWide(std::string_view utf8) {
  bool bad;
  return DecodeUtf8(utf8, bad);
}

std::string WideToUtf8(std::u16string_view wide) {
  bool used;
  return EncodeUtf8(wide, used);
}

}  // namespace base
