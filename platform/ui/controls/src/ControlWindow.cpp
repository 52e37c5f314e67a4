/*
 * Keeps one shared state object for each control window and supplies the behaviour the control
 * classes inherit. ControlProc adds the state on WM_NCCREATE, looks it up for each message and
 * removes it after WM_NCDESTROY. One mutex guards the map but is not held while a message is
 * handled, so a handler may create or destroy other controls. Messages a class leaves alone reach
 * Default, which routes painting to the virtual Paint, where ControlPaint sets up the DC.
 */
#include "ControlWindow.h"

#include <cctype>
#include <map>
#include <mutex>

namespace ui {
namespace controls {
namespace detail {

namespace {
std::mutex& StatesLock() {
  static std::mutex m;
  return m;
}
// Allocated once and never deleted, so the map stays usable while static objects are destroyed at
// exit.
std::map<HWND, std::shared_ptr<ControlWindow>>& States() {
  static auto* states = new std::map<HWND, std::shared_ptr<ControlWindow>>;
  return *states;
}
}  // namespace

std::shared_ptr<ControlWindow> FindControl(HWND hwnd) {
  std::lock_guard<std::mutex> lock(StatesLock());
  auto it = States().find(hwnd);
  return it == States().end() ? nullptr : it->second;
}

void AddControl(HWND hwnd, std::shared_ptr<ControlWindow> state) {
  std::lock_guard<std::mutex> lock(StatesLock());
  States()[hwnd] = std::move(state);
}

// Drops only the map's reference; ControlProc still holds its own, so the object outlives the
// handler that is finishing.
void RemoveControl(HWND hwnd) {
  std::lock_guard<std::mutex> lock(StatesLock());
  States().erase(hwnd);
}

LRESULT ControlWindow::Default(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
    case WM_PRINTCLIENT:
      Paint((HDC)wParam);
      return 0;
    // Nonzero reports the background as erased, so a Paint override has to fill the whole client
    // area itself.
    case WM_ERASEBKGND:
      return 1;
    case WM_SETFONT:
      font = (HFONT)wParam;
      if (LOWORD(lParam)) Redraw();
      return 0;
    case WM_GETFONT:
      return (LRESULT)font;
    case WM_ENABLE:
      Redraw();
      return 0;
    default:
      return ::DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

// Draws nothing, but the BeginPaint and EndPaint inside ControlPaint validate the window; without
// them WM_PAINT would keep arriving.
void ControlWindow::Paint(HDC given) { ControlPaint validate(hwnd, CurrentFont(), given); }

HWND ControlWindow::NotifyTarget() const {
  HWND parent = ::GetParent(hwnd);
  return parent ? parent : ::GetWindow(hwnd, GW_OWNER);
}

void ControlWindow::NotifyCommand(UINT code) const {
  HWND target = NotifyTarget();
  if (target) ::SendMessage(target, WM_COMMAND, MAKEWPARAM(Id(), code), (LPARAM)hwnd);
}

// hdr is usually the first member of a larger notification structure, which the receiver reaches
// by casting lParam. The answer is 0 when there is nobody to ask.
LRESULT ControlWindow::NotifyParent(NMHDR* hdr, UINT code) const {
  hdr->hwndFrom = hwnd;
  hdr->idFrom = (UINT_PTR)Id();
  hdr->code = code;
  HWND target = NotifyTarget();
  return target ? ::SendMessage(target, WM_NOTIFY, (WPARAM)Id(), (LPARAM)hdr) : 0;
}

int ControlWindow::MeasureItem(UINT ctlType, UINT itemId, int defaultHeight) const {
  MEASUREITEMSTRUCT mis{};
  mis.CtlType = ctlType;
  mis.CtlID = (UINT)Id();
  mis.itemID = itemId;
  mis.itemHeight = (UINT)defaultHeight;
  RECT rc;
  ::GetClientRect(hwnd, &rc);
  mis.itemWidth = (UINT)rc.right;
  HWND target = NotifyTarget();
  if (target) ::SendMessage(target, WM_MEASUREITEM, (WPARAM)Id(), (LPARAM)&mis);
  return mis.itemHeight > 0 ? (int)mis.itemHeight : defaultHeight;
}

HFONT ControlWindow::CurrentFont() const { return font ? font : (HFONT)GetStockObject(DEFAULT_GUI_FONT); }

// Empty text is measured as "X" and its width then zeroed, so the height is still that of a line;
// LineHeight depends on this.
SIZE ControlWindow::Measure(const std::string& text) const {
  SIZE size{0, 0};
  HDC dc = ::GetDC(hwnd);
  if (!dc) return size;
  HGDIOBJ old = SelectObject(dc, CurrentFont());
  GetTextExtentPoint32(dc, text.empty() ? "X" : text.c_str(), text.empty() ? 1 : (int)text.size(), &size);
  if (text.empty()) size.cx = 0;
  SelectObject(dc, old);
  ::ReleaseDC(hwnd, dc);
  return size;
}

int ControlWindow::LineHeight() const {
  int h = Measure("").cy;
  return h > 0 ? h : 16;
}

// The default colours go into the DC before the message, so the receiver can override them. The
// caller must not delete the brush.
HBRUSH ControlWindow::ControlColor(UINT msg, HDC hdc, int sysColor) const {
  SetTextColor(hdc, GetSysColor(::IsWindowEnabled(hwnd) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  SetBkColor(hdc, GetSysColor(sysColor));
  HWND target = NotifyTarget();
  HBRUSH brush = target ? (HBRUSH)::SendMessage(target, msg, (WPARAM)hdc, (LPARAM)hwnd) : nullptr;
  return brush ? brush : GetSysColorBrush(sysColor);
}

size_t NextCharPos(const std::string& s, size_t pos) {
  if (pos >= s.size()) return s.size();
  size_t step = IsLeadByte((unsigned char)s[pos]) && pos + 1 < s.size() ? 2 : 1;
  return pos + step;
}

// Walks from the start because a trail byte may also lie in the lead byte range, so looking
// backwards is ambiguous. With the bytes C4 E3 and pos 1 or 2 the result is 0.
size_t PrevCharPos(const std::string& s, size_t pos) {
  if (pos == 0) return 0;
  size_t at = 0, prev = 0;
  while (at < pos && at < s.size()) {
    prev = at;
    at = NextCharPos(s, at);
  }
  return prev;
}

int CompareNoCase(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    int ca = std::tolower((unsigned char)a[i]), cb = std::tolower((unsigned char)b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && CompareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

// Only a DC obtained here is ended by the destructor; one passed in is just restored. When
// BeginPaint gives no DC, dc stays null and the painter must check it.
ControlPaint::ControlPaint(HWND hwnd, HFONT font, HDC given) : dc(given), m_hwnd(hwnd) {
  if (!dc) {
    dc = ::BeginPaint(hwnd, &m_ps);
    m_begun = true;
  }
  ::GetClientRect(hwnd, &client);
  if (!dc) return;
  m_saved = SaveDC(dc);
  m_oldFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
}

ControlPaint::~ControlPaint() {
  if (dc) RestoreDC(dc, m_saved);
  if (m_begun) ::EndPaint(m_hwnd, &m_ps);
}

}  // namespace detail
}  // namespace controls
}  // namespace ui
