/*
 * Wraps brush handles in temporary objects and makes pattern brushes from bitmaps.
 */
#include <gdi/CBitmap.h>
#include <gdi/CBrush.h>

#include "TempMap.h"

CBrush* CBrush::FromHandle(HBRUSH h) { return gdi::TempWrapper<CBrush>(h); }

BOOL CBrush::CreatePatternBrush(CBitmap* bitmap) {
  return bitmap ? Attach(::CreatePatternBrush(*bitmap)) : FALSE;
}
