/*
 * Keeps the text as a vector of characters with format ids, plus an end mark that carries the
 * formats for the position after the last character. An edit becomes an UndoStep holding the old
 * and new characters, end marks and selections, and Apply plays it forward or back, so editing,
 * undo and redo share one path. SetText goes round this: it replaces the vector and drops the
 * history. A paragraph's format sits on the break that closes it, or on the end mark for the last
 * paragraph.
 */
#include <richedit/TextDocument.h>

#include <algorithm>

namespace richedit {

TextDocument::TextDocument() { endMark_.code = kParagraphBreak; }

// ---------------------------------------------------------------------------------------------
// text

std::vector<TextChar> TextDocument::Decode(const std::string& gbk, uint32_t cf, uint32_t pf) {
  // A two-byte character becomes one TextChar, B0 A1 giving code 0xB0A1, so positions count
  // characters and not bytes. The byte count is therefore an upper bound for the reserve.
  std::vector<TextChar> out;
  out.reserve(gbk.size());
  const size_t n = gbk.size();
  for (size_t i = 0; i < n; ++i) {
    auto b = static_cast<unsigned char>(gbk[i]);
    TextChar c;
    c.cf = cf;
    if (b == 0) continue;
    if (b == '\r' || b == '\n') {
      // CR LF, a lone CR and a lone LF each give one break.
      if (b == '\r' && i + 1 < n && gbk[i + 1] == '\n') ++i;
      c.code = kParagraphBreak;
      c.pf = pf;
    } else if (b >= 0x80 && i + 1 < n && gbk[i + 1] != 0) {
      c.code = static_cast<uint16_t>(b << 8 | static_cast<unsigned char>(gbk[i + 1]));
      ++i;
    } else {
      c.code = b;
    }
    out.push_back(c);
  }
  return out;
}

// Inverse of Decode: a code above 0xFF goes out as two bytes, high byte first. Breaks come out as
// CR LF or a bare CR, so LF input does not return unchanged.
static void AppendChar(std::string& out, const TextChar& c, bool crlf) {
  if (c.code == kParagraphBreak) {
    out += crlf ? "\r\n" : "\r";
  } else if (c.code > 0xFF) {
    out += static_cast<char>(c.code >> 8);
    out += static_cast<char>(c.code & 0xFF);
  } else {
    out += static_cast<char>(c.code);
  }
}

std::string TextDocument::GetText(bool crlf) const { return GetTextRange(0, GetTextLength(), crlf); }

std::string TextDocument::GetTextRange(LONG from, LONG to, bool crlf) const {
  const LONG len = GetTextLength();
  if (to < 0 || to > len) to = len;
  from = std::clamp<LONG>(from, 0, len);
  std::string out;
  for (LONG i = from; i < to; ++i) AppendChar(out, chars_[i], crlf);
  return out;
}

void TextDocument::SetText(const std::string& gbk) {
  // The new text keeps the format of the old text's start, as the control's own set-text does.
  uint32_t cf = chars_.empty() ? endMark_.cf : chars_[0].cf;
  uint32_t pf = ParaFormatIdAt(0);
  chars_ = Decode(gbk, cf, pf);
  endMark_.cf = cf;
  endMark_.pf = pf;
  anchor_ = caret_ = 0;
  insertionFormat_ = -1;
  // Recorded steps hold positions in the old text and would not fit the new one.
  EmptyUndo();
  modified_ = false;
}

// ---------------------------------------------------------------------------------------------
// selection and editing

CHARRANGE TextDocument::GetSel() const {
  return CHARRANGE{std::min(anchor_, caret_), std::max(anchor_, caret_)};
}

// The caret may end up before the anchor; GetSel sorts them. A negative start collapses the
// selection to the caret and a negative end means the end of the text, so (0, -1) selects
// everything.
void TextDocument::SetSel(LONG start, LONG end) {
  const LONG len = GetTextLength();
  LONG a, c;
  if (start < 0) {
    a = c = caret_;
  } else {
    c = (end < 0 || end > len) ? len : end;
    a = std::min(start, len);
  }
  // Setting the same selection again keeps a format chosen for the next insertion.
  if (a != anchor_ || c != caret_) insertionFormat_ = -1;
  anchor_ = a;
  caret_ = c;
  groupTyping_ = false;
}

std::string TextDocument::GetSelText() const {
  CHARRANGE r = GetSel();
  return GetTextRange(r.cpMin, r.cpMax, false);
}

// Characters the selection gives up count as free room: with a limit of 10, a text of 9 and 3
// selected, room is 10 - (9 - 3) = 4.
LONG TextDocument::FitToLimit(LONG insertLen) const {
  CHARRANGE r = GetSel();
  LONG room = limit_ - (GetTextLength() - (r.cpMax - r.cpMin));
  return std::clamp<LONG>(room, 0, insertLen);
}

// Inserts as much as the limit allows and returns false if the text had to be cut. An empty insert
// with nothing selected leaves text and history alone.
bool TextDocument::ReplaceSel(const std::string& gbk, bool canUndo) {
  CHARRANGE r = GetSel();
  std::vector<TextChar> chars = Decode(gbk, InsertionFormat(), ParaFormatIdAt(r.cpMin));
  LONG fit = FitToLimit(static_cast<LONG>(chars.size()));
  bool whole = fit == static_cast<LONG>(chars.size());
  chars.resize(fit);
  if (chars.empty() && r.cpMin == r.cpMax) return whole;
  ReplaceRange(r.cpMin, r.cpMax, chars, canUndo);
  return whole;
}

bool TextDocument::TypeChar(uint16_t code) {
  if (readOnly_ || code == 0) return false;
  CHARRANGE r = GetSel();
  if (FitToLimit(1) < 1) return false;
  TextChar c;
  c.code = code;
  c.cf = InsertionFormat();
  c.pf = ParaFormatIdAt(r.cpMin);
  // Joins the previous step while typing runs on: a step at 5 holding 3 characters takes the next
  // one typed at 8. Undo then removes the whole run at once.
  bool group = groupTyping_ && r.cpMin == r.cpMax && !undo_.empty() &&
               undo_.back().pos + static_cast<LONG>(undo_.back().after.size()) == r.cpMin;
  UndoStep step;
  step.pos = r.cpMin;
  step.before.assign(chars_.begin() + r.cpMin, chars_.begin() + r.cpMax);
  step.after.push_back(c);
  step.endBefore = step.endAfter = endMark_;
  step.selBefore = r;
  step.selAfter = CHARRANGE{r.cpMin + 1, r.cpMin + 1};
  Apply(step, true);
  if (group) {
    undo_.back().after.push_back(c);
    undo_.back().selAfter = step.selAfter;
    redo_.clear();
  } else {
    Record(std::move(step));
  }
  // SetSel, ReplaceRange, Step and EmptyUndo clear this again, which ends the run.
  groupTyping_ = true;
  return true;
}

bool TextDocument::DeleteBack() {
  if (readOnly_) return false;
  CHARRANGE r = GetSel();
  if (r.cpMin == r.cpMax) {
    if (r.cpMin == 0) return false;
    r.cpMin -= 1;
  }
  ReplaceRange(r.cpMin, r.cpMax, {}, true);
  return true;
}

bool TextDocument::DeleteForward() {
  if (readOnly_) return false;
  CHARRANGE r = GetSel();
  if (r.cpMin == r.cpMax) {
    if (r.cpMax >= GetTextLength()) return false;
    r.cpMax += 1;
  }
  ReplaceRange(r.cpMin, r.cpMax, {}, true);
  return true;
}

namespace {
DibObjectFactory g_dibFactory = nullptr;
ImageDibConverter g_imageConverter = nullptr;
}  // namespace

void SetImageDibConverter(ImageDibConverter converter) { g_imageConverter = converter; }
ImageDibConverter GetImageDibConverter() { return g_imageConverter; }

void SetDibObjectFactory(DibObjectFactory factory) { g_dibFactory = factory; }
DibObjectFactory GetDibObjectFactory() { return g_dibFactory; }

uint32_t TextDocument::AddObject(std::shared_ptr<EmbeddedObject> object) {
  // Id 0 means no object, both here and in TextChar::obj.
  if (!object) return 0;
  uint32_t id = nextObject_++;
  objects_[id] = std::move(object);
  return id;
}

uint32_t TextDocument::InsertObject(std::shared_ptr<EmbeddedObject> object) {
  if (!object) return 0;
  CHARRANGE r = GetSel();
  // The limit is checked before AddObject, so a refused insert leaves no entry in objects_.
  if (FitToLimit(1) < 1) return 0;
  uint32_t id = AddObject(std::move(object));
  TextChar c;
  c.code = ' ';
  c.cf = InsertionFormat();
  c.pf = ParaFormatIdAt(r.cpMin);
  c.obj = id;
  ReplaceRange(r.cpMin, r.cpMax, {c}, true);
  return id;
}

const EmbeddedObject* TextDocument::Object(uint32_t id) const {
  auto it = objects_.find(id);
  return it == objects_.end() ? nullptr : it->second.get();
}

// Clamps the range, then applies the change and records it if asked. newEnd supplies new formats
// for the end mark; without it the mark keeps its own. The caret lands after the inserted
// characters.
void TextDocument::ReplaceRange(LONG from, LONG to, const std::vector<TextChar>& chars, bool canUndo,
                                const TextChar* newEnd) {
  const LONG len = GetTextLength();
  from = std::clamp<LONG>(from, 0, len);
  to = std::clamp<LONG>(to, from, len);
  UndoStep step;
  step.pos = from;
  step.before.assign(chars_.begin() + from, chars_.begin() + to);
  step.after = chars;
  step.endBefore = endMark_;
  step.endAfter = newEnd ? *newEnd : endMark_;
  step.endAfter.code = kParagraphBreak;
  step.endAfter.obj = 0;
  step.selBefore = GetSel();
  LONG end = from + static_cast<LONG>(chars.size());
  step.selAfter = CHARRANGE{end, end};
  Apply(step, true);
  if (canUndo) {
    Record(std::move(step));
  } else if (to - from != static_cast<LONG>(chars.size())) {
    // Older steps would point at positions this change moved.
    EmptyUndo();
  }
  groupTyping_ = false;
}

// For format changes, where characters keep their positions. anchor_ and caret_ are saved raw, not
// through GetSel, so a selection made backwards keeps its direction, and selAfter is patched so
// that redo restores it too.
void TextDocument::ReplaceKeepingSelection(LONG from, LONG to, const std::vector<TextChar>& chars,
                                           bool canUndo, const TextChar& end) {
  CHARRANGE keep{anchor_, caret_};
  ReplaceRange(from, to, chars, canUndo, &end);
  if (canUndo && !undo_.empty()) undo_.back().selAfter = keep;
  anchor_ = keep.cpMin;
  caret_ = keep.cpMax;
}

// Takes one side of the step out at pos and puts the other in. Steps must be applied in strict
// order, as pos and the sizes fit the text the step was made on.
void TextDocument::Apply(const UndoStep& step, bool forward) {
  const auto& remove = forward ? step.before : step.after;
  const auto& insert = forward ? step.after : step.before;
  auto at = chars_.begin() + step.pos;
  chars_.erase(at, at + static_cast<LONG>(remove.size()));
  chars_.insert(chars_.begin() + step.pos, insert.begin(), insert.end());
  endMark_ = forward ? step.endAfter : step.endBefore;
  const CHARRANGE& sel = forward ? step.selAfter : step.selBefore;
  anchor_ = sel.cpMin;
  caret_ = sel.cpMax;
  insertionFormat_ = -1;
  modified_ = true;
}

// A new edit makes the redo steps stale, so they go even when the limit is 0 and nothing is
// stored. Over the limit the oldest step falls out.
void TextDocument::Record(UndoStep step) {
  redo_.clear();
  if (undoLimit_ <= 0) return;
  undo_.push_back(std::move(step));
  if (static_cast<LONG>(undo_.size()) > undoLimit_) undo_.erase(undo_.begin());
}

// ---------------------------------------------------------------------------------------------
// character formats

uint32_t TextDocument::InsertionFormat() const {
  // A pending format wins. Otherwise a selection gives its first character's format, and a caret
  // that of the character before it, unless that is a break: at a paragraph's start the following
  // character decides.
  if (insertionFormat_ >= 0) return static_cast<uint32_t>(insertionFormat_);
  CHARRANGE r = GetSel();
  const LONG len = GetTextLength();
  if (r.cpMin < r.cpMax) return chars_[r.cpMin].cf;
  if (r.cpMin > 0 && chars_[r.cpMin - 1].code != kParagraphBreak) return chars_[r.cpMin - 1].cf;
  if (r.cpMin < len) return chars_[r.cpMin].cf;
  return endMark_.cf;
}

DWORD TextDocument::GetCharFormat(DWORD scope, void* cf) const {
  CHARRANGE r = GetSel();
  if (scope == SCF_DEFAULT) {
    ExportCharFormat(formats_.DefaultChar(), CFM_ALL2, cf);
  } else if ((scope & SCF_ALL) || r.cpMin < r.cpMax) {
    LONG from = (scope & SCF_ALL) ? 0 : r.cpMin;
    LONG to = (scope & SCF_ALL) ? GetTextLength() : r.cpMax;
    if (from >= to) {
      ExportCharFormat(formats_.Char(endMark_.cf), CFM_ALL2, cf);
    } else {
      const CHARFORMAT2& first = formats_.Char(chars_[from].cf);
      // The mask starts full and loses attributes in which a later character differs from the
      // first, so the caller sees which values hold for the whole range. Once it is empty the loop
      // can stop.
      DWORD mask = CFM_ALL2;
      for (LONG i = from + 1; i < to && mask; ++i)
        if (chars_[i].cf != chars_[from].cf)
          mask = SameCharAttributes(mask, first, formats_.Char(chars_[i].cf));
      ExportCharFormat(first, mask, cf);
    }
  } else {
    ExportCharFormat(formats_.Char(InsertionFormat()), CFM_ALL2, cf);
  }
  return cf ? static_cast<CHARFORMAT2*>(cf)->dwMask : 0;
}

bool TextDocument::SetCharFormat(DWORD scope, const void* cf, bool canUndo) {
  // A trial run on a scratch copy, so a refused format changes nothing.
  CHARFORMAT2 probe = formats_.DefaultChar();
  if (!ApplyCharFormat(probe, cf)) return false;
  if (scope == SCF_DEFAULT) {
    formats_.SetDefaultChar(probe);
    return true;
  }
  CHARRANGE r = GetSel();
  const LONG len = GetTextLength();
  auto reformat = [&](uint32_t id) {
    CHARFORMAT2 f = formats_.Char(id);
    ApplyCharFormat(f, cf);
    return formats_.InternChar(f);
  };
  if (!(scope & SCF_ALL) && r.cpMin == r.cpMax) {
    insertionFormat_ = reformat(InsertionFormat());
    // In an empty text the end mark takes the format too, as InsertionFormat falls back on the
    // mark once the pending format is dropped.
    if (len == 0) endMark_.cf = static_cast<uint32_t>(insertionFormat_);
    return true;
  }
  LONG from = (scope & SCF_ALL) ? 0 : r.cpMin;
  LONG to = (scope & SCF_ALL) ? len : r.cpMax;
  std::vector<TextChar> after(chars_.begin() + from, chars_.begin() + to);
  for (TextChar& c : after) c.cf = reformat(c.cf);
  TextChar end = endMark_;
  if ((scope & SCF_ALL) || to == len) end.cf = reformat(end.cf);
  ReplaceKeepingSelection(from, to, after, canUndo, end);
  return true;
}

// Gives pairs of start and length. Different ids whose formats are equal byte for byte fall into
// one run; comparing ids first saves the memcmp when they match.
std::vector<std::pair<LONG, LONG>> TextDocument::FormatRuns() const {
  std::vector<std::pair<LONG, LONG>> runs;
  for (LONG i = 0; i < GetTextLength(); ++i) {
    bool same = !runs.empty() && (chars_[i].cf == chars_[i - 1].cf ||
                                  memcmp(&formats_.Char(chars_[i].cf), &formats_.Char(chars_[i - 1].cf),
                                         sizeof(CHARFORMAT2)) == 0);
    if (same)
      ++runs.back().second;
    else
      runs.emplace_back(i, 1);
  }
  return runs;
}

// ---------------------------------------------------------------------------------------------
// paragraphs

LONG TextDocument::ParagraphStart(LONG pos) const {
  // In "ab", break, "cd", the start for 4 is 3, and the end for 0 is 2, the break itself. A
  // position on a break belongs to the paragraph it closes.
  pos = std::clamp<LONG>(pos, 0, GetTextLength());
  while (pos > 0 && chars_[pos - 1].code != kParagraphBreak) --pos;
  return pos;
}

LONG TextDocument::ParagraphEnd(LONG pos) const {
  const LONG len = GetTextLength();
  pos = std::clamp<LONG>(pos, 0, len);
  while (pos < len && chars_[pos].code != kParagraphBreak) ++pos;
  return pos;
}

uint32_t TextDocument::ParaFormatIdAt(LONG pos) const {
  LONG end = ParagraphEnd(pos);
  return end < GetTextLength() ? chars_[end].pf : endMark_.pf;
}

const PARAFORMAT2& TextDocument::ParaFormatAt(LONG pos) const { return formats_.Para(ParaFormatIdAt(pos)); }

DWORD TextDocument::GetParaFormat(void* pf) const {
  CHARRANGE r = GetSel();
  // A selection that ends right after a break does not reach into the next paragraph, so the last
  // selected character counts, not cpMax.
  LONG last = r.cpMax > r.cpMin ? r.cpMax - 1 : r.cpMin;
  const PARAFORMAT2& first = ParaFormatAt(r.cpMin);
  DWORD mask = PFM_ALIGNMENT | PFM_LINESPACING;
  // Steps from paragraph to paragraph. ParagraphEnd stops at the text length, so in the last
  // paragraph p becomes length + 1 and the loop ends.
  for (LONG p = ParagraphEnd(r.cpMin) + 1; p <= ParagraphEnd(last) && p <= GetTextLength();
       p = ParagraphEnd(p) + 1)
    mask = SameParaAttributes(mask, first, ParaFormatAt(p));
  ExportParaFormat(first, mask, pf);
  return pf ? static_cast<PARAFORMAT*>(pf)->dwMask : 0;
}

bool TextDocument::SetParaFormat(const void* pf, bool canUndo) {
  PARAFORMAT2 probe = FormatTable::InitialPara();
  if (!ApplyParaFormat(probe, pf)) return false;
  CHARRANGE r = GetSel();
  const LONG len = GetTextLength();
  // Widened to whole paragraphs, including the last break, because that break carries the format
  // to change.
  LONG from = ParagraphStart(r.cpMin);
  LONG lastBreak = ParagraphEnd(r.cpMax > r.cpMin ? r.cpMax - 1 : r.cpMin);
  LONG to = lastBreak < len ? lastBreak + 1 : len;
  auto reformat = [&](uint32_t id) {
    PARAFORMAT2 f = formats_.Para(id);
    ApplyParaFormat(f, pf);
    return formats_.InternPara(f);
  };
  std::vector<TextChar> after(chars_.begin() + from, chars_.begin() + to);
  for (TextChar& c : after)
    if (c.code == kParagraphBreak) c.pf = reformat(c.pf);
  TextChar end = endMark_;
  if (lastBreak == len) end.pf = reformat(end.pf);
  ReplaceKeepingSelection(from, to, after, canUndo, end);
  return true;
}

// ---------------------------------------------------------------------------------------------
// state and undo

bool TextDocument::IsProtected(LONG from, LONG to) const {
  const LONG len = GetTextLength();
  auto prot = [&](LONG i) { return (formats_.Char(chars_[i].cf).dwEffects & CFE_PROTECTED) != 0; };
  if (from < to) {
    for (LONG i = std::max<LONG>(from, 0); i < std::min(to, len); ++i)
      if (prot(i)) return true;
    return false;
  }
  // An empty range is an insertion point: it counts as protected when the characters on both sides
  // are, so the edge of a protected stretch does not.
  return from > 0 && from < len && prot(from - 1) && prot(from);
}

bool TextDocument::Undo() { return Step(undo_, redo_, false); }

bool TextDocument::Redo() { return Step(redo_, undo_, true); }

bool TextDocument::Step(std::vector<UndoStep>& from, std::vector<UndoStep>& to, bool forward) {
  if (from.empty()) return false;
  UndoStep step = std::move(from.back());
  from.pop_back();
  Apply(step, forward);
  to.push_back(std::move(step));
  groupTyping_ = false;
  return true;
}

void TextDocument::EmptyUndo() {
  undo_.clear();
  redo_.clear();
  groupTyping_ = false;
}

LONG TextDocument::SetUndoLimit(LONG steps) {
  // A negative limit counts as 0, which empties the undo list and makes Record store nothing.
  undoLimit_ = std::max<LONG>(steps, 0);
  while (static_cast<LONG>(undo_.size()) > undoLimit_) undo_.erase(undo_.begin());
  return undoLimit_;
}

}  // namespace richedit
