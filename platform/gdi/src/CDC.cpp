/*
 * Puts an object interface over the handle-based DC functions: drawing, mapping, selection and
 * print jobs go to the global function of the same purpose with the held handle. Creation goes
 * through Attach, which turns a null handle into FALSE, and the destructor deletes whatever handle
 * is still held. Wrappers from FromHandle live in a table shared under a lock; retiring one
 * empties it first, so that its destruction leaves the handle alone.
 */
#include <gdi/CDC.h>
#include <gdi/Printer.h>

#include "TempMap.h"

#include <cstdlib>

CDC::~CDC() {
  if (m_hDC) ::DeleteDC(Detach());
}

// A null handle leaves the current one in place. A DC already held is overwritten without being
// deleted, so detach or delete it first.
BOOL CDC::Attach(HDC hdc) {
  if (!hdc) return FALSE;
  m_hDC = m_hAttribDC = hdc;
  return TRUE;
}

HDC CDC::Detach() {
  HDC h = m_hDC;
  m_hDC = m_hAttribDC = nullptr;
  return h;
}

// Unlike Attach, this accepts null and reports nothing.
void CDC::AttachTemporary(const void* hdc) { m_hDC = m_hAttribDC = static_cast<HDC>(const_cast<void*>(hdc)); }

CDC* CDC::FromHandle(HDC hdc) { return gdi::TempWrapper<CDC>(hdc); }

// Moves the wrapper from live to retired instead of destroying it, so a CDC pointer handed out
// earlier still points to an object, now with null handles. A later FromHandle for a reused handle
// value no longer finds the old wrapper. Handles without a wrapper are ignored.
void gdi::RetireTemporaryDC(HDC hdc) {
  TempWrappers<CDC>& w = TempWrappersOf<CDC>();
  std::lock_guard<std::mutex> g(w.lock);
  auto it = w.live.find(hdc);
  if (it == w.live.end()) return;
  it->second->m_hDC = it->second->m_hAttribDC = nullptr;  // its destructor must not delete a reused id
  w.retired.push_back(std::move(it->second));
  w.live.erase(it);
}

// Retired wrappers count too, since they still occupy memory.
size_t gdi::TemporaryDCCount() {
  TempWrappers<CDC>& w = TempWrappersOf<CDC>();
  std::lock_guard<std::mutex> g(w.lock);
  return w.live.size() + w.retired.size();
}

BOOL CDC::CreateDC(LPCSTR driver, LPCSTR device, LPCSTR port, const DEVMODE* devmode) {
  return Attach(::CreateDC(driver, device, port, devmode));
}

BOOL CDC::CreateIC(LPCSTR driver, LPCSTR device, LPCSTR port, const DEVMODE* devmode) {
  return Attach(::CreateIC(driver, device, port, devmode));
}

BOOL CDC::CreateCompatibleDC(CDC* dc) { return Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr)); }

BOOL CDC::DeleteDC() {
  if (!m_hDC) return FALSE;
  // Detach clears both members before the deletion, so the destructor cannot delete the same DC
  // again.
  return ::DeleteDC(Detach());
}

CPen* CDC::SelectObject(CPen* pen) {
  return pen ? CPen::FromHandle(static_cast<HPEN>(::SelectObject(m_hDC, pen->m_hObject))) : nullptr;
}
CBrush* CDC::SelectObject(CBrush* brush) {
  return brush ? CBrush::FromHandle(static_cast<HBRUSH>(::SelectObject(m_hDC, brush->m_hObject))) : nullptr;
}
CFont* CDC::SelectObject(CFont* font) {
  return font ? CFont::FromHandle(static_cast<HFONT>(::SelectObject(m_hDC, font->m_hObject))) : nullptr;
}
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  return bitmap ? CBitmap::FromHandle(static_cast<HBITMAP>(::SelectObject(m_hDC, bitmap->m_hObject)))
                : nullptr;
}
// Regions give back the int result of SelectClipRgn, not a previous object as the other overloads
// do.
int CDC::SelectObject(CRgn* rgn) { return SelectClipRgn(rgn); }
CGdiObject* CDC::SelectObject(CGdiObject* obj) {
  return obj ? CGdiObject::FromHandle(::SelectObject(m_hDC, obj->m_hObject)) : nullptr;
}
CGdiObject* CDC::SelectStockObject(int index) {
  HGDIOBJ h = ::GetStockObject(index);
  return h ? CGdiObject::FromHandle(::SelectObject(m_hDC, h)) : nullptr;
}

CPoint CDC::SetBrushOrg(int x, int y) {
  // Preset to zero, so the caller gets (0, 0) if the call stores no old origin; the getters and
  // setters below do likewise.
  POINT old{0, 0};
  ::SetBrushOrgEx(m_hDC, x, y, &old);
  return old;
}

CPoint CDC::SetWindowOrg(int x, int y) {
  POINT old{0, 0};
  ::SetWindowOrgEx(m_hDC, x, y, &old);
  return old;
}
CPoint CDC::OffsetWindowOrg(int dx, int dy) {
  POINT old{0, 0};
  ::OffsetWindowOrgEx(m_hDC, dx, dy, &old);
  return old;
}
CPoint CDC::GetWindowOrg() const {
  POINT p{0, 0};
  ::GetWindowOrgEx(m_hDC, &p);
  return p;
}
CPoint CDC::SetViewportOrg(int x, int y) {
  POINT old{0, 0};
  ::SetViewportOrgEx(m_hDC, x, y, &old);
  return old;
}
CPoint CDC::OffsetViewportOrg(int dx, int dy) {
  POINT old{0, 0};
  ::OffsetViewportOrgEx(m_hDC, dx, dy, &old);
  return old;
}
CPoint CDC::GetViewportOrg() const {
  POINT p{0, 0};
  ::GetViewportOrgEx(m_hDC, &p);
  return p;
}
CSize CDC::SetWindowExt(int x, int y) {
  SIZE old{0, 0};
  ::SetWindowExtEx(m_hDC, x, y, &old);
  return old;
}
CSize CDC::GetWindowExt() const {
  SIZE s{0, 0};
  ::GetWindowExtEx(m_hDC, &s);
  return s;
}
CSize CDC::SetViewportExt(int x, int y) {
  SIZE old{0, 0};
  ::SetViewportExtEx(m_hDC, x, y, &old);
  return old;
}
CSize CDC::GetViewportExt() const {
  SIZE s{0, 0};
  ::GetViewportExtEx(m_hDC, &s);
  return s;
}
CSize CDC::ScaleViewportExt(int xn, int xd, int yn, int yd) {
  SIZE old{0, 0};
  ::ScaleViewportExtEx(m_hDC, xn, xd, yn, yd, &old);
  return old;
}
CSize CDC::ScaleWindowExt(int xn, int xd, int yn, int yd) {
  SIZE old{0, 0};
  ::ScaleWindowExtEx(m_hDC, xn, xd, yn, yd, &old);
  return old;
}

// Signs of the extents are dropped, so a flipped axis does not turn a size negative: 100 with 1440
// over -96 gives 1500. The product is formed in 64 bits, the division truncates, and a zero
// denominator returns v unchanged.
static LONG Scale(LONG v, LONG num, LONG den) {
  return den ? static_cast<LONG>(static_cast<long long>(v) * std::abs(num) / std::abs(den)) : v;
}

void CDC::DPtoLP(LPSIZE size) const {
  if (!size) return;
  CSize w = GetWindowExt(), v = GetViewportExt();
  size->cx = Scale(size->cx, w.cx, v.cx);
  size->cy = Scale(size->cy, w.cy, v.cy);
}

// The inverse of DPtoLP except for truncation: with window 1000 and viewport 300, 5 becomes 1, and
// DPtoLP turns that into 3.
void CDC::LPtoDP(LPSIZE size) const {
  if (!size) return;
  CSize w = GetWindowExt(), v = GetViewportExt();
  size->cx = Scale(size->cx, v.cx, w.cx);
  size->cy = Scale(size->cy, v.cy, w.cy);
}

CPoint CDC::MoveTo(int x, int y) {
  POINT old{0, 0};
  ::MoveToEx(m_hDC, x, y, &old);
  return old;
}

CPoint CDC::GetCurrentPosition() const {
  POINT p{0, 0};
  ::GetCurrentPositionEx(m_hDC, &p);
  return p;
}

void CDC::FillSolidRect(LPCRECT rc, COLORREF color) {
  if (!rc) return;
  // An opaque text call without text fills the rectangle with the background colour, so no brush
  // is needed; the DC's own colour is put back afterwards.
  COLORREF old = ::SetBkColor(m_hDC, color);
  ::ExtTextOut(m_hDC, 0, 0, ETO_OPAQUE, rc, nullptr, 0, nullptr);
  ::SetBkColor(m_hDC, old);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
  RECT rc{x, y, x + cx, y + cy};
  FillSolidRect(&rc, color);
}

void CDC::Draw3dRect(LPCRECT rc, COLORREF topLeft, COLORREF bottomRight) {
  if (rc) Draw3dRect(rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top, topLeft, bottomRight);
}

void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight) {
  // The top and left strips stop one unit short, leaving the top right and bottom left corners to
  // bottomRight: with x = 0 and cx = 10, the top covers 0 to 8 and the right strip 9.
  FillSolidRect(x, y, cx - 1, 1, topLeft);
  FillSolidRect(x, y, 1, cy - 1, topLeft);
  FillSolidRect(x + cx - 1, y, 1, cy, bottomRight);
  FillSolidRect(x, y + cy - 1, cx, 1, bottomRight);
}

BOOL CDC::FillRgn(CRgn* rgn, CBrush* brush) { return rgn && brush && ::FillRgn(m_hDC, *rgn, *brush); }

BOOL CDC::FrameRgn(CRgn* rgn, CBrush* brush, int w, int h) {
  return rgn && brush && ::FrameRgn(m_hDC, *rgn, *brush, w, h);
}

CSize CDC::GetTextExtent(LPCSTR text, int count) const {
  // Measures on the attribute DC when there is one, otherwise on the output DC.
  SIZE s{0, 0};
  ::GetTextExtentPoint32(m_hAttribDC ? m_hAttribDC : m_hDC, text, count, &s);
  return s;
}

int CDC::GetTextFace(CString& face) const {
  // Zero-filled, so face becomes empty if the call writes nothing.
  char buf[LF_FACESIZE + 1] = {};
  int n = ::GetTextFace(m_hDC, sizeof buf, buf);
  face = buf;
  return n;
}

int CDC::StartDoc(const DOCINFO* di) { return ::StartDoc(m_hDC, di); }

int CDC::StartDoc(LPCSTR docName) {
  // Value-initialised, so every field other than the size and document name stays zero or null.
  DOCINFO di{};
  di.cbSize = sizeof di;
  di.lpszDocName = docName;
  return ::StartDoc(m_hDC, &di);
}

int CDC::StartPage() { return ::StartPage(m_hDC); }
int CDC::EndPage() { return ::EndPage(m_hDC); }
int CDC::EndDoc() { return ::EndDoc(m_hDC); }
int CDC::AbortDoc() { return ::AbortDoc(m_hDC); }
