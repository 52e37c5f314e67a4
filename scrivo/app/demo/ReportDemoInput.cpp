// report-demo-input: the person at the report program in the demonstration, on an X display.
// It looks at the screen as a person does and acts through the X server's test extension:
//   wait-boxes N           until N edit boxes open for writing (light grey) are shown
//   type BOX TEXT          click into edit box BOX (0 = the top one) and type TEXT (ASCII)
//   wait-window MS         until one more top-level window is shown than at the start (a dialog
//                          came up), at most MS ms
//   key NAME               press a key (X key name, e.g. Return)
//   shot FILE.png          write the screen
// Exit code 0 when every step was done, 1 with the reason on stderr otherwise.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <cairo.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Box {
  int x0, y0, x1, y1;
};

Display* g_display = nullptr;

XImage* Grab() {
  const int w = DisplayWidth(g_display, 0), h = DisplayHeight(g_display, 0);
  return XGetImage(g_display, DefaultRootWindow(g_display), 0, 0, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
}

// Rectangles of the colour the report paints editable edit boxes with, top to bottom; runs of
// sampled rows joined where they overlap.
std::vector<Box> FindEditBoxes(XImage* img) {
  const unsigned long grey = 0xDCDCDC;
  std::vector<Box> boxes;
  const int step = 4;
  for (int y = 0; y < img->height; y += step) {
    int x = 0;
    while (x < img->width) {
      if ((XGetPixel(img, x, y) & 0xFFFFFF) != grey) {
        ++x;
        continue;
      }
      int end = x;
      while (end < img->width && (XGetPixel(img, end, y) & 0xFFFFFF) == grey) ++end;
      if (end - x >= 40) {
        bool joined = false;
        for (Box& b : boxes)
          if (b.y1 >= y - step && x < b.x1 && end > b.x0) {
            b.y1 = y, b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, end), joined = true;
            break;
          }
        if (!joined) boxes.push_back({x, y, end, y});
      }
      x = end;
    }
  }
  std::vector<Box> big;
  for (const Box& b : boxes)
    if (b.y1 - b.y0 >= 12) big.push_back(b);
  return big;
}

bool WritePng(XImage* img, const std::string& path) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, img->width, img->height);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < img->height; ++y)
    for (int x = 0; x < img->width; ++x)
      *(uint32_t*)(data + y * stride + x * 4) = (uint32_t)(XGetPixel(img, x, y) & 0xFFFFFF);
  cairo_surface_mark_dirty(s);
  const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

void Click(int x, int y) {
  XTestFakeMotionEvent(g_display, 0, x, y, 0);
  XTestFakeButtonEvent(g_display, 1, True, 0);
  XTestFakeButtonEvent(g_display, 1, False, 0);
  XFlush(g_display);
}

void Key(KeySym sym, bool shift = false) {
  const KeyCode code = XKeysymToKeycode(g_display, sym);
  if (!code) return;
  const KeyCode shiftCode = XKeysymToKeycode(g_display, XK_Shift_L);
  if (shift) XTestFakeKeyEvent(g_display, shiftCode, True, 0);
  XTestFakeKeyEvent(g_display, code, True, 0);
  XTestFakeKeyEvent(g_display, code, False, 0);
  if (shift) XTestFakeKeyEvent(g_display, shiftCode, False, 0);
  XFlush(g_display);
  std::this_thread::sleep_for(std::chrono::milliseconds(15));
}

void TypeText(const std::string& text) {
  for (char c : text) {
    KeySym sym = NoSymbol;
    bool shift = false;
    if (c >= 'A' && c <= 'Z') sym = XK_a + (c - 'A'), shift = true;
    else if (c == ' ') sym = XK_space;
    else if (c == '.') sym = XK_period;
    else if (c == ',') sym = XK_comma;
    else if (c == '-') sym = XK_minus;
    else if (c == ':') sym = XK_semicolon, shift = true;
    else sym = (KeySym)(unsigned char)c;
    Key(sym, shift);
  }
}

bool WaitBoxes(size_t n, int ms, std::vector<Box>& boxes) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    XImage* img = Grab();
    if (img) {
      boxes = FindEditBoxes(img);
      XDestroyImage(img);
      if (boxes.size() >= n) return true;
    }
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

int ShownWindows() {
  Window root, parent, *children = nullptr;
  unsigned n = 0, shown = 0;
  if (!XQueryTree(g_display, DefaultRootWindow(g_display), &root, &parent, &children, &n)) return 0;
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(g_display, children[i], &a) && a.map_state == IsViewable) ++shown;
  }
  if (children) XFree(children);
  return (int)shown;
}

int Fail(const std::string& why) {
  fprintf(stderr, "report-demo-input: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  g_display = XOpenDisplay(nullptr);
  if (!g_display) return Fail("no X display");
  int ev, er, major, minor;
  if (!XTestQueryExtension(g_display, &ev, &er, &major, &minor)) return Fail("no XTest extension");
  std::vector<Box> boxes;
  const int baseline = ShownWindows();
  for (int i = 1; i < argc; ++i) {
    const std::string c = argv[i];
    if (c == "wait-boxes" && i + 1 < argc) {
      if (!WaitBoxes((size_t)atoi(argv[++i]), 30000, boxes)) return Fail("the edit boxes did not come up");
    } else if (c == "type" && i + 2 < argc) {
      const size_t n = (size_t)atoi(argv[++i]);
      const std::string text = argv[++i];
      if (!WaitBoxes(n + 1, 10000, boxes)) return Fail("no edit box " + std::to_string(n));
      const Box& b = boxes[n];
      Click(b.x0 + 20, b.y0 + 12);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      Key(XK_End);
      TypeText(text);
    } else if (c == "wait-window" && i + 1 < argc) {
      const int ms = atoi(argv[++i]);
      auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
      while (ShownWindows() <= baseline) {
        if (std::chrono::steady_clock::now() > end) return Fail("no dialog came up");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    } else if (c == "key" && i + 1 < argc) {
      const KeySym sym = XStringToKeysym(argv[++i]);
      if (sym == NoSymbol) return Fail(std::string("unknown key ") + argv[i]);
      Key(sym);
    } else if (c == "shot" && i + 1 < argc) {
      // The program may still be drawing what was typed last.
      std::this_thread::sleep_for(std::chrono::milliseconds(800));
      XImage* img = Grab();
      if (!img || !WritePng(img, argv[++i])) return Fail("cannot write the screen");
      XDestroyImage(img);
    } else {
      return Fail("unknown step " + c);
    }
  }
  XCloseDisplay(g_display);
  return 0;
}
