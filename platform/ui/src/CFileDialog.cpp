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
  if (m_ofn.lpstrDefExt && *m_ofn.lpstrDefExt && path.Find('.', NameStart(path)) < 0) {
    path += ".";
    path += m_ofn.lpstrDefExt;
  }
  if (path.GetLength() >= (int)m_ofn.nMaxFile) return IDCANCEL;  // the buffer cannot hold it
  memcpy(m_ofn.lpstrFile, path.GetString(), (size_t)path.GetLength() + 1);
  return IDOK;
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
