/*
 * Converts text between code page 936, UTF-8 and UTF-16, both through Win32-style calls and
 * through simpler helpers in namespace base. The Win32 calls check their arguments, decode or
 * encode the whole text into a temporary string, and then hand that to the caller's buffer. Work
 * on code page 936 goes through a pair of iconv descriptors held per thread, while UTF-8 is
 * decoded and encoded by hand. Direct conversion between code page 936 and UTF-8 uses two
 * process-wide tables built on first use, and falls back to the route through UTF-16 if a table
 * could not be built.
 */
#include <base/CodePage.h>
#include <base/Error.h>

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "WCHAR text is handed to iconv as UTF-16LE");

namespace {

const char16_t kReplacement = 0xFFFD;

// iconv descriptors are not shareable between threads; each thread opens its own pair once.
struct Converters {
  // (iconv_t)-1 is what iconv_open returns on failure, so it marks a converter that is not there;
  // the destructor and both users test for it.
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
  // Opened at the thread's first conversion and closed by the destructor when the thread ends.
  thread_local Converters c;
  return c;
}

// Runs iconv over in; onError(inPtr, inLeft, out) handles a byte it cannot take and must consume input.
template <class OnError>
void RunIconv(iconv_t cd, const char* in, size_t inLen, std::string& out, OnError onError) {
  // The descriptor is reused from call to call, so any state left by an earlier conversion is
  // cleared first.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* inPtr = const_cast<char*>(in);
  size_t inLeft = inLen;
  char buf[4096];
  while (inLeft > 0) {
    char* outPtr = buf;
    size_t outLeft = sizeof buf;
    const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    // The good output is stored before onError runs, so that a replacement lands after the text
    // that came before the bad input.
    out.append(buf, sizeof buf - outLeft);
    // E2BIG only means that buf is full: iconv has already moved inPtr and inLeft, and the next
    // round goes on from there with an empty buffer. Other errors, including a character cut off
    // at the end of the input, go to onError, which has to shorten inLeft or the loop would not
    // end.
    if (r == (size_t)-1 && errno != E2BIG) onError(inPtr, inLeft, out);
  }
}

// Each byte iconv refuses becomes one U+FFFD and sets bad; decoding resumes at the very next byte.
std::u16string DecodeAnsi(std::string_view ansi, bool& bad) {
  bad = false;
  std::string bytes;
  iconv_t cd = ThreadConverters().toWide;
  if (cd == (iconv_t)-1) {
    // With no converter every byte counts as undecodable, so only empty input leaves bad false.
    bad = !ansi.empty();
    return std::u16string(ansi.size(), kReplacement);
  }
  RunIconv(cd, ansi.data(), ansi.size(), bytes, [&bad](char*& in, size_t& left, std::string& out) {
    bad = true;
    // The two bytes go in as they lie in memory, which matches the surrounding UTF-16LE only
    // because the build insists on a little-endian machine.
    out.append(reinterpret_cast<const char*>(&kReplacement), 2);
    ++in;
    --left;
  });
  // The byte count is even, since iconv writes whole UTF-16 units and each replacement adds two
  // bytes.
  std::u16string wide(bytes.size() / 2, u'\0');
  memcpy(&wide[0], bytes.data(), wide.size() * 2);
  return wide;
}

// Characters the code page lacks are replaced by the whole defaultChar string, which may be longer
// than one byte; null or empty means "?".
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
             // At least one whole unit is left here, because the input length is a multiple of two
             // and is consumed in steps of two or four. next stays 0 at the end of the text, so a
             // trailing high surrogate is not taken for a pair.
             memcpy(&unit, in, 2);
             if (left >= 4) memcpy(&next, in + 2, 2);
             // U+1F600 is stored as D83D DE00, so four bytes are skipped for one default
             // character; a D83D followed by anything but a low surrogate skips two.
             const size_t skip = (unit >= 0xD800 && unit < 0xDC00 && next >= 0xDC00 && next < 0xE000) ? 4 : 2;
             const size_t n = skip <= left ? skip : left;
             in += n;
             left -= n;
           });
  return out;
}

// Malformed input costs one U+FFFD per byte, not per sequence: a text ending in the cut-off E4 BD
// gives two, one because E4 needs three bytes and one because BD cannot start a character.
std::u16string DecodeUtf8(std::string_view s, bool& bad) {
  bad = false;
  std::u16string out;
  // Enough for any input: no byte yields more than one unit, and a four-byte character yields two.
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = (unsigned char)s[i];
    // The leading bits give the length: 110 means two bytes, 1110 three, 11110 four. A
    // continuation byte or any other value gives 0, which is rejected below.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    // The whole length is checked against the end first, so the loop below does not read past the
    // text.
    bool ok = len > 0 && i + (size_t)len <= s.size();
    for (int k = 1; ok && k < len; ++k) {
      const unsigned char cc = (unsigned char)s[i + (size_t)k];
      ok = (cc & 0xC0) == 0x80;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are malformed too.
    static const char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    // minimum is indexed by length, so C0 80, which decodes to 0 in two bytes, fails against 0x80.
    if (ok && (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000))) ok = false;
    if (!ok) {
      bad = true;
      out += kReplacement;
      ++i;
      continue;
    }
    // Split into a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper bits 0x3D give D83D
    // and whose lower ten bits 0x200 give DE00.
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

// A surrogate without its partner is written as U+FFFD and reported through usedDefault; nothing
// else sets that flag, as UTF-8 holds every other code point.
std::string EncodeUtf8(std::u16string_view w, bool& usedDefault) {
  usedDefault = false;
  std::string out;
  // One unit needs at most three bytes; a pair needs four for its two units.
  out.reserve(w.size() * 3);
  for (size_t i = 0; i < w.size(); ++i) {
    char32_t cp = w[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < w.size() && w[i + 1] >= 0xDC00 && w[i + 1] < 0xE000) {
      // The ++i inside the expression consumes the low surrogate, so the loop does not meet it
      // again.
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

// Code page 936 as whole tables, filled once from iconv itself so that they give exactly its
// results; AnsiToUtf8 and Utf8ToAnsi go straight through them, without a UTF-16 copy between.
struct GbkDecodeTable {
  // Stays false if iconv cannot open the conversion; callers must check it before using the
  // vectors, which are then empty.
  bool ok = false;
  char16_t single[128] = {};   // bytes 0x80..0xFF on their own; 0: no character (a lead byte)
  std::vector<char16_t> pair;  // [(lead - 0x81) * 256 + trail]; 0: no character
  GbkDecodeTable() {
    iconv_t cd = iconv_open("UTF-16LE", "CP936");
    if (cd == (iconv_t)-1) return;
    // Gives a character only if the bytes convert completely to exactly one UTF-16 unit. Two bytes
    // that iconv reads as two separate characters leave outLeft at 0 and so count as no pair.
    auto decode = [cd](const char* in, size_t n) -> char16_t {
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      char16_t unit[2] = {};
      char* inPtr = const_cast<char*>(in);
      char* outPtr = reinterpret_cast<char*>(unit);
      size_t inLeft = n, outLeft = sizeof unit;
      const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
      return r == (size_t)-1 || inLeft != 0 || outLeft != 2 ? 0 : unit[0];
    };
    for (int b = 0x80; b <= 0xFF; ++b) {
      const char c = (char)b;
      single[b - 0x80] = decode(&c, 1);
    }
    // 126 lead bytes, 0x81 to 0xFE, with 256 slots each. Unused trail values keep their slots so
    // that a lookup needs no range check on the trail byte.
    pair.resize(126 * 256);
    for (int lead = 0x81; lead <= 0xFE; ++lead)
      for (int trail = 0; trail < 256; ++trail) {
        const char two[2] = {(char)lead, (char)trail};
        // Lead B0 with trail A1 lands at 47 * 256 + 161 = 12193.
        pair[(size_t)(lead - 0x81) * 256 + (size_t)trail] = decode(two, 2);
      }
    iconv_close(cd);
    ok = true;
  }
};

struct GbkEncodeTable {
  // Marks code points without a code in the table; the lookup turns it into "?".
  static constexpr uint16_t kNone = 0xFFFF;
  bool ok = false;
  std::vector<uint16_t> code;  // [BMP code point]: below 0x100 one byte, else lead << 8 | trail
  GbkEncodeTable() {
    iconv_t cd = iconv_open("CP936", "UTF-16LE");
    if (cd == (iconv_t)-1) return;
    code.assign(0x10000, kNone);
    for (char32_t cp = 0; cp < 0x10000; ++cp) {
      // Surrogates are no characters by themselves and keep kNone.
      if (cp >= 0xD800 && cp < 0xE000) continue;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      const char16_t unit = (char16_t)cp;
      unsigned char out[4];
      char* inPtr = const_cast<char*>(reinterpret_cast<const char*>(&unit));
      char* outPtr = reinterpret_cast<char*>(out);
      size_t inLeft = 2, outLeft = sizeof out;
      // Only a failed conversion is skipped. iconv's count of inexact conversions is accepted,
      // just as RunIconv accepts it, which keeps both routes in step.
      if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == (size_t)-1) continue;
      const size_t n = sizeof out - outLeft;
      // One-byte codes stay below 0x100, while the test on the lead byte keeps two-byte codes at
      // 0x8100 or above, so the value alone tells how many bytes to write.
      if (n == 1)
        code[cp] = out[0];
      else if (n == 2 && out[0] >= 0x81)
        code[cp] = (uint16_t)(out[0] << 8 | out[1]);
    }
    iconv_close(cd);
    ok = true;
  }
};

const GbkDecodeTable& DecodeTable() {
  // The language builds a function-local static once, even when several threads arrive together.
  // Afterwards the table is only read, so all threads can share it, unlike the descriptors. The
  // first call pays for filling it.
  static const GbkDecodeTable table;
  return table;
}

const GbkEncodeTable& EncodeTable() {
  static const GbkEncodeTable table;
  return table;
}

// Writes cp (below 0x10000) as UTF-8 at out; returns the position after it.
inline char* PutUtf8(char* out, char32_t cp) {
  if (cp < 0x80) {
    *out++ = (char)cp;
  } else if (cp < 0x800) {
    *out++ = (char)(0xC0 | (cp >> 6));
    *out++ = (char)(0x80 | (cp & 0x3F));
  } else {
    *out++ = (char)(0xE0 | (cp >> 12));
    *out++ = (char)(0x80 | ((cp >> 6) & 0x3F));
    *out++ = (char)(0x80 | (cp & 0x3F));
  }
  return out;
}

// GBK to UTF-8 as DecodeAnsi then EncodeUtf8 give it: a byte that starts no character becomes
// U+FFFD and the next byte is read afresh.
std::string GbkToUtf8Direct(std::string_view ansi, const GbkDecodeTable& table) {
  const unsigned char* in = reinterpret_cast<const unsigned char*>(ansi.data());
  const unsigned char* const end = in + ansi.size();
  // A pair of bytes gives at most 3 of UTF-8; only single high bytes give more, so the text
  // grows on the rare occasion that they are many.
  std::string out;
  // A 100-byte text starts with 166 bytes of room.
  out.resize(ansi.size() + ansi.size() / 2 + 16);
  size_t o = 0;
  while (in < end) {
    // Each pass starts with at least 16 free bytes. The string is never shorter than 16 here, so
    // one doubling is enough.
    if (out.size() - o < 16) out.resize(out.size() * 2);
    // Taken anew on each pass, because the resize above may move the storage.
    char* const dst = &out[0];
    // Runs of ASCII, the bulk of most documents, eight bytes at a time.
    while (end - in >= 8 && out.size() - o >= 16) {
      uint64_t word;
      memcpy(&word, in, 8);
      // The mask picks the top bit of all eight bytes; one that is set means a byte outside ASCII,
      // and the code below then takes a single character before this test is tried again.
      if (word & 0x8080808080808080ull) break;
      memcpy(dst + o, in, 8);
      in += 8;
      o += 8;
    }
    // The fast loop may have used up the input exactly, and *in must not be read then.
    if (in == end) break;
    const unsigned char c = *in;
    if (c < 0x80) {
      dst[o++] = (char)c;
      ++in;
      continue;
    }
    char16_t unit = 0;
    // A lead byte that is last in the text has no trail byte to look up and falls through to the
    // single table.
    if (c >= 0x81 && c <= 0xFE && end - in >= 2) unit = table.pair[(size_t)(c - 0x81) * 256 + in[1]];
    if (unit != 0) {
      in += 2;
    } else {
      // For B0 21 the pair slot is 0, so B0 alone becomes U+FFFD and 21 is read next as "!".
      unit = table.single[c - 0x80];
      if (unit == 0) unit = kReplacement;
      ++in;
    }
    o = (size_t)(PutUtf8(dst + o, unit) - dst);
  }
  out.resize(o);
  return out;
}

// UTF-8 to GBK as DecodeUtf8 then EncodeAnsi give it: each malformed byte and each character
// GBK cannot hold becomes one "?".
std::string Utf8ToGbkDirect(std::string_view utf8, const GbkEncodeTable& table) {
  std::string out;
  // The result is never longer than the input: ASCII and malformed bytes give one byte each, and
  // characters of two or more bytes give at most two.
  out.reserve(utf8.size());
  const unsigned char* s = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t n = utf8.size();
  for (size_t i = 0; i < n;) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      out += (char)c;
      ++i;
      continue;
    }
    // The same validity rules as in DecodeUtf8. A change to one must be made in the other, or the
    // table route and the fallback would give different text.
    const int len = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    char32_t cp = len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    bool ok = len > 0 && i + (size_t)len <= n;
    for (int k = 1; ok && k < len; ++k) {
      const unsigned char cc = s[i + (size_t)k];
      ok = (cc & 0xC0) == 0x80;
      cp = (cp << 6) | (cc & 0x3F);
    }
    static const char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (ok && (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000))) ok = false;
    // A malformed byte is U+FFFD on the way, which GBK cannot hold either.
    const uint16_t code = !ok || cp >= 0x10000 ? GbkEncodeTable::kNone : table.code[cp];
    if (code == GbkEncodeTable::kNone)
      out += '?';
    else if (code < 0x100)
      out += (char)code;
    else {
      out += (char)(code >> 8);
      out += (char)(code & 0xFF);
    }
    // A valid character is passed over whole even when GBK lacks it, so the four bytes of U+1F600
    // give one "?", while four stray continuation bytes give four.
    i += ok ? (size_t)len : 1;
  }
  return out;
}

// All three identifiers lead to the same code page 936 conversion, whatever the system locale is.
bool IsAnsiCodePage(UINT cp) { return cp == CP_ACP || cp == CP_OEMCP || cp == CP_GBK; }

// Copies a converted text into a caller's buffer with the Win32 size rules.
template <class Text>
int Deliver(const Text& text, typename Text::value_type* dst, int dstLen) {
  // A length of 0 asks for the size needed, in elements of the text rather than bytes; dst is not
  // touched.
  if (dstLen == 0) return (int)text.size();
  // A buffer that is too small receives nothing, not a truncated text.
  if ((size_t)dstLen < text.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (!text.empty()) memcpy(dst, text.data(), text.size() * sizeof(typename Text::value_type));
  return (int)text.size();
}

}  // namespace

// The result is 0 on failure, otherwise the number of UTF-16 units. Without MB_ERR_INVALID_CHARS
// malformed input still succeeds, with U+FFFD in its place.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcLen, LPWSTR dst, int dstLen) {
  if (!src || srcLen == 0 || srcLen < -1 || dstLen < 0 || (dstLen > 0 && !dst) ||
      !(IsAnsiCodePage(codePage) || codePage == CP_UTF8)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // With -1 the terminator is converted and counted as well: "ab" gives 3. With an explicit length
  // of 2 it gives 2, and no terminator is written.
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
  // As in MultiByteToWideChar, -1 takes the terminator into the text and into the returned count.
  if (srcLen == -1) {
    while (src[n]) ++n;
    ++n;
  } else {
    n = (size_t)srcLen;
  }
  bool used = false;
  // defaultChar matters only for the ANSI code pages; UTF-8 output uses U+FFFD instead.
  const std::string text =
      codePage == CP_UTF8 ? EncodeUtf8({src, n}, used) : EncodeAnsi({src, n}, defaultChar, used);
  // Set before delivery, so the caller gets the flag even from a size query or when the buffer is
  // too small.
  if (usedDefault) *usedDefault = used ? TRUE : FALSE;
  return Deliver(text, dst, dstLen);
}

namespace base {

std::string AnsiToUtf8(const CString& ansi) { return AnsiToUtf8(ansi.GetString(), (size_t)ansi.GetLength()); }

std::string AnsiToUtf8(const char* ansi, size_t length) {
  const std::string_view text(ansi, length);
  const GbkDecodeTable& table = DecodeTable();
  if (table.ok) return GbkToUtf8Direct(text, table);
  bool bad, used;
  return EncodeUtf8(DecodeAnsi(text, bad), used);
}

CString Utf8ToAnsi(std::string_view utf8) {
  const GbkEncodeTable& table = EncodeTable();
  if (table.ok) return CString(Utf8ToGbkDirect(utf8, table));
  bool bad, used;
  return CString(EncodeAnsi(DecodeUtf8(utf8, bad), nullptr, used));
}

// Takes the route through UTF-16 because the table route does not report replacements. On
// undecodable input it returns false and leaves utf8 as it was.
bool AnsiToUtf8Exact(std::string_view ansi, std::string& utf8) {
  bool bad = false, used = false;
  const std::u16string wide = DecodeAnsi(ansi, bad);
  if (bad) return false;
  utf8 = EncodeUtf8(wide, used);
  return !used;
}

// Malformed UTF-8 leaves ansi untouched, but a character the code page lacks returns false with
// ansi already holding the "?" text, so callers must go by the result.
bool Utf8ToAnsiExact(std::string_view utf8, std::string& ansi) {
  bool bad = false, used = false;
  const std::u16string wide = DecodeUtf8(utf8, bad);
  if (bad) return false;
  ansi = EncodeAnsi(wide, nullptr, used);
  return !used;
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
