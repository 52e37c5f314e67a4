/*
 * Runs a private X server for tests and helps them inspect its windows. Start launches Xvfb as a
 * child, reads the display number it chose from a pipe and keeps it in m_name; Stop ends that
 * child, and Start calls it first. The free functions work on a display or image the caller
 * already holds: they find a window by title, wait for its picture to settle, ask it to close,
 * save an image or count matching pixels.
 */
#include <testing/XvfbServer.h>

#include <testing/LoopbackServer.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cairo.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace suitetest {

// Xvfb picks the display number itself and reports it through -displayfd, so parallel runs need
// not agree on one. Blocks for about 15 seconds at most; on failure returns false with the reason
// in m_error.
bool XvfbServer::Start(const std::string& screen) {
  Stop();
  int fds[2];
  if (pipe(fds) != 0) {
    m_error = "pipe failed";
    return false;
  }
  pid_t pid = fork();
  if (pid < 0) {
    m_error = "fork failed";
    return false;
  }
  if (pid == 0) {
    close(fds[0]);
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
    }
    std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
           "-noreset", (char*)nullptr);
    // Reached only when Xvfb could not be run. _exit skips the exit handlers and buffers copied
    // from the parent.
    _exit(127);
  }
  // The parent must drop its write end, or read would never report end of file when the child dies
  // early.
  close(fds[1]);
  m_pid = pid;
  std::string number;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < until) {
    // Short polls let the loop check its deadline. The number may arrive in pieces, so reading
    // goes on until the newline; "7" and a newline become ":7".
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[32];
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    number.append(buf, (size_t)n);
    if (number.find('\n') != std::string::npos) break;
  }
  close(fds[0]);
  while (!number.empty() && (number.back() == '\n' || number.back() == '\r')) number.pop_back();
  if (number.empty()) {
    m_error = "Xvfb did not start (is the xvfb package installed? tools/setup installs it)";
    Stop();
    return false;
  }
  m_name = ":" + number;
  return true;
}

void XvfbServer::Stop() {
  EndChild(m_pid, 5000);
  m_pid = -1;
}

// The length 1024 counts 32-bit units, so at most 4096 bytes are read. A window without the
// property gives an empty string.
std::string WindowTitle(Display* display, unsigned long window) {
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  std::string out;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(display, "UTF8_STRING", False), &type, &format, &n, &after,
                         &data) == Success &&
      data) {
    out.assign(reinterpret_cast<const char*>(data), n);
    XFree(data);
  }
  return out;
}

// Looks only at direct children of the root, so a window that a window manager has put in a frame
// is not found. The title must match exactly; 0 means no visible match.
unsigned long FindWindowByTitle(Display* display, const std::string& title) {
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &n)) return 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable &&
        WindowTitle(display, children[i]) == title)
      found = children[i];
  }
  if (children) XFree(children);
  return found;
}

// Needs three equal comparisons in a row, 100 ms apart, so it takes at least 0.3 seconds. A change
// or an unreadable picture starts the count again; false means the time ran out.
bool WaitUntilStill(Display* display, Window window, int ms) {
  auto picture = [&] {
    XSync(display, False);
    XWindowAttributes a{};
    std::string bytes;
    if (!XGetWindowAttributes(display, window, &a)) return bytes;
    if (XImage* img =
            XGetImage(display, window, 0, 0, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap)) {
      bytes.assign(img->data, (size_t)img->bytes_per_line * (size_t)img->height);
      XDestroyImage(img);
    }
    return bytes;
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  std::string last = picture();
  for (int still = 0; still < 3;) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::string now = picture();
    still = !now.empty() && now == last ? still + 1 : 0;
    last = std::move(now);
  }
  return true;
}

std::vector<std::string> PrivateDesktopEnvironment(const std::string& home) {
  // An existing folder is simply used again, but the parent of home must exist. Mode 0700 matters
  // for runtime, which the XDG rules reserve for its owner.
  mkdir(home.c_str(), 0700);
  std::vector<std::string> env{"HOME=" + home};
  for (const char* sub : {"config", "data", "cache", "runtime"}) mkdir((home + "/" + sub).c_str(), 0700);
  env.push_back("XDG_CONFIG_HOME=" + home + "/config");
  env.push_back("XDG_DATA_HOME=" + home + "/data");
  env.push_back("XDG_CACHE_HOME=" + home + "/cache");
  env.push_back("XDG_RUNTIME_DIR=" + home + "/runtime");
  env.push_back("NO_AT_BRIDGE=1");
  env.push_back("GSETTINGS_BACKEND=memory");
  env.push_back("GTK_CSD=1");
  env.push_back("LANG=C.UTF-8");
  env.push_back("DBUS_SESSION_BUS_ADDRESS=");
  return env;
}

// Asks as a window manager would, so the program can run its own closing steps. Does not wait for
// the window to go.
void SendCloseRequest(Display* display, Window window) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = window;
  ev.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &ev);
  XFlush(display);
}

// RGB24 uses 32 bits per pixel with red in bits 16 to 23, so XGetPixel values fit unchanged when
// the image has that same layout.
bool WriteImagePng(XImage* image, const char* path) {
  cairo_surface_t* png = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image->width, image->height);
  unsigned char* data = cairo_image_surface_get_data(png);
  int stride = cairo_image_surface_get_stride(png);
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x)
      *(uint32_t*)(data + y * stride + x * 4) = (uint32_t)XGetPixel(image, x, y);
  cairo_surface_mark_dirty(png);
  bool ok = cairo_surface_write_to_png(png, path) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(png);
  return ok;
}

// x1 and y1 are exclusive, and the rectangle is clipped to the image. Each channel must differ by
// less than tolerance: 1 asks for the exact colour, 0 matches nothing.
int CountPixelsNear(XImage* image, int x0, int y0, int x1, int y1, unsigned long rgb, int tolerance) {
  int n = 0;
  for (int y = std::max(y0, 0); y < y1 && y < image->height; y++)
    for (int x = std::max(x0, 0); x < x1 && x < image->width; x++) {
      const unsigned long p = XGetPixel(image, x, y);
      bool near = true;
      for (int shift : {0, 8, 16})
        near = near && std::abs((int)((p >> shift) & 0xFF) - (int)((rgb >> shift) & 0xFF)) < tolerance;
      n += near;
    }
  return n;
}

}  // namespace suitetest
