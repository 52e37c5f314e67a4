// CInputDict: the input dictionary file, its matching and its display pattern.
#include <richtext/InputDict.h>

#include <base/Path.h>
#include <controls/CListBox.h>
#include <controls/CListCtrl.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

const char* const kPlaceholders[] = {"[NAME]", "[CODE]", "[CHARACTER]"};

// The field of a tab-separated line starting at `start`, up to the next tab or the end;
// `start` moves past the tab (or to -1 at the end of the line).
CString NextField(const CString& line, int& start) {
  if (start < 0) return CString();
  const int tab = line.Find('\t', start);
  CString field = tab < 0 ? line.Mid(start) : line.Mid(start, tab - start);
  start = tab < 0 ? -1 : tab + 1;
  return field;
}

// A row of the settings list as a line of the file, without its line end.
CString RowLine(const CListCtrl& list, int row) {
  return list.GetItemText(row, 0) + "\t" + list.GetItemText(row, 1) + "\t" + list.GetItemText(row, 2);
}

}  // namespace

CInputDict::CInputDict() : m_strFormat(INPUTDICT_DEFAULT_FORMAT) {}

CInputDict::~CInputDict() = default;

BOOL CInputDict::ParseLine(const CString& line, SEntry& entry) {
  int start = 0;
  SEntry e;
  e.m_strCharacter = NextField(line, start);
  e.m_strName = NextField(line, start);
  e.m_strCode = NextField(line, start);
  if (e.m_strCharacter.IsEmpty() || e.m_strName.IsEmpty()) return FALSE;
  entry = e;
  return TRUE;
}

BOOL CInputDict::Load(LPCTSTR path) {
  const CString file = path ? CString(path) : m_strPath;
  if (file.IsEmpty()) return FALSE;
  std::ifstream in(base::MapPath(file), std::ios::binary);
  if (!in) return FALSE;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  m_arrEntries.clear();
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    SEntry entry;
    if (ParseLine(CString(line.c_str()), entry)) m_arrEntries.push_back(entry);
    pos = end + 1;
  }
  m_strPath = file;
  return TRUE;
}

CString CInputDict::FormatEntry(const SEntry& entry) const {
  // One pass over the pattern, so a name holding "[CODE]" is not replaced again.
  const CString* values[] = {&entry.m_strName, &entry.m_strCode, &entry.m_strCharacter};
  CString out;
  const int length = m_strFormat.GetLength();
  int i = 0;
  while (i < length) {
    bool replaced = false;
    for (size_t k = 0; k < 3 && !replaced; ++k) {
      const int n = static_cast<int>(strlen(kPlaceholders[k]));
      if (m_strFormat.Mid(i, n) == kPlaceholders[k]) {
        out += *values[k];
        i += n;
        replaced = true;
      }
    }
    if (!replaced) {
      // Copy a whole GBK character, so a trail byte is never read as "[".
      const int n = (static_cast<unsigned char>(m_strFormat[i]) >= 0x81 && i + 1 < length) ? 2 : 1;
      out += m_strFormat.Mid(i, n);
      i += n;
    }
  }
  return out;
}

BOOL CInputDict::Matches(const SEntry& entry, const CString& upperText) const {
  if (m_nMatchMode != 0) {
    // Both sides upper-cased: a code typed in small letters finds codes stored in either case.
    CString code = entry.m_strCharacter;
    code.MakeUpper();
    return code.Find(upperText.GetString()) >= 0;
  }
  return entry.m_strCharacter.Left(upperText.GetLength()).CompareNoCase(upperText.GetString()) == 0;
}

void CInputDict::Filter(CString text, CListBox* list) const {
  if (!list) return;
  list->ResetContent();
  text.MakeUpper();
  if (text.IsEmpty()) return;
  const bool all = text == "*";
  int count = 0;
  for (const SEntry& entry : m_arrEntries) {
    const CString line = FormatEntry(entry);
    if (all) {
      list->AddString(line);
    } else if (Matches(entry, text)) {
      list->AddString(line);
      ++count;
    }
    if (m_nEntryCount > 0 && count >= m_nEntryCount) break;
  }
  list->SetCurSel(0);
}

void CInputDict::FillList(CListCtrl* list) const {
  if (!list) return;
  list->DeleteAllItems();
  int row = 0;
  for (const SEntry& entry : m_arrEntries) {
    list->InsertItem(row, entry.m_strCharacter);
    list->SetItemText(row, 1, entry.m_strName);
    list->SetItemText(row, 2, entry.m_strCode);
    ++row;
  }
}

BOOL CInputDict::Save(CListCtrl* list, LPCTSTR path) const {
  const CString file = path ? CString(path) : m_strPath;
  if (!list || file.IsEmpty()) return FALSE;
  FILE* f = fopen(base::MapPath(file).c_str(), "wb");
  if (!f) return FALSE;
  bool ok = true;
  for (int row = 0; row < list->GetItemCount(); ++row) {
    const CString line = RowLine(*list, row) + "\r\n";
    if (fwrite(line.GetString(), 1, line.GetLength(), f) != static_cast<size_t>(line.GetLength())) ok = false;
  }
  if (fclose(f) != 0) ok = false;
  return ok ? TRUE : FALSE;
}

void CInputDict::TakeRows(CListCtrl* list) {
  if (!list) return;
  m_arrEntries.clear();
  for (int row = 0; row < list->GetItemCount(); ++row) {
    // Read back as a load of the saved file would read it.
    SEntry entry;
    if (ParseLine(RowLine(*list, row), entry)) m_arrEntries.push_back(entry);
  }
}

void CInputDict::Clear() { m_arrEntries.clear(); }
