#include <ui/CFileDialog.h>

#include "ModalScript.h"

#include <algorithm>
#include <cstring>

namespace {
// Start of the file name: after the last '/' or '\\' (stored paths keep Windows separators).
int NameStart(const CString& path) {
  int slash = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
  return slash + 1;
}
}  // namespace

CFileDialog::CFileDialog(BOOL openFileDialog, LPCTSTR defExt, LPCTSTR fileName, DWORD flags, LPCTSTR filter,
                         CWnd* parent)
    : m_open(openFileDialog) {
  if (filter) {
    m_filterText = filter;
    m_filter = filter;
    std::replace(m_filter.begin(), m_filter.end(), '|', '\0');
  }
  if (defExt) m_defExt = defExt;
  m_file.assign(MAX_PATH, '\0');
  if (fileName) strncpy(&m_file[0], fileName, MAX_PATH - 1);
  m_ofn.lStructSize = sizeof m_ofn;
  m_ofn.hwndOwner = parent ? parent->m_hWnd : nullptr;
  m_ofn.lpstrFilter = filter ? m_filter.c_str() : nullptr;
  m_ofn.nFilterIndex = 1;
  m_ofn.lpstrFile = &m_file[0];
  m_ofn.nMaxFile = MAX_PATH;
  m_ofn.Flags = flags | OFN_EXPLORER;
  m_ofn.lpstrDefExt = defExt ? m_defExt.c_str() : nullptr;
}

INT_PTR CFileDialog::DoModal() {
  ui::test::ShownDialog shown;
  shown.kind = m_open ? "file open" : "file save";
  shown.owner = m_ofn.hwndOwner;
  shown.flags = m_ofn.Flags;
  shown.text = m_filterText;
  ui::test::DialogAnswer answer = ui::detail::ShowCommonDialog(shown);
  if (answer.result != IDOK || answer.path.IsEmpty()) return IDCANCEL;
  CString path = answer.path;
  if ((m_ofn.Flags & OFN_ALLOWMULTISELECT) && path.Find('\n') >= 0) return StoreSeveral(path);
  if (m_ofn.lpstrDefExt && *m_ofn.lpstrDefExt && path.Find('.', NameStart(path)) < 0) {
    path += ".";
    path += m_ofn.lpstrDefExt;
  }
  if (path.GetLength() >= (int)m_ofn.nMaxFile) return IDCANCEL;  // the buffer cannot hold it
  memcpy(m_ofn.lpstrFile, path.GetString(), (size_t)path.GetLength() + 1);
  // A second zero ends the list, so a walk never reads what an earlier choice left behind.
  if ((DWORD)path.GetLength() + 1 < m_ofn.nMaxFile) m_ofn.lpstrFile[path.GetLength() + 1] = '\0';
  return IDOK;
}

// "folder\0name\0name\0\0" of several files chosen in one folder.
INT_PTR CFileDialog::StoreSeveral(const CString& lines) {
  std::string buffer;
  CString folder;
  int start = 0;
  while (start <= lines.GetLength()) {
    int end = lines.Find('\n', start);
    if (end < 0) end = lines.GetLength();
    const CString path = lines.Mid(start, end - start);
    start = end + 1;
    if (path.IsEmpty()) continue;
    const int name = NameStart(path);
    const CString pathFolder = path.Left(name > 0 ? name - 1 : 0);
    if (buffer.empty()) {
      folder = pathFolder;
      buffer.append(folder.GetString(), (size_t)folder.GetLength()).push_back('\0');
    } else if (pathFolder != folder) {
      return IDCANCEL;  // the dialog chooses in one folder
    }
    buffer.append(path.GetString() + name, (size_t)(path.GetLength() - name)).push_back('\0');
  }
  buffer.push_back('\0');
  if (buffer.size() > m_ofn.nMaxFile) return IDCANCEL;
  memcpy(m_ofn.lpstrFile, buffer.data(), buffer.size());
  return IDOK;
}

POSITION CFileDialog::GetStartPosition() const {
  return m_ofn.lpstrFile && *m_ofn.lpstrFile ? (POSITION)m_ofn.lpstrFile : nullptr;
}

CString CFileDialog::GetNextPathName(POSITION& pos) const {
  const char* buffer = m_ofn.lpstrFile;
  const char* at = (const char*)pos;
  const size_t folderLength = strlen(buffer);
  // One file: the buffer is its path.
  if (folderLength + 1 >= m_ofn.nMaxFile || buffer[folderLength + 1] == '\0') {
    pos = nullptr;
    return CString(buffer);
  }
  if (at == buffer) at += folderLength + 1;
  CString path(buffer);
  path += "\\";
  path += at;
  at += strlen(at) + 1;
  pos = *at ? (POSITION)at : nullptr;
  return path;
}

CString CFileDialog::GetPathName() const { return CString(m_ofn.lpstrFile); }

CString CFileDialog::GetFileName() const {
  CString path = GetPathName();
  return path.Mid(NameStart(path));
}

CString CFileDialog::GetFileExt() const {
  CString name = GetFileName();
  int dot = name.ReverseFind('.');
  return dot < 0 ? CString("") : name.Mid(dot + 1);
}

CString CFileDialog::GetFileTitle() const {
  CString name = GetFileName();
  int dot = name.ReverseFind('.');
  return dot < 0 ? name : name.Left(dot);
}
