/*
 * Creates GDI fonts on demand and keeps them under a text key; the cache owns the handles and
 * deletes them in its destructor, so callers must not delete them or use them afterwards.
 */
#include <richedit/FontCache.h>

#include <gdi/GdiApi.h>

#include <algorithm>

namespace richedit {

std::string FontCache::Key(const CHARFORMAT2& cf, int dpi) {
  // Only what changes the glyphs: colours and link marks do not.
  std::string key(cf.szFaceName, strnlen(cf.szFaceName, LF_FACESIZE));
  key += '|' + std::to_string(cf.yHeight) + '|' + std::to_string(dpi) + '|' + std::to_string(cf.wWeight) +
         '|' + std::to_string(cf.dwEffects & (CFE_ITALIC | CFE_UNDERLINE | CFE_STRIKEOUT)) + '|' +
         std::to_string(cf.bCharSet);
  return key;
}

FontCache::~FontCache() {
  for (auto& f : fonts_) DeleteObject(f.second);
}

HFONT FontCache::Get(const CHARFORMAT2& cf, int dpiY) {
  // Held over lookup and creation, so two threads cannot create the same font twice and lose a
  // handle.
  std::lock_guard<std::mutex> lock(lock_);
  std::string key = Key(cf, dpiY);
  auto it = fonts_.find(key);
  if (it != fonts_.end()) return it->second;
  LOGFONT lf;
  memset(&lf, 0, sizeof lf);
  // A negative value asks for character height rather than cell height; a yHeight of 240 at 96 dpi
  // gives -16.
  lf.lfHeight = -std::max<LONG>(1, static_cast<LONG>((static_cast<long>(cf.yHeight) * dpiY + 720) / 1440));
  lf.lfWeight = cf.wWeight ? cf.wWeight : ((cf.dwEffects & CFE_BOLD) ? FW_BOLD : FW_NORMAL);
  lf.lfItalic = (cf.dwEffects & CFE_ITALIC) ? 1 : 0;
  lf.lfUnderline = (cf.dwEffects & CFE_UNDERLINE) ? 1 : 0;
  lf.lfStrikeOut = (cf.dwEffects & CFE_STRIKEOUT) ? 1 : 0;
  lf.lfCharSet = cf.bCharSet;
  lf.lfPitchAndFamily = cf.bPitchAndFamily;
  memcpy(lf.lfFaceName, cf.szFaceName, LF_FACESIZE);
  lf.lfFaceName[LF_FACESIZE - 1] = 0;
  HFONT font = CreateFontIndirect(&lf);
  fonts_[key] = font;
  return font;
}

}  // namespace richedit
