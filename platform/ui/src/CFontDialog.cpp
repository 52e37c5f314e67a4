#include <ui/CFontDialog.h>

#include "ModalScript.h"

#include <gdi/Gdi.h>

#include <cstdlib>
#include <cstring>

namespace {
int ScreenDpiY() {
  HDC dc = ::GetDC(nullptr);
  int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc) ::ReleaseDC(nullptr, dc);
  return dpi > 0 ? dpi : 96;
}
}  // namespace

CFontDialog::CFontDialog(const LOGFONT* initial, DWORD flags, CDC*, CWnd* parent) {
  if (initial) m_lf = *initial;
  m_cf.lStructSize = sizeof m_cf;
  m_cf.hwndOwner = parent ? parent->m_hWnd : nullptr;
  m_cf.lpLogFont = &m_lf;
  m_cf.Flags = flags | (initial ? CF_INITTOLOGFONTSTRUCT : 0);
}

CFontDialog::CFontDialog(const CHARFORMAT& cf, DWORD flags, CDC*, CWnd* parent) {
  FromCharFormat(cf, flags, parent);
}

CFontDialog::CFontDialog(const CHARFORMAT2& cf, DWORD flags, CDC*, CWnd* parent) {
  FromCharFormat(reinterpret_cast<const CHARFORMAT&>(cf), flags, parent);
  if (cf.dwMask & CFM_WEIGHT) m_lf.lfWeight = cf.wWeight;
}

void CFontDialog::FromCharFormat(const CHARFORMAT& cf, DWORD flags, CWnd* parent) {
  if (cf.dwMask & CFM_SIZE) {
    m_lf.lfHeight = -MulDiv((int)cf.yHeight, ScreenDpiY(), 1440);
    m_cf.iPointSize = (int)cf.yHeight / 2;
  }
  m_lf.lfWeight = (cf.dwMask & CFM_BOLD) && (cf.dwEffects & CFE_BOLD) ? FW_BOLD : FW_NORMAL;
  m_lf.lfItalic = (cf.dwMask & CFM_ITALIC) && (cf.dwEffects & CFE_ITALIC);
  m_lf.lfUnderline = (cf.dwMask & CFM_UNDERLINE) && (cf.dwEffects & CFE_UNDERLINE);
  m_lf.lfStrikeOut = (cf.dwMask & CFM_STRIKEOUT) && (cf.dwEffects & CFE_STRIKEOUT);
  if (cf.dwMask & CFM_CHARSET) m_lf.lfCharSet = cf.bCharSet;
  if (cf.dwMask & CFM_FACE) {
    m_lf.lfPitchAndFamily = cf.bPitchAndFamily;
    strncpy(m_lf.lfFaceName, cf.szFaceName, LF_FACESIZE - 1);
  }
  if ((cf.dwMask & CFM_COLOR) && !(cf.dwEffects & CFE_AUTOCOLOR))
    m_cf.rgbColors = cf.crTextColor & 0x00FFFFFF;
  m_cf.lStructSize = sizeof m_cf;
  m_cf.hwndOwner = parent ? parent->m_hWnd : nullptr;
  m_cf.lpLogFont = &m_lf;
  m_cf.Flags = flags | CF_INITTOLOGFONTSTRUCT |
               ((cf.dwMask & (CFM_COLOR | CFM_UNDERLINE | CFM_STRIKEOUT)) ? CF_EFFECTS : 0);
}

void CFontDialog::GetCharFormat(CHARFORMAT& cf) const {
  cf.dwMask = CFM_SIZE | CFM_FACE | CFM_CHARSET | CFM_BOLD | CFM_ITALIC;
  cf.dwEffects = (IsBold() ? CFE_BOLD : 0) | (IsItalic() ? CFE_ITALIC : 0);
  cf.yHeight = m_cf.iPointSize * 2;  // tenths of a point to twips
  cf.yOffset = 0;
  cf.bCharSet = m_lf.lfCharSet;
  cf.bPitchAndFamily = m_lf.lfPitchAndFamily;
  memcpy(cf.szFaceName, m_lf.lfFaceName, sizeof cf.szFaceName);
  cf.szFaceName[sizeof cf.szFaceName - 1] = 0;
  if (m_cf.Flags & CF_EFFECTS) {
    cf.dwMask |= CFM_UNDERLINE | CFM_STRIKEOUT | CFM_COLOR;
    cf.dwEffects |= (IsUnderline() ? CFE_UNDERLINE : 0) | (IsStrikeOut() ? CFE_STRIKEOUT : 0);
    cf.crTextColor = m_cf.rgbColors;
  }
}

void CFontDialog::GetCharFormat(CHARFORMAT2& cf) const {
  GetCharFormat(reinterpret_cast<CHARFORMAT&>(cf));
  cf.dwMask |= CFM_WEIGHT;
  cf.wWeight = (WORD)(m_lf.lfWeight ? m_lf.lfWeight : FW_NORMAL);
}

INT_PTR CFontDialog::DoModal() {
  ui::test::ShownDialog shown;
  shown.kind = "font";
  shown.owner = m_cf.hwndOwner;
  shown.flags = m_cf.Flags;
  shown.text = m_lf.lfFaceName;
  ui::test::DialogAnswer answer = ui::detail::ShowCommonDialog(shown);
  if (answer.result != IDOK) return IDCANCEL;
  m_lf = answer.font;
  m_lf.lfFaceName[LF_FACESIZE - 1] = 0;
  // Point size at 96 dpi from the character height (negative height: em size in pixels).
  m_cf.iPointSize = (std::abs((int)m_lf.lfHeight) * 72 * 10 + 48) / 96;
  m_cf.rgbColors = answer.color & 0x00FFFFFF;
  return IDOK;
}
