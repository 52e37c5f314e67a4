// The film print task: the XML of the shown images, and which message the print program gets.
#include <prism/FilmPrintTask.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Hands CFilmPrintTask::DoFilmPrint a printer that only records, then reads from the record which
// message was chosen. Grid builds the page, a test passes it in with a mode, and the recorded code
// tells the outcome: 4 goes with the task XML, 3 with the examination number and the image folder.
// Every case makes its own printer, so the counts start at zero.
class CRecordingPrinter : public CFilmPrinter {
 public:
  bool Start() override {
    ++starts;
    return false;  // a program that is not there changes nothing
  }
  bool Send(const CString& strText, int nCode) override {
    sent.emplace_back(std::string(strText), nCode);
    return true;
  }
  int starts = 0;
  std::vector<std::pair<std::string, int>> sent;
};

FilmPrintSource Grid(int shown, const char* detail = "K1|E77") {
  FilmPrintSource source;
  source.strStudyDetail = detail;
  source.strImageFolder = "D:\\images\\E77";
  source.strDisplayFormat = "2*2";
  // All four views get a path, but only the first ones have an image. With shown = 3 the view of
  // 3.dcm is there and must still be missing from the XML.
  for (int i = 0; i < 4; ++i) {
    FilmPrintView view;
    view.bHasImage = i < shown;
    view.strFilePath.Format("D:\\images\\E77\\%d.dcm", i);
    view.strParamXml = "<p WindowCenter=\"40\"/>";
    source.views.push_back(view);
  }
  return source;
}

TEST(FilmPrintTaskTest, TaskOfTheShownImages) {
  FilmPrintSource source = Grid(3);
  int overlays = 0;
  // The fourth, empty view gets the callback too, so a count of 3 shows that overlays are saved
  // for shown images only.
  for (auto& view : source.views) view.saveOverlay = [&overlays] { ++overlays; };
  CRecordingPrinter printer;
  EXPECT_EQ(CFilmPrintTask::DoFilmPrint(source, 1, printer), 1);
  EXPECT_EQ(overlays, 3);
  ASSERT_EQ(printer.sent.size(), 1u);
  EXPECT_EQ(printer.sent[0].second, 4);
  // Param holds XML inside an attribute, so its brackets and quotes arrive escaped. E77 is the
  // part of "K1|E77" after the bar.
  EXPECT_EQ(printer.sent[0].first,
            "<exam><task exam_no=\"E77\" showform=\"1\"><filmbox Orientation=\"\" Layout=\"2*2\" FilmSize=\"\" "
            "ImageCount=\"3\">"
            "<File Name=\"D:\\images\\E77\\0.dcm\" Param=\"&lt;p WindowCenter=&quot;40&quot;/&gt;\"/>"
            "<File Name=\"D:\\images\\E77\\1.dcm\" Param=\"&lt;p WindowCenter=&quot;40&quot;/&gt;\"/>"
            "<File Name=\"D:\\images\\E77\\2.dcm\" Param=\"&lt;p WindowCenter=&quot;40&quot;/&gt;\"/>"
            "</filmbox></task></exam>\r\n");
  EXPECT_EQ(printer.starts, 1);
}

TEST(FilmPrintTaskTest, ExamAndFolderOtherwise) {
  const struct {
    int shown;
    int mode;
    const char* detail;
    const char* folder;
    int result;
    const char* text;
  } cases[] = {
      {0, 1, "K1|E77", "D:\\images\\E77", 1, "E77;D:\\images\\E77"},  // no image shown
      {4, 0, "K1|E77", "D:\\images\\E77", 1, "E77;D:\\images\\E77"},  // another mode
      {2, 0, "K1|", "D:\\images\\E77", 1, "0;D:\\images\\E77"},       // no examination number
      {2, 0, "K1|E77", "", 0, nullptr},                               // no folder: nothing
  };
  for (const auto& c : cases) {
    FilmPrintSource source = Grid(c.shown, c.detail);
    source.strImageFolder = c.folder;
    CRecordingPrinter printer;
    EXPECT_EQ(CFilmPrintTask::DoFilmPrint(source, c.mode, printer), c.result) << c.detail << " " << c.mode;
    // A null text marks the case in which the printer must not even be started.
    if (!c.text) {
      EXPECT_TRUE(printer.sent.empty());
      EXPECT_EQ(printer.starts, 0);
      continue;
    }
    ASSERT_EQ(printer.sent.size(), 1u);
    EXPECT_EQ(printer.sent[0].first, c.text);
    EXPECT_EQ(printer.sent[0].second, 3);
  }
  EXPECT_STREQ(CFilmPrintTask::ExamNumber("E5"), "E5");
  EXPECT_STREQ(CFilmPrintTask::BuildTaskXml(Grid(3, "K|")).Left(24), "<exam><task exam_no=\"0\" ");
}

}  // namespace
