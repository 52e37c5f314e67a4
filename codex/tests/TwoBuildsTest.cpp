// Codex and Codex64 in one process, as the Codex loader holds them: each file shows its exports
// and nothing else, and a process that loads and uses both exits cleanly under the sanitizers.
#include "CodexLibrary.h"

#include <gtest/gtest.h>

#include <elf.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <sys/wait.h>

namespace {

// The names a shared library's dynamic symbol table defines (global and weak symbols).
std::set<std::string> DefinedDynamicSymbols(const std::string& path) {
  const std::string bytes = ReadFile(path);
  std::set<std::string> names;
  if (bytes.size() < sizeof(Elf64_Ehdr) || bytes.compare(0, SELFMAG, ELFMAG) != 0 ||
      bytes[EI_CLASS] != ELFCLASS64)
    return names;
  Elf64_Ehdr header;
  std::memcpy(&header, bytes.data(), sizeof(header));
  auto section = [&](size_t index) {
    Elf64_Shdr s{};
    size_t at = header.e_shoff + index * sizeof(Elf64_Shdr);
    if (index < header.e_shnum && at + sizeof(s) <= bytes.size())
      std::memcpy(&s, bytes.data() + at, sizeof(s));
    return s;
  };
  for (size_t i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr table = section(i);
    if (table.sh_type != SHT_DYNSYM || table.sh_offset + table.sh_size > bytes.size()) continue;
    Elf64_Shdr strings = section(table.sh_link);
    for (size_t at = table.sh_offset; at + sizeof(Elf64_Sym) <= table.sh_offset + table.sh_size;
         at += sizeof(Elf64_Sym)) {
      Elf64_Sym symbol;
      std::memcpy(&symbol, bytes.data() + at, sizeof(symbol));
      int binding = ELF64_ST_BIND(symbol.st_info);
      if (symbol.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK) ||
          strings.sh_offset + symbol.st_name >= bytes.size())
        continue;
      names.insert(bytes.c_str() + strings.sh_offset + symbol.st_name);
    }
  }
  return names;
}

const std::set<std::string> kCommonExports = {
    "GetMD5",         "GetMD5File",   "_GetMD5FileOld@8", "GetMD5Buf",         "DESEncrypt",
    "DESDecrypt",     "XEncrypt",     "XDecrypt",         "JsonToXml",         "XmlToJson",
    "GetHttpFile",    "GetHttpText",  "OpenZip",          "AddZipFile",        "GetZipFile",
    "GetZipFileList", "CloseZip",     "GetZipError",      "MTCreateZipHandle", "MTKillZipHandle",
    "MTOpenZip",      "MTAddZipFile", "MTGetZipFile",     "MTGetZipFileList",  "MTCloseZip",
    "MTGetZipError"};

}  // namespace

TEST(CodexTwoBuilds, EachFileDefinesItsExportsAndNothingElse) {
  std::set<std::string> codex64 = kCommonExports;
  codex64.insert("DecodeBase64Buf");
  EXPECT_EQ(kCommonExports, DefinedDynamicSymbols(std::string(CODEX_LIBRARY_DIR) + "/libCodex.so"));
  EXPECT_EQ(codex64, DefinedDynamicSymbols(std::string(CODEX_LIBRARY_DIR) + "/libCodex64.so"));
}

// The program loads both files, calls each and unloads them in every order; with the leak
// checker on at its exit, any fault there shows as a non-zero status or a sanitizer report.
TEST(CodexTwoBuilds, AProcessHoldingBothExitsCleanly) {
  for (const char* order : {"forward", "reverse", "kept"}) {
    for (int run = 0; run < 2; ++run) {
      SCOPED_TRACE(std::string(order) + " run " + std::to_string(run));
      std::string command =
          std::string(CODEX_TWO_BUILDS_PROGRAM) + " " + CODEX_LIBRARY_DIR + " " + order + " 2>&1";
      FILE* pipe = popen(command.c_str(), "r");
      ASSERT_NE(nullptr, pipe);
      std::string output;
      char buffer[4096];
      for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;) output.append(buffer, n);
      int status = pclose(pipe);
      ASSERT_TRUE(WIFEXITED(status)) << output;
      EXPECT_EQ(0, WEXITSTATUS(status)) << output;
      EXPECT_EQ(std::string::npos, output.find("Sanitizer")) << output;
    }
  }
}
