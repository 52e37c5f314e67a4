// Image lists: equal-sized images kept in one strip, drawn whole or with a mask colour left out
// (ILC_MASK), and the drag image of a drag-and-drop (headless: its position is recorded and
// readable through ui::test::DragImage).
#pragma once

#include <base/Geometry.h>
#include <gdi/Gdi.h>
#include <ui/WindowApi.h>

class CWnd;
struct _IMAGELIST;
typedef _IMAGELIST* HIMAGELIST;

#define ILC_MASK 0x0001
#define ILC_COLOR 0x0000
#define ILC_COLOR24 0x0018
#define ILC_COLOR32 0x0020
#define ILD_NORMAL 0x0000
#define ILD_TRANSPARENT 0x0001
#define ILD_SELECTED 0x0004
#ifndef CLR_NONE
#define CLR_NONE 0xFFFFFFFFu
#endif
#define CLR_DEFAULT 0xFF000000u

typedef struct _IMAGEINFO {
  HBITMAP hbmImage;
  HBITMAP hbmMask;
  int Unused1;
  int Unused2;
  RECT rcImage;
} IMAGEINFO, *LPIMAGEINFO;

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
// Appends the images of a bitmap cut into image-wide pieces; returns the first new index, -1 on failure.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
// As Add; pixels of the colour `mask` are left out when drawing (ILC_MASK lists).
int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask);
BOOL ImageList_Remove(HIMAGELIST list, int index);  // -1 removes all
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
BOOL ImageList_GetImageInfo(HIMAGELIST list, int index, IMAGEINFO* info);
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style);
// The drag image: hotspot is the point of the image that follows the cursor.
BOOL ImageList_BeginDrag(HIMAGELIST list, int index, int dxHotspot, int dyHotspot);
BOOL ImageList_DragEnter(HWND lock, int x, int y);
BOOL ImageList_DragMove(int x, int y);
BOOL ImageList_DragLeave(HWND lock);
void ImageList_EndDrag();

class CImageList {
 public:
  CImageList() = default;
  virtual ~CImageList();  // destroys the list it holds
  CImageList(const CImageList&) = delete;
  CImageList& operator=(const CImageList&) = delete;

  HIMAGELIST m_hImageList = nullptr;
  HIMAGELIST GetSafeHandle() const { return m_hImageList; }
  operator HIMAGELIST() const { return m_hImageList; }
  // A wrapper of a list nobody wrapped; lives as long as the process, never destroys the list.
  static CImageList* FromHandle(HIMAGELIST list);
  BOOL Attach(HIMAGELIST list);
  HIMAGELIST Detach();

  BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
  BOOL DeleteImageList();
  int Add(CBitmap* image, CBitmap* mask);
  int Add(CBitmap* image, COLORREF mask);
  BOOL Remove(int index);
  int GetImageCount() const;
  BOOL GetImageInfo(int index, IMAGEINFO* info) const;
  BOOL Draw(CDC* dc, int index, POINT pt, UINT style);

  BOOL BeginDrag(int index, CPoint hotspot);
  static void PASCAL EndDrag();
  static BOOL PASCAL DragMove(CPoint pt);
  static BOOL PASCAL DragEnter(CWnd* lock, CPoint pt);
  static BOOL PASCAL DragLeave(CWnd* lock);
};

namespace ui {
namespace test {
// The drag image as the user would see it: dragging between BeginDrag and EndDrag, shown
// between DragEnter and DragLeave, at the point last given (client coordinates of the lock
// window, less the hotspot).
struct DragImageState {
  bool dragging = false;
  bool shown = false;
  HWND lock = nullptr;
  POINT pt{0, 0};
  int width = 0;
  int height = 0;
};
DragImageState DragImage();
}  // namespace test
}  // namespace ui
