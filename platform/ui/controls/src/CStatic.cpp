/*
 * Wraps a static control for text or a bitmap; SetBitmap hands back the bitmap shown before, so
 * its holder can still release it.
 */
#include <controls/CStatic.h>

#include "ControlWindow.h"

BOOL CStatic::Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  ui::controls::detail::RegisterAllClasses();
  return CWnd::Create(WC_STATIC, text, style, rect, parent, id);
}

HBITMAP CStatic::SetBitmap(HBITMAP bitmap) {
  return (HBITMAP)SendMessage(STM_SETIMAGE, IMAGE_BITMAP, (LPARAM)bitmap);
}
HBITMAP CStatic::GetBitmap() const { return (HBITMAP)SendMessage(STM_GETIMAGE, IMAGE_BITMAP); }
