// The per-user registry file. Its form is that of a registry export, so a person can read it:
//   [HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32]
//   @="/path/libProbe.so"
//   "ThreadingModel"="Apartment"
//   "Flags"=dword:00000001
// Strings escape "\" and '"' with a "\"; bytes are the ANSI code page's.
#include "RegistryFile.h"

#include <base/AtomicFile.h>

#include <base/Registry.h>
#include <base/FileSystem.h>

#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace base {

// An environment variable that is set but empty counts as unset and falls through to the
// configuration folder. The lock, the load and the save each call this anew, so the variable must
// keep its value through an update, or they would work on different files.
std::string RegistryFilePath() {
  const char* env = getenv("SUITE_REGISTRY_FILE");
  if (env && *env) return env;
  return ConfigHome() + "/suite/registry.reg";
}

namespace {

bool SamePath(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// The separator test keeps siblings apart: for parent "A\B", the path "A\BC" has "C" at index 3
// and is refused, while "A\B\C" has the backslash there and passes. The size test makes that index
// valid and keeps a key from being below itself.
bool IsBelow(const std::string& path, const std::string& parent) {
  return path.size() > parent.size() && path[parent.size()] == '\\' &&
         strncasecmp(path.c_str(), parent.c_str(), parent.size()) == 0;
}

// A newline becomes a backslash and "n", because Load reads line by line and a raw one would split
// the value. A backslash is doubled first, so a literal backslash followed by "n" comes back as
// those two characters and not as a newline.
std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

// Reads a quoted string at text[pos]; pos ends after the closing quote. False when unclosed.
bool Unquote(const std::string& text, size_t& pos, std::string& out) {
  // Characters are appended to out as they are read, so after a false return it may hold part of
  // the string. ParseValue's caller drops the whole value in that case.
  if (pos >= text.size() || text[pos] != '"') return false;
  for (++pos; pos < text.size(); ++pos) {
    char c = text[pos];
    if (c == '"') {
      ++pos;
      return true;
    }
    // An escaped quote is consumed here and so never reaches the test for the closing quote. Any
    // escaped character other than "n" stands for itself.
    if (c == '\\' && pos + 1 < text.size()) c = text[++pos] == 'n' ? '\n' : text[pos];
    out += c;
  }
  return false;
}

// Expects a non-empty line, which Load ensures before it calls. "@" leaves the name empty, the
// mark of the default value.
bool ParseValue(const std::string& line, RegistryValue& v) {
  size_t pos = 0;
  if (line[0] == '@') {
    pos = 1;
  } else if (!Unquote(line, pos, v.name)) {
    return false;
  }
  if (pos >= line.size() || line[pos] != '=') return false;
  ++pos;
  if (line.compare(pos, 6, "dword:") == 0) {
    const std::string hex = line.substr(pos + 6);
    // strtoul would accept signs, blanks and a "0x" prefix, and more than 8 digits would not fit a
    // DWORD, so the text is checked before it is converted.
    if (hex.empty() || hex.size() > 8 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      return false;
    const DWORD d = (DWORD)strtoul(hex.c_str(), nullptr, 16);
    v.type = REG_DWORD;
    // The number is kept as its 4 bytes in memory order, the same form Save copies back out:
    // "dword:0000000a" becomes 10 here and is written as "dword:0000000a" again.
    v.data.assign((const char*)&d, 4);
    return true;
  }
  v.type = REG_SZ;
  // Text after the closing quote makes the line invalid, so pos has to land exactly on the line's
  // end.
  return Unquote(line, pos, v.data) && pos == line.size();
}

}  // namespace

RegistryFile::Lock::Lock() {
  const std::string path = RegistryFilePath();
  const size_t slash = path.rfind('/');
  // A path directly under "/" has its slash at index 0 and needs no folder made.
  if (slash != std::string::npos && slash > 0) MakeFolders(path.substr(0, slash));
  // The lock lives in a file of its own because Save puts a new file in place of the registry. A
  // lock on the registry file would stay with the replaced one, and the next program would lock a
  // different file.
  fd = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // Blocks until the other holder is done. Update holds this over load, change and save, so two
  // programs cannot both start from the same old contents and lose one of the changes.
  if (fd >= 0) flock(fd, LOCK_EX);
}

RegistryFile::Lock::~Lock() {
  if (fd >= 0) close(fd);  // closing drops the lock
}

void RegistryFile::Load() {
  // Clearing comes before the early returns, so nothing from an earlier load survives when the
  // file is missing. It also ends the life of pointers and references got from Find or Create.
  m_keys.clear();
  std::ifstream in(RegistryFilePath(), std::ios::binary);
  if (!in) return;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0 || size > (16 << 20)) return;
  in.seekg(0);
  std::string line;
  RegistryKey* key = nullptr;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      // Forgetting the current key first means that values after a malformed header are skipped
      // instead of landing in the key above it.
      key = nullptr;
      // The size test rejects "[]", which would name an empty path. A header that occurs twice
      // yields the same key, so its values are merged.
      if (line.back() == ']' && line.size() > 2) key = &Create(line.substr(1, line.size() - 2));
      continue;
    }
    RegistryValue v;
    if (!key || !ParseValue(line, v)) continue;
    // A repeated value name, compared without case, replaces the earlier entry in its place, so
    // the last line wins and a key holds one value per name.
    bool replaced = false;
    for (RegistryValue& old : key->values)
      if (SamePath(old.name, v.name)) old = v, replaced = true;
    if (!replaced) key->values.push_back(v);
  }
}

bool RegistryFile::Save() const {
  std::ostringstream out;
  out << "; The registry of this user's programs of the suite.\n";
  for (const RegistryKey& k : m_keys) {
    out << "\n[" << k.path << "]\n";
    for (const RegistryValue& v : k.values) {
      out << (v.name.empty() ? std::string("@") : Quote(v.name)) << '=';
      // Whatever is not a 4-byte DWORD is written as a quoted string and will load as REG_SZ.
      if (v.type == REG_DWORD && v.data.size() == 4) {
        DWORD d;
        memcpy(&d, v.data.data(), 4);
        char hex[16];
        snprintf(hex, sizeof hex, "dword:%08x", d);
        out << hex << '\n';
      } else {
        out << Quote(v.data) << '\n';
      }
    }
  }
  return base::WriteFileAtomically(RegistryFilePath(), out.str());
}

// Parents are not stored on their own account: with only "A\B\C" in the file, "A\B" exists here
// although Find returns null for it.
bool RegistryFile::KeyExists(const std::string& path) const {
  for (const RegistryKey& k : m_keys)
    if (SamePath(k.path, path) || IsBelow(k.path, path)) return true;
  return false;
}

RegistryKey* RegistryFile::Find(const std::string& path) {
  for (RegistryKey& k : m_keys)
    if (SamePath(k.path, path)) return &k;
  return nullptr;
}

const RegistryKey* RegistryFile::Find(const std::string& path) const {
  // The search changes nothing, so the const version borrows it, and its const result keeps
  // callers from editing the key.
  return const_cast<RegistryFile*>(this)->Find(path);
}

RegistryKey& RegistryFile::Create(const std::string& path) {
  if (RegistryKey* k = Find(path)) return *k;
  // Appending to a deque leaves references to the other elements valid, so a key obtained earlier
  // can still be used after this.
  m_keys.push_back(RegistryKey{path, {}});
  return m_keys.back();
}

// The surviving keys are moved into a new container in their old order. Pointers and references
// from Find or Create must not be used afterwards, even those to keys that were kept.
bool RegistryFile::RemoveTree(const std::string& path) {
  const size_t before = m_keys.size();
  std::deque<RegistryKey> kept;
  for (RegistryKey& k : m_keys)
    if (!SamePath(k.path, path) && !IsBelow(k.path, path)) kept.push_back(std::move(k));
  m_keys = std::move(kept);
  return m_keys.size() != before;
}

// Counts descendants at any depth but not the key itself: "A\B\C" alone gives "A" a subkey, though
// "A\B" was never stored.
bool RegistryFile::HasSubKeys(const std::string& path) const {
  for (const RegistryKey& k : m_keys)
    if (IsBelow(k.path, path)) return true;
  return false;
}

}  // namespace base
