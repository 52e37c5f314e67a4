// MFC device context: a wrapper of an HDC whose members forward to the drawing functions.
// A CDC deletes the HDC it holds when destroyed, as MFC does; Detach first to keep it.
#pragma once

#include <base/CString.h>
#include <base/Geometry.h>
#include <base/Object.h>
#include <gdi/CBitmap.h>
#include <gdi/CBrush.h>
#include <gdi/CFont.h>
#include <gdi/CPen.h>
#include <gdi/CRgn.h>
#include <gdi/GdiApi.h>

// Draws, measures, clips and prints through the HDC in m_hDC, whose state (selected objects,
// colours, mapping, clip region) carries over from one call to the next. Overloads that take a
// POINT, RECT or CString unpack it and call the plain overload, so where that one is virtual an
// override also receives the unpacked calls. Selecting an object does not hand over its ownership:
// put the previous object back before deleting a pen, brush, font or bitmap, because DeleteObject
// refuses one that is still selected.
class CDC : public CObject {
 public:
  CDC() = default;
  ~CDC() override;
  // Copying is barred because two wrappers holding one HDC would both delete it.
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  HDC m_hDC = nullptr;
  // May stay null: GetDeviceCaps and GetTextMetrics then ask m_hDC instead.
  HDC m_hAttribDC = nullptr;  // the DC asked for attributes and metrics (the same DC here)
  BOOL m_bPrinting = FALSE;

  // ---- the handle ----
  HDC GetSafeHdc() const { return m_hDC; }
  operator HDC() const { return m_hDC; }
  BOOL Attach(HDC hdc);
  HDC Detach();
  // A wrapper for a handle nobody wrapped; it never deletes the DC and lives as long as the process.
  static CDC* FromHandle(HDC hdc);
  void AttachTemporary(const void* hdc);
  BOOL CreateDC(LPCSTR driver, LPCSTR device, LPCSTR port, const DEVMODE* devmode);
  BOOL CreateIC(LPCSTR driver, LPCSTR device, LPCSTR port, const DEVMODE* devmode);
  BOOL CreateCompatibleDC(CDC* dc);
  BOOL DeleteDC();
  // Returns the new save level, which RestoreDC takes to come back to this state; 0 means that
  // nothing was saved.
  virtual int SaveDC() { return ::SaveDC(m_hDC); }
  // A positive value names a level returned by SaveDC, a negative one counts back from the current
  // level, so -1 undoes the latest save.
  virtual BOOL RestoreDC(int saved) { return ::RestoreDC(m_hDC, saved); }
  BOOL IsPrinting() const { return m_bPrinting; }
  int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hAttribDC ? m_hAttribDC : m_hDC, index); }

  // ---- objects ----
  CPen* SelectObject(CPen* pen);
  CBrush* SelectObject(CBrush* brush);
  // A derived class that overrides this overload hides the other SelectObject overloads unless it
  // brings them in with a using declaration.
  virtual CFont* SelectObject(CFont* font);
  CBitmap* SelectObject(CBitmap* bitmap);
  // Returns the region type, not a previous object, so there is nothing to select back afterwards;
  // the clip region has to be saved by other means, such as SaveDC.
  int SelectObject(CRgn* rgn);
  CGdiObject* SelectObject(CGdiObject* obj);
  // Takes and returns raw handles, so no wrapper is looked up for the previous object.
  HGDIOBJ SelectObject(HGDIOBJ obj) { return ::SelectObject(m_hDC, obj); }
  virtual CGdiObject* SelectStockObject(int index);
  // The DC yields a raw handle; FromHandle turns it into a wrapper that can be passed to
  // SelectObject(CPen*).
  CPen* GetCurrentPen() const {
    return CPen::FromHandle(static_cast<HPEN>(::GetCurrentObject(m_hDC, OBJ_PEN)));
  }
  CBrush* GetCurrentBrush() const {
    return CBrush::FromHandle(static_cast<HBRUSH>(::GetCurrentObject(m_hDC, OBJ_BRUSH)));
  }
  CFont* GetCurrentFont() const {
    return CFont::FromHandle(static_cast<HFONT>(::GetCurrentObject(m_hDC, OBJ_FONT)));
  }
  CBitmap* GetCurrentBitmap() const {
    return CBitmap::FromHandle(static_cast<HBITMAP>(::GetCurrentObject(m_hDC, OBJ_BITMAP)));
  }

  // ---- attributes ----
  virtual COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
  COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
  virtual COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
  COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
  int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
  int GetBkMode() const { return ::GetBkMode(m_hDC); }
  int SetROP2(int rop) { return ::SetROP2(m_hDC, rop); }
  int GetROP2() const { return ::GetROP2(m_hDC); }
  UINT SetTextAlign(UINT align) { return ::SetTextAlign(m_hDC, align); }
  UINT GetTextAlign() const { return ::GetTextAlign(m_hDC); }
  int SetTextCharacterExtra(int extra) { return ::SetTextCharacterExtra(m_hDC, extra); }
  int SetStretchBltMode(int mode) { return ::SetStretchBltMode(m_hDC, mode); }
  int GetStretchBltMode() const { return ::GetStretchBltMode(m_hDC); }
  int SetPolyFillMode(int mode) { return ::SetPolyFillMode(m_hDC, mode); }
  CPoint SetBrushOrg(int x, int y);
  CPoint SetBrushOrg(POINT pt) { return SetBrushOrg(pt.x, pt.y); }
  int SetGraphicsMode(int mode) { return ::SetGraphicsMode(m_hDC, mode); }
  // Takes effect only in GM_ADVANCED, so SetGraphicsMode has to come first; otherwise it returns
  // FALSE.
  BOOL SetWorldTransform(const XFORM* xf) { return ::SetWorldTransform(m_hDC, xf); }
  BOOL GetWorldTransform(XFORM* xf) const { return ::GetWorldTransform(m_hDC, xf); }

  // ---- coordinates ----
  virtual int SetMapMode(int mode) { return ::SetMapMode(m_hDC, mode); }
  int GetMapMode() const { return ::GetMapMode(m_hDC); }
  CPoint SetWindowOrg(int x, int y);
  CPoint SetWindowOrg(POINT pt) { return SetWindowOrg(pt.x, pt.y); }
  CPoint OffsetWindowOrg(int dx, int dy);
  CPoint GetWindowOrg() const;
  CPoint SetViewportOrg(int x, int y);
  CPoint SetViewportOrg(POINT pt) { return SetViewportOrg(pt.x, pt.y); }
  CPoint OffsetViewportOrg(int dx, int dy);
  CPoint GetViewportOrg() const;
  // Extents can be changed only in MM_ISOTROPIC or MM_ANISOTROPIC, so call SetMapMode before this.
  CSize SetWindowExt(int x, int y);
  CSize SetWindowExt(SIZE s) { return SetWindowExt(s.cx, s.cy); }
  CSize GetWindowExt() const;
  CSize SetViewportExt(int x, int y);
  CSize SetViewportExt(SIZE s) { return SetViewportExt(s.cx, s.cy); }
  CSize GetViewportExt() const;
  // Multiplies the current extent by num/denom on each axis: 200 x 100 scaled by 3/2 and 1/1
  // becomes 300 x 100. The denominators must not be zero.
  CSize ScaleViewportExt(int xNum, int xDenom, int yNum, int yDenom);
  CSize ScaleWindowExt(int xNum, int xDenom, int yNum, int yDenom);
  void DPtoLP(LPPOINT pts, int count = 1) const { ::DPtoLP(m_hDC, pts, count); }
  // Relies on a RECT having the layout of two POINTs: {10, 20, 110, 70} is converted as (10, 20)
  // and (110, 70). The corners are not put in order again, so a mapping that flips an axis can
  // leave top greater than bottom.
  void DPtoLP(LPRECT rc) const { ::DPtoLP(m_hDC, reinterpret_cast<LPPOINT>(rc), 2); }
  void DPtoLP(LPSIZE size) const;
  void LPtoDP(LPPOINT pts, int count = 1) const { ::LPtoDP(m_hDC, pts, count); }
  // Converts just the two stored corners, as DPtoLP does; under a rotating world transform the
  // result is not the bounding box of the rectangle.
  void LPtoDP(LPRECT rc) const { ::LPtoDP(m_hDC, reinterpret_cast<LPPOINT>(rc), 2); }
  void LPtoDP(LPSIZE size) const;

  // ---- clipping ----
  int GetClipBox(LPRECT rc) const { return ::GetClipBox(m_hDC, rc); }
  // A null pointer removes the clip region, so drawing is no longer limited by it. The region is
  // read in device units, whatever the mapping mode.
  int SelectClipRgn(CRgn* rgn) {
    return ::SelectClipRgn(m_hDC, rgn ? static_cast<HRGN>(rgn->m_hObject) : nullptr);
  }
  // Combines the region with the present clip according to mode; Windows accepts a null region
  // only with RGN_COPY, where it removes the clip.
  int SelectClipRgn(CRgn* rgn, int mode) {
    return ::ExtSelectClipRgn(m_hDC, rgn ? static_cast<HRGN>(rgn->m_hObject) : nullptr, mode);
  }
  int IntersectClipRect(int l, int t, int r, int b) { return ::IntersectClipRect(m_hDC, l, t, r, b); }
  // A null rectangle gives ERROR and leaves the clip as it was. The clip can only shrink here;
  // widening it again takes SelectClipRgn or RestoreDC.
  int IntersectClipRect(LPCRECT rc) {
    return rc ? IntersectClipRect(rc->left, rc->top, rc->right, rc->bottom) : ERROR;
  }
  int ExcludeClipRect(int l, int t, int r, int b) { return ::ExcludeClipRect(m_hDC, l, t, r, b); }
  int ExcludeClipRect(LPCRECT rc) {
    return rc ? ExcludeClipRect(rc->left, rc->top, rc->right, rc->bottom) : ERROR;
  }
  int OffsetClipRgn(int dx, int dy) { return ::OffsetClipRgn(m_hDC, dx, dy); }
  BOOL PtVisible(int x, int y) const { return ::PtVisible(m_hDC, x, y); }
  BOOL PtVisible(POINT pt) const { return ::PtVisible(m_hDC, pt.x, pt.y); }
  BOOL RectVisible(LPCRECT rc) const { return ::RectVisible(m_hDC, rc); }

  // ---- lines and shapes ----
  CPoint MoveTo(int x, int y);
  CPoint MoveTo(POINT pt) { return MoveTo(pt.x, pt.y); }
  BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
  BOOL LineTo(POINT pt) { return LineTo(pt.x, pt.y); }
  CPoint GetCurrentPosition() const;
  BOOL Polyline(const POINT* pts, int count) { return ::Polyline(m_hDC, pts, count); }
  BOOL Polygon(const POINT* pts, int count) { return ::Polygon(m_hDC, pts, count); }
  // The polygons' points lie one after another in pts: counts {4, 3} with polys 2 reads seven
  // points.
  BOOL PolyPolygon(const POINT* pts, const INT* counts, int polys) {
    return ::PolyPolygon(m_hDC, pts, counts, polys);
  }
  // One curve takes 4 points and each further one 3 more, so count is 4, 7, 10 and so on. The cast
  // would turn a negative count into a huge one.
  BOOL PolyBezier(const POINT* pts, int count) { return ::PolyBezier(m_hDC, pts, static_cast<DWORD>(count)); }
  BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
  // The && tests the pointer before its fields are read, so a null rectangle draws nothing and
  // gives FALSE.
  BOOL Rectangle(LPCRECT rc) { return rc && Rectangle(rc->left, rc->top, rc->right, rc->bottom); }
  BOOL RoundRect(int l, int t, int r, int b, int w, int h) { return ::RoundRect(m_hDC, l, t, r, b, w, h); }
  BOOL RoundRect(LPCRECT rc, POINT pt) {
    return rc && RoundRect(rc->left, rc->top, rc->right, rc->bottom, pt.x, pt.y);
  }
  BOOL Ellipse(int l, int t, int r, int b) { return ::Ellipse(m_hDC, l, t, r, b); }
  BOOL Ellipse(LPCRECT rc) { return rc && Ellipse(rc->left, rc->top, rc->right, rc->bottom); }
  BOOL Arc(int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
    return ::Arc(m_hDC, l, t, r, b, x1, y1, x2, y2);
  }
  // The points s and e need not lie on the ellipse: the arc starts and ends where the lines from
  // its centre through them cross it.
  BOOL Arc(LPCRECT rc, POINT s, POINT e) {
    return rc && Arc(rc->left, rc->top, rc->right, rc->bottom, s.x, s.y, e.x, e.y);
  }
  BOOL Pie(int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
    return ::Pie(m_hDC, l, t, r, b, x1, y1, x2, y2);
  }
  BOOL Pie(LPCRECT rc, POINT s, POINT e) {
    return rc && Pie(rc->left, rc->top, rc->right, rc->bottom, s.x, s.y, e.x, e.y);
  }
  BOOL Chord(int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
    return ::Chord(m_hDC, l, t, r, b, x1, y1, x2, y2);
  }
  void FillRect(LPCRECT rc, CBrush* brush) {
    ::FillRect(m_hDC, rc, brush ? static_cast<HBRUSH>(brush->m_hObject) : nullptr);
  }
  void FrameRect(LPCRECT rc, CBrush* brush) {
    ::FrameRect(m_hDC, rc, brush ? static_cast<HBRUSH>(brush->m_hObject) : nullptr);
  }
  void InvertRect(LPCRECT rc) { ::InvertRect(m_hDC, rc); }
  void DrawFocusRect(LPCRECT rc) { ::DrawFocusRect(m_hDC, rc); }
  // Fills with a colour without changing the DC's brush (through the background colour, as MFC).
  void FillSolidRect(LPCRECT rc, COLORREF color);
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
  void Draw3dRect(LPCRECT rc, COLORREF topLeft, COLORREF bottomRight);
  void Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight);
  // The rectangle is not const because BF_ADJUST in flags shrinks it to the area inside the edge.
  BOOL DrawEdge(LPRECT rc, UINT edge, UINT flags) { return ::DrawEdge(m_hDC, rc, edge, flags); }
  BOOL DrawFrameControl(LPRECT rc, UINT type, UINT state) {
    return ::DrawFrameControl(m_hDC, rc, type, state);
  }
  BOOL FillRgn(CRgn* rgn, CBrush* brush);
  BOOL FrameRgn(CRgn* rgn, CBrush* brush, int w, int h);
  // The null test must come first, since *rgn is dereferenced to obtain the HRGN.
  BOOL InvertRgn(CRgn* rgn) { return rgn && ::InvertRgn(m_hDC, *rgn); }
  BOOL PaintRgn(CRgn* rgn) { return rgn && ::PaintRgn(m_hDC, *rgn); }
  COLORREF SetPixel(int x, int y, COLORREF c) { return ::SetPixel(m_hDC, x, y, c); }
  COLORREF SetPixel(POINT pt, COLORREF c) { return SetPixel(pt.x, pt.y, c); }
  BOOL SetPixelV(int x, int y, COLORREF c) { return ::SetPixelV(m_hDC, x, y, c); }
  COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
  COLORREF GetPixel(POINT pt) const { return GetPixel(pt.x, pt.y); }

  // ---- blits ----
  BOOL BitBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, DWORD rop) {
    // A null src passes a null HDC, which suits raster operations that read no source, such as
    // BLACKNESS.
    return ::BitBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, xs, ys, rop);
  }
  BOOL StretchBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, int ws, int hs, DWORD rop) {
    return ::StretchBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, xs, ys, ws, hs, rop);
  }
  BOOL PatBlt(int x, int y, int w, int h, DWORD rop) { return ::PatBlt(m_hDC, x, y, w, h, rop); }

  // ---- text (GBK bytes) ----
  virtual BOOL TextOut(int x, int y, LPCSTR text, int count) { return ::TextOut(m_hDC, x, y, text, count); }
  // The length is in bytes, so a double-byte character counts as two.
  BOOL TextOut(int x, int y, const CString& text) {
    return TextOut(x, y, text.GetString(), text.GetLength());
  }
  virtual BOOL ExtTextOut(int x, int y, UINT options, LPCRECT rc, LPCSTR text, UINT count, LPINT dx) {
    return ::ExtTextOut(m_hDC, x, y, options, rc, text, count, dx);
  }
  BOOL ExtTextOut(int x, int y, UINT options, LPCRECT rc, const CString& text, LPINT dx) {
    return ExtTextOut(x, y, options, rc, text.GetString(), static_cast<UINT>(text.GetLength()), dx);
  }
  // With DT_CALCRECT in format the text is measured, not drawn, and the result is written back to
  // rc.
  virtual int DrawText(LPCSTR text, int count, LPRECT rc, UINT format) {
    return ::DrawText(m_hDC, text, count, rc, format);
  }
  int DrawText(const CString& text, LPRECT rc, UINT format) {
    return DrawText(text.GetString(), text.GetLength(), rc, format);
  }
  CSize GetTextExtent(LPCSTR text, int count) const;
  CSize GetTextExtent(const CString& text) const { return GetTextExtent(text.GetString(), text.GetLength()); }
  CSize GetOutputTextExtent(LPCSTR text, int count) const { return GetTextExtent(text, count); }
  CSize GetOutputTextExtent(const CString& text) const { return GetTextExtent(text); }
  // Asks the attribute DC first, whereas GetOutputTextMetrics goes straight to m_hDC; the two can
  // differ only if the handles do.
  BOOL GetTextMetrics(LPTEXTMETRIC tm) const {
    return ::GetTextMetrics(m_hAttribDC ? m_hAttribDC : m_hDC, tm);
  }
  BOOL GetOutputTextMetrics(LPTEXTMETRIC tm) const { return ::GetTextMetrics(m_hDC, tm); }
  int GetTextFace(int count, LPSTR face) const { return ::GetTextFace(m_hDC, count, face); }
  int GetTextFace(CString& face) const;
  // The buffer needs last - first + 1 entries: 65 to 90 writes 26 widths.
  BOOL GetCharWidth(UINT first, UINT last, LPINT widths) const {
    return ::GetCharWidth32(m_hDC, first, last, widths);
  }

  // ---- printing ----
  int StartDoc(const DOCINFO* di);
  int StartDoc(LPCSTR docName);
  int StartPage();
  int EndPage();
  int EndDoc();
  int AbortDoc();
};

namespace gdi {
// Wrappers CDC::FromHandle keeps (live and retired); a released or deleted DC's wrapper goes.
size_t TemporaryDCCount();
}  // namespace gdi
