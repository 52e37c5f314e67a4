// Layout, hit testing and drawing shared by window scroll bars and scroll bar controls.
#pragma once

#include "WindowTable.h"

namespace ui {
namespace detail {

enum class ScrollPart { None, LineUp, PageUp, Thumb, PageDown, LineDown };

struct ScrollLayout {
  CRect bar, lineUp, pageUp, thumb, pageDown, lineDown;
  bool vertical = true;
  bool hasThumb = false;
  int trackStart = 0;  // first pixel of the track along the bar
  int trackLength = 0;
  int thumbLength = 0;
};

// Layout of a bar in `bar` (any coordinates) for a scroll state.
ScrollLayout LayoutScrollBar(const CRect& bar, bool vertical, const ScrollState& s, bool enabled);
ScrollPart HitScrollBar(const ScrollLayout& layout, POINT pt);
// Position the thumb shows when its leading edge is at `offset` pixels into the track.
int ScrollPosFromThumb(const ScrollLayout& layout, const ScrollState& s, int offset);
void DrawScrollBar(HDC hdc, const ScrollLayout& layout, bool enabled);
// The largest position a bar accepts: max - max(page - 1, 0).
int ScrollLimit(const ScrollState& s);

// Fills a rectangle with a system colour (COLOR_*).
void FillSys(HDC hdc, const RECT& r, int color);
// Draws the non-client parts of a window (frame, edges, caption, scroll bars) on a DC whose
// origin is the window's top-left corner.
void PaintNonClient(HWND hwnd, HDC hdc);
// Non-client hit test at a screen point.
LRESULT NonClientHitTest(HWND hwnd, POINT screenPt);
// A left press on a window scroll bar (HTVSCROLL/HTHSCROLL): sends the window its scroll message.
void ClickWindowScrollBar(HWND hwnd, int hitTest, POINT screenPt);
// Rectangles of the window's own scroll bars, relative to its window rectangle (empty when absent).
CRect WindowScrollBarRect(const Window& w, int bar);

}  // namespace detail
}  // namespace ui
