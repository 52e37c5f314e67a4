// The command handler's hand-overs: report images for the report dialog, the report book's
// pictures for printing, the report program, saving images, the ClearCanvas workstation and
// programs started with an argument vector. Outside programs are played by the stand-in
// program OUTSIDE_PROGRAM (a second process talking through the window layer).
#include <prism/VqCmd.h>

#include "DisplayTestSupport.h"

#include <store/StoreImage.h>
#include <store/StoreManager.h>
#include <store/StoreSeries.h>
#include <store/StoreStudy.h>

#include <display/CornerTexts.h>
#include <display/Optic.h>
#include <display/OpticFrame.h>
#include <frame/VqMainFrame.h>

#include <xml/XML_PARSER.h>

#include <base/Clock.h>
#include <base/Path.h>
#include <base/Profile.h>
#include <shell/ShellUtil.h>
#include <ui/CWnd.h>
#include <ui/Desktop.h>
#include <ui/UiTest.h>
#include <ui/WindowApi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <testing/Files.h>
#include <testing/TempFolder.h>

namespace {

namespace fs = std::filesystem;
using displaytest::GridWindow;
using displaytest::StudyFixture;

// A window of this process that keeps what WM_COPYDATA brought.
class Receiver : public CWnd {
 public:
  std::string text;
  ULONG_PTR code = 0;
  DWORD bytes = 0;
  int count = 0;
  // Returned for each WM_COPYDATA, so a test plays a receiver that refuses by setting it to 0.
  LRESULT answer = 1;
  // The window is created without WS_VISIBLE. It is there to receive messages, and its handle is
  // what the tests put into the parameter file.
  explicit Receiver(const char* title = "receiver") {
    CreateEx(0, AfxRegisterWndClass(0), title, WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0);
  }
  // A test may have destroyed the window already, so the handle is checked first.
  ~Receiver() override {
    if (GetSafeHwnd()) DestroyWindow();
  }

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_COPYDATA) {
      auto* data = reinterpret_cast<COPYDATASTRUCT*>(lParam);
      code = data->dwData;
      bytes = data->cbData;
      // The sender's buffer is valid only while the message is being handled, so the text is
      // copied. It is taken by cbData and not up to a zero, so a terminator sent along would show
      // up in the text and its size.
      text.assign(static_cast<const char*>(data->lpData), data->cbData);
      ++count;
      return answer;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

// The temporary folder of this test's processes, and the stand-in's log and window title.
class OutsideEnvironment {
 public:
  explicit OutsideEnvironment(const char* stem) : folder(stem) {
    fs::create_directories(folder / "tmp");
    setenv("TMPDIR", (folder / "tmp").c_str(), 1);
    log = folder / "outside.log";
    setenv("OUTSIDE_LOG", log.c_str(), 1);
    unsetenv("OUTSIDE_TITLE");
  }
  ~OutsideEnvironment() {
    // A stand-in left running by a failed check would hold the test's output open.
    for (const std::string& title : titles)
      if (HWND wnd = ::FindWindow(nullptr, title.c_str())) ::SendMessage(wnd, WM_CLOSE, 0, 0);
    // The variables belong to the whole process, so they are removed here to keep them from
    // reaching the next test.
    unsetenv("TMPDIR");
    unsetenv("OUTSIDE_LOG");
    unsetenv("OUTSIDE_TITLE");
  }
  // Takes effect for programs started afterwards. Titles that are not empty are remembered so that
  // the destructor can find the windows; an empty title stands for a program without a window to
  // look for.
  void Title(const char* title) {
    setenv("OUTSIDE_TITLE", title, 1);
    if (*title) titles.push_back(title);
  }
  std::vector<std::string> titles;
  // Installs the stand-in under that path below the folder.
  std::string Install(const std::string& relative) {
    const std::string path = folder / relative;
    fs::create_directories(fs::path(path).parent_path());
    fs::copy_file(OUTSIDE_PROGRAM, path, fs::copy_options::overwrite_existing);
    return path;
  }
  std::string Log() const { return fs::exists(log) ? suitetest::ReadFile(log) : std::string(); }
  // Waits (serving this thread's messages) until the log holds the text; bounded.
  bool WaitForLog(const std::string& needle, int seconds = 20) {
    // The steady clock keeps the limit right even if the system time is changed. After the limit
    // the result is false, so a silent program fails the check instead of hanging the test.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (Log().find(needle) != std::string::npos) return true;
      ui::test::PumpMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  suitetest::TempFolder folder;
  std::string log;
};

// Takes its folder and settings file directly from the test, and answers the question of what to
// save from prepared values, so no dialog needs a user.
class Handler : public CVqCmd {
 public:
  void Bind(const CString& folder) {
    m_moduleDir = folder;
    m_configFile = folder + "\\VqConfig.ini";
  }
  // The choice handed out at the next question. It keeps its values between calls, so a test that
  // changes one field must also reset those left from the case before.
  SaveImagesChoice next;
  BOOL answer = TRUE;
  int asked = 0;
  BOOL ChooseSaveImages(SaveImagesChoice& choice) override {
    ++asked;
    // The choice is filled in whatever the answer is, so the returned BOOL alone tells the handler
    // that the user cancelled.
    choice = next;
    return answer;
  }
};

// The fields not given, the weekday and the milliseconds, stay 0. The picture name goes down to
// seconds: 2024-03-05 08:09:10 becomes 20240305080910.
SYSTEMTIME At(int y, int mo, int d, int h, int mi, int s) {
  SYSTEMTIME t{};
  t.wYear = WORD(y);
  t.wMonth = WORD(mo);
  t.wDay = WORD(d);
  t.wHour = WORD(h);
  t.wMinute = WORD(mi);
  t.wSecond = WORD(s);
  return t;
}

// The name is built as ReportImage, examination folder, then first part, the two numbers and the
// time. Each character that could split or redirect a path becomes one underscore, so "a\..\..\b"
// turns into "a_.._.._b". A part that is just ".." becomes "_", which is why the first case shows
// two underscores before the 2.
TEST(ReportImageTest, PictureNamesStayInsideTheExaminationFolder) {
  const SYSTEMTIME t = At(2024, 3, 5, 8, 9, 10);
  EXPECT_EQ(CString("ReportImage\\E456\\A123_2_7_20240305080910.jpg"), CVqCmd::ReportImageName("A123", "E456", 2, 7, t));
  struct Case {
    const char* first;
    const char* exam;
    const char* name;
  } cases[] = {
      {"..", "..", "ReportImage\\_\\__2_7_20240305080910.jpg"},
      {"a\\..\\..\\b", "..\\..\\Startup", "ReportImage\\.._.._Startup\\a_.._.._b_2_7_20240305080910.jpg"},
      {"x/y", "C:\\Windows", "ReportImage\\C__Windows\\x_y_2_7_20240305080910.jpg"},
      {"k", "a:b*c?d\"e<f>g|h", "ReportImage\\a_b_c_d_e_f_g_h\\k_2_7_20240305080910.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exam);
    const CString name = CVqCmd::ReportImageName(c.first, c.exam, 2, 7, t);
    EXPECT_EQ(CString(c.name), name);
    // Exactly two separators: the picture is always directly inside its examination folder.
    int separators = 0;
    // The comparison counts as 0 or 1, so the sum is the number of backslashes.
    for (int i = 0; i < name.GetLength(); ++i) separators += name[i] == '\\';
    EXPECT_EQ(2, separators);
  }
  EXPECT_EQ(CString("..a"), CVqCmd::SafeNamePart("..a")) << "dots inside a name are harmless";
}

// A study on a grid with its first view showing image 1 of series 2.
struct ShownStudy {
  // The fixture holds one series, number 2, with two images. The detail is set before the grid
  // gets the study; its part before the bar names the picture and the part after it names the
  // folder.
  explicit ShownStudy(const char* detail) : data({{2, 2}}, "prism-report"), window(200, 200, "STANDARD\\1,1") {
    if (data.study) data.study->SetStudyDetail(detail);
    window.grid.SetStoreStudy(data.study);
    window.grid.SetShowSeriesIndex(0, 1, 1, 0);
    view = window.grid.GetShowViewerByIndex(0);
  }
  // The grid lets go of the study before any member is destroyed. The members then go in reverse
  // order, the window before the data, so their declaration order matters.
  ~ShownStudy() { window.grid.SetStoreStudy(nullptr); }
  StudyFixture data;
  GridWindow window;
  COptic* view = nullptr;
};

// Follows one picture the whole way: the handler finds the dialog's window handle in the parameter
// file of examination E456, writes a JPEG below the report folder and sends the dialog an XML text
// that names it.
TEST(ReportImageTest, ShownImageGoesToTheReportDialogNamedInTheParameterFile) {
  OutsideEnvironment env("prism-report-image");
  ShownStudy shown("A123|E456");
  ASSERT_NE(nullptr, shown.view);
  ASSERT_NE(nullptr, shown.view->GetStoreImage());
  Handler handler;

  // No parameter file: the report window is not open.
  EXPECT_EQ(0, handler.DoReportImage(shown.view));
  EXPECT_EQ(0, handler.DoReportImage(nullptr));

  Receiver dialog("report dialog");
  const CString folder = CVqCmd::GetReportFolder();
  // Shows that the report folder lies below TMPDIR, so everything written here ends up in the
  // test's own folder.
  EXPECT_EQ(CString((env.folder / "tmp").c_str()) + "\\Quire", folder);
  ASSERT_TRUE(CreateDirectoryPath(folder + "\\ReportImage"));
  const CString ini = folder + "\\ReportImage\\WndParamE456.ini";
  CString handle;
  // The parameter file holds the handle as a decimal number in text form, which the handler has to
  // turn back into a window.
  handle.Format("%d", int(intptr_t(dialog.m_hWnd)));
  WritePrivateProfileString("Param", "HWnd", handle, ini);
  // The first pass runs without the width key. The second adds it to the same file, where the
  // handle from before still stands. Both must give a picture and one message.
  for (int width : {0, 40}) {
    SCOPED_TRACE(width);
    if (width) WritePrivateProfileString("Param", "RPTImageWidth", "40", ini);
    // Reset in each pass, so that the count of 1 below means exactly one message for this call.
    dialog.count = 0;
    EXPECT_EQ(1, handler.DoReportImage(shown.view));
    ASSERT_EQ(1, dialog.count);
    EXPECT_EQ(ULONG_PTR(CDS_REPORT_ADD_IMAGE), dialog.code);
    EXPECT_EQ(DWORD(dialog.text.size()), dialog.bytes) << "no terminating zero";
    lumen::XML_PARSER xml;
    ASSERT_TRUE(xml.Load_XML(dialog.text.c_str()));
    xml.Go_to_Root();
    EXPECT_EQ(CString("exam"), xml.Get_CurrentName());
    ASSERT_TRUE(xml.Go_to_Child("report_image", 0));
    EXPECT_EQ(CString(folder), xml.GetAttributeValue("ImageDir", CString(), 0));
    EXPECT_EQ(CString("1"), xml.GetAttributeValue("new", CString(), 0));
    const CString file = xml.GetAttributeValue("file_path", CString(), 0);
    // Only the start is compared, because the rest of the name holds the current time. The 2 is
    // the series number and the 1 the image number.
    EXPECT_EQ(0, file.Find("ReportImage\\E456\\A123_2_1_")) << file.GetString();
    // file_path is relative to ImageDir. The joined Windows path is mapped to the real one before
    // the file system is asked.
    const std::string jpeg = base::MapPath(folder + "\\" + file);
    ASSERT_TRUE(fs::exists(jpeg)) << jpeg;
    const std::string bytes = suitetest::ReadFile(jpeg);
    ASSERT_GT(bytes.size(), 3u);
    // A JPEG stream starts with the bytes FF D8. The casts to char matter because char may be
    // signed, and 0xFF would then not compare equal to the byte read.
    EXPECT_EQ(char(0xFF), bytes[0]);
    EXPECT_EQ(char(0xD8), bytes[1]);
  }
  // A dialog that refuses keeps the picture and gives 0.
  dialog.answer = 0;
  EXPECT_EQ(0, handler.DoReportImage(shown.view));
}

// The detail splits at the bar into "..\..\..\evil" and "..\..\x". The second part becomes
// ".._.._x", a plain folder name, and the parameter file carries the same changed name.
TEST(ReportImageTest, HostileStudyDetailWritesNothingOutsideTheReportFolder) {
  OutsideEnvironment env("prism-report-hostile");
  ShownStudy shown("..\\..\\..\\evil|..\\..\\x");
  ASSERT_NE(nullptr, shown.view);
  Handler handler;
  Receiver dialog("report dialog");
  const CString folder = CVqCmd::GetReportFolder();
  ASSERT_TRUE(CreateDirectoryPath(folder + "\\ReportImage"));
  CString handle;
  handle.Format("%d", int(intptr_t(dialog.m_hWnd)));
  // The parameter file is looked for under the safe name as well.
  WritePrivateProfileString("Param", "HWnd", handle, folder + "\\ReportImage\\WndParam.._.._x.ini");
  EXPECT_EQ(1, handler.DoReportImage(shown.view));
  std::vector<std::string> jpegs;
  // Walks the whole test folder and not just the report folder, so a picture that landed elsewhere
  // below it would be counted too.
  for (const auto& entry : fs::recursive_directory_iterator(env.folder.path()))
    if (entry.path().extension() == ".jpg") jpegs.push_back(entry.path().string());
  ASSERT_EQ(1u, jpegs.size());
  // The closing slash makes this a match of the folder itself, not of a neighbour whose name
  // merely starts the same way.
  EXPECT_EQ(0u, jpegs[0].find(base::MapPath(folder + "\\ReportImage\\.._.._x") + "/")) << jpegs[0];
}

// A BOOK study with three pictures: two report images (one whose path has no folder) and one not.
struct BookStudy {
  BookStudy() : data({{1, 3}}, "prism-book") {
    study = data.study;
    study->SetStudyDetail("E77");
    // Together with the detail E77 this makes the study findable: the search by examination number
    // looks for a study of this modality.
    study->SetModality("BOOK");
    // The list and its records are handed to the study. This struct keeps no pointer to them and
    // does not delete them.
    auto* list = new CStoreStudy::VFileInfo;
    const char* paths[] = {"D:\\Book\\p1.jpg", "nofolder.jpg", "D:\\Book\\p3.jpg"};
    const int flags[] = {1, 2, 0};
    for (int i = 0; i < 3; ++i) {
      auto* r = new CStoreStudy::stFileInfo;
      r->strFilePath = study->GetImageAt(i)->GetLocalFilePath();
      r->strFileNo.Format("F%d", i);
      r->strImgNo.Format("I%d", i);
      r->strImgRptIndex.Format("%d", i + 1);
      r->nIsRptImg = flags[i];
      // The XML takes its folder and file name from this text, not from strFilePath:
      // "D:\Book\p1.jpg" becomes ImageDir "D:\Book" and file_path "p1.jpg".
      r->strText1 = paths[i];
      list->push_back(r);
    }
    study->SetVFileInfo(list);
  }
  StudyFixture data;
  CStoreStudy* study = nullptr;
};

TEST(PrintImageTest, ReportImagesOfTheBookStudyAreAddedAfterInfo) {
  BookStudy book;
  ASSERT_NE(nullptr, book.study);
  Handler handler;
  handler.m_baseUrl = "http://h/app";
  // Each case gets one step further than the one before: text that does not parse, no exam_master,
  // no examination number, no study with that number, no info element. The caller's XML must be
  // unchanged after each refusal.
  struct Case {
    const char* xml;
    int result;
  } refusals[] = {
      {"not xml", -2},
      {"<exam><x/></exam>", -3},
      {"<exam><exam_master other=\"1\"/></exam>", -4},
      {"<exam><exam_master exam_no=\"NOPE\"/></exam>", -5},
      {"<exam><exam_master exam_no=\"E77\"/></exam>", -6},
  };
  for (const Case& c : refusals) {
    SCOPED_TRACE(c.xml);
    CString xml = c.xml;
    EXPECT_EQ(c.result, handler.BuildPrintImageXml(&book.data.manager, nullptr, &xml));
    EXPECT_EQ(CString(c.xml), xml);
  }
  // The attribute is in capitals here and in small letters in the other cases; both spellings must
  // be found.
  CString xml = "<exam><exam_master EXAM_NO=\"E77\"/><info/><tail/></exam>";
  // A missing manager is refused even though the study itself is given.
  EXPECT_EQ(-1, handler.BuildPrintImageXml(nullptr, book.study, &xml));
  ASSERT_EQ(1, handler.BuildPrintImageXml(&book.data.manager, nullptr, &xml)) << "found by detail and BOOK";
  lumen::XML_PARSER doc;
  ASSERT_TRUE(doc.Load_XML(xml));
  doc.Go_to_Root();
  ASSERT_TRUE(doc.Go_to_Child("info", 0));
  EXPECT_EQ(CString("http://h/app/Report"), doc.GetAttributeValue("URLDir", CString(), 0));
  EXPECT_EQ(CString("1"), doc.GetAttributeValue("PrintImg", CString(), 0));
  EXPECT_EQ(CString("0"), doc.GetAttributeValue("CanEdit", CString(), 0));
  ASSERT_TRUE(doc.Go_to_Forward(nullptr, 0));
  EXPECT_EQ(CString("report_image"), doc.Get_CurrentName());
  const char* expected[][2] = {{"exam_no", "E77"}, {"file_no", "F0"}, {"img_no", "I0"}, {"isrptimg", "1"},
                               {"img_rpt_index", "1"}, {"new", "0"}, {"ImageDir", "D:\\Book"},
                               {"file_path", "p1.jpg"}};
  // The count is checked first, so the loop reads only attributes that exist and an extra one
  // would be noticed. The loop then also fixes their order.
  ASSERT_EQ(8, doc.GetAttribCount());
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(CString(expected[i][0]), doc.GetAttribName(i));
    EXPECT_EQ(CString(expected[i][1]), doc.GetAttribValue(i));
  }
  ASSERT_TRUE(doc.Go_to_Forward(nullptr, 0));
  // The tail comes right after the first picture, so the other two were left out: the second has
  // no folder to give as ImageDir, and the third has the flag 0.
  EXPECT_EQ(CString("tail"), doc.Get_CurrentName());

  // An existing URLDir stays; the given study is found even without a matching detail.
  CString kept = "<exam><exam_master exam_no=\"other\"/><info URLDir=\"u\"/></exam>";
  ASSERT_EQ(1, handler.BuildPrintImageXml(&book.data.manager, book.study, &kept));
  EXPECT_NE(-1, kept.Find("URLDir=\"u\""));
  // No report image: 0 and the XML unchanged.
  for (CStoreStudy::stFileInfo* r : *book.study->GetVFileInfo()) r->nIsRptImg = 0;
  CString none = "<exam><exam_master exam_no=\"E77\"/><info/></exam>";
  EXPECT_EQ(0, handler.BuildPrintImageXml(&book.data.manager, nullptr, &none));
  EXPECT_EQ(CString("<exam><exam_master exam_no=\"E77\"/><info/></exam>"), none);
}

TEST(ReportProgramTest, StartsScrivoOnceAndHandsTheExaminationToItsWindow) {
  OutsideEnvironment env("prism-scrivo");
  Handler handler;
  handler.Bind(env.folder.path().c_str());
  // The upper limit for the wait until the program's window appears; it is generous so that a slow
  // machine does not fail the test.
  handler.m_reportWaitMs = 20000;
  EXPECT_EQ(-1, handler.OpenReportProgram("<exam/>"));
  EXPECT_EQ(CString("Can not find the application file!(Code:2)"), handler.m_lastError);

  env.Install("Scrivo.exe");
  env.Title("检查报告:66666666");
  EXPECT_EQ(0, handler.OpenReportProgram("<exam a=\"1\"/>"));
  // The log line gives the message code, the number of bytes and the text. The text <exam a="1"/>
  // has 13 characters, so no terminator was sent.
  ASSERT_TRUE(env.WaitForLog("copydata 4 13 <exam a=\"1\"/>"));
  EXPECT_EQ(0u, env.Log().find("arg -ExamNo\narg 66666666\narg -HideTemplate\narg -AppName\narg RPT\nwindow\n"))
      << env.Log();
  EXPECT_EQ(CString("检查报告:66666666"), handler.m_reportTitle);
  // Open already: no second start; a refusal is -2 with the text kept.
  EXPECT_EQ(-2, handler.OpenReportProgram("refuse"));
  EXPECT_EQ(CString("Fail to Open Exam![refuse]"), handler.m_lastError);
  const std::string log = env.Log();
  // The first and the last place of the text are the same, so the program was started once for
  // both calls.
  EXPECT_EQ(log.find("arg -ExamNo"), log.rfind("arg -ExamNo"));
  handler.CloseReportWindow();
  EXPECT_TRUE(env.WaitForLog("close\nend\n"));

  // A program that never shows its window.
  env.Title("");
  // With the title forgotten the handler has to start the program again, and this time no window
  // with a matching title comes.
  handler.m_reportTitle.Empty();
  handler.m_reportWaitMs = 300;
  // The result is -1 as for a missing program file; only m_lastError tells the two apart.
  EXPECT_EQ(-1, handler.OpenReportProgram("<exam/>"));
  EXPECT_EQ(CString("Fail to open the application!"), handler.m_lastError);
}

TEST(SaveImagesTest, NamesAndExtensions) {
  // The numbers are padded to six digits, so names sorted as text follow the order of series and
  // images.
  EXPECT_EQ(CString("D:\\out\\000002_000003_000012_000101.jpg"), CVqCmd::SaveImageName("D:\\out", 2, 3, 12, 101, ".jpg"));
  // The filter decides the extension: 1 jpg, 2 bmp, 3 dcm, 4 avi, while 0 leaves the name alone.
  // An extension that already fits keeps its capitals, and the dot in the folder "a.b" is not
  // taken for the start of one.
  struct Case {
    const char* typed;
    int filter;
    const char* saved;
  } cases[] = {
      {"D:\\a\\scan.JPG", 1, "D:\\a\\scan.JPG"}, {"D:\\a\\scan.png", 2, "D:\\a\\scan.bmp"},
      {"D:\\a\\scan", 3, "D:\\a\\scan.dcm"},     {"D:\\a.b\\scan", 4, "D:\\a.b\\scan.avi"},
      {"D:\\a\\scan.jpg", 0, "D:\\a\\scan.jpg"},
  };
  for (const Case& c : cases) EXPECT_EQ(CString(c.saved), CVqCmd::CorrectSaveExtension(c.typed, c.filter)) << c.typed;
}

TEST(SaveImagesTest, SingleImageAllImagesAndRefusals) {
  suitetest::TempFolder out("prism-save");
  StudyFixture data({{4, 2}, {5, 1}, {6, 4}}, "prism-save-study");
  ASSERT_NE(nullptr, data.study);
  CVqMainFrame frame;
  GridWindow window(200, 200, "STANDARD\\1,1");
  ASSERT_TRUE(frame.Create(nullptr, "VqMainFrame", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 300), &window, 9000));
  frame.SetStoreManager(&data.manager);
  frame.DoFuns("14,0,-1");
  COpticFrame* viewFrame = frame.GetActiveViewFrame();
  ASSERT_NE(nullptr, viewFrame);
  ASSERT_NE(nullptr, viewFrame->GetStoreStudy());
  Handler handler;
  const CString folder = out.path().c_str();

  // No frame and a cancelled question both give 0.
  EXPECT_EQ(0, handler.DoSaveImages(nullptr));
  handler.answer = FALSE;
  EXPECT_EQ(0, handler.DoSaveImages(&frame));
  handler.answer = TRUE;

  // One image: the filter's extension wins over a typed one.
  handler.next = CVqCmd::SaveImagesChoice{};
  handler.next.path = folder + "\\scan.png";
  handler.next.filterIndex = 2;
  EXPECT_EQ(1, handler.DoSaveImages(&frame));
  EXPECT_TRUE(fs::exists(out / "scan.bmp"));
  EXPECT_FALSE(fs::exists(out / "scan.png"));

  // Every image of every series, named by list position, position in the series and numbers.
  handler.next.path = folder + "\\all\\x.jpg";
  fs::create_directories(out / "all");
  handler.next.filterIndex = 1;
  handler.next.saveAll = 1;
  EXPECT_EQ(1, handler.DoSaveImages(&frame));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(out / "all")) names.push_back(e.path().filename().string());
  // A directory is listed in no particular order, so the names are sorted before they are
  // compared.
  std::sort(names.begin(), names.end());
  // Two, one and four images make seven files. The last name reads: third series in the list,
  // fourth image in it, series number 6, image number 4. Positions count from 0, the image numbers
  // here from 1.
  const std::vector<std::string> expected = {
      "000000_000000_000004_000001.jpg", "000000_000001_000004_000002.jpg", "000001_000000_000005_000001.jpg",
      "000002_000000_000006_000001.jpg", "000002_000001_000006_000002.jpg", "000002_000002_000006_000003.jpg",
      "000002_000003_000006_000004.jpg"};
  EXPECT_EQ(expected, names);

  // Marked images only, in every series (not the series view mode).
  fs::create_directories(out / "marked");
  // Series position 2 and image position 1 lead to the one expected name,
  // 000002_000001_000006_000002.
  data.study->GetSeriesAt(2)->GetImageAt(1)->SetSelectMark(1);
  handler.next.path = folder + "\\marked\\x.dcm";
  handler.next.filterIndex = 3;
  // The choice still asks for all images from the case before, so this is switched off before the
  // marked ones are asked for.
  handler.next.saveAll = 0;
  handler.next.saveSelected = 1;
  EXPECT_EQ(1, handler.DoSaveImages(&frame));
  names.clear();
  for (const auto& e : fs::directory_iterator(out / "marked")) names.push_back(e.path().filename().string());
  EXPECT_EQ(std::vector<std::string>{"000002_000001_000006_000002.dcm"}, names);

  // A film of many images is not made; a path without a folder ends silently.
  handler.next.filterIndex = 4;
  EXPECT_EQ(0, handler.DoSaveImages(&frame));
  handler.next.path = "x.jpg";
  handler.next.filterIndex = 1;
  EXPECT_EQ(0, handler.DoSaveImages(&frame));
  // The frame gives up the manager before its window is destroyed, and what the display keeps for
  // that manager is freed last, while the fixture still holds the manager.
  frame.SetStoreManager(nullptr);
  frame.DestroyWindow();
  display::FreeDicomInfoMakerMgr(&data.manager);
}

// The codes tell how far the hand-over got: -1 the program could not be started, -3 its window did
// not come in time, -4 there was no image to send, 1 the file list was delivered.
TEST(ClearCanvasTest, ResultCodesAndTheFileList) {
  OutsideEnvironment env("prism-clearcanvas");
  StudyFixture data({{1, 3}}, "prism-cc-study");
  ASSERT_NE(nullptr, data.study);
  CStoreSeries* series = data.study->GetSeriesAt(0);
  Handler handler;
  handler.Bind(env.folder.path().c_str());
  EXPECT_EQ(-1, handler.OpenInClearCanvas(series));
  EXPECT_EQ(nullptr, handler.m_viewerProcess.hProcess);

  env.Install("ClearCanvas/ClearCanvas.Desktop.Executable.exe");
  // Started, but its window never comes.
  handler.m_clearCanvasWaitMs = 300;
  EXPECT_EQ(-3, handler.OpenInClearCanvas(series));
  ASSERT_NE(nullptr, handler.m_viewerProcess.hProcess);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(handler.m_viewerProcess.hProcess, 20000));

  env.Title("ClearCanvasImageViewer");
  handler.m_clearCanvasWaitMs = 20000;
  ASSERT_EQ(1, handler.OpenInClearCanvas(series)) << "the ended process is forgotten and started again";
  CString joined;
  // Builds the list the workstation should get, the image paths in series order with a semicolon
  // between them and none at the end.
  for (int i = 0; i < 3; ++i) joined += (i ? ";" : "") + series->GetImageAt(i)->GetLocalFilePath();
  std::string line = "copydata 1 " + std::to_string(joined.GetLength()) + " " + joined.GetString() + "\n";
  ASSERT_TRUE(env.WaitForLog(line)) << env.Log();
  const DWORD pid = handler.m_viewerProcess.dwProcessId;
  ASSERT_NE(0u, pid);

  // The running workstation is reused; an empty series sends nothing.
  CStoreSeries empty;
  EXPECT_EQ(-4, handler.OpenInClearCanvas(&empty));
  EXPECT_EQ(-4, handler.OpenInClearCanvas(nullptr));
  EXPECT_EQ(1, handler.OpenInClearCanvas(series));
  // The same process number shows that the second hand-over went to the workstation already
  // running.
  EXPECT_EQ(pid, handler.m_viewerProcess.dwProcessId);
  const std::string log = env.Log();
  EXPECT_EQ(log.find("window"), log.rfind("window")) << "one window, one start";

  handler.StopExternalViewer();
  EXPECT_EQ(nullptr, handler.m_viewerProcess.hProcess);
}

// Each argument must arrive as one entry, unchanged. The spaces, quotes, & and $( ) would be split
// or carried out if a shell read the line.
TEST(RunProgramTest, ArgumentsArriveAsGivenWithoutAShell) {
  OutsideEnvironment env("prism-run");
  const std::string program = env.Install("Some Folder/Viewer.exe");
  const std::string marker = env.folder / "injected";
  CStringArray args;
  args.Add("C:\\Study Files\\1;D:\\two");
  args.Add(("x\" & touch " + marker + " & \"").c_str());
  args.Add(("$(touch " + marker + ")").c_str());
  // An empty argument must not get lost; it appears in the log as "arg " with nothing after it.
  args.Add("");
  CString windowsPath = CString(env.folder.path().c_str()) + "\\Some Folder\\Viewer.exe";
  ASSERT_TRUE(CVqCmd::RunProgram(windowsPath, args));
  // Waiting for the program's last log line means that the log is complete before it is compared.
  ASSERT_TRUE(env.WaitForLog("end\n"));
  EXPECT_EQ("arg C:\\Study Files\\1;D:\\two\narg x\" & touch " + marker + " & \"\narg $(touch " + marker +
                ")\narg \nend\n",
            env.Log());
  // The marker file would appear if one of the touch commands inside the arguments had been run.
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_FALSE(CVqCmd::RunProgram(CString(env.folder.path().c_str()) + "\\missing.exe", args));
  EXPECT_FALSE(CVqCmd::RunProgram("", args));
}

std::string Ini(const std::string& path, const char* section, const char* key) {
  char value[4096] = "";
  GetPrivateProfileString(section, key, "<none>", value, sizeof value, path.c_str());
  return value;
}

TEST(FusionParamTest, TwoSeriesSectionsThenThePatientRecordAndKeptTextsAfterwards) {
  suitetest::TempFolder folder("prism-fusion");
  StudyFixture data({{1, 2}, {2, 3}, {3, 1}}, "prism-fusion-study");
  ASSERT_NE(nullptr, data.study);
  CStoreStudy* study = data.study;
  CStoreImage* image = study->GetImageAt(0);
  const CString program = CString(folder.path().c_str()) + "\\MergoStation.exe";
  const std::string ini = folder / "param.ini";
  // The refusals are a missing study, an empty program path and a program path without a folder.
  // The folder is needed because param.ini is written next to the program.
  EXPECT_EQ(-1, CVqCmd::WriteFusionParamFile(program, nullptr, image, "P"));
  EXPECT_EQ(-2, CVqCmd::WriteFusionParamFile("", study, image, "P"));
  EXPECT_EQ(-3, CVqCmd::WriteFusionParamFile("MergoStation.exe", study, image, "P"));

  // None chosen: only the patient record.
  EXPECT_EQ(0, CVqCmd::WriteFusionParamFile(program, study, image, "PIPE"));
  EXPECT_EQ("<none>", Ini(ini, "0", "SerNum"));
  EXPECT_EQ("0", Ini(ini, "TPatRecord", "iSerCount"));
  EXPECT_EQ("PIPE", Ini(ini, "TPatRecord", "Server"));
  EXPECT_EQ("0@0@0", Ini(ini, "TPatRecord", "Master"));

  for (int i = 0; i < 3; ++i) study->AddFusionSeries(study->GetSeriesAt(i));
  // The result is 3 for the three chosen series, while iSerCount and the sections stop at two.
  ASSERT_EQ(3, CVqCmd::WriteFusionParamFile(program, study, image, "PIPE"));
  EXPECT_EQ("2", Ini(ini, "TPatRecord", "iSerCount"));
  EXPECT_EQ("<none>", Ini(ini, "2", "SerNum")) << "two series at most";
  CStoreSeries* second = study->GetFusionSeries(1);
  EXPECT_EQ("3", Ini(ini, "1", "iCount"));
  EXPECT_EQ("CT", Ini(ini, "1", "Modality"));
  EXPECT_EQ("1.2.826.0.1.3680043.2.1125.7", Ini(ini, "1", "StuParent"));
  EXPECT_EQ("1.2.826.0.1.3680043.2.1125.7", Ini(ini, "TPatRecord", "Stu_StuInsUID"));
  CStoreImage* last = second->GetImageAt(2);
  // A section has one entry per image, with its position as the key, so "2" is the third. The
  // value joins image number, image position and file path with @.
  EXPECT_EQ(std::to_string(last->GetImageNumber()) + "@" + last->GetImgPos().GetString() + "@" +
                last->GetLocalFilePath().GetString(),
            Ini(ini, "1", "2"));
  // Writing a section also leaves its text with the series, without the section line, so it starts
  // directly with the first key.
  const CString kept = second->GetVelmarParam();
  EXPECT_EQ(0, kept.Find("SerNum=")) << kept.GetString();
  EXPECT_NE(-1, kept.Find("\r\niCount=3\r\n"));

  // Again: each section from its kept text, after its section line.
  const std::string before = suitetest::ReadFile(ini);
  ASSERT_EQ(3, CVqCmd::WriteFusionParamFile(program, study, image, "PIPE"));
  const std::string after = suitetest::ReadFile(ini);
  EXPECT_NE(std::string::npos, after.find(std::string("[1]\r\n") + kept.GetString())) << after;
  EXPECT_EQ(Ini(ini, "1", "2"), std::to_string(last->GetImageNumber()) + "@" + last->GetImgPos().GetString() + "@" +
                                     last->GetLocalFilePath().GetString());
  EXPECT_EQ("", Ini(ini, "TPatRecord", "Stu_StuInsUID")) << "only kept texts were written";
  (void)before;
}

TEST(UserButtonsTest, KeptInTheSettingsFile) {
  suitetest::TempFolder folder("prism-buttons");
  Handler handler;
  handler.Bind(folder.path().c_str());
  CString buttons = "untouched";
  // With nothing stored the result is FALSE and the caller's text is left as it was, so a default
  // set beforehand survives.
  EXPECT_FALSE(handler.GetUserButtons(buttons));
  EXPECT_EQ(CString("untouched"), buttons);
  EXPECT_EQ(-1, handler.SaveUserButtons(nullptr));
  handler.SetConfigString("UserParam", "Buttons", "<Buttons/>");
  EXPECT_TRUE(handler.GetUserButtons(buttons));
  EXPECT_EQ(CString("<Buttons/>"), buttons);
}

}  // namespace
