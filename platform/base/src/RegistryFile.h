// The persisted part of the registry: the keys below HKEY_CLASSES_ROOT and HKEY_CURRENT_USER
// "Software", kept in one per-user file (base::RegistryFilePath) so that every program of the
// user sees the classes and settings another one wrote. Key paths start with the root's name;
// they compare ignoring ASCII case.
#pragma once

#include <base/WinTypes.h>

#include <deque>
#include <string>
#include <vector>

namespace base {

struct RegistryValue {
  std::string name;  // "" is the key's default value
  DWORD type = 1;    // REG_SZ or REG_DWORD
  std::string data;  // a string's bytes without its NUL, or the 4 bytes of a DWORD
};

struct RegistryKey {
  std::string path;  // as first written, e.g. "HKEY_CLASSES_ROOT\CLSID\{...}"
  std::vector<RegistryValue> values;
};

class RegistryFile {
 public:
  // Reads the file; a missing or unreadable file is an empty registry. Lines that do not parse
  // are skipped, a file larger than 16 MiB is not read.
  void Load();
  // Takes the lock file beside it, reads the file afresh, applies change and writes the result
  // through a temporary file renamed over it. False when the file cannot be written.
  template <class Change>
  bool Update(Change change) {
    Lock lock;
    Load();
    change(*this);
    return Save();
  }

  bool KeyExists(const std::string& path) const;  // the key or one below it
  RegistryKey* Find(const std::string& path);
  const RegistryKey* Find(const std::string& path) const;
  RegistryKey& Create(const std::string& path);
  // Removes the key and every key below it; false when there was none.
  bool RemoveTree(const std::string& path);
  bool HasSubKeys(const std::string& path) const;

 private:
  struct Lock {
    Lock();
    ~Lock();
    int fd = -1;
  };
  bool Save() const;
  std::deque<RegistryKey> m_keys;  // a deque: Load keeps a reference across Create
};

}  // namespace base
