// CHistogramWnd: bins, layout, painting and the mouse of the histogram window.
#include <display/HistogramWnd.h>
#include <display/Optic.h>

#include <gdi/Gdi.h>
#include <radix/CPseudoInfo.h>
#include <ui/CPaintDC.h>
#include <ui/Ui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Profile.h"

namespace {

const COLORREF kBackground = RGB(192, 192, 192);
const COLORREF kChart = RGB(240, 240, 240);
const COLORREF kGrid = RGB(220, 220, 220);
const COLORREF kSelected = RGB(255, 0, 0);
const COLORREF kHovered = RGB(255, 255, 0);
const COLORREF kRun = RGB(150, 0, 150);
const COLORREF kRegion = RGB(0, 180, 0);
// Left edge of the chart and of the first bar; the percentage labels stand in the strip before it.
const int kChartLeft = 60;

}  // namespace

CHistogramWnd::CHistogramWnd() { m_selected.count = 0; }

CHistogramWnd::~CHistogramWnd() {
  if (GetSafeHwnd()) DestroyWindow();
}

// Returns to the state before any values. A m_nLastDrawn of -1 means that nothing has been painted
// yet, which makes painting and hit-testing ignore the scroll offset.
void CHistogramWnd::ResetHistogram() {
  m_nSelectedIndex = m_nHoveredIndex = m_nRangeAnchor = m_nRangeEnd = -1;
  m_ptPress = CPoint(-1, -1);
  m_nLastDrawn = m_nModeIndex = -1;
  m_nScrollOffset = 0;
  m_bBusy = 0;
  m_selected = HistogramBin();
  m_selected.count = 0;
  m_nTotal = m_nLargest = 0;
  m_nBarWidth = 1;
  m_fScaleTop = 100.0f;
  m_strStatus.Empty();
  m_strSelection.Empty();
  m_strCurrent.Empty();
  m_rcChart.SetRectEmpty();
  m_rcLabel.SetRectEmpty();
  m_rcText.SetRectEmpty();
  m_bins.clear();
  if (GetSafeHwnd()) Invalidate(FALSE);
}

// Layout waits until all values are in, since bar heights depend on the final total and largest
// count.
int CHistogramWnd::SetHistogramValues(const std::vector<int>& values) {
  ResetHistogram();
  for (int value : values) AddHistogramValue(value);
  LayoutBars();
  return 1;
}

// Relies on the bins being in ascending order of value. Returns 0 for an exact match, -1 with the
// index of the first larger bin, or 1 with index -1 when the value lies beyond the last bin. With
// bins 3 and 7, value 5 gives -1 and index 1, and value 9 gives 1.
int CHistogramWnd::FindBin(int value, int& index) const {
  for (size_t i = 0; i < m_bins.size(); ++i)
    if (m_bins[i].value >= value) {
      index = int(i);
      return m_bins[i].value == value ? 0 : -1;
    }
  index = -1;
  return 1;
}

int CHistogramWnd::AddHistogramValue(int value) {
  int index = -1;
  int found = FindBin(value, index);
  if (found == 0) {
    ++m_bins[size_t(index)].count;
  } else {
    HistogramBin bin;
    // The count of a new bin is left to HistogramBin's default.
    bin.value = bin.low = bin.high = value;
    if (found < 0) {
      m_bins.insert(m_bins.begin() + index, bin);
      // An insertion at or before the mode moves the mode's bin up by one.
      if (m_nModeIndex >= index) ++m_nModeIndex;
    } else {
      m_bins.push_back(bin);
      index = int(m_bins.size()) - 1;
    }
  }
  // Only a strictly larger count takes over, so on a tie the earlier mode stays.
  if (m_bins[size_t(index)].count > m_nLargest) {
    m_nLargest = m_bins[size_t(index)].count;
    m_nModeIndex = index;
  }
  ++m_nTotal;
  return index;
}

int CHistogramWnd::GetBinAt(int index, HistogramBin& bin) const {
  if (index < 0 || index >= int(m_bins.size())) return 0;
  bin = m_bins[size_t(index)];
  return 1;
}

// Replaces the bin alone; total, largest count, mode and bar layout are not recalculated.
int CHistogramWnd::SetBinAt(int index, const HistogramBin& bin) {
  if (index < 0 || index >= int(m_bins.size())) return 0;
  m_bins[size_t(index)] = bin;
  return 1;
}

void CHistogramWnd::LayoutBars() {
  CRect client;
  if (GetSafeHwnd()) GetClientRect(&client);
  CRect inner = client;
  // The 80 pixels kept free at the bottom hold the text lines below the chart.
  inner.DeflateRect(15, 10, 10, 80);
  m_rcChart = CRect(kChartLeft, inner.top, inner.right, inner.bottom);
  m_rcLabel = CRect(inner.left, inner.top, kChartLeft, inner.bottom);
  m_rcText = CRect(kChartLeft, inner.bottom, client.right, client.bottom);
  if (m_nTotal > 0 && !m_bins.empty()) {
    // The axis ends at the largest bin's share rounded up to a whole percent: 30 of 400 values are
    // 7.5 %, so the top is 8.
    m_fScaleTop = float(std::ceil(double(m_nLargest) * 100.0 / m_nTotal));
    int width = (m_rcChart.right - kChartLeft) / int(m_bins.size());
    // Bars are 3 to 10 pixels wide. A chart 730 pixels wide gives 7 for 100 bins, while 1000 bins
    // give 0, raised to 3; the bars that do not fit are reached by scrolling.
    m_nBarWidth = std::min(10, std::max(3, width));
    const int64_t height = m_rcChart.bottom - m_rcChart.top;
    for (size_t i = 0; i < m_bins.size(); ++i) {
      HistogramBin& bin = m_bins[i];
      bin.bar.left = kChartLeft + int(i) * m_nBarWidth;
      bin.bar.right = bin.bar.left + m_nBarWidth;
      bin.bar.bottom = m_rcChart.bottom;
      // 64-bit: a region of a large image has millions of values.
      int64_t q = height * int64_t(bin.count) * 100 / int64_t(m_nTotal);
      // q is the percentage times the chart height. With height 510, count 30 and total 400 it is
      // 3825, and divided by a scale top of 8 the bar is 478 pixels high.
      bin.bar.top = m_rcChart.bottom - int(float(q) / m_fScaleTop);
    }
    HistogramBin mode;
    mode.count = 0;
    if (!GetBinAt(m_nModeIndex, mode)) mode.value = 0;
    m_strStatus.Format("总数:%d  值(%d)最多，数量:%d 占总数%.2f%%", int(m_nTotal), mode.value,
                       int(mode.count), Percent(mode.count));
  }
  if (GetSafeHwnd()) Invalidate(FALSE);
}

// Searches the bars last painted and shifts them as PaintChart does, so the two have to agree.
// While m_bBusy is set it returns 0 and leaves index untouched.
int CHistogramWnd::HitTestBin(int x, int y, int& index, HistogramBin& bin) const {
  if (m_bBusy) return 0;
  index = -1;
  int first = 0, last = int(m_bins.size()) - 1;
  if (m_nLastDrawn > 0) {
    first = m_nScrollOffset;
    last = std::min(m_nLastDrawn, last);
  }
  // Bars are stored unscrolled: scrolling by 20 bars of 7 pixels moves them 140 pixels to the
  // left.
  const int shift = first * m_nBarWidth;
  for (int i = first; i <= last; ++i) {
    CRect bar = m_bins[size_t(i)].bar;
    bar.OffsetRect(-shift, 0);
    if (bar.PtInRect(CPoint(x, y))) {
      index = i;
      bin = m_bins[size_t(i)];
      return 1;
    }
  }
  return 0;
}

// NULL once the view shows another image than the one the histogram belongs to, so that highlights
// do not land on the wrong picture. Without a view or an image the check is skipped.
CPseudoInfo* CHistogramWnd::LivePseudoInfo() const {
  if (m_pView && m_pDicomImage && m_pView->GetDicomImage(0) != m_pDicomImage) return nullptr;
  return m_pPseudoInfo;
}

// Replaces all items of the pseudo-colour table with a single red one for the bin's value range.
void CHistogramWnd::HighlightRange(const HistogramBin& bin) {
  CPseudoInfo* pseudo = LivePseudoInfo();
  if (!pseudo) return;
  pseudo->m_arrItems.clear();
  CPseudoItem item;
  item.strName.Format("%d", bin.value);
  item.nLow = short(bin.low);
  item.nHigh = short(bin.high);
  item.color = RGB(255, 0, 0);
  pseudo->m_arrItems.push_back(item);
  if (m_pDicomImage && m_pView && m_pView->GetSafeHwnd()) m_pView->Invalidate(FALSE);
}

// False when either end is unset or no longer a valid index; first and last are then left as they
// were.
bool CHistogramWnd::RunBounds(int& first, int& last) const {
  const int n = int(m_bins.size());
  if (m_nRangeAnchor < 0 || m_nRangeEnd < 0 || m_nRangeAnchor >= n || m_nRangeEnd >= n) return false;
  // A run dragged from right to left counts from its end bar up to the anchor.
  first = std::min(m_nRangeAnchor, m_nRangeEnd);
  last = std::max(m_nRangeAnchor, m_nRangeEnd);
  return true;
}

// The first of equally large bins wins; -1 when there are none.
int CHistogramWnd::FindMode() const {
  int mode = -1;
  for (size_t i = 0; i < m_bins.size(); ++i)
    if (mode < 0 || m_bins[i].count > m_bins[size_t(mode)].count) mode = int(i);
  return mode;
}

// Needs at least two bars, so a Shift-click on a single bar merges nothing. The total stays right
// because counts only move between bins.
int CHistogramWnd::MergeRange() {
  int first = 0, last = 0;
  if (!RunBounds(first, last) || first >= last) return 0;
  m_bBusy = 1;
  HistogramBin merged = m_bins[size_t(first)];
  for (int k = 0; k < last - first; ++k) {
    // The next bin always sits right behind first, since each pass erases the one it has absorbed.
    HistogramBin next = m_bins[size_t(first) + 1];
    m_bins.erase(m_bins.begin() + first + 1);
    // The merged value is the mean weighted by count and rounded at each step: value 10 with count
    // 3 and value 13 with count 1 give 43 / 4 = 10.75, so 11.
    double sum = double(merged.value) * merged.count + double(next.value) * next.count;
    merged.value = int(std::floor(sum / (double(merged.count) + next.count) + 0.5));
    merged.count += next.count;
    merged.low = std::min(merged.low, next.low);
    merged.high = std::max(merged.high, next.high);
    m_bins[size_t(first)] = merged;
  }
  // The mode moves with its bin: into the merged bar, or down behind it.
  if (m_nModeIndex > last)
    m_nModeIndex -= last - first;
  else if (m_nModeIndex > first)
    m_nModeIndex = first;
  // The merged bar may outgrow the old mode, and LayoutBars then raises the scale.
  if (merged.count > m_nLargest) {
    m_nLargest = merged.count;
    m_nModeIndex = first;
  }
  LayoutBars();
  m_bBusy = 0;
  return 1;
}

// Unlike merging, this also accepts a run of one bar.
int CHistogramWnd::DeleteRange() {
  int first = 0, last = 0;
  if (!RunBounds(first, last)) return 0;
  m_bBusy = 1;
  // The + 1 includes the last bar, as erase stops before its end position.
  m_bins.erase(m_bins.begin() + first, m_bins.begin() + last + 1);
  // Total and largest count stay, so the remaining percentages keep their basis; the mode
  // follows its bin, or names the largest remaining one when it was deleted.
  if (m_nModeIndex > last)
    m_nModeIndex -= last - first + 1;
  else if (m_nModeIndex >= first)
    m_nModeIndex = FindMode();
  LayoutBars();
  m_bBusy = 0;
  return 1;
}

// Empty when no region is marked or the view has moved on to another image, and PaintChart then
// skips the line.
CString CHistogramWnd::GetRegionText() const {
  CString text;
  CPseudoInfo* pseudo = LivePseudoInfo();
  if (pseudo && pseudo->HasRegion())
    text.Format(
        "绿色区域面积:%.1f点(约%.3f平方毫米) 其中最大区域: 面积为%.1f点(约%.3f平方毫米) "
        ",周长为%.1f点(约%.3f毫米)",
        double(pseudo->GetArea()), pseudo->GetAreaMM(), double(pseudo->GetMaxPartArea()),
        pseudo->GetMaxPartAreaMM(), double(pseudo->GetMaxPartPerimeter()), pseudo->GetMaxPartPerimeterMM());
  return text;
}

void CHistogramWnd::PaintChart(CDC* dc, const CRect& client) {
  dc->FillSolidRect(&client, kBackground);
  if (m_rcChart.IsRectEmpty()) return;
  dc->FillSolidRect(&m_rcChart, kChart);
  CPen pen(PS_SOLID, 1, kGrid);
  CPen* oldPen = dc->SelectObject(&pen);
  dc->SetBkMode(TRANSPARENT);
  // A small face: the region line is long and the window only 800 pixels wide.
  CFont font;
  font.CreateFont(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_DONTCARE, "宋体");
  CFont* oldFont = dc->SelectObject(&font);

  const COLORREF defaultColour = dc->GetTextColor();
  // The division cuts the remainder: a height of 515 gives steps of 51, so the top line lies 5
  // pixels below the chart's edge.
  const int step = m_rcChart.Height() / 10;
  for (int i = 0; i <= 10; ++i) {
    const int y = m_rcChart.bottom - i * step;
    if (i >= 1 && i <= 9) {
      dc->MoveTo(m_rcChart.left, y);
      dc->LineTo(m_rcChart.right, y);
    }
    if (i % 2 == 0) {
      CString label;
      label.Format("%.1f%%", i * m_fScaleTop * 0.1);
      const int h = dc->GetTextExtent(label).cy;
      // Centres the label vertically on its grid line.
      CRect r(m_rcLabel.left, y + h / 2 - h, m_rcLabel.right, y + h / 2);
      dc->DrawText(label, &r, DT_SINGLELINE | DT_CENTER | DT_RIGHT);
    }
  }

  // An empty status would have no height to space the lines by, so a digit is measured instead.
  const int lineHeight = dc->GetTextExtent(m_strStatus.IsEmpty() ? CString("0") : m_strStatus).cy;
  struct Line {
    CString text;
    COLORREF colour;
  };
  const Line lines[] = {{m_strStatus, defaultColour},
                        {m_strSelection, kSelected},
                        {m_strCurrent, kHovered},
                        {GetRegionText(), kRegion}};
  for (int i = 0; i < 4; ++i) {
    if (lines[i].text.IsEmpty()) continue;
    CRect r = m_rcText;
    // Each text keeps its own row, so an empty one leaves a gap and the others do not jump.
    r.top += i * lineHeight;
    dc->SetTextColor(lines[i].colour);
    dc->DrawText(lines[i].text, &r, DT_LEFT | DT_TOP);
  }
  dc->SetTextColor(defaultColour);

  const int first = m_nLastDrawn > 0 ? m_nScrollOffset : 0;
  const int shift = first * m_nBarWidth;
  int runFirst = -1, runLast = -1;
  const bool run =
      m_nRangeAnchor >= 0 && m_nRangeEnd >= 0 && RunBounds(runFirst, runLast) && runFirst < runLast;
  for (int i = first; i < int(m_bins.size()); ++i) {
    CRect bar = m_bins[size_t(i)].bar;
    bar.OffsetRect(-shift, 0);
    // Stops at the first bar whose centre is outside the chart, so m_nLastDrawn ends as the last
    // visible bar, the limit HitTestBin uses.
    if (!m_rcChart.PtInRect(bar.CenterPoint())) break;
    COLORREF colour = i % 2 == 0 ? RGB(0, 150, 0) : RGB(0, 0, 150);
    if (i == m_nSelectedIndex)
      colour = kSelected;
    else if (i == m_nHoveredIndex)
      colour = kHovered;
    // The run colour overrides selected and hovered, which in turn override the alternating green
    // and blue.
    if (run && i >= runFirst && i <= runLast) colour = kRun;
    dc->FillSolidRect(&bar, colour);
    m_nLastDrawn = i;
  }
  // The old objects go back before the local font and pen are destroyed, since GDI objects must
  // not be deleted while selected.
  dc->SelectObject(oldFont);
  dc->SelectObject(oldPen);
}

// ============================================================================================
// window messages
// ============================================================================================

void CHistogramWnd::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  if (client.Width() <= 0 || client.Height() <= 0) return;
  // The chart is composed off-screen and copied in one go, which avoids flicker.
  CDC mem;
  mem.CreateCompatibleDC(&dc);
  CBitmap bitmap;
  bitmap.CreateCompatibleBitmap(&dc, client.Width(), client.Height());
  CBitmap* old = mem.SelectObject(&bitmap);
  PaintChart(&mem, client);
  dc.BitBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
  mem.SelectObject(old);
}

// Hides the window and keeps the bins; only the highlight in the view is removed.
void CHistogramWnd::OnClose() {
  if (CPseudoInfo* pseudo = m_pDicomImage ? LivePseudoInfo() : nullptr) pseudo->m_arrItems.clear();
  if (m_pView && m_pView->GetSafeHwnd()) m_pView->Invalidate(FALSE);
  ShowWindow(SW_HIDE);
}

void CHistogramWnd::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  LayoutBars();
}

void CHistogramWnd::OnLButtonDown(UINT flags, CPoint pt) {
  // Kept even when no bar is hit, because OnLButtonUp measures the scroll distance from it.
  m_ptPress = pt;
  int index = -1;
  HistogramBin bin;
  if (HitTestBin(pt.x, pt.y, index, bin)) {
    m_selected = bin;
    m_strSelection.Format("选中值(%d)，数量:%d 占总数%.2f%% 值范围：%d~%d", bin.value, int(bin.count),
                          Percent(bin.count), bin.low, bin.high);
    m_nSelectedIndex = index;
    // With Shift the bar becomes the fixed end of a run, which OnMouseMove extends.
    if (display::KeyDown(VK_SHIFT)) m_nRangeAnchor = index;
    HighlightRange(bin);
  }
  Invalidate(FALSE);
  CWnd::OnLButtonDown(flags, pt);
}

void CHistogramWnd::OnMouseMove(UINT flags, CPoint pt) {
  // Cleared before the hit test, so the text and highlight vanish when the mouse leaves the bars.
  m_strCurrent.Empty();
  m_nHoveredIndex = -1;
  int index = -1;
  HistogramBin bin;
  if (HitTestBin(pt.x, pt.y, index, bin)) {
    m_strCurrent.Format("当前值(%d)，数量:%d 占总数%.2f%%", bin.value, int(bin.count), Percent(bin.count));
    m_nHoveredIndex = index;
    if (display::KeyDown(VK_SHIFT)) {
      m_nRangeEnd = index;
      int first = 0, last = 0;
      if (LivePseudoInfo() && RunBounds(first, last) && first < last) {
        // The preview joins the first bar's low end to the last bar's high end without changing
        // the bins; they change only on release.
        HistogramBin range = m_bins[size_t(first)];
        range.high = m_bins[size_t(last)].high;
        HighlightRange(range);
      }
    }
  }
  Invalidate(FALSE);
  CWnd::OnMouseMove(flags, pt);
}

// The keys held at release decide: Shift with Ctrl deletes the run, Shift alone merges it, and
// otherwise the drag scrolls the chart.
void CHistogramWnd::OnLButtonUp(UINT flags, CPoint pt) {
  const bool shift = display::KeyDown(VK_SHIFT), ctrl = display::KeyDown(VK_CONTROL);
  if (shift && ctrl) {
    DeleteRange();
  } else if (shift) {
    MergeRange();
  } else if (m_ptPress.x >= 0 && m_nBarWidth > 0) {
    // Scrolls by whole bars: dragging 35 pixels to the left with 7-pixel bars raises the offset by
    // 5.
    m_nScrollOffset -= (pt.x - m_ptPress.x) / m_nBarWidth;
    m_nScrollOffset = std::min(m_nScrollOffset, int(m_bins.size()) - 1);
    // Comes after the upper limit, which is -1 when there are no bins.
    m_nScrollOffset = std::max(m_nScrollOffset, 0);
    Invalidate(FALSE);
  }
  // The run ends with each release, so the next one needs a new Shift-press.
  m_nRangeAnchor = m_nRangeEnd = -1;
  CWnd::OnLButtonUp(flags, pt);
}
