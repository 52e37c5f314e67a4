// CMyImage: the window of a picture or image position item (ItemType 4 and 9) while the canvas
// is in design mode. It shows "图片" (or "ImagePos") on its back colour and the picture it was
// given: an image object of the imaging layer (CDcmImage) or a bitmap. Outside design mode the
// canvas uses the imaging layer's own image window instead.
#pragma once

#include <base/CString.h>
#include <gdi/CBitmap.h>
#include <report/ItemDragMarks.h>

class CDC;
class CDcmImage;

class CMyImage : public CDesignItemWnd {
 public:
  ~CMyImage() override;  // deletes an owned image object; deleted directly, the window goes too

  // A file: opened by a CDcmImage when it can, else read as a BMP file into the window's own
  // bitmap; a file that is neither draws nothing. Repaints.
  void SetImage(const CString& strPath);
  // The bitmap resource of that number (base/Resources.h); a number no module carries draws nothing.
  void SetImage(UINT nResourceId);
  // A bitmap the caller keeps (drawn, never deleted here); NULL draws nothing.
  void SetImage(CBitmap* pBitmap);
  // An image object that becomes the window's (deleted with it); NULL draws nothing.
  void SetImage(CDcmImage* pImage);
  // 4 picture or 9 image position: the label shown in design mode.
  void SetCtrlType(int nType) { m_nCtrlType = nType; }
  // Design mode; on: back colour RGB(240,240,240).
  void SetDesign(BOOL bDesign);
  // Back colour; white means no fill. Repaints.
  void SetBGColor(COLORREF cr);
  // The picture stretched into rc (nothing without one).
  void DrawImage(CDC* pDC, CRect rc);
  void PrintDoc(CDC* pDC, CRect rc) { DrawImage(pDC, rc); }

  int m_nCtrlType = 4;
  int m_nSource = -1;  // -1 nothing, 0 a bitmap, 1 an image object
  COLORREF m_crBack = RGB(255, 255, 255);
  CBitmap* m_pBitmap = nullptr;
  CBitmap m_bmp;
  CDcmImage* m_pImage = nullptr;

 protected:
  void OnPaint() override;

 private:
  void Repaint();
  void FreeImage();
};
