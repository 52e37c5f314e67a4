// The image window as the teaching viewer's image box: the DICOM image drawn by the viewer's
// imaging library with the image's display state and the window's zoom and pan, the mouse tools
// (window level, pan, zoom, magnifier, value picker, overlays), the notices to the parent, and
// the local operations handed to a subclass for mirroring with their replays.
#include <stratum/CDcmImage.h>
#include <stratum/CDicomWnd.h>

#include <radix/CDicomImage.h>
#include <radix/COverLay.h>
#include <radix/ViewTools.h>

#include <gdi/CDC.h>
#include <gdi/CPen.h>
#include <gdi/Gdi.h>
#include <gdi/Icons.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Raster.h"

namespace {

// ZoomImage holds m_dZoom inside these limits, where 1 is the size that fits the client area.
constexpr double kMinZoom = 0.1, kMaxZoom = 20;
// The magnifying glass: half its side in client pixels, and how much it enlarges.
constexpr int kGlassHalf = 60;
constexpr float kGlassFactor = 2;
constexpr int kCheckSize = 14;
// The overlay data of an empty set: magic, its length in two words, a count of 0.
constexpr int16_t kEmptySet[4] = {0x4D4F, 4, 0, 0};

// The overlay shape of the viewer's library that a box's drawing shape stands for.
int LibraryShape(int shape) {
  switch (shape) {
    case CDicomWnd::kShapeRectangle:
      return 3;
    case CDicomWnd::kShapeCircle:
      return 14;
    case CDicomWnd::kShapeFreePen:
      return 10;
    case CDicomWnd::kShapePoint:
      return 1;
    case CDicomWnd::kShapeLine:
      return 4;
    case CDicomWnd::kShapeArrow:
      return 5;
    case CDicomWnd::kShapeAngle:
      return 7;
    case CDicomWnd::kShapeText:
      return 13;
    default:
      // Zero means no shape. SetOverLayShape uses it to reject unknown values, and ViewInput
      // starts no overlay when it gets it.
      return 0;
  }
}

bool IsMonochrome(CDicomImage* image) { return image && image->GetImageType() == 1; }

void TextLine(CDC* pDC, int x, int y, const CString& text, COLORREF colour) {
  const COLORREF old = pDC->SetTextColor(colour);
  pDC->TextOut(x, y, text);
  pDC->SetTextColor(old);
}

// Fills what of `area` lies outside `inner`.
void FillAround(CDC* pDC, const CRect& area, const CRect& inner, COLORREF colour) {
  // The inner rectangle is first cut to the area, so no strip can reach outside it. For an area of
  // 100 x 100 and a picture from x 20 to 80 at full height, the top and bottom strips are empty
  // and the side strips are 20 wide each.
  CRect middle;
  if (!middle.IntersectRect(&area, &inner)) {
    pDC->FillSolidRect(&area, colour);
    return;
  }
  const CRect parts[4] = {{area.left, area.top, area.right, middle.top},
                          {area.left, middle.bottom, area.right, area.bottom},
                          {area.left, middle.top, middle.left, middle.bottom},
                          {middle.right, middle.top, area.right, middle.bottom}};
  for (const CRect& part : parts)
    if (!part.IsRectEmpty()) pDC->FillSolidRect(&part, colour);
}

void Frame(CDC* pDC, CRect rect, COLORREF colour, int width) {
  // Each pass draws a frame one pixel wide and moves inward, stopping early when the rectangle is
  // used up.
  for (int i = 0; i < width && rect.Width() > 0 && rect.Height() > 0; ++i) {
    pDC->Draw3dRect(&rect, colour, colour);
    rect.DeflateRect(1, 1);
  }
}

}  // namespace

// ============================================================================================
// state
// ============================================================================================

void CDicomWnd::SetShowText(const CString& strText) {
  m_strShowText = strText;
  RepaintIfVisible();
}

void CDicomWnd::ShowRPTCheck(BOOL bShow) {
  // Grids set it again at every layout; only a change repaints.
  if (m_bShowRPTCheck == bShow) return;
  m_bShowRPTCheck = bShow;
  RepaintIfVisible();
}

void CDicomWnd::SetRPTCheck(BOOL bCheck) {
  m_bRPTCheck = bCheck;
  RepaintIfVisible();
}

void CDicomWnd::ShowFilePath(BOOL bShow) {
  m_bShowFilePath = bShow;
  RepaintIfVisible();
}

void CDicomWnd::ShowMeasureInfo(BOOL bShow) {
  m_bShowMeasureInfo = bShow;
  RepaintIfVisible();
}

void CDicomWnd::SetShowPatientInfo(BOOL bShow) {
  m_bShowPatientInfo = bShow;
  RepaintIfVisible();
}

void CDicomWnd::SetIsActive(BOOL bActive) {
  if (m_bActive == bActive) return;
  m_bActive = bActive;
  RepaintIfVisible();
}

void CDicomWnd::SetIsSelected(BOOL bSelected) {
  if (m_bSelected == bSelected) return;
  m_bSelected = bSelected;
  RepaintIfVisible();
}

void CDicomWnd::SetEnableOperation(BOOL bEnable) {
  m_bEnableOperation = bEnable;
  if (!bEnable && m_drag != kDragNone) {
    // The drag is ended before the capture is released, since the release calls OnCaptureChanged
    // straight away. Clearing m_ptTool also takes the magnifier or the value label off the picture
    // at the next paint.
    m_drag = kDragNone;
    m_ptTool = CPoint(-1, -1);
    if (m_hWnd && GetCapture() == this) ::ReleaseCapture();
  }
}

void CDicomWnd::SetOpMode(int nMode) {
  if (nMode != kOpValue && nMode != kOpPan && nMode != kOpMagnifier && nMode != kOpZoom) nMode = kOpNone;
  m_nOpMode = nMode;
  m_ptTool = CPoint(-1, -1);
  RepaintIfVisible();
}

void CDicomWnd::SetOverLayMode(int nMode) {
  m_nOverLayMode = nMode == kOverlayDraw ? kOverlayDraw : kOverlayNone;
}

void CDicomWnd::SetOverLayShape(int nShape) {
  m_nOverLayShape = LibraryShape(nShape) ? nShape : kShapeNone;
  // Choosing a shape ends a note that is being typed. Its overlay was held back until then, so it
  // is handed on now.
  if (m_bTypingNote) {
    m_bTypingNote = false;
    TellOverlays();
  }
}

// ============================================================================================
// operations on the picture
// ============================================================================================

void CDicomWnd::ResetImageSize() {
  // Exactly 1 and 0 matter here: ViewPlacement compares with these values to choose the fitted
  // layout.
  m_dZoom = 1;
  m_dPanX = m_dPanY = 0;
  RepaintIfVisible();
}

void CDicomWnd::InverseImage() {
  if (m_pImage) m_pImage->SetInverse(!m_pImage->GetInverse(), 1);
  RepaintIfVisible();
}

void CDicomWnd::RotateRight() {
  if (m_pImage) m_pImage->SetRotateAngle(m_pImage->GetRotatedAngle() + 90, 1);
  RotateImageRect();
}

void CDicomWnd::RotateLeft() {
  // Three quarter turns to the right end where one turn to the left would, so the angle is only
  // ever added to.
  if (m_pImage) m_pImage->SetRotateAngle(m_pImage->GetRotatedAngle() + 270, 1);
  RotateImageRect();
}

void CDicomWnd::FlipImage() {
  if (m_pImage) m_pImage->SetFlip(!m_pImage->GetFilped());
  RepaintIfVisible();
}

void CDicomWnd::ReverseImage() {
  if (m_pImage) m_pImage->SetReverse(!m_pImage->GetReversed());
  RepaintIfVisible();
}

void CDicomWnd::OnDrawVisible() {
  m_bOverlayVisible = !m_bOverlayVisible;
  RepaintIfVisible();
}

void CDicomWnd::OnOverlayEraseall() {
  CDicomImage* dicom = m_pImage ? m_pImage->GetDicomImage() : nullptr;
  if (!dicom) return;
  m_bTypingNote = false;
  dicom->CreateOverLayManager()->RemoveAll();
  TellOverlays();
  RepaintIfVisible();
}

void CDicomWnd::UpdateOverlayView() {
  if (CDicomImage* dicom = m_pImage ? m_pImage->GetDicomImage() : nullptr)
    dicom->CreateOverLayManager()->UpdateView();
  RepaintIfVisible();
}

// The layout is made at every paint from the image's rotation.
void CDicomWnd::RotateImageRect() { RepaintIfVisible(); }

// The pan is kept as a fraction of the client area, so it holds its place when the window is
// resized and can be replayed in a box of another size. A move of 50 pixels in a window 500 wide
// adds 0.1.
void CDicomWnd::MoveImage(CPoint delta) {
  if (!m_hWnd) return;
  CRect client;
  GetClientRect(&client);
  if (client.IsRectEmpty()) return;
  m_dPanX += double(delta.x) / client.Width();
  m_dPanY += double(delta.y) / client.Height();
  RepaintIfVisible();
}

void CDicomWnd::ZoomImage(CPoint delta) {
  if (!m_hWnd) return;
  CRect client;
  GetClientRect(&client);
  if (client.IsRectEmpty()) return;
  // The drag works as an exponent: in a window 600 high, 200 pixels right or down give 2 to the
  // power 3 * 200 / 600, which doubles the zoom, and the same way back halves it. Many small moves
  // therefore add up to the same zoom as one long one, as long as no limit is reached.
  m_dZoom =
      std::clamp(m_dZoom * std::pow(2.0, 3.0 * (delta.x + delta.y) / client.Height()), kMinZoom, kMaxZoom);
  RepaintIfVisible();
}

// The type tells how the two numbers are read: one new value with the other kept, an offset to
// both, or both as they are. An unknown type, or an image that is not monochrome, changes nothing.
void CDicomWnd::ChangeWL(int nType, int nWidth, int nCenter, int) {
  if (!m_pImage || !IsMonochrome(m_pImage->GetDicomImage())) return;
  const double width = m_pImage->GetWindowWidth(), center = m_pImage->GetWindowCenter();
  switch (nType) {
    case kWLWidth:
      m_pImage->AdjustBoth(nWidth, center, 0);
      break;
    case kWLCenter:
      m_pImage->AdjustBoth(width, nCenter, 0);
      break;
    case kWLOffset:
      m_pImage->AdjustBoth(std::max(1.0, width + nWidth), center + nCenter, 0);
      break;
    case kWLBoth:
      m_pImage->AdjustBoth(nWidth, nCenter, 0);
      break;
    default:
      return;
  }
  RepaintIfVisible();
}

// ============================================================================================
// drawing
// ============================================================================================

bool CDicomWnd::ViewPlacement(const CRect& client, CImageParam& param, CRect& rect) const {
  CDicomImage* dicom = m_pImage ? m_pImage->GetDicomImage() : nullptr;
  if (!dicom || client.IsRectEmpty()) return false;
  param = m_pImage->GetViewParam();
  param.m_nShowOverlay = m_bOverlayVisible ? 1 : 0;
  // After an odd number of quarter turns the rows run across the screen, so width and height
  // change places before the fit is computed.
  const bool turned = param.m_nRotate % 2 == 1;
  const int w = turned ? dicom->GetRows() : dicom->GetColumns();
  const int h = turned ? dicom->GetColumns() : dicom->GetRows();
  if (w <= 0 || h <= 0) return false;
  if (m_dZoom == 1 && m_dPanX == 0 && m_dPanY == 0) {
    // Fitted and centred on the back colour, as every picture of the window is.
    const stratum::FitBox box =
        stratum::FitKeepingAspect(uint32_t(w), uint32_t(h), client.Width(), client.Height());
    rect = CRect(client.left + box.x, client.top + box.y, client.left + box.x + box.w,
                 client.top + box.y + box.h);
    // A scale of 0 marks the fitted layout; DrawDicomView tests for it to choose how to clear the
    // background and whether to draw the marks.
    param.m_fScale = 0;
  } else {
    rect = client;
    // The fit is taken between pixel centres: 1001 columns in a client 501 wide give 500 / 1000 =
    // 0.5. The lower bounds avoid a division by zero for an image one pixel wide and a scale of 0,
    // which would mean the fitted layout.
    const double fit = std::min(double(client.Width() - 1) / std::max(1, w - 1),
                                double(client.Height() - 1) / std::max(1, h - 1));
    param.m_fScale = float(std::max(1e-3, fit * m_dZoom));
    // The centre starts in the middle of the client area and moves by the pan: 500 wide with a pan
    // of 0.1 gives 250 + 50 = 300.
    param.m_nCenterX = client.left + client.Width() / 2 + int(std::lround(m_dPanX * client.Width()));
    param.m_nCenterY = client.top + client.Height() / 2 + int(std::lround(m_dPanY * client.Height()));
  }
  param.m_rcDisplay = rect;
  return true;
}

void CDicomWnd::DrawDicomView(CDC* pDC, const CRect& client) {
  CImageParam param;
  CRect rect;
  if (!ViewPlacement(client, param, rect)) {
    pDC->FillSolidRect(&client, m_crBG);
    return;
  }
  // A fitted picture covers its rectangle whole, so only the bars beside it are filled (a grid
  // repaints many boxes at a time); a zoomed one may leave any part of the client area.
  const bool fitted = param.m_fScale == 0;
  if (fitted)
    FillAround(pDC, client, rect, m_crBG);
  else
    pDC->FillSolidRect(&client, m_crBG);
  CDicomImage* dicom = m_pImage->GetDicomImage();
  // The pixels may have been unloaded to save memory, so the current frame is brought back before
  // it is drawn.
  if (!dicom->IsPixelLoaded()) dicom->PixelReload(dicom->GetCurrentFrame());
  COverLayManager* overlays = dicom->CreateOverLayManager();
  // SetShowMeasureInfo takes no value, so it is called only when the manager's setting differs
  // from the window's.
  if (overlays->GetShowMeasureInfo() != m_bShowMeasureInfo) overlays->SetShowMeasureInfo();
  // Clipped to the client area: a zoomed picture reaches past it.
  const int saved = pDC->SaveDC();
  pDC->IntersectClipRect(&client);
  // In the fitted layout the picture's own rectangle has not been filled yet, so a failed draw
  // must clear it, or the old contents would stay.
  if (!dicom->ShowImage(pDC, &rect, &param) && fitted) pDC->FillSolidRect(&rect, m_crBG);
  // The marks and the cross are placed in thousandths of the upright picture. On a turned,
  // mirrored or zoomed one they would point at the wrong spot, so they are left out.
  const bool plain = param.m_fScale == 0 && param.m_nRotate == 0 && !param.m_nFlip && !param.m_nReverse;
  if (plain) {
    // The report's marks and the position picture's cross, on the fitted picture.
    DrawMarks(pDC, rect);
    // A negative coordinate means that no position has been marked.
    if (m_bShowImgPos && m_pImage->m_nMarkX >= 0 && m_pImage->m_nMarkY >= 0) {
      const int cx = rect.left + int(int64_t(rect.Width()) * m_pImage->m_nMarkX / 1000);
      const int cy = rect.top + int(int64_t(rect.Height()) * m_pImage->m_nMarkY / 1000);
      // The arms are a twentieth of the shorter side: a picture of 400 x 300 gets 15 pixels each
      // way, and small ones keep at least 4.
      const int arm = std::max(4, std::min(rect.Width(), rect.Height()) / 20);
      pDC->FillSolidRect(cx - arm, cy - 1, 2 * arm + 1, 2, RGB(255, 0, 0));
      pDC->FillSolidRect(cx - 1, cy - arm, 2, 2 * arm + 1, RGB(255, 0, 0));
    }
  }
  if (m_ptTool.x >= 0 && m_nOpMode == kOpMagnifier) {
    // The glass is a second drawing of the same image over the first, with parameters derived from
    // the current view, so it follows the zoom and pan.
    CImageParam glass = radix::MagnifierParam(*dicom, param, rect, m_ptTool, kGlassFactor);
    CRect square(m_ptTool.x - kGlassHalf, m_ptTool.y - kGlassHalf, m_ptTool.x + kGlassHalf,
                 m_ptTool.y + kGlassHalf);
    dicom->ShowImage(pDC, &square, &glass);
    square.InflateRect(1, 1);
    pDC->Draw3dRect(&square, RGB(0, 255, 0), RGB(0, 255, 0));
  }
  if (m_ptTool.x >= 0 && m_nOpMode == kOpValue) {
    const CString text = radix::PixelValueText(*dicom, param, rect, m_ptTool);
    const CSize size = pDC->GetTextExtent(text);
    CPoint at(m_ptTool.x + 12, m_ptTool.y + 12);
    // The label sits right of and below the pointer. It is pushed left at the right edge and moved
    // above the pointer at the bottom, but never starts before the client's left or top edge.
    if (at.x + size.cx > client.right) at.x = std::max<LONG>(client.left, client.right - size.cx);
    if (at.y + size.cy > client.bottom) at.y = std::max<LONG>(client.top, m_ptTool.y - 12 - size.cy);
    const int mode = pDC->SetBkMode(TRANSPARENT);
    TextLine(pDC, at.x, at.y, text, RGB(255, 255, 0));
    pDC->SetBkMode(mode);
  }
  // This takes back the clipping as well; the decorations that Draw adds afterwards depend on
  // that.
  pDC->RestoreDC(saved);
}

// Both the drawing and the hit test in ViewInput use this rectangle, so the box that is seen is
// the box that reacts.
CRect CDicomWnd::CheckRect() const {
  CRect client;
  GetClientRect(&client);
  return CRect(client.right - kCheckSize - 4, client.top + 4, client.right - 4, client.top + 4 + kCheckSize);
}

void CDicomWnd::DrawDecorations(CDC* pDC, const CRect& client) {
  const int mode = pDC->SetBkMode(TRANSPARENT);
  const int line = std::max<int>(12, pDC->GetTextExtent("Ag").cy);
  CDicomInfo* info = m_pImage ? m_pImage->GetDicomInfo() : nullptr;
  if (!m_pImage) {
    // Nothing shown yet: the waiting text, or the name of a video whose frames do not read.
    CString text = m_strShowText;
    if (!m_strFileName.IsEmpty() && GetIsVideoFile()) {
      text = m_strFileName;
      const int slash = std::max(text.ReverseFind('\\'), text.ReverseFind('/'));
      // Without a separator the search gives -1, and Mid(0) keeps the whole name.
      text = text.Mid(slash + 1);
    }
    if (!text.IsEmpty()) {
      const CSize size = pDC->GetTextExtent(text);
      TextLine(pDC, client.left + (client.Width() - size.cx) / 2,
               client.top + (client.Height() - size.cy) / 2, text, RGB(192, 192, 192));
    }
  }
  if (info && m_bShowPatientInfo) {
    TextLine(pDC, client.left + 3, client.top + 3, info->m_strPatientName, RGB(255, 255, 255));
    TextLine(pDC, client.left + 3, client.top + 3 + line, info->m_strPatientID, RGB(255, 255, 255));
  }
  if (info && m_bShowInfo) {
    CString text;
    // Room is left for three lines above the bottom margin: with a bottom of 500 and a line height
    // of 16 they start at 449, 465 and 481.
    int y = client.bottom - 3 - 3 * line;
    text.Format("Se:%s Im:%s", info->GetSeriesNo().GetString(), info->GetImgNo().GetString());
    TextLine(pDC, client.left + 3, y, text, RGB(255, 255, 0));
    text.Format("W:%ld L:%ld", std::lround(m_pImage->GetWindowWidth()),
                std::lround(m_pImage->GetWindowCenter()));
    TextLine(pDC, client.left + 3, y + line, text, RGB(255, 255, 0));
    text.Format("Z:%.2f", m_dZoom);
    TextLine(pDC, client.left + 3, y + 2 * line, text, RGB(255, 255, 0));
  }
  if (m_bShowFilePath && !GetDCMFileName().IsEmpty()) {
    const CString path = GetDCMFileName();
    const CSize size = pDC->GetTextExtent(path);
    TextLine(pDC, std::max<int>(client.left + 3, client.right - 3 - size.cx), client.bottom - 3 - line, path,
             RGB(192, 192, 192));
  }
  pDC->SetBkMode(mode);
  if (m_bShowRPTCheck) {
    const CRect box = CheckRect();
    pDC->FillSolidRect(&box, RGB(0, 0, 0));
    pDC->Draw3dRect(&box, RGB(255, 255, 255), RGB(255, 255, 255));
    if (m_bRPTCheck) {
      CPen pen(PS_SOLID, 2, RGB(0, 255, 0));
      CPen* old = pDC->SelectObject(&pen);
      pDC->MoveTo(box.left + 3, box.top + kCheckSize / 2);
      pDC->LineTo(box.left + kCheckSize / 2 - 1, box.bottom - 4);
      pDC->LineTo(box.right - 3, box.top + 3);
      pDC->SelectObject(old);
    }
  }
  if (m_bSelected) Frame(pDC, client, RGB(0, 128, 255), 1);
  // Drawn after the selection frame and twice as wide, so an image that is both selected and
  // active shows only the yellow one.
  if (m_bActive) Frame(pDC, client, RGB(255, 255, 0), 2);
  if (m_hMouseIcon && m_ptRemote.x >= 0 && m_ptRemote.y >= 0)
    ::DrawIcon(pDC->GetSafeHdc(), m_ptRemote.x, m_ptRemote.y, m_hMouseIcon);
}

// ============================================================================================
// input, notices and mirroring
// ============================================================================================

void CDicomWnd::Notify(UINT msg, WPARAM wParam, CPoint pt) {
  CWnd* parent = GetParent();
  if (!parent) return;
  DicomWndNotice notice;
  notice.hWnd = m_hWnd;
  notice.nImageIndex = m_nImageIndex;
  notice.nEvent = msg;
  notice.wParam = wParam;
  notice.pt = pt;
  // SendMessage returns only after the parent has handled the notice, so it can live on the stack.
  // The parent must copy what it wants to keep, and it may destroy this window meanwhile, which
  // ViewInput checks for.
  parent->SendMessage(kNoticeMessage, reinterpret_cast<WPARAM>(&notice), 0);
}

void CDicomWnd::Link(int code, int a, int b, int c) {
  CWnd* parent = GetParent();
  if (!m_bSendSynchronize || !parent) return;
  DicomWndLink link;
  link.nSource = m_nImageIndex;
  link.nCode = code;
  link.nValues[0] = a;
  link.nValues[1] = b;
  link.nValues[2] = c;
  parent->SendMessage(kLinkMessage, reinterpret_cast<WPARAM>(&link), 0);
}

void CDicomWnd::TellOverlays() {
  CDicomImage* dicom = m_pImage ? m_pImage->GetDicomImage() : nullptr;
  // A replayed change is not handed out again, otherwise two mirrored windows would keep answering
  // each other.
  if (m_bReplaying || !dicom) return;
  COverLayManager* overlays = dicom->CreateOverLayManager();
  const int words = overlays->BuildData();
  // BuildData counts 16-bit words, while the receiver wants bytes, hence the doubling.
  OnOverlayOperation(reinterpret_cast<const BYTE*>(overlays->GetData()), UINT(words) * 2);
}

void CDicomWnd::OnRButtonDown(UINT flags, CPoint pt) {
  if (ViewInput(WM_RBUTTONDOWN, flags, pt)) return;
  CWnd::OnRButtonDown(flags, pt);
}

BOOL CDicomWnd::OnMouseWheel(UINT flags, short delta, CPoint pt) {
  // The wheel's point is on the screen.
  ScreenToClient(&pt);
  if (ViewInput(WM_MOUSEWHEEL, flags, pt, delta)) return TRUE;
  return CWnd::OnMouseWheel(flags, delta, pt);
}

void CDicomWnd::OnKeyDown(UINT ch, UINT repeat, UINT flags) {
  // Keys belong to the parent while operations are enabled, except during the typing of a note,
  // when they go to the base class.
  if (m_bEnableOperation && !m_bTypingNote) {
    Notify(WM_KEYDOWN, ch, CPoint(0, 0));
    return;
  }
  CWnd::OnKeyDown(ch, repeat, flags);
}

LRESULT CDicomWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if ((msg == WM_MOUSEHOVER || msg == WM_MOUSELEAVE) && m_bEnableOperation) {
    if (msg == WM_MOUSELEAVE) m_bTracking = false;
    OnHoverOperation(msg == WM_MOUSELEAVE, wParam, lParam);
    return 0;
  }
  return CWnd::WindowProc(msg, wParam, lParam);
}

// Mouse input passes through here first, both real and replayed. The answer true means it is used
// up and the caller must do nothing more; false, given when operations are off and nothing is
// replayed, leaves it to the report's modes.
bool CDicomWnd::ViewInput(UINT msg, UINT flags, CPoint pt, short delta) {
  if (!m_bEnableOperation && !m_bReplaying) return false;
  // The handlers called below may destroy the window and, with auto-delete, this object too. The
  // handle is copied to a local so that the check after each call needs no member.
  const HWND self = m_hWnd;
  CRect client;
  GetClientRect(&client);
  const double fx = client.Width() > 0 ? double(pt.x) / client.Width() : 0;
  const double fy = client.Height() > 0 ? double(pt.y) / client.Height() : 0;
  if (m_bReplaying) {
    // The mirrored pointer is drawn where it is.
    if (m_ptRemote != pt) {
      m_ptRemote = pt;
      if (m_hMouseIcon) RepaintIfVisible();
    }
  } else {
    // The pointer goes out before its effect, so a replay does the two in the same order.
    OnPointerOperation(msg, flags, fx, fy, delta);
    if (!::IsWindow(self)) return true;
    if (msg == WM_MOUSEMOVE && !m_bTracking) {
      TRACKMOUSEEVENT track = {sizeof track, TME_HOVER | TME_LEAVE, m_hWnd, 1};
      // The flag keeps every move from asking for tracking again; WindowProc clears it when the
      // mouse leaves.
      m_bTracking = ::TrackMouseEvent(&track) != FALSE;
    }
  }
  if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN) {
    if (!m_bReplaying) SetFocus();
  }
  Notify(msg, msg == WM_MOUSEWHEEL ? MAKEWPARAM(flags, delta) : WPARAM(flags), pt);
  if (!::IsWindow(self)) return true;

  CDicomImage* dicom = m_pImage ? m_pImage->GetDicomImage() : nullptr;
  COverLayManager* overlays = dicom ? dicom->CreateOverLayManager() : nullptr;
  // The overlay manager has to know the current placement before it gets a mouse point, because
  // zoom, pan or window size may have changed since its last one.
  auto placeOverlays = [&]() {
    CImageParam param;
    CRect rect;
    if (!ViewPlacement(client, param, rect)) return false;
    overlays->SetImageParam(&param);
    return true;
  };
  switch (msg) {
    case WM_LBUTTONDOWN: {
      // The check box lies on top of the picture, so it takes the press before any tool does.
      if (m_bShowRPTCheck && CheckRect().PtInRect(pt)) {
        m_bRPTCheck = !m_bRPTCheck;
        RepaintIfVisible();
        return true;
      }
      if (m_bTypingNote) {
        m_bTypingNote = false;
        TellOverlays();
      }
      if (!dicom) return true;
      const int shape = LibraryShape(m_nOverLayShape);
      // Drawing an overlay wins over the selected tool. With neither, dragging changes the window
      // of a monochrome image, and on a colour image it does nothing.
      if (m_nOverLayMode == kOverlayDraw && shape) {
        if (!placeOverlays()) return true;
        overlays->SetShape(shape);
        overlays->SetMode(0);
        overlays->OnLButtonDown(flags, pt, nullptr);
        m_drag = kDragOverlay;
      } else if (m_nOpMode == kOpPan) {
        m_drag = kDragPan;
      } else if (m_nOpMode == kOpZoom) {
        m_drag = kDragZoom;
      } else if (m_nOpMode == kOpMagnifier) {
        m_drag = kDragMagnifier;
        m_ptTool = pt;
      } else if (m_nOpMode == kOpValue) {
        m_drag = kDragValue;
        m_ptTool = pt;
      } else if (IsMonochrome(dicom)) {
        m_drag = kDragWindow;
        // The start point and values are kept, and each move is computed from them rather than
        // from the last move, so rounding does not build up along the drag.
        m_ptDragStart = pt;
        m_dDragWidth = m_pImage->GetWindowWidth();
        m_dDragCenter = m_pImage->GetWindowCenter();
      }
      m_ptDragLast = pt;
      // Only a real press takes the capture; a replay must not pull the local user's mouse into
      // this window.
      if (m_drag != kDragNone && !m_bReplaying) SetCapture();
      RepaintIfVisible();
      return true;
    }
    case WM_MOUSEMOVE: {
      if (m_drag == kDragNone) return true;
      const CPoint delta(pt.x - m_ptDragLast.x, pt.y - m_ptDragLast.y);
      m_ptDragLast = pt;
      switch (m_drag) {
        case kDragPan:
          MoveImage(delta);
          if (!m_bReplaying) OnMoveOperation(m_dPanX, m_dPanY);
          // The callback just before may have destroyed the window, so the handle is tested before
          // another member is used.
          if (::IsWindow(self)) Link(kLinkMove, delta.x, delta.y, 0);
          break;
        case kDragZoom:
          ZoomImage(delta);
          Link(kLinkZoom, delta.x, delta.y, 0);
          break;
        case kDragWindow: {
          double width = 0, center = 0;
          DraggedWindow(m_dDragWidth, m_dDragCenter, CPoint(pt.x - m_ptDragStart.x, pt.y - m_ptDragStart.y),
                        width, center);
          // The values are rounded before use, so the local image and the receivers of the
          // callback and the link get the same whole numbers.
          const long w = std::lround(width), c = std::lround(center);
          ChangeWL(kWLBoth, int(w), int(c));
          if (!m_bReplaying) OnWindowLevelOperation(kWLBoth, w, c);
          if (::IsWindow(self)) Link(kLinkWindowLevel, kWLBoth, int(w), int(c));
          break;
        }
        case kDragMagnifier:
        case kDragValue:
          m_ptTool = pt;
          RepaintIfVisible();
          break;
        case kDragOverlay:
          if (overlays && placeOverlays()) overlays->OnMouseMove(flags, pt, nullptr);
          RepaintIfVisible();
          break;
        default:
          break;
      }
      return true;
    }
    case WM_LBUTTONUP: {
      const DragKind drag = m_drag;
      // The kind of drag is moved to a local and the member reset before the capture goes, so
      // OnCaptureChanged finds no drag to end.
      m_drag = kDragNone;
      if (!m_bReplaying && GetCapture() == this) ::ReleaseCapture();
      if (drag == kDragOverlay && overlays && placeOverlays()) {
        overlays->OnLButtonUp(flags, pt, nullptr);
        COverLay* made = overlays->GetCurrentOverLay();
        if (m_nOverLayShape == kShapeText && made && made->m_nKind == OVERLAY_NOTE &&
            made->m_strText.IsEmpty()) {
          // The note's text is typed next; it goes out when it is finished.
          m_bTypingNote = true;
          if (!m_bReplaying) SetFocus();
        } else {
          TellOverlays();
        }
      }
      if (drag == kDragMagnifier || drag == kDragValue) m_ptTool = CPoint(-1, -1);
      RepaintIfVisible();
      return true;
    }
    default:
      // Double clicks, the right button and the wheel are the parent's (told above).
      return true;
  }
}

// Takes the typed characters for the note that ViewInput has just placed. False means that no note
// is waiting, and OnChar goes on with the report's text marks.
bool CDicomWnd::ViewChar(UINT ch) {
  if (!m_bTypingNote) return false;
  CDicomImage* dicom = m_pImage ? m_pImage->GetDicomImage() : nullptr;
  COverLay* note = dicom ? dicom->CreateOverLayManager()->GetCurrentOverLay() : nullptr;
  // The note may be gone, for instance after a change of image, so typing ends and the character
  // is passed on.
  if (!note) {
    m_bTypingNote = false;
    return false;
  }
  CString& text = note->m_strText;
  if (ch == '\r') {
    m_bTypingNote = false;
    // A note finished without text would be an invisible overlay, so it is removed before the set
    // is handed on.
    if (text.IsEmpty()) dicom->CreateOverLayManager()->Remove(note);
    TellOverlays();
  } else if (ch == 27) {
    m_bTypingNote = false;
    dicom->CreateOverLayManager()->Remove(note);
    TellOverlays();
  } else if (ch == 8) {
    const int n = text.GetLength();
    // A GBK character is two bytes, its first at 0x81 or above.
    const bool wide = n >= 2 && (unsigned char)text[n - 2] >= 0x81;
    if (n > 0) text = text.Left(n - (wide ? 2 : 1));
  } else if (ch >= 0x20 && ch <= 0xFF && text.GetLength() < 1024) {
    text += (char)ch;
  }
  RepaintIfVisible();
  return true;
}

void CDicomWnd::ReplayPointer(UINT nMsg, UINT nFlags, double fx, double fy, short nDelta) {
  // Values that are not finite are refused, because neither the clamp nor the rounding gives a
  // usable point for them.
  if (!m_hWnd || !std::isfinite(fx) || !std::isfinite(fy)) return;
  CRect client;
  GetClientRect(&client);
  // The fractions are scaled to this window: 0.5 in a client 800 wide becomes x 400, whatever size
  // the sender had. Points outside the client area are allowed, up to four times its size, since a
  // captured drag can leave it.
  const CPoint pt(int(std::lround(std::clamp(fx, -4.0, 4.0) * client.Width())),
                  int(std::lround(std::clamp(fy, -4.0, 4.0) * client.Height())));
  const HWND self = m_hWnd;
  m_bReplaying = true;
  ViewInput(nMsg, nFlags, pt, nDelta);
  // The flag is reset only if the window survived, as the object may have been deleted along with
  // it.
  if (::IsWindow(self)) m_bReplaying = false;
}

void CDicomWnd::ReplayHover(BOOL bLeave) {
  if (!bLeave) return;
  // A negative point means no mirrored pointer, and DrawDecorations then leaves the icon out.
  m_ptRemote = CPoint(-1, -1);
  RepaintIfVisible();
}

void CDicomWnd::ReplayMove(double fx, double fy) {
  if (!std::isfinite(fx) || !std::isfinite(fy)) return;
  // The pan arrives as a final position, not as a step, so replaying it twice does no harm and a
  // lost message is made good by the next one.
  m_dPanX = std::clamp(fx, -4.0, 4.0);
  m_dPanY = std::clamp(fy, -4.0, 4.0);
  RepaintIfVisible();
}

void CDicomWnd::ReplayWindowLevel(int nType, long nWidth, long nCenter) {
  ChangeWL(nType, int(nWidth), int(nCenter));
}

BOOL CDicomWnd::ReplayOverlay(const BYTE* pData, UINT nBytes) {
  CDicomImage* dicom = m_pImage ? m_pImage->GetDicomImage() : nullptr;
  if (!dicom || !pData) return FALSE;
  COverLayManager* overlays = dicom->CreateOverLayManager();
  // A note being typed ends here without being handed on, because the incoming data may replace
  // the overlay it belongs to.
  m_bTypingNote = false;
  // An empty set is well-formed but takes no overlay: ReadOverLayFromData would answer 0.
  if (nBytes == sizeof kEmptySet && std::memcmp(pData, kEmptySet, sizeof kEmptySet) == 0) {
    overlays->RemoveAll();
  } else if (!overlays->ReadOverLayFromData(pData, int(nBytes), -1)) {
    return FALSE;
  }
  RepaintIfVisible();
  return TRUE;
}
