/*
 * Parses RTF in one pass into characters with interned format ids, picture objects and the closing
 * formats. The main loop splits the input into braces, control words and bytes: a brace copies or
 * drops the State on the stack, Word changes that State, and Byte sends text to the current
 * destination. Body text ends up in Emit, which fixes its format at that moment. A lead byte
 * waiting for its trail byte is held across calls; braces and font changes flush it first, so that
 * it comes out under the properties it was read with.
 */
#include <richedit/RtfReader.h>

#include "RtfCodePage.h"
#include "UnicodeToGbk.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

namespace richedit {
namespace {

// Where the text of the current group goes. Skip lasts until the group closes, because Word and
// Byte both return early on it and nested groups inherit it.
enum class Dest { Text, FontTable, ColorTable, Picture, Skip };
// The kind of characters the text that follows holds (\loch, \hich, \dbch).
enum class Run { Loch, Hich, Dbch };
enum class Picture { Other, Dib, Png, Jpeg };

// Everything that is scoped to a group: copied when a brace opens and discarded when it closes, so
// a change made inside ends there. Tables, colours and parser progress live in Reader instead.
struct State {
  Dest dest = Dest::Text;
  CHARFORMAT2 cf{};
  PARAFORMAT2 pf{};
  LONG lineSpacing = 0;
  bool lineMultiple = false;
  int ucSkip = 1;
  int fontNumber = -1;  // font being defined in the font table
  int font = -1;        // font of the text, whose charset decodes its bytes
  Run run = Run::Loch;
  bool rtl = false;
  // Associated properties of East Asian text (\dbch with \af, \afs, \ab, \ai); unset ones
  // follow the text's own.
  int eaFont = -1;
  // In twips, 0 when unset; the two flags below use -1 for unset, so that an explicit "not bold"
  // (0) can override bold text.
  LONG eaSize = 0;
  int eaBold = -1, eaItalic = -1;
};

// One font table entry. charsetGiven tells a stated charset from the preset 134; without it the
// bytes are decoded by the document's code page. pitch holds the pitch in its low bits and the
// family in its high four.
struct Font {
  std::string face;
  BYTE charset = 134;
  bool charsetGiven = false;
  BYTE pitch = 0;
};

constexpr size_t kMaxDepth = 256;
// Counted in hex digits, two for one picture byte; digits beyond it are ignored.
constexpr size_t kMaxPictureHex = 2u * 64 * 1024 * 1024;  // a 64 MB picture at the most

// Control words whose group holds no body text. Word turns such a group to Dest::Skip, so that
// style names, headers or field instructions do not appear in the document.
const std::set<std::string>& SkippedDestinations() {
  static const std::set<std::string> names = {"stylesheet",   "info",
                                              "object",       "header",
                                              "headerl",      "headerr",
                                              "headerf",      "footer",
                                              "footerl",      "footerr",
                                              "footerf",      "footnote",
                                              "fldinst",      "pntext",
                                              "pntxta",       "pntxtb",
                                              "listtable",    "listoverridetable",
                                              "rsidtbl",      "generator",
                                              "themedata",    "colorschememapping",
                                              "latentstyles", "datastore",
                                              "xmlnstbl",     "filetbl",
                                              "revtbl",       "userprops",
                                              "docvar",       "nonshppict",
                                              "bkmkstart",    "bkmkend",
                                              "template",     "author",
                                              "operator",     "title",
                                              "comment",      "keywords",
                                              "nonesttables"};
  return names;
}

class Reader {
 public:
  Reader(const std::string& rtf, FormatTable& formats, const CHARFORMAT2& base, RtfContent& out)
      : s_(rtf), formats_(formats), base_(FormatTable::Normalized(base)), out_(out) {}

  // Returns false only when the header is missing. Input that is cut off or badly nested still
  // yields what was read up to there.
  bool Run() {
    size_t i = 0;
    while (i < s_.size() && isspace(static_cast<unsigned char>(s_[i]))) ++i;
    if (s_.compare(i, 5, "{\\rtf") != 0) return false;
    pos_ = i;
    State initial;
    initial.cf = base_;
    initial.pf = FormatTable::InitialPara();
    // With this bottom entry a size of 2 means being directly in the document's own group, which
    // EndGroup and the loop's exit test rely on.
    stack_.push_back(initial);  // outside every group
    while (pos_ < s_.size() && !stack_.empty()) {
      char c = s_[pos_];
      if (c == '{') {
        ++pos_;
        FlushLead();
        if (stack_.size() >= kMaxDepth) {
          SkipGroup();  // too deep to be a real document: the rest is still read
          continue;
        }
        stack_.push_back(stack_.back());
        skipLeft_ = 0;
        ignorable_ = false;
      } else if (c == '}') {
        ++pos_;
        FlushLead();
        EndGroup();
        skipLeft_ = 0;
        if (stack_.size() <= 1) break;  // the document's own group closed
      } else if (c == '\\') {
        ++pos_;
        ControlWord();
      } else if (c == '\r' || c == '\n') {
        // Raw line breaks only wrap the RTF source and are no text; a break in the document comes
        // from \par.
        ++pos_;
      } else {
        ++pos_;
        Byte(static_cast<unsigned char>(c));
      }
    }
    FlushLead();
    // Reached without a final brace when the input was cut off: the closing formats are then taken
    // from the innermost open group.
    if (!stack_.empty() && !finished_) Finish();
    return true;
  }

 private:
  State& Top() { return stack_.back(); }

  // Passes over the group just opened, with everything nested in it.
  void SkipGroup() {
    // The opening brace is already consumed, hence 1. A backslash takes the next character with
    // it, so \{ and \} do not count as braces.
    size_t depth = 1;
    while (pos_ < s_.size() && depth > 0) {
      char c = s_[pos_++];
      if (c == '\\')
        ++pos_;
      else if (c == '{')
        ++depth;
      else if (c == '}')
        --depth;
    }
    // A backslash as the very last character moves pos_ one past the end.
    pos_ = std::min(pos_, s_.size());
  }

  // The properties in force where the document's text ends.
  void Finish() {
    out_.lastCharFormat = formats_.InternChar(Top().cf);
    out_.lastParaFormat = formats_.InternPara(CurrentPara());
    finished_ = true;
  }

  void EndGroup() {
    // Has to run before the pop, while the document group's properties are still on top.
    if (stack_.size() == 2) Finish();
    // Groups nested in a picture inherit its destination, so the picture is finished only when the
    // parent is no longer a picture group.
    if (Top().dest == Dest::Picture && stack_.size() >= 2 &&
        stack_[stack_.size() - 2].dest != Dest::Picture) {
      FinishPicture();
    }
    if (Top().dest == Dest::FontTable && Top().fontNumber >= 0) {
      // A face name whose ";" is missing still counts.
      if (stack_.size() >= 2 && stack_[stack_.size() - 2].dest == Dest::FontTable) FinishFont();
    }
    if (stack_.size() > 1)
      stack_.pop_back();
    else
      stack_.clear();
  }

  static int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    return (c | 0x20) - 'a' + 10;
  }

  // A picture becomes one object character in the enclosing group's format. PNG and JPEG are
  // turned into the bitmap the control keeps; one it cannot show keeps its position as a blank,
  // so that the text after it stays where the writer put it.
  void FinishPicture() {
    std::string data;
    data.reserve(pictureHex_.size() / 2);
    // Two digits make one byte, "4D" giving 0x4D; an odd digit at the end is dropped.
    for (size_t i = 0; i + 1 < pictureHex_.size(); i += 2)
      data += static_cast<char>(HexValue(pictureHex_[i]) << 4 | HexValue(pictureHex_[i + 1]));
    pictureHex_.clear();
    if (stack_.size() < 2) return;
    // The format comes from the group around \pict. When that group is no body text, the picture
    // is discarded.
    const State& outer = stack_[stack_.size() - 2];
    if (outer.dest != Dest::Text) return;
    DibObjectFactory factory = GetDibObjectFactory();
    std::shared_ptr<EmbeddedObject> object;
    if (picture_ == Picture::Dib) {
      // A DIB without a factory, or one the factory refuses, leaves no character; the blank is for
      // the other kinds.
      if (!factory) return;
      object = factory(data);
      if (!object) return;  // damaged bitmap data
    } else if (picture_ == Picture::Png || picture_ == Picture::Jpeg) {
      ImageDibConverter convert = GetImageDibConverter();
      std::string dib;
      if (factory && convert && convert(data, dib)) object = factory(dib);
    }
    TextChar c;
    c.code = ' ';
    c.cf = formats_.InternChar(outer.cf);
    if (object) {
      out_.objects.push_back(std::move(object));
      // Ids are the index plus one, since 0 marks ordinary text: the first picture gets 1 and is
      // found at objects[0].
      c.obj = static_cast<uint32_t>(out_.objects.size());
    }
    if (pendingCell_) EmitCellSeparator(c.cf);
    out_.chars.push_back(c);
    out_.endsWithBreak = false;
  }

  // Appends the name bytes read so far, decoded by the charset of the font being defined.
  void DecodeFontBytes() {
    State& st = Top();
    if (fontBytes_.empty() || st.fontNumber < 0) return;
    const Font& f = fonts_[st.fontNumber];
    const unsigned cp = f.charsetGiven ? CodePageOfCharset(f.charset, docCp_) : docCp_;
    // GBK bytes are already in the form face names are kept in. Other pages are converted
    // character by character, joining a lead byte with the one after it.
    if (cp == kGbkCodePage) {
      fontName_ += fontBytes_;
    } else {
      for (size_t i = 0; i < fontBytes_.size(); ++i) {
        std::string one(1, fontBytes_[i]);
        if (IsLeadByte(cp, static_cast<unsigned char>(one[0])) && i + 1 < fontBytes_.size())
          one += fontBytes_[++i];
        AppendGbk(fontName_, CodeOfBytes(cp, one));
      }
    }
    fontBytes_.clear();
  }

  static void AppendGbk(std::string& out, uint16_t code) {
    if (code > 0xFF) out += static_cast<char>(code >> 8);
    out += static_cast<char>(code & 0xFF);
  }

  void FinishFont() {
    State& st = Top();
    DecodeFontBytes();
    if (st.fontNumber >= 0 && !fontName_.empty()) {
      Font& f = fonts_[st.fontNumber];
      f.face = fontName_.substr(0, LF_FACESIZE - 1);
      // A cut GBK character at the end would not be a name.
      size_t i = 0;
      while (i < f.face.size()) i += static_cast<unsigned char>(f.face[i]) >= 0x80 ? 2 : 1;
      // The walk steps two bytes for a high byte, so it overshoots when the last character was
      // halved: 16 Chinese characters are 32 bytes, cut to 31, i ends at 32, and the odd byte
      // goes, leaving 15 characters.
      if (i > f.face.size()) f.face.pop_back();
    }
    fontName_.clear();
  }

  // Reads what follows a backslash: a single symbol, or a word of up to 32 letters with an
  // optional signed number.
  void ControlWord() {
    if (pos_ >= s_.size()) return;
    char c = s_[pos_];
    if (!isalpha(static_cast<unsigned char>(c))) {
      ++pos_;
      Symbol(c);
      return;
    }
    size_t start = pos_;
    while (pos_ < s_.size() && isalpha(static_cast<unsigned char>(s_[pos_])) && pos_ - start < 32) ++pos_;
    std::string word = s_.substr(start, pos_ - start);
    bool hasParam = false;
    long param = 0;
    bool negative = false;
    if (pos_ < s_.size() && s_[pos_] == '-') {
      negative = true;
      ++pos_;
    }
    size_t digits = 0;
    while (pos_ < s_.size() && isdigit(static_cast<unsigned char>(s_[pos_]))) {
      if (digits < 10) param = param * 10 + (s_[pos_] - '0');
      ++digits;
      ++pos_;
      hasParam = true;
    }
    if (negative) param = -param;
    // One space after the word is its delimiter and is swallowed; a second one is text.
    if (pos_ < s_.size() && s_[pos_] == ' ') ++pos_;
    Word(word, hasParam, param);
  }

  void Symbol(char c) {
    switch (c) {
      case '\'': {
        if (pos_ + 2 > s_.size() || !isxdigit(static_cast<unsigned char>(s_[pos_])) ||
            !isxdigit(static_cast<unsigned char>(s_[pos_ + 1]))) {
          return;  // a broken escape is dropped
        }
        int b = std::stoi(s_.substr(pos_, 2), nullptr, 16);
        pos_ += 2;
        Byte(static_cast<unsigned char>(b));
        return;
      }
      case '*':
        // Remembered until the next control word, which decides whether the group is skipped.
        ignorable_ = true;
        return;
      case '~':
        Byte(' ');
        return;
      case '_':
        Byte('-');
        return;
      case '-':
        return;
      case '\r':
      case '\n':
        // A backslash before a line break means the same as \par.
        Word("par", false, 0);
        return;
      default:
        Byte(static_cast<unsigned char>(c));
        return;  // \\ \{ \} and the rest literally
    }
  }

  void Word(const std::string& w, bool hasParam, long param) {
    bool ignorable = ignorable_;
    // \* concerns only the word right after it, so the flag is cleared before any of the returns
    // below.
    ignorable_ = false;
    State& st = Top();
    if (w == "bin") {
      FlushLead();
      // The raw bytes may contain braces and backslashes, so they are jumped over even in a
      // skipped group; hence this stands before the Skip test. The jump stops at the end of the
      // input.
      pos_ = std::min(s_.size(), pos_ + static_cast<size_t>(std::max(0L, param)));
      return;
    }
    if (st.dest == Dest::Skip) return;
    if (w == "fonttbl") {
      st.dest = Dest::FontTable;
      return;
    }
    if (w == "colortbl") {
      st.dest = Dest::ColorTable;
      red_ = green_ = blue_ = 0;
      colorSet_ = false;
      return;
    }
    if (w == "pict") {
      FlushLead();
      st.dest = Dest::Picture;
      pictureHex_.clear();
      picture_ = Picture::Other;
      return;
    }
    // Within a picture, words only select its kind; sizes and scaling are ignored, and none may
    // change the text format.
    if (st.dest == Dest::Picture) {
      if (ignorable)
        st.dest = Dest::Skip;  // \*\picprop and the like: not picture data
      else if (w == "dibitmap")
        picture_ = Picture::Dib;
      else if (w == "pngblip")
        picture_ = Picture::Png;
      else if (w == "jpegblip")
        picture_ = Picture::Jpeg;
      return;
    }
    // An unknown word marked \* hides its whole group. In the font table this also keeps additions
    // such as {\*\falt ...} out of the face name.
    if (SkippedDestinations().count(w) || (ignorable && !Known(w))) {
      FlushLead();
      st.dest = Dest::Skip;
      return;
    }
    if (st.dest == Dest::FontTable) {
      if (w == "f" && hasParam) {
        st.fontNumber = static_cast<int>(std::clamp(param, 0L, 4095L));
        // Creates the entry at once, so that \f finds the font even if its name is missing.
        fonts_[st.fontNumber];
        fontName_.clear();
      } else if (st.fontNumber >= 0) {
        Font& f = fonts_[st.fontNumber];
        static const std::map<std::string, BYTE> families = {{"fnil", 0x00},    {"froman", 0x10},
                                                             {"fswiss", 0x20},  {"fmodern", 0x30},
                                                             {"fscript", 0x40}, {"fdecor", 0x50}};
        auto family = families.find(w);
        if (w == "fcharset") {
          f.charset = static_cast<BYTE>(param);
          f.charsetGiven = true;
        } else if (w == "u" && hasParam) {
          DecodeFontBytes();
          AppendGbk(fontName_, GbkCodeOf(static_cast<uint16_t>(param < 0 ? param + 65536 : param)));
          // Set in any case, since a character GBK lacks has already been added as '?'.
          skipLeft_ = st.ucSkip;
        } else if (w == "uc") {
          st.ucSkip = static_cast<int>(std::clamp(param, 0L, 10L));
        }
        if (w == "fprq")
          f.pitch = static_cast<BYTE>((f.pitch & 0xF0) | (param & 3));
        else if (family != families.end())
          f.pitch = static_cast<BYTE>((f.pitch & 0x0F) | family->second);
      }
      return;
    }
    if (st.dest == Dest::ColorTable) {
      // Set by any word in the entry, which tells a stated black from an empty entry meaning the
      // automatic colour.
      colorSet_ = true;
      if (w == "red") red_ = static_cast<int>(std::clamp(param, 0L, 255L));
      if (w == "green") green_ = static_cast<int>(std::clamp(param, 0L, 255L));
      if (w == "blue") blue_ = static_cast<int>(std::clamp(param, 0L, 255L));
      return;
    }
    CHARFORMAT2& cf = st.cf;
    // A toggle without a number switches on, \b0 switches off.
    bool on = !hasParam || param != 0;
    auto effect = [&](DWORD bit, bool set) {
      cf.dwEffects = set ? (cf.dwEffects | bit) : (cf.dwEffects & ~bit);
    };
    // \af, \afs, \ab and \ai describe whichever run was announced last; only those after \dbch
    // outside right-to-left text are kept.
    auto assoc = [&]() { return st.run == Run::Dbch && !st.rtl; };
    if (w == "par" || w == "line") {
      Emit(kParagraphBreak);
    } else if (w == "cell" || w == "nestcell") {
      // A control without tables shows a row as its cells separated by tabs.
      FlushLead();
      // The tab waits for the next character. So "a\cell b\cell\row" becomes a, tab, b, break:
      // \row drops the one pending after the last cell.
      pendingCell_ = true;
    } else if (w == "row" || w == "nestrow") {
      pendingCell_ = false;
      Emit(kParagraphBreak);
    } else if (w == "ansicpg") {
      if (param > 0 && param < 65536) docCp_ = static_cast<unsigned>(param);
    } else if (w == "mac" || w == "pc" || w == "pca") {
      docCp_ = w == "mac" ? 10000 : w == "pc" ? 437 : 850;
    } else if (w == "loch" || w == "hich" || w == "dbch") {
      // The waiting byte still belongs to the run before.
      FlushLead();
      st.run = w == "loch" ? Run::Loch : w == "hich" ? Run::Hich : Run::Dbch;
    } else if (w == "rtlch" || w == "ltrch") {
      st.rtl = w == "rtlch";
    } else if (w == "af") {
      if (assoc()) st.eaFont = static_cast<int>(param);
    } else if (w == "afs") {
      // RTF counts half points and the format twips: \afs21 gives 210, which is 10.5 points.
      if (assoc() && param > 0) st.eaSize = static_cast<LONG>(std::min(param, 3276L) * 10);
    } else if (w == "ab") {
      if (assoc()) st.eaBold = on;
    } else if (w == "ai") {
      if (assoc()) st.eaItalic = on;
    } else if (w == "tab") {
      Emit('\t');
    } else if (w == "u" && hasParam) {
      Unicode(param);
    } else if (w == "uc") {
      st.ucSkip = static_cast<int>(std::clamp(param, 0L, 10L));
    } else if (w == "plain") {
      FlushLead();
      // Back to the caller's base format, with the face, charset and pitch of the \deff font on
      // top when the table has it.
      cf = base_;
      st.font = -1;
      if (fonts_.count(defaultFont_)) {
        ApplyFont(cf, fonts_[defaultFont_]);
        st.font = defaultFont_;
      }
      st.run = Run::Loch;
      st.rtl = false;
      st.eaFont = -1;
      st.eaSize = 0;
      st.eaBold = st.eaItalic = -1;
    } else if (w == "deff") {
      // Only the number is kept, because \deff comes ahead of the font table; \plain looks it up.
      defaultFont_ = static_cast<int>(param);
    } else if (w == "f") {
      FlushLead();
      auto it = fonts_.find(static_cast<int>(param));
      // An undefined font number leaves the previous font in force.
      if (it != fonts_.end()) {
        ApplyFont(cf, it->second);
        st.font = it->first;
      }
    } else if (w == "fs") {
      if (param > 0) cf.yHeight = static_cast<LONG>(std::min(param, 3276L) * 10);
    } else if (w == "b") {
      effect(CFE_BOLD, on);
      // Weight and effect are changed together; if they disagreed, equal-looking text would intern
      // to different ids.
      cf.wWeight = on ? FW_BOLD : FW_NORMAL;
    } else if (w == "i") {
      effect(CFE_ITALIC, on);
    } else if (w == "ul" || w == "uld" || w == "uldb" || w == "ulw" || w == "uldash" || w == "ulth") {
      effect(CFE_UNDERLINE, on);
    } else if (w == "ulnone") {
      effect(CFE_UNDERLINE, false);
    } else if (w == "strike") {
      effect(CFE_STRIKEOUT, on);
    } else if (w == "protect") {
      effect(CFE_PROTECTED, on);
    } else if (w == "charlink") {
      effect(CFE_LINK, on);
    } else if (w == "kerning") {
      cf.wKerning = static_cast<WORD>(std::clamp(param, 0L, 65535L));
    } else if (w == "cf") {
      SetColor(cf, param, CFE_AUTOCOLOR, cf.crTextColor);
    } else if (w == "cb" || w == "highlight" || w == "chcbpat") {
      SetColor(cf, param, CFE_AUTOBACKCOLOR, cf.crBackColor);
    } else if (w == "up") {
      cf.yOffset = static_cast<LONG>(std::clamp(param, -3276L, 3276L) * 10);
    } else if (w == "dn") {
      cf.yOffset = -static_cast<LONG>(std::clamp(param, -3276L, 3276L) * 10);
    } else if (w == "pard") {
      st.pf = FormatTable::InitialPara();
      // The spacing is held outside pf until CurrentPara works it in, so it needs its own reset.
      st.lineSpacing = 0;
      st.lineMultiple = false;
    } else if (w == "ql") {
      st.pf.wAlignment = PFA_LEFT;
    } else if (w == "qr") {
      st.pf.wAlignment = PFA_RIGHT;
    } else if (w == "qc") {
      st.pf.wAlignment = PFA_CENTER;
    } else if (w == "qj") {
      st.pf.wAlignment = PFA_JUSTIFY;
    } else if (w == "sl") {
      // Kept as read, since its meaning depends on \slmult, which may follow later.
      st.lineSpacing = static_cast<LONG>(std::clamp(param, -1000000L, 1000000L));
    } else if (w == "slmult") {
      st.lineMultiple = param != 0;
    } else if (w == "emdash") {
      Emit(0xA1AA);  // GBK dash
    } else if (w == "endash" || w == "bullet") {
      Emit(w == "endash" ? '-' : '*');
    } else if (w == "lquote" || w == "rquote") {
      Emit('\'');
    } else if (w == "ldblquote" || w == "rdblquote") {
      Emit('"');
    }
  }

  // \shppict holds the picture itself (\nonshppict only its stand-in for older readers).
  static bool Known(const std::string& w) { return w == "fonttbl" || w == "colortbl" || w == "shppict"; }

  void ApplyFont(CHARFORMAT2& cf, const Font& f) {
    // The old name is wiped in full, so a shorter one leaves no tail behind.
    memset(cf.szFaceName, 0, LF_FACESIZE);
    memcpy(cf.szFaceName, f.face.data(), std::min<size_t>(f.face.size(), LF_FACESIZE - 1));
    cf.bCharSet = f.charset;
    cf.bPitchAndFamily = f.pitch;
  }

  void SetColor(CHARFORMAT2& cf, long index, DWORD autoBit, COLORREF& color) {
    // Index 0 gives the automatic colour whatever the table holds there, as does an index beyond
    // the table or an empty entry.
    if (index <= 0 || index >= static_cast<long>(colors_.size()) || colors_[index] == kAutoColor) {
      cf.dwEffects |= autoBit;
      color = 0;
    } else {
      cf.dwEffects &= ~autoBit;
      color = colors_[index];
    }
  }

  // Turns \sl and \slmult into a spacing rule. As a multiple, 240 is one line and stays rule 0; a
  // positive distance is a minimum (rule 3), a negative one exact (rule 4).
  PARAFORMAT2 CurrentPara() {
    State& st = Top();
    PARAFORMAT2 pf = st.pf;
    LONG sl = st.lineSpacing;
    pf.bLineSpacingRule = 0;
    pf.dyLineSpacing = 0;
    if (st.lineMultiple && sl > 0) {
      if (sl == 360)
        pf.bLineSpacingRule = 1;
      else if (sl == 480)
        pf.bLineSpacingRule = 2;
      else if (sl != 240) {
        pf.bLineSpacingRule = 5;
        // Rule 5 counts twentieths of a line: \sl300 with \slmult1 gives 25, that is 1.25 lines.
        pf.dyLineSpacing = sl / 12;
      }
    } else if (sl > 0) {
      pf.bLineSpacingRule = 3;
      pf.dyLineSpacing = sl;
    } else if (sl < 0) {
      pf.bLineSpacingRule = 4;
      pf.dyLineSpacing = -sl;
    }
    return pf;
  }

  void Unicode(long value) {
    FlushLead();
    if (Top().dest != Dest::Text) return;
    // RTF writes the unit as a signed 16-bit number, so -4064 stands for 61472.
    auto unit = static_cast<uint16_t>(value < 0 ? value + 65536 : value);
    std::string gbk;
    if (UnicodeToGbk(unit, gbk)) {
      Emit(gbk.size() == 2 ? static_cast<uint16_t>(static_cast<unsigned char>(gbk[0]) << 8 |
                                                   static_cast<unsigned char>(gbk[1]))
                           : static_cast<unsigned char>(gbk[0]));
      skipLeft_ = Top().ucSkip;
    }
    // Not in GBK: the fallback text that follows stands instead.
  }

  // A text byte: part of a font name or colour entry, or of the document's text.
  void Byte(unsigned char b) {
    State& st = Top();
    if (st.dest == Dest::Skip) return;
    if (st.dest == Dest::Picture) {
      // Line breaks never get here and other non-hex characters are ignored, which leaves pure
      // digit pairs for FinishPicture.
      if (isxdigit(b) && pictureHex_.size() < kMaxPictureHex) pictureHex_ += static_cast<char>(b);
      return;
    }
    if (skipLeft_ > 0) {
      --skipLeft_;
      return;
    }
    if (st.dest == Dest::FontTable) {
      if (b == ';')
        FinishFont();
      else if (st.fontNumber >= 0)
        fontBytes_ += static_cast<char>(b);
      return;
    }
    if (st.dest == Dest::ColorTable) {
      if (b == ';') {
        // A semicolon closes an entry. The usual empty first entry thus becomes index 0, the
        // automatic colour.
        colors_.push_back(colorSet_ ? RGB(red_, green_, blue_) : kAutoColor);
        red_ = green_ = blue_ = 0;
        colorSet_ = false;
      }
      return;
    }
    if (lead_) {
      // Decoded by the page in force when the lead byte came, not by the current one.
      std::string pair{static_cast<char>(lead_), static_cast<char>(b)};
      lead_ = 0;
      Emit(CodeOfBytes(leadCp_, pair));
      return;
    }
    const unsigned cp = TextCodePage();
    // Plain ASCII is the same in whichever page applies and needs no conversion; a zero byte is
    // dropped.
    if (b < 0x80) {
      if (b != 0) Emit(b);
    } else if (IsLeadByte(cp, b)) {
      lead_ = b;
      leadCp_ = cp;
    } else {
      Emit(CodeOfBytes(cp, std::string(1, static_cast<char>(b))));
    }
  }

  // The code page of the text's bytes: that of the font in force (for East Asian text its
  // associated font), else the document's.
  unsigned TextCodePage() {
    const State& st = Top();
    int number = st.run == Run::Dbch && st.eaFont >= 0 ? st.eaFont : st.font;
    auto it = fonts_.find(number);
    // A font that states no charset, or an unknown one, says nothing about the bytes.
    if (it == fonts_.end() || !it->second.charsetGiven) return docCp_;
    return CodePageOfCharset(it->second.charset, docCp_);
  }

  // The control's code of one character of a code page; GBK bytes are kept as they are.
  static uint16_t CodeOfBytes(unsigned cp, const std::string& bytes) {
    auto b0 = static_cast<unsigned char>(bytes[0]);
    if (cp == kGbkCodePage)
      return bytes.size() == 2 ? static_cast<uint16_t>(b0 << 8 | static_cast<unsigned char>(bytes[1])) : b0;
    uint16_t unit = 0;
    return DecodeCodePageChar(cp, bytes, unit) ? GbkCodeOf(unit) : static_cast<uint16_t>('?');
  }

  // A lead byte that lost its trail byte stands alone.
  void FlushLead() {
    if (!lead_) return;
    std::string one(1, static_cast<char>(lead_));
    // Cleared before Emit, which flushes a waiting lead byte itself; otherwise the two would call
    // each other without end.
    lead_ = 0;
    Emit(CodeOfBytes(leadCp_, one));
  }

  // The associated properties in force for East Asian characters and for text marked \dbch.
  void ApplyEastAsian(CHARFORMAT2& cf, const State& st) {
    if (st.eaFont >= 0) {
      auto it = fonts_.find(st.eaFont);
      if (it != fonts_.end()) ApplyFont(cf, it->second);
    }
    if (st.eaSize > 0) cf.yHeight = st.eaSize;
    if (st.eaBold >= 0) {
      cf.dwEffects = st.eaBold ? (cf.dwEffects | CFE_BOLD) : (cf.dwEffects & ~CFE_BOLD);
      cf.wWeight = st.eaBold ? FW_BOLD : FW_NORMAL;
    }
    if (st.eaItalic >= 0)
      cf.dwEffects = st.eaItalic ? (cf.dwEffects | CFE_ITALIC) : (cf.dwEffects & ~CFE_ITALIC);
  }

  void EmitCellSeparator(uint32_t cf) {
    pendingCell_ = false;
    TextChar tab;
    tab.code = '\t';
    tab.cf = cf;
    out_.chars.push_back(tab);
  }

  // Appends one character to the body text, or drops it when the group is no body text. The format
  // is interned here, so later control words do not affect it.
  void Emit(uint16_t code) {
    if (lead_) FlushLead();
    State& st = Top();
    if (st.dest != Dest::Text) return;
    TextChar c;
    c.code = code;
    const bool eastAsian = IsEastAsianCode(code);
    if (st.run == Run::Dbch || eastAsian) {
      CHARFORMAT2 cf = st.cf;
      ApplyEastAsian(cf, st);
      // The control holds Chinese as GBK, which a font of a Western charset would not show.
      if (eastAsian && (cf.bCharSet == 0 || cf.bCharSet == 1)) cf.bCharSet = 134;
      c.cf = formats_.InternChar(cf);
    } else {
      c.cf = formats_.InternChar(st.cf);
    }
    // The tab takes the text's own format, without the East Asian changes, and goes in ahead of
    // the character that starts the new cell.
    if (pendingCell_ && code != kParagraphBreak) EmitCellSeparator(formats_.InternChar(st.cf));
    pendingCell_ = false;
    // Only breaks carry a paragraph format, taken as it stands at \par, so settings made anywhere
    // before the break in its group count.
    if (code == kParagraphBreak) c.pf = formats_.InternPara(CurrentPara());
    out_.chars.push_back(c);
    out_.endsWithBreak = code == kParagraphBreak;
  }

  // RGB leaves the top byte zero, so no colour from the table can equal this mark.
  static constexpr COLORREF kAutoColor = 0xFF000000u;

  const std::string& s_;
  FormatTable& formats_;
  CHARFORMAT2 base_;
  RtfContent& out_;
  size_t pos_ = 0;
  std::vector<State> stack_;
  std::map<int, Font> fonts_;
  std::string fontName_;           // GBK
  std::string fontBytes_;          // not yet decoded
  unsigned docCp_ = kGbkCodePage;  // the system's ANSI code page unless \ansicpg says otherwise
  unsigned leadCp_ = kGbkCodePage;
  bool pendingCell_ = false;
  Picture picture_ = Picture::Other;
  int defaultFont_ = 0;
  std::vector<COLORREF> colors_;
  int red_ = 0, green_ = 0, blue_ = 0;
  bool colorSet_ = false;
  bool ignorable_ = false;
  bool finished_ = false;
  std::string pictureHex_;
  int skipLeft_ = 0;
  // 0 means none is waiting, which works because lead bytes are 0x80 or higher.
  unsigned char lead_ = 0;
};

}  // namespace

bool RtfReader::Read(const std::string& rtf, FormatTable& formats, const CHARFORMAT2& base, RtfContent& out) {
  // Reset first, so that out is empty when the header is missing and false is returned.
  out = RtfContent();
  return Reader(rtf, formats, base, out).Run();
}

}  // namespace richedit
