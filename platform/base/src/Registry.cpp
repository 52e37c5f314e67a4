// The read-only registry: a few fixed keys, the font list, and values a program put in.
#include <base/FontCatalogue.h>
#include <base/Registry.h>

#include <strings.h>

#include <cctype>
#include <map>
#include <mutex>
#include <vector>

namespace {

struct Value {
  std::string name;
  DWORD type = REG_SZ;
  std::string data;  // a string's bytes without its NUL
};

const char kFontsKey[] = "HKEY_LOCAL_MACHINE\\software\\microsoft\\windows nt\\currentversion\\fonts";

struct OpenKey {
  std::string path;  // lower-case form, root name first
  std::vector<Value> values;
};

struct Registry {
  std::mutex mutex;
  std::map<std::string, std::vector<Value>> keys;  // by lower-case path
  std::map<uintptr_t, OpenKey> open;
  uintptr_t nextHandle = 0x100;
  Registry() {
    keys["HKEY_CURRENT_USER\\control panel\\desktop"] = {{"WheelScrollLines", REG_SZ, "3"}};
    keys[kFontsKey];
  }
};

Registry& TheRegistry() {
  static Registry r;
  return r;
}

const char* RootName(HKEY root) {
  if (root == HKEY_CLASSES_ROOT) return "HKEY_CLASSES_ROOT";
  if (root == HKEY_CURRENT_USER) return "HKEY_CURRENT_USER";
  if (root == HKEY_LOCAL_MACHINE) return "HKEY_LOCAL_MACHINE";
  if (root == HKEY_USERS) return "HKEY_USERS";
  return nullptr;
}

// path + "\" + subKey in the lower-case form with single separators; the root name keeps its case.
std::string Join(std::string path, const char* subKey) {
  std::string part;
  for (const char* p = subKey ? subKey : "";; ++p) {
    if (*p == '\\' || *p == '/' || *p == '\0') {
      if (!part.empty()) path += "\\" + part;
      part.clear();
      if (!*p) break;
    } else {
      part += (char)std::tolower((unsigned char)*p);
    }
  }
  return path;
}

bool KeyExists(const Registry& r, const std::string& path) {
  if (path.find('\\') == std::string::npos) return true;  // a root
  for (const auto& k : r.keys) {
    if (k.first == path) return true;
    if (k.first.size() > path.size() && k.first.compare(0, path.size(), path) == 0 && k.first[path.size()] == '\\')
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

std::vector<Value> ValuesOf(const Registry& r, const std::string& path) {
  std::vector<Value> values;
  if (path == kFontsKey)
    for (const base::FontFile& f : base::InstalledFonts()) {
      const size_t slash = f.path.rfind('/');
      values.push_back({f.valueName, REG_SZ, f.path.substr(slash == std::string::npos ? 0 : slash + 1)});
    }
  auto it = r.keys.find(path);
  if (it != r.keys.end()) values.insert(values.end(), it->second.begin(), it->second.end());
  return values;
}

// Caller holds the mutex. The values of an open key as they were when it was opened, or of a root.
bool ValuesOfHandle(const Registry& r, HKEY key, std::vector<Value>& values) {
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
  const DWORD size = (DWORD)v.data.size() + (v.type == REG_SZ || v.type == REG_EXPAND_SZ ? 1 : 0);
  if (type) *type = v.type;
  if (data && !dataBytes) return ERROR_INVALID_PARAMETER;
  if (!dataBytes) return ERROR_SUCCESS;
  if (!data) {
    *dataBytes = size;
    return ERROR_SUCCESS;
  }
  if (*dataBytes < size) {
    *dataBytes = size;
    return ERROR_MORE_DATA;
  }
  memcpy(data, v.data.c_str(), size);
  *dataBytes = size;
  return ERROR_SUCCESS;
}

}  // namespace

LSTATUS RegOpenKeyEx(HKEY hKey, LPCSTR subKey, DWORD options, REGSAM samDesired, PHKEY result) {
  (void)options;
  if (!result) return ERROR_INVALID_PARAMETER;
  if (samDesired & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
  Registry& r = TheRegistry();
  std::string path;
  {
    std::lock_guard<std::mutex> g(r.mutex);
    const std::string parent = PathOf(r, hKey);
    if (parent.empty()) return ERROR_INVALID_HANDLE;
    path = Join(parent, subKey);
    if (!KeyExists(r, path)) return ERROR_FILE_NOT_FOUND;
  }
  // The font list is made outside the registry's lock, once; ValuesOf then takes the copy.
  if (path == kFontsKey) base::InstalledFonts();
  std::lock_guard<std::mutex> g(r.mutex);
  const uintptr_t id = r.nextHandle;
  r.nextHandle += 4;
  r.open[id] = OpenKey{path, ValuesOf(r, path)};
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
  if (*valueNameChars <= v.name.size()) return ERROR_MORE_DATA;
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
  const char* name = valueName ? valueName : "";
  for (const Value& v : values)
    if (strcasecmp(v.name.c_str(), name) == 0) return CopyData(v, type, data, dataBytes);
  return ERROR_FILE_NOT_FOUND;
}

LSTATUS RegCloseKey(HKEY hKey) {
  if (RootName(hKey)) return ERROR_SUCCESS;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.mutex);
  return r.open.erase((uintptr_t)hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

namespace base {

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

}  // namespace base
