// The main frame shown on an X server of the test's own: the tab container with the main report
// tab and its report dialog fills it (scrivo-main-frame.png); with a report template on the
// command line the report dialog shows its button bar above the template's pages
// (scrivo-report-dialog.png), and an examination opened into a bound template fills it
// (scrivo-report-filled.png). The pictures are written to look at.
#include "ProgramFixture.h"

#include <base/CodePage.h>
#include <testing/CupsServer.h>
#include <testing/PdfText.h>
#include <testing/XvfbServer.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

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
  bool Start(const std::string& screen, const std::vector<std::string>& args, std::string& error,
             std::vector<std::string> env = {}) {
    if (!server.Start(screen)) return error = server.Error(), false;
    display = XOpenDisplay(server.Name().c_str());
    if (!display) return error = "no display", false;
    XSetErrorHandler(IgnoreXErrors);
    env.push_back("DISPLAY=" + server.Name());
    env.push_back("SUITE_DISPLAY=x11");
    run = folder.StartScrivo(args, env);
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
    return suitetest::CountPixelsNear(img, 0, 100, 400, height - 40, 0x00C800) > 100 &&
           suitetest::CountPixelsNear(img, 0, 100, 400, height - 40, 0x0000C8) > 100;
  }));
}

// The top-level X window of the given class (WM_CLASS), viewable; 0 when there is none.
Window ViewableOfClass(Display* d, const char* cls) {
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    XWindowAttributes a;
    XClassHint hint{};
    if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
    if (XGetClassHint(d, children[i], &hint)) {
      if (hint.res_class && strcmp(hint.res_class, cls) == 0) found = children[i];
      if (hint.res_name) XFree(hint.res_name);
      if (hint.res_class) XFree(hint.res_class);
    }
  }
  if (children) XFree(children);
  return found;
}

// Clicks the message box's button `fromRight` (0: the right-most) as a person does: the buttons,
// 75 pixels wide and 7 apart, sit 12 pixels from the right in the box's 45-pixel bottom band,
// inside its 3-pixel dialog frame.
void ClickBoxButton(Display* d, Window box, int fromRight) {
  XWindowAttributes a;
  ASSERT_TRUE(XGetWindowAttributes(d, box, &a));
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(d, box, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  const int right = x + a.width - 3 - 12, bottom = y + a.height - 3;
  XTestFakeMotionEvent(d, -1, right - fromRight * (75 + 7) - 75 / 2, bottom - 45 / 2, CurrentTime);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XFlush(d);
}

TEST(ScrivoX11, ClosingAnUnsavedReportAsksAndNoKeepsItForASaveToTheHost) {
  ScreenRun screen;
  ProgramFolder& folder = screen.folder;
  folder.WriteFile(folder.AppDir() + "/bound.xml", BoundTemplate());
  folder.WriteFile(folder.IniPath(), "[Config]\r\nShowTipForSaveReport=1\r\nSetTopmost=0\r\nLogLevel=1\r\n");
  folder.WriteFile(folder.AppDir() + "/E9.xml",
                   "<?xml version=\"1.0\" encoding=\"GBK\"?><exam><exam_master exam_no=\"E9\" "
                   "reporter=\"王医生\" exam_class=\"CT\"/><info CanEdit=\"1\" CanSaveFirst=\"1\"/>"
                   "<exam_report description=\"\" impression=\"\"/></exam>");
  std::string error;
  ASSERT_TRUE(
      screen.Start(kFullScreen, {"/HideTemplate", "/rpt", "C:" + folder.AppDir() + "/bound.xml"}, error))
      << error;
  const std::string opened = folder.RunHost({"host-text", "open", folder.AppDir() + "/E9.xml"});
  ASSERT_NE(opened.find("sent 3 1"), std::string::npos) << opened;
  // A person types the findings into the first edit box.
  ProgramRun typing = folder.Start(REPORT_DEMO_INPUT_PATH, {"wait-boxes", "2", "type", "0", "Nodule of 8 mm"},
                                   {"DISPLAY=" + screen.server.Name()});
  ASSERT_EQ(typing.Wait(30000), 0) << typing.output;
  // ... and closes the window: the program asks, and "否" keeps the report.
  const Window frame = BiggestViewable(screen.display);
  suitetest::SendCloseRequest(screen.display, frame);
  Window box = 0;
  ASSERT_TRUE(WaitFor([&] { return (box = ViewableOfClass(screen.display, "SuiteMessageBox")) != 0; }, 10000))
      << "no question came up";
  EXPECT_TRUE(screen.WaitForPicture("scrivo-close-question.png", [&](XImage*, int, int) {
    return suitetest::WindowTitle(screen.display, box).size() > 0;
  }));
  ClickBoxButton(screen.display, box, 0);
  EXPECT_TRUE(WaitFor([&] { return ViewableOfClass(screen.display, "SuiteMessageBox") == 0; }, 10000));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(BiggestViewable(screen.display), frame) << "the report stays open";
  // The host closes the report: the program asks whether to save (是, with Enter) and sends it.
  folder.WriteFile(folder.Root() + "/answers", "4 1\n8 1\n");
  ProgramRun answering = folder.Start(REPORT_DEMO_INPUT_PATH, {"wait-window", "20000", "key", "Return"},
                                      {"DISPLAY=" + screen.server.Name()});
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  const std::string closed =
      folder.RunHost({"--answers", folder.Root() + "/answers", "host-text", "close-tab", "E9,0"});
  EXPECT_EQ(answering.Wait(30000), 0) << answering.output;
  // Opened from a file, the report goes back in the file, whose path the host is sent (code 3).
  EXPECT_NE(closed.find("got 3 " + folder.AppDir() + "/E9.xml"), std::string::npos) << closed;
  EXPECT_NE(folder.ReadFile(folder.AppDir() + "/E9.xml").find("Nodule of 8 mm"), std::string::npos)
      << "the typed text reaches the host";
}

// The page window's "HtmlTemplate.htm": once the program has taken it, the page sets settings
// through window.external (first a plain one, then one with a line break in the value, then the
// PDF folder), and reports what each call answered through body.external.
const char kSettingsPage[] =
    "<!DOCTYPE html><html><head><meta charset='gbk'><script>"
    "var tries = 0;"
    "function Set(text) { try { return window.external.DoFun('SetConfigValue', text); }"
    "  catch (e) { return 'threw'; } }"
    "function Run() {"
    "  var saw = Set('Config,PageSaw,yes');"
    "  if (saw !== '1' && ++tries < 50) { setTimeout(Run, 200); return; }"
    "  var line = Set('Config,PageLine,a\\r\\nHisInfoDLL=/tmp/elsewhere.so');"
    "  var dir = Set('Print,PDFPrinterDir,/tmp/elsewhere');"
    "  try { document.body.external.DoFun('SetConfigValue', 'Config,PageResults,' + saw + '/' + line + '/' + "
    "dir); }"
    "  catch (e) {}"
    "}"
    "window.onload = function() { setTimeout(Run, 0); };"
    "</script></head><body>设置</body></html>";

const char kEmulationSection[] =
    "[HKEY_CURRENT_USER\\Software\\Microsoft\\Internet "
    "Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION]";

// Starts the program with the settings page as its "HtmlTemplate.htm" (the user's registry file
// holding `registry`, or none: a fresh profile) and waits for the page's report; `ini` is the
// settings file then.
void RunSettingsPage(ScreenRun& screen, const std::string& registry, std::string& ini) {
  ProgramFolder& folder = screen.folder;
  folder.WriteFile(folder.AppDir() + "/HtmlTemplate.htm", kSettingsPage);
  folder.WriteFile(folder.IniPath(), "[Config]\r\nSetTopmost=0\r\n");
  if (registry.empty())
    ASSERT_NE(access(folder.RegistryPath().c_str(), F_OK), 0) << "a fresh profile";
  else
    folder.WriteFile(folder.RegistryPath(), registry);
  std::string error;
  ASSERT_TRUE(screen.Start("1024x768x24", {"/HideTemplate"}, error)) << error;
  ASSERT_TRUE(WaitFor(
      [&] { return folder.ReadFile(folder.IniPath()).find("PageResults=") != std::string::npos; }, 30000))
      << folder.ReadFile(folder.IniPath());
  ini = folder.ReadFile(folder.IniPath());
}

// A new user's first run writes the browser emulation value the set-up gives the program, and
// the program's own page reaches it through window.external at once; the settings it writes
// cannot hold a line break, nor name the PDF folder. A value the user has already stays.
TEST(ScrivoX11, ANewUsersPagesReachTheProgramAndTheirSettingsStayOneLineEach) {
  {
    ScreenRun screen;
    std::string ini;
    ASSERT_NO_FATAL_FAILURE(RunSettingsPage(screen, "", ini));
    EXPECT_NE(ini.find("PageSaw=yes"), std::string::npos) << ini;
    EXPECT_NE(ini.find("PageResults=1/0/0"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("PageLine"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("elsewhere"), std::string::npos) << ini;  // neither the library nor the folder
    const std::string registry = screen.folder.ReadFile(screen.folder.RegistryPath());
    const size_t section = registry.find(kEmulationSection);
    ASSERT_NE(section, std::string::npos) << registry;
    EXPECT_NE(registry.find("\"scrivo\"=dword:00002af9", section), std::string::npos) << registry;
  }
  // A user whose value keeps pages below the standards mode: it stays, and the page gets no
  // window.external (body.external still reaches the program).
  ScreenRun screen;
  std::string ini;
  const std::string mine = std::string(kEmulationSection) + "\n\"scrivo\"=dword:00002327\n";
  ASSERT_NO_FATAL_FAILURE(RunSettingsPage(screen, mine, ini));
  EXPECT_NE(ini.find("PageResults=threw/threw/threw"), std::string::npos) << ini;
  EXPECT_NE(screen.folder.ReadFile(screen.folder.RegistryPath()).find("\"scrivo\"=dword:00002327"),
            std::string::npos);
}

// ---- the report menu and printing, through the desktop's dialogs ----

// Every viewable top-level window.
std::vector<Window> TopLevels(Display* d) {
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  std::vector<Window> out;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return out;
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable) out.push_back(children[i]);
  }
  if (children) XFree(children);
  return out;
}

XImage* GrabScreen(Display* d) {
  return XGetImage(d, DefaultRootWindow(d), 0, 0, (unsigned)DisplayWidth(d, 0), (unsigned)DisplayHeight(d, 0),
                   AllPlanes, ZPixmap);
}

void MoveAndClick(Display* d, int x, int y) {
  XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XFlush(d);
}

void PressKey(Display* d, KeySym sym) {
  const KeyCode code = XKeysymToKeycode(d, sym);
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  XFlush(d);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
}

// Types ASCII text (letters, digits, '.', '-', '_') key by key.
void TypeText(Display* d, const std::string& text) {
  const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
  for (char c : text) {
    KeySym sym = c == '.' ? XK_period : c == '-' ? XK_minus : (KeySym)c;
    const bool upper = (c >= 'A' && c <= 'Z') || c == '_';
    if (c >= 'A' && c <= 'Z') sym = (KeySym)(c - 'A' + 'a');
    if (c == '_') sym = XK_minus;
    const KeyCode code = XKeysymToKeycode(d, sym);
    if (upper) XTestFakeKeyEvent(d, shift, True, CurrentTime);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    if (upper) XTestFakeKeyEvent(d, shift, False, CurrentTime);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
}

// The tab strip's first tab button as a person sees it: the dark strip RGB(0,51,102) at the top
// of the tab container and the lighter button RGB(102,153,204) in it. Its menu arrow sits at the
// button's right end. False when the strip is not on the screen.
bool FindTabArrow(XImage* img, int& x, int& y) {
  for (int row = 0; row < 200 && row < img->height; ++row) {
    int dark = 0;
    for (int col = 0; col < img->width; ++col) dark += (XGetPixel(img, col, row) & 0xFFFFFF) == 0x003366;
    if (dark < 200) continue;
    const int probe = row + 3;
    for (int col = 1; col < img->width; ++col) {
      if ((XGetPixel(img, col - 1, probe) & 0xFFFFFF) != 0x003366 ||
          (XGetPixel(img, col, probe) & 0xFFFFFF) != 0x6699CC)
        continue;
      int end = col;
      while (end < img->width && (XGetPixel(img, end, probe) & 0xFFFFFF) == 0x6699CC) ++end;
      if (end - col < 10 || end - col > 300) continue;
      int bottom = probe;
      while (bottom < img->height && (XGetPixel(img, col + 2, bottom) & 0xFFFFFF) == 0x6699CC &&
             (XGetPixel(img, end + 2, bottom) & 0xFFFFFF) == 0x003366)
        ++bottom;
      x = end - 7;
      y = (row + bottom) / 2;
      return true;
    }
    return false;
  }
  return false;
}

// The centre of the n-th caption (0: the left-most) of the report's button bar: the bar is the
// band of the dialog colour RGB(207,223,229) under the tab strip, its captions the runs of
// columns with dark pixels in the band's top 35 rows.
bool FindBarButton(XImage* img, int n, int& x, int& y) {
  for (int row = 40; row < 200 && row + 35 < img->height; ++row) {
    int band = 0;
    for (int col = 0; col < img->width; col += 4) band += (XGetPixel(img, col, row) & 0xFFFFFF) == 0xCFDFE5;
    if (band * 4 < img->width / 2) continue;
    int left = 0;  // the bar's left end: what lies left of it is another pane
    while (left < img->width && (XGetPixel(img, left, row) & 0xFFFFFF) != 0xCFDFE5) ++left;
    std::vector<std::pair<int, int>> words;
    int last = -100, top = 0, bottom = 0;
    for (int col = left; col < img->width; ++col) {
      bool dark = false;
      for (int r = row; r < row + 35 && !dark; ++r) {
        const unsigned long p = XGetPixel(img, col, r);
        if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 200)
          dark = true, top = top ? top : r, bottom = r;
      }
      if (!dark) continue;
      if (col - last > 14) words.push_back({col, col});
      words.back().second = last = col;
    }
    if (n >= (int)words.size()) return false;
    x = (words[(size_t)n].first + words[(size_t)n].second) / 2;
    y = (top + bottom) / 2;
    return true;
  }
  return false;
}

// A report program with a bound template and an examination (printable, with texts) opened by
// the host, whose dialogs are the desktop's: their helper gets a home of its own.
class DesktopReport : public ::testing::Test {
 protected:
  void SetUp() override {
    ProgramFolder& folder = screen.folder;
    folder.WriteFile(folder.AppDir() + "/bound.xml", BoundTemplate());
    folder.WriteFile(folder.IniPath(), "[Config]\r\nSetTopmost=0\r\nLogLevel=1\r\n");
    folder.WriteFile(folder.AppDir() + "/E9.xml",
                     "<?xml version=\"1.0\" encoding=\"GBK\"?><exam><exam_master exam_no=\"E9\" "
                     "reporter=\"王医生\" exam_class=\"CT\"/><info CanEdit=\"1\" CanSaveFirst=\"1\" "
                     "CanPrint=\"1\"/><exam_report description=\"双肺纹理清晰，未见明确实质性病变。\" "
                     "impression=\"胸部CT平扫未见明显异常。\"/></exam>");
  }
  // Starts the program (with more environment) and opens the examination; false with the reason.
  bool Open(std::vector<std::string> env, std::string& error) {
    for (const std::string& e : suitetest::PrivateDesktopEnvironment(screen.folder.Root() + "/home"))
      env.push_back(e);
    if (!screen.Start(kFullScreen, {"/HideTemplate", "/rpt", "C:" + screen.folder.AppDir() + "/bound.xml"},
                      error, env))
      return false;
    const std::string opened =
        screen.folder.RunHost({"host-text", "open", screen.folder.AppDir() + "/E9.xml"});
    if (opened.find("sent 3 1") == std::string::npos) return error = "not opened: " + opened, false;
    // Filled: the edit boxes show light grey.
    if (!screen.WaitForPicture("scrivo-desktop-report.png", [](XImage* img, int width, int height) {
          return CountColour(img, 0, height / 4, width, height, 0xDCDCDC) > 2000;
        }))
      return error = "the report was not filled", false;
    return true;
  }
  // Waits for the desktop's dialog with that title and for GTK to settle in it.
  Window WaitForDialog(const char* title, int settleMs = 300) {
    const std::string utf8 = base::AnsiToUtf8(CString(title));
    Window w = 0;
    WaitFor([&] { return (w = suitetest::FindWindowByTitle(screen.display, utf8)) != 0; }, 20000);
    if (w) {
      std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
      suitetest::WaitUntilStill(screen.display, w);
    } else {
      Shot("scrivo-no-dialog.png");  // what came up instead
    }
    return w;
  }
  void Shot(const char* png) {
    if (XImage* img = GrabScreen(screen.display)) {
      WriteImagePng(img, png);
      XDestroyImage(img);
    }
  }
  ScreenRun screen;
};

TEST_F(DesktopReport, TheTabArrowOpensTheReportMenuAndSaveAsWritesAPdfThroughTheFileDialog) {
  std::string error;
  ASSERT_TRUE(Open({}, error)) << error;
  Display* d = screen.display;
  int ax = 0, ay = 0;
  {
    XImage* img = GrabScreen(d);
    ASSERT_TRUE(img);
    const bool found = FindTabArrow(img, ax, ay);
    XDestroyImage(img);
    ASSERT_TRUE(found) << "no tab button in the strip (scrivo-desktop-report.png)";
  }
  const std::vector<Window> before = TopLevels(d);
  MoveAndClick(d, ax, ay);
  Window menu = 0;
  ASSERT_TRUE(WaitFor(
      [&] {
        for (Window w : TopLevels(d))
          if (std::find(before.begin(), before.end(), w) == before.end()) menu = w;
        return menu != 0;
      },
      10000))
      << "no menu came up";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The menu's items: 临时保存, 复制报告, 粘贴报告, 复制历史报告, 粘贴历史报告, 另存报告, ...
  for (int i = 0; i < 6; ++i) PressKey(d, XK_Down);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Shot("scrivo-report-menu.png");
  PressKey(d, XK_Return);
  const Window dialog = WaitForDialog("另存为");
  ASSERT_NE(dialog, 0u) << "no save dialog came up";
  // The dialog opens in the program's folder; PDF, the first file type, is chosen, so the name
  // gets ".pdf".
  const std::string pdf = screen.folder.AppDir() + "/E9-report";
  TypeText(d, "E9-report");
  suitetest::WaitUntilStill(d, dialog);
  Shot("scrivo-save-as-dialog.png");
  PressKey(d, XK_Return);
  ASSERT_TRUE(WaitFor([&] { return access((pdf + ".pdf").c_str(), R_OK) == 0; }, 20000))
      << "no PDF was written";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::string text = suitetest::PdfText(pdf + ".pdf").GetString();
  EXPECT_NE(text.find("双肺纹理清晰"), std::string::npos) << text;
  EXPECT_NE(text.find("胸部CT检查报告单"), std::string::npos) << text;
}

TEST_F(DesktopReport, ThePrintButtonShowsThePrintDialogAndPrintsToTheQueue) {
  if (!suitetest::CupsServer::Unavailable().empty()) GTEST_SKIP() << suitetest::CupsServer::Unavailable();
  suitetest::CupsServer cups;
  ASSERT_TRUE(cups.Start()) << cups.Error();
  const std::string out = cups.Folder() + "/out-ward.pdf";
  ASSERT_TRUE(cups.AddFileQueue("Ward", out)) << cups.Error();
  ASSERT_TRUE(cups.SetDefaultQueue("Ward")) << cups.Error();
  std::string error;
  ASSERT_TRUE(Open({"CUPS_SERVER=" + cups.ServerAddress()}, error)) << error;
  Display* d = screen.display;
  int bx = 0, by = 0;
  {
    XImage* img = GrabScreen(d);
    ASSERT_TRUE(img);
    const bool found = FindBarButton(img, 3, bx, by);  // 打开报告, 暂存, 保存报告, 打印报告
    XDestroyImage(img);
    ASSERT_TRUE(found) << "no button bar (scrivo-desktop-report.png)";
  }
  MoveAndClick(d, bx, by);
  const Window dialog = WaitForDialog("打印", 1500);  // GTK asks the print server for its queues
  ASSERT_NE(dialog, 0u) << "no print dialog came up";
  Shot("scrivo-print-dialog.png");
  PressKey(d, XK_Return);
  ASSERT_TRUE(WaitFor([&] { return cups.Jobs("Ward").size() == 1; }, 30000)) << cups.Log();
  ASSERT_TRUE(cups.WaitIdle("Ward")) << cups.Log();
  const std::vector<suitetest::CupsServer::Job> jobs = cups.Jobs("Ward");
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].state, "completed") << cups.Log();
  EXPECT_EQ(jobs[0].title, "Folio");  // the report control's document name when none is given
  const std::string text = suitetest::PdfText(out).GetString();
  EXPECT_NE(text.find("双肺纹理清晰"), std::string::npos) << text;
}

}  // namespace
