/*
 * Turns a range of a TextDocument into an RTF string in two passes. The first gathers the fonts
 * and colours in use, because RTF puts those tables ahead of the text that refers to them by
 * number. The second walks the characters and writes control words only where the paragraph or
 * character format differs from the last one written. That last state lives in the Writer (cur_,
 * paraId_, ucSkip_, dbch_), so a Writer serves one Run and its helpers must be called in document
 * order.
 */
#include <richedit/RtfWriter.h>

#include "RtfCodePage.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace richedit {
namespace {

// One row of the font table. Its position in fonts_ is the number written after \f, so rows are
// only appended, never moved or removed.
struct FontEntry {
  std::string face;
  BYTE charset;
  BYTE pitch;
};

// Control bytes and those from 0x80 up become hex, so 0xD6 gives \'d6. Backslash and braces would
// be read as RTF syntax, so they get a backslash in front.
void AppendEscapedByte(std::string& out, unsigned char b) {
  if (b >= 0x80 || b < 0x20) {
    char hex[8];
    snprintf(hex, sizeof hex, "\\'%02x", b);
    out += hex;
  } else {
    if (b == '\\' || b == '{' || b == '}') out += '\\';
    out += static_cast<char>(b);
  }
}

// The high four bits of the Windows pitch-and-family byte hold the family. The low bits hold the
// pitch, which Run writes separately as \fprq.
const char* Family(BYTE pitchAndFamily) {
  switch (pitchAndFamily & 0xF0) {
    case 0x10:
      return "\\froman";
    case 0x20:
      return "\\fswiss";
    case 0x30:
      return "\\fmodern";
    case 0x40:
      return "\\fscript";
    case 0x50:
      return "\\fdecor";
    default:
      return "\\fnil";
  }
}

// Adds no delimiter after the number, so the caller must follow it with a backslash, a space or
// some other character that cannot be read as a further digit.
void AppendNumber(std::string& out, const char* word, long value) {
  out += word;
  out += std::to_string(value);
}

constexpr BYTE kGb2312Charset = 134;

// A character the control holds as GBK, as \uN for readers of Unicode followed by its bytes in
// the code page of the font's charset for those that take the fallback ("?" where it has none).
bool AppendUnicode(std::string& out, uint16_t code, BYTE charset, int& ucSkip) {
  uint16_t unit = 0;
  // Fails before anything is appended, so the caller can still write the raw bytes instead.
  if (!UnicodeOfGbk(code, unit)) return false;
  const unsigned cp = CodePageOfCharset(charset, kGbkCodePage);
  std::string fallback;
  if (cp == kGbkCodePage) {
    if (code > 0xFF) fallback += static_cast<char>(code >> 8);
    fallback += static_cast<char>(code & 0xFF);
  } else {
    fallback = EncodeCodePageChar(cp, unit);
    if (fallback.empty()) fallback = "?";
  }
  if (ucSkip != static_cast<int>(fallback.size())) {
    ucSkip = static_cast<int>(fallback.size());
    AppendNumber(out, "\\uc", ucSkip);
  }
  AppendNumber(out, "\\u", unit > 0x7FFF ? static_cast<long>(unit) - 65536 : static_cast<long>(unit));
  for (char b : fallback) AppendEscapedByte(out, static_cast<unsigned char>(b));
  return true;
}

class Writer {
 public:
  Writer(const TextDocument& doc, LONG from, LONG to, bool whole)
      : doc_(doc), from_(from), to_(to), whole_(whole) {}

  std::string Run() {
    // Has to come first: FontIndex and ColorIndex append what they do not find, and an entry added
    // after the header is written would have a number with no row in the table.
    CollectTables();
    std::string out = "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl";
    for (size_t i = 0; i < fonts_.size(); ++i) {
      out += "{\\f" + std::to_string(i) + Family(fonts_[i].pitch) + "\\fprq" +
             std::to_string(fonts_[i].pitch & 3) + "\\fcharset" + std::to_string(fonts_[i].charset) + " ";
      AppendFaceName(out, fonts_[i]);
      out += ";}";
    }
    // The empty entry before the first semicolon is colour 0, the automatic colour, so the
    // collected colours count from 1.
    out += "}\r\n{\\colortbl ;";
    for (COLORREF c : colors_) {
      out += "\\red" + std::to_string(GetRValue(c)) + "\\green" + std::to_string(GetGValue(c)) + "\\blue" +
             std::to_string(GetBValue(c)) + ";";
    }
    out += "}\r\n\\uc2";
    body_ = &out;
    paraId_ = UINT32_MAX;
    for (LONG i = from_; i < to_; ++i) {
      const TextChar& c = doc_.At(i);
      // UINT32_MAX marks that no paragraph has been written yet, which forces the first \pard.
      if (paraId_ == UINT32_MAX || ParaIdAt(i) != paraId_) WritePara(ParaIdAt(i));
      const bool eastAsian = c.obj == 0 && IsEastAsianCode(c.code);
      WriteChar(Effective(c));
      // Runs after WriteChar because it looks up the font of cur_, which WriteChar has just set.
      WriteScript(eastAsian);
      if (c.code == kParagraphBreak) {
        out += "\\par\r\n";
      } else if (c.code == '\t') {
        out += "\\tab ";
      } else if (c.obj != 0) {
        WriteObject(doc_.Object(c.obj));
      } else if (c.code >= 0x80 && AppendUnicode(out, c.code, cur_.bCharSet, ucSkip_)) {
      } else if (c.code > 0xFF) {
        // Reached for a two-byte code without a Unicode value: AppendUnicode has returned false
        // and left the output untouched, so the GBK bytes go out as they are.
        AppendEscapedByte(out, static_cast<unsigned char>(c.code >> 8));
        AppendEscapedByte(out, static_cast<unsigned char>(c.code & 0xFF));
      } else {
        AppendEscapedByte(out, static_cast<unsigned char>(c.code));
      }
      pendingSpace_ = false;
    }
    // A whole document also carries its last paragraph, whose formats sit on the end mark. A
    // partial range stops without this \par, so its last line stays open.
    if (whole_) {
      const TextChar& end = doc_.EndMark();
      if (paraId_ == UINT32_MAX || end.pf != paraId_) WritePara(end.pf);
      WriteChar(doc_.Formats().Char(end.cf));
      WriteScript(false);
      out += "\\par\r\n";
    }
    out += "}\r\n";
    return out;
  }

 private:
  // A paragraph's format is taken from the character that ends it, or from the end mark when no
  // break follows before the end of the text.
  uint32_t ParaIdAt(LONG pos) const {
    LONG end = doc_.ParagraphEnd(pos);
    return end < doc_.GetTextLength() ? doc_.At(end).pf : doc_.EndMark().pf;
  }

  // The format a character is written in: Chinese takes its font with the GB2312 charset, which
  // is what other readers need to take the font for it.
  CHARFORMAT2 Effective(const TextChar& c) const {
    CHARFORMAT2 f = doc_.Formats().Char(c.cf);
    if (c.obj == 0 && IsEastAsianCode(c.code)) f.bCharSet = kGb2312Charset;
    return f;
  }

  // Marks East Asian text with \dbch and its font as the associated one, which readers take for
  // Chinese; other text goes back to \loch.
  void WriteScript(bool eastAsian) {
    std::string w;
    if (eastAsian != dbch_) w += eastAsian ? "\\dbch" : "\\loch";
    dbch_ = eastAsian;
    if (eastAsian && FontIndex(cur_) != associatedFont_) {
      associatedFont_ = FontIndex(cur_);
      AppendNumber(w, "\\af", associatedFont_);
    }
    if (!w.empty()) {
      Word(w);
      Space();
    }
  }

  // A face name in the bytes of its charset; one in GBK under another charset goes as \uN.
  static void AppendFaceName(std::string& out, const FontEntry& font) {
    const std::string& face = font.face;
    bool ascii =
        std::all_of(face.begin(), face.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (font.charset == kGb2312Charset || ascii) {
      for (char c : face) AppendEscapedByte(out, static_cast<unsigned char>(c));
      return;
    }
    int ucSkip = 1;
    for (size_t i = 0; i < face.size(); ++i) {
      auto b = static_cast<unsigned char>(face[i]);
      uint16_t code = b;
      // A high byte takes the next one with it as a two-byte code. At the very end of the name it
      // has no partner and stays a one-byte code.
      if (b >= 0x80 && i + 1 < face.size())
        code = static_cast<uint16_t>(b << 8 | static_cast<unsigned char>(face[++i]));
      if (code < 0x80 || !AppendUnicode(out, code, font.charset, ucSkip)) {
        if (code > 0xFF) AppendEscapedByte(out, static_cast<unsigned char>(code >> 8));
        AppendEscapedByte(out, static_cast<unsigned char>(code & 0xFF));
      }
    }
  }

  void CollectTables() {
    auto addFormat = [&](const CHARFORMAT2& f) {
      FontIndex(f);
      if (!(f.dwEffects & CFE_AUTOCOLOR)) ColorIndex(f.crTextColor);
      if (!(f.dwEffects & CFE_AUTOBACKCOLOR)) ColorIndex(f.crBackColor);
    };
    // Uses Effective just as the body does. With the stored format, the GB2312 variant of a font
    // would be missing from the table.
    for (LONG i = from_; i < to_; ++i) addFormat(Effective(doc_.At(i)));
    // Added even for an empty range, so the table has at least one font for \deff0 to refer to.
    addFormat(doc_.Formats().Char(doc_.EndMark().cf));
  }

  int FontIndex(const CHARFORMAT2& f) {
    // The length is bounded because a face name that fills the array has no terminator. Charset
    // and pitch are part of the match, so one face used for both Latin and Chinese text can take
    // two rows.
    std::string face(f.szFaceName, strnlen(f.szFaceName, LF_FACESIZE));
    for (size_t i = 0; i < fonts_.size(); ++i)
      if (fonts_[i].face == face && fonts_[i].charset == f.bCharSet && fonts_[i].pitch == f.bPitchAndFamily)
        return static_cast<int>(i);
    fonts_.push_back({face, f.bCharSet, f.bPitchAndFamily});
    return static_cast<int>(fonts_.size() - 1);
  }

  // Returns a number counted from 1, since 0 stands for automatic: the first colour stored is
  // \cf1.
  int ColorIndex(COLORREF c) {
    auto it = std::find(colors_.begin(), colors_.end(), c);
    if (it != colors_.end()) return static_cast<int>(it - colors_.begin()) + 1;
    colors_.push_back(c);
    return static_cast<int>(colors_.size());
  }

  // A picture as \pict\dibitmap0; an object without a picture keeps its position as a blank.
  void WriteObject(const EmbeddedObject* object) {
    std::string dib = object ? object->Dib() : std::string();
    // Data shorter than three LONGs, 12 bytes, is treated as no picture, as is a null object.
    if (dib.size() < sizeof(LONG) * 3) {
      *body_ += ' ';
      return;
    }
    // The goal sizes are in twips, and 15 twips make a pixel at 96 dpi, so an extent of 100 gives
    // \picwgoal1500.
    SIZE e = object->Extent();
    *body_ += "{\\pict\\dibitmap0\\picw" + std::to_string(e.cx) + "\\pich" + std::to_string(e.cy) +
              "\\picwgoal" + std::to_string(e.cx * 15) + "\\pichgoal" + std::to_string(e.cy * 15) + "\r\n";
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < dib.size(); ++i) {
      auto b = static_cast<unsigned char>(dib[i]);
      *body_ += digits[b >> 4];
      *body_ += digits[b & 15];
      // Breaks the line after 64 bytes, which is 128 hex digits. Readers skip line breaks inside
      // picture data.
      if (i % 64 == 63) *body_ += "\r\n";
    }
    *body_ += "}";
  }

  void Word(const std::string& w) {
    *body_ += w;
    pendingSpace_ = true;
  }

  void WritePara(uint32_t id) {
    const PARAFORMAT2& p = doc_.Formats().Para(id);
    paraId_ = id;
    // \pard resets the paragraph to its defaults, so nothing from the previous paragraph has to be
    // undone. Character formatting is not reset by it, which is why cur_ stays valid across
    // paragraphs.
    std::string w = "\\pard";
    switch (p.wAlignment) {
      case PFA_RIGHT:
        w += "\\qr";
        break;
      case PFA_CENTER:
        w += "\\qc";
        break;
      case PFA_JUSTIFY:
        w += "\\qj";
        break;
      default:
        w += "\\ql";
        break;
    }
    // With \slmult1 the value counts in 240ths of a line, so 360 is one and a half lines and 480
    // is double. With \slmult0 it is in twips, where a positive value is a minimum and a negative
    // one an exact height. Rule 5 holds twentieths of a line, hence the factor 12: 30 becomes 360.
    switch (p.bLineSpacingRule) {
      case 1:
        w += "\\sl360\\slmult1";
        break;
      case 2:
        w += "\\sl480\\slmult1";
        break;
      case 3:
        AppendNumber(w, "\\sl", p.dyLineSpacing);
        w += "\\slmult0";
        break;
      case 4:
        AppendNumber(w, "\\sl", -static_cast<long>(p.dyLineSpacing));
        w += "\\slmult0";
        break;
      case 5:
        AppendNumber(w, "\\sl", static_cast<long>(p.dyLineSpacing) * 12);
        w += "\\slmult1";
        break;
      default:
        break;
    }
    Word(w);
    Space();
  }

  // The space ends the control word and is consumed by the reader. Without it, \b followed by the
  // text "old" would read as one word, \bold.
  void Space() {
    if (pendingSpace_) *body_ += ' ';
    pendingSpace_ = false;
  }

  void WriteChar(const CHARFORMAT2& f) {
    // Only a shortcut for identical formats. Formats that differ just in fields not written here
    // pass it, but leave w empty and so add nothing to the output.
    if (have_ && memcmp(&f, &cur_, sizeof f) == 0) return;
    std::string w;
    auto flag = [&](DWORD bit, const char* on, const char* off) {
      if (!have_ || ((f.dwEffects ^ cur_.dwEffects) & bit)) w += (f.dwEffects & bit) ? on : off;
    };
    if (!have_ || FontIndex(f) != FontIndex(cur_)) AppendNumber(w, "\\f", FontIndex(f));
    if (!have_ || f.yHeight != cur_.yHeight) AppendNumber(w, "\\fs", f.yHeight / 10);
    flag(CFE_BOLD, "\\b", "\\b0");
    flag(CFE_ITALIC, "\\i", "\\i0");
    flag(CFE_UNDERLINE, "\\ul", "\\ulnone");
    flag(CFE_STRIKEOUT, "\\strike", "\\strike0");
    flag(CFE_PROTECTED, "\\protect", "\\protect0");
    // The link effect has no word of its own in RTF; readers that do not know this one skip it.
    flag(CFE_LINK, "\\charlink", "\\charlink0");
    if (!have_ || f.wKerning != cur_.wKerning) AppendNumber(w, "\\kerning", f.wKerning);
    int fore = (f.dwEffects & CFE_AUTOCOLOR) ? 0 : ColorIndex(f.crTextColor);
    int back = (f.dwEffects & CFE_AUTOBACKCOLOR) ? 0 : ColorIndex(f.crBackColor);
    int oldFore = (cur_.dwEffects & CFE_AUTOCOLOR) ? 0 : ColorIndex(cur_.crTextColor);
    int oldBack = (cur_.dwEffects & CFE_AUTOBACKCOLOR) ? 0 : ColorIndex(cur_.crBackColor);
    if (!have_ || fore != oldFore) AppendNumber(w, "\\cf", fore);
    if (!have_ || back != oldBack) {
      // Word processors take \highlight for a marker pen of a few colours; \chcbpat is any.
      AppendNumber(w, "\\highlight", back);
      AppendNumber(w, "\\chcbpat", back);
    }
    if (!have_ || f.yOffset != cur_.yOffset) {
      if (f.yOffset >= 0)
        AppendNumber(w, "\\up", f.yOffset / 10);
      else
        AppendNumber(w, "\\dn", -f.yOffset / 10);
    }
    // Stored only after all the comparisons above, which need the previous format.
    cur_ = f;
    have_ = true;
    if (!w.empty()) {
      Word(w);
      Space();
    }
  }

  const TextDocument& doc_;
  LONG from_, to_;
  bool whole_;
  std::vector<FontEntry> fonts_;
  std::vector<COLORREF> colors_;
  // Points at the string local to Run, so the helpers that write through it work only while Run is
  // executing.
  std::string* body_ = nullptr;
  CHARFORMAT2 cur_{};
  bool have_ = false;
  bool pendingSpace_ = false;
  uint32_t paraId_ = UINT32_MAX;
  int ucSkip_ = 2;  // as the header sets it
  // Starts false, so text that opens with other than East Asian characters gets no \loch.
  bool dbch_ = false;
  int associatedFont_ = -1;
};

}  // namespace

std::string RtfWriter::Write(const TextDocument& doc, LONG from, LONG to, bool whole) {
  const LONG len = doc.GetTextLength();
  // A negative or too large end means the end of the text. The start is then held between 0 and
  // that end, so with a length of 10, from 12 and to -1 give the empty range 10 to 10.
  if (to < 0 || to > len) to = len;
  from = std::clamp<LONG>(from, 0, to);
  return Writer(doc, from, to, whole).Run();
}

}  // namespace richedit
