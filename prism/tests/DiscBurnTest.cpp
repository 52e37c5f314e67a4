// Disc burning: the trailer byte for byte and read back, the study keys, names and list, the
// burn folder laid out from a kit and two studies, the ISO image xorriso writes of it, and the
// burning program started with an argument vector.
#include <prism/DiscBurn.h>

#include <gtest/gtest.h>

#include <testing/Command.h>
#include <testing/Files.h>
#include <testing/TempFolder.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Builds the text byte by byte, because a plain string literal would end at the first zero.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back((char)v);
  return s;
}

TEST(AutoRunTrailerTest, GoldenBytes) {
  // The argument is the length of the study list that will stand before the trailer. It fills the
  // last four bytes, from offset 1304 to 1308.
  const std::string trailer = AutoRunTrailer::Build(10);
  ASSERT_EQ(trailer.size(), 1308u);
  EXPECT_EQ(trailer.substr(0, 1024), std::string(1024, '\0'));
  // The title in the program's code page (GBK), then zeros up to the signature.
  const std::string title = Bytes({0xB9, 0xE2, 0xC5, 0xCC, 0xBF, 0xCC, 0xC2, 0xBC});
  EXPECT_EQ(trailer.substr(1024, 8), title);
  EXPECT_EQ(trailer.substr(1032, 1279 - 1032), std::string(1279 - 1032, '\0'));
  EXPECT_EQ(trailer.substr(1279, 11), "Marlo Setup");
  EXPECT_EQ(trailer.substr(1290, 14), std::string(14, '\0'));
  EXPECT_EQ(trailer.substr(1304), Bytes({10, 0, 0, 0}));
  // Four different bytes show the order: the lowest one comes first.
  EXPECT_EQ(AutoRunTrailer::Build(0x01020304).substr(1304), Bytes({4, 3, 2, 1}));
}

// The program is the viewer, the study list and the trailer, joined without gaps. The list has 10
// characters, so the size is 1000000 + 10 + 1308 and the count in the trailer is 10.
TEST(AutoRunTrailerTest, ProgramIsViewerListTrailerAndReadsBack) {
  const std::string viewer = suitetest::PatternBytes(1000000, 5);
  const std::string program = AutoRunTrailer::BuildProgram(viewer, "1A,5;1B,12");
  ASSERT_EQ(program.size(), 1000000u + 10 + 1308);
  EXPECT_TRUE(program.compare(0, viewer.size(), viewer) == 0);
  EXPECT_EQ(program.substr(1000000, 10), "1A,5;1B,12");
  EXPECT_EQ(program.substr(1000000 + 10 + 1304), Bytes({10, 0, 0, 0}));
  std::string list;
  // The reader gets no offset: it finds the list from the end, by the count in the last four
  // bytes.
  ASSERT_TRUE(AutoRunTrailer::ReadStudyList(program, list));
  EXPECT_EQ(list, "1A,5;1B,12");
}

TEST(AutoRunTrailerTest, ReaderRefusesWhatIsNoTrailer) {
  // Filled beforehand to show that a refused read leaves the caller's text alone.
  std::string list = "kept";
  const std::string trailer = AutoRunTrailer::Build(3);
  // Too short: the trailer alone, with nothing before it.
  EXPECT_FALSE(AutoRunTrailer::ReadStudyList(trailer, list));
  // A list longer than what lies before the trailer.
  EXPECT_FALSE(AutoRunTrailer::ReadStudyList("ab" + trailer, list));
  // The largest count: added to 1308 in 32 bits it would wrap round to 1307 and seem to fit.
  EXPECT_FALSE(AutoRunTrailer::ReadStudyList("x" + AutoRunTrailer::Build(0xFFFFFFFF), list));
  // Another signature.
  std::string other = "pxyz" + trailer;
  // Four bytes stand before the trailer and the signature begins at 1279 within it, so this
  // changes its first letter.
  other[4 + 1279] = 'N';
  EXPECT_FALSE(AutoRunTrailer::ReadStudyList(other, list));
  EXPECT_EQ(list, "kept");
  // The list must leave at least one program byte before it.
  EXPECT_FALSE(AutoRunTrailer::ReadStudyList("xyz" + trailer, list));
  // Trailing white space after the signature is ignored; an empty list before a program byte.
  std::string spaced = "pxyz" + trailer;
  // Puts two spaces right behind the 11 letters of the signature, where zeros stood.
  spaced.replace(4 + 1279 + 11, 2, "  ");
  EXPECT_TRUE(AutoRunTrailer::ReadStudyList(spaced, list));
  EXPECT_EQ(list, "xyz");
  EXPECT_TRUE(AutoRunTrailer::ReadStudyList("p" + AutoRunTrailer::Build(0), list));
  EXPECT_EQ(list, "");
}

TEST(DiscNamesTest, KeysNamesAndLists) {
  // The leading decimal digits are written in hexadecimal: 26 is 1A, and "255abc" gives FF. No
  // digits give 0, a number too large gives FFFFFFFF, and an empty text uses the second argument
  // instead.
  EXPECT_STREQ(BurnStudyKey("26", 0), "1A");
  EXPECT_STREQ(BurnStudyKey("X", 0), "0");
  EXPECT_STREQ(BurnStudyKey("255abc", 0), "FF");
  EXPECT_STREQ(BurnStudyKey("", 0xBEEF), "BEEF");
  EXPECT_STREQ(BurnStudyKey("99999999999999999999", 0), "FFFFFFFF");
  // Numbers are padded to four digits but never cut, so 10345 keeps its five. Report pages have
  // 9999 in place of the series number.
  EXPECT_STREQ(DiscDicomName(1, 0), "0001_0000_.dcm");
  EXPECT_STREQ(DiscDicomName(12, 10345), "0012_10345_.dcm");
  EXPECT_STREQ(DiscReportPageName(2), "9999_0002_.jpg");
  EXPECT_STREQ(FormatStudyList({{"1A", 5}, {"1B", 12}}), "1A,5;1B,12");
  // The last comma divides folder and count, so "a,b,7" is folder "a,b" with 7 files. An entry
  // without a comma and the empty one at the end are dropped.
  const auto parsed = ParseStudyList("1A,5;odd;a,b,7;");
  ASSERT_EQ(parsed.size(), 2u);
  EXPECT_STREQ(parsed[0].strFolder, "1A");
  EXPECT_EQ(parsed[0].nFileCount, 5);
  EXPECT_STREQ(parsed[1].strFolder, "a,b");
  EXPECT_EQ(parsed[1].nFileCount, 7);
  // An item has the form folder|relative name. The source joins the two parts; the target on the
  // disc is the second part alone, with slashes.
  EXPECT_STREQ(DiscItemSource("C:\\burn|1A\\0001_0000_.dcm"), "C:\\burn\\1A\\0001_0000_.dcm");
  EXPECT_STREQ(DiscItemTarget("C:\\burn|1A\\0001_0000_.dcm"), "1A/0001_0000_.dcm");
}

// Sets up a module folder with the kit in VqBurn, a ToolBoxs folder and source images. The layout
// is built in VqBurnTemp beside them.
class DiscLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mkdir((m_module / "VqBurn").c_str(), 0755);
    m_module.Write("VqBurn/Optic.exe", m_viewer);
    for (const char* name : {"VqToolBoxs.xml", "VqViewSetting.xml", "VqDicomInfoMaker.xml", "VqFastKey.xml",
                             "AUTORUN.INF", "Radix.dll", "Lumen.dll"}) {
      m_module.Write(std::string("VqBurn/") + name, name);
    }
    mkdir((m_module / "ToolBoxs").c_str(), 0755);
    m_module.Write("ToolBoxs/box.xml", "<box/>");
    mkdir((m_module / "images").c_str(), 0755);
  }
  // The content carries the file's name, so a test can tell which source ended up in which place
  // on the disc.
  CString Image(const std::string& name) { return m_module.Write("images/" + name, "DICM " + name).c_str(); }
  // The first study has 3 + 2 images and 2 report pages, 7 files under the key 1A. The second has
  // one image and the key 0, as "X" has no digits.
  std::vector<BurnStudy> TwoStudies() {
    BurnStudy first;
    first.strDetailFirstPart = "26";
    first.series = {{Image("a1"), Image("a2"), Image("a3")}, {Image("b1"), Image("b2")}};
    first.reportPages = {Image("p0.jpg"), Image("p1.jpg")};
    BurnStudy second;
    second.strDetailFirstPart = "X";
    second.series = {{Image("c1")}};
    return {first, second};
  }
  CString Kit() const { return (m_module / "VqBurn").c_str(); }
  CString Burn() const { return (m_module / "VqBurnTemp").c_str(); }

  suitetest::TempFolder m_module{"disc-module"};
  const std::string m_viewer = suitetest::PatternBytes(50000, 9);
};

TEST_F(DiscLayoutTest, StudyFoldersAutoRunAndItems) {
  // Left over from an earlier burn; Build has to clear it away, or it would stay among the new
  // files.
  m_module.Write("VqBurnTemp/stale.txt", "old");
  CDiscLayout layout(Kit(), m_module.path().c_str(), Burn());
  ASSERT_TRUE(layout.Build(TwoStudies(), 0)) << layout.LastError().GetString();
  EXPECT_STREQ(layout.StudyList(), "1A,7;0,1");
  EXPECT_FALSE(suitetest::ReadFile(m_module / "VqBurnTemp/stale.txt").size());
  // Series count from 1 and images from 0, so this is the second image of the second series.
  EXPECT_EQ(suitetest::ReadFile(m_module / "VqBurnTemp/1A/0002_0001_.dcm"), "DICM b2");
  EXPECT_EQ(suitetest::ReadFile(m_module / "VqBurnTemp/1A/9999_0001_.jpg"), "DICM p1.jpg");
  EXPECT_EQ(suitetest::ReadFile(m_module / "VqBurnTemp/0/0001_0000_.dcm"), "DICM c1");
  const std::string program = suitetest::ReadFile(m_module / "VqBurnTemp/AutoRun.exe");
  EXPECT_TRUE(program == AutoRunTrailer::BuildProgram(m_viewer, "1A,7;0,1"));
  // Report pages are not among these: 3 + 2 + 1 images make 6, while the two pages follow the kit
  // files in the file items.
  ASSERT_EQ(layout.DicomItems().size(), 6u);
  EXPECT_STREQ(layout.DicomItems()[0], Burn() + "|1A\\0001_0000_.dcm");
  // Seven kit files, two report pages and AutoRun.exe. The viewer is no item of its own, because
  // AutoRun.exe contains it.
  ASSERT_EQ(layout.FileItems().size(), 7u + 2 + 1);
  EXPECT_STREQ(layout.FileItems()[0], Kit() + "|VqToolBoxs.xml");
  EXPECT_STREQ(layout.FileItems()[7], Burn() + "|1A\\9999_0000_.jpg");
  EXPECT_STREQ(layout.FileItems().back(), Burn() + "|AutoRun.exe");
  ASSERT_EQ(layout.FolderItems().size(), 1u);
  EXPECT_STREQ(layout.FolderItems()[0], CString(m_module.path().c_str()) + "|ToolBoxs");
  // The reader side: the folders that hold their listed count open.
  const auto open = DiscFoldersToOpen(Burn(), ParseStudyList(layout.StudyList()));
  EXPECT_EQ(open.size(), 2u);
  // No entry opens: 1A holds 7 files and not 6, "../x" leads out of the burn folder, and 0 holds
  // one file and not two.
  EXPECT_TRUE(DiscFoldersToOpen(Burn(), ParseStudyList("1A,6;../x,1;0,2")).empty());
}

TEST_F(DiscLayoutTest, ToolBoxesBelowTheViewerFolderWin) {
  mkdir((m_module / "Optic").c_str(), 0755);
  // ToolBoxs now exists both here and directly in the module folder. The one below Optic is taken,
  // and its name on the disc stays the same.
  mkdir((m_module / "Optic/ToolBoxs").c_str(), 0755);
  CDiscLayout layout(Kit(), m_module.path().c_str(), Burn());
  ASSERT_TRUE(layout.Build(TwoStudies(), 0));
  EXPECT_STREQ(layout.FolderItems()[0], CString(m_module.path().c_str()) + "\\Optic|ToolBoxs");
}

TEST_F(DiscLayoutTest, MissingViewerOrImageStopsTheBurn) {
  std::vector<BurnStudy> studies = TwoStudies();
  // This file was never written, so one missing source among several good ones has to stop the
  // whole build.
  studies[1].series[0].push_back((m_module / "images/none").c_str());
  CDiscLayout layout(Kit(), m_module.path().c_str(), Burn());
  EXPECT_FALSE(layout.Build(studies, 0));
  EXPECT_STREQ(layout.LastError(), "添加刻录内容失败，刻录失败!");
  // The viewer is checked before the burn folder is cleared, which is why the file written next
  // must survive the failed build.
  unlink((m_module / "VqBurn/Optic.exe").c_str());
  m_module.Write("VqBurnTemp/kept.txt", "x");
  EXPECT_FALSE(layout.Build(TwoStudies(), 0));
  EXPECT_STREQ(layout.LastError(), "刻录插件不存在，无法刻录！");
  EXPECT_EQ(suitetest::ReadFile(m_module / "VqBurnTemp/kept.txt"), "x");  // nothing deleted
}

// Writes a real ISO image from the layout's items and reads it back with xorriso, so the items'
// source and target forms are tested together.
TEST_F(DiscLayoutTest, IsoImageHoldsTheDiscLayout) {
  CDiscLayout layout(Kit(), m_module.path().c_str(), Burn());
  ASSERT_TRUE(layout.Build(TwoStudies(), 0));
  const CString image = (m_module / "disc.iso").c_str();
  int code = -1;
  ASSERT_TRUE(WriteDiscImage(layout.AllItems(), image, &code)) << code;
  const std::string listing =
      suitetest::CommandOutput("xorriso -indev '" + m_module / "disc.iso" + "' -find / -type f 2>/dev/null");
  std::vector<std::string> files;
  size_t start = 0;
  while (start < listing.size()) {
    size_t end = listing.find('\n', start);
    // The last line may come without a line break.
    if (end == std::string::npos) end = listing.size();
    std::string line = listing.substr(start, end - start);
    start = end + 1;
    // xorriso puts the paths in single quotes; they are removed before comparing.
    line.erase(std::remove(line.begin(), line.end(), '\''), line.end());
    if (!line.empty()) files.push_back(line);
  }
  // Sorted because the order of the listing does not matter. The expected names are in byte order,
  // where capitals come first: "/AUTORUN.INF" before "/AutoRun.exe".
  std::sort(files.begin(), files.end());
  // The 17 files are 6 images, 2 report pages, 7 kit files, AutoRun.exe and the one file in
  // ToolBoxs.
  const std::vector<std::string> expected = {
      "/0/0001_0000_.dcm",     "/1A/0001_0000_.dcm", "/1A/0001_0001_.dcm", "/1A/0001_0002_.dcm",
      "/1A/0002_0000_.dcm",    "/1A/0002_0001_.dcm", "/1A/9999_0000_.jpg", "/1A/9999_0001_.jpg",
      "/AUTORUN.INF",          "/AutoRun.exe",       "/Lumen.dll",         "/Radix.dll",
      "/ToolBoxs/box.xml",     "/VqDicomInfoMaker.xml", "/VqFastKey.xml",  "/VqToolBoxs.xml",
      "/VqViewSetting.xml"};
  EXPECT_EQ(files, expected) << listing;
  // AutoRun.exe comes back out of the image byte for byte.
  const std::string extracted = m_module / "AutoRun.out";
  suitetest::CommandOutput("xorriso -osirrox on -indev '" + m_module / "disc.iso" + "' -extract /AutoRun.exe '" +
                           extracted + "' 2>/dev/null");
  EXPECT_TRUE(suitetest::ReadFile(extracted) == suitetest::ReadFile(m_module / "VqBurnTemp/AutoRun.exe"));
}

TEST_F(DiscLayoutTest, BurnerGetsItsArgumentsWithoutAShell) {
  // The stand-in burning program records what it received.
  const std::string record = m_module / "received.txt";
  // Writes each argument on a line of its own, so an argument that was split or expanded on the
  // way would show.
  const std::string program = m_module.Write("burner.sh", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                                              record + "'\nexit 0\n");
  chmod(program.c_str(), 0755);
  // A shell would end the command at ";", run touch and replace "$(id)". Passed as an argument
  // vector, the text arrives as one unchanged argument.
  const CString tricky = "disc; touch pwned $(id).iso";
  ASSERT_TRUE(StartBurner(program.c_str(), {"--image", tricky}, true));
  // Read straight after the call, so StartBurner with true as its last argument has to return
  // after the program has finished.
  EXPECT_EQ(suitetest::ReadFile(record), "--image\ndisc; touch pwned $(id).iso\n");
  struct stat st {};
  EXPECT_NE(stat("pwned", &st), 0);
  // A program that does not exist and an empty path are both reported as failures to start.
  EXPECT_FALSE(StartBurner((m_module / "none").c_str(), {}, true));
  EXPECT_FALSE(StartBurner("", {}, false));
}

}  // namespace
