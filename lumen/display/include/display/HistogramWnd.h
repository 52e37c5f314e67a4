// CHistogramWnd: the small tool window that shows how often each pixel value occurs inside one
// measured region (an overlay) of an image: one bar per distinct value in percent of all values,
// the most frequent, selected and pointed values as text lines, and the area and perimeter of a
// region grown in the image's pseudo-colour information.
//
// A click on a bar marks the pixels of that value in the image (a Shift drag marks a run of
// bars); releasing with Shift merges the run into one bar, with Shift and Ctrl deletes it; a drag
// without Shift scrolls the bars. The window is a member of a view grid, created on its first
// use, and only hides when closed.
#pragma once

#include <base/CString.h>
#include <base/Geometry.h>
#include <ui/CWnd.h>

#include <vector>

class CDC;
class CDicomImage;
class COptic;
class CPseudoInfo;

// One bar: a pixel value, how many values fell into it, the values it covers and its place in
// window coordinates before scrolling.
struct HistogramBin {
  int value = 0;
  unsigned count = 1;
  CRect bar;
  int low = 0;
  int high = 0;
};

class CHistogramWnd : public CWnd {
 public:
  CHistogramWnd();
  ~CHistogramWnd() override;

  // A copy of the bin last clicked; count 0 when nothing is selected.
  HistogramBin m_selected;
  // What the grid shows the histogram of (none owned; all three NULL when the image has no
  // pseudo-colour information).
  CPseudoInfo* m_pPseudoInfo = nullptr;
  CDicomImage* m_pDicomImage = nullptr;
  COptic* m_pView = nullptr;

  // Starts from the reset state, counts every value in order and lays the bars out. Returns 1.
  int SetHistogramValues(const std::vector<int>& values);
  // Counts one value; the index of its bin.
  int AddHistogramValue(int value);
  // The first bin whose value is not below the value: 0 when it has the value, -1 when its value
  // is larger (index: the place to insert), 1 when there is none (index -1).
  int FindBin(int value, int& index) const;
  int GetBinAt(int index, HistogramBin& bin) const;
  int SetBinAt(int index, const HistogramBin& bin);
  // 1 with the index and a copy of the shown bar holding the point, else 0.
  int HitTestBin(int x, int y, int& index, HistogramBin& bin) const;
  void LayoutBars();
  void ResetHistogram();
  // Marks the bin's value range in the image's pseudo-colour information.
  void HighlightRange(const HistogramBin& bin);
  // The run of bars between the range anchor and the range end (either way round); 1 when done.
  int MergeRange();
  int DeleteRange();

  // Draws the whole window into dc (client coordinates), as a paint shows it.
  void PaintChart(CDC* dc, const CRect& client);

  int GetBinCount() const { return int(m_bins.size()); }
  unsigned GetTotal() const { return m_nTotal; }
  unsigned GetLargestCount() const { return m_nLargest; }
  int GetModeIndex() const { return m_nModeIndex; }
  int GetBarWidth() const { return m_nBarWidth; }
  float GetScaleTop() const { return m_fScaleTop; }
  CRect GetChartRect() const { return m_rcChart; }
  CRect GetLabelRect() const { return m_rcLabel; }
  CRect GetTextRect() const { return m_rcText; }
  CString GetStatusText() const { return m_strStatus; }
  CString GetSelectionText() const { return m_strSelection; }
  CString GetCurrentText() const { return m_strCurrent; }
  // The region line drawn under the texts, "" when there is no grown region.
  CString GetRegionText() const;
  int GetScrollOffset() const { return m_nScrollOffset; }
  int GetLastDrawnIndex() const { return m_nLastDrawn; }
  int GetSelectedIndex() const { return m_nSelectedIndex; }
  int GetHoveredIndex() const { return m_nHoveredIndex; }
  int GetRangeAnchor() const { return m_nRangeAnchor; }
  int GetRangeEnd() const { return m_nRangeEnd; }

 protected:
  void OnPaint() override;
  void OnClose() override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnLButtonDown(UINT flags, CPoint pt) override;
  void OnLButtonUp(UINT flags, CPoint pt) override;
  void OnMouseMove(UINT flags, CPoint pt) override;

 private:
  // The run of bars dragged with Shift as first <= last; false when either end is not a bin.
  bool RunBounds(int& first, int& last) const;
  // The pseudo-colour information while its image is still the one the view shows (an image
  // paged away from may be unloaded); NULL otherwise.
  CPseudoInfo* LivePseudoInfo() const;
  // The bin of the largest count (the first on ties), -1 without bins.
  int FindMode() const;
  double Percent(unsigned count) const { return m_nTotal ? count * 100.0 / m_nTotal : 0.0; }

  std::vector<HistogramBin> m_bins;
  unsigned m_nTotal = 0;
  unsigned m_nLargest = 0;
  int m_nModeIndex = -1;
  int m_nBarWidth = 1;
  CRect m_rcChart, m_rcLabel, m_rcText;
  float m_fScaleTop = 100.0f;
  CString m_strStatus, m_strSelection, m_strCurrent;
  int m_nScrollOffset = 0;
  int m_nLastDrawn = -1;
  int m_nSelectedIndex = -1;
  int m_nHoveredIndex = -1;
  CPoint m_ptPress{-1, -1};
  int m_nRangeAnchor = -1;
  int m_nRangeEnd = -1;
  int m_bBusy = 0;
};
