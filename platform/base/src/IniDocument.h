// The lines of one INI file, read and changed with Windows rules (see base/Profile.h).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace base {

class IniDocument {
 public:
  // False when the file cannot be read (the document is then empty).
  bool Load(const std::string& path);
  // Replaces the file whole (base::WriteFileAtomically); false, the old file kept, on failure.
  bool Save(const std::string& path) const;

  std::vector<std::string> SectionNames() const;
  // key=value pairs of the first section of that name; false when there is no such section.
  bool Entries(const std::string& section, std::vector<std::pair<std::string, std::string>>& out) const;
  bool Find(const std::string& section, const std::string& key, std::string& value) const;
  void Set(const std::string& section, const std::string& key, const std::string& value);
  void RemoveKey(const std::string& section, const std::string& key);
  void RemoveSection(const std::string& section);
  void ReplaceSection(const std::string& section, const std::vector<std::string>& lines);
  // The same lines (a change that left the document as it was).
  bool SameAs(const IniDocument& other) const { return m_lines == other.m_lines && m_eol == other.m_eol; }

 private:
  // [first, last) lines of the section's body, or false.
  bool Range(const std::string& section, size_t& header, size_t& first, size_t& last) const;
  std::vector<std::string> m_lines;
  std::string m_eol = "\r\n";
};

}  // namespace base
