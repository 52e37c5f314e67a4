/*
 * Runs the vqz command-line tool as a process of its own and checks its exit status, its output
 * and the files it leaves. The tests build their input in a temporary folder, pack it, and list or
 * extract the package again. One test also writes the same files through the library's exported
 * functions and compares the two packages byte for byte.
 */
#include "CodexLibrary.h"

#include <codex/Codex.h>

#include <gtest/gtest.h>

#include <testing/Command.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Runs the tool; its standard output, and its exit status in `status`.
std::string RunTool(const std::string& arguments, int& status) {
  // Standard error is joined to the result, so failure messages can be searched like listings.
  // Callers put paths in single quotes to keep each one a single argument.
  return suitetest::CommandOutput(std::string(VQZ_TOOL) + " " + arguments + " 2>&1", &status);
}

TEST(VqzTool, CreatesListsAppendsAndExtractsAFolder) {
  TempFolder folder;
  std::filesystem::create_directories(folder / "study/series1");
  WriteFile(folder / "study/series1/im1.dcm", std::string(70000, 'a'));
  WriteFile(folder / "study/Info.xml", "<Info/>");
  WriteFile(folder / "extra.txt", "extra");
  int status = -1;
  std::string package = folder / "study.vqz";
  RunTool("create '" + package + "' '" + (folder / "study") + "'", status);
  ASSERT_EQ(0, status);
  RunTool("append '" + package + "' '" + (folder / "extra.txt") + "'", status);
  ASSERT_EQ(0, status);

  std::string listing = RunTool("list '" + package + "'", status);
  EXPECT_EQ(0, status);
  // Entries from a folder begin with the folder's own name and are divided by backslashes; the
  // file appended by itself has its bare name. The line feed in the search fixes where the name
  // ends.
  EXPECT_NE(std::string::npos, listing.find("study\\series1\\im1.dcm\n"));
  EXPECT_NE(std::string::npos, listing.find("study\\Info.xml\n"));
  EXPECT_NE(std::string::npos, listing.find("extra.txt\n"));

  RunTool("extract '" + package + "' '" + (folder / "out") + "'", status);
  EXPECT_EQ(0, status);
  EXPECT_EQ(std::string(70000, 'a'), ReadFile(folder / "out/study/series1/im1.dcm"));
  EXPECT_EQ("<Info/>", ReadFile(folder / "out/study/Info.xml"));
  // A name after the target folder extracts that entry alone. It is matched without regard to
  // case, and the file gets the name stored in the package.
  RunTool("extract '" + package + "' '" + (folder / "one") + "' EXTRA.TXT", status);
  EXPECT_EQ(0, status);
  EXPECT_EQ("extra", ReadFile(folder / "one/extra.txt"));
}

// Files of many sizes and kinds: empty, small, compressible and not.
std::vector<std::string> MixedFiles(const TempFolder& folder, int count) {
  std::vector<std::string> paths;
  // A fixed seed gives the same bytes in every run. It must not be zero, or the shifts below would
  // yield nothing but zeros.
  uint32_t noise = 2463534242u;
  for (int i = 0; i < count; ++i) {
    // Every seventh file, from index 0 on, is empty. The others differ in size: file 1 has 7920
    // bytes, file 47 has 372194.
    std::string bytes(size_t(i % 7 == 0 ? 0 : (i * 7919) % 400000 + 1), '\0');
    for (size_t k = 0; k < bytes.size(); ++k) {
      noise ^= noise << 13;
      noise ^= noise >> 17;
      noise ^= noise << 5;
      // Every fifth file is plain noise, which hardly compresses. In the rest the letter moves on
      // every 64 bytes and varies among four neighbours.
      bytes[k] = char(i % 5 == 0 ? noise : 'a' + (k / 64 + (noise & 3)) % 26);
    }
    paths.push_back(folder / ("f" + std::to_string(i) + ".bin"));
    WriteFile(paths.back(), bytes);
  }
  return paths;
}

// The package the exports write when the files are added one after another.
std::string AddedOneByOne(const TempFolder& folder, const std::vector<std::string>& paths) {
  // These calls pass no handle, so the open package is state inside the library: OpenZip comes
  // first, and CloseZip before the file is read.
  auto openZip = Codex64().Bind<CODEX_OpenZip>("OpenZip");
  auto addZipFile = Codex64().Bind<CODEX_AddZipFile>("AddZipFile");
  auto closeZip = Codex64().Bind<CODEX_CloseZip>("CloseZip");
  std::string package = folder / "serial.vqz";
  openZip(package.c_str(), "", 0);
  // Entries are stored under the bare file name, as the tool stores files named on its command
  // line; another name would change the bytes.
  for (const std::string& path : paths)
    EXPECT_EQ(1, addZipFile(path.c_str(), path.substr(path.rfind('/') + 1).c_str()));
  closeZip();
  return ReadFile(package);
}

TEST(VqzTool, PacksOnAllCoresIntoTheSameBytes) {
  TempFolder folder;
  std::vector<std::string> paths = MixedFiles(folder, 48);
  std::string arguments;
  for (const std::string& path : paths) arguments += " '" + path + "'";
  int status = -1;
  std::string package = folder / "parallel.vqz";
  std::string output = RunTool("create '" + package + "'" + arguments, status);
  ASSERT_EQ(0, status) << output;
  EXPECT_EQ(0u, output.find("f0.bin\nf1.bin\nf2.bin\n")) << "names in package order";
  std::string parallel = ReadFile(package);
  // Equality alone would also hold for two empty results.
  EXPECT_GT(parallel.size(), 1000000u);
  // Compared inside EXPECT_TRUE, so a mismatch does not print the binary contents.
  EXPECT_TRUE(parallel == AddedOneByOne(folder, paths));

  // A file that cannot be read stops the work; the ones before it are in the package.
  output = RunTool("create '" + package + "'" + arguments.substr(0, arguments.find(" '" + paths[20] + "'")) +
                       " '" + (folder / "missing") + "'" + arguments,
                   status);
  // The command names the first 20 files, the missing one and then all 48 again, so files after
  // the failure are on offer but must not be packed.
  EXPECT_EQ(1, status);
  EXPECT_NE(std::string::npos, output.find("vqz: cannot add " + (folder / "missing") + " (-100)")) << output;
  EXPECT_TRUE(ReadFile(package) ==
              AddedOneByOne(folder, std::vector<std::string>(paths.begin(), paths.begin() + 20)));
}

TEST(VqzTool, ReportsFailures) {
  TempFolder folder;
  int status = 0;
  std::string output = RunTool("list '" + (folder / "missing.vqz") + "'", status);
  EXPECT_EQ(1, status);
  EXPECT_NE(std::string::npos, output.find("OpenZip::file.Open("));
  // An unknown command has status 2, apart from the 1 of work that failed.
  RunTool("unknown x", status);
  EXPECT_EQ(2, status);
}

}  // namespace
