#include <base/Error.h>
#include <base/FileSystem.h>
#include <base/Path.h>
#include <base/Profile.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "IniDocument.h"

namespace {

// One writer at a time inside the process; the rename in Save keeps readers of other processes safe.
std::mutex g_iniMutex;

// Copies "a\0b\0" plus the final NUL with the Win32 rule for lists cut short.
DWORD CopyList(const std::vector<std::string>& items, LPTSTR buf, DWORD size) {
  if (!buf || size == 0) return 0;
  std::string all;
  for (const std::string& s : items) {
    all += s;
    all += '\0';
  }
  if (all.size() + 1 <= size) {
    memcpy(buf, all.data(), all.size());
    buf[all.size()] = '\0';
    return (DWORD)all.size();
  }
  if (size < 2) {
    buf[0] = '\0';
    return 0;
  }
  memcpy(buf, all.data(), size - 2);
  buf[size - 2] = '\0';
  buf[size - 1] = '\0';
  return size - 2;
}

DWORD CopyValue(const std::string& value, LPTSTR buf, DWORD size) {
  if (!buf || size == 0) return 0;
  const size_t n = value.size() < size - 1 ? value.size() : size - 1;
  memcpy(buf, value.data(), n);
  buf[n] = '\0';
  return (DWORD)n;
}

std::string DefaultText(LPCTSTR defaultValue) {
  std::string d = defaultValue ? defaultValue : "";
  while (!d.empty() && (d.back() == ' ' || d.back() == '\t')) d.pop_back();
  return d;
}

// Whether the texts can be written as the file's lines hold them, so that what is read back is
// what was written: no control character (a line break would start a line of the writer's
// choosing; a tab stays in its line), no "]" in a section name and no "=" in a key, where each
// would end the name early. `lines` is a "key=value\0...\0\0" list.
bool WritableTexts(LPCTSTR section, LPCTSTR key, LPCTSTR value, LPCTSTR lines = nullptr) {
  auto controls = [](const char* text) {
    for (const unsigned char* p = (const unsigned char*)text; p && *p; ++p)
      if ((*p < 0x20 && *p != '\t') || *p == 0x7f) return true;
    return false;
  };
  if (controls(section) || controls(key) || controls(value)) return false;
  if (section && strchr(section, ']')) return false;
  if (key && strchr(key, '=')) return false;
  for (const char* p = lines; p && *p; p += strlen(p) + 1)
    if (controls(p)) return false;
  return true;
}

base::IniDocument LoadIni(LPCTSTR fileName) {
  base::IniDocument doc;
  doc.Load(base::ProfileFilePath(fileName));
  return doc;
}

// Loads, changes and saves one file under the lock.
template <class Change>
BOOL ChangeIni(LPCTSTR fileName, Change change) {
  std::lock_guard<std::mutex> lock(g_iniMutex);
  const std::string path = base::ProfileFilePath(fileName);
  if (path.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  base::IniDocument doc;
  doc.Load(path);
  change(doc);
  if (!doc.Save(path)) return base::FailFromErrno();
  return TRUE;
}

bool FileExists(const std::string& path) { return !path.empty() && access(path.c_str(), F_OK) == 0; }

}  // namespace

namespace base {

std::string ProfileFilePath(LPCTSTR fileName) {
  if (!fileName || !*fileName) fileName = "win.ini";
  if (!strchr(fileName, '\\') && !strchr(fileName, '/') && !strchr(fileName, ':'))
    return MapPath(WindowsFolder() + "/" + fileName);
  return MapPath(fileName);
}

CString ReadProfileString(LPCTSTR section, LPCTSTR key, LPCTSTR defaultValue, LPCTSTR fileName) {
  std::lock_guard<std::mutex> lock(g_iniMutex);
  std::string value;
  if (section && key && LoadIni(fileName).Find(section, key, value)) return CString(value);
  return CString(DefaultText(defaultValue));
}

}  // namespace base

DWORD GetPrivateProfileString(LPCTSTR section, LPCTSTR key, LPCTSTR defaultValue, LPTSTR buf, DWORD size,
                              LPCTSTR fileName) {
  std::lock_guard<std::mutex> lock(g_iniMutex);
  const base::IniDocument doc = LoadIni(fileName);
  if (!section) return CopyList(doc.SectionNames(), buf, size);
  if (!key) {
    std::vector<std::pair<std::string, std::string>> entries;
    std::vector<std::string> keys;
    if (doc.Entries(section, entries))
      for (const auto& e : entries) keys.push_back(e.first);
    return CopyList(keys, buf, size);
  }
  std::string value;
  if (!doc.Find(section, key, value)) value = DefaultText(defaultValue);
  return CopyValue(value, buf, size);
}

UINT GetPrivateProfileInt(LPCTSTR section, LPCTSTR key, INT defaultValue, LPCTSTR fileName) {
  if (!section || !key) return (UINT)defaultValue;
  std::string value;
  {
    std::lock_guard<std::mutex> lock(g_iniMutex);
    if (!LoadIni(fileName).Find(section, key, value) || value.empty()) return (UINT)defaultValue;
  }
  const char* p = value.c_str();
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  ULONGLONG n = 0;
  while (*p >= '0' && *p <= '9') n = (n * 10 + (ULONGLONG)(*p++ - '0')) & 0xFFFFFFFFull;
  const UINT v = (UINT)n;
  return negative ? (UINT)(0u - v) : v;
}

DWORD GetPrivateProfileSection(LPCTSTR section, LPTSTR buf, DWORD size, LPCTSTR fileName) {
  std::lock_guard<std::mutex> lock(g_iniMutex);
  std::vector<std::pair<std::string, std::string>> entries;
  std::vector<std::string> lines;
  if (section && LoadIni(fileName).Entries(section, entries))
    for (const auto& e : entries) lines.push_back(e.first + "=" + e.second);
  return CopyList(lines, buf, size);
}

DWORD GetPrivateProfileSectionNames(LPTSTR buf, DWORD size, LPCTSTR fileName) {
  std::lock_guard<std::mutex> lock(g_iniMutex);
  return CopyList(LoadIni(fileName).SectionNames(), buf, size);
}

BOOL WritePrivateProfileString(LPCTSTR section, LPCTSTR key, LPCTSTR value, LPCTSTR fileName) {
  if (!section) {
    if (!key && !value) return TRUE;  // a request to flush: nothing is cached
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!WritableTexts(section, key, value)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Deleting from a file that does not exist leaves no file behind.
  if ((!key || !value) && !FileExists(base::ProfileFilePath(fileName))) return TRUE;
  return ChangeIni(fileName, [&](base::IniDocument& doc) {
    if (!key)
      doc.RemoveSection(section);
    else if (!value)
      doc.RemoveKey(section, key);
    else
      doc.Set(section, key, value);
  });
}

BOOL WritePrivateProfileSection(LPCTSTR section, LPCTSTR lines, LPCTSTR fileName) {
  if (!section || !WritableTexts(section, nullptr, nullptr, lines)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!lines && !FileExists(base::ProfileFilePath(fileName))) return TRUE;
  return ChangeIni(fileName, [&](base::IniDocument& doc) {
    if (!lines) {
      doc.RemoveSection(section);
      return;
    }
    std::vector<std::string> body;
    for (const char* p = lines; *p; p += strlen(p) + 1) body.emplace_back(p);
    doc.ReplaceSection(section, body);
  });
}
