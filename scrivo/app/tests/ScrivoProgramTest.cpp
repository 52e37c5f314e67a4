// The report program and report-host as real processes.
#include "ProgramFixture.h"

#include <gtest/gtest.h>
#include <testing/Jpeg.h>
#include <testing/PdfText.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

const char kLoggingIni[] = "[Config]\r\nLogLevel=1\r\n";

// The sample template as the report style: an examination opens only into a report with edit
// boxes. ("C:" keeps the path from reading as a switch; the drive letter is dropped when mapped.)
std::vector<std::string> SampleStyle() {
  return {"/rpt", std::string("C:") + SAMPLES_DIR + "/report-template/ct_chest.xml"};
}

// An examination the host lets the user edit (without CanEdit its report would be read-only).
std::string ExamXml(const std::string& examNo) {
  return "<exam><exam_master exam_no=\"" + examNo + "\" exam_class=\"CT\"/><info CanEdit=\"1\"/></exam>";
}

std::string LogText(const ProgramFolder& folder) {
  time_t now = time(nullptr);
  struct tm t;
  localtime_r(&now, &t);
  char name[64];
  snprintf(name, sizeof name, "/Log/Scrivo_%04d%02d%02d.log", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  return folder.ReadFile(folder.AppDir() + name);
}

bool WaitForLog(const ProgramFolder& folder, const std::string& text, int ms = 10000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (LogText(folder).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Ends the program through the window (so ExitInstance writes the settings back).
int CloseProgram(const ProgramFolder& folder, ProgramRun& run) {
  folder.RunHost({"close"});
  return run.Wait(15000);
}

class ScrivoProgram : public ::testing::Test {
 protected:
  void TearDown() override { scrivo.Kill(); }
  ProgramFolder folder;
  ProgramRun scrivo;
};

TEST_F(ScrivoProgram, SecondStartHandsItsParametersToTheFirstAndEnds) {
  folder.WriteFile(folder.IniPath(), kLoggingIni);
  scrivo = folder.StartScrivo(SampleStyle());
  ASSERT_TRUE(WaitForFrame(folder));

  ProgramRun second = folder.StartScrivo({"\"quire://" + ExamXml("E1") + "\""});
  EXPECT_EQ(second.Wait(20000), 0) << "the second start did not end";
  EXPECT_TRUE(WaitForLog(folder, "OnCopyData code=40 length=" + std::to_string(ExamXml("E1").size()) + "\n"));
  EXPECT_TRUE(WaitForLog(folder, "OpenExam End Ret=1 exam_no=E1"));
  // The first instance shows it: its tab answers for the examination.
  std::string out = folder.RunHost({"host-text", "send", "24", "E1"});
  EXPECT_NE(out.find("sent 24 1"), std::string::npos) << out;

  // A second start without a parameter string becomes a further instance.
  ProgramRun third = folder.StartScrivo({});
  EXPECT_EQ(third.Wait(2500), -1) << "a start without parameters ended";
}

// A host that finds the frame the moment it can be found gets its examination opened: the
// frame is found only once the program can answer.
TEST_F(ScrivoProgram, AnExaminationSentAsSoonAsTheFrameIsFoundIsOpened) {
  folder.WriteFile(folder.AppDir() + "/exam.xml", ExamXml("F1"));
  scrivo = folder.StartScrivo({"/rpt", std::string("C:") + SAMPLES_DIR + "/report-template/ct_chest.xml"});
  std::string out;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    out = folder.RunHost({"open-xml", folder.AppDir() + "/exam.xml"});
    if (out.find("frame ") != std::string::npos) break;
  }
  EXPECT_NE(out.find("sent 4 1"), std::string::npos) << out;
}

struct CodeCase {
  std::vector<std::string> commands;
  std::vector<std::string> expected;  // lines report-host prints
};

TEST_F(ScrivoProgram, ExaminationImageIsPlacedAndSavedAsPdf) {
  std::vector<uint8_t> rgb(96 * 64 * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = (uint8_t)(i / 3 % 96 * 2);
  folder.WriteFile(folder.AppDir() + "/key.jpg", suitetest::EncodeJpeg(96, 64, rgb, 90));
  folder.WriteFile(folder.AppDir() + "/exam.xml",
                   "<exam><exam_master exam_no=\"E9\" exam_class=\"CT\"/><info CanEdit=\"1\"/>"
                   "<report_image ImageDir=\"" +
                       folder.AppDir() + "\" file_path=\"key.jpg\"/></exam>");
  scrivo = folder.StartScrivo(SampleStyle());
  ASSERT_TRUE(WaitForFrame(folder));
  const std::string pdf = folder.Root() + "/E9.pdf";
  const std::string out = folder.RunHost({"open-xml", folder.AppDir() + "/exam.xml", "send", "19", pdf});
  EXPECT_NE(out.find("sent 19 1"), std::string::npos) << out;
  EXPECT_GE(suitetest::PdfText(pdf).Find("胸部CT检查报告单"), 0);
  // The report image is a picture of the PDF (pdfimages lists two head lines, then one per image).
  const std::string images = suitetest::RunCommand("pdfimages -list '" + pdf + "'");
  EXPECT_GE(std::count(images.begin(), images.end(), '\n'), 3) << images;
  EXPECT_EQ(CloseProgram(folder, scrivo), 0);
}

TEST_F(ScrivoProgram, HostPrintsTheReportOfTheMainPageOrOfAnExaminationTab) {
  const std::string printed = folder.PrintedDir();
  folder.WriteFile(
      folder.AppDir() + "/exam.xml",
      "<exam><exam_master exam_no=\"P1\" exam_class=\"CT\"/><info CanEdit=\"1\" CanPrint=\"1\"/></exam>");
  scrivo = folder.StartScrivo(SampleStyle());
  ASSERT_TRUE(WaitForFrame(folder));
  // Without asking (1): the main page, then the tab of P1 by its number, then a number no tab has.
  const std::string out = folder.RunHost({"open-xml", folder.AppDir() + "/exam.xml", "send", "11", "1",
                                          "send", "11", "1,P1", "send", "11", "1,NONE"});
  const size_t first = out.find("sent 11 1\n"), second = out.find("sent 11 1\n", first + 1);
  EXPECT_NE(second, std::string::npos) << out;
  EXPECT_NE(out.find("sent 11 0\n", second), std::string::npos) << out;
  std::vector<std::string> files;
  if (DIR* d = opendir(printed.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') files.push_back(printed + "/" + e->d_name);
    closedir(d);
  }
  ASSERT_EQ(files.size(), 2u);
  EXPECT_GE(suitetest::PdfText(files[0]).Find("胸部CT检查报告单"), 0);
  EXPECT_EQ(CloseProgram(folder, scrivo), 0);
}

TEST_F(ScrivoProgram, EachIncomingCodeGetsItsAnswer) {
  folder.WriteFile(folder.IniPath(), kLoggingIni);
  folder.WriteFile(folder.AppDir() + "/E5.xml", ExamXml("E5"));
  scrivo = folder.StartScrivo(SampleStyle());
  ASSERT_TRUE(WaitForFrame(folder));
  const std::string exam7 = ExamXml("E7");
  const CodeCase cases[] = {
      {{"send", "1", "-"}, {"sent 1 1"}},
      {{"host"}, {"got 1 1", "sent 2 1"}},
      {{"send-null", "102", "0"}, {"sent 102 1"}},
      {{"host-text"}, {"sent 102 1"}},
      {{"send", "3", "-"}, {"sent 3 0"}},
      {{"send", "3", "missing.xml"}, {"sent 3 0"}},
      {{"host-text", "open", folder.AppDir() + "/E5.xml"}, {"got 23 E5", "sent 3 1"}},
      {{"send", "4", "-"}, {"sent 4 0"}},
      {{"send", "4", "not xml"}, {"sent 4 0"}},
      {{"host-text", "send", "4", exam7}, {"got 23 E7", "sent 4 1"}},
      {{"send", "5", "-"}, {"sent 5 0"}},
      {{"send", "5", "<exam/>"}, {"sent 5 1"}},
      {{"send", "7", "-"}, {"sent 7 0"}},
      {{"send", "9", "-"}, {"sent 9 0"}},
      {{"send", "9", "http://127.0.0.1/modes"}, {"sent 9 1"}},
      {{"send", "11", "1,E123"}, {"sent 11 0"}},
      // Without a number: the main page prints, without asking, to the test's printer.
      {{"send-null", "11", "2"}, {"sent 11 1"}},
      {{"send", "13", "-"}, {"sent 13 0"}},
      {{"send", "14", "-"}, {"sent 14 0"}},
      {{"send", "14", ExamXml("R1")}, {"sent 14 1"}},
      {{"host-text", "send", "23", "R1", "send", "23", "E7,1", "send", "23", "NONE", "send", "23", "-"},
       {"sent 23 -1", "got 23 E7", "sent 23 -1", "sent 23 0", "sent 23 0"}},
      {{"host-text", "send", "24", "E7", "send", "24", "NONE", "send", "24", "-"},
       {"sent 24 1", "sent 24 0", "sent 24 0"}},
      // Save as writes the tab's report (a PDF of its empty canvas here).
      {{"host-text", "send", "25", "E7," + folder.Root() + "/tab.pdf", "send", "25", "E7", "send", "25", "-"},
       {"sent 25 1", "sent 25 0", "sent 25 0"}},
      {{"host-text", "send", "15", "R1", "send", "15", "R1", "send", "15", "-"},
       {"sent 15 -1", "sent 15 0", "sent 15 0"}},
      {{"send", "16", "a;;b;"}, {"sent 16 2"}},
      {{"send", "16", "-"}, {"sent 16 0"}},
      {{"send", "17", "li;vQ7zk"}, {"sent 17 1"}},
      {{"send", "17", "-"}, {"sent 17 0"}},
      {{"send", "19", "-"}, {"sent 19 1"}},
      {{"send", "19", folder.Root() + "/frame.pdf"}, {"sent 19 1"}},
      {{"send", "19", folder.Root() + "/missing-folder/frame.pdf"}, {"sent 19 0"}},
      {{"send", "21", "not xml"}, {"sent 21 0"}},
      {{"send", "21", exam7}, {"sent 21 1"}},
      {{"send", "21", "-"}, {"sent 21 0"}},
      {{"send", "22", "dept"}, {"sent 22 1"}},
      {{"send", "22", "-"}, {"sent 22 0"}},
      {{"send", "26", "tip"}, {"sent 26 1"}},
      {{"send", "26", "-"}, {"sent 26 0"}},
      {{"send", "33", "-"}, {"sent 33 1"}},
      {{"send", "34", "-"}, {"sent 34 1"}},
      {{"send", "40", "-"}, {"sent 40 0"}},
      {{"send", "40", "no exam"}, {"sent 40 0"}},
      {{"send", "99", "-1,err"}, {"sent 99 1"}},
      {{"send", "99", "-"}, {"sent 99 1"}},
      {{"send", "77", "x"}, {"sent 77 0"}},
      {{"send", "12", "-"}, {"sent 12 1"}},
      {{"host-text", "send", "24", "E7"}, {"sent 24 -1"}},
  };
  for (const CodeCase& c : cases) {
    std::string out = folder.RunHost(c.commands);
    size_t at = 0;
    for (const std::string& line : c.expected) {
      size_t found = out.find(line + "\n", at);
      EXPECT_NE(found, std::string::npos)
          << "after " << c.commands[0] << " " << (c.commands.size() > 1 ? c.commands[1] : "")
          << ": expected '" << line << "' in\n"
          << out;
      if (found != std::string::npos) at = found + line.size();
    }
  }
  // Code 35: seconds without input; none came, so the count from the zero date stays in range.
  std::string idle = folder.RunHost({"send", "35", "-"});
  size_t p = idle.find("sent 35 ");
  ASSERT_NE(p, std::string::npos);
  EXPECT_GT(atoll(idle.c_str() + p + 8), 86400LL * 365);
  // Code 11 prints the named tab, or the active one with cbData as n.
  EXPECT_TRUE(WaitForLog(folder, "PrintExam key=E123 n=1"));
  EXPECT_TRUE(WaitForLog(folder, "PrintExam key=(active) n=2"));
  // The password of code 17 is not in the log (the folder's random name could hold a short one).
  EXPECT_EQ(LogText(folder).find("VQ7ZK"), std::string::npos);
  EXPECT_EQ(LogText(folder).find("vQ7zk"), std::string::npos);
  // Code 99 with a negative number stored its text; the rest left it alone.
  EXPECT_TRUE(WaitForLog(folder, "OnHostResult -1,err"));
}

// A report style without edit boxes cannot show the examination: the host is told so (0) and
// is not told of a report to look at.
TEST_F(ScrivoProgram, StyleWithoutEditBoxesRefusesTheExamination) {
  std::string style = folder.ReadFile(std::string(SAMPLES_DIR) + "/report-template/ct_chest.xml");
  // The same template with its edit boxes made labels (item type 2 to 1).
  for (size_t at = 0; (at = style.find("<TYPE>2</TYPE>", at)) != std::string::npos;)
    style.replace(at, 14, "<TYPE>1</TYPE>");
  ASSERT_EQ(style.find("<TYPE>2</TYPE>"), std::string::npos);
  folder.WriteFile(folder.AppDir() + "/labels.xml", style);
  scrivo = folder.StartScrivo({"/rpt", "C:" + folder.AppDir() + "/labels.xml"});
  ASSERT_TRUE(WaitForFrame(folder));
  const std::string out = folder.RunHost({"host-text", "send", "4", ExamXml("E1")});
  EXPECT_NE(out.find("sent 4 0"), std::string::npos) << out;
  EXPECT_EQ(out.find("got 23 "), std::string::npos) << out;
}

TEST_F(ScrivoProgram, ReplySentBackDuringAWaitIsServed) {
  folder.WriteFile(folder.IniPath(), kLoggingIni);
  folder.WriteFile(folder.Root() + "/answers", "# code answer [back-code back-text]\n1 1 99 -5,busy host\n");
  scrivo = folder.StartScrivo({});
  ASSERT_TRUE(WaitForFrame(folder));
  // Code 2 makes the program send code 1; while it waits, the host sends 99 back and gets its answer.
  std::string out = folder.RunHost({"--answers", folder.Root() + "/answers", "host", "sys", "107"});
  EXPECT_NE(out.find("got 1 1\nback 99 1\nsent 2 1"), std::string::npos) << out;
  // The system-menu item 107 turns topmost off and says so with code 1.
  EXPECT_NE(out.find("got 1 0\nback 99 1"), std::string::npos) << out;
  EXPECT_TRUE(WaitForLog(folder, "OnHostResult -5,busy host"));
}

TEST_F(ScrivoProgram, HostThatDiesMidExchangeLeavesTheProgramRunning) {
  scrivo = folder.StartScrivo({});
  ASSERT_TRUE(WaitForFrame(folder));
  int status = 0;
  std::string out = folder.RunHost({"--die-on", "1", "host"}, &status);
  EXPECT_NE(out.find("got 1 1"), std::string::npos) << out;
  EXPECT_EQ(out.find("sent 2"), std::string::npos) << out;
  // The program still answers, and a message to the dead host answers 0 at once.
  out = folder.RunHost({"send", "35", "-", "sys", "106", "send", "1", "-"});
  EXPECT_NE(out.find("sent 1 1"), std::string::npos) << out;
  EXPECT_EQ(scrivo.Wait(300), -1) << "the program ended";
}

TEST_F(ScrivoProgram, MissingSettingsKeysAreCompletedByWriteBack) {
  folder.WriteFile(folder.IniPath(), "[Config]\r\nSaveAndClose=1\r\nAffirmAndClose=0\r\n");
  for (int start = 0; start < 2; ++start) {
    scrivo = folder.StartScrivo({});
    ASSERT_TRUE(WaitForFrame(folder));
    EXPECT_EQ(CloseProgram(folder, scrivo), 0);
  }
  std::string ini = folder.ReadFile(folder.IniPath());
  for (const char* line :
       {"SaveReport=1", "AffirmAndClose=0", "SaveAndClose=1", "ShowResetReport=0", "EncryptReport=0",
        "SignAndAffirm=0", "ShowAffirmTip=1", "ShowReportImageCount=-1", "LogLevel=0",
        "ReportUseExamItemShort=0", "ReportAbnormalForce=0", "ReportSaveType=0", "SaveExamXml=0",
        "SetTopmost=1", "TemplateColor_1=(0,0,0)", "InsertMode=0"})
    EXPECT_NE(ini.find(std::string(line) + "\r\n"), std::string::npos) << line << " missing in\n" << ini;
  // The template database password is a setting, but it is never written out on its own.
  EXPECT_EQ(ini.find("DBPassword"), std::string::npos);
}

TEST_F(ScrivoProgram, UnreadableSettingsGiveTheDefaults) {
  // A folder where the file should be cannot be read (nor written), whoever runs the test.
  mkdir(folder.IniPath().c_str(), 0700);
  scrivo = folder.StartScrivo({});
  ASSERT_TRUE(WaitForFrame(folder));
  std::string out = folder.RunHost({"host"});
  EXPECT_NE(out.find("got 1 1"), std::string::npos) << "SetTopmost default 1:\n" << out;
  EXPECT_EQ(CloseProgram(folder, scrivo), 0);

  // The same key readable gives its value.
  rmdir(folder.IniPath().c_str());
  folder.WriteFile(folder.IniPath(), "[Config]\r\nSetTopmost=0\r\n");
  scrivo = folder.StartScrivo({});
  ASSERT_TRUE(WaitForFrame(folder));
  out = folder.RunHost({"host"});
  EXPECT_NE(out.find("got 1 0"), std::string::npos) << out;
}

}  // namespace
