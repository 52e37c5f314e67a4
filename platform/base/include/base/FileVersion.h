// The version of a module file. Programs and libraries here carry no version resource; the build
// writes the project's four-part version into a section of its own in the files that need one
// (CMake: suite_version_record), and this reads it back by path.
#pragma once

#include <base/CString.h>

#include <cstdint>

namespace base {

// The section and its contents: the magic text, then the file version as a Windows version
// resource holds it (ms = major << 16 | minor, ls = build << 16 | revision).
#define SUITE_VERSION_SECTION ".suite_version"
struct VersionRecord {
  char magic[8];  // "SUITEVER"
  uint32_t ms, ls;
};

// The version record of the file at path (Windows or POSIX form, base::MapPath). False, with
// ms and ls left as they are, when the file cannot be read, is no 64-bit ELF file of this byte
// order or carries no well-formed record.
bool ReadFileVersion(const char* path, DWORD* ms, DWORD* ls);
// "%d.%d.%d.%d" of the record of the file at path (NULL or empty: the running program's file);
// empty without a record.
CString FileVersionText(const char* path);

}  // namespace base
