// The rich text document: characters with their own formats, paragraphs, selection and undo.
// Positions count characters: a GBK character of one or two bytes is one position, a paragraph
// break (kept as one CR) is one position, an embedded object is one position.
#pragma once

#include <richedit/FormatTable.h>
#include <richedit/RichEditTypes.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace richedit {

// Something that stands in the text as one character and draws itself (a picture).
class EmbeddedObject {
 public:
  virtual ~EmbeddedObject() = default;
  // Size in pixels of the device it is drawn on at 96 dots per inch.
  virtual SIZE Extent() const = 0;
  // Draws itself into rc of the device context.
  virtual void Draw(HDC hdc, const RECT& rc) const = 0;
  // A packed device-independent bitmap (BITMAPINFOHEADER and pixel rows) that RTF carries as
  // \pict\dibitmap0; empty when the object does not go into RTF.
  virtual std::string Dib() const { return std::string(); }
};

// Makes an object from a packed DIB read from RTF; null when the bytes are no usable picture.
using DibObjectFactory = std::shared_ptr<EmbeddedObject> (*)(const std::string& dib);
// The factory RTF reading uses; without one, pictures in RTF are skipped.
void SetDibObjectFactory(DibObjectFactory factory);
DibObjectFactory GetDibObjectFactory();
// Turns a PNG or JPEG picture into a packed DIB the factory takes; false when it cannot.
using ImageDibConverter = bool (*)(const std::string& image, std::string& dib);
// The converter RTF reading uses; without one, such pictures keep their place as a blank.
void SetImageDibConverter(ImageDibConverter converter);
ImageDibConverter GetImageDibConverter();

struct TextChar {
  uint16_t code = 0;  // one byte, or lead byte << 8 | trail byte; 13 for a paragraph break
  uint32_t cf = kDefaultFormat;
  uint32_t pf = 0;   // paragraph format, meaningful on a paragraph break
  uint32_t obj = 0;  // embedded object id, 0 for text
};

constexpr uint16_t kParagraphBreak = 13;

class TextDocument {
 public:
  TextDocument();

  // ---- text ----
  LONG GetTextLength() const { return static_cast<LONG>(chars_.size()); }
  // GBK text; paragraph breaks as CR LF when crlf is set, else as CR; objects read as a blank.
  std::string GetText(bool crlf = true) const;
  std::string GetTextRange(LONG from, LONG to, bool crlf = false) const;
  // Replaces everything (CR LF, LF and CR each make one break); the new text takes the format
  // and paragraph format of the old text's start. Empties the undo history, clears the
  // modified flag and puts the caret at 0.
  void SetText(const std::string& gbk);
  const TextChar& At(LONG pos) const { return chars_[pos]; }
  // The format holder after the last character: format of an empty text, last paragraph's format.
  const TextChar& EndMark() const { return endMark_; }

  // ---- selection ----
  // cpMin, cpMax with cpMin <= cpMax.
  CHARRANGE GetSel() const;
  LONG GetAnchor() const { return anchor_; }
  LONG GetCaret() const { return caret_; }
  // (0, -1) selects all; a negative end means the end of the text; a negative start removes the
  // selection, keeping the caret. The caret is put at `end`.
  void SetSel(LONG start, LONG end);
  std::string GetSelText() const;  // breaks as CR

  // Replaces the selection by text in the insertion format; the caret follows the new text.
  // Without canUndo the undo history is emptied, since its positions would no longer hold.
  // Returns false when the limit cut the text short.
  bool ReplaceSel(const std::string& gbk, bool canUndo = true);
  // Inserts one typed character (GBK code, or 13) over the selection, grouping consecutive
  // typing into one undo step. Returns false when refused by the limit.
  bool TypeChar(uint16_t code);
  // Deletes the selection, or the character before (backspace) or after the caret.
  bool DeleteBack();
  bool DeleteForward();
  // Inserts an object in place of the selection; returns its id.
  uint32_t InsertObject(std::shared_ptr<EmbeddedObject> object);
  const EmbeddedObject* Object(uint32_t id) const;
  // Keeps an object for characters to refer to; returns its id (0 for null).
  uint32_t AddObject(std::shared_ptr<EmbeddedObject> object);

  // ---- character formats ----
  // GetCharFormat fills a CHARFORMAT or CHARFORMAT2 (by cbSize) and returns its mask: the
  // attributes shared by the whole selection (SCF_SELECTION), or the default (SCF_DEFAULT).
  DWORD GetCharFormat(DWORD scope, void* cf) const;
  // Applies the attributes in the format's mask to the default, the selection (an empty one sets
  // the insertion format) or all the text. Returns false for a bad cbSize.
  bool SetCharFormat(DWORD scope, const void* cf, bool canUndo = true);
  const CHARFORMAT2& CharFormatAt(LONG pos) const { return formats_.Char(chars_[pos].cf); }
  const CHARFORMAT2& DefaultCharFormat() const { return formats_.DefaultChar(); }
  // The format typed text would take now.
  uint32_t InsertionFormat() const;
  // Maximal runs of characters with the same format, as (start, length).
  std::vector<std::pair<LONG, LONG>> FormatRuns() const;
  FormatTable& Formats() { return formats_; }
  const FormatTable& Formats() const { return formats_; }

  // ---- paragraphs ----
  DWORD GetParaFormat(void* pf) const;  // of the paragraphs touched by the selection
  bool SetParaFormat(const void* pf, bool canUndo = true);
  const PARAFORMAT2& ParaFormatAt(LONG pos) const;  // of the paragraph holding pos
  LONG ParagraphStart(LONG pos) const;
  LONG ParagraphEnd(LONG pos) const;  // position of its break, or the text length

  // ---- state ----
  // The most characters typing, pasting and ReplaceSel may leave; SetText and stream-in are
  // not cut. 0 or less restores the default.
  void SetLimit(LONG chars) { limit_ = chars > 0 ? chars : kDefaultLimit; }
  LONG GetLimit() const { return limit_; }
  void SetReadOnly(bool on) { readOnly_ = on; }
  bool IsReadOnly() const { return readOnly_; }
  void SetModify(bool on) { modified_ = on; }
  bool GetModify() const { return modified_; }
  // True when a user edit of [from, to) would change protected text.
  bool IsProtected(LONG from, LONG to) const;

  // ---- undo ----
  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  bool Undo();
  bool Redo();
  void EmptyUndo();
  // Number of undo steps kept; 0 turns undo off. Returns the limit taken.
  LONG SetUndoLimit(LONG steps);
  // Ends the current typing group so the next typed character starts a new undo step.
  void StopGroupTyping() { groupTyping_ = false; }

  // ---- low level, used by stream-in ----
  // Replaces [from, to) by chars (formats and paragraph formats as given); optionally sets the
  // end mark. Records an undo step when canUndo, else empties the history when the length
  // changes. The caret goes to the end of the new range.
  void ReplaceRange(LONG from, LONG to, const std::vector<TextChar>& chars, bool canUndo,
                    const TextChar* newEnd = nullptr);
  // Decodes GBK text into characters of the given formats.
  static std::vector<TextChar> Decode(const std::string& gbk, uint32_t cf, uint32_t pf);

  static constexpr LONG kDefaultLimit = 32767;

 private:
  struct UndoStep {
    LONG pos = 0;
    std::vector<TextChar> before, after;
    TextChar endBefore, endAfter;
    CHARRANGE selBefore{0, 0}, selAfter{0, 0};
  };

  // A change of formats: the selection stays where it is, before and after the step.
  void ReplaceKeepingSelection(LONG from, LONG to, const std::vector<TextChar>& chars, bool canUndo,
                               const TextChar& end);
  void Apply(const UndoStep& step, bool forward);
  // Moves the newest step of `from` to `to`, applying it forwards (redo) or backwards (undo).
  bool Step(std::vector<UndoStep>& from, std::vector<UndoStep>& to, bool forward);
  void Record(UndoStep step);
  uint32_t ParaFormatIdAt(LONG pos) const;
  LONG FitToLimit(LONG insertLen) const;

  std::vector<TextChar> chars_;
  TextChar endMark_;
  FormatTable formats_;
  std::map<uint32_t, std::shared_ptr<EmbeddedObject>> objects_;
  uint32_t nextObject_ = 1;
  LONG anchor_ = 0, caret_ = 0;
  int64_t insertionFormat_ = -1;  // set by SetCharFormat on an empty selection, until it moves
  LONG limit_ = kDefaultLimit;
  bool readOnly_ = false;
  bool modified_ = false;
  std::vector<UndoStep> undo_, redo_;
  LONG undoLimit_ = 100;
  bool groupTyping_ = false;
};

}  // namespace richedit
