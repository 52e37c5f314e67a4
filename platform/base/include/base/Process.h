// Starting other programs: CreateProcess, WinExec and ShellExecute in their Win32 shapes, on
// base::StartProcess, which runs a program with an argument vector and no shell. The process
// handle is signalled when the program ends; GetExitCodeProcess gives its code.
//
// Program names: a Windows path is mapped (base/Path.h); "Name.exe" that does not exist is
// tried as "Name". A name without a folder is looked for in the program's folder, then the current
// folder, then PATH.
#pragma once

#include <base/CString.h>
#include <base/Sync.h>
#include <base/Thread.h>

#include <functional>
#include <string>
#include <vector>

typedef struct _STARTUPINFO {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput, hStdOutput, hStdError;
} STARTUPINFO, *LPSTARTUPINFO;

typedef struct _PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
} PROCESS_INFORMATION, *LPPROCESS_INFORMATION;

#define STARTF_USESHOWWINDOW 0x00000001
#define CREATE_NO_WINDOW 0x08000000
#ifndef SW_HIDE
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOW 5
#endif

// commandLine is split with the Windows rules; appName, when given, is the program and
// commandLine only its arguments' source (its first word is the program's own name). With
// STARTF_USESHOWWINDOW, wShowWindow is the show command of the program's first top-level window.
// hThread is a second handle to the same process. FALSE (ERROR_FILE_NOT_FOUND) when the program
// cannot be started.
BOOL CreateProcess(LPCTSTR appName, LPTSTR commandLine, LPSECURITY_ATTRIBUTES processSa,
                   LPSECURITY_ATTRIBUTES threadSa, BOOL inheritHandles, DWORD flags, LPVOID environment,
                   LPCTSTR currentDirectory, LPSTARTUPINFO startupInfo, LPPROCESS_INFORMATION info);
// STILL_ACTIVE while running; then the exit status, 128 + signal for a killed program, or the
// code given to TerminateProcess.
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
BOOL TerminateProcess(HANDLE process, UINT exitCode);
DWORD GetProcessId(HANDLE process);
// Greater than 31 on success. show is the show command of the program's first top-level window
// (SW_HIDE starts it hidden).
UINT WinExec(LPCSTR commandLine, UINT show);
// Programs are started with parameters split as a command line; documents and URLs go to the
// shell-open handler. Greater than 32 on success; 2 when the file is missing, 31 when nothing can
// open it.
HINSTANCE ShellExecute(HWND hwnd, LPCTSTR verb, LPCTSTR file, LPCTSTR parameters, LPCTSTR directory,
                       INT show);

namespace base {
// Splits a command line as the Windows C runtime does (quotes, backslashes before quotes).
std::vector<std::string> SplitCommandLine(const char* commandLine);
// The file a Windows program name refers to; empty when none is found. A name without a folder
// is looked for in the program's folder, then along PATH (never in the working folder).
std::string FindProgram(const std::string& name);
// Starts argv[0] (found with FindProgram) with argv in folder (NULL = current). Returns a
// process handle or NULL with the last error set; pid receives the process id. startShow, when
// not negative, is the show command (SW_HIDE, ...) the program's first top-level window takes, as
// the start-up information of Win32 carries it; the one this process was given is not passed on.
HANDLE StartProcess(const std::vector<std::string>& argv, const char* folder, DWORD* pid, int startShow = -1);
// The show command the program that started this one asked for (WinExec, CreateProcess with
// STARTF_USESHOWWINDOW), given once: -1 when there was none or it was taken already. The window
// layer takes it for the first top-level window it shows.
int TakeStartupShowCommand();
// Opens documents and URLs for ShellExecute; returns true when it did. The default runs
// "xdg-open" when it exists. Tests install their own.
void SetShellOpenHandler(
    std::function<bool(const CString& verb, const CString& file, const CString& parameters)> handler);
}  // namespace base
