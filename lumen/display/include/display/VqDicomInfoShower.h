// CVqDicomInfoShower: the corner texts of one image as a maker filled them, drawn over the image.
// Positions are expressions over the drawing rectangle and the previous text; with a design size
// the texts are laid out in design units and scaled to the view (within the zoom limit). Each
// drawn text remembers where it landed, so that a click or hover can be matched to it.
#pragma once

#include <base/Array.h>
#include <base/CString.h>
#include <base/Geometry.h>
#include <base/WinTypes.h>

#include <vector>

class CDC;
class CFont;

class CVqDicomInfoShowItem {
 public:
  CVqDicomInfoShowItem() = default;
  virtual ~CVqDicomInfoShowItem() = default;

  CString m_strValue;
  CString m_strFontName = "Times New Roman";
  int m_nFontSize = 14;
  int m_nDrawFormat = 0;  // 0: TextOut at the position; else DrawText into the text rectangle
  void* m_pFont = nullptr;  // CVqDicomInfoShower::stFontInfo, not owned
  COLORREF m_clrText = RGB(255, 255, 255);
  CString m_strPosX, m_strPosY;
  int m_nX = 0, m_nY = 0;
  RECT m_rcText{0, 0, 0, 0};
  RECT m_rcClick{0, 0, 0, 0};
  CString m_strOnClickFun, m_strOnClickTip;
};

class CVqDicomInfoShower {
 public:
  struct stFontInfo {
    CFont* pFont = nullptr;
    CString strName;
    int nHeight = 0;
  };

  CVqDicomInfoShower() = default;
  virtual ~CVqDicomInfoShower();
  CVqDicomInfoShower(const CVqDicomInfoShower&) = delete;
  CVqDicomInfoShower& operator=(const CVqDicomInfoShower&) = delete;

  virtual CString GetDicomValue(int group, int element);
  // The last substitutions at draw time (window values, orientation letters); the base keeps it.
  virtual CString ToRealValue(CString value, const void* data);

  void RemoveAllItem();
  stFontInfo* GetFontInfo(stFontInfo* wanted);
  int AddShowItem(CVqDicomInfoShowItem* item);
  int AddClickItem(CVqDicomInfoShowItem* item);
  void ShowInfo(CDC* dc, const CRect* rect, const void* data);
  int GetClickItem(CPoint point, CRect& rect, CString& fun, CString& tip);
  void SetDesign(int width, int height, float zoomLimit) {
    m_nDesignWidth = width;
    m_nDesignHeight = height;
    m_fZoomLimit = zoomLimit;
  }
  int GetDesignWidth() const { return m_nDesignWidth; }
  int GetDesignHeight() const { return m_nDesignHeight; }
  float GetZoomLimit() const { return m_fZoomLimit; }
  int GetShowItemCount() const { return int(m_items.size()); }
  CVqDicomInfoShowItem* GetShowItem(int index) const {
    return index >= 0 && index < int(m_items.size()) ? m_items[size_t(index)] : nullptr;
  }
  // How many position expressions the layouts evaluated so far (a relayout costs two per item).
  int GetLayoutCount() const { return m_nLayouts; }

  // A position expression with the names replaced and evaluated, truncated toward zero.
  static int EvalPosition(CString expression, const RECT& r, int tw, int th, const RECT* previous);

 private:
  std::vector<CVqDicomInfoShowItem*> m_items;
  std::vector<CVqDicomInfoShowItem*> m_clickItems;
  std::vector<stFontInfo*> m_fonts;
  int m_nDesignWidth = 0, m_nDesignHeight = 0;
  float m_fZoomLimit = 0;
  RECT m_rcLast{0, 0, 0, 0};
  int m_nLayouts = 0;
};
