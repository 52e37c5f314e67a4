// lumen-view --snapshot: a generated CT study opened from its folder and written as a picture of
// the whole window.
#include "FrameTestSupport.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <testing/Command.h>
#include <testing/Files.h>
#include <testing/PlantedLibraries.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using frametest::WriteStudy;

namespace {

// The mean grey level of a rectangle of an RGB picture.
double MeanGrey(cairo_surface_t* s, int x0, int y0, int x1, int y1) {
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  double sum = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint32_t px = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
      sum += (((px >> 16) & 0xFF) + ((px >> 8) & 0xFF) + (px & 0xFF)) / 3.0;
    }
  return sum / ((x1 - x0) * (y1 - y0));
}

}  // namespace

TEST(LumenView, SnapshotShowsTheFirstImageOfTheStudy) {
  suitetest::TempFolder data("lumen-view-data");
  suitetest::TempFolder settings("lumen-view-settings");
  frametest::CopyViewerSamples(settings, {"VqViewSetting.xml", "VqDicomInfoMaker.xml"});
  const std::string study = WriteStudy(data, "ct", "CT", 1, 3, 256);
  const std::string png = settings / "view.png";
  int status = -1;
  const std::string output =
      suitetest::CommandOutput(std::string(LUMEN_VIEW) + " --settings " + settings.path() +
                                   " --size 640x480 --snapshot " + png + " " + study + " 2>&1",
                               &status);
  ASSERT_EQ(0, status) << output;
  cairo_surface_t* picture = cairo_image_surface_create_from_png(png.c_str());
  ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(picture));
  const int width = cairo_image_surface_get_width(picture), height = cairo_image_surface_get_height(picture);
  EXPECT_EQ(640, width);
  EXPECT_GE(height, 400);
  // The CT sample's settings show CT studies 2 by 2: the first cell holds the bright body of the
  // first slice in the middle, black around it.
  EXPECT_GT(MeanGrey(picture, 150, 110, 170, 130), 150);
  EXPECT_LT(MeanGrey(picture, 8, 40, 20, 60), 30);
  cairo_surface_destroy(picture);
  suitetest::WriteFile("lumen-view.png", suitetest::ReadFile(png));  // to look at

  // Nothing to open: a clear failure.
  const std::string none = suitetest::CommandOutput(
      std::string(LUMEN_VIEW) + " --snapshot " + png + " " + data.path() + "/missing 2>&1", &status);
  EXPECT_NE(0, status);
  EXPECT_NE(std::string::npos, none.find("no study")) << none;
}

TEST(LumenView, SnapshotShowsTheToolBoxes) {
  suitetest::TempFolder data("lumen-view-data");
  suitetest::TempFolder settings("lumen-view-settings");
  frametest::CopyViewerSamples(settings, {"VqViewSetting.xml", "VqDicomInfoMaker.xml"});
  frametest::CopyToolBoxSamples(settings);
  const std::string study = WriteStudy(data, "ct", "CT", 1, 3, 256);
  const std::string png = settings / "view.png";
  int status = -1;
  const std::string output =
      suitetest::CommandOutput(std::string(LUMEN_VIEW) + " --settings " + settings.path() +
                                   " --size 800x600 --snapshot " + png + " " + study + " 2>&1",
                               &status);
  ASSERT_EQ(0, status) << output;
  cairo_surface_t* picture = cairo_image_surface_create_from_png(png.c_str());
  ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(picture));
  // The column of layout buttons on the left below its buttons, in its own colour (#26303E).
  EXPECT_NEAR(MeanGrey(picture, 8, 400, 60, 420), (0x26 + 0x30 + 0x3E) / 3.0, 6);
  // The views start right of the column and below the two bars: the first CT cell holds the
  // bright body in its middle.
  // 800 by 600 with the window's own caption (27 pixels) and borders (4): the views from (76, 68)
  // of the 792 by 569 client area to its right edge and 28 above its bottom, CT 2 by 2.
  const int cellX = 4 + 76 + (792 - 76) / 4, cellY = 27 + 68 + (569 - 68 - 28) / 4;
  EXPECT_GT(MeanGrey(picture, cellX - 10, cellY - 10, cellX + 10, cellY + 10), 150);
  cairo_surface_destroy(picture);
  suitetest::WriteFile("lumen-view-toolboxes.png", suitetest::ReadFile(png));  // to look at
}

namespace {

// Python's file server on a loopback port of its choosing, serving a folder with index pages.
class IndexPageServer {
 public:
  explicit IndexPageServer(const std::string& folder) {
    int out[2];
    if (pipe(out) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      execlp("python3", "python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory",
             folder.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    // "Serving HTTP on 127.0.0.1 port N (...) ...", read through its line end: closing the pipe
    // before the server wrote that makes its print fail and the server exit.
    std::string line;
    char c;
    while (line.size() < 400 && read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    const size_t at = line.find(" port ");
    if (at != std::string::npos) m_port = atoi(line.c_str() + at + 6);
  }
  ~IndexPageServer() {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      waitpid(m_pid, nullptr, 0);
    }
  }
  int Port() const { return m_port; }

 private:
  pid_t m_pid = -1;
  int m_port = 0;
};

// lumen-view on the index page of a two-image CT study served here (the page as Apache writes
// it; the server gives index.html for the folder), started in `workingFolder` (empty: this one)
// with TMPDIR `temp`, writing `png`: its output, and its exit status in `status`.
std::string ShowServedStudy(const std::string& workingFolder, const std::string& temp, const std::string& png,
                            int& status) {
  suitetest::TempFolder served("lumen-view-served");
  suitetest::TempFolder settings("lumen-view-settings");
  frametest::CopyViewerSamples(settings, {"VqViewSetting.xml"});
  WriteStudy(served, "ct", "CT", 1, 2, 256);
  suitetest::WriteFile(served / "ct/index.html",
                       "<html><head><title>Index of /ct</title></head><body><h1>Index of /ct</h1><ul>"
                       "<li><a href=\"/\"> Parent Directory</a></li>"
                       "<li><a href=\"1_1_v.dcm\"> 1_1_v.dcm</a></li>"
                       "<li><a href=\"1_2_v.dcm\"> 1_2_v.dcm</a></li></ul></body></html>");
  IndexPageServer server(served.path());
  status = -1;
  if (server.Port() <= 0) return "the index page server did not start";
  const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/ct/";
  const std::string cd = workingFolder.empty() ? std::string() : "cd '" + workingFolder + "' && ";
  return suitetest::CommandOutput(cd + "env -u XDG_CACHE_HOME TMPDIR=" + temp + " " + LUMEN_VIEW +
                                      " --settings " + settings.path() + " --size 640x480 --snapshot " + png +
                                      " " + url + " 2>&1",
                                  &status);
}

}  // namespace

TEST(LumenView, SnapshotOfAStudyFromAnHttpFolder) {
  suitetest::TempFolder images("lumen-view-images");
  const std::string png = images / "remote.png";
  int status = -1;
  const std::string output = ShowServedStudy("", images.path(), png, status);
  ASSERT_EQ(0, status) << output;
  cairo_surface_t* picture = cairo_image_surface_create_from_png(png.c_str());
  ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(picture));
  EXPECT_GT(MeanGrey(picture, 150, 110, 170, 130), 150) << output;
  cairo_surface_destroy(picture);
}

// Started from a folder of planted libraries (a study disc, a downloads folder), the program loads
// none of them and still has its own: the study's cache folder is named by the digest of Codex64
// beside the program.
TEST(LumenView, PlantedLibrariesInTheWorkingFolderAreNeverLoaded) {
  suitetest::TempFolder planted("lumen-view-planted");
  ASSERT_TRUE(suitetest::PlantLibraries(planted.path()));
  suitetest::TempFolder images("lumen-view-images");
  int status = -1;
  const std::string output = ShowServedStudy(planted.path(), images.path(), images / "remote.png", status);
  ASSERT_EQ(0, status) << output;
  EXPECT_EQ(suitetest::PlantedLibrariesLoaded(planted.path()), std::vector<std::string>());
  std::vector<std::string> cached;
  for (const auto& entry : std::filesystem::directory_iterator(images / "Optic"))
    cached.push_back(entry.path().filename());
  ASSERT_EQ(1u, cached.size());
  EXPECT_EQ(32u, cached[0].size()) << cached[0];
  EXPECT_EQ(std::string::npos, cached[0].find_first_not_of("0123456789ABCDEF")) << cached[0];
}
