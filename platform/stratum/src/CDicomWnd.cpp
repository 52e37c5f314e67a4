/*
 * Keeps the picture of one window and paints it to the screen or to a printer's device context.
 * SetImage and TakeImage first drop the old picture through ClearImage, then set m_pImage, which
 * points either into m_ownImage or at an image its caller still owns. Setters end in
 * RepaintIfVisible, which leads to OnPaint and Draw; PrintDoc uses the same Draw without the
 * decorations. Draw sends DICOM images to DrawDicomView and renders other pictures to a raster.
 * The object may delete itself once its window is gone, so nothing may touch it after that.
 */
#include <stratum/CDcmImage.h>
#include <stratum/CDicomWnd.h>

#include <base/Path.h>
#include <gdi/Gdi.h>
#include <ui/CMenu.h>

#include <atomic>

#include "Base64.h"
#include "CodeMatrix.h"
#include "DibDraw.h"
#include "ImageCodecs.h"
#include "Raster.h"

CDicomWnd::CDicomWnd() = default;

CDicomWnd::~CDicomWnd() {
  // The window goes while this object is still whole; it must not delete itself again, nor
  // hand a pointer to itself to anyone while it is being deleted.
  m_bAutoDelete = FALSE;
  m_nNotifyMsg = 0;
  if (m_hWnd) DestroyWindow();
}

BOOL CDicomWnd::CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y,
                         int width, int height, HWND parent, HMENU idOrMenu, LPVOID param) {
  m_bCreating = true;
  const BOOL created =
      CWnd::CreateEx(exStyle, className, windowName, style, x, y, width, height, parent, idOrMenu, param);
  // This write needs the object to be alive, which holds because PostNcDestroy skips the delete
  // while m_bCreating is set, even if creation fails.
  m_bCreating = false;
  return created;
}

void CDicomWnd::PostNcDestroy() {
  // A window that dies while being created leaves the object to the caller, who sees the failure.
  if (m_bAutoDelete && !m_bCreating) delete this;
}

namespace {
std::atomic<int> g_needUnloadPixel{0};
std::atomic<int> g_scrivoMode{0};
}  // namespace

void CDicomWnd::SetNeedUnloadPixel(int bNeed) { g_needUnloadPixel = bNeed; }
int CDicomWnd::GetNeedUnloadPixel() { return g_needUnloadPixel; }
void CDicomWnd::SetScrivoMode(int bMode) { g_scrivoMode = bMode; }
int CDicomWnd::GetScrivoMode() { return g_scrivoMode; }

void CDicomWnd::ClearImage() {
  // An image handed in stays its owner's; only its pixels go, when the program asks for that.
  if (m_pImage && m_pImage != m_ownImage.get() && g_needUnloadPixel) m_pImage->PixelUnload(0);
  // The pointer is cleared before the owner frees the image, so m_pImage is never left pointing at
  // a destroyed object.
  m_pImage = nullptr;
  m_ownImage.reset();
  m_bCode = false;
  m_strCodeText.Empty();
  m_strFileName.Empty();
  m_bTypingNote = false;
  m_drag = kDragNone;
  m_ptTool = CPoint(-1, -1);
}

int CDicomWnd::SetImage(CString strText, int nMode) {
  ClearImage();
  if (nMode == 1) {
    // Deferred: the file is only named; a loader opens it later.
    m_strFileName = strText;
    RepaintIfVisible();
    return strText.IsEmpty() ? 0 : 1;
  }
  if (nMode == 3) {
    m_strCodeText = strText;
    m_bCode = true;
    MakeCodeImage();
  } else if (!strText.IsEmpty()) {
    auto image = std::make_unique<CDcmImage>();
    bool opened = false;
    if (nMode == 2) {
      std::vector<uint8_t> bytes;
      opened = stratum::DecodeBase64(strText.ToStdString(), bytes) && !bytes.empty() &&
               image->OpenMemory(bytes.data(), bytes.size());
    }
    // In mode 2, text that does not decode or open as an image is tried as a path too; mode 0
    // comes straight here.
    if (!opened) opened = image->OpenFile(strText) != FALSE;
    if (opened) {
      m_ownImage = std::move(image);
      m_pImage = m_ownImage.get();
    } else if (nMode == 0 && CDcmImage::IsVideoExtension(CDcmImage::FindExtension(strText)) &&
               PathFileExists(strText)) {
      // A video whose frames cannot be read is shown by its name.
      m_strFileName = strText;
      RepaintIfVisible();
      // This answers 1 although m_pImage stays null. Draw then fills the back colour, and
      // DrawDecorations writes the name from m_strFileName.
      return 1;
    }
  }
  RepaintIfVisible();
  return m_pImage ? 1 : 0;
}

void CDicomWnd::TakeImage(std::unique_ptr<CDcmImage> image) {
  ClearImage();
  m_ownImage = std::move(image);
  m_pImage = m_ownImage.get();
  RepaintIfVisible();
}

BOOL CDicomWnd::GetIsVideoFile() const {
  return CDcmImage::IsVideoExtension(CDcmImage::FindExtension(GetDCMFileName()));
}

void CDicomWnd::SetImage(CDcmImage* pImage) {
  // Setting the current image again must change nothing: if the window owns it, ClearImage would
  // free the very object that pImage points to.
  if (pImage == m_pImage) return;
  ClearImage();
  m_pImage = pImage;
  RepaintIfVisible();
}

// The text becomes a code matrix, then a raster, then BMP bytes that CDcmImage opens like any
// other picture. On failure m_pImage stays null, while m_bCode and m_strCodeText remain, so a
// later SetQRCodeMode can build the code again.
bool CDicomWnd::MakeCodeImage() {
  m_ownImage.reset();
  m_pImage = nullptr;
  const bool dataMatrix = m_nQRCodeMode == 2 || m_nQRCodeMode == 3;
  stratum::CodeMatrix code;
  const std::string text = m_strCodeText.ToStdString();
  if (!(dataMatrix ? stratum::MakeDataMatrix(text, code) : stratum::MakeQrCode(text, code))) return false;
  // Quiet zones: four modules around a QR code, two around a Data Matrix.
  stratum::Raster picture;
  stratum::Bytes bmp;
  if (!stratum::RenderCode(code, kCodeModulePixels, dataMatrix ? 2 : 4, picture) ||
      !stratum::EncodeBmp(picture, bmp))
    return false;
  auto image = std::make_unique<CDcmImage>();
  if (!image->OpenMemory(bmp.data(), bmp.size())) return false;
  image->SetInterpolation(0);  // modules stay sharp when scaled
  m_ownImage = std::move(image);
  m_pImage = m_ownImage.get();
  return true;
}

void CDicomWnd::SetQRCodeMode(int nMode) {
  if (nMode < 0 || nMode > 3) nMode = 0;
  if (nMode == m_nQRCodeMode) return;
  m_nQRCodeMode = nMode;
  if (m_bCode) {
    MakeCodeImage();
    RepaintIfVisible();
  }
}

void CDicomWnd::SetPopupMenu(HMENU hMenu, HWND hTarget) {
  m_hPopupMenu = hMenu;
  m_hPopupTarget = hTarget;
}

void CDicomWnd::OnRButtonUp(UINT flags, CPoint pt) {
  if (ViewInput(WM_RBUTTONUP, flags, pt)) return;
  if (m_hPopupMenu && ::IsMenu(m_hPopupMenu)) {
    // TrackPopupMenu wants screen coordinates, while the mouse message gave client ones.
    ClientToScreen(&pt);
    const HWND target = m_hPopupTarget && ::IsWindow(m_hPopupTarget) ? m_hPopupTarget : m_hWnd;
    ::TrackPopupMenu(m_hPopupMenu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, pt.x, pt.y, 0, target, nullptr);
    return;
  }
  CWnd::OnRButtonUp(flags, pt);
}

void CDicomWnd::SetShowImgPos(BOOL bShow) {
  m_bShowImgPos = bShow;
  RepaintIfVisible();
}

void CDicomWnd::SetBGColor(COLORREF cr) {
  m_crBG = cr;
  RepaintIfVisible();
}

void CDicomWnd::ShowImageInfo(BOOL bShow) {
  m_bShowInfo = bShow;
  RepaintIfVisible();
}

void CDicomWnd::SetNotifyShowWindow(UINT nMsg, CWnd* pWnd) {
  m_nNotifyMsg = nMsg;
  m_pNotifyWnd = pWnd;
  // The handle is kept beside the pointer because the receiver may be destroyed first.
  // OnWindowPosChanged checks that the handle still belongs to this same CWnd before it uses the
  // pointer.
  m_hNotifyWnd = pWnd ? pWnd->m_hWnd : nullptr;
}

CString CDicomWnd::GetDCMFileName() const { return m_pImage ? m_pImage->GetFilePath() : m_strFileName; }

void CDicomWnd::RepaintIfVisible() {
  if (m_hWnd && IsWindowVisible()) Invalidate(FALSE);
}

bool CDicomWnd::Draw(CDC* pDC, const CRect& area, double scale, bool withInfo) {
  CRect rect = area;
  rect.NormalizeRect();
  if (rect.IsRectEmpty()) return false;
  if (!m_pImage || !m_pImage->IsValid()) {
    pDC->FillSolidRect(&rect, m_crBG);
    if (withInfo) DrawDecorations(pDC, rect);
    return false;
  }
  if (m_pImage->GetDicomImage()) {
    DrawDicomView(pDC, rect);
    if (withInfo) DrawDecorations(pDC, rect);
    return true;
  }
  // Codes in modes 0 and 2 are drawn with kZoom at the given scale; modes 1 and 3, like other
  // pictures, are fitted to the rectangle. DrawMarks needs the fitted rectangle, so the first two
  // get no marks.
  const bool natural = m_bCode && (m_nQRCodeMode == 0 || m_nQRCodeMode == 2);
  stratum::Raster view;
  if (m_pImage->RenderView(rect.Width(), rect.Height(), natural ? CDcmImage::kZoom : CDcmImage::kFit,
                           scale > 0 ? scale : 1.0, m_crBG, m_bShowImgPos != FALSE, view)) {
    stratum::DrawRaster(pDC->GetSafeHdc(), view, rect.left, rect.top, rect.Width(), rect.Height(), SRCCOPY);
  } else {
    // Too large to render here: let the DC stretch the image itself.
    pDC->FillSolidRect(&rect, m_crBG);
    m_pImage->ShowImage(pDC, rect, 0);
  }
  if (!natural) {
    const stratum::FitBox box = stratum::FitKeepingAspect(
        (uint32_t)m_pImage->GetWidth(), (uint32_t)m_pImage->GetHeight(), rect.Width(), rect.Height());
    DrawMarks(
        pDC, CRect(rect.left + box.x, rect.top + box.y, rect.left + box.x + box.w, rect.top + box.y + box.h));
  }
  if (withInfo && m_bShowInfo) {
    CString info;
    info.Format("%d x %d", m_pImage->GetWidth(), m_pImage->GetHeight());
    const CString file = m_pImage->GetFilePath();
    if (!file.IsEmpty()) info += "  " + file;
    // Light text on a dark back colour, dark text on a light one.
    const int luma = GetRValue(m_crBG) * 3 + GetGValue(m_crBG) * 6 + GetBValue(m_crBG);
    const int oldMode = pDC->SetBkMode(TRANSPARENT);
    // The weights 3, 6 and 1 add up to 10, so luma runs from 0 to 2550 and 1275 is the middle.
    // Pure green gives 255 * 6 = 1530 and gets black text; pure red gives 765 and gets yellow.
    const COLORREF oldColor = pDC->SetTextColor(luma > 1275 ? RGB(0, 0, 0) : RGB(255, 255, 0));
    pDC->TextOut(rect.left + 2, rect.top + 2, info);
    pDC->SetTextColor(oldColor);
    pDC->SetBkMode(oldMode);
  }
  if (withInfo) DrawDecorations(pDC, rect);
  return true;
}

BOOL CDicomWnd::PrintDoc(CDC* pDC, CRect rect, float fScale) {
  if (!pDC || !pDC->GetSafeHdc() || !m_pImage) return FALSE;
  return Draw(pDC, rect, fScale, false) ? TRUE : FALSE;
}

void CDicomWnd::OnPaint() {
  PAINTSTRUCT ps;
  CDC* dc = BeginPaint(&ps);
  if (dc) {
    CRect client;
    GetClientRect(&client);
    Draw(dc, client, 1.0, true);
  }
  EndPaint(&ps);
}

BOOL CDicomWnd::OnEraseBkgnd(CDC*) { return TRUE; }  // OnPaint covers the whole client area

void CDicomWnd::OnWindowPosChanged(WINDOWPOS* pos) {
  CWnd::OnWindowPosChanged(pos);
  if (!pos || !(pos->flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW)) || !m_nNotifyMsg || !m_pNotifyWnd) return;
  // Told after the change, so the receiver sees the new visibility.
  if (::IsWindow(m_hNotifyWnd) && CWnd::FromHandlePermanent(m_hNotifyWnd) == m_pNotifyWnd)
    m_pNotifyWnd->SendMessage(m_nNotifyMsg, reinterpret_cast<WPARAM>(this),
                              reinterpret_cast<LPARAM>(m_pNotifyWnd));
}
