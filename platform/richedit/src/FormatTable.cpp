/*
 * Stores character and paragraph formats once and hands out small ids, so that text can refer to a
 * format by number. An incoming format is normalised, looked up by its raw bytes and appended only
 * when no equal one is there; the id is its index in the table. The free functions carry
 * attributes between a full format and the shorter or longer structure a caller passes, under
 * control of a mask, and narrow a mask to what two formats share.
 */
#include <richedit/FormatTable.h>

#include <algorithm>

namespace richedit {
namespace {

// Mask bits that are effects: the mask bit and the effect bit are the same value.
constexpr DWORD kEffectBits =
    CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_PROTECTED | CFM_LINK;
// The shorter structure has no fields for weight, background colour or kerning, so those mask bits
// are cut off for it.
constexpr DWORD kCharFormat1Mask = CFM_ALL;
constexpr DWORD kParaMask = PFM_ALIGNMENT | PFM_LINESPACING;

// The object's bytes serve as the key, padding included, so a format must be built on zeroed
// memory or equal formats would get different ids.
template <class T>
std::string KeyOf(const T& v) {
  return std::string(reinterpret_cast<const char*>(&v), sizeof(T));
}

// The id of a normalised format in a table, added when new.
template <class T>
uint32_t Intern(std::vector<T>& table, std::map<std::string, uint32_t>& ids, const T& normalized) {
  std::string key = KeyOf(normalized);
  auto it = ids.find(key);
  if (it != ids.end()) return it->second;
  uint32_t id = static_cast<uint32_t>(table.size());
  table.push_back(normalized);
  ids.emplace(std::move(key), id);
  return id;
}

// Goes through a zeroed buffer so that the bytes behind the name's end are zero too; the keys and
// the memcmp in SameCharAttributes compare the whole array. Keeps at most LF_FACESIZE - 1 bytes.
void CopyFace(char* dst, const char* src) {
  char face[LF_FACESIZE] = {};
  for (int i = 0; i < LF_FACESIZE - 1 && src[i]; ++i) face[i] = src[i];
  memcpy(dst, face, LF_FACESIZE);
}

}  // namespace

FormatTable::FormatTable() : defaultChar_(InitialChar()) {
  // It is not entered in charIds_, so interning a format equal to the initial one yields a fresh
  // id, not this slot.
  chars_.push_back(defaultChar_);  // slot of id 0, never read
  paras_.push_back(InitialPara());
  // Here id 0 is a real entry: a left-aligned paragraph with spacing rule 0 interns to 0, which is
  // also what a new TextChar holds.
  paraIds_[KeyOf(paras_[0])] = 0;
}

CHARFORMAT2 FormatTable::InitialChar() {
  CHARFORMAT2 cf;
  memset(&cf, 0, sizeof cf);
  cf.cbSize = sizeof(CHARFORMAT2);
  cf.dwMask = CFM_ALL2;
  cf.dwEffects = CFE_AUTOCOLOR | CFE_AUTOBACKCOLOR;
  cf.yHeight = 180;
  cf.bCharSet = 134;                            // GB2312
  CopyFace(cf.szFaceName, "\xCB\xCE\xCC\xE5");  // the Song face every report item starts with
  cf.wWeight = FW_NORMAL;
  return cf;
}

PARAFORMAT2 FormatTable::InitialPara() {
  PARAFORMAT2 pf;
  memset(&pf, 0, sizeof pf);
  pf.cbSize = sizeof(PARAFORMAT2);
  pf.dwMask = kParaMask;
  pf.wAlignment = PFA_LEFT;
  return pf;
}

CHARFORMAT2 FormatTable::Normalized(const CHARFORMAT2& in) {
  CHARFORMAT2 cf;
  memset(&cf, 0, sizeof cf);
  cf.cbSize = sizeof(CHARFORMAT2);
  cf.dwMask = CFM_ALL2;
  cf.dwEffects = in.dwEffects & (kEffectBits | CFE_AUTOCOLOR | CFE_AUTOBACKCOLOR);
  cf.yHeight = in.yHeight;
  cf.yOffset = in.yOffset;
  // A colour that the automatic flag overrides is zeroed, so two automatic formats with different
  // leftover colours get the same id.
  cf.crTextColor = (cf.dwEffects & CFE_AUTOCOLOR) ? 0 : (in.crTextColor & 0xFFFFFF);
  cf.bCharSet = in.bCharSet;
  cf.bPitchAndFamily = in.bPitchAndFamily;
  CopyFace(cf.szFaceName, in.szFaceName);
  cf.wWeight = in.wWeight;
  cf.crBackColor = (cf.dwEffects & CFE_AUTOBACKCOLOR) ? 0 : (in.crBackColor & 0xFFFFFF);
  cf.wKerning = in.wKerning;
  return cf;
}

PARAFORMAT2 FormatTable::Normalized(const PARAFORMAT2& in) {
  PARAFORMAT2 pf = InitialPara();
  pf.wAlignment = (in.wAlignment >= PFA_LEFT && in.wAlignment <= PFA_JUSTIFY) ? in.wAlignment : PFA_LEFT;
  pf.bLineSpacingRule = in.bLineSpacingRule <= 5 ? in.bLineSpacingRule : 0;
  // Rules 0 to 2 carry no distance of their own, so it is dropped; only 3 to 5 keep it.
  pf.dyLineSpacing = pf.bLineSpacingRule >= 3 ? in.dyLineSpacing : 0;
  return pf;
}

const CHARFORMAT2& FormatTable::Char(uint32_t id) const {
  // An id outside the table falls back to the default instead of reading past the end.
  if (id == kDefaultFormat || id >= chars_.size()) return defaultChar_;
  return chars_[id];
}

uint32_t FormatTable::InternChar(const CHARFORMAT2& full) {
  return Intern(chars_, charIds_, Normalized(full));
}

const PARAFORMAT2& FormatTable::Para(uint32_t id) const {
  return id < paras_.size() ? paras_[id] : paras_[0];
}

uint32_t FormatTable::InternPara(const PARAFORMAT2& full) {
  return Intern(paras_, paraIds_, Normalized(full));
}

bool ApplyCharFormat(CHARFORMAT2& t, const void* src) {
  if (!src) return false;
  UINT size = *static_cast<const UINT*>(src);
  // The leading size field tells which structure the caller passed: anything at least as long as
  // CHARFORMAT2 is read as one, the exact shorter size as CHARFORMAT, and the rest is refused
  // before t is touched.
  bool two = size >= sizeof(CHARFORMAT2);
  if (!two && size != sizeof(CHARFORMAT)) return false;
  CHARFORMAT2 s;
  memset(&s, 0, sizeof s);
  memcpy(&s, src, two ? sizeof(CHARFORMAT2) : sizeof(CHARFORMAT));
  DWORD mask = s.dwMask & (two ? CFM_ALL2 : kCharFormat1Mask);
  DWORD effects = kEffectBits & mask;
  t.dwEffects = (t.dwEffects & ~effects) | (s.dwEffects & effects);
  if (mask & CFM_BOLD) t.wWeight = (s.dwEffects & CFE_BOLD) ? FW_BOLD : FW_NORMAL;
  // Runs after the bold step, so with both bits set the explicit weight wins. With CFM_WEIGHT
  // alone, 700 turns the bold effect on and 400 turns it off.
  if (mask & CFM_WEIGHT) {
    t.wWeight = s.wWeight;
    // The bold effect follows the weight unless the caller set both.
    if (!(mask & CFM_BOLD)) t.dwEffects = (t.dwEffects & ~CFE_BOLD) | (s.wWeight >= 600 ? CFE_BOLD : 0);
  }
  if (mask & CFM_SIZE) t.yHeight = s.yHeight;
  if (mask & CFM_OFFSET) t.yOffset = s.yOffset;
  if (mask & CFM_COLOR) {
    t.dwEffects = (t.dwEffects & ~CFE_AUTOCOLOR) | (s.dwEffects & CFE_AUTOCOLOR);
    t.crTextColor = s.crTextColor;
  }
  if (mask & CFM_CHARSET) t.bCharSet = s.bCharSet;
  if (mask & CFM_FACE) {
    CopyFace(t.szFaceName, s.szFaceName);
    t.bPitchAndFamily = s.bPitchAndFamily;
  }
  if (mask & CFM_BACKCOLOR) {
    t.dwEffects = (t.dwEffects & ~CFE_AUTOBACKCOLOR) | (s.dwEffects & CFE_AUTOBACKCOLOR);
    t.crBackColor = s.crBackColor;
  }
  if (mask & CFM_KERNING) t.wKerning = s.wKerning;
  return true;
}

bool ExportCharFormat(const CHARFORMAT2& full, DWORD mask, void* dst) {
  if (!dst) return false;
  UINT size = *static_cast<const UINT*>(dst);
  bool two = size >= sizeof(CHARFORMAT2);
  if (!two && size != sizeof(CHARFORMAT)) return false;
  CHARFORMAT2 out = full;
  out.cbSize = size;
  out.dwMask = mask & (two ? CFM_ALL2 : kCharFormat1Mask);
  if (!two) out.wWeight = 0;  // the padding of the 60-byte form stays zero
  memcpy(dst, &out, two ? sizeof(CHARFORMAT2) : sizeof(CHARFORMAT));
  return true;
}

DWORD SameCharAttributes(DWORD mask, const CHARFORMAT2& a, const CHARFORMAT2& b) {
  // Mask and effect bits coincide, so a differing effect removes its own mask bit: a bold and a
  // plain format lose CFM_BOLD here.
  DWORD diff = (a.dwEffects ^ b.dwEffects) & kEffectBits;
  mask &= ~diff;
  if (a.yHeight != b.yHeight) mask &= ~CFM_SIZE;
  if (a.yOffset != b.yOffset) mask &= ~CFM_OFFSET;
  if (((a.dwEffects ^ b.dwEffects) & CFE_AUTOCOLOR) || a.crTextColor != b.crTextColor) mask &= ~CFM_COLOR;
  if (a.bCharSet != b.bCharSet) mask &= ~CFM_CHARSET;
  if (memcmp(a.szFaceName, b.szFaceName, LF_FACESIZE) != 0 || a.bPitchAndFamily != b.bPitchAndFamily)
    mask &= ~CFM_FACE;
  if (a.wWeight != b.wWeight) mask &= ~CFM_WEIGHT;
  if (((a.dwEffects ^ b.dwEffects) & CFE_AUTOBACKCOLOR) || a.crBackColor != b.crBackColor)
    mask &= ~CFM_BACKCOLOR;
  if (a.wKerning != b.wKerning) mask &= ~CFM_KERNING;
  return mask;
}

bool ApplyParaFormat(PARAFORMAT2& t, const void* src) {
  if (!src) return false;
  UINT size = *static_cast<const UINT*>(src);
  bool two = size >= sizeof(PARAFORMAT2);
  if (!two && size != sizeof(PARAFORMAT)) return false;
  PARAFORMAT2 s;
  memset(&s, 0, sizeof s);
  memcpy(&s, src, two ? sizeof(PARAFORMAT2) : sizeof(PARAFORMAT));
  if ((s.dwMask & PFM_ALIGNMENT) && s.wAlignment >= PFA_LEFT && s.wAlignment <= PFA_JUSTIFY)
    t.wAlignment = s.wAlignment;
  // Out-of-range values leave t's setting as it was, and the call still returns true. Line spacing
  // is taken from the longer structure only.
  if (two && (s.dwMask & PFM_LINESPACING) && s.bLineSpacingRule <= 5) {
    t.bLineSpacingRule = s.bLineSpacingRule;
    t.dyLineSpacing = s.bLineSpacingRule >= 3 ? s.dyLineSpacing : 0;
  }
  return true;
}

bool ExportParaFormat(const PARAFORMAT2& full, DWORD mask, void* dst) {
  if (!dst) return false;
  UINT size = *static_cast<const UINT*>(dst);
  bool two = size >= sizeof(PARAFORMAT2);
  if (!two && size != sizeof(PARAFORMAT)) return false;
  PARAFORMAT2 out = full;
  out.cbSize = size;
  out.dwMask = mask & (two ? kParaMask : PFM_ALIGNMENT);
  memcpy(dst, &out, two ? sizeof(PARAFORMAT2) : sizeof(PARAFORMAT));
  return true;
}

DWORD SameParaAttributes(DWORD mask, const PARAFORMAT2& a, const PARAFORMAT2& b) {
  if (a.wAlignment != b.wAlignment) mask &= ~PFM_ALIGNMENT;
  if (a.bLineSpacingRule != b.bLineSpacingRule || a.dyLineSpacing != b.dyLineSpacing)
    mask &= ~PFM_LINESPACING;
  return mask;
}

}  // namespace richedit
