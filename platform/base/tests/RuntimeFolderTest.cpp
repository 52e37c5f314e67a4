// The runtime folder holds sockets and locks that other processes of the user trust: it is
// placed by $SUITE_RUNTIME_DIR, made private, and never a folder someone else controls.
#include <base/FileSystem.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <testing/TempFolder.h>

using suitetest::TempFolder;

namespace {

mode_t ModeOf(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Points the runtime folder somewhere for the length of a test.
struct RuntimeDir {
  explicit RuntimeDir(const std::string& path) { setenv("SUITE_RUNTIME_DIR", path.c_str(), 1); }
  ~RuntimeDir() { unsetenv("SUITE_RUNTIME_DIR"); }
};

}  // namespace

TEST(RuntimeFolder, IsMadePrivateWhereTheSettingPutsIt) {
  TempFolder tmp;
  RuntimeDir fresh(tmp / "rt");
  EXPECT_EQ(base::RuntimeFolder(), tmp / "rt");
  EXPECT_EQ(ModeOf(tmp / "rt"), 0700u);
  // A folder of ours that others could enter is closed to them.
  ASSERT_EQ(mkdir((tmp / "open").c_str(), 0755), 0);
  ASSERT_EQ(chmod((tmp / "open").c_str(), 0755), 0);
  RuntimeDir open(tmp / "open");
  EXPECT_EQ(base::RuntimeFolder(), tmp / "open");
  EXPECT_EQ(ModeOf(tmp / "open"), 0700u);
}

TEST(RuntimeFolder, ALinkOrAnotherUsersFolderIsNeverUsed) {
  TempFolder tmp;
  ASSERT_EQ(mkdir((tmp / "real").c_str(), 0700), 0);
  ASSERT_EQ(symlink((tmp / "real").c_str(), (tmp / "link").c_str()), 0);
  std::string chosen;
  {
    RuntimeDir link(tmp / "link");
    chosen = base::RuntimeFolder();
  }
  EXPECT_NE(chosen, tmp / "link");
  EXPECT_TRUE(base::IsPrivateFolder(chosen));
  EXPECT_FALSE(base::IsPrivateFolder(tmp / "link"));
  if (geteuid() == 0) {
    ASSERT_EQ(mkdir((tmp / "theirs").c_str(), 0700), 0);
    ASSERT_EQ(chown((tmp / "theirs").c_str(), 65534, 65534), 0);
    EXPECT_FALSE(base::IsPrivateFolder(tmp / "theirs"));
    RuntimeDir theirs(tmp / "theirs");
    EXPECT_EQ(base::RuntimeFolder(), chosen);  // the folder of this process alone, again
  }
  rmdir(chosen.c_str());
}
