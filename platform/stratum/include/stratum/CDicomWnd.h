// CDicomWnd: the window that shows one image (a picture or DICOM file, a picture embedded as
// Base64 text, the first frame of a video file, or a QR / Data Matrix code made from a text) on
// its back colour, fitted into the client area keeping its aspect ratio and centred. It prints
// the same drawing into any DC. DICOM images are drawn by the viewer's imaging library (radix)
// with the image's display state (CDcmImage) and the window's zoom and pan.
//
// As the teaching viewer's image box (CDicomWndView.cpp) it also pans, zooms, magnifies, picks
// values, windows and draws overlays with the mouse, tells its parent what the user does
// (kNoticeMessage, kLinkMessage) and hands every local operation to a subclass for mirroring
// (the On...Operation slots), which replays mirrored ones through the Replay... calls. The mouse
// and keys do these only while operation is enabled (SetEnableOperation, off by default, so a
// report's picture slot keeps its own modes).
#pragma once

#include <base/CString.h>
#include <base/Geometry.h>
#include <ui/CWnd.h>

#include <memory>
#include <vector>

class CDC;
class CDcmImage;
class CImageParam;

// What an image box tells its parent with CDicomWnd::kNoticeMessage (wParam points to it, for the
// time of the call): keys, mouse moves, buttons and the wheel.
struct DicomWndNotice {
  UINT cbSize = sizeof(DicomWndNotice);
  HWND hWnd = nullptr;   // the window that tells (a grid passing it on puts its own here)
  int nImageIndex = -1;  // the box's image index (SetImageIndex)
  UINT nEvent = 0;       // the window message: WM_KEYDOWN, WM_MOUSEMOVE, WM_LBUTTONDOWN, ...
  WPARAM wParam = 0;     // the message's wParam: the key, or the button flags (and wheel delta)
  POINT pt = {0, 0};     // client point of the box
};

// A drag's effect that boxes linked to this one repeat (CDicomWnd::kLinkMessage, wParam points
// to it): code 3 MoveImage (dx, dy), 5 ZoomImage (dx, dy), 10 ChangeWL (type, width, centre).
struct DicomWndLink {
  int nSource = -1;  // image index of the box that was dragged
  int nCode = 0;
  int nValues[3] = {0, 0, 0};
};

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

  // ==== the teaching viewer's image box (CDicomWndView.cpp) ====
  enum : UINT { kNoticeMessage = 1174, kLinkMessage = 1164 };
  enum { kLinkMove = 3, kLinkZoom = 5, kLinkWindowLevel = 10 };
  // What the left button does (SetOpMode); other values are kOpNone, where a drag over a
  // monochrome DICOM image changes its window.
  enum OpMode { kOpNone = 0, kOpValue = 1, kOpPan = 3, kOpMagnifier = 4, kOpZoom = 5 };
  // kOverlayDraw: the left button draws the overlay shape; kOverlayNone: it does not.
  enum OverLayMode { kOverlayDraw = 0, kOverlayNone = 3 };
  enum OverLayShape {
    kShapeNone = 0,
    kShapeRectangle = 1,
    kShapeCircle = 2,
    kShapeFreePen = 3,
    kShapePoint = 4,
    kShapeLine = 5,
    kShapeArrow = 6,
    kShapeAngle = 7,
    kShapeText = 9,
  };
  // ChangeWL: the width, the centre, both moved by the values, or both set.
  enum WINLEVEL_TYPE { kWLWidth = 1, kWLCenter = 2, kWLOffset = 3, kWLBoth = 4 };

  // Takes an image opened elsewhere (a loader's) as the window's own and shows it.
  void TakeImage(std::unique_ptr<CDcmImage> image);
  // The image shown, or null (also while a deferred load waits).
  CDcmImage* GetImage() const { return m_pImage; }
  // TRUE when the file has a video extension (wmv, avi, mpg, asf, mp4).
  BOOL GetIsVideoFile() const;
  int GetOpMode() const { return m_nOpMode; }
  int GetOverLayMode() const { return m_nOverLayMode; }
  int GetOverLayShape() const { return m_nOverLayShape; }
  BOOL GetIsOverlayVisible() const { return m_bOverlayVisible; }
  BOOL GetRPTCheck() const { return m_bRPTCheck; }
  int GetImageIndex() const { return m_nImageIndex; }
  int GetBigMode() const { return m_nBigMode; }
  BOOL GetEnableOperation() const { return m_bEnableOperation; }
  BOOL GetIsActive() const { return m_bActive; }
  BOOL GetIsSelected() const { return m_bSelected; }
  // The zoom (1: fitted) and the picture's offset from the centre in fractions of the client size.
  double GetZoom() const { return m_dZoom; }
  double GetPanX() const { return m_dPanX; }
  double GetPanY() const { return m_dPanY; }

  // The text shown while there is no image ("载入中..." as the grid sets it).
  void SetShowText(const CString& strText);
  // The dictionary file of the text overlays; kept for the owner.
  void SetDictFile(const CString& strFile) { m_strDictFile = strFile; }
  CString GetDictFile() const { return m_strDictFile; }
  // The package tick in the top-right corner: shown, and its state (a click toggles it).
  void ShowRPTCheck(BOOL bShow);
  void SetRPTCheck(BOOL bCheck);
  // The file's path under the picture; the overlays' measurement texts; patient name and ID.
  void ShowFilePath(BOOL bShow);
  void ShowMeasureInfo(BOOL bShow);
  void SetShowPatientInfo(BOOL bShow);
  // The active box is framed yellow, a selected one (the strip's boxes the main grid shows) blue.
  void SetIsActive(BOOL bActive);
  void SetIsSelected(BOOL bSelected);
  void SetImageIndex(int nIndex) { m_nImageIndex = nIndex; }
  // Non-zero: the window is big mode window nBig - 1 of its grid (its operations carry nBig).
  void SetBigMode(int nBig) { m_nBigMode = nBig; }
  // Non-zero: drags that move, zoom or window the image are told to the parent (kLinkMessage).
  void SetSendSynchronize(BOOL bSend) { m_bSendSynchronize = bSend; }
  BOOL GetSendSynchronize() const { return m_bSendSynchronize; }
  // Non-zero: the mouse and keys work the image and the parent is told (kNoticeMessage).
  void SetEnableOperation(BOOL bEnable);
  // The icon drawn where a mirrored pointer is (none: not drawn); the caller keeps it.
  void SetMouseIcon(HICON hIcon) { m_hMouseIcon = hIcon; }

  void SetOpMode(int nMode);
  void SetOverLayMode(int nMode);
  void SetOverLayShape(int nShape);
  // The picture back to fitted and centred.
  void ResetImageSize();
  void InverseImage();
  void RotateRight();
  void RotateLeft();
  // Upside down; ReverseImage mirrors left-right.
  void FlipImage();
  void ReverseImage();
  // Shows or hides the overlays; erases them all.
  void OnDrawVisible();
  void OnOverlayEraseall();
  // Lays the picture out again after the image's rotation changed.
  void RotateImageRect();
  // Moves the picture by a drag of (dx, dy) client pixels; zooms it by one (right and down
  // enlarge: the whole client height doubles the zoom three times).
  void MoveImage(CPoint delta);
  void ZoomImage(CPoint delta);
  // The window of a monochrome DICOM image (nReserved -1).
  void ChangeWL(int nType, int nWidth, int nCenter, int nReserved = -1);

  // ---- mirrored operations, done as the local user did them and not told out again ----
  // A pointer message (WM_LBUTTONDOWN ... WM_MOUSEWHEEL) at fractions of the client size.
  void ReplayPointer(UINT nMsg, UINT nFlags, double fx, double fy, short nDelta = 0);
  // The mirrored pointer entered (hover) or left the box.
  void ReplayHover(BOOL bLeave);
  // The picture's offset from the centre, in fractions of the client size.
  void ReplayMove(double fx, double fy);
  void ReplayWindowLevel(int nType, long nWidth, long nCenter);
  // The image's overlays replaced by a set in the word form (COverLayManager::BuildData); FALSE
  // (nothing changed) for data the form refuses.
  BOOL ReplayOverlay(const BYTE* pData, UINT nBytes);
  // Where the mirrored pointer is drawn; (-1, -1) when it is not.
  CPoint GetRemotePointer() const { return m_ptRemote; }

 protected:
  // ---- local operations for mirroring; the base tells no one ----
  // A pointer message the user made, at fractions of the client size (and the wheel's delta).
  virtual void OnPointerOperation(UINT /*nMsg*/, UINT /*nFlags*/, double /*fx*/, double /*fy*/,
                                  short /*nDelta*/) {}
  // The pointer rested over the box (hover) or left it: the messages' own wParam and lParam.
  virtual void OnHoverOperation(BOOL /*bLeave*/, WPARAM /*wParam*/, LPARAM /*lParam*/) {}
  // The picture moved: its offset from the centre in fractions of the client size.
  virtual void OnMoveOperation(double /*fx*/, double /*fy*/) {}
  // A drag set the window: the type (kWLBoth), width and centre.
  virtual void OnWindowLevelOperation(int /*nType*/, long /*nWidth*/, long /*nCenter*/) {}
  // The overlays changed: the whole set in its word form.
  virtual void OnOverlayOperation(const BYTE* /*pData*/, UINT /*nBytes*/) {}
  // TRUE while a mirrored operation is being done (nothing is told out then).
  BOOL IsReplaying() const { return m_bReplaying; }

  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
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
  void OnRButtonDown(UINT flags, CPoint pt) override;
  BOOL OnMouseWheel(UINT flags, short delta, CPoint pt) override;
  void OnKeyDown(UINT ch, UINT repeat, UINT flags) override;

 private:
  // ---- the image box (CDicomWndView.cpp) ----
  // Input while operation is enabled or a mirrored operation is replayed: TRUE when taken.
  bool ViewInput(UINT msg, UINT flags, CPoint pt, short delta = 0);
  bool ViewChar(UINT ch);
  // Where and how the DICOM image is drawn: the parameters and the rectangle ShowImage gets.
  bool ViewPlacement(const CRect& client, CImageParam& param, CRect& rect) const;
  // The DICOM image in the window's view, the overlays, the tools and the box's decorations.
  void DrawDicomView(CDC* pDC, const CRect& client);
  void DrawDecorations(CDC* pDC, const CRect& client);
  void Notify(UINT msg, WPARAM wParam, CPoint pt);
  void Link(int code, int a, int b, int c);
  void TellOverlays();
  CRect CheckRect() const;
  // The width and centre a window drag of (dx, dy) pixels gives from where it started.
  static void DraggedWindow(double startWidth, double startCenter, CPoint delta, double& width,
                            double& center);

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
  // The image box's state.
  CString m_strFileName;  // the file given to SetImage, kept while it is not (yet) shown
  CString m_strShowText;
  CString m_strDictFile;
  BOOL m_bShowRPTCheck = FALSE;
  BOOL m_bRPTCheck = FALSE;
  BOOL m_bShowFilePath = FALSE;
  BOOL m_bShowMeasureInfo = TRUE;
  BOOL m_bShowPatientInfo = FALSE;
  BOOL m_bActive = FALSE;
  BOOL m_bSelected = FALSE;
  int m_nImageIndex = -1;
  int m_nBigMode = 0;
  BOOL m_bSendSynchronize = FALSE;
  BOOL m_bEnableOperation = FALSE;
  HICON m_hMouseIcon = nullptr;
  int m_nOpMode = kOpNone;
  int m_nOverLayMode = kOverlayNone;
  int m_nOverLayShape = kShapeNone;
  BOOL m_bOverlayVisible = TRUE;
  double m_dZoom = 1, m_dPanX = 0, m_dPanY = 0;
  // A drag of the box: what it does and where it was last.
  enum DragKind { kDragNone, kDragWindow, kDragPan, kDragZoom, kDragMagnifier, kDragValue, kDragOverlay };
  DragKind m_drag = kDragNone;
  CPoint m_ptDragLast;
  CPoint m_ptTool{-1, -1};  // where the magnifier or the value picker shows
  bool m_bTypingNote = false;
  bool m_bReplaying = false;
  bool m_bTracking = false;
  CPoint m_ptRemote{-1, -1};
};
