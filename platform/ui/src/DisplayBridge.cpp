// The window manager's side of the display seam.
#include "DisplayBridge.h"

#include "WindowTable.h"

#include <base/CodePage.h>
#include <gdi/GdiApi.h>
#include <gdi/Icons.h>
#include <gdi/Surface.h>
#include <ui/WindowApi.h>

#include <cairo.h>

#include <algorithm>
#include <atomic>

using namespace ui::detail;

namespace {
// Translates between the window table and a display back end. The reading functions take snapshots
// under the window lock: one thread's top-level windows, a window's pixels, its icon handles, and
// the window blocking a disabled one. The functions named FromDisplay go the other way and turn
// display events into ordinary window calls or a posted message. Those calls take the lock
// themselves, so they are made without it. Icons are converted by drawing them twice and working
// the transparency out from the difference.
std::atomic<unsigned long> g_dispatched{0};
// A system cursor's handle is this base plus its id: 32513 becomes 0x27F01, and CurrentCursorShape
// subtracts the base to get 32513 back.
const uintptr_t kCursorBase = 0x20000;  // LoadCursor's handles of the system cursors
const int kMaxIconSide = 256;

// The icon's own size; false for a handle that is no icon (any more).
bool IconSize(HICON icon, int& cx, int& cy) {
  ICONINFO info{};
  // GetIconInfo hands out bitmaps that belong to the caller, so both are deleted below on success
  // and failure alike.
  if (!GetIconInfo(icon, &info)) return false;
  BITMAP bm{};
  bool ok = GetObject(info.hbmColor, sizeof bm, &bm) == sizeof bm;
  DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  cx = bm.bmWidth;
  cy = bm.bmHeight;
  return ok && cx > 0 && cy > 0;
}

// The icon drawn at cx x cy over a black and over a white ground, as 32-bit rows (0x00RRGGBB).
bool DrawOver(HICON icon, int cx, int cy, COLORREF ground, std::vector<DWORD>& rows) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateBitmap(cx, cy, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  HBRUSH brush = CreateSolidBrush(ground);
  RECT all{0, 0, cx, cy};
  FillRect(dc, &all, brush);
  DeleteObject(brush);
  bool ok = DrawIconEx(dc, 0, 0, icon, cx, cy, 0, nullptr, DI_NORMAL) != FALSE;
  // The bitmap has to leave the DC before GetDIBits reads it and before DeleteObject can free it.
  SelectObject(dc, old);
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
  bmi.bmiHeader.biWidth = cx;
  // A negative height asks for top-down rows, so rows[0] is the top left pixel, the order
  // IconCardinals promises.
  bmi.bmiHeader.biHeight = -cy;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  rows.assign(size_t(cx) * size_t(cy), 0);
  ok = ok && GetDIBits(dc, bmp, 0, UINT(cy), rows.data(), &bmi, DIB_RGB_COLORS) == cy;
  DeleteObject(bmp);
  DeleteDC(dc);
  return ok;
}

// Appends one picture: the two grounds give each pixel's coverage, whatever the icon's format.
void AppendPicture(HICON icon, int cx, int cy, std::vector<unsigned long>& out) {
  // Both drawings must succeed before anything is pushed; a failure leaves out as it was, with no
  // width and height lacking their pixels.
  std::vector<DWORD> black, white;
  if (!DrawOver(icon, cx, cy, RGB(0, 0, 0), black) || !DrawOver(icon, cx, cy, RGB(255, 255, 255), white))
    return;
  out.push_back((unsigned long)cx);
  out.push_back((unsigned long)cy);
  for (size_t i = 0; i < black.size(); ++i) {
    unsigned long argb = 0;
    int alpha = 255;
    for (int shift = 0; shift < 24; shift += 8) {
      int b = int((black[i] >> shift) & 0xFF), w = int((white[i] >> shift) & 0xFF);
      // Over black a channel shows colour times coverage; over white the uncovered share of 255 is
      // added. So w - b is the uncovered part: 128 over black and 255 over white differ by 127,
      // giving alpha 128. The lowest of the three channels counts, and max keeps rounding from
      // pushing alpha above 255.
      alpha = std::min(alpha, 255 - std::max(0, w - b));
    }
    // A fully transparent pixel stays 0, which also keeps the division below from dividing by
    // zero.
    if (alpha > 0) {
      argb = (unsigned long)alpha << 24;
      for (int shift = 0; shift < 24; shift += 8) {
        int b = int((black[i] >> shift) & 0xFF);
        // Undoes the multiplication by coverage: 128 * 255 / 128 gives back 255. Rounding can
        // leave b slightly above alpha, hence the cap.
        argb |= (unsigned long)std::min(255, b * 255 / alpha) << shift;
      }
    }
    out.push_back(argb);
  }
}
}  // namespace

namespace ui {
namespace detail {

std::vector<TopLevelView> ThreadTopLevels() {
  std::vector<TopLevelView> out;
  std::lock_guard<std::mutex> lock(Lock());
  ThreadQueue& q = CurrentQueue();
  for (HWND h : TopLevels()) {
    Window* w = FindLive(h);
    // TopLevels covers the threads of the whole process; comparing queues keeps just the caller's
    // windows.
    if (!w || w->queue != &q) continue;
    TopLevelView v;
    v.hwnd = h;
    v.owner = w->owner;
    v.rect = w->rect;
    v.visible = (w->style & WS_VISIBLE) != 0;
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so the whole mask is compared: a popup
    // with a mere border still counts as captionless.
    v.popup = (w->style & WS_POPUP) && (w->style & WS_CAPTION) != WS_CAPTION;
    v.titleUtf8 = base::AnsiToUtf8(CString(w->text.c_str()));
    v.className = w->cls ? w->cls->name : std::string();
    v.iconSerial = w->iconSerial;
    v.enabled = (w->style & WS_DISABLED) == 0;
    v.modal = w->modal;
    v.topmost = (w->exStyle & WS_EX_TOPMOST) != 0;
    v.dialog = w->owner && (w->style & WS_CAPTION) == WS_CAPTION;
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
  // The lock stays held while the callback runs and is not recursive, so the callback must not
  // call anything that takes it. The pixel pointer is good only during the call.
  std::lock_guard<std::mutex> lock(Lock());
  Window* w = Find(hwnd);
  if (!w || !w->surface) return false;
  cairo_surface_t* s = w->surface->CairoSurface();
  if (!s || w->surface->Width() <= 0 || w->surface->Height() <= 0) return false;
  // Cairo requires a flush before the pixels are read directly, so that pending drawing is in
  // them.
  cairo_surface_flush(s);
  use(cairo_image_surface_get_data(s), cairo_image_surface_get_stride(s), w->surface->Width(),
      w->surface->Height());
  return true;
}

std::vector<unsigned long> IconCardinals(HWND hwnd) {
  // Read straight from the window: the display's service sends no messages.
  HICON big = nullptr, small = nullptr;
  {
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = FindLive(hwnd);
    if (!w) return {};
    // Only the handles are copied under the lock; measuring and drawing happen after it is
    // released.
    big = w->bigIcon;
    small = w->smallIcon ? w->smallIcon : w->bigIcon;
  }
  std::vector<unsigned long> out;
  int cx = 0, cy = 0;
  // Each side is capped on its own: a 512 x 128 icon is drawn at 256 x 128.
  if (big && IconSize(big, cx, cy))
    AppendPicture(big, std::min(cx, kMaxIconSide), std::min(cy, kMaxIconSide), out);
  // IconSize only checks the handle here; the measured size is not used for the small picture.
  if (small && IconSize(small, cx, cy))
    AppendPicture(small, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), out);
  return out;
}

HWND ModalBlocking(HWND disabled) {
  std::lock_guard<std::mutex> lock(Lock());
  HWND found = nullptr;
  for (HWND h : TopLevels()) {  // top first
    Window* w = FindLive(h);
    if (!w || w->owner != disabled || !(w->style & WS_VISIBLE) || (w->style & WS_DISABLED)) continue;
    // A modal window wins even from below: with a plain owned window on top and a modal one under
    // it, the plain one is remembered in found but the modal one is returned.
    if (w->modal) return h;
    if (!found) found = h;
  }
  return found;
}

bool WindowEnabledHere(HWND hwnd) { return IsWindowEnabled(hwnd) != FALSE; }

HWND ActiveWindowHere() { return GetActiveWindow(); }

HWND CaptureTopLevelHere() {
  HWND c = GetCapture();
  return c ? GetAncestor(c, GA_ROOT) : nullptr;
}

UINT CurrentCursorShape() {
  uintptr_t c = reinterpret_cast<uintptr_t>(GetCursor());
  // No cursor, or a handle outside the system range, is reported as the arrow.
  return (c > kCursorBase && c < kCursorBase + 0x10000) ? (UINT)(c - kCursorBase) : 32512;
}

void PlaceFromDisplay(HWND hwnd, const RECT& r) {
  RECT now;
  if (!GetWindowRect(hwnd, &now)) return;
  bool moved = now.left != r.left || now.top != r.top;
  bool sized = now.right - now.left != r.right - r.left || now.bottom - now.top != r.bottom - r.top;
  // A report of the rectangle the window already has ends here, so it causes no SetWindowPos and
  // no messages.
  if (!moved && !sized) return;
  // Stacking and activation are left alone, and an unchanged position or size is flagged so that
  // only the real change is applied.
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (moved ? 0 : SWP_NOMOVE) | (sized ? 0 : SWP_NOSIZE);
  SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, flags);
}

void CloseFromDisplay(HWND hwnd) {
  // Queued behind the input that came before it, as a click on the close box would be: keys a
  // person typed just before closing reach the window first.
  if (IsWindow(hwnd)) PostMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void ActivateFromDisplay(HWND hwnd) {
  // SetActiveWindow accepts only top-level windows of the calling thread, so this has to run on
  // the window's own thread.
  if (IsWindow(hwnd) && IsWindowEnabled(hwnd) && GetActiveWindow() != hwnd) SetActiveWindow(hwnd);
}

void ScreenSizeFromDisplay(int width, int height) { ui::SetScreenSize(width, height); }

// Atomic, so it can be bumped and read on different threads without the window lock.
unsigned long DispatchCount() { return g_dispatched.load(); }
void NoteDispatch() { ++g_dispatched; }

}  // namespace detail

void MarkModal(HWND hwnd, bool modal) {
  std::lock_guard<std::mutex> lock(detail::Lock());
  // The flag stays until it is set back with false; ThreadTopLevels and ModalBlocking read it. A
  // dead handle is ignored.
  if (detail::Window* w = detail::FindLive(hwnd)) w->modal = modal;
}

}  // namespace ui
