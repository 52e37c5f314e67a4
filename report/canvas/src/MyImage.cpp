/*
 * Picture item that shows either a bitmap or a CDcmImage, with m_nSource telling DrawImage which
 * one: 0 for the bitmap, 1 for the CDcmImage, -1 for none. The SetImage overloads switch the
 * source and repaint.
 */
#include <report/MyImage.h>

#include <report/ReportCtrl.h>

#include <gdi/CDC.h>
#include <ui/CPaintDC.h>

#include <stratum/CDcmImage.h>

CMyImage::~CMyImage() {
  m_bAutoDelete = FALSE;
  if (m_hWnd) DestroyWindow();
  FreeImage();
}

void CMyImage::FreeImage() {
  delete m_pImage;
  m_pImage = nullptr;
}

void CMyImage::Repaint() {
  if (m_hWnd) Invalidate();
}

void CMyImage::SetImage(const CString& strPath) {
  auto* image = new CDcmImage;
  if (image->OpenFile(strPath)) {
    SetImage(image);
    return;
  }
  // A file that does not open as a CDcmImage is loaded as a bitmap file instead.
  delete image;
  m_bmp.DeleteObject();
  m_bmp.Attach(::LoadBitmapFile(strPath));
  m_pBitmap = &m_bmp;
  m_nSource = 0;
  Repaint();
}

void CMyImage::SetImage(UINT nResourceId) {
  m_bmp.DeleteObject();
  m_bmp.LoadBitmap(nResourceId);
  m_pBitmap = &m_bmp;
  m_nSource = 0;
  Repaint();
}

void CMyImage::SetImage(CBitmap* pBitmap) {
  // The bitmap is borrowed, not copied: the caller must keep it alive as long as it is shown.
  m_pBitmap = pBitmap;
  m_nSource = pBitmap ? 0 : -1;
  Repaint();
}

void CMyImage::SetImage(CDcmImage* pImage) {
  // The object takes ownership of pImage and deletes it in FreeImage. Setting the same pointer
  // again must not free it first.
  if (pImage != m_pImage) {
    FreeImage();
    m_pImage = pImage;
  }
  m_nSource = pImage ? 1 : -1;
  Repaint();
}

void CMyImage::SetDesign(BOOL bDesign) {
  m_bDesign = bDesign;
  if (bDesign) m_crBack = RGB(240, 240, 240);
}

void CMyImage::SetBGColor(COLORREF cr) {
  m_crBack = cr;
  Repaint();
}

void CMyImage::DrawImage(CDC* pDC, CRect rc) {
  if (!pDC) return;
  if (m_nSource == 0 && m_pBitmap && m_pBitmap->m_hObject) {
    BITMAP bm{};
    if (!m_pBitmap->GetBitmap(&bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return;
    CDC mem;
    if (!mem.CreateCompatibleDC(pDC)) return;
    CBitmap* old = mem.SelectObject(m_pBitmap);
    const int oldMode = pDC->SetStretchBltMode(COLORONCOLOR);
    pDC->StretchBlt(rc.left, rc.top, rc.Width(), rc.Height(), &mem, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
    pDC->SetStretchBltMode(oldMode);
    // The bitmap has to leave the memory DC before that DC goes, or it would stay tied to it.
    mem.SelectObject(old);
  } else if (m_nSource == 1 && m_pImage) {
    m_pImage->ShowImage(pDC, rc, 0);
  }
}

void CMyImage::OnPaint() {
  CPaintDC dc(this);
  CRect rc;
  GetClientRect(&rc);
  if (m_crBack != RGB(255, 255, 255)) dc.FillSolidRect(&rc, m_crBack);
  if (m_bDesign) {
    dc.SetBkMode(TRANSPARENT);
    dc.DrawText(m_nCtrlType == itImagePos ? "ImagePos" : "图片", &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  DrawImage(&dc, rc);
}
