// CInputDict: an input dictionary, loaded from its text file. Each line of the file is an input
// code, a tab, a name, a tab and an ICD-10 code (GBK; CR LF or LF line ends). The popup lists the
// entries whose input code matches what the user typed, each line built from a display pattern
// in which "[NAME]", "[CODE]" and "[CHARACTER]" stand for the name, the ICD-10 code and the
// input code.
#pragma once

#include <base/CString.h>

#include <vector>

class CListBox;
class CListCtrl;

class CInputDict {
 public:
  struct SEntry {
    CString m_strCharacter;  // the input code
    CString m_strName;
    CString m_strCode;  // the ICD-10 code; may be empty
  };

  CInputDict();
  virtual ~CInputDict();

  // Reads the file (NULL: the file of the last successful load). FALSE when it cannot be opened;
  // the entries then stay as they were. On success the entries are replaced and the path kept.
  BOOL Load(LPCTSTR path = nullptr);
  // Empties the list and adds the lines of the entries matching the typed text (upper-cased;
  // empty lists nothing, "*" lists every entry), at most m_nEntryCount counted matches when it
  // is above 0; then selects the first line of the list.
  void Filter(CString text, CListBox* list) const;
  // Replaces the rows of a three-column list view (input code, name, ICD-10 code) by the entries.
  void FillList(CListCtrl* list) const;
  // Writes every row of the list view as a line (NULL: the file of the last load). FALSE when
  // the file cannot be written.
  BOOL Save(CListCtrl* list, LPCTSTR path = nullptr) const;
  // Makes the rows of the list view the entries (rows without input code or name are left out,
  // as a load of the saved file would).
  void TakeRows(CListCtrl* list);
  // Removes all entries.
  void Clear();
  void SetFormat(const CString& pattern) { m_strFormat = pattern; }
  CString GetFormat() const { return m_strFormat; }

  // The list line of an entry through the display pattern.
  CString FormatEntry(const SEntry& entry) const;
  // Whether the input code matches the typed text (already upper-cased) in the match mode.
  BOOL Matches(const SEntry& entry, const CString& upperText) const;
  // Parses one line of the file (without its line end); FALSE for a line that is no entry.
  static BOOL ParseLine(const CString& line, SEntry& entry);

  const CString& GetPath() const { return m_strPath; }
  const std::vector<SEntry>& GetEntries() const { return m_arrEntries; }

  int m_nEntryCount = 0;  // the most matches listed; 0 for no limit
  int m_nMatchMode = 0;   // 0 left match, any other value fuzzy match

 private:
  CString m_strPath;
  CString m_strFormat;
  std::vector<SEntry> m_arrEntries;
};

// The default display pattern.
#define INPUTDICT_DEFAULT_FORMAT "[NAME]([CODE])"
