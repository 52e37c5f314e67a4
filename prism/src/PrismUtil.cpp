/*
 * Answers small questions about files, folders and registry values, and expands folder tokens in
 * text. The helpers share no state and report trouble through their return values. Token expansion
 * is the one that builds on the others: the application folder goes in as its short path, the rest
 * are looked up as shell special folders.
 */
#include <prism/PrismUtil.h>

#include <base/Environment.h>
#include <base/File.h>
#include <base/FileFind.h>
#include <base/FileVersion.h>
#include <shell/ShellUtil.h>

// Returns -1 when the file cannot be opened. Longer lengths are capped at 0x7FFFFFFF, so a 3 GB
// file reports 2147483647.
int GetFileLength(CString strPath) {
  CFile file;
  if (!file.Open(strPath, CFile::modeRead | CFile::typeBinary)) return -1;
  const ULONGLONG length = file.GetLength();
  file.Close();
  return length > 0x7FFFFFFF ? 0x7FFFFFFF : int(length);
}

BOOL IsDirectoryEmpty(CString strFolder, BOOL bCountFolders) {
  CString pattern;
  pattern.Format("%s\\*.*", strFolder.GetString());
  CFileFind find;
  BOOL more = find.FindFile(pattern);
  while (more) {
    // FindNextFile loads the current entry and tells whether another follows, so the last entry is
    // still examined after it returned FALSE.
    more = find.FindNextFile();
    if (find.IsDots()) continue;
    if (find.IsDirectory() && !bCountFolders) continue;
    return FALSE;
  }
  return TRUE;
}

CString GetModuleVersion(LPCTSTR pszPath) { return base::FileVersionText(pszPath); }

CString GetShortPath(CString strPath) {
  char buffer[260] = {};
  const DWORD n = GetShortPathName(strPath, buffer, sizeof buffer);
  return n > 0 && n < sizeof buffer ? CString(buffer) : strPath;
}

namespace {
CString SpecialFolder(int csidl) {
  char buffer[260] = {};
  if (!SHGetSpecialFolderPath(nullptr, buffer, csidl, FALSE)) return CString();
  CString folder = buffer;
  while (!folder.IsEmpty() && (folder.Right(1) == "\\" || folder.Right(1) == "/"))
    folder = folder.Left(folder.GetLength() - 1);
  return folder;
}
}  // namespace

CString ExpandFolderTokens(CString strText, CString strAppFolder) {
  struct Token {
    const char* name;
    int csidl;  // -1: the application folder
  } const tokens[] = {{"|SystemFolder|", CSIDL_SYSTEM},
                      {"|AppFolder|", -1},
                      {"|WindowsFolder|", CSIDL_WINDOWS},
                      {"|StartupFolder|", CSIDL_STARTUP},
                      {"|StartMenuFolder|", CSIDL_STARTMENU},
                      {"|FontsFolder|", CSIDL_FONTS},
                      {"|DesktopFolder|", CSIDL_DESKTOPDIRECTORY},
                      {"|ProgramFiles|", CSIDL_PROGRAM_FILES},
                      {"|ProgramFilesX86|", CSIDL_PROGRAM_FILESX86},
                      {"|LocalAppData|", CSIDL_LOCAL_APPDATA},
                      {"|CommonAppData|", CSIDL_COMMON_APPDATA},
                      {"|AppData|", CSIDL_APPDATA}};
  for (const Token& t : tokens) {
    if (strText.Find(t.name) < 0) continue;
    // A folder the shell cannot name comes back empty, so its token simply vanishes from the text.
    strText.Replace(t.name, t.csidl < 0 ? GetShortPath(strAppFolder) : SpecialFolder(t.csidl));
  }
  return strText.IsEmpty() ? strAppFolder : strText;
}

int CRegistryReader::ReadRegString(HKEY hRoot, CString strSubKey, CString strValueName, CString& strValue) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(hRoot, strSubKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  char data[4096] = {};
  // One byte is held back so that the zeroed buffer ends the text even when the stored value has
  // no terminator. A value that does not fit gives 2.
  DWORD size = sizeof data - 1;
  DWORD type = 0;
  const LSTATUS status =
      RegQueryValueEx(key, strValueName, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return 2;
  strValue = data;
  return 7;
}

HKEY CRegistryReader::ParseRootKeyName(const CString& strName) { return ::ParseRootKeyName(strName); }
