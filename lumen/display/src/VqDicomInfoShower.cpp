// CVqDicomInfoShower: layout and drawing of the corner texts of one image.
#include <display/VqDicomInfoShower.h>

#include <gdi/Gdi.h>
#include <lemcalcu/LemCalcu.h>

#include <cmath>

// Positions and draws the texts of one image and finds the text under a point. A maker empties the
// shower, gets fonts from GetFontInfo and hands over items; ShowInfo then places them through
// EvalPosition and draws them, and GetClickItem searches the boxes this left behind. Items and
// fonts belong to the shower, while the click list borrows its pointers from the item list.
// Positions are computed again only when the rectangle differs from m_rcLast, which RemoveAllItem
// zeroes so that new items get a layout.
CVqDicomInfoShower::~CVqDicomInfoShower() { RemoveAllItem(); }

CString CVqDicomInfoShower::GetDicomValue(int, int) { return ""; }

CString CVqDicomInfoShower::ToRealValue(CString value, const void*) { return value; }

void CVqDicomInfoShower::RemoveAllItem() {
  m_clickItems.clear();
  for (CVqDicomInfoShowItem* item : m_items) delete item;
  m_items.clear();
  for (stFontInfo* font : m_fonts) {
    delete font->pFont;
    delete font;
  }
  m_fonts.clear();
  m_rcLast = RECT{0, 0, 0, 0};
}

// Keeps one font per name and height, so that items of the same look share it. The record stays
// the shower's and is valid until RemoveAllItem; null also means that the font could not be
// created.
CVqDicomInfoShower::stFontInfo* CVqDicomInfoShower::GetFontInfo(stFontInfo* wanted) {
  if (!wanted) return nullptr;
  for (stFontInfo* font : m_fonts)
    if (font->strName == wanted->strName && font->nHeight == wanted->nHeight) return font;
  CFont* font = new CFont;
  if (!font->CreateFont(wanted->nHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, wanted->strName)) {
    delete font;
    return nullptr;
  }
  stFontInfo* info = new stFontInfo;
  info->pFont = font;
  info->strName = wanted->strName;
  info->nHeight = wanted->nHeight;
  m_fonts.push_back(info);
  return info;
}

int CVqDicomInfoShower::AddShowItem(CVqDicomInfoShowItem* item) {
  if (!item) return -1;
  m_items.push_back(item);
  return int(m_items.size()) - 1;
}

int CVqDicomInfoShower::AddClickItem(CVqDicomInfoShowItem* item) {
  if (!item) return -1;
  m_clickItems.push_back(item);
  return int(m_clickItems.size()) - 1;
}

// Puts numbers in place of the names and computes the expression: for r from 0 to 512 and a text
// 80 wide, "IL+IW-TW-10" becomes "0+512-80-10", which is 422. Without a previous item its names
// count as 0, and a result that is not finite gives 0.
int CVqDicomInfoShower::EvalPosition(CString e, const RECT& r, int tw, int th, const RECT* prev) {
  auto put = [&](const char* name, long value) {
    CString n;
    n.Format("%ld", value);
    e.Replace(name, n);
  };
  put("IL", r.left);
  put("IT", r.top);
  put("IW", r.right - r.left);
  put("IH", r.bottom - r.top);
  put("TW", tw);
  put("TH", th);
  put("PL", prev ? prev->left : 0);
  put("PT", prev ? prev->top : 0);
  put("PW", prev ? prev->right - prev->left : 0);
  put("PH", prev ? prev->bottom - prev->top : 0);
  CLemCalcu calc;
  double value = calc.CalcuExpression(e, nullptr);
  if (!std::isfinite(value)) return 0;
  return int(std::trunc(value));
}

void CVqDicomInfoShower::ShowInfo(CDC* dc, const CRect* rect, const void* data) {
  if (!dc || !rect) return;
  bool relayout = !EqualRect(rect, &m_rcLast);
  float s = 1;
  CRect r = *rect;
  bool mapped = false;
  int oldMode = 0;
  CPoint oldViewOrg, oldWindowOrg;
  CSize oldViewExt, oldWindowExt;
  const int w = m_nDesignWidth;
  if (w > 0 && m_nDesignHeight > 0 && rect->Width() > 0 && rect->Height() > 0) {
    int cw = rect->Width(), ch = rect->Height();
    // The limit caps how far the text grows: design width 512, limit 2 and a 1600 by 1200
    // rectangle at the origin give m = 1024 and s = 0.5, so one logical unit covers two pixels and
    // r runs to 800 by 600.
    if (m_fZoomLimit > 0) {
      float limit = w * m_fZoomLimit;
      if (cw > limit) cw = int(limit);
      if (ch > limit) ch = int(limit);
    }
    int m = cw < ch ? cw : ch;
    if (m < 1) m = 1;
    s = float(w) / float(m);
    POINT origin{0, 0};
    // Taken before the mode changes, so that the new origin falls on the device point of the
    // caller's logical origin.
    LPtoDP(dc->GetSafeHdc(), &origin, 1);
    oldMode = dc->SetMapMode(MM_ANISOTROPIC);
    oldViewOrg = dc->SetViewportOrg(origin.x, origin.y);
    oldViewExt = dc->SetViewportExt(m, m);
    oldWindowOrg = dc->SetWindowOrg(0, 0);
    oldWindowExt = dc->SetWindowExt(w, w);
    mapped = true;
    r = CRect(int(rect->left * s), int(rect->top * s), int(rect->right * s), int(rect->bottom * s));
  }
  const RECT* previous = nullptr;
  for (CVqDicomInfoShowItem* item : m_items) {
    stFontInfo* font = static_cast<stFontInfo*>(item->m_pFont);
    CFont* oldFont = font && font->pFont ? dc->SelectObject(font->pFont) : nullptr;
    COLORREF oldColour = dc->SetTextColor(item->m_clrText);
    CString text = ToRealValue(item->m_strValue, data);
    if (relayout) {
      SIZE size{0, 0};
      GetTextExtentPoint32(dc->GetSafeHdc(), text, text.GetLength(), &size);
      // The text of these items can change without a new layout, so they get a box of fixed width,
      // aligned right, with room for eight characters.
      if (item->m_strValue.Find("[WW]") >= 0 || item->m_strValue.Find("[WC]") >= 0) {
        item->m_nDrawFormat = DT_RIGHT;
        GetTextExtentPoint32(dc->GetSafeHdc(), "W:000000", 8, &size);
      }
      item->m_nX = EvalPosition(item->m_strPosX, r, size.cx, size.cy, previous);
      item->m_nY = EvalPosition(item->m_strPosY, r, size.cx, size.cy, previous);
      m_nLayouts += 2;
      item->m_rcText = RECT{item->m_nX, item->m_nY, item->m_nX + size.cx, item->m_nY + size.cy};
      // Dividing by s brings the box back to the scale of rect: x = 400 at s = 0.5 is 800 for
      // GetClickItem.
      item->m_rcClick = RECT{int(item->m_rcText.left / s), int(item->m_rcText.top / s), int(item->m_rcText.right / s),
                             int(item->m_rcText.bottom / s)};
      previous = &item->m_rcText;
    }
    int oldBk = dc->SetBkMode(TRANSPARENT);
    if (item->m_nDrawFormat == 0) {
      dc->TextOut(item->m_nX, item->m_nY, text);
    } else {
      CRect box(item->m_rcText);
      dc->DrawText(text, &box, UINT(item->m_nDrawFormat));
    }
    dc->SetBkMode(oldBk);
    dc->SetTextColor(oldColour);
    if (oldFont) dc->SelectObject(oldFont);
  }
  m_rcLast = *rect;
  if (mapped) {
    dc->SetMapMode(oldMode);
    dc->SetViewportOrg(oldViewOrg.x, oldViewOrg.y);
    dc->SetViewportExt(oldViewExt.cx, oldViewExt.cy);
    dc->SetWindowOrg(oldWindowOrg.x, oldWindowOrg.y);
    dc->SetWindowExt(oldWindowExt.cx, oldWindowExt.cy);
  }
}

// Of overlapping boxes the first one added wins. Without a hit, rect, fun and tip are left
// untouched.
int CVqDicomInfoShower::GetClickItem(CPoint point, CRect& rect, CString& fun, CString& tip) {
  for (CVqDicomInfoShowItem* item : m_clickItems) {
    if (PtInRect(&item->m_rcClick, point)) {
      rect = item->m_rcClick;
      fun = item->m_strOnClickFun;
      tip = item->m_strOnClickTip;
      return 1;
    }
  }
  return 0;
}
