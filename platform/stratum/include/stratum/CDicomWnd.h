// CDicomWnd: the window that shows one image (a picture or DICOM file, a picture embedded as
// Base64 text, or a QR / Data Matrix code made from a text) on its back colour, fitted into the
// client area keeping its aspect ratio and centred. It prints the same drawing into any DC.
#pragma once

#include <base/CString.h>
#include <base/Geometry.h>
#include <ui/CWnd.h>

#include <memory>
#include <vector>

class CDC;
class CDcmImage;

class CDicomWnd : public CWnd {
 public:
  CDicomWnd();
  // Destroys the window; images the window loaded itself are freed, images handed in are not.
  ~CDicomWnd() override;

  // Non-zero: the object deletes itself once its window is destroyed (objects made with new and
  // left to their window). Off by default. A creation that fails leaves the object to its caller.
  BOOL m_bAutoDelete = FALSE;

  // The window is made with CWnd::Create (a null class name is fine), which comes here.
  using CWnd::CreateEx;
  BOOL CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y, int width,
                int height, HWND parent, HMENU idOrMenu, LPVOID param = nullptr) override;

  // Loads what strText names and shows it; returns non-zero when an image was loaded, 0 (and no
  // image shown) otherwise.
  //  - nMode 0 or 1: strText is the path of a picture or DICOM file;
  //  - nMode 2: strText is a picture file encoded in Base64, or else the path of a file;
  //  - nMode 3: strText is the content of a code drawn as SetQRCodeMode says.
  int SetImage(CString strText, int nMode);
  // Shows pImage, which stays the caller's (it must outlive its use here); null shows nothing.
  void SetImage(CDcmImage* pImage);

  // The code of nMode 3: 0 QR code at its own size, 1 QR code scaled to the window, 2 Data Matrix
  // at its own size, 3 Data Matrix scaled to the window. A code already shown is made again.
  void SetQRCodeMode(int nMode);
  int GetQRCodeMode() const { return m_nQRCodeMode; }
  // Draws the image's position mark (CDcmImage::m_nMarkX/m_nMarkY) over it.
  void SetShowImgPos(BOOL bShow);
  // The menu shown where the right mouse button is released over the window, its commands sent to
  // hTarget (the window itself when null); a null menu shows none. The menu stays the caller's.
  void SetPopupMenu(HMENU hMenu, HWND hTarget);
  HMENU GetPopupMenu() const { return m_hPopupMenu; }
  // The colour around the image (and of the whole window without one).
  void SetBGColor(COLORREF cr);
  COLORREF GetBGColor() const { return m_crBG; }
  // Writes the image's size and file name over its top-left corner; repaints when visible.
  void ShowImageInfo(BOOL bShow);
  // When the window is shown or hidden it sends nMsg to pWnd, wParam this window, lParam pWnd
  // (also when the window is destroyed while visible, but not while the object is deleted).
  // nMsg 0 or a null pWnd stops the notices.
  void SetNotifyShowWindow(UINT nMsg, CWnd* pWnd);

  // Process-wide switches of the report program. With SetNeedUnloadPixel(1) a window releases
  // the pixels of an image it stops showing (they are read again when it is shown next);
  // 0, the default, keeps them. SetScrivoMode only records the mode.
  static void SetNeedUnloadPixel(int bNeed);
  static int GetNeedUnloadPixel();
  static void SetScrivoMode(int bMode);
  static int GetScrivoMode();

  // The image shown, or null when none.
  CDcmImage* GetDCMImage() const { return m_pImage; }
  // The file of the image shown; empty without one or for images not read from a file.
  CString GetDCMFileName() const;
  // Lays the image out again for the window's current size and repaints it.
  void UpdateOverlayView();
  // Draws the image (on the back colour) into rect of pDC; fScale multiplies the own size of
  // codes shown at their own size. FALSE when there is no image or pDC is null.
  BOOL PrintDoc(CDC* pDC, CRect rect, float fScale);

  // The size in pixels of one code module at its own size.
  static constexpr int kCodeModulePixels = 4;

  // ---- the report's picture slots (CDicomWndModes.cpp) ----
  // Fast mouse mode: a left-button drag over a monochrome DICOM image changes its window
  // (right: wider, down: higher centre), as the image itself keeps it (AdjustBoth). Off by default.
  void SetMouseFastMode(BOOL bFast);
  BOOL GetMouseFastMode() const { return m_bFastMouse; }
  // Operation mode: 0 the mouse only selects; the drawing modes draw overlay marks with the left
  // button (line, arrow and ellipse by a drag, a polyline by clicks ended by a double-click, a
  // text placed by a click and typed, Enter ends it). Any other value is 0. A change ends what
  // is being drawn.
  enum { kOperateNone = 0, kOperateLine, kOperateArrow, kOperateEllipse, kOperatePoly, kOperateText };
  void SetOperateMode(int nMode);
  int GetOperateMode() const { return m_nOperateMode; }
  // The colour of the marks drawn from now on.
  void SetColorValue(COLORREF cr) { m_crMark = cr; }
  COLORREF GetColorValue() const { return m_crMark; }
  // The slot's position picture and note, linked by the report; the window does not own them.
  void SetImgPosWnd(CDicomWnd* pWnd) { m_pImgPosWnd = pWnd; }
  CDicomWnd* GetImgPosWnd() const { return m_pImgPosWnd; }
  void SetImgNoteWnd(CWnd* pWnd) { m_pImgNoteWnd = pWnd; }
  CWnd* GetImgNoteWnd() const { return m_pImgNoteWnd; }
  // Ends any drag or drawing in progress and lays the image out again.
  void ResetDrawRect();
  // The overlay marks with their sizes drawn as text beside them (lengths in image pixels).
  void SetShowMeasure(BOOL bShow);
  BOOL GetShowMeasure() const { return m_bShowMeasure; }
  // The rectangle the image takes in the client area (fitted and centred); empty without one.
  CRect GetImageRect() const;

  // Commands of the window's own popup menu (the mammography program's drawing items): the
  // drawing modes, removing the last mark, removing all marks.
  enum {
    ID_DRAW_LINE = 2200,
    ID_DRAW_ARROW = 2201,
    ID_DRAW_TEXT = 2203,
    ID_DRAW_CLEAR = 2204,
    ID_DRAW_CLEAR_ALL = 2205,
    ID_DRAW_ELLIPSE = 2207,
    ID_DRAW_POLY = 2208,
  };
  // Sent to the parent (wParam this window) after the overlay marks of the image changed.
  static constexpr UINT WM_DICOMWND_OVERLAY_CHANGED = 0x0400 + 0x2210;

 protected:
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnWindowPosChanged(WINDOWPOS* pos) override;
  void OnRButtonUp(UINT flags, CPoint pt) override;
  void PostNcDestroy() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnLButtonDown(UINT flags, CPoint pt) override;
  void OnLButtonUp(UINT flags, CPoint pt) override;
  void OnLButtonDblClk(UINT flags, CPoint pt) override;
  void OnMouseMove(UINT flags, CPoint pt) override;
  void OnChar(UINT ch, UINT repeat, UINT flags) override;
  void OnCaptureChanged(CWnd* wnd) override;

 private:
  void ClearImage();
  bool MakeCodeImage();
  void RepaintIfVisible();
  // Draws into rect: back colour, image, mark; codes at their own size are scaled by scale.
  bool Draw(CDC* pDC, const CRect& rect, double scale, bool withInfo);
  // The overlay marks of the image (and the one being drawn) over the image's rectangle.
  void DrawMarks(CDC* pDC, const CRect& imageRect);
  // A client point as thousandths of the image; false outside the image.
  bool ToImage(CPoint pt, POINT& out) const;
  void FinishMark();
  void ChangeOverlay();

  std::unique_ptr<CDcmImage> m_ownImage;  // the image this window loaded, if any
  CDcmImage* m_pImage = nullptr;          // the image shown (own or handed in)
  CString m_strCodeText;                  // content of the code shown (mode 3)
  bool m_bCode = false;
  int m_nQRCodeMode = 0;
  BOOL m_bShowImgPos = FALSE;
  BOOL m_bShowInfo = FALSE;
  COLORREF m_crBG = RGB(255, 255, 255);
  HMENU m_hPopupMenu = nullptr;
  HWND m_hPopupTarget = nullptr;
  UINT m_nNotifyMsg = 0;
  CWnd* m_pNotifyWnd = nullptr;
  HWND m_hNotifyWnd = nullptr;  // to check that m_pNotifyWnd still has its window
  bool m_bCreating = false;     // inside CreateEx: a window destroyed now does not delete the object
  // The picture slot's modes.
  BOOL m_bFastMouse = FALSE;
  int m_nOperateMode = kOperateNone;
  COLORREF m_crMark = RGB(255, 255, 255);
  CDicomWnd* m_pImgPosWnd = nullptr;
  CWnd* m_pImgNoteWnd = nullptr;
  BOOL m_bShowMeasure = FALSE;
  // A drag or a mark in progress: its kind, points (image thousandths) and text.
  int m_nDrawing = kOperateNone;
  std::vector<POINT> m_drawPoints;
  CString m_strDrawText;
  CPoint m_ptDragStart;
  double m_dDragWidth = 0, m_dDragCenter = 0;
  bool m_bWindowDrag = false;
};
