// The HTTP study cache lies in the user's own folder: a folder another user made first in the
// shared temporary folder (with a ".tmp" link to a file only root may write, and a ready-made
// image) is never used, and links planted in the cache are never written through or shown.
#include <store/StoreImage.h>
#include <store/StoreManager.h>
#include <store/StoreStudy.h>

#include <gtest/gtest.h>

#include <base/FileSystem.h>
#include <base/Path.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <testing/FileHttpServer.h>
#include <testing/Files.h>
#include <testing/OtherUser.h>
#include <testing/TempFolder.h>

#include "RemoteTestSupport.h"

using storetest::SamePixels;
using storetest::WaitForDownloads;

namespace {

const char* const kNames[] = {"1_1_a.dcm", "1_2_b.dcm", "1_3_c.dcm"};

class StudyCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(chmod(root.path().c_str(), 0755), 0);
    storetest::PutStudy(root / "served/study", {{kNames[0], 1, 1}, {kNames[1], 1, 2}, {kNames[2], 1, 3}});
    storetest::PutStudy(root / "other", {{"other.dcm", 7, 9}});
    CStoreStudy::SetImageTempDir("");
    if (const char* old = getenv("TMPDIR")) m_oldTmpdir = old;
  }
  void TearDown() override {
    if (m_oldTmpdir.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", m_oldTmpdir.c_str(), 1);
  }
  // The cache folder's name of the study under any download root.
  std::string Key(const suitetest::FileHttpServer& http) {
    CStoreStudy::SetImageTempDir("/root-of-the-key");
    const CString folder = CStoreStudy::GetLocalDir("", kNames[0], http.Url("/study/").c_str(), 0);
    CStoreStudy::SetImageTempDir("");
    return std::string(folder.Mid(folder.ReverseFind('\\') + 1));
  }
  CStoreStudy* Open(const suitetest::FileHttpServer& http) {
    CStringArray names;
    for (const char* name : kNames) names.Add(name);
    return manager.OpenHttpArray(names, "", http.Url("/study/").c_str(), "", "", 0, "", nullptr, nullptr);
  }
  // Every image downloaded from the server: the served pixels, in a regular file of the cache.
  void ExpectServedImages(CStoreStudy* study) {
    ASSERT_NE(nullptr, study);
    ASSERT_EQ(3, study->GetImageCount());
    EXPECT_TRUE(WaitForDownloads(study));
    for (int i = 0; i < study->GetImageCount(); ++i) {
      const std::string local = base::MapPath(study->GetImageAt(i)->GetLocalFilePath());
      const CString name = CStoreStudy::ParseFileName(study->GetImageAt(i)->GetLocalFilePath());
      EXPECT_TRUE(base::IsOwnFile(local)) << local;
      EXPECT_TRUE(SamePixels(local, root / "served/study/" + name.GetString())) << local;
    }
  }

  suitetest::TempFolder root{"lumen-cache"};
  CStoreManager manager;
  std::string m_oldTmpdir;
};

TEST_F(StudyCacheTest, AFolderAnotherUserMadeFirstIsNeverUsed) {
  const std::string reason = suitetest::OtherUserUnavailable();
  if (!reason.empty()) GTEST_SKIP() << reason;
  suitetest::FileHttpServer http(root / "served");
  const std::string shared = root / "shared";
  ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  const std::string victim = root.Write("root-only.dat", "precious");
  ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
  const std::string readyMade = suitetest::ReadFile(root / "other/other.dcm");
  const std::string key = Key(http);
  // Where the study's folder would be, in the shared folder itself and in the folder of this
  // user there: the other user makes both first, open to everyone, with a ".tmp" link to the
  // file only root may write and a ready-made image.
  std::vector<std::string> planted = {shared + "/Optic/" + key,
                                      shared + "/suite-temp-" + std::to_string(geteuid()) + "/Optic/" + key};
  ASSERT_TRUE(suitetest::AsOtherUser([&] {
    for (const std::string& folder : planted) {
      if (!suitetest::MakeFoldersOpenToAll(shared, folder) ||
          symlink(victim.c_str(), (folder + "/" + kNames[0] + ".tmp").c_str()) != 0 ||
          !suitetest::WriteFile(folder + "/" + kNames[1], readyMade))
        return false;
    }
    return true;
  }));
  setenv("TMPDIR", shared.c_str(), 1);
  CStoreStudy* study = Open(http);
  ExpectServedImages(study);
  EXPECT_EQ("precious", suitetest::ReadFile(victim));
  const std::string cache = base::MapPath(study->GetImageLocalDir());
  for (const std::string& folder : planted) EXPECT_NE(cache, folder);
  // Every folder from the user's temporary folder down to the study's is theirs alone.
  const std::string temp = base::TempFolder();
  ASSERT_EQ(cache.rfind(temp + "/", 0), 0u) << cache;
  EXPECT_TRUE(base::IsPrivateFolder(temp));
  struct stat st;
  for (size_t at = temp.size() + 1; at <= cache.size(); ++at)
    if (at == cache.size() || cache[at] == '/') {
      ASSERT_EQ(lstat(cache.substr(0, at).c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, geteuid()) << cache.substr(0, at);
      EXPECT_FALSE(S_ISLNK(st.st_mode)) << cache.substr(0, at);
    }
}

TEST_F(StudyCacheTest, LinksPlantedInTheCacheAreNeitherWrittenThroughNorShown) {
  suitetest::FileHttpServer http(root / "served");
  ASSERT_EQ(mkdir((root / "own").c_str(), 0700), 0);
  setenv("TMPDIR", (root / "own").c_str(), 1);
  CStoreStudy* study = Open(http);
  ExpectServedImages(study);
  const std::string cache = base::MapPath(study->GetImageLocalDir());
  const std::string victim = root.Write("victim.dat", "precious");
  const std::string other = root / "other/other.dcm";
  // A partial file that is a link to another file, a cached image that is a link to another
  // image, one that is a second name of another image.
  ASSERT_EQ(unlink((cache + "/" + kNames[0]).c_str()), 0);
  ASSERT_EQ(symlink(victim.c_str(), (cache + "/" + kNames[0] + ".tmp").c_str()), 0);
  ASSERT_EQ(unlink((cache + "/" + kNames[1]).c_str()), 0);
  ASSERT_EQ(symlink(other.c_str(), (cache + "/" + kNames[1]).c_str()), 0);
  ASSERT_EQ(unlink((cache + "/" + kNames[2]).c_str()), 0);
  ASSERT_EQ(link(other.c_str(), (cache + "/" + kNames[2]).c_str()), 0);
  const std::string otherBytes = suitetest::ReadFile(other);
  CStoreStudy* again = Open(http);
  ExpectServedImages(again);
  EXPECT_EQ(cache, base::MapPath(again->GetImageLocalDir()));
  EXPECT_EQ("precious", suitetest::ReadFile(victim));
  EXPECT_TRUE(otherBytes == suitetest::ReadFile(other)) << "the other image is left as it was";
}

}  // namespace
