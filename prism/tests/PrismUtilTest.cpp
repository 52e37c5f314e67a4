/*
 * Checks the expansion of folder tokens, the file and folder helpers and the registry reader on
 * fixed inputs and a temporary folder, with no state carried from one test to the next.
 */
#include <prism/PrismUtil.h>

#include <gtest/gtest.h>

#include <filesystem>

#include <testing/Files.h>
#include <testing/TempFolder.h>

namespace {

TEST(PrismUtil, FolderTokens) {
  EXPECT_EQ(CString("C:\\App"), ExpandFolderTokens("", "C:\\App"));
  EXPECT_EQ(CString("plain|text|"), ExpandFolderTokens("plain|text|", "C:\\App"));
  // An unknown token such as "|Other|" keeps its bars, while an empty text, above, becomes the
  // application folder itself.
  const CString expanded = ExpandFolderTokens("|AppFolder|\\x|Other|", "/opt/app");
  EXPECT_EQ(CString("/opt/app\\x|Other|"), expanded);
  // Every token goes, each once in its order.
  for (const char* token : {"|SystemFolder|", "|WindowsFolder|", "|FontsFolder|", "|AppData|", "|LocalAppData|",
                            "|ProgramFilesX86|", "|ProgramFiles|", "|CommonAppData|", "|DesktopFolder|"})
    EXPECT_EQ(-1, ExpandFolderTokens(CString(token) + "\\f", "A").Find('|')) << token;
}

TEST(PrismUtil, FilesAndFolders) {
  suitetest::TempFolder folder("prism-util");
  EXPECT_EQ(-1, GetFileLength((folder / "none").c_str()));
  EXPECT_EQ(5, GetFileLength(folder.Write("five", "12345").c_str()));
  std::filesystem::create_directories(folder / "tree/only");
  EXPECT_TRUE(IsDirectoryEmpty((folder / "tree").c_str(), FALSE));
  // The tree holds one empty subfolder and no file: with FALSE it counts as empty, with TRUE the
  // subfolder counts too.
  EXPECT_FALSE(IsDirectoryEmpty((folder / "tree").c_str(), TRUE));
  EXPECT_TRUE(IsDirectoryEmpty((folder / "missing").c_str(), TRUE));
  EXPECT_FALSE(IsDirectoryEmpty(folder.path().c_str(), FALSE));
  EXPECT_EQ(CString(""), GetModuleVersion(nullptr));
  EXPECT_EQ(CString("/no/such/path"), GetShortPath("/no/such/path"));
}

TEST(PrismUtil, RegistryValues) {
  CRegistryReader reader;
  CString value = "unchanged";
  // A failed read returns 0 and leaves the value alone, so a caller's default survives.
  EXPECT_EQ(0, reader.ReadRegString(HKEY_CLASSES_ROOT, "NoSuchKeyOfTheSuite\\x", "v", value));
  EXPECT_EQ(CString("unchanged"), value);
  EXPECT_EQ(HKEY_CLASSES_ROOT, CRegistryReader::ParseRootKeyName("hkcr"));
}

}  // namespace
