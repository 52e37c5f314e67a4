// The report program and report-host as real processes: an examination handed over in each
// form of the parameter string, and the local report cache offered at the next opening.
#include "ProgramFixture.h"

#include <testing/FileHttpServer.h>
#include <testing/Files.h>
#include <testing/OtherUser.h>
#include <testing/PlantedLibraries.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

// The examination as UTF-8 bytes (this file's own encoding).
std::string Exam(const std::string& examNo, const std::string& status = "2") {
  return "<exam><exam_master exam_no=\"" + examNo + "\" name=\"李四\" result_status=\"" + status +
         "\"/><exam_report description=\"主机所见\"/><info CanEdit=\"1\"/></exam>";
}

// The sample template as the report style (an examination opens only into edit boxes).
std::string ReportStyle() { return std::string("C:") + SAMPLES_DIR + "/report-template/ct_chest.xml"; }

class ExamOpenProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    // Codex serves the Base64 decoding and the fetch: linked into the program folder, which is
    // the program's current folder.
    for (const char* lib : {"libCodex64.so", "libCodex.so"})
      ASSERT_EQ(symlink((std::string(CODEX_LIBRARY_DIR) + "/" + lib).c_str(),
                        (folder.AppDir() + "/" + lib).c_str()),
                0);
    folder.WriteFile(folder.IniPath(), "[Config]\r\nLogLevel=1\r\n");
    scrivo = folder.StartScrivo({"/HideTemplate", "/rpt", ReportStyle()});
    ASSERT_TRUE(WaitForFrame(folder));
  }
  void TearDown() override { scrivo.Kill(); }
  ProgramFolder folder;
  ProgramRun scrivo;
};

TEST_F(ExamOpenProgram, EveryParameterFormOpensTheExamination) {
  const std::string served = folder.Root() + "/served";
  mkdir(served.c_str(), 0700);
  // Bytes after the last ">" (a server's trailing line) are not part of the document.
  folder.WriteFile(served + "/exam.xml", Exam("H1") + "\r\n-- end --");
  folder.WriteFile(served + "/broken.xml", "<exam><exam_master exam_no=\"B1\"");
  suitetest::FileHttpServer http(served);
  struct Case {
    std::string parameter;
    std::string expected;  // the examination number announced (code 23); empty: refused
  } cases[] = {
      {Exam("X1"), "X1"},                              // XML text
      {suitetest::Base64(Exam("B64")), "B64"},         // Base64 of UTF-8
      {http.Url("/exam.xml"), "H1"},                   // an address
      {"<exam", ""},                                   // "<" but no XML: read as Base64, which fails
      {http.Url("/missing.xml"), ""},                  // an address that gives nothing
      {http.Url("/broken.xml"), ""},                   // fetched, but neither try opens
      {suitetest::Base64("no examination here"), ""},  // decodes, but is no XML
  };
  for (const Case& c : cases) {
    const std::string out = folder.RunHost({"host-text", "send", "40", c.parameter});
    if (c.expected.empty()) {
      EXPECT_NE(out.find("sent 40 0"), std::string::npos) << c.parameter << "\n" << out;
      EXPECT_EQ(out.find("got 23 "), std::string::npos) << c.parameter << "\n" << out;
    } else {
      EXPECT_NE(out.find("got 23 " + c.expected), std::string::npos) << c.parameter << "\n" << out;
      EXPECT_NE(out.find("sent 40 1"), std::string::npos) << c.parameter << "\n" << out;
      // The tab shows it.
      EXPECT_NE(folder.RunHost({"host-text", "send", "24", c.expected}).find("sent 24 "), std::string::npos);
    }
  }
}

// Started from a folder of planted libraries (a study disc, a downloads folder), the program still
// binds Codex beside it: an examination handed over as Base64 (Codex64) and as an address (Codex)
// opens, and none of the planted libraries was loaded.
TEST(ExamOpenFromAPlantedFolder, CodexIsTakenFromTheProgramsFolder) {
  ProgramFolder folder;
  for (const char* lib : {"libCodex64.so", "libCodex.so"})
    ASSERT_EQ(
        symlink((std::string(CODEX_LIBRARY_DIR) + "/" + lib).c_str(), (folder.AppDir() + "/" + lib).c_str()),
        0);
  const std::string planted = folder.Root() + "/planted";
  ASSERT_EQ(mkdir(planted.c_str(), 0700), 0);
  ASSERT_TRUE(suitetest::PlantLibraries(planted));
  folder.WriteFile(folder.IniPath(), "[Config]\r\nLogLevel=1\r\n");
  const std::string served = folder.Root() + "/served";
  ASSERT_EQ(mkdir(served.c_str(), 0700), 0);
  folder.WriteFile(served + "/exam.xml", Exam("H2"));
  suitetest::FileHttpServer http(served);
  ProgramRun scrivo = folder.StartScrivo({"/HideTemplate", "/rpt", ReportStyle()}, {}, planted);
  ASSERT_TRUE(WaitForFrame(folder));
  for (const auto& c : {std::make_pair(suitetest::Base64(Exam("B2")), std::string("B2")),
                        std::make_pair(http.Url("/exam.xml"), std::string("H2"))}) {
    const std::string out = folder.RunHost({"host-text", "send", "40", c.first});
    EXPECT_NE(out.find("got 23 " + c.second), std::string::npos) << c.first << "\n" << out;
  }
  scrivo.Kill();
  EXPECT_EQ(suitetest::PlantedLibrariesLoaded(planted), std::vector<std::string>());
}

// An examination file another program named in UTF-8 ("检查单.xml", written by Python) opens
// when the host names it in GBK, as hosts do.
TEST_F(ExamOpenProgram, ExamFileNamedInUtf8ByAnotherProgramOpens) {
  const std::string utf8Name = "\xE6\xA3\x80\xE6\x9F\xA5\xE5\x8D\x95.xml";
  const std::string gbkName = "\xBC\xEC\xB2\xE9\xB5\xA5.xml";
  const std::string plain = folder.Root() + "/plain.xml";
  folder.WriteFile(plain, Exam("U8"));
  ASSERT_EQ(
      0,
      std::system(("LC_ALL=C.UTF-8 python3 -c 'import shutil, sys; shutil.move(sys.argv[1], sys.argv[2])' '" +
                   plain + "' '" + folder.Root() + "/" + utf8Name + "'")
                      .c_str()));
  const std::string out = folder.RunHost({"open", folder.Root() + "/" + gbkName});
  EXPECT_NE(out.find("got 23 U8"), std::string::npos) << out;
}

TEST_F(ExamOpenProgram, CacheOfAFailedSaveIsTakenOverAtTheNextOpeningWhileTheReportIsOpen) {
  // What a program that ended after a refused save left behind.
  const std::string cacheFolder = folder.Root() + "/tmp/Quire/TempReport";
  ASSERT_EQ(system(("mkdir -p " + cacheFolder).c_str()), 0);
  const std::string unfinished = cacheFolder + "/C1.dat", finished = cacheFolder + "/C4.dat";
  folder.WriteFile(unfinished,
                   "<exam><exam_master exam_no=\"C1\"/><exam_report description=\"缓存所见\"/></exam>");
  folder.WriteFile(finished,
                   "<exam><exam_master exam_no=\"C4\"/><exam_report description=\"缓存所见\"/></exam>");
  // Result status 4 (finished): no question, the copy stays.
  std::string out = folder.RunHost({"host-text", "send", "4", Exam("C4", "4")});
  EXPECT_NE(out.find("sent 4 1"), std::string::npos) << out;
  EXPECT_EQ(access(finished.c_str(), F_OK), 0);
  // Below 4: the question (its default Yes here) takes the copy over and deletes it.
  out = folder.RunHost({"host-text", "send", "4", Exam("C1", "3")});
  EXPECT_NE(out.find("sent 4 1"), std::string::npos) << out;
  EXPECT_NE(access(unfinished.c_str(), F_OK), 0);
}

// The report program's temporary folder is the user's alone: with $TMPDIR a shared folder where
// another user made the program's folders first, open to all, with a report cache of theirs for
// the examination, that cache is never offered, and the program writes nothing into their folders.
TEST(ExamOpenInASharedTemporaryFolder, AnotherUsersReportCacheIsNeverRestored) {
  const std::string reason = suitetest::OtherUserUnavailable();
  if (!reason.empty()) GTEST_SKIP() << reason;
  ProgramFolder folder;
  ASSERT_EQ(chmod(folder.Root().c_str(), 0755), 0);
  const std::string shared = folder.Root() + "/shared";
  ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  const std::string theirs =
      "<exam><exam_master exam_no=\"P1\"/><exam_report description=\"planted\"/></exam>";
  const std::vector<std::string> planted = {
      shared + "/Quire/TempReport/P1.dat",
      shared + "/suite-temp-" + std::to_string(geteuid()) + "/Quire/TempReport/P1.dat"};
  ASSERT_TRUE(suitetest::AsOtherUser([&] {
    for (const std::string& file : planted) {
      if (!suitetest::MakeFoldersOpenToAll(shared, file.substr(0, file.rfind('/'))) ||
          !suitetest::WriteFile(file, theirs) || chmod(file.c_str(), 0666) != 0)
        return false;
    }
    return true;
  }));
  folder.WriteFile(folder.IniPath(), "[Config]\r\nLogLevel=1\r\n");
  ProgramRun scrivo = folder.StartScrivo({"/HideTemplate", "/rpt", ReportStyle()}, {"TMPDIR=" + shared});
  ASSERT_TRUE(WaitForFrame(folder));
  // Below status 4 a cache of the examination would be offered (its default answer: take it).
  const std::string out = folder.RunHost({"host-text", "send", "4", Exam("P1", "3")});
  EXPECT_NE(out.find("sent 4 1"), std::string::npos) << out;
  scrivo.Kill();
  for (const std::string& file : planted) EXPECT_EQ(suitetest::ReadFile(file), theirs) << file;
  // In their folders only what they put there.
  const std::string mine = "suite-temp-" + std::to_string(geteuid());
  for (const auto& entry : std::filesystem::recursive_directory_iterator(shared)) {
    if (!entry.is_regular_file()) continue;
    const std::string file = entry.path().string().substr(shared.size() + 1);
    EXPECT_TRUE(file == "Quire/TempReport/P1.dat" || file == mine + "/Quire/TempReport/P1.dat" ||
                file.rfind(mine + "-", 0) == 0)
        << file;
  }
}

}  // namespace
