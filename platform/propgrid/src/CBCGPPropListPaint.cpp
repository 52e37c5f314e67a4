// CBCGPPropList: painting the header, the rows with their buttons and the description area, and
// the colour rows' menu entries.
#include <propgrid/CBCGPPropList.h>

#include "ColorMenu.h"
#include "PropInPlaceEdit.h"

#include <propgrid/CBCGPColorProp.h>

#include <gdi/CDC.h>
#include <ui/CPaintDC.h>
#include <ui/Ui.h>

#include <algorithm>

namespace {

// A one-pixel line rightwards or downwards, its end point left out as a pen's line leaves it.
// Filled rather than drawn with a pen: a sheet paints dozens of them, and every pen made is a
// handle to free.
void Line(CDC& dc, int x1, int y1, int x2, int y2, COLORREF color) {
  // Ends that share y give a horizontal line; any other pair is drawn straight down at x1, with x2
  // ignored.
  if (y1 == y2)
    dc.FillSolidRect(x1, y1, x2 - x1, 1, color);
  else
    dc.FillSolidRect(x1, y1, 1, y2 - y1, color);
}

// A small triangle pointing up (dir -1) or down (dir 1) around the centre of rc.
void Arrow(CDC& dc, const CRect& rc, int dir) {
  const CPoint c = rc.CenterPoint();
  // A quarter of the shorter side, at least 2 rows. A 16 by 20 box gives size 4 and rows 7, 5, 3
  // and 1 pixels wide: the widest is on top for dir 1 and at the bottom for dir -1.
  const int size = std::max(2, std::min(rc.Width(), rc.Height()) / 4);
  for (int i = 0; i < size; ++i) {
    const int y = dir > 0 ? c.y - size / 2 + i : c.y + size / 2 - i;
    dc.FillSolidRect(c.x - (size - 1 - i), y, 2 * (size - 1 - i) + 1, 1, GetSysColor(COLOR_BTNTEXT));
  }
}

}  // namespace

// TRUE tells Windows that the background is done. OnPaint fills the areas itself, so erasing first
// would only flicker.
BOOL CBCGPPropList::OnEraseBkgnd(CDC*) { return TRUE; }

void CBCGPPropList::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  HGDIOBJ oldFont = dc.SelectObject((HGDIOBJ)m_hFont);
  dc.SetBkMode(TRANSPARENT);
  // Focus in the editor counts as the list's own, or the selected row would lose its highlight
  // once editing starts. The editor's handle is tested first because GetFocus can return null,
  // which would equal the null handle of an editor without a window.
  const bool focused = ::GetFocus() == m_hWnd || (m_pEdit->m_hWnd && ::GetFocus() == m_pEdit->m_hWnd);

  const CRect list = GetListRect();
  dc.FillSolidRect(&list, GetSysColor(COLOR_WINDOW));
  for (CBCGPProp* p : m_lstShown)
    if (!p->m_Rect.IsRectEmpty()) DrawRow(dc, p, focused);
  // The name column's divider runs down to the last row.
  if (!m_lstShown.empty() && m_nLeftColumnWidth > 0) {
    // Pixels, not a count of rows: 12 shown rows scrolled by 2 at a height of 18 give 180, cut to
    // 150 in a list 150 high.
    const int rows = std::min<int>(list.Height(), ((int)m_lstShown.size() - m_nTopRow) * m_nRowHeight);
    Line(dc, m_nLeftColumnWidth, list.top, m_nLeftColumnWidth, list.top + rows, GetSysColor(COLOR_3DFACE));
  }
  // The header and the description area come after the rows, so they cover whatever a row painted
  // in their bands.
  if (m_bHeaderCtrl) DrawHeader(dc, client);
  if (m_bDescriptionArea) {
    CRect area(client.left, list.bottom, client.right, client.bottom);
    DrawDescription(dc, area);
  }
  dc.SelectObject(oldFont);
}

void CBCGPPropList::DrawHeader(CDC& dc, const CRect& client) {
  const int h = GetHeaderHeight();
  CRect left(client.left, client.top, m_nLeftColumnWidth, client.top + h);
  CRect right(m_nLeftColumnWidth, client.top, client.right, client.top + h);
  for (CRect* cell : {&left, &right}) {
    // A column of no width has no cell to frame, as when m_nLeftColumnWidth is 0.
    if (cell->IsRectEmpty()) continue;
    dc.DrawFrameControl(cell, DFC_BUTTON, DFCS_BUTTONPUSH);
  }
  dc.SetTextColor(GetSysColor(COLOR_BTNTEXT));
  CRect text = left;
  text.DeflateRect(4, 0);
  dc.DrawText(m_strLeftColumn, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  text = right;
  text.DeflateRect(4, 0);
  dc.DrawText(m_strRightColumn, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void CBCGPPropList::DrawRow(CDC& dc, CBCGPProp* p, bool bFocused) {
  const CRect& r = p->m_Rect;
  const bool selected = p == m_pSel;
  const COLORREF face = GetSysColor(COLOR_3DFACE);
  // The margin of the expand boxes stays grey down every row.
  dc.FillSolidRect(r.left, r.top, std::min<int>(m_nRowHeight, r.Width()), r.Height(), face);
  // A group has no value cell: this branch paints the whole row and returns before the value and
  // button code.
  if (p->m_bGroup) {
    dc.FillSolidRect(&r, face);
    const CRect box = ExpandBoxRect(p);
    const CPoint c = box.CenterPoint();
    // The right and bottom edges are exclusive, so -4 to +5 makes a 9 pixel square with c as its
    // middle pixel.
    CRect square(c.x - 4, c.y - 4, c.x + 5, c.y + 5);
    dc.FillSolidRect(&square, GetSysColor(COLOR_WINDOW));
    CBrush frame(GetSysColor(COLOR_3DSHADOW));
    dc.FrameRect(&square, &frame);
    dc.FillSolidRect(c.x - 2, c.y, 5, 1, GetSysColor(COLOR_BTNTEXT));
    // The upright bar turns the minus into a plus. A group without sub-items keeps the minus even
    // when collapsed, as there is nothing to open.
    if (!p->m_bExpanded && !p->m_lstSubItems.empty())
      dc.FillSolidRect(c.x, c.y - 2, 1, 5, GetSysColor(COLOR_BTNTEXT));
    CRect name = NameRect(p);
    if (selected) {
      CRect lit = name;
      lit.right = std::min<int>(lit.right, lit.left + dc.GetTextExtent(p->m_strName).cx + 8);
      dc.FillSolidRect(&lit, GetSysColor(bFocused ? COLOR_HIGHLIGHT : COLOR_3DSHADOW));
      dc.SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else {
      dc.SetTextColor(GetSysColor(COLOR_BTNTEXT));
    }
    // Bold is for the group's name only; the previous font goes back before returning, as the
    // following rows are drawn with it.
    HGDIOBJ old = dc.SelectObject((HGDIOBJ)m_fontBold.GetSafeHandle());
    name.DeflateRect(4, 0);
    dc.DrawText(p->m_strName, &name, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    dc.SelectObject(old);
    return;
  }
  Line(dc, std::min<int>(m_nRowHeight, r.right), r.bottom - 1, r.right, r.bottom - 1, face);
  CRect name = NameRect(p);
  // Leaves out the separator's pixel row, so the highlight does not paint over the line just
  // drawn.
  name.bottom -= 1;
  if (selected) {
    dc.FillSolidRect(&name, GetSysColor(bFocused ? COLOR_HIGHLIGHT : COLOR_3DFACE));
    dc.SetTextColor(GetSysColor(bFocused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  } else {
    dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
  }
  CRect nameText = name;
  nameText.DeflateRect(4, 0);
  dc.DrawText(p->m_strName, &nameText, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  // Undoes the highlight's text colour, so that OnDrawValue does not start with it on a selected
  // row.
  dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
  if (p != m_pEditing) {
    // The row's own drawing is clipped to its value cell.
    const CRect value = ValueRect(p);
    // IntersectClipRect can only narrow the clip region. Without the matching RestoreDC the next
    // rows would be clipped to this cell; the restore also drops any font or colour OnDrawValue
    // left selected.
    const int saved = dc.SaveDC();
    dc.IntersectClipRect(&value);
    p->OnDrawValue(&dc, value);
    dc.RestoreDC(saved);
  } else {
    // The editor covers the text; a colour row's swatch beside it is the row's.
    const CRect value = ValueRect(p);
    const CRect edit = p->GetEditRect(value);
    // Only the strip left of the editor is painted: with the value at 150 and the editor at 180,
    // that is 150 to 180. OnDrawValue still gets the full value rectangle, so its layout is the
    // same as when the row is not being edited.
    if (edit.left > value.left) {
      CRect lead(value.left, value.top, edit.left, value.bottom);
      const int saved = dc.SaveDC();
      dc.IntersectClipRect(&lead);
      p->OnDrawValue(&dc, value);
      dc.RestoreDC(saved);
    }
  }
  // Comes last so that the button lies on top of the value; rows that are not selected show none.
  if (selected) DrawButton(dc, p);
}

void CBCGPPropList::DrawButton(CDC& dc, CBCGPProp* p) {
  CRect button = ButtonRect(p);
  if (button.IsRectEmpty()) return;
  // HasButton wins over the spin arrows when a row has both. The lower half starts where the upper
  // ends, so an odd height loses no pixel: 19 splits into 9 and 10.
  if (p->m_bEnableSpin && !p->HasButton()) {
    CRect up(button.left, button.top, button.right, button.top + button.Height() / 2);
    CRect down(button.left, up.bottom, button.right, button.bottom);
    dc.DrawFrameControl(&up, DFC_BUTTON, DFCS_BUTTONPUSH);
    dc.DrawFrameControl(&down, DFC_BUTTON, DFCS_BUTTONPUSH);
    Arrow(dc, up, -1);
    Arrow(dc, down, 1);
    return;
  }
  // Only this single button shows the pressed state; the spin halves are always drawn raised.
  dc.DrawFrameControl(&button, DFC_BUTTON, DFCS_BUTTONPUSH | (p->m_bButtonIsDown ? DFCS_PUSHED : 0));
  if (HasDropButton(p) || p->IsKindOf(RUNTIME_CLASS(CBCGPColorProp))) {
    Arrow(dc, button, 1);
    return;
  }
  // "..." as three dots, so that it needs no font.
  const CPoint c = button.CenterPoint();
  // The dots start at c.x - 4, c.x - 1 and c.x + 2, each 2 pixels wide with a gap of 1.
  for (int i = -1; i <= 1; ++i) dc.FillSolidRect(c.x + i * 3 - 1, c.y + 2, 2, 2, GetSysColor(COLOR_BTNTEXT));
}

void CBCGPPropList::DrawDescription(CDC& dc, const CRect& area) {
  if (area.IsRectEmpty()) return;
  dc.FillSolidRect(&area, GetSysColor(COLOR_3DFACE));
  // A dark line directly above a light one gives the panel an etched upper edge.
  Line(dc, area.left, area.top, area.right, area.top, GetSysColor(COLOR_3DSHADOW));
  Line(dc, area.left, area.top + 1, area.right, area.top + 1, GetSysColor(COLOR_3DHILIGHT));
  if (!m_pSel) return;
  dc.SetTextColor(GetSysColor(COLOR_BTNTEXT));
  CRect name(area.left + 4, area.top + 4, area.right - 4, area.top + 4 + m_nTextHeight);
  HGDIOBJ old = dc.SelectObject((HGDIOBJ)m_fontBold.GetSafeHandle());
  dc.DrawText(m_pSel->m_strName, &name, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  dc.SelectObject(old);
  // Takes what is left below the name. In a low area the bottom can end up above the top; the
  // rectangle then counts as empty and the description is left out.
  CRect text(area.left + 4, name.bottom + 2, area.right - 4, area.bottom - 2);
  if (!text.IsRectEmpty()) dc.DrawText(m_pSel->m_strDescr, &text, DT_WORDBREAK | DT_NOPREFIX);
}

// ---- the colour rows' menu entries (owner-drawn swatches) ----

void CBCGPPropList::OnMeasureItem(int id, LPMEASUREITEMSTRUCT mis) {
  // The item data is looked up only for menus, since other control types use that field for their
  // own values. A null structure or an unknown entry goes to the base class.
  const propgrid::detail::ColorMenuEntry* entry =
      mis && mis->CtlType == ODT_MENU ? propgrid::detail::ColorMenuEntryOf(mis->itemData) : nullptr;
  if (!entry) {
    CWnd::OnMeasureItem(id, mis);
    return;
  }
  propgrid::detail::MeasureColorMenuEntry(this, *entry, *mis);
}

void CBCGPPropList::OnDrawItem(int id, LPDRAWITEMSTRUCT dis) {
  // Must pick entries by the same test as OnMeasureItem, so that an item is drawn by the code that
  // measured it.
  const propgrid::detail::ColorMenuEntry* entry =
      dis && dis->CtlType == ODT_MENU ? propgrid::detail::ColorMenuEntryOf(dis->itemData) : nullptr;
  if (!entry) {
    CWnd::OnDrawItem(id, dis);
    return;
  }
  propgrid::detail::DrawColorMenuEntry(*entry, *dis);
}
