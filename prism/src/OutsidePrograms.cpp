/*
 * Starts two helper programs, finds their windows and drives them with WM_COPYDATA messages.
 * StartProgram and WaitForWindow are shared: one launches, the other polls until the window
 * appears. CKilnDriver searches for its window by caption before each message, while CSepiarDriver
 * keeps the handle found by Start, which therefore has to come before Send and SetTopmost.
 */
#include <prism/OutsidePrograms.h>

#include <base/AppProfile.h>
#include <base/Clock.h>
#include <base/Path.h>
#include <base/Process.h>
#include <base/Sync.h>

#include <store/TextHelpers.h>
#include <ui/Desktop.h>
#include <ui/MessageLoop.h>
#include <ui/WindowApi.h>

#include <string>
#include <vector>

namespace {
const char kKilnGone[] = "操作报告程序失败!";
}  // namespace

namespace prism {

HANDLE StartProgram(const CString& strProgram, const std::vector<CString>& arguments, const CString& strFolder) {
  if (strProgram.IsEmpty()) return nullptr;
  // The program itself is the first argument, as the argv convention wants.
  std::vector<std::string> argv = {std::string(strProgram.GetString())};
  for (const CString& argument : arguments) argv.emplace_back(argument.GetString());
  DWORD pid = 0;
  const std::string folder = base::MapPath(strFolder);
  return base::StartProcess(argv, strFolder.IsEmpty() ? nullptr : folder.c_str(), &pid);
}

// Returns the window, or nullptr after dwLimit milliseconds. The process handle may be null and
// stays the caller's to close.
HWND WaitForWindow(LPCTSTR szClass, LPCTSTR szTitle, HANDLE hProcess, DWORD dwLimit) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (HWND found = ::FindWindow(szClass, szTitle)) return found;
    DWORD code = 0;
    // A program that ended shows no window any more.
    if (hProcess && GetExitCodeProcess(hProcess, &code) && code != STILL_ACTIVE) return ::FindWindow(szClass, szTitle);
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it is
    // 32 ms.
    if (GetTickCount() - start > dwLimit) return nullptr;
    // Keeps this program's own windows responding during the wait.
    ui::DispatchWaitingMessages(20);
    ::Sleep(10);  // the program gets the processor while we wait
  }
}

}  // namespace prism

// ---- Kiln ----

HWND CKilnDriver::FindKiln() {
  // Looked up anew on each call, since the program may have been closed or restarted and an old
  // handle would no longer fit.
  m_hWnd = m_strCaption.IsEmpty() ? nullptr : ::FindWindow(nullptr, m_strCaption);
  if (!m_hWnd) m_strLastError = kKilnGone;
  return m_hWnd;
}

BOOL CKilnDriver::Open(CString strCaption, CString strProgram) {
  if (strCaption.IsEmpty()) return FALSE;
  if (!m_strCaption.IsEmpty() && m_strCaption == strCaption && ::FindWindow(nullptr, m_strCaption))
    return Check() == 1;
  CString program = strProgram;
  if (program.IsEmpty()) program.Format("%s\\Kiln.exe", m_strFolder.GetString());
  // A window that already bears the caption is taken over instead of starting a second program.
  if (::FindWindow(nullptr, strCaption)) {
    m_strCaption = strCaption;
    BringToFront(FALSE);
    return TRUE;
  }
  HANDLE process = prism::StartProgram(program, {"-Caption", strCaption}, m_strFolder);
  if (!process) {
    m_strLastError.Format("Can not find the application file!(Code:%d)", 2);
    return FALSE;
  }
  HWND found = prism::WaitForWindow(nullptr, strCaption, process, m_dwWaitLimit);
  // Closes our handle and not the program, whether or not a window came.
  CloseHandle(process);
  if (!found) {
    m_strLastError = "Fail to open the application!";
    return FALSE;
  }
  // Stored before BringToFront, which searches by this caption, and after the wait, so a failed
  // start keeps the former one.
  m_strCaption = strCaption;
  BringToFront(FALSE);
  return TRUE;
}

// -1 means no window; otherwise the result is the program's own answer.
int CKilnDriver::SendCode(int nCode) {
  if (!FindKiln()) return -1;
  COPYDATASTRUCT data{};
  data.dwData = (ULONG_PTR)nCode;
  return (int)::SendMessage(m_hWnd, WM_COPYDATA, 0, (LPARAM)&data);
}

int CKilnDriver::SendItem(int nCode, CString strText, int a, int b) {
  if (!FindKiln()) return 0;
  // Layout: a and b as four bytes each, lowest first, then the text without a closing zero. For a
  // = 1 and b = 258 the head is 01 00 00 00 02 01 00 00.
  std::vector<char> payload(8 + (size_t)strText.GetLength());
  for (int i = 0; i < 4; ++i) {
    payload[(size_t)i] = (char)(((uint32_t)a >> (8 * i)) & 0xFF);
    payload[(size_t)(4 + i)] = (char)(((uint32_t)b >> (8 * i)) & 0xFF);
  }
  if (strText.GetLength()) memcpy(payload.data() + 8, strText.GetString(), (size_t)strText.GetLength());
  COPYDATASTRUCT data{};
  data.dwData = (ULONG_PTR)nCode;
  data.cbData = (DWORD)payload.size();
  data.lpData = payload.data();
  // SendMessage returns after the receiver has handled the message, so the local payload lives
  // long enough.
  return (int)::SendMessage(m_hWnd, WM_COPYDATA, 0, (LPARAM)&data);
}

void CKilnDriver::BringToFront(BOOL bStayTopmost) {
  if (!FindKiln()) return;
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // Going topmost and back lifts the window above the ordinary ones without pinning it there.
  if (!bStayTopmost) ::SetWindowPos(m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// ---- Sepiar ----

BOOL CSepiarDriver::Start(HWND hCaller, CString strFolder) {
  // "#32770" is the window class of Windows dialogs. A running program is used as it is; the saved
  // position is applied just to one started here.
  m_hWnd = ::FindWindow("#32770", "Sepiar");
  if (!m_hWnd) {
    CString program;
    program.Format("%s\\Sepiar.exe", strFolder.GetString());
    HANDLE process = prism::StartProgram(program, {}, strFolder);
    // A program that cannot be started or shows no window leaves the driver without one.
    if (!process) return FALSE;
    m_hWnd = prism::WaitForWindow(nullptr, "Sepiar", process, m_dwWaitLimit);
    CloseHandle(process);
    if (!m_hWnd) return FALSE;
    const CString position = base::GetProfileString("Sepiar", "WindowPos", "");
    if (!position.IsEmpty()) {
      const CRect rect = ParseRect(position);  // the viewer library's "(l,t,r,b)"
      if (!rect.IsRectEmpty() && !rect.IsRectNull())
        ::SetWindowPos(m_hWnd, HWND_TOP, rect.left, rect.top, rect.Width(), rect.Height(), SWP_FRAMECHANGED);
    }
  }
  COPYDATASTRUCT data{};
  data.dwData = kCaller;
  data.cbData = (DWORD)(uintptr_t)hCaller;  // the program reads the handle from the count
  data.lpData = nullptr;
  // An answer of 0 counts as a refusal, so the window is not raised.
  if (::SendMessage(m_hWnd, WM_COPYDATA, 0, (LPARAM)&data) == 0) return FALSE;
  SetTopmost(TRUE);
  return TRUE;
}

int CSepiarDriver::Send(CString strText, int nCode) {
  if (!m_hWnd) return 0;
  COPYDATASTRUCT data{};
  data.dwData = (ULONG_PTR)nCode;
  // The length leaves out the closing zero, so the receiver has to go by the count.
  data.cbData = (DWORD)strText.GetLength();
  data.lpData = strText.IsEmpty() ? nullptr : (PVOID)strText.GetString();
  return (int)::SendMessage(m_hWnd, WM_COPYDATA, 0, (LPARAM)&data);
}

void CSepiarDriver::SetTopmost(BOOL bStayTopmost) {
  if (!m_hWnd) return;
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  if (!bStayTopmost) ::SetWindowPos(m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}
