// Test helpers: the library loaded by file name and bound by export name, as callers do; the
// test support library's temporary folders and files.
#pragma once

#include <string>

#include <testing/Files.h>
#include <testing/TempFolder.h>

using suitetest::ReadFile;
using suitetest::TempFolder;
using suitetest::WriteFile;

class CodexLibrary {
 public:
  // Loads "libCodex.so" or "libCodex64.so" from the build folder.
  explicit CodexLibrary(const char* fileName);
  ~CodexLibrary();
  CodexLibrary(const CodexLibrary&) = delete;
  CodexLibrary& operator=(const CodexLibrary&) = delete;

  bool IsLoaded() const { return m_handle != nullptr; }
  void* Symbol(const char* name) const;
  template <class F>
  F Bind(const char* name) const {
    return reinterpret_cast<F>(Symbol(name));
  }
  // Unloads now (the destructor then does nothing).
  void Unload();

 private:
  void* m_handle = nullptr;
};

// The Codex64 build, loaded once for the whole test program.
const CodexLibrary& Codex64();

bool FileExists(const std::string& path);
