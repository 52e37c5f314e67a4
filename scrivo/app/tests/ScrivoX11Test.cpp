// The main frame shown on an X server of the test's own: the tab container with the main report
// tab and its report dialog fills it (scrivo-main-frame.png); with a report template on the
// command line the report dialog shows its button bar above the template's pages
// (scrivo-report-dialog.png), and an examination opened into a bound template fills it
// (scrivo-report-filled.png). The pictures are written to look at.
#include "ProgramFixture.h"
#include <testing/XvfbServer.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using suitetest::WriteImagePng;

namespace {

bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

Window BiggestViewable(Display* d) {
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  Window found = 0;
  int best = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return 0;
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && a.width * a.height > best)
      best = a.width * a.height, found = children[i];
  }
  if (children) XFree(children);
  return found;
}

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

// Counts the sampled pixels of an area that have the colour.
int CountColour(XImage* img, int x0, int y0, int x1, int y1, unsigned long rgb) {
  int n = 0;
  for (int y = y0; y < y1; y += 4)
    for (int x = x0; x < x1; x += 4)
      if ((XGetPixel(img, x, y) & 0xFFFFFF) == rgb) ++n;
  return n;
}

// The report program on an X server of its own, ended with the test.
class ScreenRun {
 public:
  ~ScreenRun() {
    run.Kill();
    if (display) XCloseDisplay(display);
  }
  // Starts the server and the program and waits for its frame; false with the reason.
  bool Start(const std::string& screen, const std::vector<std::string>& args, std::string& error) {
    if (!server.Start(screen)) return error = server.Error(), false;
    display = XOpenDisplay(server.Name().c_str());
    if (!display) return error = "no display", false;
    XSetErrorHandler(IgnoreXErrors);
    run = folder.StartScrivo(args, {"DISPLAY=" + server.Name(), "SUITE_DISPLAY=x11"});
    if (!WaitFor([&] { return BiggestViewable(display) != 0; })) return error = "no frame", false;
    // A window on the screen is not yet the program's answer: hosts find the frame by its
    // property, which it gets once its view exists.
    if (!WaitForFrame(folder)) return error = "the frame has no property for hosts", false;
    return true;
  }
  // Reads the screen until seen(image) holds (bounded), writing each picture to png.
  bool WaitForPicture(const char* png, const std::function<bool(XImage*, int, int)>& seen) {
    const int width = DisplayWidth(display, 0), height = DisplayHeight(display, 0);
    return WaitFor([&] {
      XImage* img = XGetImage(display, DefaultRootWindow(display), 0, 0, (unsigned)width, (unsigned)height,
                              AllPlanes, ZPixmap);
      if (!img) return false;
      const bool done = seen(img, width, height);
      WriteImagePng(img, png);
      XDestroyImage(img);
      return done;
    });
  }
  suitetest::XvfbServer server;
  Display* display = nullptr;
  ProgramFolder folder;
  ProgramRun run;
};

TEST(ScrivoX11, MainFrameShowsTheTabContainerWithTheEmptyReportDialog) {
  ScreenRun screen;
  std::string error;
  ASSERT_TRUE(screen.Start("1024x768x24", {"/HideTemplate"}, error)) << error;
  // The screen as a person sees it: the report dialog fills the tab: its button bar in the
  // dialog colour RGB(207,223,229) under the tab strip, the report canvas's desk
  // RGB(138,138,138) (and an empty page) below it.
  EXPECT_TRUE(screen.WaitForPicture("scrivo-main-frame.png", [](XImage* img, int width, int height) {
    int dialog = 0, bandSamples = 0, canvas = 0, samples = 0;
    for (int x = 20; x < width - 20; x += 20, ++bandSamples)
      if ((XGetPixel(img, x, 70) & 0xFFFFFF) == 0xCFDFE5) ++dialog;
    for (int y = height / 3; y < height - 20; y += 20)
      for (int x = 20; x < width - 20; x += 20, ++samples) {
        const unsigned long p = XGetPixel(img, x, y) & 0xFFFFFF;
        if (p == 0x8A8A8A || p == 0xFFFFFF) ++canvas;
      }
    return dialog * 2 > bandSamples && canvas * 2 > samples;
  }));
}

// The screen of the frame's default monitor, so the pictures show the whole dialog.
const char kFullScreen[] = "1920x1080x24";

TEST(ScrivoX11, ReportDialogShowsTheButtonBarAndTheTemplateFromTheCommandLine) {
  ScreenRun screen;
  std::string error;
  // A drive path: a plain absolute path would read as a switch.
  const std::string tmpl = std::string("C:") + SAMPLES_DIR + "/report-template/ct_chest.xml";
  ASSERT_TRUE(screen.Start(kFullScreen, {"/HideTemplate", "/rpt", tmpl}, error)) << error;
  // Once the frame is up, the canvas's desk shows around the template's white page, whose texts
  // and lines are black.
  EXPECT_TRUE(screen.WaitForPicture("scrivo-report-dialog.png", [](XImage* img, int width, int height) {
    return CountColour(img, 0, height / 4, width, height, 0x8A8A8A) > 1000 &&
           CountColour(img, 0, height / 4, width, height, 0xFFFFFF) > 5000 &&
           CountColour(img, 0, height / 4, width, height, 0x000000) > 20;
  }));
}

// The sample template with its edit boxes bound to the examination's report texts and doctor.
std::string BoundTemplate() {
  std::ifstream in(SAMPLES_DIR "/report-template/ct_chest.xml", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string t = text.str();
  const std::pair<const char*, const char*> names[] = {{"Exam&gt;Finding", "exam_report.description"},
                                                       {"Exam&gt;Diagnosis", "exam_report.impression"},
                                                       {"Exam&gt;Doctor", "exam_master.reporter"}};
  for (const auto& n : names) {
    const size_t at = t.find(n.first);
    if (at != std::string::npos) t.replace(at, strlen(n.first), n.second);
  }
  return t;
}

TEST(ScrivoX11, ReportDialogShowsTheTemplateFilledFromAnExamination) {
  ScreenRun screen;
  ProgramFolder& folder = screen.folder;
  folder.WriteFile(folder.AppDir() + "/bound.xml", BoundTemplate());
  {
    std::ifstream png(SAMPLES_DIR "/report-template/ct_chest.png", std::ios::binary);
    std::stringstream bytes;
    bytes << png.rdbuf();
    folder.WriteFile(folder.AppDir() + "/ct_chest.png", bytes.str());
  }
  folder.WriteFile(folder.AppDir() + "/E9.xml",
                   "<?xml version=\"1.0\" encoding=\"GBK\"?><exam><exam_master exam_no=\"E9\" "
                   "reporter=\"王医生\" exam_class=\"CT\"/><info CanEdit=\"1\" CanSaveFirst=\"1\" "
                   "CanPrint=\"1\"/><exam_report description=\"双肺纹理清晰，未见明确实质性病变。\" "
                   "impression=\"胸部CT平扫未见明显异常。\"/></exam>");
  std::string error;
  ASSERT_TRUE(
      screen.Start(kFullScreen, {"/HideTemplate", "/rpt", "C:" + folder.AppDir() + "/bound.xml"}, error))
      << error;
  const std::string host = folder.RunHost({"host-text", "open", folder.AppDir() + "/E9.xml"});
  EXPECT_NE(host.find("sent 3 1"), std::string::npos) << host;
  // Filled and editable, the edit boxes turn light grey RGB(220,220,220) and show the texts.
  EXPECT_TRUE(screen.WaitForPicture("scrivo-report-filled.png", [](XImage* img, int width, int height) {
    return CountColour(img, 0, height / 4, width, height, 0xDCDCDC) > 2000 &&
           CountColour(img, 0, height / 4, width, height, 0x000000) > 40;
  }));
}

// Pixels of an area within 40 of a colour in each channel (text is drawn smoothed).
int CountNear(XImage* img, int x0, int y0, int x1, int y1, unsigned long rgb) {
  int n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) {
      const unsigned long p = XGetPixel(img, x, y);
      bool near = true;
      for (int shift : {0, 8, 16}) near = near && std::abs((int)((p >> shift) & 0xFF) - (int)((rgb >> shift) & 0xFF)) < 40;
      n += near;
    }
  return n;
}

TEST(ScrivoX11, TemplatePaneListsTheSampleTemplatesBesideTheReport) {
  ScreenRun screen;
  ProgramFolder& folder = screen.folder;
  {
    std::ifstream db(SAMPLE_TEMPLATE_DB, std::ios::binary);
    std::stringstream bytes;
    bytes << db.rdbuf();
    folder.WriteFile(folder.AppDir() + "/LemLib.Dll", bytes.str());
  }
  folder.WriteFile(folder.IniPath(), "[Template]\r\nDB=LemLib.Dll\r\n");
  std::string error;
  ASSERT_TRUE(screen.Start(kFullScreen, {"/ExamClass", "超声"}, error)) << error;
  // The pane on the left: directories in green, description templates in blue, packages black.
  EXPECT_TRUE(screen.WaitForPicture("scrivo-template-pane.png", [](XImage* img, int, int height) {
    return CountNear(img, 0, 100, 400, height - 40, 0x00C800) > 100 &&
           CountNear(img, 0, 100, 400, height - 40, 0x0000C8) > 100;
  }));
}

}  // namespace
