// Drivers of the two outside programs of the suite's family: the disc burner Kiln and the film
// and paper print program Sepiar. Both are started with an argument vector (never a shell), found
// by their window title and fed by WM_COPYDATA (wParam 0, no sender window).
//
// Kiln codes: 3 check, 7 add a folder, 8 add a file, 9 start burning; an item's payload is two
// 32-bit integers and the item's text without a terminating zero. Sepiar codes: 2 the caller's
// window handle in cbData (no data), 3 "<exam number>;<image folder>", 4 a print task XML.
#pragma once

#include <base/CString.h>
#include <ui/WindowDefs.h>

#include <vector>

class CKilnDriver {
 public:
  static const int kCheck = 3;
  static const int kAddFolder = 7;
  static const int kAddFile = 8;
  static const int kStart = 9;

  virtual ~CKilnDriver() = default;

  // Finds the window titled strCaption, or starts the program (strProgram, or Kiln.exe in the
  // program folder) with "-Caption <caption>" and waits up to 60000 ms for that window.
  BOOL Open(CString strCaption, CString strProgram);
  int Check() { return SendCode(kCheck); }
  int Start() { return SendCode(kStart); }
  // WM_COPYDATA without data; the answer, or -1 when the window is gone.
  int SendCode(int nCode);
  int AddFolder(CString strItem, int a = 0, int b = 0) { return SendItem(kAddFolder, strItem, a, b); }
  int AddFile(CString strItem, int a = 0, int b = 0) { return SendItem(kAddFile, strItem, a, b); }
  // The answer, or 0 when the window is gone.
  int SendItem(int nCode, CString strText, int a, int b);
  // Topmost; with bStayTopmost FALSE it leaves the topmost band again, staying in front.
  void BringToFront(BOOL bStayTopmost);
  CString GetLastError() const { return m_strLastError; }
  // How long Open waits for the window (60000 ms; tests make it shorter).
  void SetWaitLimit(DWORD dwMilliseconds) { m_dwWaitLimit = dwMilliseconds; }

 private:
  HWND FindKiln();

  HWND m_hWnd = nullptr;
  CString m_strLastError;
  CString m_strCaption;
  CString m_strFolder;
  DWORD m_dwWaitLimit = 60000;
};

class CSepiarDriver {
 public:
  static const int kCaller = 2;
  static const int kExam = 3;
  static const int kTask = 4;

  virtual ~CSepiarDriver() = default;

  // Finds the dialog window "Sepiar" or starts Sepiar.exe of strFolder, waits for its window,
  // places a window it started at the profile's [Sepiar] WindowPos and hands it the caller's
  // window. TRUE only when the program took the caller window.
  BOOL Start(HWND hCaller, CString strFolder);
  // WM_COPYDATA with the text (no terminating zero); the answer, 0 without a window.
  int Send(CString strText, int nCode);
  void SetTopmost(BOOL bStayTopmost);
  HWND GetWindow() const { return m_hWnd; }
  void SetWaitLimit(DWORD dwMilliseconds) { m_dwWaitLimit = dwMilliseconds; }

 private:
  HWND m_hWnd = nullptr;
  DWORD m_dwWaitLimit = 60000;
};

namespace prism {
// Starts a program with its arguments (no shell) in strFolder (empty: the current folder);
// the process handle (to be closed) or NULL when it cannot be started.
HANDLE StartProgram(const CString& strProgram, const std::vector<CString>& arguments, const CString& strFolder);
// Looks for a top-level window by class (NULL: any) and title until it exists, dispatching waiting
// messages between tries; gives up after dwLimit ms or as soon as the started process ended.
HWND WaitForWindow(LPCTSTR szClass, LPCTSTR szTitle, HANDLE hProcess, DWORD dwLimit);
}  // namespace prism
