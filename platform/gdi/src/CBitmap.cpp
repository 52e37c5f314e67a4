/*
 * Wraps bitmap handles in temporary objects and creates bitmaps compatible with an optional DC.
 */
#include <gdi/CBitmap.h>
#include <gdi/CDC.h>

#include "TempMap.h"

CBitmap* CBitmap::FromHandle(HBITMAP h) { return gdi::TempWrapper<CBitmap>(h); }

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
  return Attach(::CreateCompatibleBitmap(dc ? dc->GetSafeHdc() : nullptr, width, height));
}
