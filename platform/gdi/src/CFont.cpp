/*
 * Builds fonts from a size in tenths of a point: CreatePointFont fills a LOGFONT and passes it to
 * CreatePointFontIndirect, which converts the height for the DC, or for 96 dpi without one.
 */
#include <gdi/CDC.h>
#include <gdi/CFont.h>

#include "TempMap.h"

#include <cstdlib>
#include <cstring>

CFont* CFont::FromHandle(HFONT h) { return gdi::TempWrapper<CFont>(h); }

BOOL CFont::CreatePointFont(int pointSize, LPCSTR face, CDC* dc) {
  LOGFONT lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfHeight = pointSize;
  if (face) std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return CreatePointFontIndirect(&lf, dc);
}

BOOL CFont::CreatePointFontIndirect(const LOGFONT* lf, CDC* dc) {
  if (!lf) return FALSE;
  // lfHeight holds tenths of a point: turn it into device pixels, then into logical units.
  HDC hdc = dc ? dc->GetSafeHdc() : nullptr;
  int dpi = hdc ? GetDeviceCaps(hdc, LOGPIXELSY) : 96;
  LOGFONT out = *lf;
  // At 96 dpi a height of 120 gives 96 * 120 / 720 = 16 pixels.
  POINT pt{0, MulDiv(dpi, lf->lfHeight, 720)};
  POINT org{0, 0};
  if (hdc) {
    DPtoLP(hdc, &pt, 1);
    DPtoLP(hdc, &org, 1);
  }
  // Subtracting the mapped origin removes the DC's offsets and leaves a length.
  out.lfHeight = -std::abs(static_cast<int>(pt.y - org.y));
  return CreateFontIndirect(&out);
}
