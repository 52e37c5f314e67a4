// CPlayerCtrl: layout, drawing, hit tests and mouse of the in-view cine player.
#include <display/PlayerCtrl.h>

#include <gdi/Gdi.h>
#include <ui/CWnd.h>

#include "Profile.h"

namespace {

const char* kSection = "PlayerCtrl";
const char* kCaptions[9] = {"》", "《", "▼", "〓", "﹤", "﹥", "↓", "↑", "■"};
// These index the caption glyphs, in the order of kCaptions, and not the buttons, which use the rc
// constants. Play and pause are two captions for one button, as are the two show-mode glyphs.
enum { capShow = 0, capShowOpen, capPlay, capPause, capBack, capForward, capSlower, capFaster, capStop };

}  // namespace

CPlayerCtrl::CPlayerCtrl() {
  for (int i = 0; i < 9; ++i) m_strCaptions[i] = kCaptions[i];
  // The font size and scroll width are written back at once, so their entries exist in the profile
  // even before a user changes them.
  m_nFontSize = display::ProfileInt(kSection, "FontSize", 25, true);
  m_nShowMode = display::ProfileInt(kSection, "ShowMode", 0, false);
  m_bShowScroll = display::ProfileInt(kSection, "ShowVScroll", 1, false);
  m_nScrollWidth = display::ProfileInt(kSection, "VScrollWidth", 15, true);
}

void CPlayerCtrl::SetArea(int left, int top, int right, int bottom) {
  CRect area(left, top, right, bottom);
  // Only a real change asks for a new layout, so passing the same area on every paint costs
  // nothing.
  if (area != m_rcArea) m_bLayoutDirty = 1;
  m_rcArea = area;
}

void CPlayerCtrl::SetVisible(int shown, int suffixKind) {
  m_bShown = shown;
  m_nSuffixKind = suffixKind;
}

// Stores the place in ten-thousandths of the area, so the bar keeps its relative position when the
// view is resized: x 200 in a width of 800 is saved as 2500 and comes back as 300 in a width of
// 1200. Without save, the stored place replaces the x and y passed in, unless both stored values
// are zero or less.
void CPlayerCtrl::SetPos(int x, int y, int fontSize, int save) {
  m_bMoving = 0;
  m_bLayoutDirty = 1;
  if (fontSize > 0) m_nFontSize = fontSize;
  if (!AfxGetApp()) return;
  int w = m_rcArea.Width(), h = m_rcArea.Height();
  if (w > 0 && h > 0) {
    if (save) {
      display::WriteProfileInt(kSection, "PosX", x * 10000 / w);
      display::WriteProfileInt(kSection, "PosY", y * 10000 / h);
    } else {
      int px = display::ProfileInt(kSection, "PosX", 0, false);
      int py = display::ProfileInt(kSection, "PosY", 8000, false);
      if (px > 0 || py > 0) {
        x = px * w / 10000;
        y = py * h / 10000;
        display::WriteProfileInt(kSection, "PosX", px);
        display::WriteProfileInt(kSection, "PosY", py);
      }
    }
  }
  m_nBarX = x;
  m_nBarY = y;
}

// A size above half the area's height is refused, while one below 6 is raised to 6. With a height
// of 400 the largest size is 200.
void CPlayerCtrl::ChangeFontSize(int step) {
  int size = m_nFontSize + step;
  if (size > m_rcArea.Height() / 2) return;
  if (size < 6) size = 6;
  m_nFontSize = size;
  display::WriteProfileInt(kSection, "FontSize", size);
  m_bLayoutDirty = 1;
}

namespace {

void MakeFont(CFont& font, int height, int escapement) {
  font.CreateFont(height, 0, escapement, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, "Arial");
}

}  // namespace

// Needs the player's font already selected in dc, since each cell is measured from text in it.
// Whatever changes the area, the font size or the bar's place must set m_bLayoutDirty, or drawing
// and hit tests go on using the old rectangles.
void CPlayerCtrl::RecalcLayout(CDC* dc) {
  if (!m_bLayoutDirty) return;
  m_bLayoutDirty = 0;
  CSize box = dc->GetTextExtent(m_strCaptions[capPause]);
  int s = box.cx > box.cy ? box.cx : box.cy;
  // m_nBarX and m_nBarY are the lower left corner of the whole bar, with the progress strip below
  // the buttons. For y 800 and s 30 the buttons span 755 to 785 and the strip 785 to 800.
  int bottom = m_nBarY - s / 2;
  int x = m_nBarX;
  // Widths stand in the order of the rc constants. The counter and speed cells are sized for a
  // fixed sample text, so the bar does not shift as the numbers change.
  int widths[9] = {s, s, s, dc->GetTextExtent("0000/0000").cx, s, s, dc->GetTextExtent("100").cx, s, s};
  for (int i = 0; i < 9; ++i) {
    m_rcButtons[i] = CRect(x, bottom - s, x + widths[i], bottom);
    x += widths[i];
  }
  m_rcProgress = CRect(m_rcButtons[rcShowMode].left, bottom, m_rcButtons[rcStop].right, bottom + s / 2);
  m_rcScroll = CRect(m_rcArea.right - m_nScrollWidth, m_rcArea.top, m_rcArea.right, m_rcArea.bottom);
}

// Zeros are trimmed before the point, and the point stops that trimming: "2.50" becomes "2.5" and
// "10.00" becomes "10". A unit of zero or less gives empty text and avoids the division.
CString CPlayerCtrl::GetSpeedText() const {
  if (m_nSpeedUnit <= 0) return "";
  CString text;
  text.Format("%.2f", double(m_nDirection) * m_nSpeed / m_nSpeedUnit);
  if (text.Find('.') >= 0) {
    text.TrimRight('0');
    text.TrimRight('.');
  }
  return text;
}

CString CPlayerCtrl::GetCounterText() const {
  CString text;
  text.Format("%d/%d%s", m_nPos, m_nTotal, m_nSuffixKind == 1 ? "F" : (m_nSuffixKind == 2 ? "S" : ""));
  if (m_bLoop) text += ".";
  return text;
}

void CPlayerCtrl::Draw(CDC* dc) {
  CFont turned, upright;
  MakeFont(turned, m_nFontSize, 900);
  MakeFont(upright, m_nFontSize, 0);
  int oldMode = dc->SetBkMode(TRANSPARENT);
  COLORREF oldColour = dc->SetTextColor(RGB(0, 255, 0));
  CFont* oldFont = dc->SelectObject(&turned);
  // Has to follow SelectObject, because the layout measures with the selected font.
  RecalcLayout(dc);
  if (m_nShowMode >= 1) {
    const CString& play = m_strCaptions[m_bPlaying ? capPause : capPlay];
    CSize size = dc->GetTextExtent(play);
    const CRect& r = m_rcButtons[rcPlay];
    // This font is turned by 90 degrees, so the text runs upwards from its origin. Its height
    // therefore counts across the cell and its width up from the bottom edge.
    dc->TextOut(r.left + (r.Width() - size.cy) / 2, r.bottom - (r.Height() - size.cx) / 2, play);
  }
  dc->SelectObject(&upright);
  auto centred = [&](int index, const CString& text) {
    CSize size = dc->GetTextExtent(text);
    const CRect& r = m_rcButtons[index];
    dc->TextOut(r.left + (r.Width() - size.cx) / 2, r.top + (r.Height() - size.cy) / 2, text);
  };
  centred(rcShowMode, m_strCaptions[m_nShowMode == 3 ? capShowOpen : capShow]);
  if (m_nShowMode >= 1) {
    centred(rcStepBack, m_strCaptions[capBack]);
    centred(rcStepForward, m_strCaptions[capForward]);
  }
  if (m_nShowMode >= 2) {
    centred(rcSlower, m_strCaptions[capSlower]);
    centred(rcFaster, m_strCaptions[capFaster]);
    centred(rcStop, m_strCaptions[capStop]);
    if (m_nSpeedUnit > 0) centred(rcSpeedBox, GetSpeedText());
  }
  if (m_nShowMode == 3 && m_nTotal > 0) {
    const CRect& bar = m_rcProgress;
    int h = bar.Height();
    dc->FillSolidRect(CRect(bar.left, bar.top + h / 3, bar.right, bar.bottom - h / 3), RGB(0, 150, 0));
    if (m_nTotal > 1) {
      int left = bar.left + m_nPos * bar.Width() / m_nTotal;
      dc->FillSolidRect(CRect(left, bar.top, left + h / 3, bar.bottom), RGB(200, 200, 0));
    }
  }
  if (m_nShowMode >= 1) centred(rcCounter, GetCounterText());
  if (m_bShowScroll && m_nTotal > 0) {
    const CRect& bar = m_rcScroll;
    dc->FillSolidRect(&bar, RGB(60, 60, 60));
    if (m_nTotal > 1) {
      int top = bar.top;
      // The thumb is a square as high as the bar is wide, so the travel is shortened by that
      // amount to keep it inside. In a bar 415 high and 15 wide, position 50 of 100 lies 200 below
      // the top; ScrollPosition uses the same span to turn 200 back into 50.
      if (m_nPos > 1) top = bar.top + (bar.Height() - bar.Width()) * m_nPos / m_nTotal;
      dc->FillSolidRect(CRect(bar.left, top, bar.right, top + bar.Width()), RGB(100, 100, 100));
    }
  }
  // The fonts are locals, so the old one must be selected back before they are destroyed.
  dc->SelectObject(oldFont);
  dc->SetTextColor(oldColour);
  dc->SetBkMode(oldMode);
}

int CPlayerCtrl::ProgressPosition(int x) const {
  return m_rcProgress.Width() > 0 ? (x - m_rcProgress.left) * m_nTotal / m_rcProgress.Width() : 0;
}

int CPlayerCtrl::ScrollPosition(int y) const {
  int span = m_rcScroll.Height() - m_rcScroll.Width();
  if (span <= 0) return 0;
  int pos = m_nTotal * (y - m_rcScroll.top) / span;
  return pos > m_nTotal - 1 ? m_nTotal - 1 : pos;
}

// With withBars set this is more than a test: a hit on a bar also moves m_nPos. Pass 0 to ask
// without that effect. Only a button hit fills out; otherwise it stays all zero.
int CPlayerCtrl::HitTest(int x, int y, RECT* out, int withBars) {
  if (out) *out = RECT{0, 0, 0, 0};
  if (!m_bShown) return 0;
  CPoint pt(x, y);
  if (withBars) {
    if (m_nShowMode == 3 && m_nTotal > 1 && m_rcProgress.PtInRect(pt)) {
      m_nPos = ProgressPosition(x);
      return kProgress;
    }
    if (m_bShowScroll && m_nTotal > 1 && m_rcScroll.PtInRect(pt) && m_rcScroll.Height() > m_rcScroll.Width()) {
      m_nPos = ScrollPosition(y);
      return kScroll;
    }
  }
  static const int codes[9] = {kShowMode, kPlay, kStepBack, kCounter, kStepForward, kSlower, kSpeed, kFaster, kStop};
  // The range mirrors what Draw shows: mode 0 has just the first button, mode 1 reaches step
  // forward, higher modes have all nine. Change both together, or hidden buttons react.
  int last = m_nShowMode == 0 ? 0 : (m_nShowMode == 1 ? rcStepForward : rcStop);
  for (int i = 0; i <= last; ++i) {
    if (m_rcButtons[i].PtInRect(pt)) {
      if (out) *out = m_rcButtons[i];
      return codes[i];
    }
  }
  return 0;
}

// Returns 1 when the event was used. During a drag each event moves the position and tells the
// owner, and returns before the flags are reset below, so a progress drag has to be ended from
// outside.
int CPlayerCtrl::OnMouse(UINT flags, int x, int y) {
  if (m_bDragProgress) {
    m_nPos = ProgressPosition(x);
    if (m_pFun) m_pFun(m_pOwner, kProgress);
    return 1;
  }
  if (m_bDragScroll && m_rcScroll.Height() > m_rcScroll.Width()) {
    m_nPos = ScrollPosition(y);
    if (m_pFun) m_pFun(m_pOwner, kScroll);
    return 1;
  }
  m_bDragProgress = m_bDragScroll = 0;
  m_bMoving = 0;
  if (!m_pFun || !m_pOwner) return 0;
  int code = HitTest(x, y, nullptr, 1);
  if (code == 0) return 0;
  m_nPressX = x;
  m_nPressY = y;
  if (code == kProgress) m_bDragProgress = 1;
  if (code == kScroll) m_bDragScroll = 1;
  if (code == kShowMode) {
    if (!(flags & MK_SHIFT)) {
      m_nShowMode = (m_nShowMode + 1) % 4;
      display::WriteProfileInt(kSection, "ShowMode", m_nShowMode);
    } else {
      m_bShowScroll = m_bShowScroll ? 0 : 1;
      display::WriteProfileInt(kSection, "ShowVScroll", m_bShowScroll);
    }
    m_bLayoutDirty = 1;
    return 1;
  }
  if (code == kCounter) {
    // One press on the counter both arms moving the bar and switches looping; SetPos disarms the
    // move.
    m_bMoving = 1;
    m_bLoop = m_bLoop ? 0 : 1;
    return 1;
  }
  // For a bar, HitTest has already set m_nPos, so the owner can read the new position in this
  // call.
  m_pFun(m_pOwner, code);
  return 1;
}
