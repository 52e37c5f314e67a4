// Windows INI files: GetPrivateProfile* and WritePrivateProfile*.
// Section and key names ignore ASCII case; names and values are trimmed of blanks; values keep
// their GBK bytes; a value in matching double or single quotes loses the quotes; lines starting
// with ";" are comments; CR LF and LF files are both read, and a file keeps its line ends when
// written (new files get CR LF). The first of repeated sections or keys wins. A missing file,
// section or key gives the default. A file name without a folder lives in the Windows folder
// (GetWindowsDirectory). Files are replaced whole on writing, so a reader never sees half a file.
// Writes change this process's copy at once (its reads see them) and reach the file once per
// change set: when a message loop of the process goes idle, before it starts a program, on an
// explicit flush (WritePrivateProfileString with section, key and value all NULL, or
// base::FlushProfileWrites) and at exit. A change that leaves a file as it is writes nothing.
// A file another process replaced meanwhile is read again and the pending changes go on top.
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
// Creates the file and the section as needed; key NULL deletes the section, value NULL the key;
// all three NULL writes the file's pending changes. FALSE at once when the file's folder is
// missing or not writable. Both writers refuse (FALSE, ERROR_INVALID_PARAMETER, the file
// unchanged) texts that the file's lines cannot hold as given: a control character other than
// tab anywhere, "]" in a section name, "=" in a key.
BOOL WritePrivateProfileString(LPCTSTR section, LPCTSTR key, LPCTSTR value, LPCTSTR fileName);
// Replaces the section's lines by the "key=value\0...\0\0" list; NULL deletes the section.
BOOL WritePrivateProfileSection(LPCTSTR section, LPCTSTR lines, LPCTSTR fileName);

namespace base {
// Writes every pending change now; FALSE when a file could not be written (its changes stay
// pending).
BOOL FlushProfileWrites();
// For message loops: writes what is pending (files whose last write failed wait for the next
// change or an explicit flush). Cheap when nothing is pending.
void FlushProfileWritesWhenIdle();
bool ProfileWritesPending();
// The file an INI name refers to (the Windows folder for a bare name), mapped to this file system.
std::string ProfileFilePath(LPCTSTR fileName);
// Typed reads and writes for code that does not need Win32 buffers.
CString ReadProfileString(LPCTSTR section, LPCTSTR key, LPCTSTR defaultValue, LPCTSTR fileName);
}  // namespace base
