// The control's rules for archive paths, publishing texts, download names and its address.
#include <beacon/AvEngine.h>
#include <beacon/BeaconRules.h>

#include <gtest/gtest.h>

#include <testing/TempFolder.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// A bare name is lowercased and joined to the temporary folder with a backslash in place of the
// folder's last slash, so "Class1" becomes "/t/tmp\class1.wmv". A value that already names a
// folder keeps its spelling. Either way .wmv is added only where the extension is missing, and an
// empty value stays empty.
TEST(BeaconRulesTest, StoredArchivePath) {
  struct Case {
    const char* value;
    const char* stored;
  } cases[] = {{"Class1", "/t/tmp\\class1.wmv"},
               {"Lesson.WMA", "/t/tmp\\lesson.wma"},
               {"D:\\Rec\\A.WMA", "D:\\Rec\\A.WMA"},
               {"D:\\Rec\\Take", "D:\\Rec\\Take.wmv"},
               {"/tmp/x", "/tmp/x.wmv"},
               {"", ""}};
  for (const Case& c : cases)
    EXPECT_EQ(std::string(beacon::StoredArchivePath(c.value, "/t/tmp/")), c.stored) << c.value;
}

TEST(BeaconRulesTest, ArchiveOnlyBelowTheTemporaryOrVideoFolder) {
  suitetest::TempFolder folder("beacon-rules");
  const std::string temp = folder / "tmp", videos = folder / "Videos";
  std::filesystem::create_directories(temp);
  std::filesystem::create_directories(videos);
  // The backslash form is the one StoredArchivePath hands out, so it has to count as a path below
  // the folder. The Aula folder of the next check does not exist, and the path is still allowed.
  EXPECT_TRUE(beacon::ArchivePathAllowed((temp + "\\class1.wmv").c_str(), temp.c_str(), videos.c_str()));
  EXPECT_TRUE(beacon::ArchivePathAllowed((temp + "/Aula/a.wmv").c_str(), temp.c_str(), videos.c_str()));
  EXPECT_TRUE(beacon::ArchivePathAllowed((videos + "/talk.wmv").c_str(), temp.c_str(), videos.c_str()));
  // The text begins with the temporary folder, but the ".." step climbs out of it, so comparing
  // prefixes alone would let it through.
  EXPECT_FALSE(beacon::ArchivePathAllowed((temp + "/../x.wmv").c_str(), temp.c_str(), videos.c_str()));
  EXPECT_FALSE(beacon::ArchivePathAllowed("/etc/x.wmv", temp.c_str(), videos.c_str()));
  EXPECT_FALSE(beacon::ArchivePathAllowed("D:\\Rec\\A.WMA", temp.c_str(), videos.c_str()));
  // A link planted in the temporary folder does not lead out.
  std::filesystem::create_directory_symlink("/etc", temp + "/out");
  EXPECT_FALSE(beacon::ArchivePathAllowed((temp + "/out/x.wmv").c_str(), temp.c_str(), videos.c_str()));

  setenv("XDG_VIDEOS_DIR", videos.c_str(), 1);
  EXPECT_EQ(std::string(beacon::UserVideoFolder()), videos);
  unsetenv("XDG_VIDEOS_DIR");
}

TEST(BeaconRulesTest, PushSettingsFromItems) {
  beacon::PushSettings s;
  // With no line break in the text, ";" parts the items. Each is cut at its first "=", so the
  // password keeps its own "=", and the keys match in any case. No autodel item leaves the switch
  // at 1.
  ASSERT_TRUE(beacon::ParsePushSettings("name=media.example:8081;Node=live;uid=Admin;pwd=Se=cret", s));
  EXPECT_EQ(std::string(s.strName), "media.example:8081");
  EXPECT_EQ(std::string(s.strNode), "live");
  EXPECT_EQ(std::string(s.strUid), "Admin");
  EXPECT_EQ(std::string(s.strPwd), "Se=cret");
  EXPECT_EQ(std::string(s.strTemplate), "");
  EXPECT_EQ(s.nAutoDel, 1);

  // Lines win over ";", the template item keeps its spelling, unknown items are passed over.
  ASSERT_TRUE(beacon::ParsePushSettings("name=a;b\r\nnode=n\nTEMPALTE=t1\nautodel=0\ncolour=red\n=x", s));
  EXPECT_EQ(std::string(s.strName), "a;b");
  EXPECT_EQ(std::string(s.strTemplate), "t1");
  EXPECT_EQ(s.nAutoDel, 0);

  // A name without a node is refused, and the refusal must leave the caller's settings as they
  // were.
  beacon::PushSettings untouched;
  untouched.strName = "kept";
  EXPECT_FALSE(beacon::ParsePushSettings("name=only", untouched));
  EXPECT_EQ(std::string(untouched.strName), "kept");
}

// Result 0 is a usable name and 1 an address without a slash. Result 2 is a name without an
// extension, or with a backslash or ".." in it. The name is filled in for 2 as well, so a caller
// must look at the result before using it.
TEST(BeaconRulesTest, DownloadNames) {
  struct Case {
    const char* address;
    int result;
    const char* name;
  } cases[] = {{"http://h/p/live.prx", 0, "live.prx"},
               {"no-slash.prx", 1, ""},
               {"http://h/p/noext", 2, "noext"},
               {"http://h/p/..\\..\\x.prx", 2, "..\\..\\x.prx"},
               {"http://h/p/a..prx", 2, "a..prx"}};
  for (const Case& c : cases) {
    CString name;
    EXPECT_EQ(beacon::DownloadFileName(c.address, name), c.result) << c.address;
    EXPECT_EQ(std::string(name), c.name) << c.address;
  }
  EXPECT_TRUE(beacon::LooksLikeHtmlPage("<!DOCTYPE x><html><head>", 24));
  // The length is passed because the data may hold zero bytes: two of them and the six of the tag
  // make 8, and the tag must still be found behind them.
  EXPECT_TRUE(beacon::LooksLikeHtmlPage("\0\0<body>", 8));
  EXPECT_FALSE(beacon::LooksLikeHtmlPage("<profile version=\"1\">", 21));
}

TEST(BeaconRulesTest, OutsideAddressIsNeverLoopback) {
  const std::string address = beacon::FirstOutsideAddress().GetString();
  EXPECT_NE(address.rfind("127.", 0), 0u) << address;
}

}  // namespace

namespace {

TEST(BeaconProfileTest, ProfileFiles) {
  suitetest::TempFolder folder("beacon-profile");
  beacon::EncoderProfile profile;
  // The file mixes both kinds of line ends and opens with a "#" line, and neither may disturb the
  // values.
  ASSERT_TRUE(beacon::ReadProfileFile(
      folder
          .Write("small.prx",
                 "# ours\r\nname=Small\r\nvideo_bitrate=300000\nwidth=640\nheight=480\n"
                 "frame_rate=10\naudio_rate=22050\naudio_bitrate=32000\n")
          .c_str(),
      profile));
  EXPECT_EQ(std::string(profile.name), "Small");
  EXPECT_EQ(profile.videoBitRate, 300000);
  EXPECT_EQ(profile.width, 640);
  EXPECT_EQ(profile.height, 480);
  EXPECT_EQ(profile.frameRate, 10);
  EXPECT_EQ(profile.audioRate, 22050);
  EXPECT_EQ(profile.audioBitRate, 32000);

  // What is not one of ours leaves the profile as it was.
  for (const char* text : {"width=640\n", "name=Odd\nwidth=641\n", "name=Huge\nwidth=100000\n",
                           "name=Fast\nframe_rate=0\n", "<html><body>Not Found</body></html>"}) {
    // A fresh profile each round keeps one text from hiding the effect of another. Width 800 is
    // the default, so the 641 and 100000 texts also show that nothing is stored before the whole
    // file is accepted.
    beacon::EncoderProfile kept;
    EXPECT_FALSE(beacon::ReadProfileFile(folder.Write("bad.prx", text).c_str(), kept)) << text;
    EXPECT_EQ(kept.width, 800) << text;
  }
  beacon::EncoderProfile kept;
  EXPECT_FALSE(beacon::ReadProfileFile((folder / "missing.prx").c_str(), kept));
  EXPECT_FALSE(beacon::ReadProfileFile("", kept));
}

}  // namespace
