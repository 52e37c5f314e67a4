// The pre-processing against a real HTTP server on loopback that serves a report-mode folder tree:
// the descent by department, class, sub-class and emergency suffix, the version rules, the
// ReportMode.xml fallback, local and inline modes, failures, and names that must not leave the
// mode cache.
#include "ModeServer.h"

#include <editor/ExamDocument.h>
#include <editor/ExamPreProcess.h>

#include <base/CodePage.h>
#include <base/Path.h>
#include <shell/ShellUtil.h>
#include <testing/Files.h>
#include <testing/TempFolder.h>
#include <xml/XML_PARSER.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>
#include <map>

namespace {

using editortest::ModeServer;
using editortest::RecordingFetch;
using folio::XML_PARSER;

// The map sorts its keys, so the lines come out in alphabetical order, not in the order a test
// lists them: Version before WhiteClass, but after BlackClass. The extra text follows the last
// key, so it may open a section of its own such as [Down].
std::string Ini(const std::map<std::string, std::string>& keys, const std::string& extra = "") {
  std::string text = "[ReportMode]\r\n";
  for (const auto& k : keys) text += k.first + "=" + k.second + "\r\n";
  return text + extra;
}

// The strings are pasted into the XML as they stand, so a value holding markup must arrive already
// escaped, as the inline mode's "&lt;REPORT" does.
struct ExamSpec {
  std::string master;  // attributes of exam_master
  // A relative folder, looked up below the server's address.
  std::string info = "RPTModeDir=\"modes\"";
  std::string extra;  // further elements
};

// exam_no and name are already written here. A master string must not repeat them, since an
// element with the same attribute twice is not well-formed XML.
std::string Exam(const ExamSpec& spec) {
  return "<exam><exam_master exam_no=\"E1\" name=\"张三\" " + spec.master + "/><info " + spec.info + "/>" +
         spec.extra + "</exam>";
}

// Parses the result afresh on each call. Text that does not load gives a marker instead of an
// empty string, so it cannot pass for an attribute that is empty.
CString InfoValue(const CString& xml, const char* attribute) {
  XML_PARSER doc;
  if (!doc.Load_XML(xml)) return "<not xml>";
  return GetExamValue(doc, "info", attribute);
}

// Each test gets a new server, an empty cache folder and an empty record of downloads. Within one
// test the cache stays between runs, and the version tests depend on that.
class PreProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Started());
    // Downloads go through the recorder, so a test can check what was asked of the server as well
    // as what reached the cache.
    context.pFetch = &fetch;
    context.strTempFolder = cache.path().c_str();
  }
  // Runs the pre-processing of the examination text; the new text in out.
  BOOL Run(const std::string& exam, CString& out, CString& error) {
    // out is both input and output: it starts as the examination text, so after a failed run a
    // test can compare it with that text.
    out = exam.c_str();
    // Clearing here makes the counts cover the latest run only. Tests that call PreProcessXml
    // directly clear the record themselves where they need it.
    fetch.Clear();
    return PreProcessXml(server.Url().c_str(), out, error, context);
  }
  // Builds the text expected in RPTModeDir, with the backslashes the program writes. It is for
  // comparing only; CachedFile is the one that looks at the disk.
  CString Local(const std::string& tail) const { return CString((cache.path() + tail).c_str()); }
  // Holds for a folder as well as a file, since exists() accepts both.
  bool CachedFile(const std::string& tail) const {
    std::string path = cache.path() + tail;
    return std::filesystem::exists(base::MapPath(path.c_str()));
  }

  ModeServer server;
  suitetest::TempFolder cache{"editor-cache"};
  RecordingFetch fetch;
  PreProcessContext context;
};

struct DescentCase {
  // Pasted behind the Version line of the [ReportMode] section, so each list needs its own line
  // end.
  const char* top;  // the top folder's class lists
  const char* examClass;
  const char* subClass;
  int emergent;
  const char* grant;
  const char* expected;  // below the cache
};

// The server's folders stay the same throughout; only the top description and the examination
// change from row to row.
TEST_F(PreProcessTest, DescendsByClassSubClassAndEmergencySuffix) {
  // Every folder a row may descend into needs a description, because a descent into a folder
  // without one fails the whole run.
  for (const char* folder : {"CT", "MR", "CT_EM_L", "CT_EM_S", "CT_EM_F"})
    server.Put(std::string("modes/") + folder + "/ReportMode.ini", Ini({{"ModeName", folder}}));
  server.Put("modes/CT/HEAD/ReportMode.ini", Ini({{"ModeName", "HEAD"}}));
  // A class descends when BlackClass names it or WhiteClass does not cover it. With WhiteClass
  // |CT| and an empty BlackClass, CT stays in the top folder and MR goes to its own. For an
  // emergency the suffixed name is looked up too: grant 9 gives CT_EM_L, 8 gives CT_EM_S and 1
  // gives CT_EM_F, while a list naming plain CT still leads to CT.
  const DescentCase cases[] = {
      // BlackClass "*" (the default): every class has its own folder
      {"", "CT", "", 0, "", "\\modes\\CT"},
      {"WhiteClass=|CT|\r\nBlackClass=\r\n", "CT", "", 0, "", "\\modes"},
      {"WhiteClass=|CT|\r\nBlackClass=\r\n", "MR", "", 0, "", "\\modes\\MR"},
      {"WhiteClass=*\r\nBlackClass=|CT_EM_L|\r\n", "CT", "", 1, "9", "\\modes\\CT_EM_L"},
      {"WhiteClass=*\r\nBlackClass=|CT|\r\n", "CT", "", 1, "9", "\\modes\\CT"},
      {"WhiteClass=*\r\nBlackClass=|CT_EM_S|\r\n", "CT", "", 1, "8", "\\modes\\CT_EM_S"},
      {"WhiteClass=*\r\nBlackClass=|CT_EM_F|\r\n", "CT", "", 1, "1", "\\modes\\CT_EM_F"},
      {"WhiteClass=*\r\nBlackClass=|CT_EM_L|\r\n", "CT", "", 0, "9", "\\modes"},
      // the sub-class only when the class descended
      {"", "CT", "HEAD", 0, "", "\\modes\\CT\\HEAD"},
      {"WhiteClass=|CT|\r\nBlackClass=\r\n", "CT", "HEAD", 0, "", "\\modes"},
      // no class: the top folder
      {"", "", "HEAD", 0, "", "\\modes"},
  };
  for (const DescentCase& c : cases) {
    // Version stays 1 while the lists change. The rows still take effect because the descriptions
    // are asked for again in every run, whatever the cache holds.
    server.Put("modes/ReportMode.ini", std::string("[ReportMode]\r\nVersion=1\r\n") + c.top);
    ExamSpec spec;
    // Values a row leaves out are written as empty attributes, so an empty exam_class counts as no
    // class.
    spec.master = std::string("exam_class=\"") + c.examClass + "\" exam_sub_class=\"" + c.subClass +
                  "\" emergent=\"" + std::to_string(c.emergent) + "\" last_report_u_grant=\"" + c.grant +
                  "\"";
    CString out, error;
    ASSERT_TRUE(Run(Exam(spec), out, error)) << c.top << " " << c.examClass << ": " << error;
    EXPECT_EQ(InfoValue(out, "RPTModeDir"), Local(c.expected)) << c.top << " " << c.examClass;
    // The base keeps the folder as the examination gave it, whichever folder the descent ended in.
    EXPECT_EQ(InfoValue(out, "RPTModeDirBase"), "modes");
    // Applies to the two rows that name HEAD but end in the top folder. The right result alone
    // would not show that no request was made for the sub-class.
    if (std::string(c.expected) == "\\modes" && *c.subClass) {
      EXPECT_EQ(fetch.CountEndingWith("HEAD/ReportMode.ini"), 0) << "a sub-class is never looked at";
    }
  }
}

TEST_F(PreProcessTest, DepartmentFoldersAndTheWrittenBackLists) {
  // The empty BlackClass, here and in the department's description, keeps class CT from opening a
  // further folder, so only the department decides the path.
  server.Put("modes/ReportMode.ini", Ini({{"Version", "1"}, {"WhiteClass", "*"}, {"BlackClass", ""}}));
  server.Put("modes/RAD/ReportMode.ini", Ini({{"ModeName", "RAD"}, {"BlackClass", ""}}));
  ExamSpec spec;
  spec.master = "performed_by=\"RAD\" exam_class=\"CT\"";
  CString out, error;
  ASSERT_TRUE(Run(Exam(spec), out, error)) << error;
  // WhiteDept "*": the department stays in the top folder, cached under Style\<department>.
  EXPECT_EQ(InfoValue(out, "RPTModeDir"), Local("\\Style\\RAD"));
  // The served description has no department lists. The cached copy does, so it is not a plain
  // copy of the download: the defaults were written into it.
  std::string top = suitetest::ReadFile(base::MapPath((cache.path() + "/Style/RAD/ReportMode.ini").c_str()));
  EXPECT_NE(top.find("WhiteDept=*"), std::string::npos) << top;
  EXPECT_NE(top.find("BlackDept="), std::string::npos) << top;

  server.Put("modes/ReportMode.ini", Ini({{"Version", "1"}, {"BlackDept", "|RAD|"}, {"BlackClass", ""}}));
  ASSERT_TRUE(Run(Exam(spec), out, error)) << error;
  // The first RAD is the department's own cache folder, which replaces "modes"; the second is the
  // folder descended into, modes/RAD on the server.
  EXPECT_EQ(InfoValue(out, "RPTModeDir"), Local("\\Style\\RAD\\RAD"));

  // A GBK department travels in UTF-8 to the server and stays GBK in the cache.
  server.Put("modes/ReportMode.ini", Ini({{"Version", "1"}, {"BlackDept", "|放射科|"}, {"BlackClass", ""}}));
  // The tree is keyed by the path as requested, so the name must be put there in UTF-8 or the
  // request would not find it.
  server.Put(base::AnsiToUtf8(CString("modes/放射科/ReportMode.ini")), Ini({{"BlackClass", ""}}));
  spec.master = "performed_by=\"放射科\" exam_class=\"CT\"";
  ASSERT_TRUE(Run(Exam(spec), out, error)) << error;
  EXPECT_EQ(InfoValue(out, "RPTModeDir"), Local("\\Style\\放射科\\放射科"));
  EXPECT_TRUE(CachedFile("/Style/放射科/放射科/ReportMode.ini"));
}

TEST_F(PreProcessTest, StyleFilesFollowTheVersions) {
  server.Put("modes/ReportMode.ini", Ini({{"Version", "1"}}));
  // XMLDir applies to the styles and the edit file, while ImgPosFile and the [Down] entries are
  // relative to the mode folder itself: style/edit.xml, but pos.xml. The backslash in I_0 becomes
  // a slash in the request.
  server.Put("modes/CT/ReportMode.ini", Ini({{"Version", "1"},
                                             {"MaxImgCount", "3"},
                                             {"XMLName", "Rpt"},
                                             {"XMLNameEn", "RptEn"},
                                             {"XMLDir", "style"},
                                             {"XMLEdit", "edit"},
                                             {"ImgPosFile", "pos.xml"},
                                             {"ModeName", "胸部CT"}},
                                            "[Down]\r\nCount=1\r\nI_0=extra\\dict.txt\r\n"));
  // Five styles are served although MaxImgCount 3 covers only 0 to 3. Rpt_4 is there so that its
  // absence from the cache comes from the limit and not from a failed download.
  for (int i = 0; i <= 4; i++) {
    server.Put("modes/CT/style/Rpt_" + std::to_string(i) + ".xml",
               "<REPORT N=\"" + std::to_string(i) + "\"/>");
    server.Put("modes/CT/style/RptEn_" + std::to_string(i) + ".xml", "<REPORT/>");
  }
  server.Put("modes/CT/style/edit.xml", "<REPORT/>");
  // The settings are served under the .xml name and must end up in the cache as Rpt.ini.
  server.Put("modes/CT/style/Rpt.xml", "[Edit]\r\nRange=1\r\n");  // no Rpt.ini on the server
  server.Put("modes/CT/pos.xml", "<DICT/>");
  server.Put("modes/CT/extra/dict.txt", "词典");
  ExamSpec spec;
  spec.master = "exam_class=\"CT\"";

  CString out, error;
  ASSERT_TRUE(Run(Exam(spec), out, error)) << error;
  EXPECT_EQ(InfoValue(out, "RPTModeDir"), Local("\\modes\\CT"));
  for (const char* file :
       {"/modes/CT/style/Rpt_0.xml", "/modes/CT/style/Rpt_3.xml", "/modes/CT/style/RptEn_3.xml",
        "/modes/CT/style/edit.xml", "/modes/CT/pos.xml", "/modes/CT/extra/dict.txt"})
    EXPECT_TRUE(CachedFile(file)) << file;
  EXPECT_FALSE(CachedFile("/modes/CT/style/Rpt_4.xml")) << "MaxImgCount 3 means four styles";
  EXPECT_EQ(suitetest::ReadFile(base::MapPath((cache.path() + "/modes/CT/style/Rpt.ini").c_str())),
            "[Edit]\r\nRange=1\r\n");
  EXPECT_EQ(fetch.CountEndingWith("/Rpt_4.xml"), 0);

  // Unchanged versions and every file present: only the descriptions are asked for.
  ASSERT_TRUE(Run(Exam(spec), out, error)) << error;
  // The descriptions have to be fetched even when nothing changed, since they carry the versions
  // to compare.
  for (const std::string& url : fetch.urls) EXPECT_TRUE(url.find("/ReportMode.") != std::string::npos) << url;

  // A new version of the final folder brings the style files again.
  server.Put("modes/CT/style/Rpt_1.xml", "<REPORT N=\"new\"/>");
  // Only the version and the remaining names matter now; the English styles, edit file, position
  // file and [Down] list are gone from this description.
  server.Put("modes/CT/ReportMode.ini",
             Ini({{"Version", "2"}, {"MaxImgCount", "3"}, {"XMLName", "Rpt"}, {"XMLDir", "style"}}));
  ASSERT_TRUE(Run(Exam(spec), out, error)) << error;
  EXPECT_EQ(suitetest::ReadFile(base::MapPath((cache.path() + "/modes/CT/style/Rpt_1.xml").c_str())),
            "<REPORT N=\"new\"/>");
  // Rpt_0 did not change on the server, yet it is fetched again: a version stands for the whole
  // set of files, not for one of them.
  EXPECT_EQ(fetch.CountEndingWith("/style/Rpt_0.xml"), 1);

  // So does a new version of the top folder.
  server.Put("modes/ReportMode.ini", Ini({{"Version", "5"}}));
  ASSERT_TRUE(Run(Exam(spec), out, error)) << error;
  // The CT folder is still at version 2, so the top folder's step from 1 to 5 is enough to renew
  // the styles below it.
  EXPECT_EQ(fetch.CountEndingWith("/style/Rpt_2.xml"), 1);

  // A missing local copy is fetched alone.
  std::filesystem::remove(base::MapPath((cache.path() + "/modes/CT/style/Rpt_2.xml").c_str()));
  ASSERT_TRUE(Run(Exam(spec), out, error)) << error;
  // Both versions match the cache again, so the removed file is the only reason for a style
  // download.
  EXPECT_EQ(fetch.CountEndingWith("/style/Rpt_2.xml"), 1);
  EXPECT_EQ(fetch.CountEndingWith("/style/Rpt_1.xml"), 0);
}

TEST_F(PreProcessTest, AServerWithOnlyReportModeXmlIsReadThroughIt) {
  // The content is the same INI text as in a ReportMode.ini; only the file name differs.
  server.Put("modes/ReportMode.xml", Ini({{"Version", "1"}, {"WhiteClass", "*"}, {"BlackClass", "|CT|"}}));
  // MaxImgCount 0 still means one style, X_0, and without XMLDir it lies directly in the mode
  // folder.
  server.Put("modes/CT/ReportMode.xml", Ini({{"XMLName", "X"}, {"MaxImgCount", "0"}}));
  server.Put("modes/CT/X_0.xml", "<REPORT/>");
  ExamSpec spec;
  spec.master = "exam_class=\"CT\"";
  CString out, error;
  ASSERT_TRUE(Run(Exam(spec), out, error)) << error;
  EXPECT_EQ(InfoValue(out, "RPTModeDir"), Local("\\modes\\CT"));
  EXPECT_TRUE(CachedFile("/modes/CT/ReportMode.xml"));
  EXPECT_TRUE(CachedFile("/modes/CT/X_0.xml"));
  // Once the top folder was found under the .xml name, the .ini name is not tried again further
  // down.
  EXPECT_EQ(fetch.CountEndingWith("/modes/CT/ReportMode.ini"), 0) << "the name holds for the deeper folders";
}

TEST_F(PreProcessTest, PrintImageModeAndItsRemovedFolder) {
  server.Put("modes/ReportMode.ini", Ini({{"Version", "1"}, {"BlackClass", ""}}));
  ExamSpec spec;
  CString out, error;
  ASSERT_TRUE(Run(Exam(spec), out, error)) << error;
  // A server without this folder is no error, and the attempt leaves no empty folder behind in the
  // cache.
  EXPECT_FALSE(CachedFile("/modes/PrintImg"));

  server.Put("modes/PrintImg/ReportMode.ini", Ini({{"XMLName", "P"}, {"MaxImgCount", "1"}}));
  server.Put("modes/PrintImg/P_0.xml", "<REPORT/>");
  server.Put("modes/PrintImg/P_1.xml", "<REPORT/>");
  ASSERT_TRUE(Run(Exam(spec), out, error)) << error;
  // MaxImgCount is the highest number, not the count: 1 brings P_0 and P_1.
  EXPECT_TRUE(CachedFile("/modes/PrintImg/P_1.xml"));
}

TEST_F(PreProcessTest, FailuresGiveTheirTextsAndLeaveTheDocument) {
  ExamSpec spec;
  CString out, error;
  // No description at all: both names are tried.
  EXPECT_FALSE(Run(Exam(spec), out, error));
  // The message names the .xml address because that is the last one tried; the count below shows
  // that the .ini came first.
  EXPECT_EQ(error, CString(("下载文件失败(" + server.Url() + "/modes/ReportMode.xml)").c_str()));
  EXPECT_EQ(out, CString(Exam(spec).c_str()));
  EXPECT_EQ(fetch.CountEndingWith("/modes/ReportMode.ini"), 1);

  // A class folder without description.
  server.Put("modes/ReportMode.ini", Ini({{"Version", "1"}}));
  // BlackClass is not set, so its default sends US into a folder of its own, which has no
  // description. The top folder's success does not save the run.
  spec.master = "exam_class=\"US\"";
  EXPECT_FALSE(Run(Exam(spec), out, error));
  EXPECT_EQ(error, CString(("下载文件失败(" + server.Url() + "/modes/US/ReportMode.xml)").c_str()));

  // Each text gets one step further than a broken one would: the first does not parse, the second
  // lacks exam_master, the third lacks info. The leading blanks of the second must not make it a
  // file name, while the last has no markup and is taken as a path.
  struct Bad {
    std::string xml;
    const char* error;
  } bads[] = {
      {"<exam><exam_master", "读取XmlDoc错误"},
      {"  <exam><info RPTModeDir=\"modes\"/></exam>", "读取exam_master失败"},
      {"<exam><exam_master exam_no=\"1\"/></exam>", "读取info失败"},
      {"/no/such/exam.xml", "读取XmlFile错误"},
  };
  for (const Bad& b : bads) {
    EXPECT_FALSE(Run(b.xml, out, error)) << b.xml;
    EXPECT_EQ(error, CString(b.error)) << b.xml;
    EXPECT_EQ(out, CString(b.xml.c_str()));
  }
}

TEST_F(PreProcessTest, FileCaseRewritesTheFileAndASecondPassStartsFromTheBase) {
  server.Put("modes/ReportMode.ini", Ini({{"Version", "1"}}));
  server.Put("modes/CT/ReportMode.ini", Ini({{"Version", "1"}}));
  ExamSpec spec;
  spec.master = "exam_class=\"CT\"";
  std::string file = cache / "exam.xml";
  suitetest::WriteFile(file, Exam(spec));
  CString path = file.c_str(), error;
  fetch.Clear();
  ASSERT_TRUE(PreProcessXml(server.Url().c_str(), path, error, context)) << error;
  // The variable still holds the path; the result went into the file it names.
  EXPECT_EQ(path, CString(file.c_str()));
  XML_PARSER doc;
  ASSERT_TRUE(doc.Load_XML_Document(file.c_str()));
  EXPECT_EQ(GetExamValue(doc, "info", "RPTModeDir"), Local("\\modes\\CT"));

  // Again: RPTModeDir now names the local folder; the base keeps the first one.
  ASSERT_TRUE(PreProcessXml(server.Url().c_str(), path, error, context)) << error;
  ASSERT_TRUE(doc.Load_XML_Document(file.c_str()));
  EXPECT_EQ(GetExamValue(doc, "info", "RPTModeDir"), Local("\\modes\\CT"));
  // Had the second pass started from RPTModeDir, it would have found the local cache path there
  // instead of a folder on the server.
  EXPECT_EQ(GetExamValue(doc, "info", "RPTModeDirBase"), "modes");
}

TEST_F(PreProcessTest, ADebugCopyOfTheLoadedDocument) {
  server.Put("modes/ReportMode.ini", Ini({{"Version", "1"}}));
  context.bDebugCopy = TRUE;
  ExamSpec spec;
  CString out, error;
  ASSERT_TRUE(Run(Exam(spec), out, error)) << error;
  XML_PARSER copy;
  // The copy lands in the temporary folder of the context, beside the cached modes.
  ASSERT_TRUE(copy.Load_XML_Document((cache.path() + "/OpenReport.xml").c_str()));
  EXPECT_EQ(GetExamValue(copy, "info", "RPTModeDir"), "modes") << "the document as it came";
  EXPECT_EQ(GetExamValue(copy, "exam_master", "name"), "张三");
}

TEST_F(PreProcessTest, NoModeFolderUsesTheServerFolderItself) {
  server.Put("ReportMode.ini", Ini({{"Version", "1"}, {"BlackClass", ""}}));
  ExamSpec spec;
  spec.info = "";
  CString out, error;
  ASSERT_TRUE(Run(Exam(spec), out, error)) << error;
  // With no mode folder there is no folder name to add, so the cache folder itself holds the
  // description.
  EXPECT_EQ(InfoValue(out, "RPTModeDir"), Local(""));
  EXPECT_EQ(InfoValue(out, "RPTModeDirBase"), "");
  // The empty name must not leave a second slash in the address.
  EXPECT_EQ(fetch.urls.front(), server.Url() + "/ReportMode.ini");

  // An absolute address: the cache folder is named after it.
  server.Put("abs/ReportMode.ini", Ini({{"Version", "1"}, {"BlackClass", ""}}));
  spec.info = "RPTModeDir=\"" + server.Url() + "/abs/\"";
  ASSERT_TRUE(Run(Exam(spec), out, error)) << error;
  // The trailing slash of the attribute is left out here because it plays no part in the folder
  // name.
  std::string name = server.Url() + "/abs";
  std::string stripped;
  // Colons and slashes cannot stand in a single folder name, so they are dropped: "host:80/abs"
  // becomes "host80abs".
  for (char c : name)
    if (c != ':' && c != '/') stripped += c;
  EXPECT_EQ(InfoValue(out, "RPTModeDir"), Local("\\" + stripped));
}

TEST_F(PreProcessTest, InlineAndLocalModesAndAnEmptyAddress) {
  CString out, error;
  ExamSpec spec;
  spec.info = "RPTModeDir=\"&lt;REPORT NAME=&quot;内联&quot;/&gt;\"";
  ASSERT_TRUE(Run(Exam(spec), out, error));
  // An inline mode carries the report itself, so there is nothing to download and the document
  // must come back character for character.
  EXPECT_EQ(out, CString(Exam(spec).c_str()));
  EXPECT_TRUE(fetch.urls.empty());

  spec.info = "RPTModeDir=\"C:\\modes\"";
  ASSERT_TRUE(Run(Exam(spec), out, error));
  EXPECT_EQ(out, CString(Exam(spec).c_str())) << "a local folder other than the address";

  out = Exam(spec).c_str();
  // Called directly because Run passes the test server's address. An empty address counts as
  // success and changes nothing.
  ASSERT_TRUE(PreProcessXml("", out, error, context));
  EXPECT_EQ(out, CString(Exam(spec).c_str()));

  // The local folder is the address: worked locally, nothing downloaded.
  suitetest::TempFolder drive("editor-drive");
  // Maps C: paths into a temporary folder from here on, so it has to come before the folders and
  // files below are created.
  base::SetDriveRoot(drive.path());
  CreateDirectoryPath("C:\\modes\\CT");
  suitetest::WriteFile(base::MapPath("C:\\modes\\ReportMode.ini"), Ini({{"Version", "1"}}));
  suitetest::WriteFile(base::MapPath("C:\\modes\\CT\\ReportMode.ini"), Ini({{"ModeName", "本地"}}));
  spec.master = "exam_class=\"CT\"";
  out = Exam(spec).c_str();
  fetch.Clear();
  // The result is kept and checked only after the drive root is reset. A failing ASSERT returns at
  // once and would leave the mapping in place for later tests.
  BOOL ok = PreProcessXml("C:\\modes", out, error, context);
  base::SetDriveRoot("");
  ASSERT_TRUE(ok) << error;
  // The folder is used where it lies, so the result names it directly and not a copy in the cache.
  EXPECT_EQ(InfoValue(out, "RPTModeDir"), "C:\\modes\\CT");
  EXPECT_TRUE(fetch.urls.empty());
}

TEST_F(PreProcessTest, NamesFromTheExaminationCannotLeaveTheCache) {
  // BlackDept "*" makes every department descend, so the names below really are used as folders.
  // Of the five listed files only I_3 stays inside the mode folder.
  server.Put(
      "modes/ReportMode.ini",
      Ini({{"Version", "1"}, {"BlackDept", "*"}, {"MaxImgCount", "0"}, {"XMLName", "R"}},
          "[Down]\r\nCount=5\r\nI_0=..\\..\\evil.txt\r\nI_1=/abs.txt\r\nI_2=C:\\drive.txt\r\nI_3=ok.txt\r\n"
          "I_4=sub\\..\\..\\x.txt\r\n"));
  server.Put("modes/ok.txt", "ok");
  // Served on purpose, so that its absence is not just the result of a download that found
  // nothing.
  server.Put("evil.txt", "evil");
  // Departments and classes are tried with both kinds of separator, as parents, roots and drives,
  // and with the parent step hidden behind an ordinary first part.
  const char* masters[] = {
      "performed_by=\"..\"",   "performed_by=\"a\\..\\..\\b\"",
      "performed_by=\"/etc\"", "performed_by=\"C:\\x\"",
      "exam_class=\"..\"",     "exam_class=\"..\\..\\x\"",
      "exam_class=\"../x\"",   "exam_class=\"CT/../..\"",
  };
  for (const char* master : masters) {
    ExamSpec spec;
    spec.master = master;
    CString out, error;
    EXPECT_FALSE(Run(Exam(spec), out, error)) << master;
    // Nine characters of two GBK bytes each make the 18; the rest of the message varies with the
    // name.
    EXPECT_EQ(error.Left(18), CString("报告模式目录名无效")) << master << ": " << error;
    EXPECT_EQ(out, CString(Exam(spec).c_str()));
  }
  ExamSpec sr;
  // The folder of an sr_report in use is held to the same rule.
  sr.extra = "<sr_report sr_use=\"1\" sr_dir=\"..\\..\"/>";
  CString out, error;
  EXPECT_FALSE(Run(Exam(sr), out, error));
  sr.info = "RPTModeDir=\"..\\..\\up\"";
  // Cleared so that the next failure can only come from RPTModeDir.
  sr.extra.clear();
  EXPECT_FALSE(Run(Exam(sr), out, error)) << "the mode text becomes a cache folder too";

  // Listed files with such names are not fetched; the others are.
  ExamSpec plain;
  ASSERT_TRUE(Run(Exam(plain), out, error)) << error;
  EXPECT_TRUE(CachedFile("/modes/ok.txt"));
  EXPECT_EQ(fetch.CountEndingWith("evil.txt"), 0);
  EXPECT_EQ(fetch.CountEndingWith("abs.txt"), 0);
  EXPECT_EQ(fetch.CountEndingWith("drive.txt"), 0);
  EXPECT_EQ(fetch.CountEndingWith("x.txt"), 0);
  // From modes in the cache, the first ".." leads to the cache folder and the second to its
  // parent, so this is where I_0 would have been written.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(cache.path()).parent_path() / "evil.txt"));
}

TEST(IsSafeCacheNameTest, RefusesParentsDrivesAndRoots) {
  suitetest::TempFolder folder("editor-cache-names");
  suitetest::TempFolder outside("editor-outside");
  // The name "out" looks like any other; only following the link shows that it leads elsewhere, so
  // the check has to look at the disk and not just at the text.
  ASSERT_EQ(0, symlink(outside.path().c_str(), (folder / "out").c_str()));
  // The byte B6 begins a two-byte GBK character and a backslash can be the second byte of one.
  // Reading the two as one character would hide the separator and the ".." after it. The last row
  // shows that the byte alone is no reason to refuse. Apart from "out", none of the accepted or
  // refused names exists in the folder.
  const struct {
    const char* name;
    BOOL safe;
  } cases[] = {
      {"CT", TRUE},
      {"CT_EM_L", TRUE},
      {"sr\\CT", TRUE},
      {"a.b", TRUE},
      {"./x", TRUE},
      {"放射科", TRUE},
      {"..", FALSE},
      {"...", FALSE},
      {". .", FALSE},
      {"a\\..", FALSE},
      {"../a", FALSE},
      {"\\a", FALSE},
      {"/a", FALSE},
      {"C:\\a", FALSE},
      {"C:a", FALSE},
      {"", FALSE},
      {"a\tb", FALSE},
      {"\\\\srv\\s", FALSE},
      // A link out of the folder, and GBK lead bytes before separators (they still separate).
      {"out\\CT", FALSE},
      {"\xb6\\..\\..\\x", FALSE},
      {"\xb6\\..", FALSE},
      {"..\xb6/../../x", FALSE},
      {"\xb6\\x", TRUE},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSafeCacheName(folder.path().c_str(), c.name), c.safe) << c.name;
}

}  // namespace
