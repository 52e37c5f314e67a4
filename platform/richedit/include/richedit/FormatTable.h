// Character and paragraph formats of a document, each kept once and referred to by a small id.
#pragma once

#include <richedit/RichEditTypes.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace richedit {

// Format id 0 stands for the document's default format and follows its changes.
constexpr uint32_t kDefaultFormat = 0;

class FormatTable {
 public:
  FormatTable();

  // The full character format of an id (id 0 resolves to the current default).
  const CHARFORMAT2& Char(uint32_t id) const;
  // The id of a full character format, added when new.
  uint32_t InternChar(const CHARFORMAT2& full);
  const CHARFORMAT2& DefaultChar() const { return defaultChar_; }
  void SetDefaultChar(const CHARFORMAT2& full) { defaultChar_ = Normalized(full); }

  const PARAFORMAT2& Para(uint32_t id) const;
  uint32_t InternPara(const PARAFORMAT2& full);

  // A full format with every kept attribute set to its canonical form and the rest zero.
  static CHARFORMAT2 Normalized(const CHARFORMAT2& cf);
  static PARAFORMAT2 Normalized(const PARAFORMAT2& pf);
  static CHARFORMAT2 InitialChar();
  static PARAFORMAT2 InitialPara();

 private:
  CHARFORMAT2 defaultChar_;
  std::vector<CHARFORMAT2> chars_;
  std::map<std::string, uint32_t> charIds_;
  std::vector<PARAFORMAT2> paras_;
  std::map<std::string, uint32_t> paraIds_;
};

// Reads a CHARFORMAT (cbSize 60) or CHARFORMAT2 (cbSize 84 or more) given by a caller into the
// attributes its mask names, changing only those in `target`. Returns false for another cbSize.
bool ApplyCharFormat(CHARFORMAT2& target, const void* src);
// Writes `full` into a caller's CHARFORMAT or CHARFORMAT2 (by its cbSize) with the given mask.
bool ExportCharFormat(const CHARFORMAT2& full, DWORD mask, void* dst);
// Clears from `mask` the attributes in which a and b differ.
DWORD SameCharAttributes(DWORD mask, const CHARFORMAT2& a, const CHARFORMAT2& b);

bool ApplyParaFormat(PARAFORMAT2& target, const void* src);
bool ExportParaFormat(const PARAFORMAT2& full, DWORD mask, void* dst);
DWORD SameParaAttributes(DWORD mask, const PARAFORMAT2& a, const PARAFORMAT2& b);

}  // namespace richedit
