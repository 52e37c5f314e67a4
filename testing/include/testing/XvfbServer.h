// An X server of the test's own: Xvfb on a display number it picks itself (-displayfd), started
// and stopped by the test, with bounded waits; and what tests on it send and read back.
// Library SuiteTestingX11.
#pragma once

#include <signal.h>
#include <string>
#include <sys/types.h>
#include <vector>

// Xlib's types, without its macros (they clash with the window layer's names).
struct _XDisplay;
struct _XImage;

namespace suitetest {

class XvfbServer {
 public:
  XvfbServer() = default;
  ~XvfbServer() { Stop(); }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // Starts "Xvfb -screen 0 <screen>"; false with Error() telling why.
  bool Start(const std::string& screen = "1280x1024x24");
  void Stop();
  const std::string& Name() const { return m_name; }  // ":N"
  const std::string& Error() const { return m_error; }

 private:
  pid_t m_pid = -1;
  std::string m_name;
  std::string m_error;
};

// The _NET_WM_NAME of a window; "" when it has none.
std::string WindowTitle(_XDisplay* display, unsigned long window);
// The first viewable top-level window with that title; 0 when there is none.
unsigned long FindWindowByTitle(_XDisplay* display, const std::string& title);
// What a window manager's close button sends: WM_DELETE_WINDOW.
void SendCloseRequest(_XDisplay* display, unsigned long window);
// The environment ("NAME=value") of a desktop program under test, such as the GTK dialogs: a
// private home with its XDG folders made under `home`, no session or accessibility bus, the
// desktop's settings kept in memory, a UTF-8 locale. The user's own files and settings stay out.
// "NAME=" with nothing after it means the variable is removed.
std::vector<std::string> PrivateDesktopEnvironment(const std::string& home);
// Waits (at most `ms`) until the window's picture stays the same for 300 ms, as a person waits
// for a program to finish drawing what it loads before typing at it; false when it never did.
bool WaitUntilStill(_XDisplay* display, unsigned long window, int ms = 8000);
// Writes an image read back from the server (24-bit TrueColor) as a PNG file; false when it cannot.
bool WriteImagePng(_XImage* image, const char* path);
// How many pixels of the area from (x0, y0) to (x1, y1), within the image, lie within `tolerance`
// of the colour (0xRRGGBB) in each channel: smoothed text and edges are drawn near their colour.
int CountPixelsNear(_XImage* image, int x0, int y0, int x1, int y1, unsigned long rgb, int tolerance = 40);

}  // namespace suitetest
