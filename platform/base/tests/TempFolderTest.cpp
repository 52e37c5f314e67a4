// The user's temporary folder and cache folder are folders of the user alone, never one another
// user made first in a shared place, and files in them are never opened through a link.
#include <base/File.h>
#include <base/FileSystem.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <testing/Files.h>
#include <testing/OtherUser.h>
#include <testing/TempFolder.h>

using suitetest::TempFolder;

namespace {

// Sets (or with nullptr removes) an environment variable for the length of a test.
class Variable {
 public:
  // The old value is copied before setenv or unsetenv runs, since the pointer from getenv may not
  // outlive a change to the variable.
  Variable(const char* name, const char* value) : m_name(name) {
    if (const char* old = getenv(name)) m_old = old, m_had = true;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~Variable() {
    if (m_had)
      setenv(m_name.c_str(), m_old.c_str(), 1);
    else
      unsetenv(m_name.c_str());
  }

 private:
  std::string m_name, m_old;
  // Tells a variable that was set to an empty text from one that was not set, so the destructor
  // puts back exactly the state it found.
  bool m_had = false;
};

// What lstat tells of a path. The defaults describe a path where nothing is found.
struct Entry {
  bool exists = false, folder = false, link = false;
  uid_t owner = 0;
  mode_t mode = 0;
};

Entry EntryAt(const std::string& path) {
  struct stat st;
  Entry e;
  // lstat reports a link itself where stat would report its target, so a link to a folder has link
  // set and folder clear.
  if (lstat(path.c_str(), &st) != 0) return e;
  e.exists = true;
  e.folder = S_ISDIR(st.st_mode);
  e.link = S_ISLNK(st.st_mode);
  e.owner = st.st_uid;
  // Drops the file type and keeps the permission bits with the sticky bit, so a shared folder
  // compares as 01777.
  e.mode = st.st_mode & 07777;
  return e;
}

// Passes only for a real folder, owned by the effective user and with mode exactly 0700; a missing
// path fails too.
void ExpectPrivate(const std::string& folder) {
  const Entry e = EntryAt(folder);
  EXPECT_TRUE(e.folder && !e.link) << folder;
  EXPECT_EQ(e.owner, geteuid()) << folder;
  EXPECT_EQ(e.mode, 0700u) << folder;
}

std::string Uid() { return std::to_string(geteuid()); }

}  // namespace

TEST(UserTempFolder, TheUsersOwnTmpdirIsTheFolderClosedToOthers) {
  TempFolder tmp;
  ASSERT_EQ(mkdir((tmp / "own").c_str(), 0755), 0);
  // mkdir's mode is cut by the umask. Setting it again makes sure the folder starts open to
  // others, so the 0700 found later is the work of base::TempFolder().
  ASSERT_EQ(chmod((tmp / "own").c_str(), 0755), 0);
  // Declared after tmp and so destroyed first: TMPDIR has its old value back before the folder it
  // names is removed.
  Variable tmpdir("TMPDIR", (tmp / "own").c_str());
  EXPECT_EQ(base::TempFolder(), tmp / "own");
  ExpectPrivate(tmp / "own");
  char buf[4096];
  ASSERT_GT(GetTempPath(sizeof buf, buf), 0u);
  // GetTempPath gives the same folder with a slash at its end, while base::TempFolder() gives it
  // without one.
  EXPECT_EQ(std::string(buf), tmp / "own/");
}

// /tmp and folders like it: the user's folder is one of their own inside, checked every time.
TEST(UserTempFolder, ASharedTmpdirHoldsAPrivateFolderOfTheUser) {
  TempFolder tmp;
  ASSERT_EQ(mkdir((tmp / "shared").c_str(), 0777), 0);
  // The mode of /tmp: all users may write, and the sticky bit keeps them from removing each
  // other's entries. A usual umask would have taken the write bits from mkdir's mode.
  ASSERT_EQ(chmod((tmp / "shared").c_str(), 01777), 0);
  Variable tmpdir("TMPDIR", (tmp / "shared").c_str());
  const std::string mine = tmp / ("shared/suite-temp-" + Uid());
  EXPECT_EQ(base::TempFolder(), mine);
  ExpectPrivate(mine);
  EXPECT_EQ(EntryAt(tmp / "shared").mode, 01777u) << "the shared folder is left as it is";
  // Opened up, it is closed again; a link of ours in its place is made a folder again.
  ASSERT_EQ(chmod(mine.c_str(), 0755), 0);
  EXPECT_EQ(base::TempFolder(), mine);
  ExpectPrivate(mine);
  // rmdir takes only an empty folder, so this also shows that nothing was left in it. The link
  // then put there points to a path that does not exist.
  ASSERT_EQ(rmdir(mine.c_str()), 0);
  ASSERT_EQ(symlink((tmp / "elsewhere").c_str(), mine.c_str()), 0);
  EXPECT_EQ(base::TempFolder(), mine);
  ExpectPrivate(mine);
}

TEST(UserTempFolder, AFolderAnotherUserMadeFirstIsNeverUsed) {
  const std::string reason = suitetest::OtherUserUnavailable();
  if (!reason.empty()) GTEST_SKIP() << reason;
  TempFolder tmp;
  // The folder comes from mkdtemp with mode 0700; without this the other user could not reach the
  // shared folder below it.
  ASSERT_EQ(chmod(tmp.path().c_str(), 0755), 0);
  ASSERT_EQ(mkdir((tmp / "shared").c_str(), 0777), 0);
  ASSERT_EQ(chmod((tmp / "shared").c_str(), 01777), 0);
  const std::string predicted = tmp / ("shared/suite-temp-" + Uid());
  // The other user is first: an open folder of theirs with a file in it, and a link of theirs
  // for the cache.
  ASSERT_TRUE(suitetest::AsOtherUser([&] {
    return mkdir(predicted.c_str(), 0777) == 0 && chmod(predicted.c_str(), 0777) == 0 &&
           suitetest::WriteFile(predicted + "/planted.dat", "theirs");
  }));
  Variable tmpdir("TMPDIR", (tmp / "shared").c_str());
  const std::string chosen = base::TempFolder();
  EXPECT_NE(chosen, predicted);
  // rfind with position 0 matches only at the start, so this asks whether the chosen name is the
  // predicted one followed by "-" and more.
  EXPECT_EQ(chosen.rfind(predicted + "-", 0), 0u) << chosen;
  ExpectPrivate(chosen);
  EXPECT_EQ(base::TempFolder(), chosen) << "the same folder for the whole process";
  EXPECT_EQ(EntryAt(predicted).owner, suitetest::kOtherUser) << "theirs is left alone";
  EXPECT_EQ(suitetest::ReadFile(predicted + "/planted.dat"), "theirs");
}

TEST(UserTempFolder, WithoutTmpdirItIsInTheRuntimeFolder) {
  TempFolder tmp;
  Variable tmpdir("TMPDIR", nullptr);
  // The rt folder does not exist yet, so the call has to make both it and the temp folder inside
  // it.
  Variable runtime("SUITE_RUNTIME_DIR", (tmp / "rt").c_str());
  EXPECT_EQ(base::TempFolder(), tmp / "rt/temp");
  ExpectPrivate(tmp / "rt/temp");
}

TEST(UserCacheFolder, XdgCacheHomeThenASetTmpdirThenTheHomeCache) {
  TempFolder tmp;
  ASSERT_EQ(mkdir((tmp / "t").c_str(), 0700), 0);
  {
    // Both variables are set here, so the result shows that XDG_CACHE_HOME goes before TMPDIR.
    Variable xdg("XDG_CACHE_HOME", (tmp / "cache").c_str());
    Variable tmpdir("TMPDIR", (tmp / "t").c_str());
    EXPECT_EQ(base::CacheFolder(), tmp / "cache/suite");
    ExpectPrivate(tmp / "cache/suite");
  }
  {
    Variable xdg("XDG_CACHE_HOME", nullptr);
    Variable tmpdir("TMPDIR", (tmp / "t").c_str());
    EXPECT_EQ(base::CacheFolder(), tmp / "t") << "caches follow a temporary folder set for the process";
  }
  {
    Variable xdg("XDG_CACHE_HOME", nullptr);
    Variable tmpdir("TMPDIR", nullptr);
    Variable home("HOME", (tmp / "home").c_str());
    ASSERT_EQ(mkdir((tmp / "home").c_str(), 0755), 0);
    EXPECT_EQ(base::CacheFolder(), tmp / "home/.cache/suite");
    ExpectPrivate(tmp / "home/.cache/suite");
  }
}

// What is found where a cache file belongs: a link to another file, a second name of another
// file, a pipe. Writing never goes through them; reading refuses them.
TEST(OwnFiles, LinksAndOtherNamesAreNeverOpened) {
  TempFolder tmp;
  const std::string victim = tmp.Write("victim.txt", "precious");
  const std::string link = tmp / "link.tmp", hard = tmp / "hard.tmp", pipe = tmp / "pipe.tmp";
  ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
  // The leading :: is needed because the local string named link hides the function.
  ASSERT_EQ(::link(victim.c_str(), hard.c_str()), 0);
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  for (const std::string& path : {link, hard, pipe}) {
    // Cleared for each path, so that an ELOOP left from the one before cannot satisfy the check
    // below.
    errno = 0;
    EXPECT_EQ(base::OpenOwnFile(path, O_RDONLY), -1) << path;
    EXPECT_EQ(errno, ELOOP) << path;
    // With O_CREAT the call succeeds by putting a new file under the name. The checks below show
    // this: a plain entry of mode 0600 that holds only the three bytes written here.
    const int fd = base::OpenOwnFile(path, O_RDWR | O_CREAT);
    ASSERT_GE(fd, 0) << path;
    EXPECT_EQ(write(fd, "new", 3), 3);
    close(fd);
    const Entry e = EntryAt(path);
    EXPECT_TRUE(e.exists && !e.link && !e.folder) << path;
    EXPECT_EQ(e.mode, 0600u) << path;
    EXPECT_EQ(suitetest::ReadFile(path), "new") << path;
  }
  // The symbolic link and the hard link both led to this file, so a write through either would
  // have changed its text.
  EXPECT_EQ(suitetest::ReadFile(victim), "precious");
}

TEST(OwnFiles, AFileOfOursIsResumedTruncatedOrMadeAnew) {
  TempFolder tmp;
  const std::string partial = tmp.Write("a.dcm.tmp", "first half");
  int fd = base::OpenOwnFile(partial, O_RDWR | O_CREAT);
  ASSERT_GE(fd, 0);
  // "first half" is 10 bytes long, so an end at 10 means the open kept them all.
  EXPECT_EQ(lseek(fd, 0, SEEK_END), 10) << "resumed: the bytes stay";
  close(fd);
  fd = base::OpenOwnFile(partial, O_WRONLY | O_CREAT | O_TRUNC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(lseek(fd, 0, SEEK_END), 0);
  close(fd);
  suitetest::WriteFile(partial, "again");
  // This descriptor keeps the old file alive after its name is gone, so fstat can still read its
  // link count: 1 now, 0 once a new file has taken the name.
  const int before = open(partial.c_str(), O_RDONLY);
  // A plain open with O_CREAT and O_EXCL fails when the name exists; here it must succeed with a
  // fresh file.
  fd = base::OpenOwnFile(partial, O_WRONLY | O_CREAT | O_EXCL);
  ASSERT_GE(fd, 0);
  close(fd);
  struct stat old;
  ASSERT_EQ(fstat(before, &old), 0);
  close(before);
  EXPECT_EQ(old.st_nlink, 0u) << "exclusive: the file there lost its name to a new one";
  EXPECT_EQ(suitetest::ReadFile(partial), "");
  // The file class's own flag takes the same road.
  ASSERT_EQ(unlink(partial.c_str()), 0);
  // The name had to be free first, as symlink does not replace an entry. Write returns the path of
  // the victim, which becomes the link's target.
  ASSERT_EQ(symlink(tmp.Write("victim", "precious").c_str(), partial.c_str()), 0);
  CFile file;
  ASSERT_TRUE(file.Open(partial.c_str(),
                        CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite | CFile::modeNoFollow));
  file.Write("x", 1);
  file.Close();
  EXPECT_EQ(suitetest::ReadFile(tmp / "victim"), "precious");
  EXPECT_EQ(suitetest::ReadFile(partial), "x");
}

TEST(OwnFiles, AFileOfAnotherUserIsNeverOpened) {
  const std::string reason = suitetest::OtherUserUnavailable();
  if (!reason.empty()) GTEST_SKIP() << reason;
  TempFolder tmp;
  // Lets the other user create a file in here, which mkdtemp's 0700 would prevent.
  ASSERT_EQ(chmod(tmp.path().c_str(), 0777), 0);
  const std::string theirs = tmp / "theirs.dat";
  ASSERT_TRUE(suitetest::AsOtherUser([&] { return suitetest::WriteFile(theirs, "planted"); }));
  EXPECT_EQ(base::OpenOwnFile(theirs, O_RDONLY), -1);
  // Replacing the file needs write permission on the folder, not on the file. The new one belongs
  // to this user and is empty, so nothing of "planted" is carried over.
  const int fd = base::OpenOwnFile(theirs, O_RDWR | O_CREAT);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(EntryAt(theirs).owner, geteuid());
  EXPECT_EQ(suitetest::ReadFile(theirs), "");
}
