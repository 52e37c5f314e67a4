/*
 * Exercises the Windows registry calls over several sources of values: built-in defaults, strings
 * the program sets through base::SetRegistryString, a per-user file, and a fonts key filled from
 * the font catalogue. The two fixtures steer the last two through environment variables and a
 * replaceable catalogue source, with temporary folders behind them, and undo this in TearDown.
 * Strings set by the program are state of the whole process, outside any fixture, so they can
 * reach later tests unless they are set back to null.
 */
#include <base/Environment.h>
#include <base/FontCatalogue.h>
#include <base/Path.h>
#include <base/Registry.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <testing/Files.h>
#include <testing/TempFolder.h>

using suitetest::TempFolder;

namespace {

const char kFontsKey[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

TEST(Registry, WheelScrollLinesIsThreeByDefault) {
  HKEY key = nullptr;
  // The odd case of the path here, and of the value name below, checks that lookups ignore case.
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "control panel\\DESKTOP", 0, KEY_READ, &key), ERROR_SUCCESS);
  char buf[128];
  DWORD type = 0, size = sizeof buf;
  ASSERT_EQ(RegQueryValueEx(key, "wheelscrolllines", nullptr, &type, (LPBYTE)buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, (DWORD)REG_SZ);
  EXPECT_STREQ(buf, "3");
  EXPECT_EQ(size, 2u);  // the NUL counts
  DWORD needed = 0;
  // With no data buffer the call just reports the size: needed goes from 0 to 2, for "3" and its
  // NUL.
  EXPECT_EQ(RegQueryValueEx(key, "WheelScrollLines", nullptr, nullptr, nullptr, &needed), ERROR_SUCCESS);
  EXPECT_EQ(needed, 2u);
  // One byte cannot hold "3" and its NUL. The call fails, yet still raises small to 2, so a caller
  // can make its buffer larger and try again.
  DWORD small = 1;
  EXPECT_EQ(RegQueryValueEx(key, "WheelScrollLines", nullptr, nullptr, (LPBYTE)buf, &small), ERROR_MORE_DATA);
  EXPECT_EQ(small, 2u);
  EXPECT_EQ(RegQueryValueEx(key, "NoSuchValue", nullptr, nullptr, (LPBYTE)buf, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST(Registry, OpenFailuresAndStaleHandles) {
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Control Panel\\NoSuchKey", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
  // The key exists, so the refusal is about the access asked for: KEY_ALL_ACCESS includes writing,
  // which this part of the user's tree does not grant.
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_ALL_ACCESS, &key),
            ERROR_ACCESS_DENIED);
  // Parent keys exist, and a key opens below an open key.
  HKEY parent = nullptr, child = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Control Panel", 0, KEY_READ, &parent), ERROR_SUCCESS);
  ASSERT_EQ(RegOpenKeyEx(parent, "Desktop", 0, KEY_QUERY_VALUE, &child), ERROR_SUCCESS);
  // With no type, buffer or size to fill in, the query is a plain test of whether the value
  // exists.
  EXPECT_EQ(RegQueryValueEx(child, "WheelScrollLines", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(child), ERROR_SUCCESS);
  // The variable keeps the old handle after the close, so a second close and a query must both
  // recognise it as no longer open, just like the made-up 0x12345 below.
  EXPECT_EQ(RegCloseKey(child), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegQueryValueEx(child, "WheelScrollLines", nullptr, nullptr, nullptr, nullptr),
            ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegOpenKeyEx((HKEY)(ULONG_PTR)0x12345, "Desktop", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(parent), ERROR_SUCCESS);
  // A predefined root did not come from an open call, yet closing it reports success, and later
  // tests go on using it.
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
}

TEST(Registry, ValuesSetByTheProgramReplaceAndRemove) {
  // Written in capitals to check that it replaces the built-in WheelScrollLines: the query below
  // uses the usual case and must get 5, not 3.
  base::SetRegistryString(HKEY_CURRENT_USER, "Control Panel\\Desktop", "WHEELSCROLLLINES", "5");
  // Setting a value is enough to make its key exist, which the second open below relies on.
  base::SetRegistryString(HKEY_CURRENT_USER, "Software\\Suite Test", "Name", "x");
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_READ, &key), ERROR_SUCCESS);
  char buf[16];
  DWORD size = sizeof buf;
  ASSERT_EQ(RegQueryValueEx(key, "WheelScrollLines", nullptr, nullptr, (LPBYTE)buf, &size), ERROR_SUCCESS);
  EXPECT_STREQ(buf, "5");
  RegCloseKey(key);
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Suite Test", 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
  // Null removes the value altogether: neither the 5 nor the built-in 3 comes back, though the key
  // still opens. The default stays gone for the rest of the process, so tests that expect it must
  // run before this one when they share a process.
  base::SetRegistryString(HKEY_CURRENT_USER, "Control Panel\\Desktop", "WheelScrollLines", nullptr);
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueEx(key, "WheelScrollLines", nullptr, nullptr, nullptr, nullptr),
            ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

// A font list of files made by the test: two fonts, and a third file whose name the first has.
TempFolder* g_fontFiles = nullptr;

// Takes no arguments, so it finds the folder through g_fontFiles, which must be set whenever the
// catalogue may call it. The first and third paths both end in alpha.ttf, a clash as soon as fonts
// are known by file name alone.
std::vector<base::FontFile> FakeFonts() {
  return {{"Alpha Sans (TrueType)", *g_fontFiles / "alpha.ttf"},
          {"\xCE\xA2\xC8\xED\xD1\xC5\xBA\xDA (TrueType)", *g_fontFiles / "yahei.ttc"},
          {"Alpha Copy (TrueType)", *g_fontFiles / "other/alpha.ttf"}};
}

// Gives each test a catalogue of three real files and a runtime folder of its own, with the
// settings that would override them cleared.
class FontListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the source is installed below, because FakeFonts dereferences it.
    g_fontFiles = &m_files;
    m_files.Write("alpha.ttf", "alpha bytes");
    m_files.Write("yahei.ttc", "yahei bytes");
    std::filesystem::create_directories(m_files / "other");
    // Other bytes under the same file name let a test tell which alpha.ttf it has reached.
    m_files.Write("other/alpha.ttf", "other bytes");
    // If this were set, base::FontsFolder would return that folder and pass over the catalogue.
    unsetenv("SUITE_FONTS_DIR");
    // The runtime folder of the session, not one a test run names for all its programs.
    if (const char* given = getenv("SUITE_RUNTIME_DIR")) m_givenRuntime = given;
    unsetenv("SUITE_RUNTIME_DIR");
    // With the suite's own setting gone, the runtime folder is placed below this one, which is why
    // a test expects the fonts in m_runtime / "suite/fonts".
    setenv("XDG_RUNTIME_DIR", m_runtime.path().c_str(), 1);
    base::SetFontCatalogueSource(&FakeFonts);
  }
  void TearDown() override {
    // The source goes first, so that FakeFonts cannot be called once g_fontFiles is null.
    base::SetFontCatalogueSource(nullptr);
    unsetenv("XDG_RUNTIME_DIR");
    // An empty string means there was no setting to put back.
    if (!m_givenRuntime.empty()) setenv("SUITE_RUNTIME_DIR", m_givenRuntime.c_str(), 1);
    g_fontFiles = nullptr;
  }
  TempFolder m_files, m_runtime;
  std::string m_givenRuntime;
};

TEST_F(FontListTest, FontsKeyListsTheCatalogueInOrder) {
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kFontsKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  // A value put in later shows on the next open only, after the fonts.
  base::SetRegistryString(HKEY_LOCAL_MACHINE, kFontsKey, "Extra (TrueType)", "extra.ttf");
  std::vector<std::pair<std::string, std::string>> seen;
  char name[260], data[260];
  for (DWORD i = 0;; ++i) {
    // The call overwrites both sizes with the lengths it found, so each round must start again
    // from the full buffers.
    DWORD nameChars = sizeof name, bytes = sizeof data, type = 0;
    const LSTATUS s = RegEnumValue(key, i, name, &nameChars, nullptr, &type, (LPBYTE)data, &bytes);
    if (s == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(s, ERROR_SUCCESS);
    EXPECT_EQ(type, (DWORD)REG_SZ);
    // The name length leaves out the NUL, unlike the data size of a string.
    EXPECT_EQ(nameChars, strlen(name));
    seen.emplace_back(name, data);
    // Ends the test if the end of the list is never reported.
    ASSERT_LT(i, 10u);
  }
  // Alpha Copy is missing because Alpha Sans already has the file name alpha.ttf, and Extra is
  // missing because the key was opened before it was set. The data is the bare file name, not the
  // path.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Alpha Sans (TrueType)", "alpha.ttf"}, {"\xCE\xA2\xC8\xED\xD1\xC5\xBA\xDA (TrueType)", "yahei.ttc"}};
  EXPECT_EQ(seen, expected);
  // "Alpha Sans (TrueType)" has 21 characters, so room for 5 must give an error and not a
  // shortened name.
  DWORD tiny = 5, bytes = sizeof data;
  EXPECT_EQ(RegEnumValue(key, 0, name, &tiny, nullptr, nullptr, (LPBYTE)data, &bytes), ERROR_MORE_DATA);
  RegCloseKey(key);

  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kFontsKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD nameChars = sizeof name;
  bytes = sizeof data;
  // The fonts take indexes 0 and 1, so the added value is found at 2 through the new handle.
  ASSERT_EQ(RegEnumValue(key, 2, name, &nameChars, nullptr, nullptr, (LPBYTE)data, &bytes), ERROR_SUCCESS);
  EXPECT_STREQ(name, "Extra (TrueType)");
  RegCloseKey(key);
  // Takes the value out again, since the fixture does not reset what the program has set.
  base::SetRegistryString(HKEY_LOCAL_MACHINE, kFontsKey, "Extra (TrueType)", nullptr);
}

TEST_F(FontListTest, FontsFolderReachesEveryListedFile) {
  char folder[MAX_PATH];
  ASSERT_TRUE(SHGetSpecialFolderPath(nullptr, folder, CSIDL_FONTS, FALSE));
  EXPECT_EQ(std::string(folder), m_runtime / "suite/fonts");
  // The Windows form of the path, as the system builds it, reaches the file.
  EXPECT_EQ(suitetest::ReadFile(base::MapPath(std::string(folder) + "\\alpha.ttf")), "alpha bytes");
  // The file was written as yahei.ttc, so the mapping has to ignore case as well as turn the
  // backslash into a separator.
  EXPECT_EQ(suitetest::ReadFile(base::MapPath(std::string(folder) + "\\YAHEI.TTC")), "yahei bytes");

  // The setting wins even though the catalogue source is still installed.
  setenv("SUITE_FONTS_DIR", m_files.path().c_str(), 1);
  EXPECT_EQ(base::FontsFolder(), m_files.path());
  unsetenv("SUITE_FONTS_DIR");
  // With neither a setting nor a source, the system's font folder is what remains.
  base::SetFontCatalogueSource(nullptr);
  EXPECT_EQ(base::FontsFolder(), "/usr/share/fonts");
}

}  // namespace

namespace {

// Points the per-user registry file into a fresh folder for one test.
class RegistryFileTest : public ::testing::Test {
 protected:
  // This names the file without creating it: the first write through the registry does that, or
  // the test that supplies its own text.
  void SetUp() override { setenv("SUITE_REGISTRY_FILE", (m_folder / "registry.reg").c_str(), 1); }
  void TearDown() override { unsetenv("SUITE_REGISTRY_FILE"); }
  // Opens the key anew for each query, so the answer does not depend on a handle that did the
  // writing. The two marks tell a missing key from a failed query, and an empty name asks for the
  // key's default value. It suits strings of up to 255 bytes plus the NUL; a longer one gives "<no
  // value>".
  std::string QueryString(const char* key, const char* name) {
    HKEY k = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return "<no key>";
    char buf[256];
    DWORD size = sizeof buf, type = 0;
    const LSTATUS s = RegQueryValueEx(k, name, nullptr, &type, (LPBYTE)buf, &size);
    RegCloseKey(k);
    return s == ERROR_SUCCESS ? std::string(buf) : "<no value>";
  }
  TempFolder m_folder;
};

TEST_F(RegistryFileTest, ClassesRootIsWrittenToTheFileAndReadBack) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  // One call makes all three levels; the end of the test opens the middle one by itself.
  ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, "CLSID\\{1234}\\InprocServer32", 0, nullptr,
                           REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, (DWORD)REG_CREATED_NEW_KEY);
  // Quotes and a backslash need escaping in the file, so reading back the same string checks both
  // directions.
  const char path[] = "/lib/\"quoted\\name\".so";
  // A null name stands for the default value, which QueryString reads below with an empty name.
  // The size of a string includes its NUL.
  ASSERT_EQ(RegSetValueEx(key, nullptr, 0, REG_SZ, (const BYTE*)path, sizeof path), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueEx(key, "ThreadingModel", 0, REG_SZ, (const BYTE*)"Apartment", 10), ERROR_SUCCESS);
  const DWORD flags = 0x20191;
  ASSERT_EQ(RegSetValueEx(key, "Flags", 0, REG_DWORD, (const BYTE*)&flags, 4), ERROR_SUCCESS);
  // The handle sees its own writes.
  char buf[64];
  DWORD size = sizeof buf;
  ASSERT_EQ(RegQueryValueEx(key, "threadingmodel", nullptr, nullptr, (LPBYTE)buf, &size), ERROR_SUCCESS);
  EXPECT_STREQ(buf, "Apartment");
  RegCloseKey(key);
  // The file holds it in the export form, and a fresh read finds every value.
  const std::string text = suitetest::ReadFile(m_folder / "registry.reg");
  EXPECT_NE(text.find("[HKEY_CLASSES_ROOT\\CLSID\\{1234}\\InprocServer32]"), std::string::npos) << text;
  // A DWORD is written as eight hex digits, so 0x20191 gets three leading zeros.
  EXPECT_NE(text.find("\"Flags\"=dword:00020191"), std::string::npos) << text;
  EXPECT_EQ(QueryString("clsid\\{1234}\\inprocserver32", ""), path);
  ASSERT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, "CLSID\\{1234}\\InprocServer32", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  DWORD value = 0, type = 0;
  // The string query left 10 in size, which is more room than the four bytes of value.
  size = sizeof value;
  ASSERT_EQ(RegQueryValueEx(key, "Flags", nullptr, &type, (LPBYTE)&value, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, (DWORD)REG_DWORD);
  EXPECT_EQ(value, flags);
  // A key opened for reading cannot be written through.
  EXPECT_EQ(RegSetValueEx(key, "X", 0, REG_SZ, (const BYTE*)"1", 2), ERROR_ACCESS_DENIED);
  RegCloseKey(key);
  // The parent exists; reopening reports an existing key.
  ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, "CLSID\\{1234}", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                           &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, (DWORD)REG_OPENED_EXISTING_KEY);
  RegCloseKey(key);
}

TEST_F(RegistryFileTest, DeletingKeysValuesAndTrees) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, "Probe.Thing.1\\CLSID", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                           nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueEx(key, "", 0, REG_SZ, (const BYTE*)"{1}", 4), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueEx(key, "Other", 0, REG_SZ, (const BYTE*)"x", 2), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValue(key, "other"), ERROR_SUCCESS);
  // The second failure shows that the first call did match "Other" in spite of the case.
  EXPECT_EQ(RegDeleteValue(key, "other"), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
  // "<no value>" and not "<no key>": the key outlives the values deleted from it.
  EXPECT_EQ(QueryString("Probe.Thing.1\\CLSID", "Other"), "<no value>");
  EXPECT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, "Probe.Thing.1"), ERROR_ACCESS_DENIED);  // has a sub-key
  // Takes the CLSID sub-key along, which the plain delete above would not do.
  EXPECT_EQ(RegDeleteTree(HKEY_CLASSES_ROOT, "PROBE.THING.1"), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, "Probe.Thing.1", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteTree(HKEY_CLASSES_ROOT, "Probe.Thing.1"), ERROR_FILE_NOT_FOUND);
}

// The user's "Software" key is kept in the file as the classes root is; a value the program put
// in comes before the file's.
TEST_F(RegistryFileTest, TheUsersSoftwareKeyIsWrittenToTheFileAndReadBack) {
  const char kKey[] = "Software\\Maker\\Program\\Features";
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // 11001 is 0x2AF9, hence the dword:00002af9 looked for in the file.
  const DWORD level = 11001;
  ASSERT_EQ(RegSetValueEx(key, "viewer", 0, REG_DWORD, (const BYTE*)&level, 4), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueEx(key, "name", 0, REG_SZ, (const BYTE*)"file", 5), ERROR_SUCCESS);
  RegCloseKey(key);
  const std::string text = suitetest::ReadFile(m_folder / "registry.reg");
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Maker\\Program\\Features]"), std::string::npos) << text;
  EXPECT_NE(text.find("\"viewer\"=dword:00002af9"), std::string::npos) << text;
  // The file still holds "file" under "name"; the different case checks that both count as one
  // value.
  base::SetRegistryString(HKEY_CURRENT_USER, kKey, "Name", "process");
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "software\\maker\\program\\features", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  DWORD value = 0, size = sizeof value;
  EXPECT_EQ(RegQueryValueEx(key, "Viewer", nullptr, nullptr, (LPBYTE)&value, &size), ERROR_SUCCESS);
  EXPECT_EQ(value, level);
  char buf[32];
  size = sizeof buf;
  EXPECT_EQ(RegQueryValueEx(key, "name", nullptr, nullptr, (LPBYTE)buf, &size), ERROR_SUCCESS);
  EXPECT_STREQ(buf, "process");
  // Counts up to the first call that fails, resetting nameChars each time because the call changes
  // it. The file has two values and the program one, so without merging the two names the count
  // would be 3.
  DWORD names = 0;
  for (DWORD nameChars = sizeof buf;
       RegEnumValue(key, names, buf, &nameChars, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
       nameChars = sizeof buf)
    ++names;
  EXPECT_EQ(names, 2u);  // "Name" once
  RegCloseKey(key);
  // This value is not in the fixture's file, so it would not go away with the file.
  base::SetRegistryString(HKEY_CURRENT_USER, kKey, "Name", nullptr);
  EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "Software\\Maker"), ERROR_SUCCESS);
  EXPECT_EQ(suitetest::ReadFile(m_folder / "registry.reg").find("Maker"), std::string::npos);
}

TEST_F(RegistryFileTest, OnlyTheClassesRootAndTheUsersSoftwareKeyAreWritable) {
  HKEY key = nullptr;
  // "Softwarex" begins with "Software" but is another key, so comparing the first letters alone
  // would let it through.
  EXPECT_EQ(
      RegCreateKeyEx(HKEY_CURRENT_USER, "Softwarex\\X", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
      ERROR_ACCESS_DENIED);
  EXPECT_EQ(
      RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\X", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
      ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegSetValueEx(HKEY_CURRENT_USER, "X", 0, REG_SZ, (const BYTE*)"1", 2), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "Control Panel"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegSetValueEx(HKEY_LOCAL_MACHINE, "X", 0, REG_SZ, (const BYTE*)"1", 2), ERROR_ACCESS_DENIED);
  // This root may be written, so the error differs: it is the REG_BINARY data that is refused.
  EXPECT_EQ(RegSetValueEx(HKEY_CLASSES_ROOT, "X", 0, REG_BINARY, (const BYTE*)"1", 1),
            ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryFileTest, BrokenLinesOfAFileAreSkipped) {
  // The bad lines are a name whose closing quote comes after the equals sign, a number that is not
  // hex, one of nine digits where a DWORD has eight, text without a name, and a lone bracket. The
  // value before them and the section after them must still be read.
  m_folder.Write(
      "registry.reg",
      "[HKEY_CLASSES_ROOT\\Good]\n@=\"yes\"\n\"Unclosed=\"no\n\"Bad\"=dword:xyz\n\"Long\"=dword:123456789\n"
      "value outside a key\n[\n[HKEY_CLASSES_ROOT\\Good\\Sub]\r\n\"Name\"=\"sub\"\r\n");
  EXPECT_EQ(QueryString("Good", ""), "yes");
  EXPECT_EQ(QueryString("Good", "Bad"), "<no value>");
  EXPECT_EQ(QueryString("Good", "Long"), "<no value>");
  // This section ends its lines with CR and LF, and no CR may stay in the key name or the value.
  EXPECT_EQ(QueryString("Good\\Sub", "Name"), "sub");
}

}  // namespace
