#include <ui/CFileDialog.h>

#include "CommonDialog.h"

#include <base/FileSystem.h>
#include <base/Path.h>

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

// What the desktop's dialog shows: the filters, the initial folder and name, the choices the
// flags allow.
dialogwire::Message CFileDialog::Request() const {
  using ui::detail::ToUtf8;
  dialogwire::Message r;
  r.Add("kind", "file");
  r.Add("mode", m_open ? "open" : "save");
  r.Add("title", ToUtf8(m_ofn.lpstrTitle && *m_ofn.lpstrTitle ? CString(m_ofn.lpstrTitle)
                                                              : CString(m_open ? "打开" : "另存为")));
  for (const char* at = m_ofn.lpstrFilter; at && *at;) {
    const char* pattern = at + strlen(at) + 1;
    if (!*pattern) break;
    r.Add("filter", ToUtf8(at) + std::string(1, '\0') + pattern);
    at = pattern + strlen(pattern) + 1;
  }
  r.Add("filter_index", (long)m_ofn.nFilterIndex);
  if (m_ofn.lpstrDefExt && *m_ofn.lpstrDefExt) r.Add("defext", ToUtf8(m_ofn.lpstrDefExt));
  r.Add("multiple", (m_ofn.Flags & OFN_ALLOWMULTISELECT) ? "1" : "0");
  r.Add("overwrite", (m_ofn.Flags & OFN_OVERWRITEPROMPT) ? "1" : "0");
  // OFN_FILEMUSTEXIST and OFN_PATHMUSTEXIST need no field: GTK opens only files that exist and
  // saves only into folders that exist.
  // The initial name: a file that exists is selected by its path, another name is text to type.
  // A buffer with no end inside nMaxFile holds no name.
  const size_t length = m_ofn.lpstrFile ? strnlen(m_ofn.lpstrFile, m_ofn.nMaxFile) : 0;
  const CString file =
      length < m_ofn.nMaxFile ? CString(std::string(m_ofn.lpstrFile, length).c_str()) : CString();
  const int name = NameStart(file);
  std::string folder;
  if (m_ofn.lpstrInitialDir && *m_ofn.lpstrInitialDir)
    folder = base::MapPath(m_ofn.lpstrInitialDir);
  else if (name > 0)
    folder = base::MapPath(file.Left(name));
  if (!folder.empty()) r.Add("folder", folder);
  if (!file.IsEmpty()) {
    const std::string path = base::MapPath(file.Find('/') < 0 && file.Find('\\') < 0 && !folder.empty()
                                               ? CString((folder + "/").c_str()) + file
                                               : file);
    const DWORD attributes = GetFileAttributes(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
      r.Add("select", path);
    else if (!m_open && name < file.GetLength())
      r.Add("name", ToUtf8(file.Mid(name)));
  }
  return r;
}

INT_PTR CFileDialog::DoModal() {
  ui::test::ShownDialog shown;
  shown.kind = m_open ? "file open" : "file save";
  shown.owner = m_ofn.hwndOwner;
  shown.flags = m_ofn.Flags;
  shown.text = m_filterText;
  const ui::detail::CommonDialogAnswer answer =
      ui::detail::AnswerCommonDialog(shown, m_ofn.hwndOwner, Request());
  if (!answer.Ok()) return IDCANCEL;
  std::vector<CString> paths;
  if (answer.shown) {
    // The file system's paths as they are; the helper added the default extension to a typed name.
    for (const std::string& p : answer.reply.All("path"))
      if (!p.empty()) paths.push_back(CString(p.c_str()));
    const long index = answer.reply.Number("filter_index", 0, 1, 1 << 20);
    if (index) m_ofn.nFilterIndex = (DWORD)index;
  } else {
    // Several files come one per line.
    const CString lines = answer.scripted.path;
    const bool several = (m_ofn.Flags & OFN_ALLOWMULTISELECT) != 0;
    for (int start = 0; start <= lines.GetLength();) {
      int end = several ? lines.Find('\n', start) : -1;
      if (end < 0) end = lines.GetLength();
      if (end > start) paths.push_back(lines.Mid(start, end - start));
      start = end + 1;
    }
    if (paths.size() == 1 && m_ofn.lpstrDefExt && *m_ofn.lpstrDefExt &&
        paths[0].Find('.', NameStart(paths[0])) < 0) {
      paths[0] += ".";
      paths[0] += m_ofn.lpstrDefExt;
    }
  }
  if (paths.empty()) return IDCANCEL;
  if (paths.size() > 1) return StoreSeveral(paths);
  const CString& path = paths[0];
  if (path.GetLength() >= (int)m_ofn.nMaxFile) return IDCANCEL;  // the buffer cannot hold it
  memcpy(m_ofn.lpstrFile, path.GetString(), (size_t)path.GetLength() + 1);
  // A second zero ends the list, so a walk never reads what an earlier choice left behind.
  if ((DWORD)path.GetLength() + 1 < m_ofn.nMaxFile) m_ofn.lpstrFile[path.GetLength() + 1] = '\0';
  return IDOK;
}

// "folder\0name\0name\0\0" of several files chosen in one folder.
INT_PTR CFileDialog::StoreSeveral(const std::vector<CString>& paths) {
  std::string buffer;
  CString folder;
  for (const CString& path : paths) {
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
