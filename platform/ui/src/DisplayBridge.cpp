// The window manager's side of the display seam.
#include "DisplayBridge.h"

#include "WindowTable.h"

#include <base/CodePage.h>
#include <gdi/Surface.h>
#include <ui/WindowApi.h>

#include <cairo.h>

#include <atomic>

using namespace ui::detail;

namespace {
std::atomic<unsigned long> g_dispatched{0};
const uintptr_t kCursorBase = 0x20000;  // LoadCursor's handles of the system cursors
}  // namespace

namespace ui {
namespace detail {

std::vector<TopLevelView> ThreadTopLevels() {
  std::vector<TopLevelView> out;
  std::lock_guard<std::mutex> lock(Lock());
  ThreadQueue& q = CurrentQueue();
  for (HWND h : TopLevels()) {
    Window* w = FindLive(h);
    if (!w || w->queue != &q) continue;
    TopLevelView v;
    v.hwnd = h;
    v.owner = w->owner;
    v.rect = w->rect;
    v.visible = (w->style & WS_VISIBLE) != 0;
    v.popup = (w->style & WS_POPUP) && (w->style & WS_CAPTION) != WS_CAPTION;
    v.titleUtf8 = base::AnsiToUtf8(CString(w->text.c_str()));
    v.className = w->cls ? w->cls->name : std::string();
    out.push_back(std::move(v));
  }
  return out;
}

bool HasVisibleTopLevelHere() {
  std::lock_guard<std::mutex> lock(Lock());
  ThreadQueue& q = CurrentQueue();
  for (HWND h : TopLevels()) {
    Window* w = FindLive(h);
    if (w && w->queue == &q && (w->style & WS_VISIBLE)) return true;
  }
  return false;
}

bool WithPicture(HWND hwnd, const std::function<void(const unsigned char*, int, int, int)>& use) {
  std::lock_guard<std::mutex> lock(Lock());
  Window* w = Find(hwnd);
  if (!w || !w->surface) return false;
  cairo_surface_t* s = w->surface->CairoSurface();
  if (!s || w->surface->Width() <= 0 || w->surface->Height() <= 0) return false;
  cairo_surface_flush(s);
  use(cairo_image_surface_get_data(s), cairo_image_surface_get_stride(s), w->surface->Width(),
      w->surface->Height());
  return true;
}

HWND ActiveWindowHere() { return GetActiveWindow(); }

HWND CaptureTopLevelHere() {
  HWND c = GetCapture();
  return c ? GetAncestor(c, GA_ROOT) : nullptr;
}

UINT CurrentCursorShape() {
  uintptr_t c = reinterpret_cast<uintptr_t>(GetCursor());
  return (c > kCursorBase && c < kCursorBase + 0x10000) ? (UINT)(c - kCursorBase) : 32512;
}

void PlaceFromDisplay(HWND hwnd, const RECT& r) {
  RECT now;
  if (!GetWindowRect(hwnd, &now)) return;
  bool moved = now.left != r.left || now.top != r.top;
  bool sized = now.right - now.left != r.right - r.left || now.bottom - now.top != r.bottom - r.top;
  if (!moved && !sized) return;
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (moved ? 0 : SWP_NOMOVE) | (sized ? 0 : SWP_NOSIZE);
  SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, flags);
}

void CloseFromDisplay(HWND hwnd) {
  if (IsWindow(hwnd)) SendMessage(hwnd, WM_CLOSE, 0, 0);
}

void ActivateFromDisplay(HWND hwnd) {
  if (IsWindow(hwnd) && IsWindowEnabled(hwnd) && GetActiveWindow() != hwnd) SetActiveWindow(hwnd);
}

void ScreenSizeFromDisplay(int width, int height) { ui::SetScreenSize(width, height); }

unsigned long DispatchCount() { return g_dispatched.load(); }
void NoteDispatch() { ++g_dispatched; }

}  // namespace detail
}  // namespace ui
