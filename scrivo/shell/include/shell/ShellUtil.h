// Free helpers the report program's windows share: message pumps for waits, folders, the
// "(%d,%d,%d,%d)" and "(%d,%d,%d)" text forms, text splitting, address encoding, attribute and
// registry readers. SplitString and the rectangle form are the canvas's (report/TextConversions.h).
#pragma once

#include <base/Array.h>
#include <base/CString.h>
#include <base/Geometry.h>
#include <base/Registry.h>
#include <report/TextConversions.h>
#include <xml/CXmlCursor.h>

// Dispatches waiting messages until the queue is empty, a WM_QUIT is taken (and posted again
// for the main loop) or more than 1000 ms / nMilliseconds (0: 1000) have passed.
void PumpMessagesOneSecond();
void PumpMessages(unsigned int nMilliseconds);

// Creates every folder of strPath ("\" or "/" separated; drive and server parts skipped).
// 1 when all exist afterwards, else 0.
int CreateDirectoryPath(CString strPath);
// TRUE when a file or folder matches (wildcards allowed).
BOOL FileExists(CString strPath);
// TRUE for a name from outside that may become one file of a folder: not empty, "." or "..",
// without "\", "/", ":" or control characters.
BOOL IsPlainFileName(const CString& strName);
// Removes the folder with everything in it; a file that cannot be deleted shows "删除文件出错"
// and the walk goes on. TRUE when the folder itself was removed.
BOOL DeleteDirectory(CString strPath);

// "(left,top,right,bottom)"; missing numbers are 0.
inline CRect StringToRect(const CString& strText) { return ParseRect(strText); }
CString RectToString(int nLeft, int nTop, int nRight, int nBottom);
// "(red,green,blue)", each number taken modulo 256; missing numbers are 0.
COLORREF StringToColor(const CString& strText);
CString ColorToString(COLORREF color);

// Appends each "[name]" of strText once, in order of first appearance; stops at "[]" or a
// missing bracket. Returns the size of arr.
int ParseBracketPlaceholders(CString strText, CStringArray& arr);
// "key=value?yes:no" appends key, value, yes, no ("key=value?text": key, value, text); other
// texts append nothing. Returns the size of arr.
int SplitKeyValueQuery(CString strText, CStringArray& arr);
// Adds (NIM_ADD) or changes (NIM_MODIFY) the notification icon nIconId of hWnd: mouse events on
// it reach hWnd as WM_COMMAND with nIconId; the tip is cut to 63 bytes.
void SetTrayIcon(HWND hWnd, UINT nIconId, HICON hIcon, LPCTSTR pszTip, DWORD dwOperation);
// Removes that icon; the shell's result.
BOOL RemoveTrayIcon(HWND hWnd, UINT nIconId);
// Bytes of 128 and more as "%XX" (upper-case hex), a blank as "%20", the rest unchanged.
CString UrlEncode(const CString& strText);

// The attribute of the cursor's current node (exact name). 1 when present and not empty; else
// the default (when given) is stored and 0 returned.
int GetAttrText(xml::CXmlCursor& xml, LPCTSTR pszName, CString& strValue, LPCTSTR pszDefault);
int GetAttrInt(xml::CXmlCursor& xml, LPCTSTR pszName, int& nValue, int nDefault);

// Reads 4 bytes of a value: 0 when the key cannot be opened, 2 when the value cannot be read,
// 7 on success.
int ReadRegDword(HKEY hRoot, LPCTSTR pszSubKey, LPCTSTR pszValueName, DWORD& dwValue);
// "HKCR", "HKCU", "HKLM", "HKUS", "HKCC" (any case) as root keys; 0 for any other name.
HKEY ParseRootKeyName(const CString& strName);
