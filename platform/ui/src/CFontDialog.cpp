/*
 * Carries a font choice between a caller and the common dialog. The state is m_lf and m_cf, whose
 * lpLogFont points at m_lf. DoModal sends Request() and on OK stores either the display's reply,
 * through TakeChoice, or the scripted font directly; a cancel leaves both structures as they were.
 * GetCharFormat then hands the result back as a rich-edit format. Sizes pass through three units:
 * pixels in lfHeight, tenths of a point in iPointSize and twips in yHeight.
 */
#include <ui/CFontDialog.h>

#include "CommonDialog.h"

#include <gdi/Gdi.h>

#include <cstdlib>
#include <cstring>

namespace {
// Falls back to 96 without a DC or with a non-positive answer, so callers can divide by the
// result.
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
  // The cast relies on CHARFORMAT2 beginning with the fields of CHARFORMAT.
  FromCharFormat(reinterpret_cast<const CHARFORMAT&>(cf), flags, parent);
  // Must follow FromCharFormat, which sets only bold or normal; an explicit weight replaces that.
  if (cf.dwMask & CFM_WEIGHT) m_lf.lfWeight = cf.wWeight;
}

void CFontDialog::FromCharFormat(const CHARFORMAT& cf, DWORD flags, CWnd* parent) {
  if (cf.dwMask & CFM_SIZE) {
    // A twip is 1/1440 inch: 240 twips at 96 dpi give lfHeight -16 and iPointSize 120, which is 12
    // points.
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
  // The effects controls are turned on when the format specifies a colour, underline or strikeout.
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
  // Without CF_EFFECTS these mask bits stay clear, so applying the format leaves the text's
  // underline, strikeout and colour alone.
  if (m_cf.Flags & CF_EFFECTS) {
    cf.dwMask |= CFM_UNDERLINE | CFM_STRIKEOUT | CFM_COLOR;
    cf.dwEffects |= (IsUnderline() ? CFE_UNDERLINE : 0) | (IsStrikeOut() ? CFE_STRIKEOUT : 0);
    cf.crTextColor = m_cf.rgbColors;
  }
}

void CFontDialog::GetCharFormat(CHARFORMAT2& cf) const {
  GetCharFormat(reinterpret_cast<CHARFORMAT&>(cf));
  // Added after the call above, which assigns dwMask afresh.
  cf.dwMask |= CFM_WEIGHT;
  cf.wWeight = (WORD)(m_lf.lfWeight ? m_lf.lfWeight : FW_NORMAL);
}

dialogwire::Message CFontDialog::Request() const {
  dialogwire::Message r;
  r.Add("kind", "font");
  r.Add("title", ui::detail::ToUtf8("字体"));
  if (m_lf.lfFaceName[0]) r.Add("face", ui::detail::ToUtf8(CString(m_lf.lfFaceName)));
  int tenths = m_cf.iPointSize;
  // A font given only by LOGFONT has no point size yet: a height of 16 at 96 dpi gives 16 * 720 /
  // 96 = 120 tenths.
  if (!tenths && m_lf.lfHeight) tenths = MulDiv(std::abs((int)m_lf.lfHeight), 720, ScreenDpiY());
  if (tenths) r.Add("size", (long)tenths);
  if (m_lf.lfWeight) r.Add("weight", (long)m_lf.lfWeight);
  r.Add("italic", m_lf.lfItalic ? "1" : "0");
  if (m_cf.Flags & CF_EFFECTS) {
    r.Add("effects", "1");
    r.Add("underline", m_lf.lfUnderline ? "1" : "0");
    r.Add("strike", m_lf.lfStrikeOut ? "1" : "0");
    r.Add("color", dialogwire::ColorHex(GetRValue(m_cf.rgbColors), GetGValue(m_cf.rgbColors),
                                        GetBValue(m_cf.rgbColors)));
  }
  return r;
}

// The desktop's choice as the font the caller creates: the height in pixels at the screen's
// LOGPIXELSY, GB2312 for a face that writes Chinese.
bool CFontDialog::TakeChoice(const dialogwire::Message& reply) {
  const CString face = ui::detail::FromUtf8(reply.Text("face"));
  const long tenths = reply.Number("size", 0, 1, 16380);
  // Checked before any member changes, so a refused reply keeps the previous font.
  if (face.IsEmpty() || !tenths) return false;
  // The face as long as LOGFONT holds it, never cutting a double-byte character in two.
  int length = 0;
  while (length < face.GetLength()) {
    // A byte from 0x81 up starts a two-byte character. With room for 31 bytes, sixteen such
    // characters are cut to fifteen, 30 bytes.
    const int step = ((unsigned char)face[length] >= 0x81 && length + 1 < face.GetLength()) ? 2 : 1;
    if (length + step > LF_FACESIZE - 1) break;
    length += step;
  }
  // Clearing the whole field also supplies the terminating zero, as length is at most LF_FACESIZE
  // - 1.
  memset(m_lf.lfFaceName, 0, sizeof m_lf.lfFaceName);
  memcpy(m_lf.lfFaceName, face.GetString(), (size_t)length);
  m_cf.iPointSize = (INT)tenths;
  m_lf.lfHeight = -MulDiv((int)tenths, ScreenDpiY(), 720);
  m_lf.lfWidth = 0;
  m_lf.lfWeight = reply.Number("weight", FW_NORMAL, 100, 1000);
  m_lf.lfItalic = reply.Flag("italic");
  m_lf.lfCharSet = reply.Flag("cjk") ? GB2312_CHARSET : ANSI_CHARSET;
  if (m_cf.Flags & CF_EFFECTS) {
    m_lf.lfUnderline = reply.Flag("underline");
    m_lf.lfStrikeOut = reply.Flag("strike");
    unsigned r, g, b;
    // An unreadable colour keeps the earlier one; the rest of the choice still stands.
    if (dialogwire::ParseColorHex(reply.Text("color"), r, g, b)) m_cf.rgbColors = RGB(r, g, b);
  }
  return true;
}

INT_PTR CFontDialog::DoModal() {
  ui::test::ShownDialog shown;
  shown.kind = "font";
  shown.owner = m_cf.hwndOwner;
  shown.flags = m_cf.Flags;
  shown.text = m_lf.lfFaceName;
  const ui::detail::CommonDialogAnswer answer =
      ui::detail::AnswerCommonDialog(shown, m_cf.hwndOwner, Request());
  if (!answer.Ok()) return IDCANCEL;
  if (answer.shown) return TakeChoice(answer.reply) ? IDOK : IDCANCEL;
  m_lf = answer.scripted.font;
  m_lf.lfFaceName[LF_FACESIZE - 1] = 0;
  // Point size at 96 dpi from the character height (negative height: em size in pixels).
  m_cf.iPointSize = (std::abs((int)m_lf.lfHeight) * 72 * 10 + 48) / 96;
  m_cf.rgbColors = answer.scripted.color & 0x00FFFFFF;
  return IDOK;
}
