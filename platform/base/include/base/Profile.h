// Windows INI files: GetPrivateProfile* and WritePrivateProfile*.
// Section and key names ignore ASCII case; names and values are trimmed of blanks; values keep
// their GBK bytes; a value in matching double or single quotes loses the quotes; lines starting
// with ";" are comments; CR LF and LF files are both read, and a file keeps its line ends when
// written (new files get CR LF). The first of repeated sections or keys wins. A missing file,
// section or key gives the default. A file name without a folder lives in the Windows folder
// (GetWindowsDirectory). Files are replaced whole on writing, so a reader never sees half a file.
#pragma once

#include <base/CString.h>

// Copies the value (or the default, trailing blanks removed) into buf, cut to size-1 bytes.
// section NULL lists the section names, key NULL the keys of the section, each ended by a NUL,
// with one more NUL at the end; a list cut short returns size-2. Returns the bytes copied
// without the final NUL.
DWORD GetPrivateProfileString(LPCTSTR section, LPCTSTR key, LPCTSTR defaultValue, LPTSTR buf, DWORD size,
                              LPCTSTR fileName);
// The leading decimal digits of the value (a leading '-' makes it negative), 0 when it has none,
// the default when the key is missing or its value empty.
UINT GetPrivateProfileInt(LPCTSTR section, LPCTSTR key, INT defaultValue, LPCTSTR fileName);
// "key=value" lines of the section, each ended by a NUL, plus a final NUL.
DWORD GetPrivateProfileSection(LPCTSTR section, LPTSTR buf, DWORD size, LPCTSTR fileName);
DWORD GetPrivateProfileSectionNames(LPTSTR buf, DWORD size, LPCTSTR fileName);
// Creates the file and the section as needed; key NULL deletes the section, value NULL the key.
// Both writers refuse (FALSE, ERROR_INVALID_PARAMETER, the file unchanged) texts that the file's
// lines cannot hold as given: a control character other than tab anywhere, "]" in a section
// name, "=" in a key.
BOOL WritePrivateProfileString(LPCTSTR section, LPCTSTR key, LPCTSTR value, LPCTSTR fileName);
// Replaces the section's lines by the "key=value\0...\0\0" list; NULL deletes the section.
BOOL WritePrivateProfileSection(LPCTSTR section, LPCTSTR lines, LPCTSTR fileName);

namespace base {
// The file an INI name refers to (the Windows folder for a bare name), mapped to this file system.
std::string ProfileFilePath(LPCTSTR fileName);
// Typed reads and writes for code that does not need Win32 buffers.
CString ReadProfileString(LPCTSTR section, LPCTSTR key, LPCTSTR defaultValue, LPCTSTR fileName);
}  // namespace base
