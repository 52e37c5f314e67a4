// COptic: image, series and parameters of a view, its paint and its timers.
#include <display/CornerTexts.h>
#include <display/Optic.h>
#include <display/OpticFrame.h>

#include <gdi/Gdi.h>
#include <radix/CDicomImage.h>
#include <store/StoreImage.h>
#include <store/StoreSeries.h>
#include <store/StoreStudy.h>
#include <base/Clock.h>
#include <base/Memory.h>
#include <ui/CClientDC.h>
#include <ui/CPaintDC.h>
#include <ui/MessageLoop.h>
#include <ui/Ui.h>
#include <xml/XML_PARSER.h>

#include <cstdio>

#include "Profile.h"

using lumen::XML_PARSER;

// Shared by all views. When 0, painting hides the image information, overlay and ruler on a copy
// of the parameters, so each view's own switches survive.
int COptic::m_bShowDicomOverlayInfo = 1;
int COptic::m_nOpShowMTAdd = 0;
// Called twice per thumbnail: first without a DC to learn the size, then with one to draw.
COptic::THUMBNAIL_PAINTER COptic::s_thumbnailPainter = &COptic::PaintStoreThumbnail;
// Negative means not determined, which IsWow64 reports as 0.
int COptic::s_nWow64 = -1;

namespace {

// An image whose m_nValid differs from this is treated as dead: it is not shown and its parameters
// are not reset.
const int kValid = 12345678;
// The image is being deleted: views forget it (the study store raises it from its destructor).
const int kEventImageDeleted = 12;

// Opens and closes the log for each line, so the text is on file at once; if the file cannot be
// opened the line is dropped.
void TraceLine(const char* text) {
  if (FILE* f = fopen("thread.log", "a+")) {
    fputs(text, f);
    fclose(f);
  }
}

// Returns 0 when the query fails, which SetStoreSeries reads as no memory pressure.
unsigned long WorkingSetMiB() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return (unsigned long)(counters.WorkingSetSize / (1024 * 1024));
}

// A text in the DC's current font, transparent, colours restored after.
void PlainText(CDC* dc, const CString& text, CRect rect, UINT format, COLORREF colour) {
  int oldMode = dc->SetBkMode(TRANSPARENT);
  COLORREF oldColour = dc->SetTextColor(colour);
  dc->DrawText(text, &rect, format);
  dc->SetTextColor(oldColour);
  dc->SetBkMode(oldMode);
}

CString Number(int n) {
  CString text;
  text.Format("%d", n);
  return text;
}

bool HasValidMarker(CStoreImage* image) { return image && image->m_nValid == kValid; }

}  // namespace

COptic::COptic() {
  m_player.SetCallback(&COptic::OnPlayerCtrl, this);
  display::InstallCornerTexts();
}

// The watched images hold a pointer to this view, so each must drop it before the view goes.
// Images deleted earlier have already left the set through Forget.
COptic::~COptic() {
  for (CStoreImage* image : m_watched) image->DelViewerFun(this);
  m_watched.clear();
  ClearLastOperation();
  if (GetSafeHwnd()) DestroyWindow();
}

void COptic::PostNcDestroy() { CWnd::PostNcDestroy(); }

// Registers once per image. An image stays watched after the view moves on to another, until it is
// deleted or the view is destroyed.
void COptic::Watch(CStoreImage* image) {
  if (!image || m_watched.count(image)) return;
  image->AddViewerFun(this, &COptic::OnImageChange);
  m_watched.insert(image);
}

// Runs while the image is being destroyed, so it only drops pointers and does not call the image.
void COptic::Forget(CStoreImage* image) {
  m_watched.erase(image);
  if (m_pStoreImage == image) m_pStoreImage = nullptr;
  if (m_pParkedImage == image) m_pParkedImage = nullptr;
}

// ============================================================================================
// image, series, index
// ============================================================================================

CStoreImage* COptic::SetStoreImage(CStoreImage* image) {
  // Kept for the return value and for the unload at the end; it is valid to use there because a
  // deleted image would have been cleared by Forget.
  CStoreImage* previous = m_pStoreImage;
  if (GetSafeHwnd()) KillTimer(1);
  // Only an image that is alive is shown: deleted images have told this view (OnImageChange).
  if (image && image->m_nValid != kValid) image = nullptr;
  m_pStoreImage = image;
  Watch(image);
  // Retry count, failure mark and window reset belong to one image, so they start over only when
  // the image really changes.
  if (image != previous) {
    if (!image && !m_strTimerText.IsEmpty()) SetTimerText("", -1);
    m_nRetry = 0;
    m_bFailed = 0;
    m_bResetWLDone = 0;
    if (!GetShowSeriesPlay()) DoStopPlay();
    if (image) {
      if (!IsWow64()) {
        m_bDecodeHere = 1;
      } else {
        CStoreStudy* study = image->GetMyStoreStudy();
        int thumbWidth = study ? study->GetThumbnailWidth() : -1;
        // When IsWow64 reports 1, a multi-frame image with a thumbnail is not decoded in this
        // view; painting then shows the thumbnail and a tip.
        m_bDecodeHere = (thumbWidth < 1 || image->GetNumberOfFrames() == 1) ? 1 : 0;
      }
    }
    CheckShowRect();
    if (GetSafeHwnd()) Invalidate(TRUE);
  }
  // While the player steps at a speed above 1, the image just left is unloaded so that fast play
  // does not pile up decoded frames.
  if (previous && previous != image && m_player.IsVisible() && m_player.m_nSpeed > 1 && m_player.m_bStepped) {
    previous->ImageUnload();
    m_player.m_bStepped = 0;
  }
  return previous;
}

CStoreSeries* COptic::SetStoreSeries(CStoreSeries* series) {
  CStoreSeries* previous = m_pStoreSeries;
  // Leaving a series frees its pixels only outside preview, for a series without an axis name, and
  // when the process uses more than 1280 MiB. The memory query comes last, so it is made only if
  // the other tests pass.
  if (m_nPreviewState == 0 && previous && previous != series && previous->GetAxisName().IsEmpty() &&
      WorkingSetMiB() > 1280) {
    for (int i = 0; i < previous->GetImageCount(); ++i)
      if (CStoreImage* image = previous->GetImageAt(i)) image->PixelUnload(0);
  }
  m_pStoreSeries = series;
  return previous;
}

// Clamps the index to the series: with 20 images, 25 becomes 19 and -3 becomes 0. An empty or
// absent series gives no image and index -1. In view mode 0 the call changes nothing.
int COptic::SetShowImageIndex(int index) {
  int previous = m_nShowImageIndex;
  if (m_nViewMode == 0) return previous;
  if (m_pStoreSeries) {
    int count = m_pStoreSeries->GetImageCount();
    if (index > count - 1) index = count - 1;
    if (index < 0) index = 0;
    SetStoreImage(count > 0 ? m_pStoreSeries->GetImageAt(index) : nullptr);
    m_nShowImageIndex = count > 0 ? index : -1;
    if (count > 0 && m_nPreviewState == 0 && m_bDecodeHere) {
      CStoreSeries* series = m_pStoreSeries;
      // The lambda captures the series pointer and not the view, so a later SetStoreSeries does
      // not alter which series it reads.
      m_readAhead.Follow(series, index, index, count, [series](int i) { return series->GetImageAt(i); });
    }
  } else {
    SetStoreImage(nullptr);
    m_nShowImageIndex = -1;
  }
  if (GetSafeHwnd()) Invalidate(TRUE);
  // The frame's grid slot keeps its own copy of the position, which must follow the index shown
  // here.
  if (m_pMyViewSeries)
    static_cast<COpticFrame::CViewSeries*>(m_pMyViewSeries)->nStartImage = m_nShowImageIndex;
  return previous;
}

// Returns null when this view does not decode, even if the image itself is loaded; callers must
// expect that.
CDicomImage* COptic::GetDicomImage(int openNow) {
  if (!m_bDecodeHere || !m_pStoreImage) return nullptr;
  return m_pStoreImage->GetDicomImage(openNow, m_nPreviewState == 0 ? 1 : 0);
}

// Returns null without a decoded image. An overlay manager is made only when create is set, so
// plain queries do not add one.
COverLayManager* COptic::GetOverLayManager(int create) {
  CDicomImage* image = GetDicomImage(0);
  if (!image) return nullptr;
  COverLayManager* manager = image->GetOverLayManager();
  if (!manager && create) manager = image->CreateOverLayManager();
  return manager;
}

// Static, because images call it with the view as an argument. Event 10 takes the shown image away
// and parks it, event 11 brings the same image back, and in between the view behaves as if it had
// none.
int COptic::OnImageChange(int event, void* image, CWnd* wnd) {
  COptic* view = static_cast<COptic*>(wnd);
  if (!view) return 0;
  CStoreImage* img = static_cast<CStoreImage*>(image);
  if (event == 10 && img == view->m_pStoreImage) {
    view->m_pParkedImage = img;
    view->m_pStoreImage = nullptr;
  } else if (event == 11 && img == view->m_pParkedImage) {
    view->m_pStoreImage = img;
    view->m_pParkedImage = nullptr;
  } else if (event == kEventImageDeleted) {
    view->Forget(img);
  }
  return 0;
}

// ============================================================================================
// display parameters
// ============================================================================================

void COptic::FitToRect(CImageParam* param, const CRect& rect, int rows, int columns) {
  param->m_nCenterX = (rect.left + rect.right) / 2;
  param->m_nCenterY = (rect.top + rect.bottom) / 2;
  // The smaller of the two scales is used so the whole image fits. A 512 x 512 image in a
  // rectangle 1022 wide and 511 high has 2.0 by width and 1.0 by height, and gets 1.0. A single
  // row or column skips the division by zero.
  double byHeight = rows > 1 ? double(rect.Height()) / (rows - 1) : double(rect.Height());
  double byWidth = columns > 1 ? double(rect.Width()) / (columns - 1) : double(rect.Width());
  param->m_fScale = float(byHeight <= byWidth ? byHeight : byWidth);
}

// Initialises the parameters on first use. They can still be uninitialised on return if the image
// is not decoded yet.
CImageParam* COptic::GetImageParam(int) {
  if (m_pImageParam && !m_pImageParam->m_bInitialized) ResetImageParam(nullptr);
  return m_pImageParam;
}

CImageParam* COptic::SetImageParam(CImageParam* param) {
  CImageParam* previous = m_pImageParam;
  if (param != previous) {
    m_pImageParam = param;
    m_bResetWLDone = 0;
    COpticFrame* frame = GetFrame();
    // For these two frame targets, new parameters are refitted to this view at once and its size
    // reset is allowed to run again.
    if (m_nPreviewState == 0 && frame && (frame->GetOpTarget() == 1 || frame->GetOpTarget() == 3)) {
      m_bResetSizeDone = 0;
      if (m_pImageParam) {
        ResetImageParamToView();
        SetIsResetWL(0);
        if (GetSafeHwnd()) SetTimer(1, 200, nullptr);
      }
    }
  }
  if (m_pImageParam && !m_pImageParam->m_bInitialized) {
    ResetImageParamToView();
    if (!m_pStoreImage) m_bResetPending = 1;
    // Setting timer 1 again replaces a running one, so the 80 ms here overrides the 200 ms set
    // above.
    if (GetSafeHwnd()) SetTimer(1, 80, nullptr);
    if (m_nPreviewState) m_pImageParam->m_nInterpolate = 0;
  }
  return previous;
}

namespace {

void DefaultSwitches(CImageParam* p) {
  p->m_nShowDicomInfo = 1;
  p->m_nShowRuler = 1;
  p->m_nShowOverlay = 1;
  p->m_nInverse = 0;
  p->m_nFlip = 0;
  p->m_nReverse = 0;
  p->m_nRotate = 0;
}

// In window mode 1 these values are offsets to the image's own window, so zeros show the image
// with that window.
void ClearWindow(CImageParam* p) {
  p->m_nWindowCenter = 0;
  p->m_nWindowWidth = 0;
  p->m_nOffsetCenter = 0;
  p->m_nOffsetWidth = 0;
  p->m_fOffsetScale = 0;
}

// Must run after DefaultSwitches, which would overwrite both settings. PT images are shown
// inverted and MG images without a ruler.
void ModalityRules(CImageParam* p, CDicomImage* image) {
  CString modality = image->GetDicomInfo()->m_strModality;
  if (modality == "PT") p->m_nInverse = 1;
  if (modality == "MG") p->m_nShowRuler = 0;
}

}  // namespace

// With a rectangle, the fit and orientation are redone on each call; the switches and window are
// set only while the parameters are uninitialised, so a user's window survives a resize. Without a
// rectangle, initialised parameters keep all but their window mode.
void COptic::ResetImageParam(CRect* rect) {
  CImageParam* p = m_pImageParam;
  if (!p) return;
  p->m_nWindowMode = 1;
  if (!m_pStoreImage) {
    if (!p->m_bInitialized) {
      DefaultSwitches(p);
      ClearWindow(p);
      p->m_bInitialized = TRUE;
      // The parameters count as initialised although no image was there to fit; this flag makes
      // PaintPicture repeat the reset once one is decoded.
      m_bResetPending = 1;
    }
    return;
  }
  if (!HasValidMarker(m_pStoreImage)) {
    char line[96];
    snprintf(line, sizeof line, "COptic::ResetImageParam(pRect=%d)\r\n",
             int(reinterpret_cast<intptr_t>(rect)));
    TraceLine(line);
    return;
  }
  CDicomImage* image =
      m_bDecodeHere ? m_pStoreImage->GetDicomImage(0, m_nPreviewState == 0 ? 1 : 0) : nullptr;
  if (!image) {
    if (!p->m_bInitialized) m_bResetPending = 1;
    return;
  }
  if (rect) {
    FitToRect(p, *rect, image->GetRows(), image->GetColumns());
    p->m_nInverse = p->m_nFlip = p->m_nReverse = p->m_nRotate = 0;
    p->m_rcDisplay = *rect;
    ModalityRules(p, image);
  }
  if (p->m_bInitialized) return;
  DefaultSwitches(p);
  ClearWindow(p);
  if (!rect) FitToRect(p, GetDisplayRect(), image->GetRows(), image->GetColumns());
  p->m_bInitialized = TRUE;
  m_bResetPending = 0;
  // Needed a second time, because DefaultSwitches has just undone the call above.
  ModalityRules(p, image);
}

void COptic::ResetImageParamToView() {
  CRect rect = GetDisplayRect();
  ResetImageParam(&rect);
}

void COptic::ResetImageParamToPreView() {
  // State 1 means the preview still waits for its image, and PaintPicture calls again while it
  // lasts. State 2 means the window has been taken from the decoded image.
  m_nPreviewState = 1;
  if (!m_bDecodeHere || !m_pImageParam) return;
  CImageParam* p = m_pImageParam;
  p->m_nShowDicomInfo = p->m_nShowRuler = p->m_nShowLocalizer = p->m_nShowOverlay = 0;
  if (CDicomImage* image = GetDicomImage(0)) {
    m_nPreviewState = 2;
    p->m_nWindowCenter = int(image->GetWindowCenter());
    p->m_nWindowWidth = int(image->GetWindowWidth());
  }
}

// Refits only if the display rectangle has changed, since a fit overwrites the centre and scale
// the user may have set.
void COptic::CheckShowRect() {
  if (!m_pImageParam || !m_pStoreImage || !m_bDecodeHere) return;
  CDicomImage* image = GetDicomImage(0);
  if (!image || !image->GetCurrentDcmPixels()) return;
  CRect rect = GetDisplayRect();
  if (rect != m_pImageParam->m_rcDisplay) {
    FitToRect(m_pImageParam, rect, image->GetRows(), image->GetColumns());
    m_pImageParam->m_rcDisplay = rect;
  }
}

// Common gate of the two resets below. The trace text names the caller in the log when the image's
// marker is wrong.
CDicomImage* COptic::ImageToReset(const char* trace) {
  if (!m_pImageParam || !m_pStoreImage) return nullptr;
  if (!HasValidMarker(m_pStoreImage)) {
    TraceLine(trace);
    return nullptr;
  }
  return GetDicomImage(0);
}

// Works once until SetStoreImage or SetImageParam clears the flag. The flag is set only after an
// image was available, so an early call is repeated by a later paint.
void COptic::ResetImageWL() {
  if (m_bResetWLDone) return;
  CDicomImage* image = ImageToReset("COptic::ResetImageWL()\r\n");
  if (!image) return;
  CImageParam* p = m_pImageParam;
  // Mode 1 stores offsets, so zero is the image's own window; the other modes store absolute
  // values, which must be read from the image.
  if (p->m_nWindowMode == 1) {
    p->m_nWindowCenter = p->m_nWindowWidth = 0;
    p->m_nOffsetCenter = p->m_nOffsetWidth = 0;
  } else {
    p->m_nWindowCenter = int(image->GetWindowCenter());
    p->m_nWindowWidth = int(image->GetWindowWidth());
  }
  m_bResetWLDone = 1;
}

void COptic::ResetImageSize() {
  if (m_bResetSizeDone) return;
  CDicomImage* image = ImageToReset("COptic::ResetImageSize()\r\n");
  if (!image) return;
  CRect client;
  if (GetSafeHwnd()) GetClientRect(&client);
  client.DeflateRect(1, 1);
  FitToRect(m_pImageParam, client, image->GetRows(), image->GetColumns());
  m_pImageParam->m_nInverse = 0;
  m_bResetSizeDone = 1;
  if (m_pImageParam->m_nWindowMode == 1) m_pImageParam->m_fOffsetScale = 0;
}

CString COptic::GetImageParamXml() {
  // Without parameters the result is empty text, not an empty node.
  if (!m_pImageParam) return "";
  const CImageParam* p = m_pImageParam;
  XML_PARSER xml;
  xml.Reset_XML_Document();
  xml.Add_FirstChildNode("p");
  CString rect;
  rect.Format("(%d,%d,%d,%d)", p->m_rcDisplay.left, p->m_rcDisplay.top, p->m_rcDisplay.right,
              p->m_rcDisplay.bottom);
  xml.Set_Attribute("Rect", rect);
  CString scale;
  scale.Format("%f", double(p->m_fScale));
  xml.Set_Attribute("Scale", scale);
  xml.Set_Attribute("CenterX", p->m_nCenterX);
  xml.Set_Attribute("CenterY", p->m_nCenterY);
  xml.Set_Attribute("Flip", p->m_nFlip);
  xml.Set_Attribute("Inverse", p->m_nInverse);
  xml.Set_Attribute("Rotate", p->m_nRotate);
  xml.Set_Attribute("Reverse", p->m_nReverse);
  xml.Set_Attribute("WindowCenter", p->m_nWindowCenter);
  xml.Set_Attribute("WindowWidth", p->m_nWindowWidth);
  return xml.Get_XML();
}

// ============================================================================================
// view state
// ============================================================================================

COpticFrame* COptic::GetFrame() const { return dynamic_cast<COpticFrame*>(m_pWndMyViewerFrame); }

void COptic::SetIsVqViewSelect(int on) {
  m_bSelected = on;
  if (GetSafeHwnd()) Invalidate(TRUE);
}

// Keyboard focus is taken on activation only; deactivation leaves it where it is.
void COptic::SetIsVqViewActive(int on) {
  m_bActive = on;
  if (!GetSafeHwnd()) return;
  Invalidate(TRUE);
  if (on) SetFocus();
}

// Zero toggles, a positive mode switches on and a negative one off. The return value is the state
// before the call.
int COptic::SetShowBigMode(int mode) {
  int old = m_nBigMode;
  if (mode == 0)
    m_nBigMode = m_nBigMode ? 0 : 1;
  else
    m_nBigMode = mode > 0 ? 1 : 0;
  return old;
}

// The index counts from 0 and is painted plus one; a negative index hides the number.
void COptic::SetShowInMainIndex(int index) {
  m_nShowInMainIndex = index;
  if (GetSafeHwnd()) Invalidate(FALSE);
}

CWnd* COptic::SetWndHandleMessage(CWnd* wnd) {
  CWnd* old = m_pWndHandleMessage;
  m_pWndHandleMessage = wnd;
  return old;
}

// GetFrame casts this pointer dynamically, so any window that is not a COpticFrame yields null
// there and the frame rules are skipped.
CWnd* COptic::SetWndMyViewerFrame(CWnd* wnd) {
  CWnd* old = m_pWndMyViewerFrame;
  m_pWndMyViewerFrame = wnd;
  return old;
}

// A positive time clears the text after that many milliseconds, a negative one stops the timer so
// the text stays, and 0 leaves a running timer alone.
void COptic::SetTimerText(CString text, int ms) {
  m_strTimerText = text;
  if (GetSafeHwnd()) {
    if (ms < 0) KillTimer(4);
    if (ms > 0) SetTimer(4, UINT(ms), nullptr);
    Invalidate(FALSE);
  }
}

// Only records the pointer and asks for a repaint; drawing it is the last step of PaintPicture, so
// it lies on top.
void COptic::DrawMouse(CPoint point, HICON icon, CSize) {
  m_ptRemote = point;
  m_hRemoteIcon = icon;
  if (GetSafeHwnd()) Invalidate(FALSE);
}

void COptic::ShowText(CString text, CDC* dc, int height, unsigned long colour, CString font, CRect* rect,
                      unsigned format) {
  if (text.IsEmpty() || !dc) return;
  if (font.IsEmpty()) font = "Arial";
  CRect r;
  if (rect)
    r = *rect;
  else if (GetSafeHwnd())
    GetClientRect(&r);
  if (colour == 0xFFFFFFFFul) colour = RGB(255, 255, 255);
  bool several = text.Find('\n') >= 0;
  // 37 is centred, vertically centred and single line; 5 is the same without the single-line flag,
  // which line breaks require.
  if (format == 0) format = several ? 5 : 37;
  CFont f;
  f.CreateFont(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
               CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, font);
  CFont* oldFont = dc->SelectObject(&f);
  COLORREF oldColour = dc->SetTextColor(COLORREF(colour));
  int oldMode = dc->SetBkMode(TRANSPARENT);
  // DrawText centres vertically only for a single line, so the top is moved by hand. In a height
  // of 200 with lines of 24 it moves down 88, which centres the first line and puts the others
  // below it.
  if (several) {
    CSize line = dc->GetTextExtent("A", 1);
    r.top += (r.Height() - line.cy) / 2;
  }
  dc->DrawText(text, &r, format);
  dc->SetBkMode(oldMode);
  dc->SetTextColor(oldColour);
  // The old font must be selected back before f is destroyed at the end of the function.
  dc->SelectObject(oldFont);
}

void COptic::DrawFrame(unsigned long colour, CRect rect) {
  if (!GetSafeHwnd()) return;
  CClientDC dc(this);
  CBrush brush(COLORREF(colour & 0xFFFFFF));
  dc.FrameRect(&rect, &brush);
}

void COptic::DrawFrame(unsigned long colour) {
  if (!GetSafeHwnd()) return;
  CRect client;
  GetClientRect(&client);
  DrawFrame(colour, client);
}

// Draws straight on the window, so it has to follow the copy of the picture in OnPaint or be
// covered by it. The combined active and selected state is tested first, as either single test
// would also match it.
void COptic::DrawFrame() {
  if (!GetSafeHwnd()) return;
  if (m_bActive && m_bSelected)
    DrawFrame(RGB(150, 0, 0));
  else if (m_bActive)
    DrawFrame(RGB(237, 143, 19));
  else if (m_bSelected)
    DrawFrame(RGB(19, 143, 237));
  if (m_nPreviewState == 0 && m_bOnClick) DrawFrame(RGB(255, 255, 0), m_rcClick);
}

CRect COptic::GetDisplayRect() {
  CRect rect;
  if (GetSafeHwnd()) GetClientRect(&rect);
  // Leaves one pixel on each side for the border drawn by DrawFrame.
  rect.DeflateRect(1, 1);
  if (m_player.m_bShowScroll) rect.right -= m_player.m_nScrollWidth;
  return rect;
}

// ============================================================================================
// statics
// ============================================================================================

void COptic::DoEvents(unsigned long ms) { ui::DispatchWaitingMessages(ms ? DWORD(ms) : 1000); }

// This build runs as a native program: there is no 32-bit process on a 64-bit system.
int COptic::IsWow64() { return s_nWow64 < 0 ? 0 : s_nWow64; }

void COptic::SetUseZoomInPixelMode(int mode) { CDicomImage::SetUseZoomInPixelMode(mode); }

// ============================================================================================
// window messages
// ============================================================================================

int COptic::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  m_player.SetCallback(&COptic::OnPlayerCtrl, this);
  m_nValuePickerMode = display::ProfileInt("Optic", "ValuePickerPos", 4, true);
  m_nGlassSize = display::ProfileInt("Optic", "GlassesSize", 100, false);
  m_nGlassBase = display::ProfileInt("Optic", "GlassesBase", 50, false);
  return 0;
}

void COptic::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  // A resize refits the image and so also drops inversion, flips and rotation, but not the window.
  if (m_pStoreImage) ResetImageParamToView();
  CaluOpRect();
  CRect client;
  GetClientRect(&client);
  m_player.SetArea(client.left, client.top, client.right, client.bottom);
  m_player.SetPos(m_player.m_nBarX, m_player.m_nBarY, 0, 0);
}

// Reports the background as erased; the paint covers the whole client area from a bitmap, and
// erasing first would flicker.
BOOL COptic::OnEraseBkgnd(CDC*) { return TRUE; }

void COptic::OnTimer(UINT_PTR id) {
  switch (id) {
    case 1:
      // Windows timers repeat, so timer 1 is stopped here and set again only while the parameters
      // still wait for an image that is loading.
      KillTimer(1);
      if (m_nPreviewState == 0 && m_pImageParam) {
        int status = m_pStoreImage ? m_pStoreImage->GetStatus() : -1;
        if (status > 999 && !m_pImageParam->m_bInitialized) ResetImageParamToView();
        if (!m_pImageParam->m_bInitialized && m_pStoreImage && status >= 0) SetTimer(1, 500, nullptr);
      }
      Invalidate(FALSE);
      break;
    case 2:
      DoPlayPrev(1, 0);
      break;
    case 3:
      DoPlayNext(1, 0, -1);
      break;
    case 4:
      KillTimer(4);
      m_strTimerText.Empty();
      Invalidate(FALSE);
      break;
    case 5:
      OnTimerOpenX64();
      break;
    default:
      CWnd::OnTimer(id);
  }
}

void COptic::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  if (client.Width() <= 0 || client.Height() <= 0) return;
  CDC mem;
  mem.CreateCompatibleDC(&dc);
  CBitmap bitmap;
  bitmap.CreateCompatibleBitmap(&dc, client.Width(), client.Height());
  CBitmap* old = mem.SelectObject(&bitmap);
  // A result of 0 means there is nothing new to show, and the picture already on the screen is
  // left untouched.
  bool copy = PaintPicture(&mem) != 0;
  if (copy) dc.BitBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
  mem.SelectObject(old);
  if (copy) DrawFrame();
}

void COptic::DrawStatusText(CDC* dc, const CRect& client, const CString& status, COLORREF colour) {
  // The timer text is painted at the same place, so the status gives way to it.
  if (!status.IsEmpty() && m_strTimerText.IsEmpty()) {
    CRect r = client;
    ShowText(status, dc, 24, colour, "Arial", &r, 0);
  }
  if (m_bFailed && m_mouse[0].ptLast.x > 0 && m_mouse[0].ptLast.y > 0 && m_pStoreImage) {
    CRect r = client;
    dc->DrawText(m_pStoreImage->GetLocalFilePath(), &r, DT_CENTER);
  }
}

int COptic::PaintPicture(CDC* dc) {
  CRect client;
  if (GetSafeHwnd()) GetClientRect(&client);
  CStoreImage* image = m_pStoreImage;
  // The thumbnail step can switch m_bDecodeHere on; this keeps the value under which dicom was
  // fetched.
  const int decodeAtStart = m_bDecodeHere;
  const int moveFirst = m_nPreviewState == 0 ? 1 : 0;
  CDicomImage* dicom = nullptr;
  CString status;
  COLORREF statusColour = RGB(0, 192, 0);
  bool toStatus = false;

  // 1. where the image stands
  if (image) {
    if (m_bDecodeHere) dicom = image->GetDicomImage(0, moveFirst);
    if (dicom) {
      // ResetImageParam sets defaults only for uninitialised parameters, so the mark is removed to
      // let the postponed reset run in full.
      if (m_bResetPending && m_pImageParam) m_pImageParam->m_bInitialized = FALSE;
      int refreshed = image->RefreshRefImage();
      if (refreshed >= 1) {
        // Here the opposite is wanted: marked as initialised, the parameters are refitted while
        // window and switches stay.
        if (m_pImageParam) m_pImageParam->m_bInitialized = TRUE;
        ResetImageParamToView();
        if (GetSafeHwnd()) SetTimer(1, 80, nullptr);
      } else if (m_nPreviewState == 1) {
        // The order matters: the first call may turn the information switches on, and the second
        // turns them off for the preview.
        ResetImageParamToView();
        ResetImageParamToPreView();
      } else if (m_bResetPending) {
        ResetImageParamToView();
      }
    } else {
      status = image->GetStatusText();
      int st = image->GetStatus();
      if (st < -99) {
        // A failed load is tried again up to six times, 500 ms apart, by setting the status back
        // to 100. The next failure marks the image as failed; a change of image restarts the
        // count.
        if (m_nRetry < 6) {
          ++m_nRetry;
          image->SetStatus(100);
          if (GetSafeHwnd()) SetTimer(1, 500, nullptr);
          return 0;
        }
        m_bFailed = 1;
      }
      // The view polls while loading. At status 150 it also paints the status text; at 250 it
      // returns and keeps the old picture, which avoids a black flash between images.
      if (st >= 0 && st <= 999 && GetSafeHwnd()) SetTimer(1, 80, nullptr);
      if (st >= 200 && st <= 999) return 0;
      if (!m_bDecodeHere && st > 99) {
        CString tip;
        tip.Format("序列号:%s 图像号:%d 帧数:%d\n", image->GetSerieaNum().GetString(),
                   image->GetImageNumber(), image->GetNumberOfFrames());
        status = tip + "鼠标左键点击在DSA播放器中显示\n按住Ctrl+鼠标左键点击继续在此显示";
        statusColour = RGB(50, 20, 255);
      }
    }
  }

  // 2. (the caller's memory DC) a black start, as a new bitmap is
  dc->FillSolidRect(&client, RGB(0, 0, 0));
  CRect display = GetDisplayRect();

  // 3. thumbnail
  bool toStep6 = false, toStep7 = false, skipImage = false;
  if (image && (m_nPreviewState != 0 || !m_bDecodeHere)) {
    void* thumb = image->GetThumbnail();
    int tw = 0, th = 0;
    // The call without a DC only fills in tw and th. A width of 0 counts as unusable, because tw
    // is a divisor below.
    bool usable =
        thumb && s_thumbnailPainter && s_thumbnailPainter(thumb, nullptr, nullptr, tw, th) && tw > 0;
    if (!usable) {
      if (!m_bDecodeHere) {
        // Without a thumbnail there would be nothing to show, so the view decodes the image itself
        // from now on; this paint still shows the status.
        m_bDecodeHere = 1;
        toStatus = true;
      }
    } else if (image->GetStatus() > 99) {
      int width = display.Width();
      // Fits the width and centres vertically: a 200 x 100 thumbnail in a 400 x 300 area becomes
      // 400 x 200, from 50 to 250.
      int height = width * th / tw;
      CRect dest(0, (display.Height() - height) / 2, width, (display.Height() - height) / 2 + height);
      s_thumbnailPainter(thumb, dc, &dest, tw, th);
      skipImage = true;
      if (m_nPreviewState == 0) {
        toStep7 = true;
      } else {
        if (image->GetNumberOfFrames() > 1)
          PlainText(dc, Number(image->GetNumberOfFrames()), client, DT_LEFT | DT_NOCLIP, m_player.m_clrText);
        toStep6 = true;
      }
    }
  }

  // 4. image
  if (!toStatus && !skipImage) {
    if (decodeAtStart && dicom) {
      if (dicom->GetCurrentDcmPixels()) {
        CImageParam* p = m_pImageParam;
        if (p) {
          // The pending resets must come before the copy below, or this paint would still use the
          // old window and size.
          if (GetIsResetWL()) ResetImageWL();
          if (GetIsResetSize()) ResetImageSize();
        }
        // Everything changed for this paint alone is changed on the copy, so the view's stored
        // parameters stay as the user left them.
        CImageParam drawn;
        if (p) {
          drawn = *p;
          if (m_ptProject.x >= 0 && m_ptProject.y >= 0) drawn.m_nShowLocalizer = 0;
          if (!m_bShowDicomOverlayInfo)
            drawn.m_nShowDicomInfo = drawn.m_nShowOverlay = drawn.m_nShowRuler = 0;
          // The view's window of the relative mode is an offset to the image's own window.
          if (drawn.m_nWindowMode == 1 && !drawn.m_nSecondLayer) {
            drawn.m_nOffsetCenter += drawn.m_nWindowCenter;
            drawn.m_nOffsetWidth += drawn.m_nWindowWidth;
          }
        }
        image->ShowImage(dc, &display, p ? &drawn : nullptr);
        ShowGlass(dc, dicom, client);
        ShowValuePicker(dc, dicom, client);
        ShowProjectPoint(dc, dicom, client);
      } else {
        // Decoded but without pixels: a structured report offers its HTML view, and a reference
        // series reports that it is loaded.
        CString text;
        if (dicom->GetDicomInfo()->m_strModality == "SR") {
          text = dicom->GetDicomSRHtml().IsEmpty() ? "无法解析结构化报告" : "双击显示HTML报告";
        } else {
          int ref = image->CheckIsRefImageSequence();
          if (ref == 1) {
            CString series = image->GetDicomValue(0x0020, 0x0011);
            text.Format("归一化序列%s显示", series.GetString());
          } else if (ref > 1) {
            text = "已加载";
          }
        }
        if (!text.IsEmpty()) PlainText(dc, text, client, 37, m_player.m_clrText);
      }
    } else {
      toStatus = true;
    }
  }

  // 5. cine
  if (!toStatus && !toStep7 && !toStep6) {
    if (dicom && (dicom->GetFrameCount() > 1 || GetShowSeriesPlay())) {
      if (m_nPreviewState == 0) {
        DoSetPlayPos();
        m_player.SetArea(client.left, client.top, client.right, client.bottom);
        m_player.SetVisible(1, GetShowSeriesPlay() ? 2 : 1);
        // Position (0, 0) is taken as not placed yet, and the bar then starts at the bottom left.
        if (m_player.m_nBarX == 0 && m_player.m_nBarY == 0) m_player.SetPos(0, client.bottom, 0, 0);
        m_player.Draw(dc);
      } else if (dicom->GetFrameCount() > 1) {
        PlainText(dc, Number(dicom->GetFrameCount()), client, DT_LEFT | DT_NOCLIP, m_player.m_clrText);
      }
    } else {
      m_player.SetVisible(0, 0);
    }
  }

  // 6. preview texts
  if (!toStatus && !toStep7 && m_nPreviewState != 0 && image) {
    // Gives, for example, "3:12" for series 3, image 12, and below it "5/40" when index 4 of 40
    // images is shown.
    CString text;
    text.Format("%s:%d", image->GetSerieaNum().GetString(), image->GetImageNumber());
    if (CStoreSeries* series = image->GetMyStoreSeries()) {
      CString more;
      more.Format("\n%d/%d", m_nShowImageIndex + 1, series->GetImageCount());
      text += more;
    }
    PlainText(dc, text, client, DT_RIGHT, RGB(255, 255, 255));
    CStoreStudy* study = image->GetMyStoreStudy();
    if (m_nViewMode == 1 && study && m_pStoreSeries && study->FindFusionSeries(m_pStoreSeries) >= 0) {
      CRect c = client;
      ShowText("√", dc, 50, RGB(200, 0, 0), "Arial", &c, 0);
    }
  }

  // 7. click tip
  if (!toStatus && m_bOnClick && !m_strClickTip.IsEmpty()) {
    CSize size = dc->GetTextExtent(m_strClickTip);
    PlainText(dc, m_strClickTip,
              CRect(client.left, client.bottom - 30 - size.cy, client.right, client.bottom - 30), 37,
              RGB(0, 255, 0));
  }

  // 8. status text
  if (toStatus || (m_nPreviewState == 0 && !m_bDecodeHere)) {
    COLORREF colour = statusColour;
    // Green is only the default; a status that chose its own colour keeps it, and the default
    // turns white where the view decodes itself.
    if (statusColour == RGB(0, 192, 0) && m_bDecodeHere) colour = RGB(255, 255, 255);
    DrawStatusText(dc, client, status, colour);
  }

  // 9. series number of the grid slot
  if (m_nViewMode == 1 && m_pMyViewSeries) {
    int order = static_cast<COpticFrame::CViewSeries*>(m_pMyViewSeries)->nOrder;
    // A negative order means the slot has no number to show.
    if (order >= 0) {
      CRect r = client;
      ShowText(Number(order), dc, display.Height() * 2 / 3, RGB(0, 255, 0), "Arial", &r, 0);
    }
  }

  // 10. timer text
  if (!m_strTimerText.IsEmpty()) {
    CRect r = client;
    ShowText(m_strTimerText, dc, 32, RGB(0, 192, 0), "Arial", &r, 0);
  }

  // 11. index in the main grid
  if (m_bDecodeHere && m_nShowInMainIndex >= 0 && dicom) {
    CRect band(client.left, client.bottom - 32, client.right, client.bottom);
    ShowText(Number(m_nShowInMainIndex + 1), dc, 24, RGB(0, 192, 0), "Arial", &band, 0);
  }

  // 12. operation areas
  ShowOpRectDemo(dc);

  // 13. the remote pointer
  ShowRemotePointer(dc);
  return 1;
}

BOOL COptic::PreTranslateMessage(MSG* msg) {
  // Arrow keys (0x25 to 0x28) and the two Windows keys go straight to this view's key handler,
  // before the base class could use them for something else. A nonzero result from the handler
  // ends the processing of the message.
  if (msg->message == WM_KEYDOWN &&
      ((msg->wParam >= 0x25 && msg->wParam <= 0x28) || msg->wParam == 0x5B || msg->wParam == 0x5C))
    return BOOL(SendMessage(WM_KEYDOWN, msg->wParam, msg->lParam));
  return CWnd::PreTranslateMessage(msg);
}
