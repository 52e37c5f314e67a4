// The report control's dispatch members driven as a page drives them, through comhost scripts:
// the sample examination opened from XML text, from a loopback server relative to BaseURL and
// from a local file, saved into its events; the TemplateUrl rewrite, the DoCmd words, the
// button states, bad input, the template database check against loopback servers (one that
// breaks off), and the forms refused to pages.
#include <gtest/gtest.h>

#include <base/CodePage.h>

#include <testing/FileHttpServer.h>
#include <testing/Files.h>
#include <testing/TempFolder.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "QuireTestSupport.h"

namespace {

namespace fs = std::filesystem;
using quiretest::AttributeOf;
using quiretest::AttributesOf;
using quiretest::Canonical;
using quiretest::ComhostLine;
using quiretest::EventsOf;
using quiretest::Quoted;
using quiretest::Results;
using quiretest::RootChildren;
using quiretest::SampleExam;

// Answers as comhost prints them: a true VARIANT_BOOL is -1. Members that answer with a number or
// text of their own, such as SetBTNStatus, give "1" for success instead.
const char kTrue[] = "-1";
const char kFalse[] = "0";

// One comhost run. results holds the answers in script order, and a statement that gives no
// answer, such as a set or a call of SetTemplateDB, adds nothing, so an index into results need
// not be the index of the statement. out goes into the failure messages.
struct ComhostRun {
  std::string out;
  int status = -1;
  std::vector<ComhostLine> lines;
  std::vector<std::string> results;
};

// The GBK bytes of a UTF-8 text, as the report's log and files hold texts.
std::string Gbk(const std::string& utf8) { return (LPCTSTR)base::Utf8ToAnsi(utf8); }

std::string TodaysLog(const std::string& libraryDir) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char name[64];
  std::strftime(name, sizeof name, "/Log/Scrivo_%Y%m%d.log", &local);
  return suitetest::ReadFile(libraryDir + name);
}

// Files the control downloaded or copied ("<tick>.xml") still in its temporary folder.
std::vector<std::string> LeftDownloads() {
  std::vector<std::string> left;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(quiretest::Scratch() + "/tmp/Quire", ec)) {
    const std::string name = entry.path().filename().string();
    // Only digits and "-" may stand before ".xml". In "12345.xml" the first other character is at
    // 5, which equals 9 - 4, so it counts; in "exam.xml" it is at 0 and not 4, so it does not. The
    // length is tested first, as size() - 4 would wrap round for a shorter name.
    if (name.size() > 4 && name.substr(name.size() - 4) == ".xml" &&
        name.find_first_not_of("-0123456789") == name.size() - 4)
      left.push_back(name);
  }
  return left;
}

// A web folder and its server last for a whole suite, while each script runs in a new comhost
// process, so only files and logs carry over between runs. The template database suite derives
// from this class, and SetUpTestSuite then runs a second time over the same folders; that is why
// the copies overwrite and the folders may already exist.
class QuireComhostTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    ASSERT_TRUE(quiretest::LoadAndRegister(error)) << error;
    // The web application's folder: the report mode "CT" (which the pre-processing fetches
    // relative to BaseURL), an examination and a rights file.
    const std::string app = Web() + "/app";
    fs::create_directories(app);
    std::error_code ec;
    fs::copy(std::string(SAMPLES_DIR) + "/report-mode/CT", app + "/CT",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    ASSERT_FALSE(ec) << ec.message();
    // Every class stays in the mode's own folder.
    const std::string mode = app + "/CT/ReportMode.ini";
    // The file was just restored by the copy, so the two lines are appended to the plain sample
    // and stand in it once, however often the set-up runs.
    suitetest::WriteFile(mode, suitetest::ReadFile(mode) + "WhiteClass=*\r\nBlackClass=\r\n");
    suitetest::WriteFile(app + "/exam.xml", Gbk(SampleExam("", ThreeImages())));
    suitetest::WriteFile(app + "/buttons.xml", "<exam><info CanEdit=\"1\" CanPrint=\"0\"/></exam>");
    server = new suitetest::FileHttpServer(Web());
    fs::create_directories(Images());
    for (const char* name : {"a.png", "c.png"})
      fs::copy_file(std::string(SAMPLES_DIR) + "/exam/ct_chest_key.png", Images() + "/" + name,
                    fs::copy_options::overwrite_existing, ec);
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  static std::string Web() { return quiretest::Scratch() + "/web"; }
  static std::string Images() { return quiretest::Scratch() + "/images"; }
  static std::string PageUrl() { return server->Url("/app/p.html"); }
  static std::string BaseUrl() { return server->Url("/app"); }
  // Three report images, the second without a file_path.
  static std::string ThreeImages() {
    return "<report_image file_path=\"" + Images() + "/a.png\" index=\"1\"/><report_image index=\"2\"/>" +
           "<report_image file_path=\"" + Images() + "/c.png\" index=\"3\"/>";
  }

  // Runs a script in comhost (its own process), the control on a page at `url` when given.
  static ComhostRun Comhost(const std::vector<std::string>& statements, const std::string& url = "",
                            const std::vector<std::string>& before = {},
                            const std::vector<std::string>& env = {}) {
    static int count = 0;
    const std::string script = quiretest::Scratch() + "/script-" + std::to_string(++count) + ".txt";
    std::string text;
    for (const std::string& s : statements) text += s + "\n";
    suitetest::WriteFile(script, text);
    std::vector<std::string> args = before;
    if (!url.empty()) args.insert(args.end(), {"--url", url});
    args.insert(args.end(), {"--progid", "QUIRE.QuireCtrl.1", script});
    ComhostRun run;
    run.out = quiretest::RunComhost(args, env, &run.status);
    run.lines = quiretest::ParseComhost(run.out);
    run.results = Results(run.lines);
    return run;
  }
  static std::string Get(const std::string& member, const std::string& a) {
    return "get " + member + " " + Quoted(a);
  }
  static std::string Get(const std::string& member, const std::string& a, const std::string& b) {
    return "get " + member + " " + Quoted(a) + " " + Quoted(b);
  }

  static suitetest::FileHttpServer* server;
};

suitetest::FileHttpServer* QuireComhostTest::server = nullptr;

// The save of an examination given as text: one OnSaveExam without images, then one OnSaveImage
// per image with a file_path, holding that image and none of the report's parts.
void ExpectSplitSave(const ComhostRun& run, const std::vector<std::string>& imagePaths) {
  // Event 1 carries the examination, event 5 one image. A failed ASSERT below leaves only this
  // function and the calling test goes on, so the size checks protect the indexes here and not
  // those in the caller.
  const auto exams = EventsOf(run.lines, 1);
  const auto images = EventsOf(run.lines, 5);
  ASSERT_EQ(exams.size(), 1u) << run.out;
  ASSERT_EQ(images.size(), imagePaths.size()) << run.out;
  ASSERT_EQ(exams[0].args.size(), 2u);
  const std::string& exam = exams[0].args[0];
  // The second argument tells how the examination came in: "1" for text, while the tests that open
  // a file expect "0".
  EXPECT_EQ(exams[0].args[1], "1");
  EXPECT_FALSE(Canonical(exam).empty()) << exam;
  EXPECT_TRUE(AttributesOf(exam, "report_image", "index").empty()) << exam;
  EXPECT_EQ(AttributeOf(exam, "exam_master", "exam_no"), "CT20261217001");
  EXPECT_NE(AttributeOf(exam, "exam_report", "description"), "(none)");
  // Used in two directions: no image event may have one of these below its root, and they are left
  // out of the exam event when it is compared with an image event, whose own images are left out
  // in return. What remains must be equal.
  const std::vector<std::string> reportParts = {"exam_pat_mi", "exam_report", "config", "exam_items"};
  for (size_t i = 0; i < images.size(); ++i) {
    SCOPED_TRACE(imagePaths[i]);
    const std::string& xml = images[i].args[0];
    EXPECT_EQ(images[i].args[1], "1");
    EXPECT_EQ(AttributesOf(xml, "report_image", "file_path"), std::vector<std::string>{imagePaths[i]}) << xml;
    for (const std::string& name : RootChildren(xml))
      EXPECT_TRUE(std::find(reportParts.begin(), reportParts.end(), name) == reportParts.end()) << name;
    // Apart from its image, the same examination as the exam event's.
    EXPECT_EQ(Canonical(xml, {"report_image"}), Canonical(exam, reportParts));
  }
}

TEST_F(QuireComhostTest, AnExaminationGivenAsXmlSavesAsOneExamEventAndOneEventPerImage) {
  const ComhostRun run = Comhost({Get("OpenExamDoc", SampleExam("", ThreeImages())), "get IsModify",
                                  Get("DoCmd", "SaveReport", ""), "get IsModify"});
  ASSERT_EQ(run.status, 0) << run.out;
  ASSERT_GE(run.results.size(), 3u) << run.out;
  EXPECT_EQ(run.results[0], kTrue) << run.out;
  EXPECT_EQ(run.results[1], kFalse);
  ExpectSplitSave(run, {Images() + "/a.png", Images() + "/c.png"});
  // The page has the report: the local copy of the unsaved report is gone.
  EXPECT_FALSE(fs::exists(quiretest::Scratch() + "/tmp/Quire/TempReport/CT20261217001.dat"));
}

TEST_F(QuireComhostTest, OpenExamFileTakesTextAnAddressRelativeToBaseUrlAndALocalFile) {
  const std::string local = quiretest::Scratch() + "/local-exam.xml";
  suitetest::WriteFile(local, Gbk(SampleExam("", ThreeImages())));
  // The same save after three ways of opening. Text gives split events with "1"; a file,
  // downloaded or local, gives a single event with "0" that keeps the images in the XML.
  const std::string save = Get("DoCmd", "SaveReport", "");
  {
    SCOPED_TRACE("text with leading blanks: as OpenExamDoc");
    const ComhostRun run = Comhost({Get("OpenExamFile", "  \t" + SampleExam("", ThreeImages())), save});
    ASSERT_FALSE(run.results.empty()) << run.out;
    EXPECT_EQ(run.results[0], kTrue) << run.out;
    ExpectSplitSave(run, {Images() + "/a.png", Images() + "/c.png"});
  }
  {
    SCOPED_TRACE("relative to BaseURL: downloaded, opened as a file, deleted");
    const ComhostRun run = Comhost({Get("OpenExamFile", "exam.xml"), save}, PageUrl());
    ASSERT_FALSE(run.results.empty()) << run.out;
    EXPECT_EQ(run.results[0], kTrue) << run.out;
    const auto exams = EventsOf(run.lines, 1);
    ASSERT_EQ(exams.size(), 1u) << run.out;
    EXPECT_EQ(exams[0].args[1], "0");
    // Opened from a file: the whole XML, images included, and no image events.
    EXPECT_EQ(AttributesOf(exams[0].args[0], "report_image", "file_path").size(), 2u) << exams[0].args[0];
    EXPECT_TRUE(EventsOf(run.lines, 5).empty());
  }
  // The relative form is taken from this program's current folder, so it holds only if comhost
  // starts in the same one. The second round opens the file as the first one's save rewrote it.
  for (const std::string& path : {local, fs::relative(local).string()}) {
    SCOPED_TRACE("a local file, given as " + path);
    const ComhostRun run = Comhost({Get("OpenExamFile", path), save});
    ASSERT_FALSE(run.results.empty()) << run.out;
    EXPECT_EQ(run.results[0], kTrue) << run.out;
    const auto exams = EventsOf(run.lines, 1);
    ASSERT_EQ(exams.size(), 1u) << run.out;
    EXPECT_EQ(exams[0].args[1], "0");
    EXPECT_TRUE(EventsOf(run.lines, 5).empty());
    // The report is written back where the examination came from.
    EXPECT_EQ(Canonical(suitetest::ReadFile(local)), Canonical(exams[0].args[0]));
  }
  EXPECT_TRUE(LeftDownloads().empty());
}

TEST_F(QuireComhostTest, OpenExamDocRewritesTheTemplateUrlAgainstBaseUrl) {
  // A missing attribute and an empty one differ: the first gets the default menu address, the
  // second stays empty. A relative value is joined to BaseURL, with the exact "//" pinned here,
  // and a value with a scheme stays as it is, whether the scheme is in small or capital letters.
  const struct {
    const char* attribute;  // nullptr: no TemplateUrl
    std::string expected;
  } cases[] = {
      {nullptr, BaseUrl() + "/../Template/VerticalMenu/index.html"},
      {"menu/index.html", BaseUrl() + "//menu/index.html"},
      {"http://his/menu.html", "http://his/menu.html"},
      {"HTTPS://his/menu.html", "HTTPS://his/menu.html"},
      {"", ""},
  };
  std::vector<std::string> script;
  // Each case adds two statements to one script, so case i answers at 2 * i with the success of
  // the open and at 2 * i + 1 with the XML: case 1 at 2 and 3. Five cases make ten results.
  for (const auto& c : cases) {
    script.push_back(Get("OpenExamDoc",
                         SampleExam(c.attribute ? "TemplateUrl=\"" + std::string(c.attribute) + "\"" : "")));
    script.push_back(Get("DoCmd", "GetReportXml", ""));
  }
  const ComhostRun run = Comhost(script, PageUrl());
  ASSERT_EQ(run.results.size(), 2 * std::size(cases)) << run.out;
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].attribute ? cases[i].attribute : "(none)");
    EXPECT_EQ(run.results[2 * i], kTrue) << run.out;
    EXPECT_EQ(AttributeOf(run.results[2 * i + 1], "info", "TemplateUrl"), cases[i].expected);
  }
}

TEST_F(QuireComhostTest, BadInputGivesTheFailureValueAndTheReasonWithNothingChanged) {
  const std::string junk = quiretest::Scratch() + "/junk.xml";
  suitetest::WriteFile(junk, "this is no XML");
  // The statements run in one process, so a later one meets the state the earlier ones left. Each
  // gives an answer, and the numbers at the right are the indexes used below. The open at 10
  // succeeds on purpose: 11 and 12 then fail over an open examination, and 13 and 14 look at what
  // they left.
  const ComhostRun run = Comhost({
      Get("OpenExamDoc", "not XML at all"), "call GetLastError",                        // 0 1
      Get("OpenExamDoc", "<exam><exam_master"), "call GetLastError",                    // 2 3
      Get("OpenExamFile", quiretest::Scratch() + "/missing.xml"), "call GetLastError",  // 4 5
      Get("OpenExamFile", junk), "call GetLastError",                                   // 6 7
      Get("OpenReportDoc", "no XML"), "call GetLastError",                              // 8 9
      Get("OpenExamDoc", SampleExam()),                                                 // 10
      Get("OpenExamFile", "http://127.0.0.1:1/exam.xml"),                               // 11
      Get("SetBTNStatus", "<exam"),                                                     // 12
      Get("DoCmd", "GetReportItemText", "exam_report.description"),                     // 13
      "call GetLastError",                                                              // 14
  });
  ASSERT_EQ(run.results.size(), 15u) << run.out;
  // The literals hold the report's ANSI bytes while comhost prints UTF-8, so they are converted
  // before the comparison.
  const std::string xmlText = base::AnsiToUtf8("读取XmlDoc错误"),
                    xmlFile = base::AnsiToUtf8("读取XmlFile错误");
  EXPECT_EQ(run.results[0], kFalse);
  EXPECT_EQ(run.results[1], xmlText);
  EXPECT_EQ(run.results[2], kFalse);
  EXPECT_EQ(run.results[3], xmlText);
  EXPECT_EQ(run.results[4], kFalse);
  EXPECT_EQ(run.results[5], xmlFile);
  EXPECT_EQ(run.results[6], kFalse);
  EXPECT_EQ(run.results[7], xmlFile);
  EXPECT_EQ(run.results[8], kFalse);
  EXPECT_EQ(run.results[9], xmlText);
  EXPECT_EQ(run.results[10], kTrue);
  // A failed download and a rights text that is no XML leave the open examination as it was.
  EXPECT_EQ(run.results[11], kFalse);
  EXPECT_EQ(run.results[12], kFalse);
  EXPECT_EQ(run.results[13], "");
  EXPECT_EQ(run.results[14], "");
}

TEST_F(QuireComhostTest, SetBtnStatusTakesXmlOrAFileRelativeToBaseUrlOnly) {
  const std::string rights = "<exam><info CanEdit=\"1\" CanPrint=\"1\"/></exam>";
  // The last statement names the very file that "buttons.xml" has just fetched; it fails for being
  // an absolute address and not for want of the file. The leading blanks before the first rights
  // text must not hide that it is XML.
  const ComhostRun page = Comhost({Get("OpenExamDoc", SampleExam()), Get("SetBTNStatus", "  " + rights),
                                   Get("SetBTNStatus", "buttons.xml"), Get("SetBTNStatus", "missing.xml"),
                                   Get("SetBTNStatus", server->Url("/app/buttons.xml"))},
                                  PageUrl());
  ASSERT_EQ(page.results.size(), 5u) << page.out;
  EXPECT_EQ(page.results[0], kTrue);
  EXPECT_EQ(page.results[1], "1");
  EXPECT_EQ(page.results[2], "1");
  EXPECT_EQ(page.results[3], "0");
  EXPECT_EQ(page.results[4], "0");  // an absolute address
  // Without BaseURL a relative name is nothing to fetch.
  const ComhostRun plain = Comhost({Get("OpenExamDoc", SampleExam()), Get("SetBTNStatus", "buttons.xml")});
  ASSERT_EQ(plain.results.size(), 2u) << plain.out;
  EXPECT_EQ(plain.results[1], "0");
  EXPECT_TRUE(LeftDownloads().empty());
}

TEST_F(QuireComhostTest, DoCmdWordsAreComparedWithCase) {
  const std::string finding = base::AnsiToUtf8("右肺上叶结节");
  // SetReportItemText takes its item, a number and the text in one parameter, separated by commas.
  // The value is then read back twice, within the XML of GetReportXml and by GetReportItemText.
  // The two spellings of ReportShowMode differ only in case, and as both answer with an empty text
  // the log has to show which way each went.
  const ComhostRun run = Comhost({
      Get("OpenExamDoc", SampleExam("", ThreeImages())),
      Get("DoCmd", "SetReportItemText", "exam_report.description,0," + finding),
      Get("DoCmd", "GetReportXml", ""),
      Get("DoCmd", "GetReportXml", "0"),
      Get("DoCmd", "GetReportItemText", "exam_report.description"),
      Get("DoCmd", "ReportShowMode", "1"),
      Get("DoCmd", "reportshowmode", "0"),
      Get("DoCmd", "ReportShowMode", "0"),
  });
  ASSERT_EQ(run.results.size(), 8u) << run.out;
  EXPECT_EQ(run.results[0], kTrue);
  EXPECT_EQ(run.results[1], "1");
  // GetReportXml writes the report into the examination first, images converted.
  EXPECT_EQ(AttributeOf(run.results[2], "exam_report", "description"), finding) << run.results[2];
  EXPECT_EQ(AttributeOf(run.results[2], "exam_master", "exam_no"), "CT20261217001");
  EXPECT_EQ(AttributesOf(run.results[2], "report_image", "file_path").size(), 2u);
  EXPECT_FALSE(Canonical(run.results[3]).empty());
  EXPECT_EQ(run.results[4], finding);
  EXPECT_EQ(run.results[5], "");
  EXPECT_EQ(run.results[6], "");
  // This log is shared by the runs of the day, so the check that an entry is lacking covers
  // earlier runs of the library too, not only this one.
  const std::string log = TodaysLog(quiretest::LibraryDir());
  // The show-mode word in lower case went to the report's own command words; the right one did not.
  EXPECT_NE(log.find("CDlgReport::DoJsCmd(szCmd=reportshowmode,"), std::string::npos);
  EXPECT_EQ(log.find("CDlgReport::DoJsCmd(szCmd=ReportShowMode,"), std::string::npos);
  EXPECT_NE(log.find("CQuireCtrl::GetDoCmd(szCmd=ReportShowMode,szParam="), std::string::npos);
}

TEST_F(QuireComhostTest, PatientTextsReachTheLogOnlyAtTheirOwnLevel) {
  const std::string patient = "张三";  // as the log holds it
  // LogLevel 1 (the test's library): the texts are logged as their lengths.
  const std::string before = TodaysLog(quiretest::LibraryDir());
  const ComhostRun run = Comhost({Get("OpenExamDoc", SampleExam()), Get("DoCmd", "GetReportXml", "")});
  ASSERT_EQ(run.status, 0) << run.out;
  const std::string after = TodaysLog(quiretest::LibraryDir());
  // The log must have grown, or the search for the patient's name below would pass on an empty
  // piece of text. substr from the old length leaves what was written since.
  ASSERT_GT(after.size(), before.size());
  EXPECT_EQ(after.substr(before.size()).find(patient), std::string::npos);
  EXPECT_NE(after.substr(before.size()).find("CQuireCtrl::GetOpenExamDoc() Begin szXMLDoc=\n("),
            std::string::npos);

  suitetest::TempFolder folder("quire-patient-log");
  std::string error;
  // A library folder of its own brings its own ini file, here with both levels at 2. Finding the
  // name in this log shows that the absence above comes from the level and not from a name that is
  // never logged.
  const std::string library = quiretest::MakeLibraryFolder(
      folder / "bin", "[Config]\r\nLogLevel=2\r\n[Quire]\r\nPatientLogLevel=2\r\n", error);
  ASSERT_FALSE(library.empty()) << error;
  const ComhostRun chosen = Comhost({Get("OpenExamDoc", SampleExam())}, "", {"--register", library},
                                    {"SUITE_REGISTRY_FILE=" + folder.path() + "/registry.reg"});
  ASSERT_EQ(chosen.status, 0) << chosen.out;
  EXPECT_NE(TodaysLog(folder / "bin").find(patient), std::string::npos);
}

// ---- the template database ----

class QuireTemplateDbTest : public QuireComhostTest {
 protected:
  // Each test gets a fresh library folder with its own ini file and database, since a check may
  // write to both. original keeps the bytes of the installed database to show later whether it was
  // replaced.
  void SetUp() override {
    std::string error;
    library = quiretest::MakeLibraryFolder(
        folder / "bin", "[Config]\r\nLogLevel=1\r\n[Template]\r\nDB=LemLib.Dll\r\n", error);
    ASSERT_FALSE(library.empty()) << error;
    original = suitetest::ReadFile(folder / "bin/LemLib.Dll");
    // A newer database: the sample with a version of its own in its header.
    newer = folder / "LemLib2.Dll";
    fs::copy_file(SAMPLE_TEMPLATE_DB, newer);
    ASSERT_EQ(0, system(("python3 -c \"import sqlite3; c=sqlite3.connect('" + newer +
                         "'); c.execute('pragma user_version=3'); c.commit()\"")
                            .c_str()));
    ASSERT_NE(suitetest::ReadFile(newer), original);
  }
  // A check against the server `site` serving `files` (path below the site, content).
  ComhostRun Check(const std::vector<std::pair<std::string, std::string>>& files, const std::string& url,
                   bool showTemplate = true) {
    // The paths begin with "/", so "site" + "/db/0/check.txt" lies below the site folder. Files
    // are added and not cleared, so what one Check wrote is still served in the next one of the
    // same test.
    for (const auto& f : files) {
      fs::create_directories(fs::path(folder / ("site" + f.first)).parent_path());
      suitetest::WriteFile(folder / ("site" + f.first), f.second);
    }
    suitetest::FileHttpServer site(folder / "site");
    std::vector<std::string> script;
    // CheckTemplateDB returns 0 at once while there is no template pane; ShowTemplate makes it. It
    // also adds an answer of its own, which puts the check's at index 1, or at 0 when this line is
    // left out.
    if (showTemplate) script.push_back("call ShowTemplate true");
    std::string target = url;
    const size_t port = target.find("{site}");
    if (port != std::string::npos) target.replace(port, 6, site.Url(""));
    script.push_back("call CheckTemplateDB " + Quoted(target));
    // The page lies at the root of the site, so a relative check address such as
    // "db/[V]/check.txt" becomes the site's address plus "/db/0/check.txt" while no version is
    // stored.
    return Comhost(script, site.Url("/p.html"), {"--register", library},
                   {"SUITE_REGISTRY_FILE=" + folder.path() + "/registry.reg"});
  }
  std::string Ini() { return suitetest::ReadFile(folder / "bin/Scrivo.ini"); }
  std::string Database() { return suitetest::ReadFile(folder / "bin/LemLib.Dll"); }

  suitetest::TempFolder folder{"quire-template-db"};
  std::string library, original, newer;
};

TEST_F(QuireTemplateDbTest, ANewerDatabaseFromTheCheckUrlsFolderIsInstalledAndItsVersionStored) {
  // Before the template pane exists nothing is asked.
  const ComhostRun early = Check({{"/db/0/check.txt", "3,LemLib2.Dll"}}, "db/[V]/check.txt", false);
  ASSERT_EQ(early.results.size(), 1u) << early.out;
  EXPECT_EQ(early.results[0], "0");
  EXPECT_EQ(Database(), original);

  // Version 0 asked ("[V]"), the answer's file fetched beside the check address.
  const ComhostRun run =
      Check({{"/db/0/check.txt", "3,LemLib2.Dll\r\n"}, {"/db/0/LemLib2.Dll", suitetest::ReadFile(newer)}},
            "db\\[V]/check.txt");
  // The answer is trimmed and split at its comma into version "3" and file "LemLib2.Dll", which is
  // fetched from /db/0/, the folder of the check address. The download opens as a template
  // database, so it takes the old one's place and DBVersion=3 is written last.
  ASSERT_EQ(run.results.size(), 2u) << run.out;
  EXPECT_EQ(run.results[1], "1") << run.out;
  EXPECT_EQ(Database(), suitetest::ReadFile(newer));
  EXPECT_NE(Ini().find("DBVersion=3"), std::string::npos) << Ini();
  EXPECT_FALSE(fs::exists(folder / "bin/LemLib.Dll.tmp"));

  // An answer whose file has no "." is no update: nothing is fetched or stored.
  const ComhostRun none = Check({{"/db/3/check.txt", "4,LemLib4"}}, "db/[V]/check.txt");
  // This also shows that the stored version is used: "[V]" is now 3. Were 0 asked again, the files
  // still lying in /db/0/ would answer with an update and the result would be 1.
  ASSERT_EQ(none.results.size(), 2u) << none.out;
  EXPECT_EQ(none.results[1], "0");
  EXPECT_NE(Ini().find("DBVersion=3"), std::string::npos);
  EXPECT_EQ(Ini().find("DBVersion=4"), std::string::npos);
}

TEST_F(QuireTemplateDbTest, ADownloadThatBreaksOffOrIsNoDatabaseLeavesTheOldOneInPlace) {
  suitetest::TempFolder brokenFolder("quire-broken-site");
  suitetest::WriteFile(brokenFolder / "LemLib5.Dll", suitetest::ReadFile(newer));
  suitetest::FileHttpServer::Options options;
  // The check answer comes from the site and the database from this second server, so only the
  // download is cut short. An answer file with "://" in it is fetched as it stands.
  options.truncateOnce = true;
  suitetest::FileHttpServer broken(brokenFolder.path(), options);
  const ComhostRun cut =
      Check({{"/db/0/check.txt", "5," + broken.Url("/LemLib5.Dll")}}, "{site}/db/[V]/check.txt");
  ASSERT_EQ(cut.results.size(), 2u) << cut.out;
  EXPECT_EQ(cut.results[1], "0");
  EXPECT_EQ(Database(), original);
  EXPECT_FALSE(fs::exists(folder / "bin/LemLib.Dll.tmp"));
  // The version is stored only after the new file has taken the old one's place, so a failed
  // update is offered again at the next check; the check below therefore asks for /db/0/ once
  // more.
  EXPECT_EQ(Ini().find("DBVersion"), std::string::npos);

  const ComhostRun junk = Check({{"/db/0/check.txt", "6,junk.Dll"}, {"/db/0/junk.Dll", "no database at all"}},
                                "db/[V]/check.txt");
  ASSERT_EQ(junk.results.size(), 2u) << junk.out;
  EXPECT_EQ(junk.results[1], "0");
  EXPECT_EQ(Database(), original);
  EXPECT_FALSE(fs::exists(folder / "bin/LemLib.Dll.tmp"));
  EXPECT_EQ(Ini().find("DBVersion"), std::string::npos);
}

// ---- what pages may not do ----

TEST_F(QuireComhostTest, PagesOfOtherOriginsReadNoLocalFilesAndSaveOnlyIntoTheSaveFolder) {
  const std::string local = quiretest::Scratch() + "/page-exam.xml";
  const std::string content = Gbk(SampleExam());
  suitetest::WriteFile(local, content);
  const std::string outside = quiretest::Scratch() + "/outside.pdf";
  // Eleven statements, nine answers: the two SetTemplateDB calls give none, so their effect is
  // read from the files at the end.
  const ComhostRun run = Comhost(
      {
          Get("OpenExamFile", local),
          "call GetLastError",               // 0 1
          Get("OpenReportFile", local),      // 2
          Get("OpenExamDoc", "C:" + local),  // 3
          Get("OpenExamDoc", ""),            // 4
          Get("OpenExamDoc", SampleExam()),  // 5
          Get("Saveas", outside),            // 6
          Get("Saveas", "../up.pdf"),        // 7
          Get("Saveas", "report.pdf"),       // 8
          "call SetTemplateDB \"../Escaped\"",
          "call SetTemplateDB \"Other\"",
      },
      PageUrl());
  ASSERT_EQ(run.results.size(), 9u) << run.out;
  EXPECT_EQ(run.results[0], kFalse);
  EXPECT_EQ(run.results[1], base::AnsiToUtf8("不允许读取本地文件"));
  EXPECT_EQ(run.results[2], kFalse);
  EXPECT_EQ(run.results[3], kFalse);
  EXPECT_EQ(run.results[4], kFalse);
  EXPECT_EQ(suitetest::ReadFile(local), content);  // never rewritten
  EXPECT_EQ(run.results[5], kTrue);
  EXPECT_EQ(run.results[6], "0");
  EXPECT_EQ(run.results[7], "0");
  EXPECT_EQ(run.results[8], "1");
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_FALSE(fs::exists(quiretest::Scratch() + "/tmp/Quire/up.pdf"));
  EXPECT_EQ(suitetest::ReadFile(quiretest::Scratch() + "/tmp/Quire/Saveas/report.pdf").substr(0, 5), "%PDF-");
  // SetTemplateDB puts the name beside the current database with that file's extension, so
  // "../Escaped" would land one folder above the library; IsPlainFileName refuses it. "Other" is a
  // plain name and gets a copy of the database, removed at the end because this library folder is
  // shared with other tests.
  EXPECT_FALSE(fs::exists(quiretest::Scratch() + "/Escaped.Dll"));
  EXPECT_FALSE(fs::exists(quiretest::Scratch() + "/bin/../Escaped.Dll"));
  EXPECT_TRUE(fs::exists(quiretest::LibraryDir() + "/Other.Dll"));
  fs::remove(quiretest::LibraryDir() + "/Other.Dll");
}

TEST_F(QuireComhostTest, PagesOfAllowedOriginsAndHostsWithoutAPageReadLocalFiles) {
  const std::string local = quiretest::Scratch() + "/allowed-exam.xml";
  suitetest::WriteFile(local, Gbk(SampleExam()));
  suitetest::TempFolder folder("quire-origins");
  std::string error;
  // The test server stands second in BridgeOrigins, so the whole list has to be searched.
  // EmptyExamFile names a local file that an empty text given to OpenExamDoc opens, which puts
  // that way of reading under the same rule as OpenExamFile.
  const std::string library =
      quiretest::MakeLibraryFolder(folder / "bin",
                                   "[Config]\r\nLogLevel=1\r\nBridgeOrigins=http://other:1;" +
                                       server->Url("") + "\r\n[Quire]\r\nEmptyExamFile=" + local + "\r\n",
                                   error);
  ASSERT_FALSE(library.empty()) << error;
  // BaseURL emptied: the examination is not pre-processed against the page's folder (a file
  // page's folder is no server); the page's own address decides.
  const std::vector<std::string> script = {"set BaseURL \"\"", Get("OpenExamFile", local),
                                           Get("OpenExamDoc", "")};
  const std::vector<std::string> env = {"SUITE_REGISTRY_FILE=" + folder.path() + "/registry.reg"};
  // The last case adds a digit to the allowed port, as 8080 becomes 80800; a comparison of the
  // mere beginning of the address would let it through.
  const struct {
    std::string page;
    const char* expected;
  } cases[] = {
      {PageUrl(), kTrue},                                  // an allowed origin
      {"", kTrue},                                         // a host program, no page
      {"file://" + folder.path() + "/bin/p.html", kTrue},  // a page of the library's folder
      {"http://127.0.0.1:1/app/p.html", kFalse},
      {server->Url("") + "0/p.html", kFalse},  // a longer port is another origin
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    const ComhostRun run = Comhost(script, c.page, {"--register", library}, env);
    ASSERT_EQ(run.results.size(), 2u) << run.out;
    EXPECT_EQ(run.results[0], c.expected) << run.out;
    EXPECT_EQ(run.results[1], c.expected) << run.out;
  }
}

}  // namespace
