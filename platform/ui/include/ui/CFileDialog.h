// CFileDialog: the open and save dialogs. On a display DoModal shows the desktop's file chooser
// (the filters with the filter index in and out, the initial folder and name, the title, the
// overwrite question, several files with OFN_ALLOWMULTISELECT) and gives the file system's paths.
// Headless it takes the chosen path from ui::test::AnswerDialog (none: cancelled; scripted answers
// also come first on a display). The default extension is added to a name without one. With
// OFN_ALLOWMULTISELECT a scripted answer may name several files of one folder, one per line.
// Several files fill the buffer with the folder and the names, each ended by a zero byte, and a
// second zero byte (the Explorer form); GetStartPosition / GetNextPathName walk the chosen files
// in either form. A choice the buffer (nMaxFile) cannot hold cancels.
#pragma once

#include <ui/CWnd.h>

#include <string>
#include <vector>

namespace dialogwire {
struct Message;
}

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_ALLOWMULTISELECT 0x00000200
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_EXPLORER 0x00080000

typedef struct tagOFN {
  DWORD lStructSize;
  HWND hwndOwner;
  LPCTSTR lpstrFilter;  // pairs of text and pattern, each ended by a zero byte
  DWORD nFilterIndex;
  LPTSTR lpstrFile;
  DWORD nMaxFile;
  LPCTSTR lpstrInitialDir;
  LPCTSTR lpstrTitle;
  DWORD Flags;
  LPCTSTR lpstrDefExt;
} OPENFILENAME, *LPOPENFILENAME;

class CFileDialog {
 public:
  // filter: "text|pattern|text|pattern||" as MFC takes it.
  explicit CFileDialog(BOOL openFileDialog, LPCTSTR defExt = nullptr, LPCTSTR fileName = nullptr,
                       DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR filter = nullptr,
                       CWnd* parent = nullptr);
  virtual ~CFileDialog() = default;
  CFileDialog(const CFileDialog&) = delete;
  CFileDialog& operator=(const CFileDialog&) = delete;

  OPENFILENAME m_ofn{};

  virtual INT_PTR DoModal();  // IDOK or IDCANCEL
  CString GetPathName() const;
  CString GetFileName() const;   // the name with its extension
  CString GetFileExt() const;    // without the dot
  CString GetFileTitle() const;  // the name without its extension
  // The first chosen file, NULL when none; GetNextPathName gives it and moves on.
  POSITION GetStartPosition() const;
  CString GetNextPathName(POSITION& pos) const;

 private:
  dialogwire::Message Request() const;
  INT_PTR StoreSeveral(const std::vector<CString>& paths);
  BOOL m_open;
  CString m_filterText;  // as given, for the record
  std::string m_filter;  // with zero bytes in place of '|'
  std::string m_defExt;
  std::string m_file;
};
