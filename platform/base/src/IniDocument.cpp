/*
 * Holds an INI file as its plain lines and edits them in place, so comments, blank lines and order
 * survive a change. Load splits the text and Save joins it with the line ending that Load chose.
 * There is no index: lookups and edits scan for the section with Range and parse its lines with
 * EntryOf each time. Names match without regard to case, and where a section name is repeated,
 * Range finds the first.
 */
#include "IniDocument.h"

#include <base/AtomicFile.h>

#include <base/CString.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace base {
namespace {

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return s.substr(a, b - a);
}

bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CString(a).CompareNoCase(b.c_str()) == 0;
}

// The section name of a "[name]" line.
bool SectionOf(const std::string& line, std::string& name) {
  const std::string t = Trim(line);
  if (t.empty() || t[0] != '[') return false;
  const size_t close = t.find(']');
  // The count is close - 1 because the text starts after the bracket: in "[ab]" close is 3 and two
  // characters are taken. Without a closing bracket the rest of the line is the name; text after
  // the bracket is ignored.
  name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
  return true;
}

// The key and value of an entry line; false for blank lines and comments.
bool EntryOf(const std::string& line, std::string& key, std::string& value) {
  const std::string t = Trim(line);
  if (t.empty() || t[0] == ';') return false;
  const size_t eq = t.find('=');
  // A line without '=' is an entry too: the whole line is its key and the value is empty.
  key = Trim(t.substr(0, eq));
  value = eq == std::string::npos ? std::string() : Trim(t.substr(eq + 1));
  // Runs after trimming, so quotes protect outer spaces. The size test keeps a single quote mark
  // from counting as both ends.
  if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
    value = value.substr(1, value.size() - 2);
  return true;
}

}  // namespace

bool IniDocument::Load(const std::string& path) {
  m_lines.clear();
  // CRLF is the default, also for an empty or one-line file. LF is chosen if the text has line
  // breaks and none is CRLF, so a mixed file is saved with CRLF throughout.
  m_eol = "\r\n";
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  if (!text.empty() && text.find("\r\n") == std::string::npos && text.find('\n') != std::string::npos)
    m_eol = "\n";
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a line break still counts: "a\nb" and "a\nb\n" both give two lines, and
    // Save ends both with a line break.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    m_lines.push_back(line);
    start = end + 1;
  }
  return true;
}

bool IniDocument::Save(const std::string& path) const {
  std::string text;
  for (const std::string& line : m_lines) text += line + m_eol;
  return base::WriteFileAtomically(path, text);
}

bool IniDocument::Range(const std::string& section, size_t& header, size_t& first, size_t& last) const {
  std::string name;
  for (size_t i = 0; i < m_lines.size(); ++i) {
    if (!SectionOf(m_lines[i], name) || !SameName(name, section)) continue;
    header = i;
    first = i + 1;
    // The body runs to the next header of whatever name, or to the end of the document. An empty
    // body gives first == last.
    last = first;
    while (last < m_lines.size() && !SectionOf(m_lines[last], name)) ++last;
    return true;
  }
  return false;
}

std::vector<std::string> IniDocument::SectionNames() const {
  std::vector<std::string> names;
  std::string name;
  // Repeated sections are listed each time they occur.
  for (const std::string& line : m_lines)
    if (SectionOf(line, name)) names.push_back(name);
  return names;
}

bool IniDocument::Entries(const std::string& section,
                          std::vector<std::pair<std::string, std::string>>& out) const {
  out.clear();
  size_t header, first, last;
  if (!Range(section, header, first, last)) return false;
  std::string key, value;
  // Duplicate keys are kept in file order; Find then takes the first.
  for (size_t i = first; i < last; ++i)
    if (EntryOf(m_lines[i], key, value)) out.emplace_back(key, value);
  return true;
}

bool IniDocument::Find(const std::string& section, const std::string& key, std::string& value) const {
  std::vector<std::pair<std::string, std::string>> entries;
  if (!Entries(section, entries)) return false;
  for (const auto& e : entries) {
    if (SameName(e.first, key)) {
      value = e.second;
      return true;
    }
  }
  return false;
}

void IniDocument::Set(const std::string& section, const std::string& key, const std::string& value) {
  size_t header, first, last;
  if (!Range(section, header, first, last)) {
    m_lines.push_back("[" + section + "]");
    m_lines.push_back(key + "=" + value);
    return;
  }
  std::string k, v;
  size_t insertAt = first;
  for (size_t i = first; i < last; ++i) {
    if (EntryOf(m_lines[i], k, v) && SameName(k, key)) {
      // The whole line is rewritten, so spaces around '=' and quotes around the old value go.
      m_lines[i] = k + "=" + value;  // keeps the spelling already in the file
      return;
    }
    if (!Trim(m_lines[i]).empty()) insertAt = i + 1;
  }
  m_lines.insert(m_lines.begin() + (long)insertAt, key + "=" + value);
}

void IniDocument::RemoveKey(const std::string& section, const std::string& key) {
  size_t header, first, last;
  if (!Range(section, header, first, last)) return;
  std::string k, v;
  for (size_t i = first; i < last; ++i) {
    if (EntryOf(m_lines[i], k, v) && SameName(k, key)) {
      // Removes the first match only; a later duplicate is what Find returns from then on. The
      // indexes from Range are stale after the erase, hence the return.
      m_lines.erase(m_lines.begin() + (long)i);
      return;
    }
  }
}

void IniDocument::RemoveSection(const std::string& section) {
  size_t header, first, last;
  if (Range(section, header, first, last))
    m_lines.erase(m_lines.begin() + (long)header, m_lines.begin() + (long)last);
}

void IniDocument::ReplaceSection(const std::string& section, const std::vector<std::string>& lines) {
  size_t header, first, last;
  if (!Range(section, header, first, last)) {
    m_lines.push_back("[" + section + "]");
    m_lines.insert(m_lines.end(), lines.begin(), lines.end());
    return;
  }
  // The header line stays with its spelling. Erasing from first onward leaves first valid as the
  // place to insert. The new lines go in unparsed, so one that looks like a header would start
  // another section.
  m_lines.erase(m_lines.begin() + (long)first, m_lines.begin() + (long)last);
  m_lines.insert(m_lines.begin() + (long)first, lines.begin(), lines.end());
}

}  // namespace base
