// The registry: a few fixed keys, the font list, values a program put in, and the classes root
// and the user's software settings kept in the per-user registry file.
#include <base/FontCatalogue.h>
#include <base/Registry.h>

#include "RegistryFile.h"

#include <strings.h>

#include <cctype>
#include <map>
#include <mutex>
#include <vector>

namespace {

using Value = base::RegistryValue;
// Root names stay in upper case in every path, while the sub-keys after them are in lower case;
// comparisons rely on this form.
const char kClassesRoot[] = "HKEY_CLASSES_ROOT";

const char kFontsKey[] = "HKEY_LOCAL_MACHINE\\software\\microsoft\\windows nt\\currentversion\\fonts";

// What an open handle stands for. The values are a copy taken at opening, so enumerating by index
// stays steady while the stored key changes; RefreshOpenKeys renews the copy after a write through
// a handle.
struct OpenKey {
  std::string path;  // lower-case form, root name first
  std::vector<Value> values;
  std::string written;  // the path as written, for keys of the classes root
  // Whether the handle was opened with the right to set values or create sub-keys; RegSetValueEx
  // and RegDeleteValue demand it.
  bool writable = false;
};

bool InClassesRoot(const std::string& path) {
  return path.compare(0, sizeof kClassesRoot - 1, kClassesRoot) == 0;
}

const char kUserSoftware[] = "HKEY_CURRENT_USER\\software";

// The keys kept in the registry file (a path in the lower-case form): the classes root and the
// user's "Software" key, as the keys programs and their set-up write.
bool InFile(const std::string& path) {
  if (InClassesRoot(path)) return true;
  const size_t n = sizeof kUserSoftware - 1;
  // The character after the prefix must be a separator or the end, so
  // "HKEY_CURRENT_USER\software2" does not count as part of the software key.
  return path.compare(0, n, kUserSoftware) == 0 && (path.size() == n || path[n] == '\\');
}

// The state of this process's registry, guarded by mutex. It holds the values set in memory and
// the open handles; the keys for which InFile is true are also read from the registry file.
struct Registry {
  std::mutex mutex;
  std::map<std::string, std::vector<Value>> keys;  // by lower-case path
  std::map<uintptr_t, OpenKey> open;
  // Grows by 4 with each opened key and is not wound back on closing, so a stale handle is refused
  // instead of naming a key opened later.
  uintptr_t nextHandle = 0x100;
  Registry() {
    keys["HKEY_CURRENT_USER\\control panel\\desktop"] = {{"WheelScrollLines", REG_SZ, "3"}};
    // An entry without values, there so that KeyExists finds the key; ValuesOf fills in the fonts.
    keys[kFontsKey];
  }
};

Registry& TheRegistry() {
  static Registry r;
  return r;
}

// Gives the first part of a path for a predefined root, or null for any other handle, which is
// also how the callers tell the two apart.
const char* RootName(HKEY root) {
  if (root == HKEY_CLASSES_ROOT) return "HKEY_CLASSES_ROOT";
  if (root == HKEY_CURRENT_USER) return "HKEY_CURRENT_USER";
  if (root == HKEY_LOCAL_MACHINE) return "HKEY_LOCAL_MACHINE";
  if (root == HKEY_USERS) return "HKEY_USERS";
  return nullptr;
}

// path + "\" + subKey with single separators, the sub-keys in the lower-case form the keys are
// found by (the root name keeps its case), or as written with keepCase.
std::string Join(std::string path, const char* subKey, bool keepCase = false) {
  std::string part;
  for (const char* p = subKey ? subKey : "";; ++p) {
    // The ending NUL is handled like a separator so that the last part is added before the loop
    // stops. Empty parts are skipped: "Software\\Demo/App" below HKEY_CURRENT_USER gives
    // "HKEY_CURRENT_USER\software\demo\app", and a null or empty subKey leaves the path as it was.
    if (*p == '\\' || *p == '/' || *p == '\0') {
      if (!part.empty()) path += "\\" + part;
      part.clear();
      if (!*p) break;
    } else {
      part += keepCase ? *p : (char)std::tolower((unsigned char)*p);
    }
  }
  return path;
}

std::string JoinWritten(std::string path, const char* subKey) { return Join(std::move(path), subKey, true); }

// Expects the lower-case path and the mutex held. The file is loaded for each question about a key
// kept there, so the answer follows what is on disk.
bool KeyExists(const Registry& r, const std::string& path) {
  if (path.find('\\') == std::string::npos) return true;  // a root
  if (InFile(path)) {
    base::RegistryFile file;
    file.Load();
    if (file.KeyExists(path)) return true;
    // The classes root lives in the file alone, but a user software key missing there may still
    // have been set in memory, so the search goes on.
    if (InClassesRoot(path)) return false;
  }
  for (const auto& k : r.keys) {
    if (k.first == path) return true;
    // A key also exists when something lies below it: "control panel\desktop" makes "control
    // panel" exist. The separator test keeps "control" from matching.
    if (k.first.size() > path.size() && k.first.compare(0, path.size(), path) == 0 &&
        k.first[path.size()] == '\\')
      return true;
  }
  return false;
}

// Caller holds the mutex. The path of a root or an open key; empty for a bad handle.
std::string PathOf(const Registry& r, HKEY key) {
  if (const char* root = RootName(key)) return root;
  auto it = r.open.find((uintptr_t)key);
  return it == r.open.end() ? std::string() : it->second.path;
}

// Collects a key's values from their sources: the installed fonts, the values in memory and the
// registry file. It reads r.keys, so the caller must hold the mutex.
std::vector<Value> ValuesOf(const Registry& r, const std::string& path) {
  std::vector<Value> values;
  if (path == kFontsKey)
    for (const base::FontFile& f : base::InstalledFonts()) {
      const size_t slash = f.path.rfind('/');
      // Only the file name is given as data, so "/usr/share/fonts/a.ttf" becomes "a.ttf"; a path
      // without a slash is used whole.
      values.push_back({f.valueName, REG_SZ, f.path.substr(slash == std::string::npos ? 0 : slash + 1)});
    }
  if (InClassesRoot(path)) {
    base::RegistryFile file;
    file.Load();
    if (const base::RegistryKey* k = file.Find(path)) values = k->values;
    return values;
  }
  auto it = r.keys.find(path);
  if (it != r.keys.end()) values.insert(values.end(), it->second.begin(), it->second.end());
  if (InFile(path)) {
    // The file's values after the ones the program put in, which win over them.
    base::RegistryFile file;
    file.Load();
    // Marks where the in-memory values end. File values are compared with those before this mark
    // alone, ignoring case as value names do, and not with each other.
    const size_t put = values.size();
    if (const base::RegistryKey* k = file.Find(path))
      for (const Value& v : k->values) {
        bool shadowed = false;
        for (size_t i = 0; i < put; ++i)
          shadowed = shadowed || strcasecmp(values[i].name.c_str(), v.name.c_str()) == 0;
        if (!shadowed) values.push_back(v);
      }
  }
  return values;
}

// Caller holds the mutex. The path as written of a root or an open key.
std::string WrittenPathOf(const Registry& r, HKEY key) {
  if (const char* root = RootName(key)) return root;
  auto it = r.open.find((uintptr_t)key);
  return it == r.open.end() ? std::string() : it->second.written;
}

// Caller holds the mutex. The values of an open key as they were when it was opened, or of a root.
bool ValuesOfHandle(const Registry& r, HKEY key, std::vector<Value>& values) {
  // An open key answers from its copy, whereas a root has none and is read anew on each call.
  auto it = r.open.find((uintptr_t)key);
  if (it != r.open.end()) {
    values = it->second.values;
    return true;
  }
  const char* root = RootName(key);
  if (!root) return false;
  values = ValuesOf(r, root);
  return true;
}

// Copies a value's data by the registry's buffer rules.
LSTATUS CopyData(const Value& v, LPDWORD type, LPBYTE data, LPDWORD dataBytes) {
  // Strings are stored without their ending NUL but handed out with it: "3" needs 2 bytes, a
  // REG_DWORD 4.
  const DWORD size = (DWORD)v.data.size() + (v.type == REG_SZ || v.type == REG_EXPAND_SZ ? 1 : 0);
  if (type) *type = v.type;
  if (data && !dataBytes) return ERROR_INVALID_PARAMETER;
  if (!dataBytes) return ERROR_SUCCESS;
  // Without a buffer this is a question for the size, answered with success.
  if (!data) {
    *dataBytes = size;
    return ERROR_SUCCESS;
  }
  // A short buffer gets no data, but the needed size is reported so that the caller can try again.
  if (*dataBytes < size) {
    *dataBytes = size;
    return ERROR_MORE_DATA;
  }
  // For a string the count includes the NUL that c_str supplies after the data.
  memcpy(data, v.data.c_str(), size);
  *dataBytes = size;
  return ERROR_SUCCESS;
}

}  // namespace

LSTATUS RegOpenKeyEx(HKEY hKey, LPCSTR subKey, DWORD options, REGSAM samDesired, PHKEY result) {
  (void)options;
  if (!result) return ERROR_INVALID_PARAMETER;
  // Asking for either write right makes the handle writable, and that is granted only for keys
  // kept in the file; all others can just be read.
  const bool write = (samDesired & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) != 0;
  Registry& r = TheRegistry();
  std::string path, written;
  {
    std::lock_guard<std::mutex> g(r.mutex);
    const std::string parent = PathOf(r, hKey);
    if (parent.empty()) return ERROR_INVALID_HANDLE;
    path = Join(parent, subKey);
    if (write && !InFile(path)) return ERROR_ACCESS_DENIED;
    if (!KeyExists(r, path)) return ERROR_FILE_NOT_FOUND;
    // Kept beside the lower-case path so that keys created later through this handle go to the
    // file in the caller's spelling.
    written = JoinWritten(WrittenPathOf(r, hKey), subKey);
  }
  // The font list is made outside the registry's lock, once; ValuesOf then takes the copy.
  if (path == kFontsKey) base::InstalledFonts();
  std::lock_guard<std::mutex> g(r.mutex);
  const uintptr_t id = r.nextHandle;
  r.nextHandle += 4;
  // From here the handle works on this copy of the values.
  r.open[id] = OpenKey{path, ValuesOf(r, path), written, write};
  *result = (HKEY)id;
  return ERROR_SUCCESS;
}

LSTATUS RegEnumValue(HKEY hKey, DWORD index, LPSTR valueName, LPDWORD valueNameChars, LPDWORD reserved,
                     LPDWORD type, LPBYTE data, LPDWORD dataBytes) {
  (void)reserved;
  if (!valueName || !valueNameChars) return ERROR_INVALID_PARAMETER;
  Registry& r = TheRegistry();
  Value v;
  {
    std::lock_guard<std::mutex> g(r.mutex);
    std::vector<Value> values;
    if (!ValuesOfHandle(r, hKey, values)) return ERROR_INVALID_HANDLE;
    if (index >= values.size()) return ERROR_NO_MORE_ITEMS;
    v = values[index];
  }
  // The name buffer must also hold the NUL, so a name of 5 characters needs a count of at least 6.
  if (*valueNameChars <= v.name.size()) return ERROR_MORE_DATA;
  // The data comes first: when it does not fit, the name buffer and its count are still as the
  // caller set them, and the same call can be repeated with a larger buffer.
  const LSTATUS status = CopyData(v, type, data, dataBytes);
  if (status != ERROR_SUCCESS) return status;
  memcpy(valueName, v.name.c_str(), v.name.size() + 1);
  *valueNameChars = (DWORD)v.name.size();
  return ERROR_SUCCESS;
}

LSTATUS RegQueryValueEx(HKEY hKey, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                        LPDWORD dataBytes) {
  (void)reserved;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.mutex);
  std::vector<Value> values;
  if (!ValuesOfHandle(r, hKey, values)) return ERROR_INVALID_HANDLE;
  // A null name stands for the key's default value, which is stored under the empty name.
  const char* name = valueName ? valueName : "";
  for (const Value& v : values)
    if (strcasecmp(v.name.c_str(), name) == 0) return CopyData(v, type, data, dataBytes);
  return ERROR_FILE_NOT_FOUND;
}

LSTATUS RegCloseKey(HKEY hKey) {
  // The roots are not in the table of open handles; closing one succeeds and changes nothing.
  if (RootName(hKey)) return ERROR_SUCCESS;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.mutex);
  return r.open.erase((uintptr_t)hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// ---- writing (the keys kept in the file only) ----

namespace {

// The written path of hKey + subKey when it lies in the file's keys, else "" with *status set.
std::string WritablePath(HKEY hKey, const char* subKey, bool needWriteHandle, LSTATUS* status) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.mutex);
  const std::string parent = PathOf(r, hKey);
  if (parent.empty()) {
    *status = ERROR_INVALID_HANDLE;
    return {};
  }
  // Roots have no entry here, so the check for a writable handle applies to opened keys alone.
  // Creating and deleting keys skip it and need just a path inside the file's keys.
  auto it = r.open.find((uintptr_t)hKey);
  if (!InFile(Join(parent, subKey)) || (needWriteHandle && it != r.open.end() && !it->second.writable)) {
    *status = ERROR_ACCESS_DENIED;
    return {};
  }
  *status = ERROR_SUCCESS;
  // The lower-case path served for the check; the file is given the spelling the caller used.
  return JoinWritten(WrittenPathOf(r, hKey), subKey);
}

// Keeps the value list of open handles of that key in step with a write through one of them.
void RefreshOpenKeys(const std::string& written) {
  // Takes the mutex itself, so a caller must not hold it.
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.mutex);
  const size_t root = written.find('\\');
  // Turns the written path back into the form open keys are compared by: the root name is split
  // off and kept, the rest is lowered. "HKEY_CURRENT_USER\Software\Demo" becomes
  // "HKEY_CURRENT_USER\software\demo".
  const std::string path =
      Join(written.substr(0, root), root == std::string::npos ? "" : written.c_str() + root);
  for (auto& open : r.open)
    if (open.second.path == path) open.second.values = ValuesOf(r, path);
}

}  // namespace

// Creates the key in the file if needed, then opens it through RegOpenKeyEx, so the handle comes
// about in the same way as any other.
LSTATUS RegCreateKeyEx(HKEY hKey, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options,
                       REGSAM samDesired, LPSECURITY_ATTRIBUTES sa, PHKEY result, LPDWORD disposition) {
  (void)reserved, (void)keyClass, (void)options, (void)sa;
  if (!result) return ERROR_INVALID_PARAMETER;
  LSTATUS status;
  const std::string written = WritablePath(hKey, subKey, false, &status);
  if (status != ERROR_SUCCESS) return status;
  bool existed = false;
  base::RegistryFile file;
  if (!file.Update([&](base::RegistryFile& f) {
        // Asked before Create, since afterwards the key would exist in either case and the
        // disposition could not tell.
        existed = f.KeyExists(written);
        f.Create(written);
      }))
    return ERROR_WRITE_FAULT;
  if (disposition) *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
  const size_t root = written.find('\\');
  const char* below = root == std::string::npos ? "" : written.c_str() + root + 1;
  // WritablePath lets through just these two roots, so a path outside the classes root belongs to
  // the current user. KEY_SET_VALUE is added so that the new handle can be written through
  // whatever access was asked for.
  return RegOpenKeyEx(InClassesRoot(written) ? HKEY_CLASSES_ROOT : HKEY_CURRENT_USER, below, 0,
                      samDesired | KEY_SET_VALUE, result);
}

LSTATUS RegSetValueEx(HKEY hKey, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                      DWORD dataBytes) {
  (void)reserved;
  if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_DWORD) return ERROR_INVALID_PARAMETER;
  if (!data && dataBytes) return ERROR_INVALID_PARAMETER;
  if (type == REG_DWORD && dataBytes != 4) return ERROR_INVALID_PARAMETER;
  LSTATUS status;
  const std::string written = WritablePath(hKey, nullptr, true, &status);
  if (status != ERROR_SUCCESS) return status;
  // Both string types are stored as REG_SZ, so a value set as REG_EXPAND_SZ reads back as REG_SZ.
  Value v{valueName ? valueName : "", type == REG_DWORD ? (DWORD)REG_DWORD : (DWORD)REG_SZ,
          std::string((const char*)data, dataBytes)};
  // Callers usually count the ending NUL in dataBytes. The text is cut at the first NUL, so 3
  // bytes "ab" plus NUL are stored as "ab", and CopyData adds the NUL again when reading.
  if (type != REG_DWORD) v.data = v.data.substr(0, strnlen(v.data.data(), v.data.size()));
  base::RegistryFile file;
  if (!file.Update([&](base::RegistryFile& f) {
        base::RegistryKey& k = f.Create(written);
        for (Value& old : k.values)
          if (strcasecmp(old.name.c_str(), v.name.c_str()) == 0) {
            // Replaced in place, so the value keeps its position for enumeration but takes the new
            // spelling of its name.
            old = v;
            return;
          }
        k.values.push_back(v);
      }))
    return ERROR_WRITE_FAULT;
  // Must follow the update, because the refreshed values are read back from the file.
  RefreshOpenKeys(written);
  return ERROR_SUCCESS;
}

LSTATUS RegDeleteValue(HKEY hKey, LPCSTR valueName) {
  LSTATUS status;
  const std::string written = WritablePath(hKey, nullptr, true, &status);
  if (status != ERROR_SUCCESS) return status;
  const std::string name = valueName ? valueName : "";
  bool found = false;
  base::RegistryFile file;
  if (!file.Update([&](base::RegistryFile& f) {
        if (base::RegistryKey* k = f.Find(written))
          for (auto it = k->values.begin(); it != k->values.end(); ++it)
            if (strcasecmp(it->name.c_str(), name.c_str()) == 0) {
              k->values.erase(it);
              found = true;
              // The erase has made the iterator invalid, so the search must end here.
              return;
            }
      }))
    return ERROR_WRITE_FAULT;
  RefreshOpenKeys(written);
  return found ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

LSTATUS RegDeleteKey(HKEY hKey, LPCSTR subKey) {
  // A sub-key must be named, so this call cannot delete the key that hKey itself stands for.
  if (!subKey || !*subKey) return ERROR_INVALID_PARAMETER;
  LSTATUS status;
  const std::string written = WritablePath(hKey, subKey, false, &status);
  if (status != ERROR_SUCCESS) return status;
  base::RegistryFile file;
  // The checks run inside the update, next to the removal, and report through status; the update
  // itself can succeed while the key is refused. A key with sub-keys is left alone, which is what
  // RegDeleteTree is for.
  if (!file.Update([&](base::RegistryFile& f) {
        if (!f.KeyExists(written))
          status = ERROR_FILE_NOT_FOUND;
        else if (f.HasSubKeys(written))
          status = ERROR_ACCESS_DENIED;
        else
          f.RemoveTree(written);
      }))
    return ERROR_WRITE_FAULT;
  return status;
}

LSTATUS RegDeleteTree(HKEY hKey, LPCSTR subKey) {
  LSTATUS status;
  const std::string written = WritablePath(hKey, subKey, false, &status);
  if (status != ERROR_SUCCESS) return status;
  bool found = false;
  base::RegistryFile file;
  // Unlike RegDeleteKey, this does not ask about sub-keys first.
  if (!file.Update([&](base::RegistryFile& f) { found = f.RemoveTree(written); })) return ERROR_WRITE_FAULT;
  return found ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

namespace base {

// Sets a value in this process's memory, not in the file; a null value removes it. Handles already
// open keep their old copy, so the change shows once the key is opened again. An unknown root or a
// null name is ignored.
void SetRegistryString(HKEY root, const char* subKey, const char* name, const char* value) {
  const char* rootName = RootName(root);
  if (!rootName || !name) return;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.mutex);
  std::vector<Value>& values = r.keys[Join(rootName, subKey)];
  for (auto it = values.begin(); it != values.end(); ++it) {
    if (strcasecmp(it->name.c_str(), name) == 0) {
      if (value)
        it->data = value;
      else
        values.erase(it);
      return;
    }
  }
  if (value) values.push_back({name, REG_SZ, value});
}

void SetRegistryDword(HKEY root, const char* subKey, const char* name, DWORD value) {
  const char* rootName = RootName(root);
  if (!rootName || !name) return;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.mutex);
  std::vector<Value>& values = r.keys[Join(rootName, subKey)];
  // The number is kept as its raw bytes in the machine's own order, so CopyData can copy them
  // straight back into a DWORD.
  std::string data((const char*)&value, sizeof value);
  for (Value& v : values) {
    if (strcasecmp(v.name.c_str(), name) == 0) {
      // The type is set as well, because the name may have held a string until now.
      v.type = REG_DWORD;
      v.data = data;
      return;
    }
  }
  values.push_back({name, REG_DWORD, data});
}

}  // namespace base
