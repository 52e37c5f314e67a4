// Files replaced whole or not at all, on an ordinary folder and on a small file system that runs
// full.
#include <base/AtomicFile.h>
#include <base/Profile.h>

#include <gtest/gtest.h>

#include <testing/Files.h>
#include <testing/SmallDisk.h>
#include <testing/TempFolder.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(AtomicFile, ReplacesTheFileAndKeepsItsPermissionsAndLinks) {
  const suitetest::TempFolder folder("atomic-file");
  const std::string path = folder / "report.xml";
  suitetest::WriteFile(path, "old");
  chmod(path.c_str(), 0640);
  ASSERT_TRUE(base::WriteFileAtomically(path, std::string("new content")));
  EXPECT_EQ(suitetest::ReadFile(path), "new content");
  EXPECT_EQ(ModeOf(path), 0640u);
  EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"report.xml"});

  // A new file gets what fopen would give it.
  const mode_t mask = umask(022);
  umask(mask);
  ASSERT_TRUE(base::WriteFileAtomically(folder / "fresh.ini", std::string("[a]\r\n")));
  EXPECT_EQ(ModeOf(folder / "fresh.ini"), 0666u & ~mask);

  // Through a link the file it names is replaced; the link stays a link.
  ASSERT_EQ(symlink("report.xml", (folder / "current.xml").c_str()), 0);
  ASSERT_TRUE(base::WriteFileAtomically(folder / "current.xml", std::string("through the link")));
  struct stat st {};
  ASSERT_EQ(lstat((folder / "current.xml").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(suitetest::ReadFile(path), "through the link");

  // A folder that does not exist: a failure with its reason.
  std::string error;
  EXPECT_FALSE(base::WriteFileAtomically(folder / "missing/x.xml", std::string("x"), &error));
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

// 300 KB onto a 64 KB file system that already holds the old file: nothing of the new bytes may
// replace it, and no half-written file stays.
TEST(AtomicFile, FullDiskKeepsTheOldFileWholeAndLeavesNothingBehind) {
  SUITE_RUN_WITH_PRIVATE_MOUNTS();
  const suitetest::TempFolder folder("atomic-full");
  const std::string mount = folder / "disk";
  suitetest::SmallDisk disk(mount, 64 * 1024);
  ASSERT_TRUE(disk.Mounted()) << disk.Reason();
  const std::string path = mount + "/cache.dat";
  const std::string old(20000, 'o');
  ASSERT_TRUE(base::WriteFileAtomically(path, old));
  const std::string large(300069, 'n');
  std::string error;
  EXPECT_FALSE(base::WriteFileAtomically(path, large, &error));
  EXPECT_NE(error.find("No space"), std::string::npos) << error;
  const std::string kept = suitetest::ReadFile(path);
  EXPECT_TRUE(kept == old) << kept.size() << " bytes instead of the old " << old.size();
  EXPECT_EQ(Names(mount), std::vector<std::string>{"cache.dat"});

  // Settings written through the profile functions go the same way: the write that reaches the
  // file (here the explicit flush) fails, the file stays whole and the change stays pending.
  const std::string ini = mount + "/Scrivo.ini";
  ASSERT_TRUE(WritePrivateProfileString("Config", "LogLevel", "1", ini.c_str()));
  ASSERT_TRUE(WritePrivateProfileString(nullptr, nullptr, nullptr, ini.c_str()));
  const std::string before = suitetest::ReadFile(ini);
  disk.Fill();
  WritePrivateProfileString("Config", "Note", std::string(8000, 'x').c_str(), ini.c_str());
  EXPECT_FALSE(WritePrivateProfileString(nullptr, nullptr, nullptr, ini.c_str()));
  EXPECT_EQ(suitetest::ReadFile(ini), before);
  EXPECT_TRUE(base::ProfileWritesPending());
}

}  // namespace
