/*
 * Runs Windows-style path, file, search and handle functions on a real POSIX file system, mostly
 * in temporary folders, and checks them against literal results, plain system calls and other
 * programs. Paths in Windows form are mapped first: backslashes become slashes, drive and share
 * prefixes follow the configured roots, and a missing name is looked up again ignoring case. On
 * top of that, names convert between GBK in the program and UTF-8 on disk. The roots and the
 * working folder outlast a single test, so tests that change them put them back.
 */
#include <base/Clock.h>
#include <base/Environment.h>
#include <base/Error.h>
#include <base/File.h>
#include <base/FileHandle.h>
#include <base/FileFind.h>
#include <base/FileSystem.h>
#include <base/Path.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include <testing/Command.h>
#include <testing/Files.h>
#include <testing/TempFolder.h>

using suitetest::TempFolder;

namespace {

// Resets both roots after each test, also after a failed assertion, because a root left set would
// change how later tests map their paths.
class PathMapping : public ::testing::Test {
 protected:
  void TearDown() override {
    base::SetDriveRoot("");
    base::SetSharesRoot("");
  }
};

TEST_F(PathMapping, Table) {
  base::SetSharesRoot("/srv/shares");
  // With an empty drive root the letter is dropped; with "/drives" it becomes a lower-case folder,
  // so "D:\data" gives "/drives/d/data". "E:rel\x" is taken from the drive's top, as if a
  // backslash followed the colon. A doubled backslash names a share only at the start; inside a
  // path it collapses to one slash.
  struct Case {
    const char* driveRoot;
    const char* in;
    const char* out;
  } cases[] = {
      {"", "C:\\Program Files\\Scrivo\\Scrivo.ini", "/Program Files/Scrivo/Scrivo.ini"},
      {"", "D:/data/a.dcm", "/data/a.dcm"},
      {"/drives", "D:\\data\\a.dcm", "/drives/d/data/a.dcm"},
      {"/drives", "c:\\", "/drives/c"},
      {"/drives", "E:rel\\x", "/drives/e/rel/x"},
      {"", "\\\\pacs\\images\\2026\\1.dcm", "/srv/shares/pacs/images/2026/1.dcm"},
      {"", ".\\Codex.dll", "./Codex.dll"},
      {"", "Log\\\\Scrivo.log", "Log/Scrivo.log"},
      {"", "/tmp/already/posix", "/tmp/already/posix"},
      {"", "\\rooted\\x", "/rooted/x"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    // The root stays set from the previous row, so every row sets its own, the empty one included.
    base::SetDriveRoot(c.driveRoot);
    EXPECT_EQ(base::MapPath(c.in), c.out) << c.in;
  }
}

TEST_F(PathMapping, MissingNamesResolveIgnoringCase) {
  TempFolder dir;
  mkdir((dir / "Report").c_str(), 0777);
  dir.Write("Report/Scrivo.INI", "x");
  // Components are matched one after the other: "report" finds Report, and "scrivo.ini" is then
  // searched inside it.
  EXPECT_EQ(base::MapPath(dir.path() + "\\report\\scrivo.ini"), dir / "Report/Scrivo.INI");
  // A name missing in every spelling keeps the caller's spelling.
  EXPECT_EQ(base::MapPath(dir.path() + "\\REPORT\\New\\A.txt"), dir / "Report/New/A.txt");
  EXPECT_TRUE(PathFileExists((dir.path() + "\\REPORT\\SCRIVO.ini").c_str()));
}

TEST_F(PathMapping, ListingCacheReadsEachFolderOnce) {
  TempFolder dir;
  mkdir((dir / "Study").c_str(), 0777);
  dir.Write("Study/IM1.DCM", "x");
  dir.Write("Study/Info.xml", "x");
  base::FolderListingCache cache;
  const std::string study = dir.path() + "\\study\\";
  // The same spellings as without the cache, and each folder read once for all of them.
  for (const char* name : {"im1.dcm", "INFO.XML", "Info.xml", "new.txt", "IM1.DCM"})
    EXPECT_EQ(base::MapPath((study + name).c_str(), &cache), base::MapPath(study + name)) << name;
  // None of these thousand names exists, so each one needs the listing of Study to rule out
  // another spelling. The count below stays at 2 only if that listing is kept.
  for (int i = 0; i < 1000; ++i) base::MapPath((study + "IM" + std::to_string(i) + ".new").c_str(), &cache);
  EXPECT_EQ(2u, cache.ListingsRead()) << "the temporary folder and Study";
  EXPECT_EQ(dir / "Study/IM1.DCM", base::MapPath((study + "im1.dcm").c_str(), &cache));

  // A file made while the cache is kept is found in another case once it is told.
  dir.Write("Study/Made.txt", "x");
  EXPECT_EQ(dir / "Study/MADE.TXT", base::MapPath((study + "MADE.TXT").c_str(), &cache)) << "not seen yet";
  // Add takes the full path in its spelling on disk; the kept listing predates the file, which is
  // why the lookup above returned the caller's spelling.
  cache.Add(dir / "Study/Made.txt");
  EXPECT_EQ(dir / "Study/Made.txt", base::MapPath((study + "MADE.TXT").c_str(), &cache));
  // An empty result means that no entry matches in any case. The next line shows that a trailing
  // slash on the folder makes no difference.
  EXPECT_EQ("", cache.Find(dir / "Study", "other.txt"));
  EXPECT_EQ("Info.xml", cache.Find(dir / "Study/", "info.XML"));
  // Dropping the listings makes the next Find read the folder again.
  cache.Clear();
  EXPECT_EQ("Made.txt", cache.Find(dir / "Study", "made.TXT"));
}

// The check looks at the path that is opened: separators of either kind, GBK bytes that look
// like separators after a lead byte, links and ".." after them all count as the kernel counts them.
TEST(PathInsideFolder, NamesThatLeaveTheFolderAreRefused) {
  TempFolder dir;
  ASSERT_EQ(0, mkdir((dir / "study").c_str(), 0700));
  ASSERT_EQ(0, mkdir((dir / "study/sub").c_str(), 0700));
  ASSERT_EQ(0, mkdir((dir / "outside").c_str(), 0700));
  ASSERT_EQ(0, symlink((dir / "outside").c_str(), (dir / "study/out").c_str()));
  // The target is relative to the link's own folder, so study/sub/loop leads back to study/sub,
  // and "sub/loop/loop/a.dcm" still ends inside.
  ASSERT_EQ(0, symlink("../sub", (dir / "study/sub/loop").c_str()));
  const CString study = (dir / "study").c_str();
  // Folders that do not exist yet count as written, so a path can be checked before its folders
  // are made: "new/deeper/a.dcm" is inside, while "new/../../a.dcm" climbs from new to study and
  // then out of it. The empty name stands for the folder itself and is refused.
  struct Case {
    const char* name;
    bool inside;
  } cases[] = {
      {"a.dcm", true},
      {"sub\\a.dcm", true},
      {"sub/../a.dcm", true},
      {"./sub/./a.dcm", true},
      {"new/deeper/a.dcm", true},
      {"sub/loop/loop/a.dcm", true},
      {"..", false},
      {"../study2/a.dcm", false},
      {"..\\outside\\a.dcm", false},
      {"sub/../../a.dcm", false},
      {"out/a.dcm", false},            // a link out of the folder
      {"out/../a.dcm", false},         // ".." after a link goes to the parent of its target
      {"\xb6\\..\\..\\a.dcm", false},  // the "\\" after a lead byte still separates on disk
      {"..\xb6/../../a.dcm", false},
      {"new/../../a.dcm", false},
      {"", false},
  };
  for (const Case& c : cases) {
    CString path = study + "/" + c.name;
    EXPECT_EQ(c.inside, base::PathInsideFolder(study, path)) << c.name;
    // JoinInside has to agree with PathInsideFolder on every row; its refusal is an empty string.
    EXPECT_EQ(c.inside, !base::JoinInside(study, c.name).empty()) << c.name;
  }
  EXPECT_FALSE(base::PathInsideFolder(study, study)) << "the folder itself is not below it";
  EXPECT_FALSE(base::PathInsideFolder(study, (dir / "study2/a.dcm").c_str()))
      << "a sibling sharing the prefix";
  // Merely appended, "/etc/passwd" would land below the study folder, so names with a root, share
  // or drive of their own are refused for their form.
  for (const char* absolute : {"/etc/passwd", "\\\\host\\share\\a", "C:\\a.dcm", "\\a.dcm"})
    EXPECT_TRUE(base::JoinInside(study, absolute).empty()) << absolute;
  EXPECT_EQ(dir / "study/sub/a.dcm", base::JoinInside(study, "SUB\\a.dcm"))
      << "mapped as the file functions map it";
}

// A file that is written without following a link at its own name: only the folders above it
// are resolved.
TEST(PathInsideFolder, FilesMadeWithoutFollowingTheirOwnLink) {
  TempFolder dir;
  ASSERT_EQ(0, mkdir((dir / "cache").c_str(), 0700));
  ASSERT_EQ(0, mkdir((dir / "outside").c_str(), 0700));
  // The target outside/x.dcm does not exist, so this link dangles; following it must still count
  // as leaving the folder.
  ASSERT_EQ(0, symlink((dir / "outside/x.dcm").c_str(), (dir / "cache/planted.dcm").c_str()));
  ASSERT_EQ(0, symlink((dir / "outside").c_str(), (dir / "cache/out").c_str()));
  const CString cache = (dir / "cache").c_str();
  // The two functions differ only in the last component. "out" is a link standing in the cache, so
  // it passes as a file to be replaced but fails once followed. A last component of "." or ".."
  // names a folder, not a file, and is refused by both, also when it follows a lead byte and a
  // backslash.
  struct Case {
    const char* name;
    bool file, path;  // FileInsideFolder, PathInsideFolder
  } cases[] = {
      {"a.dcm", true, true},       {"planted.dcm", true, false},  // the writer replaces the link
      {"out/x.dcm", false, false},                                // a folder above it leads out
      {"out", true, false},        {"sub/..", false, false},
      {"..", false, false},        {".", false, false},
      {"\xb6\\..", false, false},  {"\xb6\\..\\..\\outside\\x.dcm", false, false},
  };
  for (const Case& c : cases) {
    const CString path = cache + "\\" + c.name;
    EXPECT_EQ(c.file, base::FileInsideFolder(cache, path)) << c.name;
    EXPECT_EQ(c.path, base::PathInsideFolder(cache, path)) << c.name;
  }
  EXPECT_FALSE(base::FileInsideFolder(cache, "")) << "no path";
  EXPECT_FALSE(base::FileInsideFolder("", cache + "\\a.dcm")) << "no folder";
}

TEST(PathInsideFolder, RelativePathsAndLinkLoops) {
  TempFolder dir;
  ASSERT_EQ(0, mkdir((dir / "in").c_str(), 0700));
  // The links a and b point at each other, so no path through either can be resolved.
  ASSERT_EQ(0, symlink("a", (dir / "in/b").c_str()));
  ASSERT_EQ(0, symlink("b", (dir / "in/a").c_str()));
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  // The working folder belongs to the whole process. The checks that follow are EXPECT, not
  // ASSERT, so a failing one still reaches the chdir that restores it.
  ASSERT_EQ(0, chdir(dir.path().c_str()));
  EXPECT_TRUE(base::PathInsideFolder("in", "in/x"));
  EXPECT_TRUE(base::PathInsideFolder((dir / "in").c_str(), "in/x")) << "relative to the working folder";
  EXPECT_FALSE(base::PathInsideFolder("in", "x"));
  EXPECT_FALSE(base::PathInsideFolder("in", "in/a/x")) << "a loop of links resolves to nothing";
  ASSERT_EQ(0, chdir(cwd));
}

TEST(Wildcard, Table) {
  // Windows rules, not shell rules: "*.*" also matches a name without a dot, and "report.*"
  // matches plain "report". Case is ignored, and the pattern must cover the whole name, so "*.dcm"
  // rejects "a.dcmx".
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "noext", true},
      {"*.dcm", "A.DCM", true},
      {"*.dcm", "a.dcmx", false},
      {"a?c.txt", "abc.txt", true},
      {"a?c.txt", "ac.txt", false},
      {"*abc*", "xxabcxx", true},
      {"img*.jp*g", "IMG01.jpeg", true},
      {"report.*", "report", true},
      {"*", ".", true},
      {"exact.txt", "EXACT.TXT", true},
      {"exact.txt", "exact.txt2", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(base::MatchWildcard(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(PathHelpers, SplitAndJoin) {
  EXPECT_STREQ(PathFindFileName("C:\\a\\b.txt"), "b.txt");
  EXPECT_STREQ(PathFindFileName("/x/y"), "y");
  // The dot belongs to the folder a.b, so the file has no extension. In the next line only the
  // last dot counts.
  EXPECT_STREQ(PathFindExtension("C:\\a.b\\c"), "");
  EXPECT_STREQ(PathFindExtension("c.tar.gz"), ".gz");
  char p[MAX_PATH] = "C:\\a\\b.txt";
  EXPECT_TRUE(PathRemoveFileSpec(p));
  EXPECT_STREQ(p, "C:\\a");
  // The second call stops at the root and keeps its backslash, since "C:" alone would mean the
  // current folder of that drive.
  EXPECT_TRUE(PathRemoveFileSpec(p));
  EXPECT_STREQ(p, "C:\\");
  // The leading backslash of the added part does not double the separator.
  EXPECT_TRUE(PathAppend(p, "\\d"));
  EXPECT_STREQ(p, "C:\\d");
  EXPECT_TRUE(PathIsRelative("a\\b"));
  EXPECT_FALSE(PathIsRelative("\\\\h\\s"));
  // A drive prefix makes the path count as not relative, even with no backslash after it.
  EXPECT_FALSE(PathIsRelative("D:x"));
}

TEST(CFile, WriteSeekReadAndLength) {
  TempFolder dir;
  const std::string name = dir / "data.bin";
  {
    CFile f;
    ASSERT_TRUE(f.Open(name.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary));
    f.Write("0123456789", 10);
    EXPECT_EQ(f.GetLength(), 10u);
    // Cuts the content to "012345"; the "ab" written at the new end makes it eight bytes long.
    f.SetLength(6);
    EXPECT_EQ(f.SeekToEnd(), 6u);
    f.Write("ab", 2);
    f.Close();
  }
  // Create plus no-truncate keeps the content, as the partial downloads need.
  CFile f(name.c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite | CFile::typeBinary);
  EXPECT_EQ(f.GetLength(), 8u);
  // Three back from the end of eight bytes is offset 5, so the read asks for 16 bytes and gets
  // only "5ab".
  EXPECT_EQ(f.Seek(-3, CFile::end), 5u);
  char buf[16] = {};
  EXPECT_EQ(f.Read(buf, sizeof buf), 3u);
  EXPECT_STREQ(buf, "5ab");
  // At the end of the file Read returns 0 instead of throwing, and the position stays at 8.
  EXPECT_EQ(f.Read(buf, sizeof buf), 0u);
  EXPECT_EQ(f.GetPosition(), 8u);
  EXPECT_EQ(f.GetFileName(), "data.bin");
  EXPECT_EQ(f.GetFileTitle(), "data");
}

TEST(CFile, LargeOffsetsAreSixtyFourBit) {
  TempFolder dir;
  CFile f;
  ASSERT_TRUE(f.Open((dir / "sparse").c_str(), CFile::modeCreate | CFile::modeReadWrite));
  const ULONGLONG big = 5ull << 30;  // 5 GiB, sparse
  // 5 GiB is 5368709120, more than the 4294967295 an unsigned 32-bit offset can hold, so a
  // narrowing in SetLength, GetLength or Seek would show. Extending the file this way writes no
  // data.
  f.SetLength(big);
  EXPECT_EQ(f.GetLength(), big);
  EXPECT_EQ(f.Seek((LONGLONG)big - 1, CFile::begin), big - 1);
}

TEST(CFile, FailuresAreReportedNotThrownByOpen) {
  TempFolder dir;
  CFile f;
  CFileException e;
  EXPECT_FALSE(f.Open((dir / "missing.txt").c_str(), CFile::modeRead, &e));
  EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  // POSIX lets a folder be opened for reading, so Open has to detect this case and refuse it.
  EXPECT_FALSE(f.Open(dir.path().c_str(), CFile::modeRead, &e));  // a folder
  EXPECT_EQ(e.m_cause, CFileException::accessDenied);
  char msg[256];
  EXPECT_TRUE(e.GetErrorMessage(msg, sizeof msg));
  EXPECT_NE(strstr(msg, dir.path().c_str()), nullptr);

  bool thrown = false;
  try {
    // A constructor cannot return FALSE, so it throws a pointer to an exception. The catching code
    // owns that object and must call Delete on it.
    CFile g((dir / "none").c_str(), CFile::modeRead);
  } catch (CFileException* ex) {
    thrown = ex->m_cause == CFileException::fileNotFound;
    ex->Delete();
  }
  EXPECT_TRUE(thrown);
  thrown = false;
  CFile closed;
  try {
    char b[4];
    // Reading a file that was never opened throws; a return of 0 would look like the end of a
    // file.
    closed.Read(b, 4);
  } catch (CFileException* ex) {
    thrown = true;
    ex->Delete();
  }
  EXPECT_TRUE(thrown);
}

TEST(CStdioFile, TextModeDropsCarriageReturnsBeforeLineFeeds) {
  TempFolder dir;
  // Holds both line endings, an empty line, a lone carriage return and a last line without an
  // ending.
  const std::string name = dir.Write("lines.txt", "first\r\nsecond\n\r\nlast\rpart");
  CStdioFile f;
  ASSERT_TRUE(f.Open(name.c_str(), CFile::modeRead | CFile::typeText));
  std::vector<std::string> lines;
  // ReadString returns false only when nothing is left: the empty third line and the unfinished
  // last one still count as lines.
  CString line;
  while (f.ReadString(line)) lines.push_back(line.GetString());
  EXPECT_EQ(lines, (std::vector<std::string>{"first", "second", "", "last\rpart"}));
  f.Close();

  CStdioFile bin;
  ASSERT_TRUE(bin.Open(name.c_str(), CFile::modeRead | CFile::typeBinary));
  ASSERT_TRUE(bin.ReadString(line));
  // Binary mode keeps the carriage return and removes only the line feed.
  EXPECT_EQ(line, "first\r");
  char buf[4];
  EXPECT_STREQ(bin.ReadString(buf, sizeof buf), "sec");  // cut at maxLen - 1
}

TEST(CStdioFile, WriteStringThenReadBack) {
  TempFolder dir;
  const std::string name = dir / "out.txt";
  {
    CStdioFile f(name.c_str(), CFile::modeCreate | CFile::modeWrite);
    f.WriteString("报告\n");
    f.WriteString("line 2\n");
    EXPECT_EQ(f.GetLength(), 12u);
  }
  EXPECT_EQ(suitetest::ReadFile(name), "报告\nline 2\n");
}

TEST(FileSystem, CopyMoveDeleteRules) {
  TempFolder dir;
  const std::string a = dir.Write("a.txt", "alpha"), b = dir / "b.txt", c = dir / "c.txt";
  // TRUE as the last argument refuses an existing target, which is why the same call fails the
  // second time and FALSE lets it pass.
  EXPECT_TRUE(CopyFile(a.c_str(), b.c_str(), TRUE));
  EXPECT_FALSE(CopyFile(a.c_str(), b.c_str(), TRUE));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_EXISTS);
  EXPECT_TRUE(CopyFile(a.c_str(), b.c_str(), FALSE));
  EXPECT_FALSE(CopyFile(a.c_str(), a.c_str(), FALSE));  // never truncates the source
  EXPECT_EQ(suitetest::ReadFile(a), "alpha");
  EXPECT_FALSE(MoveFile(a.c_str(), b.c_str()));  // the target exists
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(MoveFile(a.c_str(), c.c_str()));
  EXPECT_EQ(GetFileAttributes(a.c_str()), INVALID_FILE_ATTRIBUTES);
  // Unlike MoveFile above, this call may replace b.txt, because the flag asks for it.
  EXPECT_TRUE(MoveFileEx(c.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING));

  EXPECT_TRUE(SetFileAttributes(b.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(GetFileAttributes(b.c_str()) & FILE_ATTRIBUTE_READONLY);
  // On POSIX, deleting depends on the rights of the folder and not of the file, so DeleteFile has
  // to check the read-only state itself.
  EXPECT_FALSE(DeleteFile(b.c_str()));  // read-only files stay, as on Windows
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  // Setting attributes without FILE_ATTRIBUTE_READONLY clears the read-only state, and the file
  // can then be deleted.
  EXPECT_TRUE(SetFileAttributes(b.c_str(), FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_TRUE(DeleteFile(b.c_str()));
  EXPECT_FALSE(DeleteFile(b.c_str()));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
}

TEST(FileSystem, FoldersAndBuffers) {
  TempFolder dir;
  const std::string sub = dir / "sub", deep = dir / "none/deeper";
  EXPECT_TRUE(CreateDirectory(sub.c_str(), nullptr));
  EXPECT_FALSE(CreateDirectory(sub.c_str(), nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
  // Only one level is created at a time. A missing parent gives ERROR_PATH_NOT_FOUND, distinct
  // from the error for a folder that already exists.
  EXPECT_FALSE(CreateDirectory(deep.c_str(), nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(GetFileAttributes(sub.c_str()) & FILE_ATTRIBUTE_DIRECTORY, (DWORD)FILE_ATTRIBUTE_DIRECTORY);
  dir.Write("sub/f", "x");
  EXPECT_FALSE(RemoveDirectory(sub.c_str()));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_DIR_NOT_EMPTY);
  EXPECT_EQ(_access((sub + "/f").c_str(), 0), 0);
  EXPECT_EQ(_access((sub + "/g").c_str(), 0), -1);

  char small[2];
  // Too small a buffer returns the size needed including the terminating zero; a large enough one
  // returns the length without it, hence need - 1.
  const DWORD need = GetTempPath(sizeof small, small);
  std::vector<char> buf(need);
  EXPECT_EQ(GetTempPath(need, buf.data()), need - 1);
  // The terminating zero sits at need - 1, so this is the last character; the folder text ends
  // with a slash.
  EXPECT_EQ(buf[need - 2], '/');
}

TEST(FileFind, WildcardsInNameOrder) {
  TempFolder dir;
  dir.Write("b.DCM", "12345");
  dir.Write("a.dcm", "1");
  dir.Write("c.txt", "");
  mkdir((dir / "Sub.dcm").c_str(), 0777);
  CFileFind ff;
  BOOL more = ff.FindFile((dir.path() + "\\*.dcm").c_str());
  ASSERT_TRUE(more);
  std::vector<std::string> names;
  // FindFile only prepares the search. FindNextFile steps to an entry and returns whether another
  // follows, so the entry must be handled after the call even when it returns FALSE, or the last
  // one would be lost.
  while (more) {
    more = ff.FindNextFile();
    names.push_back(ff.GetFileName().GetString());
    if (ff.GetFileName() == "b.DCM") {
      EXPECT_EQ(ff.GetLength(), 5u);
      // The path keeps the backslash from the caller's pattern instead of the mapped form.
      EXPECT_EQ(ff.GetFilePath(), CString(dir.path() + "\\b.DCM"));
      EXPECT_EQ(ff.GetFileTitle(), "b");
    }
    if (ff.GetFileName() == "Sub.dcm") {
      EXPECT_TRUE(ff.IsDirectory());
    }
  }
  // The order ignores case; by byte value "Sub.dcm" would come before "a.dcm".
  EXPECT_EQ(names, (std::vector<std::string>{"a.dcm", "b.DCM", "Sub.dcm"}));

  // "*.*" lists everything, dots included.
  ASSERT_TRUE(ff.FindFile((dir.path() + "/*.*").c_str()));
  int dots = 0, count = 0;
  for (BOOL m = TRUE; m;) {
    m = ff.FindNextFile();
    ++count;
    if (ff.IsDots()) ++dots;
  }
  EXPECT_EQ(dots, 2);
  // Three files, one folder and the two dot entries.
  EXPECT_EQ(count, 6);
  EXPECT_FALSE(ff.FindFile((dir.path() + "/*.none").c_str()));
  EXPECT_FALSE(ff.FindFile((dir.path() + "/nofolder/*.*").c_str()));
}

TEST(FileFind, Win32Walk) {
  TempFolder dir;
  dir.Write("one.txt", "1");
  dir.Write("two.txt", "22");
  WIN32_FIND_DATA data;
  // Already delivers the first entry, unlike CFileFind::FindFile, so only later ones come from
  // FindNextFile.
  HANDLE h = FindFirstFile((dir.path() + "/*.txt").c_str(), &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(data.cFileName, "one.txt");
  ASSERT_TRUE(FindNextFile(h, &data));
  EXPECT_STREQ(data.cFileName, "two.txt");
  EXPECT_EQ(data.nFileSizeLow, 2u);
  EXPECT_FALSE(FindNextFile(h, &data));
  // This code tells the normal end of a listing from a real failure.
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_MORE_FILES);
  EXPECT_TRUE(FindClose(h));
  EXPECT_EQ(FindFirstFile((dir.path() + "/*.x").c_str(), &data), INVALID_HANDLE_VALUE);
}

// ---- file names: the system's GBK texts, this file system's UTF-8 names ----

const std::string kNameGbk = "\xD6\xD0\xCE\xC4\xC3\xFB";               // 中文名
// Written as byte escapes, so the names do not depend on the encoding of the source. The three
// characters take six bytes in GBK and nine in UTF-8.
const std::string kNameUtf8 = "\xE4\xB8\xAD\xE6\x96\x87\xE5\x90\x8D";  // the same in UTF-8
const std::string kFolderGbk = "\xB1\xA8\xB8\xE6";                     // 报告
const std::string kFolderUtf8 = "\xE6\x8A\xA5\xE5\x91\x8A";

// Sets a UTF-8 locale for the command alone, whatever locale the tests themselves run in.
std::string Utf8Shell(const std::string& command, int* status = nullptr) {
  return suitetest::CommandOutput("LC_ALL=C.UTF-8 " + command, status);
}

// What CFile reads of a file given by the system's path (at most 64 bytes); "-" when it does not
// open.
std::string CFileText(const std::string& path) {
  CFile f;
  if (!f.Open(path.c_str(), CFile::modeRead)) return "-";
  char text[64] = {};
  const UINT n = f.Read(text, sizeof text);
  f.Close();
  return std::string(text, n);
}

// The first name FindFirstFile gives for the pattern; "-" when it finds none.
std::string FirstFound(const std::string& pattern) {
  // The structure belongs to this function, so the name in it stays valid after the handle is
  // closed.
  WIN32_FIND_DATA data;
  HANDLE h = FindFirstFile(pattern.c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return "-";
  FindClose(h);
  return data.cFileName;
}

TEST(FileNames, EachComponentConvertsOnItsOwn) {
  // The rows below expect a conversion, so the test stops here if names on disk are not UTF-8.
  ASSERT_TRUE(base::FileNamesAreUtf8()) << "the test runs in a UTF-8 locale";
  struct Case {
    std::string gbk, disk;
  } cases[] = {
      {"plain/ascii.txt", "plain/ascii.txt"},
      {kFolderGbk + "/" + kNameGbk + ".txt", kFolderUtf8 + "/" + kNameUtf8 + ".txt"},
      {"/abs/" + kNameGbk, "/abs/" + kNameUtf8},
      {"\xB6/" + kNameGbk, "\xB6/" + kNameUtf8},  // a lone lead byte is no GBK: kept
  };
  // Each row is checked in both directions, so a name must survive the trip to disk and back.
  for (const Case& c : cases) {
    EXPECT_EQ(c.disk, base::NameToDisk(c.gbk)) << c.gbk;
    EXPECT_EQ(CString(c.gbk), base::NameFromDisk(c.disk)) << c.gbk;
  }
  // A name GBK cannot hold, and one that is no UTF-8 (an old GBK name on disk), keep their bytes.
  EXPECT_EQ(CString("\xF0\x9F\x98\x80.txt"), base::NameFromDisk("\xF0\x9F\x98\x80.txt"));
  // The byte D6 starts a two-byte UTF-8 sequence, but D0 cannot continue one, so the name is
  // recognised as not being UTF-8.
  EXPECT_EQ(CString(kNameGbk), base::NameFromDisk(kNameGbk));
}

// A file the suite writes under a Chinese name is a UTF-8 name for every other program.
TEST(FileNames, WrittenNamesAreUtf8ForOtherPrograms) {
  TempFolder dir;
  const std::string folder = dir.path() + "\\" + kFolderGbk;
  ASSERT_TRUE(CreateDirectory(folder.c_str(), nullptr));
  {
    // The inner scope closes the file before the shell commands read it.
    CStdioFile f;
    ASSERT_TRUE(f.Open((folder + "\\" + kNameGbk + ".txt").c_str(), CFile::modeCreate | CFile::modeWrite));
    f.WriteString("written here\n");
  }
  // The exact listing also proves that no second folder was made under the GBK bytes.
  EXPECT_EQ(kFolderUtf8 + "\n", Utf8Shell("ls -1 '" + dir.path() + "'"));
  EXPECT_EQ(kNameUtf8 + ".txt\n", Utf8Shell("ls -1 '" + dir.path() + "/" + kFolderUtf8 + "'"));
  EXPECT_EQ("written here\n",
            Utf8Shell("cat '" + dir.path() + "/" + kFolderUtf8 + "/" + kNameUtf8 + ".txt'"));
}

// A file another program named in UTF-8 opens under the GBK text, and listings, the working
// folder and full paths give the GBK text back.
TEST(FileNames, OtherProgramsNamesOpenAndComeBackAsGbk) {
  TempFolder dir;
  // Starts as a failure, so an untouched status cannot pass for success.
  int status = -1;
  Utf8Shell(
      "python3 -c 'import os, sys; os.mkdir(sys.argv[1]); open(sys.argv[1] + \"/\" + sys.argv[2], \"w\")"
      ".write(\"from python\")' '" +
          dir.path() + "/" + kFolderUtf8 + "' '" + kNameUtf8 + ".TXT'",
      &status);
  ASSERT_EQ(0, status);
  const std::string gbkPath = dir.path() + "\\" + kFolderGbk + "\\" + kNameGbk + ".TXT";
  EXPECT_EQ("from python", CFileText(gbkPath));
  EXPECT_TRUE(PathFileExists((dir.path() + "/" + kFolderGbk + "/" + kNameGbk + ".txt").c_str()))
      << "ASCII case is still ignored";
  EXPECT_EQ(kNameGbk + ".TXT", FirstFound(dir.path() + "/" + kFolderGbk + "/*.txt"));
  CFileFind ff;
  // Two bytes are exactly one GBK character, so the pattern is cut between characters.
  ASSERT_TRUE(ff.FindFile((dir.path() + "\\" + kFolderGbk.substr(0, 2) + "*").c_str()));
  ff.FindNextFile();
  EXPECT_EQ(CString(kFolderGbk), ff.GetFileName());

  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  // The plain system call needs the UTF-8 name; the functions below must turn the working folder
  // back into GBK.
  ASSERT_EQ(0, chdir((dir.path() + "/" + kFolderUtf8).c_str()));
  char buf[MAX_PATH] = {};
  GetCurrentDirectory(MAX_PATH, buf);
  EXPECT_EQ(dir.path() + "/" + kFolderGbk, std::string(buf));
  GetFullPathName((kNameGbk + ".TXT").c_str(), MAX_PATH, buf, nullptr);
  EXPECT_EQ(dir.path() + "/" + kFolderGbk + "/" + kNameGbk + ".TXT", std::string(buf));
  // A pattern without a folder searches the working folder, yet GetFilePath gives the full path.
  ASSERT_TRUE(ff.FindFile("*.TXT"));
  ff.FindNextFile();
  EXPECT_EQ(CString(dir.path() + "/" + kFolderGbk + "/" + kNameGbk + ".TXT"), ff.GetFilePath());
  ASSERT_EQ(0, chdir(cwd));
}

// Names an earlier run stored as GBK bytes are still found, and what is made inside such a
// folder goes there; a UTF-8 name is preferred when both exist.
TEST(FileNames, OldGbkByteNamesAreStillFound) {
  TempFolder dir;
  // Plain mkdir stores the GBK bytes unconverted, as a folder left by an earlier run would have
  // them.
  ASSERT_EQ(0, mkdir((dir / kFolderGbk).c_str(), 0700));
  ASSERT_TRUE(suitetest::WriteFile(dir / (kFolderGbk + "/" + kNameGbk + ".txt"), "old bytes"));
  const std::string gbkPath = dir.path() + "\\" + kFolderGbk + "\\" + kNameGbk + ".txt";
  EXPECT_EQ("old bytes", CFileText(gbkPath));
  EXPECT_EQ(kNameGbk + ".txt", FirstFound(dir.path() + "\\" + kFolderGbk + "\\*.txt"));
  // A new file inside the old folder: the folder is found, the new name is UTF-8.
  {
    CFile made;
    ASSERT_TRUE(made.Open((dir.path() + "\\" + kFolderGbk + "\\" + kNameGbk + ".new").c_str(),
                          CFile::modeCreate | CFile::modeWrite));
  }
  struct stat st;
  // Mixed on purpose: the folder keeps its GBK bytes while the file made inside it has a UTF-8
  // name.
  EXPECT_EQ(0, stat((dir / (kFolderGbk + "/" + kNameUtf8 + ".new")).c_str(), &st));
  // Both spellings present: the UTF-8 one is the file.
  ASSERT_TRUE(suitetest::WriteFile(dir / (kFolderGbk + "/" + kNameUtf8 + ".txt"), "new"));
  EXPECT_EQ(dir / (kFolderGbk + "/" + kNameUtf8 + ".txt"), base::MapPath(gbkPath.c_str()));
}

TEST(FileHandles, CreateReadWriteSeekAndTimes) {
  TempFolder dir;
  const std::string name = dir / "h.bin";
  HANDLE h = CreateFile(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  EXPECT_TRUE(WriteFile(h, "hello world", 11, &n, nullptr));
  EXPECT_EQ(n, 11u);
  EXPECT_EQ(GetFileSize(h, nullptr), 11u);
  // Skips "hello ", so the next read asks for 16 bytes and gets the remaining five.
  EXPECT_EQ(SetFilePointer(h, 6, nullptr, FILE_BEGIN), 6u);
  char buf[16] = {};
  EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(n, 5u);
  EXPECT_STREQ(buf, "world");
  // Reading at the end succeeds with a count of 0, so callers must look at n and not only at the
  // return value.
  EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(n, 0u);  // end of file
  EXPECT_EQ(SetFilePointer(h, 5, nullptr, FILE_BEGIN), 5u);
  // Cuts the file at the current pointer, which the line above moved to 5.
  EXPECT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(GetFileSize(h, nullptr), 5u);
  FILETIME written{};
  EXPECT_TRUE(GetFileTime(h, nullptr, nullptr, &written));
  SYSTEMTIME st{}, now{};
  EXPECT_TRUE(FileTimeToSystemTime(&written, &st));
  GetSystemTime(&now);
  // FILETIME counts from 1601 and Unix time from 1970, so a wrong starting point would shift the
  // year by centuries.
  EXPECT_EQ(st.wYear, now.wYear);
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_FALSE(ReadFile(h, buf, 1, &n, nullptr));  // closed
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);

  EXPECT_EQ(CreateFile(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_EXISTS);
  h = CreateFile(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
  // The open succeeded; with OPEN_ALWAYS this code only reports that the file was there before and
  // not newly made.
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
  CloseHandle(h);
  EXPECT_EQ(
      CreateFile((dir / "none").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
      INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  // A folder cannot be opened as a file, even for reading.
  EXPECT_EQ(CreateFile(dir.path().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
}

}  // namespace
