// Exports: the package archive, on the default package object or on a handle.
#include "CodexApp.h"
#include "Export.h"
#include "ResultText.h"

#include <codex/Codex.h>

#include <new>
#include <type_traits>

namespace {

// Kept apart from the package's own negative codes, so a caller can tell a missing handle from a
// failed operation.
constexpr int kNullHandle = -1000;

// The cast checks nothing: the handle must come from MTCreateZipHandle and must not have been
// killed yet.
CZipPackage* Package(CODEX_ZIP_HANDLE handle) { return static_cast<CZipPackage*>(handle); }

// Writes the names as "a.txt,b.txt" and returns their number, not the text's length. An empty
// package leaves `out` untouched, and a null `out` just counts. No size is passed, so the caller
// must provide enough room.
int ListInto(CZipPackage& package, char* out) {
  std::vector<std::string> names = package.GetZipFileList();
  if (!names.empty() && out) {
    std::string joined;
    for (const std::string& name : names) joined += name + ",";
    while (!joined.empty() && joined.back() == ',') joined.pop_back();
    memcpy(out, joined.c_str(), joined.size() + 1);
  }
  return int(names.size());
}

// Returns the length of the message, 0 when there is none.
int ErrorInto(const CZipPackage& package, char* out) { return PutResultText(package.GetZipError(), out); }

}  // namespace

extern "C" {

// This and the other functions without a handle share the one package of the application object,
// so they work on one open archive at a time.
CODEX_EXPORT int OpenZip(const char* path, const char* /*ignored*/, int mode) {
  return TheCodexApp().m_zipPackage.OpenZip(path, mode);
}

CODEX_EXPORT int AddZipFile(const char* sourcePath, const char* entryName) {
  return TheCodexApp().m_zipPackage.AddZipFile(sourcePath, entryName);
}

// `name` goes both ways: a non-empty one selects an entry, an empty one asks for the next entry
// and receives its name.
CODEX_EXPORT int GetZipFile(const char* targetFolder, char* name) {
  return TheCodexApp().m_zipPackage.GetZipFile(targetFolder, name);
}

CODEX_EXPORT int GetZipFileList(int /*ignored*/, char* out) {
  return ListInto(TheCodexApp().m_zipPackage, out);
}

CODEX_EXPORT int CloseZip() { return TheCodexApp().m_zipPackage.CloseZip(); }

CODEX_EXPORT int GetZipError(char* out) { return ErrorInto(TheCodexApp().m_zipPackage, out); }

// Returns null when memory is short; the other MT functions answer such a handle with kNullHandle.
CODEX_EXPORT CODEX_ZIP_HANDLE MTCreateZipHandle() { return new (std::nothrow) CZipPackage; }

CODEX_EXPORT int MTKillZipHandle(CODEX_ZIP_HANDLE handle) {
  if (!handle) return kNullHandle;
  // The destructor closes the package first, which also writes the entry count of files added, so
  // a missing MTCloseZip loses nothing.
  delete Package(handle);
  return 0;
}

CODEX_EXPORT int MTOpenZip(CODEX_ZIP_HANDLE handle, const char* path, const char* /*ignored*/, int mode) {
  return handle ? Package(handle)->OpenZip(path, mode) : kNullHandle;
}

CODEX_EXPORT int MTAddZipFile(CODEX_ZIP_HANDLE handle, const char* sourcePath, const char* entryName) {
  return handle ? Package(handle)->AddZipFile(sourcePath, entryName) : kNullHandle;
}

CODEX_EXPORT int MTGetZipFile(CODEX_ZIP_HANDLE handle, const char* targetFolder, char* name) {
  return handle ? Package(handle)->GetZipFile(targetFolder, name) : kNullHandle;
}

CODEX_EXPORT int MTGetZipFileList(CODEX_ZIP_HANDLE handle, int /*ignored*/, char* out) {
  return handle ? ListInto(*Package(handle), out) : kNullHandle;
}

CODEX_EXPORT int MTCloseZip(CODEX_ZIP_HANDLE handle) {
  return handle ? Package(handle)->CloseZip() : kNullHandle;
}

CODEX_EXPORT int MTGetZipError(CODEX_ZIP_HANDLE handle, char* out) {
  return handle ? ErrorInto(*Package(handle), out) : kNullHandle;
}

}  // extern "C"

// These checks stop the build when a function's signature drifts from the pointer type in the
// public header, through which callers would otherwise call it wrongly.
static_assert(std::is_same_v<decltype(&OpenZip), CODEX_OpenZip>);
static_assert(std::is_same_v<decltype(&AddZipFile), CODEX_AddZipFile>);
static_assert(std::is_same_v<decltype(&GetZipFile), CODEX_GetZipFile>);
static_assert(std::is_same_v<decltype(&GetZipFileList), CODEX_GetZipFileList>);
static_assert(std::is_same_v<decltype(&CloseZip), CODEX_CloseZip>);
static_assert(std::is_same_v<decltype(&GetZipError), CODEX_GetZipError>);
static_assert(std::is_same_v<decltype(&MTCreateZipHandle), CODEX_MTCreateZipHandle>);
static_assert(std::is_same_v<decltype(&MTKillZipHandle), CODEX_MTKillZipHandle>);
static_assert(std::is_same_v<decltype(&MTOpenZip), CODEX_MTOpenZip>);
static_assert(std::is_same_v<decltype(&MTAddZipFile), CODEX_MTAddZipFile>);
static_assert(std::is_same_v<decltype(&MTGetZipFile), CODEX_MTGetZipFile>);
static_assert(std::is_same_v<decltype(&MTGetZipFileList), CODEX_MTGetZipFileList>);
static_assert(std::is_same_v<decltype(&MTCloseZip), CODEX_MTCloseZip>);
static_assert(std::is_same_v<decltype(&MTGetZipError), CODEX_MTGetZipError>);
