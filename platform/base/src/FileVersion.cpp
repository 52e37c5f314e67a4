/*
 * Finds the version stored inside an ELF file by parsing its section table directly, without
 * loading the file as a library. ReadFileVersion opens the file, and ReadRecord goes from the ELF
 * header to the section headers, then to their name table and at last to the section called
 * SUITE_VERSION_SECTION. FileVersionText turns the two numbers found there into text. Reads go
 * through ReadAt, which checks offset and size against the real file size, so a truncated file
 * ends in false.
 */
#include <base/FileVersion.h>

#include <base/Library.h>
#include <base/Path.h>

#include <elf.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace base {

namespace {

const char kMagic[8] = {'S', 'U', 'I', 'T', 'E', 'V', 'E', 'R'};

// Reads size bytes at offset; false when they are not all in the file.
bool ReadAt(std::FILE* f, uint64_t fileSize, uint64_t offset, void* out, uint64_t size) {
  // Subtracting avoids the wraparound that offset + size could have: in a 100-byte file, offset 90
  // with size 20 fails because 20 > 10.
  if (offset > fileSize || size > fileSize - offset) return false;
  if (std::fseek(f, (long)offset, SEEK_SET) != 0) return false;
  return std::fread(out, 1, (size_t)size, f) == size;
}

bool ReadRecord(std::FILE* f, VersionRecord& record) {
  if (std::fseek(f, 0, SEEK_END) != 0) return false;
  const long end = std::ftell(f);
  if (end <= 0) return false;
  const uint64_t fileSize = (uint64_t)end;

  Elf64_Ehdr header;
  if (!ReadAt(f, fileSize, 0, &header, sizeof header)) return false;
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
    return false;
  // The headers are read straight into the host's structs without byte swapping, so a file of the
  // other byte order is refused.
  const unsigned char order = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
  if (header.e_ident[EI_DATA] != order || header.e_shoff == 0 || header.e_shentsize != sizeof(Elf64_Shdr))
    return false;

  // More than 0xff00 sections, or a name table index above it, are told in the first header.
  Elf64_Shdr first;
  if (!ReadAt(f, fileSize, header.e_shoff, &first, sizeof first)) return false;
  const uint64_t count = header.e_shnum ? header.e_shnum : first.sh_size;
  const uint64_t namesIndex = header.e_shstrndx == SHN_XINDEX ? first.sh_link : header.e_shstrndx;
  // Bounding the count by the file size comes before the vector is allocated, so a damaged count
  // cannot ask for huge memory.
  if (count == 0 || namesIndex >= count || count > fileSize / sizeof(Elf64_Shdr)) return false;
  std::vector<Elf64_Shdr> sections((size_t)count);
  if (!ReadAt(f, fileSize, header.e_shoff, sections.data(), count * sizeof(Elf64_Shdr))) return false;

  const Elf64_Shdr& names = sections[(size_t)namesIndex];
  if (names.sh_type == SHT_NOBITS) return false;
  // The extra zero byte means size() - 1 is the real length. A table said to be as large as the
  // file or larger becomes empty, and then no name matches.
  std::vector<char> table((size_t)(names.sh_size < fileSize ? names.sh_size : 0) + 1, '\0');
  if (!ReadAt(f, fileSize, names.sh_offset, table.data(), table.size() - 1)) return false;

  const size_t wanted = sizeof(SUITE_VERSION_SECTION);  // with the closing 0
  for (const Elf64_Shdr& s : sections) {
    // The first test keeps the subtraction in the second from wrapping. Comparing the closing 0 as
    // well rejects longer names that only begin with the wanted one.
    if (s.sh_name >= table.size() - 1 || table.size() - 1 - s.sh_name < wanted) continue;
    if (std::memcmp(&table[s.sh_name], SUITE_VERSION_SECTION, wanted) != 0) continue;
    if (s.sh_type == SHT_NOBITS || s.sh_size < sizeof record) return false;
    if (!ReadAt(f, fileSize, s.sh_offset, &record, sizeof record)) return false;
    return std::memcmp(record.magic, kMagic, sizeof kMagic) == 0;
  }
  return false;
}

}  // namespace

bool ReadFileVersion(const char* path, DWORD* ms, DWORD* ls) {
  if (!path || !*path) return false;
  std::FILE* f = std::fopen(MapPath(path).c_str(), "rb");
  if (!f) return false;
  VersionRecord record;
  const bool found = ReadRecord(f, record);
  std::fclose(f);
  if (!found) return false;
  // Either output may be null, and neither is written on failure.
  if (ms) *ms = record.ms;
  if (ls) *ls = record.ls;
  return true;
}

CString FileVersionText(const char* path) {
  char own[1024] = "";
  if (!path || !*path) {
    if (GetModuleFileName(nullptr, own, sizeof own) == 0) return CString();
    path = own;
  }
  DWORD ms = 0, ls = 0;
  if (!ReadFileVersion(path, &ms, &ls)) return CString();
  CString text;
  text.Format("%d.%d.%d.%d", HIWORD(ms), LOWORD(ms), HIWORD(ls), LOWORD(ls));
  return text;
}

}  // namespace base
