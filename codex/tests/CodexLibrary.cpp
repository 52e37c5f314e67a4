/*
 * Loads a library build with dlopen and looks up its exports; a failed load is recorded as a test
 * failure and leaves the handle null.
 */
#include "CodexLibrary.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>

CodexLibrary::CodexLibrary(const char* fileName) {
  std::string path = std::string(CODEX_LIBRARY_DIR) + "/" + fileName;
  m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!m_handle) ADD_FAILURE() << "dlopen " << path << ": " << dlerror();
}

CodexLibrary::~CodexLibrary() { Unload(); }

void CodexLibrary::Unload() {
  if (m_handle) dlclose(m_handle);
  m_handle = nullptr;
}

// In glibc a null handle means RTLD_DEFAULT, so dlsym would search the whole program.
void* CodexLibrary::Symbol(const char* name) const { return m_handle ? dlsym(m_handle, name) : nullptr; }

const CodexLibrary& Codex64() {
  static CodexLibrary library("libCodex64.so");
  return library;
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }
