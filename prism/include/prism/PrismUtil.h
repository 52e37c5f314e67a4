// Small operations the viewer control and the stand-alone viewer share: file and folder tests,
// folder tokens in configured paths, one registry value. Deleting a folder tree, FileExists and
// CreateDirectoryPath are the shell services' (shell/ShellUtil.h).
#pragma once

#include <base/CString.h>
#include <base/Registry.h>

// Length of the file opened for reading; -1 when it cannot be opened.
int GetFileLength(CString strPath);
// FALSE at the first entry that counts ("." and "..", and subfolders unless bCountFolders, do
// not); TRUE otherwise, also for a folder that cannot be listed.
BOOL IsDirectoryEmpty(CString strFolder, BOOL bCountFolders);
// "%d.%d.%d.%d" of the version record of the file (base/FileVersion.h; NULL: the running
// program); empty without a record, as for the programs here.
CString GetModuleVersion(LPCTSTR pszPath);
// The short form of a path; the path itself when it has none.
CString GetShortPath(CString strPath);
// "|SystemFolder|", "|AppFolder|" (the short form of strAppFolder), "|WindowsFolder|",
// "|StartupFolder|", "|StartMenuFolder|", "|FontsFolder|", "|DesktopFolder|", "|ProgramFiles|",
// "|ProgramFilesX86|", "|LocalAppData|", "|CommonAppData|", "|AppData|" replaced in this order;
// an empty result is the application folder.
CString ExpandFolderTokens(CString strText, CString strAppFolder);

class CRegistryReader {
 public:
  virtual ~CRegistryReader() = default;
  // 0 when the key does not open, 2 when the value cannot be read (strValue unchanged), 7 done.
  int ReadRegString(HKEY hRoot, CString strSubKey, CString strValueName, CString& strValue);
  static HKEY ParseRootKeyName(const CString& strName);
};
