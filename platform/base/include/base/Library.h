// Shared libraries under their Windows names, on dlopen.
//
// Name rule: for "dir\Name.dll" (any case of ".dll", also without the extension) the files tried
// are, in order: "dir/libName.so", "dir/Name.so", then the name as given (mapped). A relative
// folder is below the program's folder (base::ProgramFolder), never the working folder: "./Name.dll",
// the form stored names take, is the program's folder. A name without a folder (or with only
// "./") is looked for in the program's folder, then by the system's library search (LD_LIBRARY_PATH,
// the program's run path, the system's folders). GetProcAddress also finds a decorated name
// "_Name@8" exported as "Name@8" or as "Name".
#pragma once

#include <base/CString.h>

#include <string>
#include <vector>

// void (*)() so that casting to the real signature compiles without -Wcast-function-type warnings.
typedef void (*FARPROC)();

// NULL with ERROR_MOD_NOT_FOUND when no candidate file loads.
HMODULE LoadLibrary(LPCTSTR name);
// NULL with ERROR_PROC_NOT_FOUND; an ordinal (a value below 0x10000) is not supported.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);
// NULL gives the program itself; a name gives a library already loaded, or NULL.
HMODULE GetModuleHandle(LPCTSTR name);
// The file of the module (NULL: the running program). Returns the length copied; a short buffer
// gets size-1 bytes and ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileName(HMODULE module, LPTSTR buf, DWORD size);

namespace base {
// The files LoadLibrary tries for a Windows library name, in order.
std::vector<std::string> LibraryCandidates(const char* name);
}  // namespace base
