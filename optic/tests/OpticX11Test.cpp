// The program on an X server of the test's own: a program file carrying a disc list of a
// generated CT series opens it in its window (optic-disc-study.png), and in multi-screen mode a
// screen window shows the study of the command line (optic-multi-screen-study.png).
#include <testing/SyntheticStudies.h>
#include <testing/TempFolder.h>
#include <testing/XvfbServer.h>

#include <gtest/gtest.h>

#include <testing/Files.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

bool WaitFor(const std::function<bool()>& done, int ms = 30000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

Window BiggestViewable(Display* d, XWindowAttributes* found) {
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  Window best = 0;
  int area = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return 0;
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && a.width * a.height > area)
      area = a.width * a.height, best = children[i], *found = a;
  }
  if (children) XFree(children);
  return best;
}

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

std::string Trailer(const std::string& list) {
  std::string block(1308, '\0');
  block.replace(1279, 11, "Marlo Setup");
  uint32_t length = uint32_t(list.size());
  for (int i = 0; i < 4; ++i) block[size_t(1304 + i)] = char((length >> (8 * i)) & 0xFF);
  return list + block;
}

void WriteStudy(const suitetest::TempFolder& folder) {
  mkdir((folder / "study").c_str(), 0700);
  for (int i = 0; i < 3; ++i) {
    radix_test::ImageSpec spec = radix_test::CtSlice(i, 256);
    radix_test::WriteNative(folder / ("study/ct" + std::to_string(i) + ".dcm"), spec);
  }
}

// The window's _NET_WM_ICON cardinals (width, height, ARGB pixels per picture); empty without.
std::vector<unsigned long> NetWmIcon(Display* d, Window w) {
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> out;
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_ICON", False), 0, 1 << 20, False, XA_CARDINAL, &type,
                         &format, &n, &after, &data) == Success &&
      data && format == 32)
    for (unsigned long i = 0; i < n; ++i) out.push_back((unsigned long)((const long*)data)[i] & 0xFFFFFFFFul);
  if (data) XFree(data);
  return out;
}

// Starts the program with the arguments on the server, with a runtime folder in `folder`; its
// process id, 0 when it could not start.
pid_t StartProgram(const suitetest::TempFolder& folder, const std::string& programPath,
                   std::vector<std::string> args, const suitetest::XvfbServer& server) {
  mkdir((folder / "runtime").c_str(), 0700);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string item = *e;
    if (item.rfind("DISPLAY=", 0) && item.rfind("SUITE_DISPLAY=", 0) && item.rfind("SUITE_RUNTIME_DIR=", 0))
      env.push_back(item);
  }
  env.push_back("DISPLAY=" + server.Name());
  env.push_back("SUITE_DISPLAY=x11");
  env.push_back("SUITE_RUNTIME_DIR=" + folder / "runtime");
  std::vector<char*> envp;
  for (auto& item : env) envp.push_back(&item[0]);
  envp.push_back(nullptr);
  args.insert(args.begin(), programPath);
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(&arg[0]);
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, programPath.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return 0;
  return pid;
}

// Waits until the biggest window shows an image (a spread of grey levels in its middle, not one
// flat colour); its picture goes to `png`.
bool WaitForAnImage(Display* display, XWindowAttributes& window, const char* png) {
  EXPECT_TRUE(WaitFor([&] { return BiggestViewable(display, &window) != 0; }));
  return WaitFor([&] {
    if (!BiggestViewable(display, &window)) return false;
    const int width = DisplayWidth(display, 0), height = DisplayHeight(display, 0);
    XImage* img = XGetImage(display, DefaultRootWindow(display), 0, 0, unsigned(width), unsigned(height),
                            AllPlanes, ZPixmap);
    if (!img) return false;
    std::vector<int> levels(256, 0);
    int x0 = window.x + window.width / 4, x1 = window.x + window.width * 3 / 4;
    int y0 = window.y + window.height / 4, y1 = window.y + window.height * 3 / 4;
    for (int y = std::max(0, y0); y < std::min(height, y1); y += 3)
      for (int x = std::max(0, x0); x < std::min(width, x1); x += 3) {
        unsigned long pixel = XGetPixel(img, x, y);
        unsigned r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
        if (r == g && g == b) ++levels[r];
      }
    int distinct = 0;
    for (int count : levels) distinct += count > 0;
    suitetest::WriteImagePng(img, png);
    XDestroyImage(img);
    return distinct > 20;
  });
}

void EndProgram(pid_t pid) {
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
}

// Starts the program on an Xvfb of its own and waits until the biggest window shows an image;
// its picture goes to `png`, its icons to `icon` when asked.
void ExpectStudyShown(const suitetest::TempFolder& folder, const std::string& programPath,
                      std::vector<std::string> args, const char* png,
                      std::vector<unsigned long>* icon = nullptr) {
  suitetest::XvfbServer server;
  ASSERT_TRUE(server.Start("1024x768x24")) << server.Error();
  Display* display = XOpenDisplay(server.Name().c_str());
  ASSERT_TRUE(display);
  XSetErrorHandler(IgnoreXErrors);
  pid_t pid = StartProgram(folder, programPath, args, server);
  ASSERT_NE(0, pid);
  XWindowAttributes window{};
  EXPECT_TRUE(WaitForAnImage(display, window, png)) << "see " << png;
  if (icon) *icon = NetWmIcon(display, BiggestViewable(display, &window));
  EndProgram(pid);
  XCloseDisplay(display);
}

// The bright grey part of the screen inside the rectangle: its bounding box (empty when none).
XRectangle BrightIn(Display* display, int x0, int y0, int x1, int y1) {
  XImage* img = XGetImage(display, DefaultRootWindow(display), x0, y0, unsigned(x1 - x0), unsigned(y1 - y0),
                          AllPlanes, ZPixmap);
  int left = x1, top = y1, right = x0 - 1, bottom = y0 - 1;
  for (int y = 0; img && y < y1 - y0; ++y)
    for (int x = 0; x < x1 - x0; ++x) {
      unsigned long pixel = XGetPixel(img, x, y);
      const int r = int((pixel >> 16) & 0xFF), g = int((pixel >> 8) & 0xFF), b = int(pixel & 0xFF);
      if (r > 150 && std::abs(r - g) < 8 && std::abs(g - b) < 8) {
        left = std::min(left, x0 + x), right = std::max(right, x0 + x);
        top = std::min(top, y0 + y), bottom = std::max(bottom, y0 + y);
      }
    }
  if (img) XDestroyImage(img);
  if (right < left) return XRectangle{0, 0, 0, 0};
  return XRectangle{short(left), short(top), (unsigned short)(right - left + 1),
                    (unsigned short)(bottom - top + 1)};
}

std::string CopyOfProgram(const suitetest::TempFolder& folder, const std::string& tail = std::string()) {
  std::ifstream in(OPTIC_PROGRAM, std::ios::binary);
  std::string program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string path = folder.Write("optic", program + tail);
  chmod(path.c_str(), 0700);
  return path;
}

TEST(OpticX11, DiscProgramShowsItsStudyInARealWindow) {
  suitetest::TempFolder folder("optic-x11");
  WriteStudy(folder);
  // The program file as a burned disc carries it: the program, the list, the trailer.
  std::string programPath = CopyOfProgram(folder, Trailer(folder / "study" + ",3"));
  std::vector<unsigned long> icon;
  ExpectStudyShown(folder, programPath, {"-Viewer"}, "optic-disc-study.png", &icon);
  // The main dialog's icon reaches the desktop: 32 x 32, then 16 x 16; a blue corner, a grey lens.
  ASSERT_EQ(icon.size(), size_t(2 + 32 * 32 + 2 + 16 * 16));
  EXPECT_EQ(icon[0], 32u);
  EXPECT_EQ(icon[1], 32u);
  EXPECT_EQ(icon[2], 0xFF204880ul);
  EXPECT_EQ(icon[2 + 15 * 32 + 15], 0xFF7D7D7Dul);
  EXPECT_EQ(icon[2 + 32 * 32], 16u);
  EXPECT_EQ(icon[2 + 32 * 32 + 1], 16u);
}

// Multi-screen mode: the dialog hides, the screen of "MultiViewer.xml" beside the program shows
// the study of the command line's open parameter.
TEST(OpticX11, MultiScreenProgramShowsTheOpenedStudyOnItsScreen) {
  suitetest::TempFolder folder("optic-x11-multi");
  WriteStudy(folder);
  std::string programPath = CopyOfProgram(folder);
  folder.Write("MultiViewer.xml",
               "<MultiViewer><Item Enable=\"1\" Rect=\"(40,30,1000,740)\" Show=\"1\" Title=\"Screen "
               "1\"/></MultiViewer>");
  std::string open = "<r><Study Type='4' LocalDir='" + folder / "study" + "'/></r>";
  ExpectStudyShown(folder, programPath, {"-MultiViewer", "-Xml", suitetest::Base64(open)},
                   "optic-multi-screen-study.png");
}

// A reader's zoom: the middle button, zooming by default, dragged down over the image enlarges it
// by the drag over the image's rows, about the view's middle.
TEST(OpticX11, AMiddleButtonDragZoomsTheImage) {
  suitetest::TempFolder folder("optic-x11-zoom");
  WriteStudy(folder);
  std::string programPath = CopyOfProgram(folder, Trailer(folder / "study" + ",3"));
  suitetest::XvfbServer server;
  ASSERT_TRUE(server.Start("1024x768x24")) << server.Error();
  Display* display = XOpenDisplay(server.Name().c_str());
  ASSERT_TRUE(display);
  XSetErrorHandler(IgnoreXErrors);
  pid_t pid = StartProgram(folder, programPath, {"-Viewer"}, server);
  ASSERT_NE(0, pid);
  XWindowAttributes window{};
  EXPECT_TRUE(WaitForAnImage(display, window, "optic-zoom-before.png"));
  // The body: the bright disc, 0.8 of the image's 256 rows across, inside the window's frame.
  const int x0 = window.x + 8, y0 = window.y + 30, x1 = window.x + window.width - 8,
            y1 = window.y + window.height - 8;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const XRectangle was = BrightIn(display, x0, y0, x1, y1);
  ASSERT_GT(was.width, 100);
  const int cx = was.x + was.width / 2, cy = was.y + was.height / 2;
  XTestFakeMotionEvent(display, -1, cx, cy - 20, CurrentTime);
  XFlush(display);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  XTestFakeButtonEvent(display, 2, True, CurrentTime);
  XFlush(display);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  for (int i = 1; i <= 10; ++i) {
    XTestFakeMotionEvent(display, -1, cx, cy - 20 + 4 * i, CurrentTime);
    XFlush(display);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  XTestFakeButtonEvent(display, 2, False, CurrentTime);
  XFlush(display);
  // 40 pixels over 256 rows: the scale grows by 40 / 256, the disc by 0.8 times 40 pixels.
  XRectangle now{};
  EXPECT_TRUE(WaitFor(
      [&] {
        now = BrightIn(display, x0, y0, x1, y1);
        return std::abs(int(now.width) - int(was.width) - 32) <= 3;
      },
      5000))
      << "the disc is " << now.width << " wide, was " << was.width;
  EXPECT_NEAR(was.x + was.width / 2.0, now.x + now.width / 2.0, 2.0) << "about the middle";
  if (XImage* img = XGetImage(display, DefaultRootWindow(display), 0, 0, 1024, 768, AllPlanes, ZPixmap)) {
    suitetest::WriteImagePng(img, "optic-zoom-after.png");  // to look at
    XDestroyImage(img);
  }
  EndProgram(pid);
  XCloseDisplay(display);
}

}  // namespace
