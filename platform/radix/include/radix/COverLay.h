// Overlays of an image: marks, regions, lines and notes drawn with the mouse over a view, kept in
// image pixels and exchanged as data (between viewers, in view status texts and in the file).
//
// Shapes (what a press starts):
//   1 mark (kind 1), 2 ellipse, 3 rectangle, 14 circle (kind 2, regions), 4 line (kind 4, a
//   length measurement), 5 arrow (kind 3), 6 polygon clicked point by point (kind 2; mode 4 while
//   it is drawn), 7 angle of a line against the image's horizontal (kind 5), 10 free-hand closed
//   curve (kind 2, with mode 5), 13 note (kind 3); 8 picks one overlay, 9 picks and moves
//   overlays (mode 3); 11, 12 and 15 are the view's own tools, not overlays.
//
// Data form: 16-bit little-endian words. An overlay is one record:
//   0x4F4C, record words, kind, shape, id, points, text bytes, label bytes, value bytes,
//   x and y of each point, then the text, mark label and mark value bytes, each padded to a word.
// A set is 0x4D4F, block words, count, then that many records. Lengths must add up exactly.
#pragma once

#include <base/CString.h>
#include <base/Geometry.h>
#include <base/WinTypes.h>

#include <cstdint>
#include <memory>
#include <vector>

class CDC;
class CWnd;
class CDicomImage;
class CImageParam;
class COverLayManager;

enum OverLayKind {
  OVERLAY_MARK = 1,
  OVERLAY_REGION = 2,
  OVERLAY_NOTE = 3,
  OVERLAY_LINE = 4,
  OVERLAY_ANGLE = 5
};

class COverLay {
 public:
  COverLay(int nKind, int nShape);
  virtual ~COverLay();

  int m_nKind;
  int m_nShape;
  int m_nID = 0;                 // position in the manager + 1
  std::vector<CPoint> m_points;  // image pixels
  CString m_strText;             // measurement or note text
  CString m_strMarkLabel;
  CString m_strMarkValue;

  // Serialises this overlay into its own buffer; the length in words (GetDataLength).
  int BuildData();
  int GetDataLength() const { return int(m_data.size()); }
  short* GetData() { return m_data.empty() ? nullptr : m_data.data(); }
  // The mark label and value of one overlay record of nLength words: 1 when read, 0 when the
  // record is not a well-formed mark.
  static int ReadMark(short* pData, int nLength, CString& strLabel, CString& strValue);
  void SetMark(CString strLabel, CString strValue);
  CString GetText() const { return m_strText; }

  // Measurement texts and the pixel value list from the image (pixel spacing, values inside).
  virtual void RefreshStatistics(CDicomImage* pImage);
  // The modality values of the pixels inside a region (or along a line), for the histogram.
  const std::vector<int>& GetPixelValues() const { return m_values; }
  // The pixels inside the overlay within the image: bounds and a mask of bounds' size, row after
  // row. False for overlays without inside (lines, marks, notes).
  bool GetRegion(int nColumns, int nRows, CRect& bounds, std::vector<uint8_t>& mask) const;

  // Distance in client pixels from a client point to the drawn shape.
  double HitDistance(CPoint client, CDicomImage* pImage, const CImageParam& param, const CRect& rect) const;
  void Draw(CDC* pDC, CDicomImage* pImage, const CImageParam& param, const CRect& rect, BOOL bSelected,
            BOOL bShowText) const;
  // Points a finished overlay of the shape needs (at least; polygons and curves take more).
  static int MinPoints(int nShape);
  static int KindOfShape(int nShape);
  // A new overlay of the right class.
  static std::unique_ptr<COverLay> Create(int nKind, int nShape);

  // Appends this overlay's record to a word buffer.
  void AppendRecord(std::vector<int16_t>& out) const;
  // Reads one record at words[0..], at most `available` words; nullptr when it is malformed.
  // `used` gets the record's words.
  static std::unique_ptr<COverLay> ParseRecord(const int16_t* words, size_t available, size_t& used);

 protected:
  std::vector<short> m_data;
  std::vector<int> m_values;
};

class COverLayLine : public COverLay {
 public:
  COverLayLine() : COverLay(OVERLAY_LINE, 4) {}
  // The length as text, "12.5mm" with the image's pixel spacing, "12.5px" without; "" before
  // the line has two points.
  CString GetLength() const { return m_strText; }
  void SwapPoint();
  void RefreshStatistics(CDicomImage* pImage) override;
};

class COverLayManager {
 public:
  explicit COverLayManager(CDicomImage* pImage);
  ~COverLayManager();
  COverLayManager(const COverLayManager&) = delete;
  COverLayManager& operator=(const COverLayManager&) = delete;

  // Serialises every overlay into the manager's buffer; the length in words. The buffer (GetData)
  // holds twice that many bytes.
  int BuildData();
  int GetDataLength() const { return int(m_data.size()); }
  short* GetData() { return m_data.empty() ? nullptr : m_data.data(); }
  // Takes overlays from data of nBytes bytes. nMode below 0: a whole set replacing the present
  // overlays; above 0: one overlay of that kind, replacing the one with its id or added; 0: as
  // the data says. Nothing changes unless the whole buffer is well-formed. The number of
  // overlays taken, 0 when refused.
  int ReadOverLayFromData(const void* pData, int nBytes, int nMode, int nReserved = 0);

  int GetCount() const { return int(m_overlays.size()); }
  COverLay* GetOverLayAtIndex(int i) const;
  COverLay* GetCurrentOverLay() const { return m_pCurrent; }
  void SetCurrentOverLay(COverLay* pOverLay) { m_pCurrent = pOverLay; }
  void Remove(COverLay* pOverLay);
  void RemoveAll();
  // Adds an overlay made elsewhere (ids follow positions); the manager owns it.
  COverLay* Add(std::unique_ptr<COverLay> overlay);

  // 0, 1, 2 drawing; 3 select; 4 a polygon being drawn; 5 free-hand.
  void SetMode(int nMode) { m_nMode = nMode; }
  int GetMode() const { return m_nMode; }
  void SetShape(int nShape) { m_nShape = nShape; }
  int GetShape() const { return m_nShape; }

  void SetMainView(CWnd* pView) { m_pMainView = pView; }
  CWnd* GetMainView() const { return m_pMainView; }
  // The view's parameters; points of the handlers are client points of the parameters' display
  // rectangle.
  void SetImageParam(CImageParam* pParam);
  // Measurement texts brought up to date with the image.
  void UpdateView();
  void SetShowMeasureInfo() { m_bShowMeasure = !m_bShowMeasure; }
  BOOL GetShowMeasureInfo() const { return m_bShowMeasure; }

  // Mouse handlers (the message flags; client point; the view's DC, which
  // gets the overlay being drawn).
  void OnLButtonDown(UINT nFlags, CPoint point, CDC* pDC);
  void OnMouseMove(UINT nFlags, CPoint point, CDC* pDC);
  void OnLButtonUp(UINT nFlags, CPoint point, CDC* pDC);

  // Draws every overlay (and the one being drawn) into a view painted in rect.
  void Draw(CDC* pDC, const CRect& rect, const CImageParam& param);

 private:
  CPoint ToImage(CPoint client) const;
  void Renumber();
  void Finish();

  CDicomImage* m_pImage;
  std::vector<std::unique_ptr<COverLay>> m_overlays;
  std::unique_ptr<COverLay> m_drawing;  // the overlay being drawn
  COverLay* m_pCurrent = nullptr;
  int m_nMode = 0;
  int m_nShape = 9;
  CWnd* m_pMainView = nullptr;
  std::unique_ptr<CImageParam> m_param;
  BOOL m_bShowMeasure = TRUE;
  BOOL m_bDragging = FALSE;
  CPoint m_ptLast;
  std::vector<short> m_data;
};
