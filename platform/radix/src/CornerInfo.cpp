/*
 * Turns image and display values into short text lines for the four corners, then draws them over
 * the image. MakeCornerLines builds the text without a device, and DrawCornerLines measures and
 * places it for the corners switched on. Both index their arrays by Corner, so its order ties
 * lines and switches together.
 */
#include "CornerInfo.h"

#include <radix/CDicomInfo.h>

#include <cmath>

#include <gdi/Gdi.h>

#include "OutlinedText.h"

namespace radix {

namespace {

const COLORREF kInfoColour = RGB(255, 255, 255);
const int kMargin = 4;

// "20261217" as "2026-12-17", "093000" as "09:30:00"; other forms as they are.
CString DateText(const CString& date) {
  if (date.GetLength() != 8) return date;
  return date.Left(4) + "-" + date.Mid(4, 2) + "-" + date.Mid(6, 2);
}
// A fraction of a second is dropped: "093000.250" gives "09:30:00".
CString TimeText(const CString& time) {
  if (time.GetLength() < 6) return time;
  return time.Left(2) + ":" + time.Mid(2, 2) + ":" + time.Mid(4, 2);
}

void AddLine(std::vector<CString>& lines, CString text) {
  text.Trim();
  if (!text.IsEmpty()) lines.push_back(text);
}

}  // namespace

CornerLines MakeCornerLines(const CDicomInfo& info, const ShownState& shown) {
  CornerLines lines;
  CString text;
  AddLine(lines[kTopLeft], info.m_strPatientName);
  AddLine(lines[kTopLeft], info.m_strPatientID);
  // AddLine trims the joined text, so a missing sex or date leaves no stray space, and both
  // missing leave no line.
  AddLine(lines[kTopLeft], info.m_strPatientSex + " " + DateText(info.m_strPatientBirthDate));

  AddLine(lines[kTopRight], info.m_strInstitutionName);
  AddLine(lines[kTopRight], DateText(info.m_strStudyDate) + " " + TimeText(info.m_strStudyTime));
  AddLine(lines[kTopRight], info.m_strModality);

  if (!info.m_strSeriesNumber.IsEmpty()) text.Format("Se: %s", info.m_strSeriesNumber.GetString());
  AddLine(lines[kBottomLeft], text);
  // Without this, a missing instance number would repeat the series line.
  text.Empty();
  if (!info.m_strInstanceNumber.IsEmpty()) text.Format("Im: %s", info.m_strInstanceNumber.GetString());
  AddLine(lines[kBottomLeft], text);
  if (shown.frames > 1) {
    text.Format("Fr: %d/%d", shown.frame + 1, shown.frames);
    AddLine(lines[kBottomLeft], text);
  }

  text.Format("W: %ld L: %ld", std::lround(shown.width), std::lround(shown.center));
  AddLine(lines[kBottomRight], text);
  text.Format("Zoom: %.2f", shown.scale);
  AddLine(lines[kBottomRight], text);
  if (info.m_dSliceThickness > 0) {
    text.Format("T: %.1fmm", info.m_dSliceThickness);
    AddLine(lines[kBottomRight], text);
  }
  return lines;
}

void DrawCornerLines(CDC* pDC, const CRect& rect, const CornerLines& lines, const std::array<bool, 4>& on) {
  if (!pDC) return;
  CFont font;
  font.CreateFont(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                  DEFAULT_QUALITY, FF_SWISS, "Arial");
  // The font is selected before any measuring, since GetTextExtent works with the selected one.
  CFont* oldFont = pDC->SelectObject(&font);
  for (int corner = kTopLeft; corner <= kBottomRight; ++corner) {
    if (!on[size_t(corner)]) continue;
    const std::vector<CString>& block = lines[size_t(corner)];
    const bool right = corner == kTopRight || corner == kBottomRight;
    const bool bottom = corner == kBottomLeft || corner == kBottomRight;
    // A bottom block needs its full height before its first line is placed: three lines of 16
    // above a bottom edge of 500 start at 448 and end at 496, the margin of 4 below them.
    int height = 0;
    for (const CString& line : block) height += pDC->GetTextExtent(line).cy;
    int y = bottom ? rect.bottom - kMargin - height : rect.top + kMargin;
    for (const CString& line : block) {
      const CSize size = pDC->GetTextExtent(line);
      const int x = right ? rect.right - kMargin - size.cx : rect.left + kMargin;
      DrawOutlinedText(pDC, x, y, line, kInfoColour);
      y += size.cy;
    }
  }
  pDC->SelectObject(oldFont);
}

}  // namespace radix
