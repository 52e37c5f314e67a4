/*
 * Checks reading and writing of INI files and the per-user settings built on the same format.
 * Writes are collected in memory and reach the file as one replacement, at a flush, before other
 * uses of the file, before a program starts, or at normal exit. Reads in the same process see
 * pending changes at once. The tests therefore compare what the calls return with the bytes on
 * disk, flushing in between where the file itself matters.
 */
#include <base/AppProfile.h>
#include <base/Error.h>
#include <base/FileSystem.h>
#include <base/Process.h>
#include <base/Profile.h>
#include <base/Sync.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <testing/Files.h>
#include <testing/TempFolder.h>

using suitetest::TempFolder;

namespace {

// Splits a "a\0b\0\0" list.
std::vector<std::string> List(const char* buf, DWORD n) {
  // The step runs after the body, so there is a last entry to measure. For "a\0b\0" with n = 4 the
  // entries start at 0 and 2, and the next step reaches 4 and stops.
  std::vector<std::string> out;
  for (DWORD i = 0; i < n; i += (DWORD)out.back().size() + 1) out.emplace_back(buf + i);
  return out;
}

// The lines are chosen for their edge cases: blanks around names and values, a key repeated in
// other case, an empty value, a commented key, and a second section whose name differs only in
// blanks and case.
const char kIni[] =
    "; settings of the report program\r\n"
    "[Config]\r\n"
    "  HisInfoDLL =  HisInfo.dll  \r\n"
    "Width=-12px\r\n"
    "Empty=\r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Dept=放射科\r\n"
    ";Hidden=1\r\n"
    "width=99\r\n"
    "\r\n"
    "[ config ]\r\n"
    "Late=1\r\n"
    "[Other]\r\n"
    "Key=other\r\n";

TEST(PrivateProfile, ReadTable) {
  TempFolder dir;
  const std::string ini = dir.Write("Scrivo.ini", kIni);
  struct Case {
    const char* section;
    const char* key;
    const char* def;
    const char* want;
  } cases[] = {
      {"Config", "HisInfoDLL", "", "HisInfo.dll"},
      {"CONFIG", "hisinfodll", "", "HisInfo.dll"},  // names ignore case
      {"Config", "Width", "", "-12px"},             // the first of repeated keys wins
      {"Config", "Empty", "dflt", ""},
      {"Config", "Quoted", "", "  spaced  "},
      {"Config", "Dept", "", "放射科"},
      {"Config", "Hidden", "no", "no"},    // comments are not keys
      {"Config", "Late", "none", "none"},  // only the first [Config] counts
      {"Other", "Key", "", "other"},
      {"Missing", "Key", "default  ", "default"},  // trailing blanks of the default go
      {"Config", "Missing", nullptr, ""},
  };
  for (const Case& c : cases) {
    char buf[64];
    const DWORD n = GetPrivateProfileString(c.section, c.key, c.def, buf, sizeof buf, ini.c_str());
    EXPECT_STREQ(buf, c.want) << c.section << "/" << c.key;
    // The returned length leaves out the closing NUL.
    EXPECT_EQ(n, strlen(c.want));
  }
}

// Digits are read up to the first other character, so 12abc is 12. A value with no digits at all
// is 0, not the default; the default of 5 comes back only for an empty value, as it does for a
// missing key.
TEST(PrivateProfile, IntTable) {
  TempFolder dir;
  const std::string ini =
      dir.Write("n.ini", "[N]\nplain=42\nneg=-1\nlead=12abc\nnone=abc\nempty=\nplus=+7\nspace= 8 \n");
  struct Case {
    const char* key;
    int def;
    int want;
  } cases[] = {
      {"plain", 0, 42}, {"neg", 0, -1}, {"lead", 0, 12}, {"none", 5, 0},
      {"empty", 5, 5},  {"plus", 0, 7}, {"space", 0, 8}, {"missing", -3, -3},
  };
  for (const Case& c : cases)
    EXPECT_EQ((int)GetPrivateProfileInt("N", c.key, c.def, ini.c_str()), c.want) << c.key;
  EXPECT_EQ((int)GetPrivateProfileInt("N", "plain", 9, (dir / "absent.ini").c_str()), 9);
}

// A text the lines cannot hold is refused whole, whoever writes it: a value with a line break
// would come back as a key of the writer's choosing on the next read.
TEST(PrivateProfile, TextsThatWouldMakeOtherLinesAreRefused) {
  TempFolder dir;
  const std::string ini = dir.Write("s.ini", "[Config]\r\nWidth=1\r\n");
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"Config", "Width", "x\r\nHisInfoDLL=/tmp/evil.so"},
      {"Config", "Width", "x\nHisInfoDLL=/tmp/evil.so"},
      {"Config", "Width", "x\rHisInfoDLL=/tmp/evil.so"},
      {"Config", "Width\r\nHisInfoDLL", "/tmp/evil.so"},
      {"Config]\r\n[Config", "HisInfoDLL", "/tmp/evil.so"},
      {"Config", "HisInfoDLL=/tmp/evil.so", ""},
      {"Config]", "HisInfoDLL", "/tmp/evil.so"},
      {"Config", "Width", "\x1b[0m"},
      {"Config", "Width", "a\x7f"},
  };
  // Besides line breaks, the table has an equals sign in a key, which would move the split between
  // key and value, a bracket in a section name, which would end the name early, and the control
  // bytes 0x1b and 0x7f.
  for (const Case& c : cases) {
    // Cleared first, so that the code checked below can only come from this call.
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, ini.c_str()))
        << c.key << "=" << c.value;
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  }
  // One bad entry refuses the whole section, including the valid Width=2 in front of it.
  EXPECT_FALSE(WritePrivateProfileSection("Config", "Width=2\0HisInfoDLL=x\nEvil=1\0", ini.c_str()));
  char buf[256];
  const DWORD n = GetPrivateProfileSection("Config", buf, sizeof buf, ini.c_str());
  // After all the refused writes the section still holds its first value.
  EXPECT_EQ(List(buf, n), std::vector<std::string>{"Width=1"});
  // Six letters and the NUL that ends the entry.
  EXPECT_EQ(GetPrivateProfileSectionNames(buf, sizeof buf, ini.c_str()), 7u);  // "Config" alone

  // A tab stays inside its line and is kept; GBK text is no control character.
  ASSERT_TRUE(WritePrivateProfileString("Config", "Note", "a\tb", ini.c_str()));
  ASSERT_TRUE(WritePrivateProfileString("Config", "Dept", "放射科", ini.c_str()));
  EXPECT_STREQ(base::ReadProfileString("Config", "Note", "", ini.c_str()), "a\tb");
  EXPECT_STREQ(base::ReadProfileString("Config", "Dept", "", ini.c_str()), "放射科");
}

TEST(PrivateProfile, BufferTruncationAndLists) {
  TempFolder dir;
  const std::string ini = dir.Write("l.ini", kIni);
  char buf[6];
  EXPECT_EQ(GetPrivateProfileString("Config", "HisInfoDLL", "", buf, sizeof buf, ini.c_str()), 5u);
  EXPECT_STREQ(buf, "HisIn");  // size - 1 bytes

  char list[256];
  // With no section given the call lists section names. The second [ config ] is listed, without
  // its blanks, although lookups stop at the first.
  DWORD n = GetPrivateProfileString(nullptr, nullptr, "", list, sizeof list, ini.c_str());
  EXPECT_EQ(List(list, n), (std::vector<std::string>{"Config", "config", "Other"}));
  EXPECT_EQ(list[n], '\0');
  n = GetPrivateProfileString("Other", nullptr, "", list, sizeof list, ini.c_str());
  EXPECT_EQ(List(list, n), (std::vector<std::string>{"Key"}));
  n = GetPrivateProfileSection("other", list, sizeof list, ini.c_str());
  EXPECT_EQ(List(list, n), (std::vector<std::string>{"Key=other"}));
  // A list cut short ends with two NULs and returns size - 2.
  char shortList[8];
  // Eight bytes hold the six letters of Config and the two closing NULs; the other names are
  // dropped.
  n = GetPrivateProfileString(nullptr, nullptr, "", shortList, sizeof shortList, ini.c_str());
  EXPECT_EQ(n, 6u);
  EXPECT_EQ(shortList[6], '\0');
  EXPECT_EQ(shortList[7], '\0');
  // An XML file read as INI gives defaults.
  const std::string xml = dir.Write("ReportMode.xml", "<?xml version=\"1.0\"?>\n<a b=\"1\"/>\n");
  EXPECT_EQ(GetPrivateProfileString("a", "b", "d", buf, sizeof buf, xml.c_str()), 1u);
  EXPECT_STREQ(buf, "d");
}

TEST(PrivateProfile, WritesCreateReplaceAndDelete) {
  TempFolder dir;
  const std::string ini = dir / "new.ini";
  ASSERT_TRUE(WritePrivateProfileString("Param", "HWnd", "100", ini.c_str()));
  ASSERT_TRUE(WritePrivateProfileString("Param", "RPTImageWidth", "640", ini.c_str()));
  ASSERT_TRUE(WritePrivateProfileString("PARAM", "hwnd", "200", ini.c_str()));  // replaces, keeps spelling
  ASSERT_TRUE(WritePrivateProfileString("Second", "名称", "影像", ini.c_str()));
  ASSERT_TRUE(WritePrivateProfileString(nullptr, nullptr, nullptr, ini.c_str()));  // flush
  EXPECT_EQ(suitetest::ReadFile(ini),
            "[Param]\r\nHWnd=200\r\nRPTImageWidth=640\r\n[Second]\r\n名称=影像\r\n");
  // A null value deletes the key, and a null key, as in the next call, deletes the whole section.
  ASSERT_TRUE(WritePrivateProfileString("Param", "HWnd", nullptr, ini.c_str()));
  ASSERT_TRUE(WritePrivateProfileString("Second", nullptr, nullptr, ini.c_str()));
  ASSERT_TRUE(base::FlushProfileWrites());
  EXPECT_EQ(suitetest::ReadFile(ini), "[Param]\r\nRPTImageWidth=640\r\n");
  // The entries are separated by NULs, and the literal's own NUL supplies the second one that ends
  // the list. The new list replaces the section, so RPTImageWidth is gone afterwards.
  ASSERT_TRUE(WritePrivateProfileSection("Param", "a=1\0b=2\0", ini.c_str()));
  EXPECT_EQ((int)GetPrivateProfileInt("Param", "b", 0, ini.c_str()), 2);
  EXPECT_EQ((int)GetPrivateProfileInt("Param", "RPTImageWidth", 0, ini.c_str()), 0);
  // A folder that does not exist is not created.
  EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", (dir / "no/x.ini").c_str()));
  // Deleting from a missing file creates nothing.
  EXPECT_TRUE(WritePrivateProfileString("S", "k", nullptr, (dir / "ghost.ini").c_str()));
  ASSERT_TRUE(base::FlushProfileWrites());
  EXPECT_EQ(suitetest::ReadFile(dir / "ghost.ini"), "");
}

TEST(PrivateProfile, LineFeedFilesKeepTheirLineEnds) {
  TempFolder dir;
  const std::string ini = dir.Write("lf.ini", "[A]\nx=1\n\n[B]\ny=2\n");
  // The new key goes after the last key of its section and before the blank line, and takes the
  // file's plain line feed.
  ASSERT_TRUE(WritePrivateProfileString("A", "z", "3", ini.c_str()));
  ASSERT_TRUE(base::FlushProfileWrites());
  EXPECT_EQ(suitetest::ReadFile(ini), "[A]\nx=1\nz=3\n\n[B]\ny=2\n");
}

TEST(PrivateProfile, BareNamesLiveInTheWindowsFolder) {
  TempFolder dir;
  // This variable says where the Windows folder is. It is removed at the end so that it does not
  // reach other tests.
  setenv("SUITE_WINDOWS_DIR", dir.path().c_str(), 1);
  ASSERT_TRUE(WritePrivateProfileString("S", "k", "v", "clinic.ini"));
  ASSERT_TRUE(base::FlushProfileWrites());
  EXPECT_EQ(suitetest::ReadFile(dir / "clinic.ini"), "[S]\r\nk=v\r\n");
  unsetenv("SUITE_WINDOWS_DIR");
}

// The structure starts as zeros, which is what comes back when the path cannot be read.
struct stat StatOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st;
}

// A file replaced by renaming has another inode, and one written in place has another time or
// size, so equality on all of them means the file was left alone.
bool SameVersion(const struct stat& a, const struct stat& b) {
  return a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Many changes reach the file as one replacement, at the flush; reads see them before.
TEST(PrivateProfile, ChangeSetIsWrittenOnce) {
  TempFolder dir;
  const std::string ini = dir.Write("set.ini", "[Keep]\r\nold=1\r\n");
  const struct stat before = StatOf(ini);
  for (int i = 0; i < 150; ++i) {
    const std::string key = "k" + std::to_string(i);
    ASSERT_TRUE(WritePrivateProfileString("Start", key.c_str(), std::to_string(i).c_str(), ini.c_str()));
  }
  EXPECT_EQ(149u, GetPrivateProfileInt("Start", "k149", 0, ini.c_str())) << "the process sees its changes";
  EXPECT_TRUE(base::ProfileWritesPending());
  EXPECT_TRUE(SameVersion(before, StatOf(ini))) << "the file is not touched before the flush";
  ASSERT_TRUE(base::FlushProfileWrites());
  EXPECT_FALSE(base::ProfileWritesPending());
  const std::string text = suitetest::ReadFile(ini);
  // Position 0 means the file starts with this text: the old section is untouched and the new one
  // follows it, with keys in the order they were written.
  EXPECT_EQ(0u, text.find("[Keep]\r\nold=1\r\n[Start]\r\nk0=0\r\n"));
  EXPECT_NE(std::string::npos, text.find("k149=149\r\n"));
  // Writing what is already there changes nothing, so nothing is written.
  const struct stat flushed = StatOf(ini);
  ASSERT_TRUE(WritePrivateProfileString("Start", "k3", "3", ini.c_str()));
  // Names ignore case, so this matches old=1 and changes nothing.
  ASSERT_TRUE(WritePrivateProfileString("Keep", "OLD", "1", ini.c_str()));
  EXPECT_FALSE(base::ProfileWritesPending());
  ASSERT_TRUE(base::FlushProfileWrites());
  EXPECT_TRUE(SameVersion(flushed, StatOf(ini)));
}

// Another process replaced the file while changes were pending: reads see its version with the
// pending changes on top, and so does the file after the flush.
TEST(PrivateProfile, ChangesGoOnTopOfAFileReplacedMeanwhile) {
  TempFolder dir;
  const std::string ini = dir.Write("shared.ini", "[A]\r\nx=1\r\n");
  ASSERT_TRUE(WritePrivateProfileString("A", "mine", "2", ini.c_str()));
  const std::string other = dir.Write("other.tmp", "[A]\r\nx=9\r\ntheirs=3\r\n");
  // Renaming over the file gives the path a new file, as a second process saving its own version
  // would.
  ASSERT_EQ(0, rename(other.c_str(), ini.c_str()));
  EXPECT_EQ(9u, GetPrivateProfileInt("A", "x", 0, ini.c_str()));
  EXPECT_EQ(2u, GetPrivateProfileInt("A", "mine", 0, ini.c_str()));
  ASSERT_TRUE(base::FlushProfileWrites());
  // The other version's x=9 and theirs=3 are kept, and the pending key is added after them.
  EXPECT_EQ("[A]\r\nx=9\r\ntheirs=3\r\nmine=2\r\n", suitetest::ReadFile(ini));
}

// Whatever else the process does with the file, or with its folder, comes after its changes:
// a copy holds them, and a folder moved away takes them along.
TEST(PrivateProfile, OtherUsesOfTheFileSeeThePendingChanges) {
  TempFolder dir;
  const std::string ini = dir.Write("used.ini", "[A]\r\nx=1\r\n");
  ASSERT_TRUE(WritePrivateProfileString("A", "y", "2", ini.c_str()));
  // No flush is called here: the copy itself has to bring the pending change to the file first.
  ASSERT_TRUE(CopyFile(ini.c_str(), (dir / "copy.ini").c_str(), FALSE));
  EXPECT_EQ("[A]\r\nx=1\r\ny=2\r\n", suitetest::ReadFile(dir / "copy.ini"));

  ASSERT_EQ(0, mkdir((dir / "sub").c_str(), 0700));
  ASSERT_TRUE(WritePrivateProfileString("B", "z", "3", (dir / "sub/inner.ini").c_str()));
  // The change belongs to a path inside the folder. It has to be written before the move, since
  // that path no longer exists afterwards.
  ASSERT_TRUE(MoveFile((dir / "sub").c_str(), (dir / "moved").c_str()));
  EXPECT_EQ("[B]\r\nz=3\r\n", suitetest::ReadFile(dir / "moved/inner.ini"));
  EXPECT_FALSE(base::ProfileWritesPending());
}

// A process that ends normally writes what it changed; a program it starts sees the changes.
TEST(PrivateProfile, PendingChangesReachTheFileAtExitAndBeforeAProgramStarts) {
  TempFolder dir;
  const std::string ini = dir / "exit.ini";
  // The writes happen in a child process so that a real exit can be observed. std::exit runs the
  // exit handlers, which _exit would skip, and the parent waits for the end before reading.
  const pid_t child = fork();
  if (child == 0) {
    WritePrivateProfileString("Exit", "a", "1", ini.c_str());
    WritePrivateProfileString("Exit", "b", "2", ini.c_str());
    std::exit(0);
  }
  int status = -1;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_EQ("[Exit]\r\na=1\r\nb=2\r\n", suitetest::ReadFile(ini));

  ASSERT_TRUE(WritePrivateProfileString("Exit", "c", "3", ini.c_str()));
  DWORD pid = 0;
  // The started shell copies the file as it finds it, so the .seen file shows whether the pending
  // c=3 was written before the program began.
  HANDLE cat = base::StartProcess({"/bin/sh", "-c", "cat '" + ini + "' > '" + ini + ".seen'"}, nullptr, &pid);
  ASSERT_NE(cat, nullptr);
  WaitForSingleObject(cat, INFINITE);
  CloseHandle(cat);
  EXPECT_EQ("[Exit]\r\na=1\r\nb=2\r\nc=3\r\n", suitetest::ReadFile(ini + ".seen"));
}

TEST(AppProfile, PerUserFileUnderCompanyFolder) {
  TempFolder dir;
  // Points the settings at the temporary folder, so that the test leaves the user's own files
  // alone.
  setenv("SUITE_PROFILE_DIR", dir.path().c_str(), 1);
  base::AppProfile profile("LemSoft", "Quire");
  EXPECT_EQ(profile.FilePath(), dir / "LemSoft/Quire.ini");
  base::SetCurrentAppProfile(&profile);
  EXPECT_EQ((int)base::GetProfileInt("HTM", "HideBtnWidth", 5), 5);
  // The value is stored as text, so the minus sign has to survive. The result is cast because it
  // is compared as a signed number.
  EXPECT_TRUE(base::WriteProfileInt("HTM", "HideBtnWidth", -7));
  EXPECT_EQ((int)base::GetProfileInt("HTM", "HideBtnWidth", 5), -7);
  EXPECT_TRUE(base::WriteProfileString("Template", "WindowPos", "(1,2,3,4)"));
  EXPECT_EQ(base::GetProfileString("template", "windowpos"), "(1,2,3,4)");
  // Bytes such as 0x00 could not stand in a line of text as they are, so they have to come back
  // through an encoding.
  BYTE bytes[] = {0x00, 0xFF, 0x10, 0xAB};
  EXPECT_TRUE(base::WriteProfileBinary("Bin", "Data", bytes, sizeof bytes));
  LPBYTE back = nullptr;
  UINT n = 0;
  ASSERT_TRUE(base::GetProfileBinary("Bin", "Data", &back, &n));
  ASSERT_EQ(n, 4u);
  EXPECT_EQ(memcmp(back, bytes, 4), 0);
  // The buffer was allocated for the caller, who frees it with delete[].
  delete[] back;
  EXPECT_FALSE(base::GetProfileBinary("Bin", "None", &back, &n));
  // The current profile is held by pointer to a local object, so it is taken away before that
  // object goes.
  base::SetCurrentAppProfile(nullptr);
  // Without an application object the defaults come back and nothing is written.
  EXPECT_EQ((int)base::GetProfileInt("HTM", "HideBtnWidth", 5), 5);
  EXPECT_FALSE(base::WriteProfileInt("HTM", "HideBtnWidth", 1));
  unsetenv("SUITE_PROFILE_DIR");
}

}  // namespace
