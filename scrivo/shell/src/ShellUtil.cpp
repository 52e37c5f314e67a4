/*
 * Free helper functions over the Windows-style API: pumping messages, making and deleting folders,
 * turning colours into text and back, splitting placeholder texts, tray icons, and reading
 * attributes and registry values. They keep no state between calls. The attribute and registry
 * readers fill a reference parameter, and their return value tells a value that was found from a
 * default or a failure. The splitting functions append to the caller's array and return its whole
 * size, so entries from earlier calls are counted too.
 */
#include <shell/ShellUtil.h>

#include "Placeholders.h"

#include <base/Clock.h>
#include <base/Error.h>
#include <base/FileFind.h>
#include <base/FileSystem.h>
#include <ui/MessageBox.h>
#include <ui/MessageLoop.h>
#include <ui/ShellNotify.h>
#include <ui/WindowApi.h>
#include <ui/WindowDefs.h>

#include <internet/UrlText.h>

#include <cstdlib>
#include <cstring>

void PumpMessages(unsigned int nMilliseconds) {
  // Zero stands for the default of 1000.
  ui::DispatchWaitingMessages(nMilliseconds ? nMilliseconds : 1000);
}

void PumpMessagesOneSecond() { PumpMessages(1000); }

namespace {
bool IsSeparator(char ch) { return ch == '\\' || ch == '/'; }
}  // namespace

int CreateDirectoryPath(CString strPath) {
  // An empty path is a failure, not a folder that already exists.
  if (strPath.IsEmpty()) return 0;
  // The loop makes a folder only when it reaches the separator behind it, so without this one the
  // last folder would be left out.
  if (!IsSeparator(strPath[strPath.GetLength() - 1])) strPath += "\\";
  int start = 1;
  if (strPath.GetLength() >= 2 && strPath[0] == '\\' && strPath[1] == '\\') {
    // "\\server\share\...": the share is the first folder that may be made.
    int afterServer = strPath.Mid(2).FindOneOf("\\/");
    if (afterServer < 0) return 0;
    // For "\\server\share\dir" afterServer is 6 and start is 9, the first letter of the share, so
    // the next separator found closes "\\server\share".
    start = afterServer + 3;
  }
  for (int i = start; i < strPath.GetLength(); ++i) {
    if (!IsSeparator(strPath[i])) continue;
    CString strFolder = strPath.Left(i);
    // Skips a drive such as "C:" and the empty name between doubled separators; neither is a
    // folder to make.
    if (strFolder.IsEmpty() || strFolder[strFolder.GetLength() - 1] == ':' ||
        IsSeparator(strFolder[strFolder.GetLength() - 1]))
      continue;
    // A folder that is already there counts as made, so the call can be repeated on the same path.
    if (!CreateDirectory(strFolder, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return 0;
  }
  return 1;
}

// A folder counts as well as a file, and a name with wildcards is true as soon as one entry
// matches.
BOOL FileExists(CString strPath) {
  WIN32_FIND_DATA data;
  HANDLE find = FindFirstFile(strPath, &data);
  if (find == INVALID_HANDLE_VALUE) return FALSE;
  FindClose(find);
  return TRUE;
}

// Accepts a single name without any path part: separators, a drive or stream colon, control
// characters and the two dot names are refused.
BOOL IsPlainFileName(const CString& strName) {
  if (strName.IsEmpty() || strName == "." || strName == "..") return FALSE;
  for (int i = 0; i < strName.GetLength(); ++i) {
    const char c = strName[i];
    // The cast keeps bytes from 0x80 up, as in Chinese names, from turning negative and passing
    // for control characters.
    if (c == '\\' || c == '/' || c == ':' || (unsigned char)c < 0x20) return FALSE;
  }
  return TRUE;
}

// Empties the folder depth first and then removes it. An entry that can't be deleted doesn't stop
// the loop; it stays behind, and the final RemoveDirectory then fails, which is what the caller
// sees.
BOOL DeleteDirectory(CString strPath) {
  strPath.TrimRight("\\/");
  // A path of separators alone is empty after the trim and is refused here, before a pattern for
  // the root could be built.
  if (strPath.IsEmpty() || strPath.GetLength() >= MAX_PATH) return FALSE;
  CString strPattern;
  strPattern.Format("%s\\*.*", strPath);
  WIN32_FIND_DATA data;
  HANDLE find = FindFirstFile(strPattern, &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      CString strName = data.cFileName;
      // In a do-while loop, continue jumps to the FindNextFile condition, so the search still
      // advances. Without this test the recursion would enter the folder itself and its parent.
      if (strName == "." || strName == "..") continue;
      CString strEntry = strPath + "\\" + strName;
      if (strEntry.GetLength() >= MAX_PATH) continue;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        DeleteDirectory(strEntry);
      else if (!DeleteFile(strEntry))
        AfxMessageBox("删除文件出错");
    } while (FindNextFile(find, &data));
    // Closed before the removal, because an open search handle keeps the folder in use.
    FindClose(find);
  }
  DWORD attributes = GetFileAttributes(strPath);
  // RemoveDirectory refuses a read-only folder, so the attribute is cleared first.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    SetFileAttributes(strPath, FILE_ATTRIBUTE_ARCHIVE);
  return RemoveDirectory(strPath);
}

CString RectToString(int nLeft, int nTop, int nRight, int nBottom) {
  CString strText;
  strText.Format("(%d,%d,%d,%d)", nLeft, nTop, nRight, nBottom);
  return strText;
}

// Reads the form ColorToString writes. Parts that can't be read stay 0, and the mask keeps the low
// byte, so 300 becomes 44.
COLORREF StringToColor(const CString& strText) {
  int red = 0, green = 0, blue = 0;
  sscanf(strText, "(%d,%d,%d)", &red, &green, &blue);
  return RGB(red & 0xFF, green & 0xFF, blue & 0xFF);
}

CString ColorToString(COLORREF color) {
  CString strText;
  strText.Format("(%d,%d,%d)", int(GetRValue(color)), int(GetGValue(color)), int(GetBValue(color)));
  return strText;
}

namespace shell {
// Collects the names between chOpen and chClose. Replace removes every copy of a placeholder at
// once, so a name is added once per call and the text shrinks on each pass: "[a]x[b][a]" gives a
// and b. An empty pair or a missing close ends the search. strText is a copy, so the caller's text
// stays whole.
int ParsePlaceholders(CString strText, char chOpen, char chClose, CStringArray& arr) {
  for (;;) {
    int open = strText.Find(chOpen);
    if (open < 0) break;
    int close = strText.Find(chClose, open);
    if (close < 0 || close == open + 1) break;
    CString strName = strText.Mid(open + 1, close - open - 1);
    strText.Replace(CString(chOpen) + strName + CString(chClose), "");
    arr.Add(strName);
  }
  return (int)arr.GetSize();
}
}  // namespace shell

int ParseBracketPlaceholders(CString strText, CStringArray& arr) {
  return shell::ParsePlaceholders(strText, '[', ']', arr);
}

// Splits "name=sex?M:F" into name, sex, M and F; without the colon the rest is one entry, making
// three. The '=' must stand before the '?', otherwise nothing is added.
int SplitKeyValueQuery(CString strText, CStringArray& arr) {
  int question = strText.Find('?');
  int equals = question < 0 ? -1 : strText.Left(question).Find('=');
  if (equals >= 0) {
    arr.Add(strText.Left(equals));
    arr.Add(strText.Mid(equals + 1, question - equals - 1));
    CString strRest = strText.Mid(question + 1);
    int colon = strRest.Find(':');
    if (colon < 0)
      arr.Add(strRest);
    else {
      arr.Add(strRest.Left(colon));
      arr.Add(strRest.Mid(colon + 1));
    }
  }
  return (int)arr.GetSize();
}

namespace {
// The record size and callback message the shell was always given (the callback is WM_COMMAND).
const DWORD kTrayRecordSize = 488;
const UINT kTrayCallback = 273;
const size_t kTrayTipBytes = 63;
}  // namespace

// A null tip leaves the text empty, since the record is zeroed first. The operation, adding or
// changing, is the caller's choice.
void SetTrayIcon(HWND hWnd, UINT nIconId, HICON hIcon, LPCTSTR pszTip, DWORD dwOperation) {
  NOTIFYICONDATA data;
  memset(&data, 0, sizeof data);
  data.cbSize = kTrayRecordSize;
  data.hWnd = hWnd;
  data.uID = nIconId;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = kTrayCallback;
  data.hIcon = hIcon;
  if (pszTip) strncpy(data.szTip, pszTip, kTrayTipBytes);
  // strncpy writes no end mark when the tip fills all 63 bytes.
  data.szTip[kTrayTipBytes] = 0;
  Shell_NotifyIcon(dwOperation, &data);
}

// The window and the id are enough to find the icon, so no flags are set.
BOOL RemoveTrayIcon(HWND hWnd, UINT nIconId) {
  NOTIFYICONDATA data;
  memset(&data, 0, sizeof data);
  data.cbSize = kTrayRecordSize;
  data.hWnd = hWnd;
  data.uID = nIconId;
  return Shell_NotifyIcon(NIM_DELETE, &data);
}

CString UrlEncode(const CString& strText) {
  return CString(internet::EscapeAddress(std::string((LPCTSTR)strText, (size_t)strText.GetLength())));
}

// An attribute that is present but empty counts as missing. With a null default strValue keeps
// what it held.
int GetAttrText(xml::CXmlCursor& xml, LPCTSTR pszName, CString& strValue, LPCTSTR pszDefault) {
  if (xml.Is_Having_Attribute(pszName, 0) && !xml.Get_Attribute_Value().IsEmpty()) {
    strValue = xml.Get_Attribute_Value();
    return 1;
  }
  if (pszDefault) strValue = pszDefault;
  return 0;
}

// Returns 1 whenever the attribute has text; atoi makes 0 of text that doesn't start with a
// number.
int GetAttrInt(xml::CXmlCursor& xml, LPCTSTR pszName, int& nValue, int nDefault) {
  if (xml.Is_Having_Attribute(pszName, 0) && !xml.Get_Attribute_Value().IsEmpty()) {
    nValue = atoi(xml.Get_Attribute_Value());
    return 1;
  }
  nValue = nDefault;
  return 0;
}

// Returns 0 when the key can't be opened, 2 when the value can't be read and 7 on success. dwValue
// changes only on success, so a caller can preset a default.
int ReadRegDword(HKEY hRoot, LPCTSTR pszSubKey, LPCTSTR pszValueName, DWORD& dwValue) {
  HKEY hKey = nullptr;
  if (RegOpenKeyEx(hRoot, pszSubKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return 0;
  DWORD size = sizeof(DWORD);
  DWORD value = 0;
  LSTATUS status =
      RegQueryValueEx(hKey, pszValueName, nullptr, nullptr, reinterpret_cast<LPBYTE>(&value), &size);
  RegCloseKey(hKey);
  if (status != ERROR_SUCCESS) return 2;
  dwValue = value;
  return 7;
}

// Knows the short names alone, in upper or lower case; any other text gives null.
HKEY ParseRootKeyName(const CString& strName) {
  static const struct {
    const char* name;
    HKEY root;
  } roots[] = {
      {"HKCR", HKEY_CLASSES_ROOT}, {"HKCU", HKEY_CURRENT_USER},   {"HKLM", HKEY_LOCAL_MACHINE},
      {"HKUS", HKEY_USERS},        {"HKCC", HKEY_CURRENT_CONFIG},
  };
  for (const auto& entry : roots)
    if (strName.CompareNoCase(entry.name) == 0) return entry.root;
  return nullptr;
}
