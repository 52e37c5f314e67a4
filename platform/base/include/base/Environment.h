// Environment variables, full and temporary file names, and the shell's special folders.
#pragma once

#include <base/CString.h>

#define ERROR_ENVVAR_NOT_FOUND 203L

// The value's length, the size needed (with the NUL) when size is too small, or 0 when the
// variable is not set (ERROR_ENVVAR_NOT_FOUND).
DWORD GetEnvironmentVariable(LPCTSTR name, LPTSTR buf, DWORD size);
// value NULL removes the variable.
BOOL SetEnvironmentVariable(LPCTSTR name, LPCTSTR value);
// The absolute, mapped form of name with "." and ".." folded; filePart (may be NULL) points at
// the file name inside buf. Length rules as GetEnvironmentVariable.
DWORD GetFullPathName(LPCTSTR name, DWORD size, LPTSTR buf, LPTSTR* filePart);
// Builds "<folder>/<first 3 of prefix><hex>.tmp" in buf (MAX_PATH); with unique 0 it picks an
// unused number and creates the empty file. Returns the number used, 0 on failure.
UINT GetTempFileName(LPCTSTR folder, LPCTSTR prefix, UINT unique, LPTSTR buf);
// There are no short names here: the long name is copied.
DWORD GetShortPathName(LPCTSTR longPath, LPTSTR buf, DWORD size);

#define CSIDL_PERSONAL 0x0005
#define CSIDL_STARTUP 0x0007
#define CSIDL_STARTMENU 0x000b
#define CSIDL_DESKTOPDIRECTORY 0x0010
#define CSIDL_FONTS 0x0014
#define CSIDL_APPDATA 0x001a
#define CSIDL_LOCAL_APPDATA 0x001c
#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_WINDOWS 0x0024
#define CSIDL_SYSTEM 0x0025
#define CSIDL_PROGRAM_FILES 0x0026
#define CSIDL_PROGRAM_FILESX86 0x002a

// Special folders, without a trailing separator, into buf (MAX_PATH):
//   CSIDL_WINDOWS, CSIDL_SYSTEM: GetWindowsDirectory, GetSystemDirectory;
//   CSIDL_FONTS: base::FontsFolder() (base/FontCatalogue.h);
//   CSIDL_APPDATA: $XDG_CONFIG_HOME or ~/.config; CSIDL_LOCAL_APPDATA: $XDG_DATA_HOME or ~/.local/share;
//   CSIDL_PERSONAL, CSIDL_DESKTOPDIRECTORY: ~/Documents, ~/Desktop;
//   CSIDL_COMMON_APPDATA, CSIDL_PROGRAM_FILES(X86), CSIDL_STARTMENU, CSIDL_STARTUP: "ProgramData",
//   "Program Files", "Start Menu", "Start Menu/Programs/Startup" in the Windows folder.
// create makes the folder when missing. FALSE for other ids.
BOOL SHGetSpecialFolderPath(HWND owner, LPSTR buf, int csidl, BOOL create);
