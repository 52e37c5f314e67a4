// Drawing the engine's pictures. Pictures come from the capture thread and from whatever thread
// receives packets, but a window's drawing surface belongs to the window's thread. So a picture
// given on another thread is copied into the window's slot (only the newest one is kept) and the
// window's thread is told; the window is subclassed for that on the first such picture, and the
// subclass draws the slot's picture when told and again after every repaint.
#include <camlet/DXManager.h>

#include <gdi/GdiApi.h>
#include <ui/WindowApi.h>

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace {

// In the application range, at its far end, away from what hosts number from WM_APP up.
constexpr UINT kFrameMessage = 0xBF3A;

struct Frame {
  std::vector<BYTE> bits;
  BITMAPINFOHEADER header{};
  int stretch = 0;
};

struct Slot {
  WNDPROC previous = nullptr;
  Frame newest;
  bool has = false;
  bool posted = false;
};

std::mutex g_mutex;
std::map<HWND, Slot> g_slots;

size_t PictureBytes(const BITMAPINFOHEADER& h) {
  const long height = h.biHeight < 0 ? -(long)h.biHeight : h.biHeight;
  return (size_t)(((long)h.biWidth * h.biBitCount + 31) / 32) * 4 * (size_t)height;
}

// Where the picture goes in the client area: its own size, or fitted keeping its aspect.
RECT Destination(const RECT& client, const BITMAPINFOHEADER& h, int stretch) {
  const int cw = client.right - client.left, ch = client.bottom - client.top;
  int w = h.biWidth, hh = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  if (stretch) {
    const double r = (double)w / (double)hh;
    if ((double)cw / (double)ch > r) {
      hh = ch;
      w = (int)(r * ch);
    } else {
      w = cw;
      hh = (int)(cw / r);
    }
  }
  RECT d;
  d.left = (cw - w) / 2;
  d.top = (ch - hh) / 2;
  d.right = d.left + w;
  d.bottom = d.top + hh;
  return d;
}

// Draws on the window's own thread; validates the window when asked.
void Draw(HWND wnd, const BYTE* bits, const BITMAPINFOHEADER& header, int stretch, bool validate) {
  RECT client;
  if (!GetClientRect(wnd, &client) || client.bottom - client.top == 0) return;
  const RECT d = Destination(client, header, stretch);
  HDC dc = GetDC(wnd);
  if (!dc) return;
  SetStretchBltMode(dc, COLORONCOLOR);
  const int height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
  StretchDIBits(dc, d.left, d.top, d.right - d.left, d.bottom - d.top, 0, 0, header.biWidth, height, bits,
                (const BITMAPINFO*)&header, DIB_RGB_COLORS, SRCCOPY);
  if (validate) {
    PAINTSTRUCT ps;
    BeginPaint(wnd, &ps);
    EndPaint(wnd, &ps);
  }
  ReleaseDC(wnd, dc);
}

bool NewestOf(HWND wnd, Frame& out, bool handled) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_slots.find(wnd);
  if (it == g_slots.end() || !it->second.has) return false;
  if (handled) it->second.posted = false;
  out = it->second.newest;
  return true;
}

LRESULT CALLBACK FrameWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WNDPROC previous = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_slots.find(wnd);
    if (it != g_slots.end()) previous = it->second.previous;
  }
  Frame frame;
  if (msg == kFrameMessage) {
    if (NewestOf(wnd, frame, true)) Draw(wnd, frame.bits.data(), frame.header, frame.stretch, true);
    return 0;
  }
  const LRESULT result =
      previous ? CallWindowProc(previous, wnd, msg, wParam, lParam) : DefWindowProc(wnd, msg, wParam, lParam);
  if (msg == WM_PAINT && NewestOf(wnd, frame, false))
    Draw(wnd, frame.bits.data(), frame.header, frame.stretch, false);
  if (msg == WM_NCDESTROY) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_slots.erase(wnd);
  }
  return result;
}

// Keeps a copy as the window's newest picture and tells its thread, once until it has drawn.
void HandOver(HWND wnd, const BYTE* bits, const BITMAPINFOHEADER& header, int stretch) {
  bool post = false;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    Slot& slot = g_slots[wnd];
    if (!slot.previous) {
      slot.previous = (WNDPROC)GetWindowLongPtr(wnd, GWLP_WNDPROC);
      if (!slot.previous || !SetWindowLongPtr(wnd, GWLP_WNDPROC, (LONG_PTR)&FrameWindowProc)) {
        g_slots.erase(wnd);
        return;
      }
    }
    slot.newest.bits.assign(bits, bits + PictureBytes(header));
    slot.newest.header = header;
    slot.newest.stretch = stretch;
    slot.has = true;
    post = !slot.posted;
    slot.posted = true;
  }
  if (post && !PostMessage(wnd, kFrameMessage, 0, 0)) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_slots.find(wnd);
    if (it != g_slots.end()) it->second.posted = false;
  }
}

}  // namespace

int CDXManager::DisplayCapturedBits(HWND wnd, BYTE* bits, BITMAPINFOHEADER* header, int stretch) {
  if (!bits || !wnd || !header || header->biHeight == 0 || header->biWidth <= 0) return 0;
  RECT client;
  if (!GetClientRect(wnd, &client) || client.bottom - client.top == 0) return 0;
  if (GetWindowThreadProcessId(wnd, nullptr) == GetCurrentThreadId()) {
    {
      // A window that shows handed-over pictures keeps this one for its repaints as well.
      std::lock_guard<std::mutex> lock(g_mutex);
      auto it = g_slots.find(wnd);
      if (it != g_slots.end()) {
        it->second.newest.bits.assign(bits, bits + PictureBytes(*header));
        it->second.newest.header = *header;
        it->second.newest.stretch = stretch;
        it->second.has = true;
      }
    }
    Draw(wnd, bits, *header, stretch, true);
  } else {
    HandOver(wnd, bits, *header, stretch);
  }
  return 1;
}
