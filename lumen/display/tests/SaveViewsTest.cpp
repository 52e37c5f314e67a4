// Saving views: films read by ffprobe, pictures and DICOM copies read back, structured reports as
// private HTML pages, and the hand-over to the outside viewer against a stand-in program of ours.
#include <gtest/gtest.h>

#include "DisplayTestSupport.h"

#include <display/AviWriter.h>

#include <base/FileSystem.h>
#include <base/Path.h>
#include <base/Process.h>
#include <gdi/GdiApi.h>
#include <radix/CDicomImage.h>
#include <ui/UiTest.h>

#include <dcmtk/dcmdata/dctk.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <testing/Command.h>
#include <testing/Files.h>

using namespace displaytest;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

#ifdef FFPROBE_PATH
// "width,height,frames,codec" of the film's video stream as ffprobe reads it (frames decoded).
std::string Probe(const std::string& path) {
  std::string out = suitetest::CommandOutput(std::string(FFPROBE_PATH) +
                                             " -v error -count_frames -select_streams v:0 -show_entries "
                                             "stream=width,height,nb_read_frames,codec_name -of "
                                             "default=noprint_wrappers=1 '" +
                                             path + "'");
  auto value = [&](const std::string& key) {
    size_t at = out.find(key + "=");
    if (at == std::string::npos) return std::string("?");
    at += key.size() + 1;
    return out.substr(at, out.find('\n', at) - at);
  };
  return value("width") + "," + value("height") + "," + value("nb_read_frames") + "," + value("codec_name");
}
#endif

class SaveViewsTest : public ::testing::Test {
 protected:
  // A view of the first image of the fixture's study.
  COptic* ShowIn(GridWindow& window, StudyFixture& data) {
    window.grid.SetStoreStudy(data.study);
    COptic* view = window.grid.GetShowViewerByIndex(0);
    window.Paint();
    return view;
  }
};

TEST_F(SaveViewsTest, FilmOfThirtyFramesPlaysInARealPlayer) {
  StudyFixture data({{1, 1, "US", 64, 30}});
  ASSERT_NE(nullptr, data.study);
  GridWindow window(300, 300, "STANDARD\\1,1");
  COptic* view = ShowIn(window, data);
  ASSERT_NE(nullptr, view->GetDicomImage(0));
  ASSERT_EQ(30, view->GetDicomImage(0)->GetFrameCount());
  // Frame play: the frames of the image, not the images of the series.
  view->SetViewMode(0);
  ASSERT_EQ(0, view->GetShowSeriesPlay());
  const std::string path = data.folder / "film.avi";
  ASSERT_EQ(1, view->SaveFile(path.c_str(), 0, 0, 0, nullptr, 0));
  EXPECT_EQ(CString("转换完成"), view->GetTimerText());
  EXPECT_EQ(0, view->GetIsRecording());
  const std::string bytes = ReadAll(path);
  ASSERT_GT(bytes.size(), 64u * 64u * 3u * 30u);
  EXPECT_EQ("RIFF", bytes.substr(0, 4));
  EXPECT_EQ("AVI ", bytes.substr(8, 4));
  EXPECT_NE(std::string::npos, bytes.find("idx1"));
#ifdef FFPROBE_PATH
  EXPECT_EQ("64,64,30,rawvideo", Probe(path));
  // The last frame as a player decodes it, to look at beside the view (which ends on it).
  int status = -1;
  suitetest::CommandOutput(std::string(FFMPEG_PATH) + " -v error -y -i '" + path +
                               "' -vf \"select='eq(n,29)'\" -frames:v 1 film-frame29.png",
                           &status);
  EXPECT_EQ(0, status);
  // Not as shown, the film is the image's own size pixel for pixel (its last row and column
  // included): the last frame as the player decodes it, the DICOM window formula at the image's
  // window.
  const std::string raw = data.folder / "frame29.rgb";
  suitetest::CommandOutput(std::string(FFMPEG_PATH) + " -v error -y -i '" + path +
                               "' -vf \"select='eq(n,29)'\" -frames:v 1 -f rawvideo -pix_fmt rgb24 '" + raw +
                               "'",
                           &status);
  EXPECT_EQ(0, status);
  CDicomImage* dicom = view->GetDicomImage(0);
  ASSERT_TRUE(dicom->SetCurrentFrame(29));
  const double c = dicom->GetWindowCenter(), w = dicom->GetWindowWidth();
  const auto grey = [&](double x) {
    if (x <= c - 0.5 - (w - 1) / 2) return 0;
    if (x > c - 0.5 + (w - 1) / 2) return 255;
    return int(std::floor(((x - (c - 0.5)) / (w - 1) + 0.5) * 255 + 0.5));
  };
  const std::string decoded = ReadAll(raw);
  ASSERT_EQ(64u * 64u * 3u, decoded.size());
  int wrong = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      wrong +=
          static_cast<unsigned char>(decoded[size_t(y * 64 + x) * 3]) != grey(dicom->GetPixelValue(x, y));
  EXPECT_EQ(0, wrong) << "of 4096 pixels";
  // As shown: the display rectangle's size; from frame 10 on: frames 10 to 29.
  ASSERT_TRUE(view->GetDicomImage(0)->SetCurrentFrame(10));
  const std::string shown = data.folder / "shown.avi";
  ASSERT_EQ(1, view->SaveAsAvi(shown.c_str(), 1, 0, 1, 0));
  ui::WriteWindowPng(window.m_hWnd, "film-view.png");
  const CRect rect = view->GetDisplayRect();
  EXPECT_EQ(std::to_string(rect.Width()) + "," + std::to_string(rect.Height()) + ",20,rawvideo",
            Probe(shown));
#else
  GTEST_SKIP() << "ffprobe is not installed";
#endif
}

TEST_F(SaveViewsTest, FilmNeedsMoreThanOneFrameAndAWritableFile) {
  StudyFixture single({{1, 1}});
  GridWindow window(200, 200, "STANDARD\\1,1");
  COptic* view = ShowIn(window, single);
  EXPECT_EQ(0, view->SaveAsAvi((single.folder / "one.avi").c_str(), 0, 0, 0, 0));
  StudyFixture clip({{1, 1, "US", 32, 3}});
  view = ShowIn(window, clip);
  view->SetViewMode(0);
  // A film that cannot be written is reported as such.
  EXPECT_EQ(0, view->SaveAsAvi("/nonexistent-folder/film.avi", 0, 0, 0, 0));
  EXPECT_EQ(CString("Unable to Create the Movie File"), view->GetLastAviError());
  EXPECT_EQ(0, view->SaveFile("", 0, 0, 0, nullptr, 0));
}

// The writer on its own: motion-JPEG frames, and the refusals.
TEST(AviWriterTest, MotionJpegFramesAndRefusals) {
  const std::string folder = radix_test::NewFolder("avi-writer");
  const int width = 50, height = 30;  // rows of 150 bytes: padded to 152
  const int stride = ((width * 24 + 31) / 32) * 4;
  std::vector<BYTE> frame(size_t(stride) * height);
  {
    CAviWriter writer((folder + "/mjpg.avi").c_str(), MakeFourCC("MJPG"), 25);
    EXPECT_TRUE(writer.IsMotionJpeg());
    EXPECT_EQ(1, writer.GetState());
    for (int i = 0; i < 30; ++i) {
      for (size_t j = 0; j < frame.size(); ++j) frame[j] = BYTE(j * 7 + size_t(i) * 9);
      ASSERT_EQ(S_OK, writer.AddFrameBits(width, height, frame.data(), 24))
          << writer.GetErrorText().GetString();
    }
    EXPECT_EQ(2, writer.GetState());
    EXPECT_EQ(30, writer.GetFrameCount());
    EXPECT_EQ(CString("Method Succeeded"), writer.GetErrorText());
    // Another size fails and the writer refuses from then on; the frames so far stay playable.
    EXPECT_EQ(E_FAIL, writer.AddFrameBits(width + 2, height, frame.data(), 24));
    EXPECT_EQ(CString("Unable to Write Video Stream to the output Movie File"), writer.GetErrorText());
    EXPECT_EQ(0, writer.GetState());
    EXPECT_EQ(E_FAIL, writer.AddFrameBits(width, height, frame.data(), 24));
  }
  {
    // A bitmap frame, uncompressed with an unknown code, of an odd width.
    CAviWriter writer((folder + "/dib.avi").c_str(), MakeFourCC("XVID"), 8);
    BITMAPINFO info = CAviWriter::FrameInfo(width, height);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(nullptr, bitmap);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(S_OK, writer.AddFrame(bitmap)) << writer.GetErrorText().GetString();
    DeleteObject(bitmap);
  }
  CAviWriter bad("/nonexistent-folder/x.avi", 0, 15);
  EXPECT_EQ(E_FAIL, bad.AddFrameBits(width, height, frame.data(), 24));
  EXPECT_EQ(CString("Unable to Create the Movie File"), bad.GetErrorText());
  CAviWriter zero((folder + "/zero.avi").c_str(), 0, 15);
  EXPECT_EQ(E_FAIL, zero.AddFrameBits(0, height, frame.data(), 24));
  EXPECT_EQ(CString("Unable to Create Compressed Stream: Check your CODEC options"), zero.GetErrorText());
#ifdef FFPROBE_PATH
  EXPECT_EQ("50,30,30,mjpeg", Probe(folder + "/mjpg.avi"));
  EXPECT_EQ("50,30,3,rawvideo", Probe(folder + "/dib.avi"));
#endif
}

TEST(AviWriterTest, CodecFromTheProfileThenTheArgument) {
  EXPECT_EQ(MakeFourCC("XVID"), CAviWriter::ChooseCodec("XVID", MakeFourCC("MJPG")));
  EXPECT_EQ(MakeFourCC("MSVC"), CAviWriter::ChooseCodec("MSVC", 0));
  EXPECT_EQ(MakeFourCC("MJPG"), CAviWriter::ChooseCodec("MJPEG", MakeFourCC("MJPG")));
  EXPECT_EQ(MakeFourCC("MSVC"), CAviWriter::ChooseCodec("", 0));
  // The first character is the low byte.
  EXPECT_EQ(DWORD('X') | DWORD('V') << 8 | DWORD('I') << 16 | DWORD('D') << 24, MakeFourCC("XVID"));
}

// BMP and JPEG pictures and the DICOM copy, read back.
TEST_F(SaveViewsTest, PicturesAndCopiesReadBack) {
  StudyFixture data({{1, 1, "CT", 128}});
  GridWindow window(300, 300, "STANDARD\\1,1");
  COptic* view = ShowIn(window, data);
  CStoreImage* image = view->GetStoreImage();
  ASSERT_NE(nullptr, image);

  struct Case {
    const char* name;
    int maxWidth;
    int width, height;
  };
  for (const Case& c :
       {Case{"full.bmp", 0, 128, 128}, Case{"half.bmp", 64, 64, 64}, Case{"big.bmp", 1024, 128, 128}}) {
    const std::string path = data.folder / c.name;
    ASSERT_EQ(1, view->SaveFile(path.c_str(), 0, 0, 0, nullptr, c.maxWidth)) << c.name;
    HBITMAP read = LoadBitmapFile(path.c_str());
    ASSERT_NE(nullptr, read) << c.name;
    BITMAP bm{};
    GetObject(read, sizeof bm, &bm);
    EXPECT_EQ(c.width, bm.bmWidth) << c.name;
    EXPECT_EQ(c.height, bm.bmHeight) << c.name;
    DeleteObject(read);
  }
  // The extension is compared in lower case: ".JPG" is a JPEG picture.
  const std::string jpeg = data.folder / "picture.JPG";
  ASSERT_EQ(1, view->SaveFile(jpeg.c_str(), 1, 0, 1, nullptr, 0));
  const std::string bytes = ReadAll(jpeg);
  ASSERT_GT(bytes.size(), 4u);
  EXPECT_EQ('\xFF', bytes[0]);
  EXPECT_EQ('\xD8', bytes[1]);
#ifdef FFPROBE_PATH
  const CRect shown = view->GetDisplayRect();
  std::string size = suitetest::CommandOutput(
      std::string(FFPROBE_PATH) + " -v error -show_entries stream=width,height -of csv=p=0 '" + jpeg + "'");
  EXPECT_EQ(std::to_string(shown.Width() + 1) + "," + std::to_string(shown.Height() + 1) + "\n", size);
#endif
  // Without a known extension: a copy of the DICOM file, byte for byte.
  const std::string copy = data.folder / "copy";
  ASSERT_EQ(1, view->SaveFile(copy.c_str(), 0, 0, 0, image, 0));
  EXPECT_EQ(ReadAll(base::MapPath(image->GetLocalFilePath())), ReadAll(copy));
  DcmFileFormat file;
  ASSERT_TRUE(file.loadFile(copy.c_str()).good());
}

TEST_F(SaveViewsTest, StructuredReportBecomesAPrivatePage) {
  suitetest::TempFolder folder("lumen-sr");
  radix_test::ReportSpec spec;
  spec.finding = "Nodule <b>4 mm</b> & stable";
  spec.codeMeaning = "Mass";
  spec.measurement = 4;
  radix_test::WriteStructuredReport(folder / "report.dcm", spec);
  CStoreManager manager;
  CStoreStudy* study = manager.OpenLocalDir(folder.path().c_str(), 0, "", nullptr);
  ASSERT_NE(nullptr, study);
  study->GetImageAt(0)->GetDicomImage(1, 1);
  GridWindow window(300, 300, "STANDARD\\1,1");
  window.grid.SetStoreStudy(study);
  COptic* view = window.grid.GetShowViewerByIndex(0);
  std::vector<std::string> opened;
  base::SetShellOpenHandler([&](const CString&, const CString& file, const CString&) {
    opened.push_back(file.GetString());
    return true;
  });
  ASSERT_NE(nullptr, view->GetStoreImage());
  const std::string page = view->ShowDicomSRHtml().GetString();
  base::SetShellOpenHandler(nullptr);
  ASSERT_FALSE(page.empty());
  ASSERT_EQ(1u, opened.size());
  EXPECT_EQ(page, opened[0]);
  EXPECT_NE(std::string::npos, page.find("/VqDicomSR"));
  struct stat st {};
  ASSERT_EQ(0, stat(page.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
  const std::string folderOfPage = page.substr(0, page.rfind('/'));
  ASSERT_EQ(0, stat(folderOfPage.c_str(), &st));
  EXPECT_EQ(0700u, st.st_mode & 0777);
  // The report's own text is escaped, not markup.
  const std::string html = ReadAll(page);
  EXPECT_EQ(std::string::npos, html.find("<b>4 mm</b>"));
  EXPECT_NE(std::string::npos, html.find("&lt;b&gt;"));
  // A second page gets its own file.
  EXPECT_NE(page, std::string(view->ShowDicomSRHtml().GetString()));
  window.grid.RemoveAllOptic();
}

// The hand-over to the outside viewer, against the stand-in that records what it receives.
TEST(Viewer64Test, OpenFrameSaveAndQuit) {
  const std::string log = radix_test::NewFolder("lunette") + "/received.txt";
  setenv("LUNETTE_LOG", log.c_str(), 1);
  ASSERT_EQ(nullptr, COptic::X64GetWnd());
  EXPECT_EQ(-1, COptic::X64GetFrameIndex());
  EXPECT_EQ(0, COptic::X64SaveFile("x"));
  ASSERT_EQ(1, COptic::OpenFileInViewer64("/data/study/multi frame.dcm"));
  ASSERT_NE(nullptr, COptic::X64GetWnd());
  EXPECT_EQ(7, COptic::X64GetFrameIndex());
  EXPECT_EQ(1, COptic::X64SaveFile("/tmp/out.bmp"));
  EXPECT_EQ(0, COptic::OpenFileInViewer64("/data/refuse.dcm"));
  // The process is started once and serves every open.
  const DWORD pid = COptic::m_procViewer64.dwProcessId;
  EXPECT_EQ(1, COptic::OpenFileInViewer64("/data/second.dcm"));
  EXPECT_EQ(pid, COptic::m_procViewer64.dwProcessId);
  COptic::EndStore64Process();
  EXPECT_EQ(nullptr, COptic::m_procViewer64.hProcess);
  EXPECT_EQ(nullptr, COptic::m_hwndViewer64);
  EXPECT_EQ(
      "started\nopen /data/study/multi frame.dcm\nframe\nsave /tmp/out.bmp\nopen /data/refuse.dcm\n"
      "open /data/second.dcm\nquit\n",
      ReadAll(log));
  // After it ended, an open starts it again.
  ASSERT_EQ(1, COptic::OpenFileInViewer64("/data/third.dcm"));
  EXPECT_NE(pid, COptic::m_procViewer64.dwProcessId);
  COptic::EndStore64Process();
  unsetenv("LUNETTE_LOG");
}

TEST(Viewer64Test, ThumbnailClickOnlyOn64BitWindows) {
  COptic view;
  COptic::SetWow64ForTest(0);
  view.TimerOpenX64();
  EXPECT_EQ(-1, view.GetResultOpenFileInViewer64());
  COptic::SetWow64ForTest(1);
  view.TimerOpenX64();  // no image: handed over
  EXPECT_EQ(0, view.GetResultOpenFileInViewer64());
  COptic::SetWow64ForTest(-1);
}

}  // namespace
