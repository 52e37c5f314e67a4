/*
 * Converts single characters between code pages, UTF-16 and the control's GBK codes. Code pages
 * named by number go through iconv, with UTF-16 as the middle form, while the GBK side uses
 * UnicodeToGbk and MultiByteToWideChar. RTF reading picks a page with CodePageOfCharset, pairs
 * bytes by IsLeadByte, decodes them to one unit and passes that to GbkCodeOf.
 */
#include "RtfCodePage.h"

#include "UnicodeToGbk.h"

#include <base/CodePage.h>

#include <iconv.h>

#include <map>

namespace richedit {
namespace {

std::string IconvName(unsigned codePage) {
  return codePage == 10000 ? "MACINTOSH" : "CP" + std::to_string(codePage);
}

// iconv descriptors are per thread; each code page is opened once each way and kept.
iconv_t Converter(unsigned codePage, bool fromUnicode = false) {
  struct Table {
    std::map<unsigned, iconv_t> open;
    ~Table() {
      for (auto& entry : open)
        if (entry.second != (iconv_t)-1) iconv_close(entry.second);
    }
  };
  thread_local Table table;
  // Bit 16 marks the direction. It lies above any 16-bit code page number, so the two directions
  // of a page get separate entries.
  const unsigned key = codePage | (fromUnicode ? 0x10000u : 0u);
  auto it = table.open.find(key);
  if (it != table.open.end()) return it->second;
  const std::string name = IconvName(codePage);
  iconv_t cd = fromUnicode ? iconv_open(name.c_str(), "UTF-16LE") : iconv_open("UTF-16LE", name.c_str());
  // A failed open is stored as well, so an unsupported page is not tried again for later
  // characters; callers test for -1.
  table.open[key] = cd;
  return cd;
}

}  // namespace

unsigned CodePageOfCharset(int charset, unsigned documentCodePage) {
  switch (charset) {
    case 0:
      return 1252;
    case 2:
      return 1252;  // symbol fonts: their bytes are taken as they come
    case 77:
      return 10000;
    case 128:
      return 932;
    case 129:
      return 949;
    case 130:
      return 1361;
    case 134:
      return kGbkCodePage;
    case 136:
      return 950;
    case 161:
      return 1253;
    case 162:
      return 1254;
    case 163:
      return 1258;
    case 177:
      return 1255;
    case 178:
      return 1256;
    case 186:
      return 1257;
    case 204:
      return 1251;
    case 222:
      return 874;
    case 238:
      return 1250;
    case 254:
      return 437;
    case 255:
      return 850;
    default:
      return documentCodePage;
  }
}

bool IsLeadByte(unsigned codePage, unsigned char b) {
  switch (codePage) {
    case kGbkCodePage:
      return b >= 0x80;  // as the control has always paired GBK bytes
    case 932:
      return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 949:
    case 950:
    case 1361:
      return b >= 0x81 && b <= 0xFE;
    default:
      return false;
  }
}

bool DecodeCodePageChar(unsigned codePage, const std::string& bytes, uint16_t& unit) {
  if (bytes.empty() || bytes.size() > 2) return false;
  if (bytes.size() == 1 && static_cast<unsigned char>(bytes[0]) < 0x80) {
    unit = static_cast<unsigned char>(bytes[0]);
    return true;
  }
  iconv_t cd = Converter(codePage);
  if (cd == (iconv_t)-1) return false;
  // The descriptor is reused, so its shift state is reset to keep an earlier failed conversion
  // from affecting this one.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char out[8];
  char* outPtr = out;
  size_t outLeft = sizeof out;
  // Accepts only input that was used up entirely and gave exactly one UTF-16 unit; a surrogate
  // pair would take four bytes and is refused.
  if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == (size_t)-1 || inLeft != 0 || sizeof out - outLeft != 2)
    return false;
  unit = static_cast<uint16_t>(static_cast<unsigned char>(out[0]) | static_cast<unsigned char>(out[1]) << 8);
  return true;
}

std::string EncodeCodePageChar(unsigned codePage, uint16_t unit) {
  // Half a surrogate pair is no character by itself.
  if (unit >= 0xD800 && unit <= 0xDFFF) return std::string();
  iconv_t cd = Converter(codePage, true);
  if (cd == (iconv_t)-1) return std::string();
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char in[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
  char* inPtr = in;
  size_t inLeft = sizeof in;
  char out[8];
  char* outPtr = out;
  size_t outLeft = sizeof out;
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == (size_t)-1 || inLeft != 0) return std::string();
  return std::string(out, sizeof out - outLeft);
}

bool IsEastAsianCode(uint16_t code) {
  if (code <= 0xFF) return false;
  // Decided by Unicode position, since GBK also has two-byte codes for Greek, Cyrillic and
  // symbols, which do not count as East Asian here.
  uint16_t u = 0;
  if (!UnicodeOfGbk(code, u)) return true;  // a two-byte code of no character: taken as Chinese
  return (u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xAC00 && u <= 0xD7AF) || (u >= 0xF900 && u <= 0xFAFF) ||
         (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFFEF);
}

uint16_t GbkCodeOf(uint16_t unit) {
  std::string gbk;
  if (!UnicodeToGbk(unit, gbk)) return '?';
  if (gbk.size() == 1) return static_cast<unsigned char>(gbk[0]);
  // The lead byte goes into the high half: bytes 0xCB and 0xCE give 0xCBCE, which UnicodeOfGbk
  // splits again.
  return static_cast<uint16_t>(static_cast<unsigned char>(gbk[0]) << 8 | static_cast<unsigned char>(gbk[1]));
}

bool UnicodeOfGbk(uint16_t code, uint16_t& unit) {
  char bytes[2];
  int n = 0;
  if (code > 0xFF) bytes[n++] = static_cast<char>(code >> 8);
  bytes[n++] = static_cast<char>(code & 0xFF);
  WCHAR wide[4];
  int got = MultiByteToWideChar(CP_GBK, MB_ERR_INVALID_CHARS, bytes, n, wide, 4);
  // U+FFFD counts as failure too, in case the conversion substitutes instead of reporting an
  // error.
  if (got != 1 || wide[0] == 0xFFFD) return false;
  unit = static_cast<uint16_t>(wide[0]);
  return true;
}

}  // namespace richedit
