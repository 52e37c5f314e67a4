// The colour rows' menu entries and the text of a colour.
#include "ColorMenu.h"

#include <gdi/CDC.h>
#include <ui/CClientDC.h>
#include <ui/Ui.h>

#include <algorithm>
#include <cstdio>

namespace propgrid {
namespace detail {

namespace {
// Points at the caller's vector without copying it, so the vector must outlive the ShownColorMenu
// that names it.
thread_local const std::vector<ColorMenuEntry>* t_shown = nullptr;
const int kSwatchWidth = 24;
}  // namespace

// Keeps the menu named before, so scopes can nest; they must end in reverse order for the right
// one to come back.
ShownColorMenu::ShownColorMenu(const std::vector<ColorMenuEntry>& entries) : m_previous(t_shown) {
  t_shown = &entries;
}

ShownColorMenu::~ShownColorMenu() { t_shown = m_previous; }

const ColorMenuEntry* ColorMenuEntryOf(ULONG_PTR itemData) {
  // Data is an index plus one, so 0 means no entry. With 3 entries, 3 gives the last and 4 gives
  // null.
  if (!t_shown || itemData == 0 || itemData > t_shown->size()) return nullptr;
  return &(*t_shown)[itemData - 1];
}

void MeasureColorMenuEntry(CWnd* owner, const ColorMenuEntry& entry, MEASUREITEMSTRUCT& mis) {
  CClientDC dc(owner);
  // Measures in the owner's font. The result stays null if nothing was selected, and then nothing
  // is put back.
  HGDIOBJ old = owner ? dc.SelectObject((HGDIOBJ)owner->SendMessage(WM_GETFONT)) : nullptr;
  const CSize text = dc.GetTextExtent(entry.label);
  if (old) dc.SelectObject(old);
  // The 12 is the 4 pixels before the swatch and the 8 after it in DrawColorMenuEntry; change them
  // together.
  mis.itemWidth = (UINT)(kSwatchWidth + 12 + text.cx);
  mis.itemHeight = std::max<UINT>(mis.itemHeight, (UINT)text.cy + 8);
}

void DrawColorMenuEntry(const ColorMenuEntry& entry, const DRAWITEMSTRUCT& dis) {
  CDC* dc = CDC::FromHandle(dis.hDC);
  if (!dc) return;
  CRect r(dis.rcItem);
  const bool selected = (dis.itemState & ODS_SELECTED) != 0;
  dc->FillSolidRect(&r, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_MENU));
  CRect swatch(r.left + 4, r.top + 3, r.left + 4 + kSwatchWidth, r.bottom - 3);
  DrawSwatch(*dc, swatch, entry.color);
  if (dis.itemState & ODS_CHECKED) {
    CRect mark = swatch;
    // The swatch is inset by 3 above and below, so the mark still fits with 1 pixel to spare.
    mark.InflateRect(2, 2);
    CBrush frame(GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
    dc->FrameRect(&mark, &frame);
  }
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
  CRect text(swatch.right + 8, r.top, r.right - 2, r.bottom);
  dc->DrawText(entry.label, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

CString ColorText(COLORREF color) {
  CString text;
  text.Format("RGB(%d,%d,%d)", GetRValue(color), GetGValue(color), GetBValue(color));
  return text;
}

bool ParseColorText(const CString& text, COLORREF& color) {
  int r = -1, g = -1, b = -1;
  char tail = 0;
  // The %c catches trailing text: "RGB(1,2,3)x" converts four fields and is refused.
  if (sscanf(text, "RGB(%d,%d,%d)%c", &r, &g, &b, &tail) != 3) return false;
  // Checked before RGB, which keeps only the low byte and would turn 256 into 0. On failure color
  // is left unchanged.
  if (r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255) return false;
  color = RGB(r, g, b);
  return true;
}

void DrawSwatch(CDC& dc, const CRect& rc, COLORREF color) {
  if (rc.IsRectEmpty()) return;
  // Drops the high byte, which is not part of the red, green and blue values.
  dc.FillSolidRect(&rc, color & 0x00FFFFFF);
  CBrush frame(RGB(0, 0, 0));
  dc.FrameRect(&rc, &frame);
}

}  // namespace detail
}  // namespace propgrid
