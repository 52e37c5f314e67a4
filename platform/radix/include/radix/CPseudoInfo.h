// CPseudoInfo: the pseudo-colour information of an image for the histogram window: value ranges
// marked in colour, and regions grown from a point (undone step by step), with their contours,
// areas and perimeters.
//
// Areas count pixels (mm²: pixels x row spacing x column spacing); perimeters count the pixel
// edges between the region and the rest (mm: each edge its side's spacing).
#pragma once

#include <base/CString.h>
#include <base/Geometry.h>
#include <base/WinTypes.h>

#include <cstdint>
#include <vector>

class CDC;
class CDicomImage;
class CImageParam;
class COverLay;

struct CPseudoItem {
  CString strName;
  short nLow = 0, nHigh = 0;
  COLORREF color = 0;
};

class CPseudoInfo {
 public:
  CPseudoInfo() = default;

  // Marked value ranges, drawn in their colour over the image.
  std::vector<CPseudoItem> m_arrItems;

  // Forgets grown regions, contours and the region taken from an overlay.
  void CleanData();
  // Undoes the last region step; above 0 when one was undone.
  int DoBack();
  // The bounds that growing is kept inside (empty: the whole image).
  void ClearRect() { m_rcBound.SetRectEmpty(); }
  CRect GetRect() const { return m_rcBound; }
  // Growing is kept inside the overlay's region from now on; its kind is remembered.
  void SetRegion(COverLay* pOverLay, CDicomImage* pImage);
  int m_nKind = 0;

  // Adds the 4-connected pixels reachable from the image point whose values lie within
  // centre ± tolerance to the grown region (one step). Above 0 when pixels were added.
  int DoRegionGrow(CDicomImage* pImage, CPoint point, int nCenter, int nTolerance);
  // The outlines of the grown region's parts (pixel corners, closed), the largest part first.
  void FindContours();
  const std::vector<std::vector<CPoint>>& GetContours() const { return m_contours; }

  BOOL HasRegion() const;
  int GetArea() const { return m_nArea; }
  double GetAreaMM() const { return m_dAreaMM; }
  int GetMaxPartArea() const { return m_nMaxArea; }
  double GetMaxPartAreaMM() const { return m_dMaxAreaMM; }
  int GetMaxPartPerimeter() const { return m_nMaxPerimeter; }
  double GetMaxPartPerimeterMM() const { return m_dMaxPerimeterMM; }

  // The marked ranges and the grown region's outline over a view drawn in rect.
  void Draw(CDC* pDC, CDicomImage* pImage, const CImageParam& param, const CRect& rect) const;

 private:
  void Measure();

  int m_nColumns = 0, m_nRows = 0;
  double m_dRowSpacing = 0, m_dColumnSpacing = 0;
  // Per pixel: 0 outside, else the step (1..) that added it.
  std::vector<uint16_t> m_region;
  int m_nSteps = 0;
  std::vector<uint8_t> m_allowed;  // from the overlay's region; empty: everywhere
  CRect m_rcBound;
  std::vector<std::vector<CPoint>> m_contours;
  int m_nArea = 0, m_nMaxArea = 0, m_nMaxPerimeter = 0;
  double m_dAreaMM = 0, m_dMaxAreaMM = 0, m_dMaxPerimeterMM = 0;
};
