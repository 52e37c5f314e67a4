// The registry as far as the suite uses it. Keys known to the layer:
//   HKEY_LOCAL_MACHINE "Software\Microsoft\Windows NT\CurrentVersion\Fonts": one REG_SZ value per
//     installed font, named as Windows names it ("Arial (TrueType)") and holding the font's file
//     name in the fonts folder (base/FontCatalogue.h), in the catalogue's order;
//   HKEY_CURRENT_USER "Control Panel\Desktop": "WheelScrollLines" = "3".
// The keys above them ("Software", "Control Panel", ...) exist too.
//   HKEY_CLASSES_ROOT: whatever programs registered there (classes, ProgIDs), and
//   HKEY_CURRENT_USER "Software": the user's settings that programs and their set-up wrote; both
//     kept in the per-user registry file (base::RegistryFilePath), read afresh by every call and
//     written at once, so every program of the user sees them. They are the only parts that can
//     be written; a value put in with base::SetRegistryString comes before the file's.
// Key paths and value names ignore ASCII case; "\" separates key names. Values put in with
// base::SetRegistryString live in the process only. Handles are small ids; a stale or made-up
// handle gives ERROR_INVALID_HANDLE.
#pragma once

#include <base/Error.h>
#include <base/WinTypes.h>

#include <string>

typedef LONG LSTATUS;
typedef DWORD REGSAM;

#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)0x80000000u)
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)0x80000002u)
#define HKEY_USERS ((HKEY)(ULONG_PTR)0x80000003u)
#define HKEY_CURRENT_CONFIG ((HKEY)(ULONG_PTR)0x80000005u)

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_ALL_ACCESS 0xF003F

#define REG_OPTION_NON_VOLATILE 0
#define REG_CREATED_NEW_KEY 1
#define REG_OPENED_EXISTING_KEY 2

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4

#ifndef ERROR_MORE_DATA
#define ERROR_MORE_DATA 234L
#endif
#ifndef ERROR_NO_MORE_ITEMS
#define ERROR_NO_MORE_ITEMS 259L
#endif

// Opens subKey (NULL or "" reopens hKey) below a predefined root or an open key. ERROR_SUCCESS
// and *result set, ERROR_FILE_NOT_FOUND for a key that does not exist, ERROR_ACCESS_DENIED when
// samDesired asks to set values or make keys outside HKEY_CLASSES_ROOT.
LSTATUS RegOpenKeyEx(HKEY hKey, LPCSTR subKey, DWORD options, REGSAM samDesired, PHKEY result);
// Value number index of the key, as it was when the key was opened. *valueNameChars: the buffer's
// size in characters with the NUL, then the name's length without it. type and data may be NULL;
// *dataBytes: the buffer's size, then the bytes of the data (a string's NUL counted). A buffer
// too small gives ERROR_MORE_DATA (with the size needed in *dataBytes); past the last value,
// ERROR_NO_MORE_ITEMS.
LSTATUS RegEnumValue(HKEY hKey, DWORD index, LPSTR valueName, LPDWORD valueNameChars, LPDWORD reserved,
                     LPDWORD type, LPBYTE data, LPDWORD dataBytes);
// The value named valueName (NULL or "" is the key's default value); data rules as RegEnumValue,
// and data NULL with dataBytes given asks for the size. ERROR_FILE_NOT_FOUND when there is none.
LSTATUS RegQueryValueEx(HKEY hKey, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                        LPDWORD dataBytes);
// Predefined roots need no closing and give ERROR_SUCCESS.
LSTATUS RegCloseKey(HKEY hKey);

// ---- writing: keys of HKEY_CLASSES_ROOT only (ERROR_ACCESS_DENIED elsewhere) ----
// Creates subKey and the keys above it, or opens it; *result can set values. *disposition (may be
// NULL) tells REG_CREATED_NEW_KEY from REG_OPENED_EXISTING_KEY. ERROR_WRITE_FAULT when the file
// cannot be written.
LSTATUS RegCreateKeyEx(HKEY hKey, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options,
                       REGSAM samDesired, LPSECURITY_ATTRIBUTES sa, PHKEY result, LPDWORD disposition);
// REG_SZ / REG_EXPAND_SZ (stored as REG_SZ, up to the first NUL) and REG_DWORD (4 bytes) values;
// the key must have been opened for writing (RegCreateKeyEx, or RegOpenKeyEx with KEY_SET_VALUE).
LSTATUS RegSetValueEx(HKEY hKey, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                      DWORD dataBytes);
LSTATUS RegDeleteValue(HKEY hKey, LPCSTR valueName);
// A key without sub-keys (ERROR_ACCESS_DENIED when it has some).
LSTATUS RegDeleteKey(HKEY hKey, LPCSTR subKey);
// The key (subKey NULL: hKey itself) with everything below it.
LSTATUS RegDeleteTree(HKEY hKey, LPCSTR subKey);

namespace base {

// The per-user registry file: $SUITE_REGISTRY_FILE, else <config home>/suite/registry.reg.
std::string RegistryFilePath();

// Puts a REG_SZ value into the process's registry (value NULL removes it); a value of the Fonts
// key comes after the installed fonts. For tests and for settings a program takes from elsewhere.
void SetRegistryString(HKEY root, const char* subKey, const char* name, const char* value);
// The same for a REG_DWORD value.
void SetRegistryDword(HKEY root, const char* subKey, const char* name, DWORD value);

}  // namespace base
