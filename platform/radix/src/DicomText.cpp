#include "DicomText.h"

#include <base/CodePage.h>

#include <map>
#include <memory>
#include <vector>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcelem.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/dcmdata/dcspchrs.h>
#include <dcmtk/dcmdata/dcvr.h>
#include <dcmtk/ofstd/ofchrenc.h>

namespace radix {
namespace {

std::string Trimmed(const std::string& text) {
  const size_t begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) return std::string();
  return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

std::vector<std::string> Values(const std::string& charset) {
  std::vector<std::string> values;
  for (size_t begin = 0;;) {
    const size_t end = charset.find('\\', begin);
    values.push_back(
        Trimmed(charset.substr(begin, end == std::string::npos ? std::string::npos : end - begin)));
    if (end == std::string::npos) return values;
    begin = end + 1;
  }
}

// Opening a converter loads iconv's tables, so each thread keeps one per character set; NULL
// for a set DCMTK does not know.
DcmSpecificCharacterSet* Converter(const std::string& charset) {
  thread_local std::map<std::string, std::unique_ptr<DcmSpecificCharacterSet>> converters;
  auto it = converters.find(charset);
  if (it != converters.end()) return it->second.get();
  // Files name sets of their own choosing; the cache stays small whatever they name.
  if (converters.size() >= 32) converters.clear();
  auto converter = std::make_unique<DcmSpecificCharacterSet>();
  bool selected = converter->selectCharacterSet(charset.c_str(), "ISO_IR 192").good();
  // A lone "ISO 2022 IR 100" is the set of "ISO_IR 100" with extensions allowed, which DCMTK
  // takes only in its single-byte name.
  const std::vector<std::string> values = Values(charset);
  if (!selected && values.size() == 1 && values[0].rfind("ISO 2022 IR ", 0) == 0)
    selected = converter->selectCharacterSet(("ISO_IR " + values[0].substr(12)).c_str(), "ISO_IR 192").good();
  if (!selected) converter.reset();
  return (converters[charset] = std::move(converter)).get();
}

// DCMTK on the C library's iconv has no JIS X 0208 and 0212 (ISO 2022 IR 87 and IR 159). A value
// in the Japanese code extensions is therefore written again as EUC-JP, which holds the same
// sets (JIS X 0201 katakana too), and converted by DCMTK's character encoder. False for a value
// outside those extensions or not well formed.
bool JapaneseToUtf8(const std::string& bytes, const std::vector<std::string>& sets,
                    const std::string& delimiters, std::string& utf8) {
  bool japanese = false;
  for (const std::string& set : sets) japanese |= set == "ISO 2022 IR 87" || set == "ISO 2022 IR 159";
  if (!japanese) return false;
  enum G0 { kAscii, kJis0208, kJis0212 };
  // With IR 13 first, katakana are in G1 from the start (its G0, JIS X 0201 roman, reads as ASCII).
  const bool katakanaFirst = sets[0] == "ISO 2022 IR 13";
  G0 g0 = kAscii;
  bool katakana = katakanaFirst;
  std::string euc;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1B) {
      const std::string rest = bytes.substr(i + 1, 3);
      size_t length = 2;
      if (rest.rfind("$B", 0) == 0 || rest.rfind("$@", 0) == 0) {
        g0 = kJis0208;
      } else if (rest.rfind("$(D", 0) == 0) {
        g0 = kJis0212;
        length = 3;
      } else if (rest.rfind("(B", 0) == 0 || rest.rfind("(J", 0) == 0) {
        g0 = kAscii;
      } else if (rest.rfind(")I", 0) == 0) {
        katakana = true;
      } else {
        return false;
      }
      i += length;
      continue;
    }
    if (g0 != kAscii && b >= 0x21 && b <= 0x7E) {
      if (i + 1 >= bytes.size()) return false;
      const unsigned char second = static_cast<unsigned char>(bytes[++i]);
      if (second < 0x21 || second > 0x7E) return false;
      if (g0 == kJis0212) euc += char(0x8F);
      euc += char(b | 0x80);
      euc += char(second | 0x80);
    } else if (b < 0x80) {
      euc += char(b);
      // Each value, component and line starts again in the first value's sets.
      if (delimiters.find(char(b)) != std::string::npos || b == '\r' || b == '\n' || b == '\f' || b == '\t') {
        g0 = kAscii;
        katakana = katakanaFirst;
      }
    } else if (katakana && b >= 0xA1 && b <= 0xDF) {
      euc += char(0x8E);
      euc += char(b);
    } else {
      return false;
    }
  }
  OFCharacterEncoding encoder;
  OFString out;
  if (encoder.selectEncoding("EUC-JP", "UTF-8").bad() ||
      encoder.convertString(euc.c_str(), euc.size(), out).bad())
    return false;
  utf8.assign(out.c_str(), out.length());
  return true;
}

bool PlainAscii(const std::string& bytes) {
  for (unsigned char c : bytes)
    if (c >= 0x80 || c == 0x1B) return false;
  return true;
}

bool ValidUtf8(const std::string& text) {
  if (text.empty()) return true;
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), nullptr, 0) > 0;
}

// GBK as it stands, with every byte that does not make a GBK character as "?".
CString AsGbk(const std::string& bytes) {
  return base::Utf8ToAnsi(base::AnsiToUtf8(bytes.data(), bytes.size()));
}

bool Affected(DcmElement& e) { return DcmVR(e.ident()).isAffectedBySpecificCharacterSet(); }

}  // namespace

std::string CharacterSetOf(DcmItem& item, const std::string& inherited) {
  DcmElement* e = nullptr;
  if (item.findAndGetElement(DCM_SpecificCharacterSet, e, OFFalse).bad() || !e) return inherited;
  OFString value;
  if (e->getOFStringArray(value).bad()) return inherited;
  // "\ISO 2022 IR 87": the first value is empty when the default repertoire comes first.
  return Trimmed(std::string(value.c_str(), value.length()));
}

CString ToSystemText(const std::string& bytes, const std::string& charset, const std::string& delimiters) {
  if (PlainAscii(bytes)) return CString(bytes.c_str(), int(bytes.size()));
  if (charset.empty()) return CString(bytes.c_str(), int(bytes.size()));
  DcmSpecificCharacterSet* converter = Converter(charset);
  OFString utf8;
  std::string text;
  if (converter && converter->convertString(bytes.data(), bytes.size(), utf8, delimiters.c_str()).good())
    text.assign(utf8.c_str(), utf8.length());
  else if (converter || !JapaneseToUtf8(bytes, Values(charset), delimiters, text))
    return AsGbk(bytes);
  // A file declaring UTF-8 passes through unchecked: what is not UTF-8 is taken as GBK.
  return ValidUtf8(text) ? base::Utf8ToAnsi(text) : AsGbk(bytes);
}

bool ElementText(DcmElement* e, const std::string& charset, CString& out) {
  out.Empty();
  if (!e) return false;
  const DcmVR vr(e->ident());
  // Pixel data, overlays and other long binary values give no text.
  if (!vr.isaString() && e->getLength() > 64) return true;
  OFString value;
  if (e->getOFStringArray(value).bad()) return true;
  const std::string bytes(value.c_str(), value.length());
  out = Affected(*e) ? ToSystemText(bytes, charset, vr.getDelimiterChars().c_str())
                     : CString(bytes.c_str(), int(bytes.size()));
  out.TrimRight();
  return true;
}

void ConvertToSystemText(DcmItem& item, const std::string& inherited) {
  const std::string charset = CharacterSetOf(item, inherited);
  for (unsigned long i = 0; i < item.card(); ++i) {
    DcmElement* e = item.getElement(i);
    if (auto* seq = dynamic_cast<DcmSequenceOfItems*>(e)) {
      for (unsigned long k = 0; k < seq->card(); ++k) {
        DcmItem* nested = seq->getItem(k);
        ConvertToSystemText(*nested, charset);
        delete nested->remove(DCM_SpecificCharacterSet);
      }
      continue;
    }
    if (!Affected(*e)) continue;
    OFString value;
    if (e->getOFStringArray(value).bad()) continue;
    const std::string bytes(value.c_str(), value.length());
    const CString text = ToSystemText(bytes, charset, DcmVR(e->ident()).getDelimiterChars().c_str());
    e->putOFStringArray(OFString(text.GetString(), size_t(text.GetLength())));
  }
}

}  // namespace radix
