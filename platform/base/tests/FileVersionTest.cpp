// The version record written by the build, read back by path; files without one, or with a
// damaged one, give none.
#include <base/FileVersion.h>
#include <base/Library.h>

#include <gtest/gtest.h>

#include <elf.h>

#include <cstring>
#include <string>

#include <testing/Files.h>
#include <testing/TempFolder.h>

namespace {

// The test library, built with the record 3.1.12.7.
std::string ProbePath() {
  HMODULE lib = LoadLibrary(".\\Probe.dll");  // tests run in the folder the library is built in
  EXPECT_NE(lib, nullptr);
  char path[1024] = "";
  GetModuleFileName(lib, path, sizeof path);
  return path;
}

TEST(FileVersion, TheRecordOfALibraryIsReadByItsPath) {
  const std::string probe = ProbePath();
  ASSERT_FALSE(probe.empty());
  DWORD ms = 0, ls = 0;
  ASSERT_TRUE(base::ReadFileVersion(probe.c_str(), &ms, &ls));
  EXPECT_EQ(ms, (DWORD)((3 << 16) | 1));
  EXPECT_EQ(ls, (DWORD)((12 << 16) | 7));
  EXPECT_STREQ(base::FileVersionText(probe.c_str()), "3.1.12.7");
  // The Windows form of a relative path names the same file.
  EXPECT_STREQ(base::FileVersionText(".\\libProbe.so"), "3.1.12.7");
}

TEST(FileVersion, AFileWithoutARecordHasNoVersion) {
  suitetest::TempFolder folder("file-version");
  DWORD ms = 11, ls = 12;
  // The test program carries none.
  EXPECT_STREQ(base::FileVersionText(nullptr), "");
  EXPECT_STREQ(base::FileVersionText(""), "");
  char own[1024] = "";
  ASSERT_GT(GetModuleFileName(nullptr, own, sizeof own), 0u);
  EXPECT_FALSE(base::ReadFileVersion(own, &ms, &ls));
  EXPECT_FALSE(base::ReadFileVersion((folder / "none.so").c_str(), &ms, &ls));
  EXPECT_FALSE(base::ReadFileVersion(folder.Write("text.so", "SUITEVER not an ELF file").c_str(), &ms, &ls));
  EXPECT_FALSE(base::ReadFileVersion(folder.Write("empty.so", "").c_str(), &ms, &ls));
  EXPECT_FALSE(base::ReadFileVersion(nullptr, &ms, &ls));
  EXPECT_FALSE(base::ReadFileVersion(folder.path().c_str(), &ms, &ls));  // a folder
  EXPECT_EQ(ms, 11u);
  EXPECT_EQ(ls, 12u);
}

TEST(FileVersion, DamagedFilesAndRecordsGiveNoVersion) {
  suitetest::TempFolder folder("file-version");
  const std::string good = suitetest::ReadFile(ProbePath());
  ASSERT_GT(good.size(), sizeof(Elf64_Ehdr));
  Elf64_Ehdr header;
  std::memcpy(&header, good.data(), sizeof header);
  auto readable = [&](const std::string& name, const std::string& bytes) {
    return base::ReadFileVersion(folder.Write(name, bytes).c_str(), nullptr, nullptr);
  };
  ASSERT_TRUE(readable("copy.so", good));

  // The record's magic text changed.
  std::string bytes = good;
  const size_t at = bytes.find("SUITEVER");
  ASSERT_NE(at, std::string::npos);
  bytes[at] = 'X';
  EXPECT_FALSE(readable("magic.so", bytes));

  // Cut before the section headers, which lie at the end.
  EXPECT_FALSE(readable("cut.so", good.substr(0, header.e_shoff + sizeof(Elf64_Shdr) / 2)));
  EXPECT_FALSE(readable("head.so", good.substr(0, sizeof header - 1)));

  // Headers pointing out of the file, a count larger than the file holds, a wrong entry size,
  // a name table index past the headers, another class.
  auto edited = [&](auto edit) {
    Elf64_Ehdr h = header;
    edit(h);
    std::string b = good;
    std::memcpy(&b[0], &h, sizeof h);
    return b;
  };
  EXPECT_FALSE(readable("far.so", edited([&](Elf64_Ehdr& h) { h.e_shoff = good.size() + 100; })));
  EXPECT_FALSE(readable("wrap.so", edited([](Elf64_Ehdr& h) { h.e_shoff = ~(Elf64_Off)0 - 10; })));
  EXPECT_FALSE(readable("many.so", edited([](Elf64_Ehdr& h) { h.e_shnum = 0xfeff; })));
  EXPECT_FALSE(readable("size.so", edited([](Elf64_Ehdr& h) { h.e_shentsize = sizeof(Elf64_Shdr) - 8; })));
  EXPECT_FALSE(readable("names.so", edited([](Elf64_Ehdr& h) { h.e_shstrndx = h.e_shnum; })));
  EXPECT_FALSE(readable("class.so", edited([](Elf64_Ehdr& h) { h.e_ident[EI_CLASS] = ELFCLASS32; })));
  EXPECT_FALSE(readable("order.so", edited([](Elf64_Ehdr& h) {
                          h.e_ident[EI_DATA] = h.e_ident[EI_DATA] == ELFDATA2LSB ? ELFDATA2MSB : ELFDATA2LSB;
                        })));
}

}  // namespace
