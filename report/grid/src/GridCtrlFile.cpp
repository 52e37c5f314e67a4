// CGridCtrl: saving and loading the cell texts as a comma-separated text file.
//
// One line per row, row 0 first; cells separated by ",", lines ended by CR LF. A text holding a
// comma, a double quote or a line end is written in double quotes with each quote doubled, so
// that it reads back whole; every other text is written as it stands.
#include <grid/GridCtrl.h>

#include <base/File.h>
#include <ui/MessageBox.h>

#include <string>
#include <vector>

namespace {

std::string CsvField(const CString& text) {
  const std::string s(text.GetString(), (size_t)text.GetLength());
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char ch : s) {
    if (ch == '"')
      out += "\"\"";
    else if (ch == '\n')
      out += "\r\n";  // the line ends of a text file
    else
      out += ch;
  }
  return out + "\"";
}

// Splits one record into fields. A record may span lines while a quoted field is open: `more`
// reads the next line (FALSE at the end of the file, which closes the field).
template <typename ReadMore>
std::vector<CString> ParseRecord(std::string line, ReadMore more) {
  std::vector<CString> fields;
  std::string field;
  size_t i = 0;
  for (;;) {
    field.clear();
    if (i < line.size() && line[i] == '"') {
      i++;
      for (;;) {
        if (i >= line.size()) {
          CString next;
          if (!more(next)) break;
          field += '\n';
          line.assign(next.GetString(), (size_t)next.GetLength());
          i = 0;
          continue;
        }
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          i++;
          break;
        }
        field += line[i++];
      }
      // Anything between a closing quote and the next comma belongs to the field.
      while (i < line.size() && line[i] != ',') field += line[i++];
    } else {
      while (i < line.size() && line[i] != ',') field += line[i++];
    }
    fields.emplace_back(field.c_str());
    if (i >= line.size()) break;
    i++;  // the comma: another field follows, perhaps an empty one
  }
  return fields;
}

}  // namespace

BOOL CGridCtrl::Save(LPCTSTR filename) {
  CStdioFile file;
  CFileException error;
  if (!filename || !file.Open(filename, CFile::modeWrite | CFile::modeCreate | CFile::typeText, &error)) {
    error.ReportError();
    return FALSE;
  }
  try {
    for (int row = 0; row < GetRowCount(); row++) {
      std::string line;
      for (int col = 0; col < GetColumnCount(); col++) {
        if (col) line += ',';
        line += CsvField(GetItemText(row, col));
      }
      line += "\r\n";
      file.WriteString(line.c_str());
    }
    file.Close();
  } catch (CFileException* e) {
    AfxMessageBox("Unable to save grid list", MB_OK);
    e->Delete();
    file.Abort();
    return FALSE;
  }
  return TRUE;
}

BOOL CGridCtrl::Load(LPCTSTR filename) {
  CStdioFile file;
  CFileException error;
  if (!filename || !file.Open(filename, CFile::modeRead | CFile::typeText, &error)) {
    error.ReportError();
    return FALSE;
  }
  DeleteAllItems();
  try {
    CString line;
    BOOL bFirst = TRUE;
    auto more = [&file](CString& next) { return file.ReadString(next); };
    while (file.ReadString(line)) {
      const std::vector<CString> fields =
          ParseRecord(std::string(line.GetString(), (size_t)line.GetLength()), more);
      if (bFirst) {
        for (const CString& field : fields) InsertColumn(field, DT_CENTER | DT_VCENTER | DT_SINGLELINE, -1);
        bFirst = FALSE;
        continue;
      }
      const int row = InsertRow(fields[0]);
      if (row < 0) continue;
      for (size_t col = 1; col < fields.size() && (int)col < GetColumnCount(); col++)
        SetItemText(row, (int)col, fields[col]);
    }
  } catch (CFileException* e) {
    AfxMessageBox("Unable to load grid data", MB_OK);
    e->Delete();
    return FALSE;
  }
  AutoSizeColumns();
  return TRUE;
}
