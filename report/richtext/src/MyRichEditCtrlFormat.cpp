// CMyRichEditCtrl: byte positions, text streams, character and paragraph formats, the text form
// of a character format and the automatic font shrink.
#include <richtext/MyRichEditCtrl.h>
#include <richtext/SavedSelection.h>

#include <gdi/CDC.h>
#include <gdi/GdiApi.h>
#include <ui/CClientDC.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// RTF in: hands out at most the requested bytes from the front of the text and removes them.
DWORD CALLBACK StreamInCallback(DWORD_PTR cookie, LPBYTE buf, LONG cb, LONG* pcb) {
  CString* text = reinterpret_cast<CString*>(cookie);
  // Once the text is used up n is 0, and a zero count with return value 0 tells the control that
  // the stream has ended.
  const LONG n = text->GetLength() < cb ? text->GetLength() : cb;
  memcpy(buf, text->GetString(), static_cast<size_t>(n));
  *text = text->Mid(n);
  *pcb = n;
  return 0;
}

// RTF out: appends exactly the bytes handed over.
DWORD CALLBACK StreamOutCallback(DWORD_PTR cookie, LPBYTE buf, LONG cb, LONG* pcb) {
  CString* text = reinterpret_cast<CString*>(cookie);
  *text += CString(reinterpret_cast<const char*>(buf), cb);
  *pcb = cb;
  return 0;
}

const int kCharFormatBytes = static_cast<int>(sizeof(CHARFORMAT));

}  // namespace

// ---- positions ----

int CMyRichEditCtrl::GetStringWLen(CString str) {
  const int len = str.GetLength();
  int count = 0;
  // A byte from 0x80 up starts a two-byte character that counts once: "a宋b" in GBK has 4 bytes and
  // gives 3.
  for (int i = 0; i < len; ++count) i += static_cast<unsigned char>(str[i]) >= 0x80 ? 2 : 1;
  return count;
}

CString CMyRichEditCtrl::GetBreakText() const {
  CString text;
  CWnd::GetWindowText(text);
  // The control counts a paragraph break as one position, so the two bytes of the window text are
  // reduced to one before counting.
  text.Replace("\r\n", "\n");
  return text;
}

long CMyRichEditCtrl::ByteToCharPos(long nPos) const {
  // Zero and negative values pass through, which keeps -1 usable as a mark for the end.
  if (m_nRichVersion != 2 || nPos <= 0) return nPos;
  // For "a宋b" in GBK, byte position 3 takes the first three bytes and gives character position 2.
  return GetStringWLen(GetBreakText().Left(static_cast<int>(nPos)));
}

long CMyRichEditCtrl::CharToBytePos(long nPos) {
  if (m_nRichVersion != 2 || nPos <= 0) return nPos;
  SavedSelection keep(*this);
  // The base class is called by name because SetSel of this class takes byte positions and would
  // convert nPos again. The text selected up to nPos then gives the byte count.
  CRichEditCtrl::SetSel(0, nPos);
  const long bytes = CRichEditCtrl::GetSelText().GetLength();
  return bytes;
}

int CMyRichEditCtrl::GetWindowTextLength() const {
  if (m_nRichVersion != 2) return CRichEditCtrl::GetWindowTextLength();
  return GetStringWLen(GetBreakText());
}

void CMyRichEditCtrl::GetSel(long& nStart, long& nEnd) const {
  CHARRANGE cr;
  GetSel(cr);
  nStart = cr.cpMin;
  nEnd = cr.cpMax;
}

void CMyRichEditCtrl::GetSel(CHARRANGE& cr) const {
  CRichEditCtrl::GetSel(cr);
  // Reading back a selection moves it for a moment, as the control has no byte count of its own.
  CMyRichEditCtrl* self = const_cast<CMyRichEditCtrl*>(this);
  const CHARRANGE control = cr;
  cr.cpMin = self->CharToBytePos(control.cpMin);
  // An empty selection reuses the first result, which saves a second round of selecting and keeps
  // both ends equal.
  cr.cpMax = control.cpMax == control.cpMin ? cr.cpMin : self->CharToBytePos(control.cpMax);
}

void CMyRichEditCtrl::SetSel(long nStart, long nEnd) {
  CHARRANGE cr{static_cast<LONG>(nStart), static_cast<LONG>(nEnd)};
  SetSel(cr);
}

void CMyRichEditCtrl::SetSel(CHARRANGE& cr) {
  // Callers give byte positions and the control takes characters. A negative end is passed as -1,
  // the control's own mark for the end of the text.
  CHARRANGE control{static_cast<LONG>(ByteToCharPos(cr.cpMin)),
                    cr.cpMax < 0 ? -1 : static_cast<LONG>(ByteToCharPos(cr.cpMax))};
  CRichEditCtrl::SetSel(control);
}

CPoint CMyRichEditCtrl::GetCharPos(long nPos) const {
  return PosFromChar(static_cast<UINT>(ByteToCharPos(nPos)));
}

CString CMyRichEditCtrl::GetSelText() const {
  CString text = CRichEditCtrl::GetSelText();
  // The pair has to go first; replacing "\r" first would turn one break into two.
  text.Replace("\r\n", "\n");
  text.Replace("\r", "\n");
  return text;
}

// ---- RTF streams ----

void CMyRichEditCtrl::SetText(CString strRtf) {
  EDITSTREAM es;
  memset(&es, 0, sizeof es);
  // The callback eats the text from the front, so it works on the by-value parameter and the
  // caller's string stays whole. StreamIn returns after the last callback, so the address stays
  // good.
  es.dwCookie = reinterpret_cast<DWORD_PTR>(&strRtf);
  es.pfnCallback = StreamInCallback;
  StreamIn(SF_RTF, es);
}

CString CMyRichEditCtrl::GetText() {
  CString rtf;
  EDITSTREAM es;
  memset(&es, 0, sizeof es);
  es.dwCookie = reinterpret_cast<DWORD_PTR>(&rtf);
  es.pfnCallback = StreamOutCallback;
  StreamOut(SF_RTF, es);
  return rtf;
}

// ---- character formats ----

LONG CMyRichEditCtrl::SaveDefaultFont() {
  memset(&m_cfDefault, 0, sizeof m_cfDefault);
  // The size tells the control which structure to fill; a nonzero value also tells ChangeFontSize
  // that a default has been saved.
  m_cfDefault.cbSize = sizeof m_cfDefault;
  GetDefaultCharFormat(m_cfDefault);
  return m_cfDefault.yHeight;
}

BOOL CMyRichEditCtrl::SetDefaultCharFormat(CHARFORMAT& cf) {
  if (!CRichEditCtrl::SetDefaultCharFormat(cf)) return FALSE;
  // ChangeFontSizeByLineCount scales from this height, so it is taken only after the control has
  // accepted the format.
  m_nBaseHeight = cf.yHeight;
  return TRUE;
}

BOOL CMyRichEditCtrl::SetDefaultCharFormat(CHARFORMAT2& cf) {
  if (!CRichEditCtrl::SetDefaultCharFormat(cf)) return FALSE;
  m_nBaseHeight = cf.yHeight;
  return TRUE;
}

void CMyRichEditCtrl::SaveCharFormat() {
  // An empty text has no format worth taking, so the earlier one is kept.
  if (CRichEditCtrl::GetWindowTextLength() == 0) return;
  CRichEditCtrl::SetSel(0, -1);
  memset(&m_cfWhole, 0, sizeof m_cfWhole);
  m_cfWhole.cbSize = sizeof m_cfWhole;
  GetSelectionCharFormat(m_cfWhole);
  SetDefaultCharFormat(m_cfWhole);
}

void CMyRichEditCtrl::ChangeFontSize(int nDelta) {
  if (m_cfDefault.cbSize == 0) return;
  if (nDelta == 0)
    m_nFontDelta = 0;
  else
    m_nFontDelta += nDelta;
  // The change is added up and applied to the saved default, not to the present size: from 210,
  // two calls with 20 give 250, and a call with 0 returns to 210.
  CHARFORMAT2 cf = m_cfDefault;
  cf.dwMask = CFM_SIZE;
  cf.yHeight += m_nFontDelta;
  SavedSelection keep(*this);
  CRichEditCtrl::SetSel(0, -1);
  SetSelectionCharFormat(cf);
  // Text typed later gets the new size too, and m_nBaseHeight follows it.
  SetDefaultCharFormat(cf);
}

void CMyRichEditCtrl::CfToLf(CHARFORMAT cf, LOGFONT& lf, CDC* pDC) {
  CHARFORMAT2 cf2;
  memset(&cf2, 0, sizeof cf2);
  memcpy(&cf2, &cf, sizeof cf);
  cf2.cbSize = sizeof cf;  // a 60-byte copy carries no weight field
  CfToLf(cf2, lf, pDC);
}

void CMyRichEditCtrl::CfToLf(const CHARFORMAT2& cf, LOGFONT& lf, CDC* pDC) {
  if (cf.dwMask & CFM_SIZE) {
    // Twips become whole points and then pixels: 240 gives 12 points and -16 at 96 dpi. Without a
    // device context lfHeight keeps the caller's value.
    if (pDC) lf.lfHeight = -MulDiv(cf.yHeight / 20, pDC->GetDeviceCaps(LOGPIXELSY), 72);
  } else {
    lf.lfHeight = 0;
  }
  lf.lfWidth = lf.lfEscapement = lf.lfOrientation = 0;
  // Bold and italic are taken only when both are marked valid; with one missing, both are reset.
  // Underline and strikeout below depend on the colour bit in the same way.
  if ((cf.dwMask & CFM_BOLD) && (cf.dwMask & CFM_ITALIC)) {
    lf.lfWeight = (cf.dwEffects & CFE_BOLD) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (cf.dwEffects & CFE_ITALIC) ? 1 : 0;
  } else {
    lf.lfWeight = 0;
    lf.lfItalic = 0;
  }
  if ((cf.dwMask & CFM_UNDERLINE) && (cf.dwMask & CFM_STRIKEOUT) && (cf.dwMask & CFM_COLOR)) {
    lf.lfUnderline = (cf.dwEffects & CFE_UNDERLINE) ? 1 : 0;
    lf.lfStrikeOut = (cf.dwEffects & CFE_STRIKEOUT) ? 1 : 0;
  } else {
    lf.lfUnderline = lf.lfStrikeOut = 0;
  }
  if (cf.dwMask & CFM_CHARSET) lf.lfCharSet = cf.bCharSet;
  lf.lfOutPrecision = lf.lfClipPrecision = lf.lfQuality = 0;
  // An exact weight overrides the bold flag. The size is checked first because the shorter
  // structure has no such field.
  if (cf.cbSize >= sizeof(CHARFORMAT2) && (cf.dwMask & CFM_WEIGHT)) lf.lfWeight = cf.wWeight;
  if (cf.dwMask & CFM_FACE) {
    lf.lfPitchAndFamily = cf.bPitchAndFamily;
    memcpy(lf.lfFaceName, cf.szFaceName, sizeof lf.lfFaceName);
    lf.lfFaceName[sizeof lf.lfFaceName - 1] = '\0';
  } else {
    lf.lfPitchAndFamily = 0;
    lf.lfFaceName[0] = '\0';
  }
}

void CMyRichEditCtrl::CfToLf(CHARFORMAT cf, LOGFONT& lf) {
  CClientDC dc(this);
  CfToLf(cf, lf, &dc);
}

// Fills in the effects, height, character set and face; dwMask and cbSize are left to the caller.
void CMyRichEditCtrl::LfToCf(LOGFONT lf, CHARFORMAT& cf) {
  cf.bCharSet = lf.lfCharSet;
  if (lf.lfWeight >= FW_BOLD)
    cf.dwEffects |= CFE_BOLD;
  else
    cf.dwEffects &= ~static_cast<DWORD>(CFE_BOLD);
  auto effect = [&cf](BYTE on, DWORD bit) {
    if (on)
      cf.dwEffects |= bit;
    else
      cf.dwEffects &= ~bit;
  };
  effect(lf.lfItalic, CFE_ITALIC);
  effect(lf.lfStrikeOut, CFE_STRIKEOUT);
  effect(lf.lfUnderline, CFE_UNDERLINE);
  CClientDC dc(this);
  const int dpi = dc.GetDeviceCaps(LOGPIXELSY);
  // Reverse of CfToLf for the usual negative heights: -16 at 96 dpi gives 12 points and 240 twips.
  // Division in whole numbers drops fractions of a point.
  cf.yHeight = dpi ? ((-72 * lf.lfHeight) / dpi) * 20 : 0;
  memcpy(cf.szFaceName, lf.lfFaceName, sizeof cf.szFaceName);
  cf.szFaceName[sizeof cf.szFaceName - 1] = '\0';
}

BOOL CMyRichEditCtrl::CfToStr(CHARFORMAT cf, CString& str) {
  str.Empty();
  // Field by field, so that the two padding bytes are always written as 0 whatever the caller's
  // record held there.
  CHARFORMAT copy;
  memset(&copy, 0, sizeof copy);
  copy.cbSize = cf.cbSize;
  copy.dwMask = cf.dwMask;
  copy.dwEffects = cf.dwEffects;
  copy.yHeight = cf.yHeight;
  copy.yOffset = cf.yOffset;
  copy.crTextColor = cf.crTextColor;
  copy.bCharSet = cf.bCharSet;
  copy.bPitchAndFamily = cf.bPitchAndFamily;
  memcpy(copy.szFaceName, cf.szFaceName, sizeof copy.szFaceName);
  // Signed bytes fix the text form: 0xFF is written as "-1|", and StrToCf reads it back.
  const signed char* bytes = reinterpret_cast<const signed char*>(&copy);
  std::string out;
  // The longest entry is "-128|", five characters.
  out.reserve(kCharFormatBytes * 5);
  char number[8];
  for (int i = 0; i < kCharFormatBytes; ++i) {
    snprintf(number, sizeof number, "%d|", static_cast<int>(bytes[i]));
    out += number;
  }
  str = CString(out);
  return TRUE;
}

BOOL CMyRichEditCtrl::StrToCf(CString str, CHARFORMAT& cf) {
  unsigned char bytes[sizeof(CHARFORMAT)];
  int count = 0;
  int from = 0;
  while (count < kCharFormatBytes) {
    const int bar = str.Find('|', from);
    if (bar <= from) break;  // none, or an empty number
    // The mask brings negative numbers back to their byte, so -1 becomes 255.
    bytes[count++] = static_cast<unsigned char>(atoi(str.Mid(from, bar - from).GetString()) & 0xFF);
    from = bar + 1;
  }
  // cf is written only when the count is complete, so a short or broken string leaves the caller's
  // format untouched.
  if (count != kCharFormatBytes) return FALSE;
  memcpy(&cf, bytes, sizeof bytes);
  return TRUE;
}

// ---- paragraphs ----

void CMyRichEditCtrl::ApplyParaFormat(PARAFORMAT2& pf, BOOL bWhole) {
  SavedSelection keep(*this);
  if (bWhole) CRichEditCtrl::SetSel(0, -1);
  SetParaFormat(pf);
}

void CMyRichEditCtrl::SetParaAlign(WORD wAlign, BOOL bWhole) {
  PARAFORMAT2 pf;
  memset(&pf, 0, sizeof pf);
  pf.cbSize = sizeof pf;
  pf.dwMask = PFM_ALIGNMENT;
  pf.wAlignment = wAlign;
  ApplyParaFormat(pf, bWhole);
  // Each setter adds its own bit and value, so m_pfSaved collects the last alignment and spacing
  // for ResetParaFormat. A nonzero cbSize marks it as filled.
  m_pfSaved.cbSize = sizeof m_pfSaved;
  m_pfSaved.dwMask |= PFM_ALIGNMENT;
  m_pfSaved.wAlignment = wAlign;
}

void CMyRichEditCtrl::SetParaLineSpacing(int nRule, long nSpacing, BOOL bWhole) {
  if (nRule < 0) nRule = 0;
  // Rules 0 to 2 are single, one and a half and double spacing and need no distance: rule 1 with
  // 400 stores 0, rule 3 with 400 stores 400.
  const LONG spacing = (nRule >= 3 && nSpacing > 0) ? static_cast<LONG>(nSpacing) : 0;
  PARAFORMAT2 pf;
  memset(&pf, 0, sizeof pf);
  pf.cbSize = sizeof pf;
  pf.dwMask = PFM_LINESPACING;
  pf.bLineSpacingRule = static_cast<BYTE>(nRule);
  pf.dyLineSpacing = spacing;
  ApplyParaFormat(pf, bWhole);
  m_pfSaved.cbSize = sizeof m_pfSaved;
  m_pfSaved.dwMask |= PFM_LINESPACING;
  m_pfSaved.bLineSpacingRule = static_cast<BYTE>(nRule);
  m_pfSaved.dyLineSpacing = spacing;
}

void CMyRichEditCtrl::GetParaLineForamt(int& nRule, long& nSpacing, WORD& wAlign, BOOL bWhole) {
  SavedSelection keep(*this);
  if (bWhole) CRichEditCtrl::SetSel(0, -1);
  PARAFORMAT2 pf;
  memset(&pf, 0, sizeof pf);
  pf.cbSize = sizeof pf;
  GetParaFormat(pf);
  nRule = pf.bLineSpacingRule;
  nSpacing = pf.dyLineSpacing;
  wAlign = pf.wAlignment;
}

void CMyRichEditCtrl::ResetParaFormat() {
  // No setter has run yet, so there is nothing to apply.
  if (m_pfSaved.cbSize == 0) return;
  PARAFORMAT2 pf = m_pfSaved;
  ApplyParaFormat(pf, TRUE);
}

// ---- automatic font size ----

void CMyRichEditCtrl::ParseConvertList(const CString& strList, CArray<SConvertItem, SConvertItem&>& arr) {
  arr.RemoveAll();
  int from = 0;
  const int len = strList.GetLength();
  // Running up to len itself handles a last entry without a semicolon; from then becomes len + 1
  // and ends the loop. "3:0.5;5:0.5" gives two items.
  while (from <= len) {
    int semi = strList.Find(';', from);
    if (semi < 0) semi = len;
    const CString entry = strList.Mid(from, semi - from);
    from = semi + 1;
    const int colon = entry.Find(':');
    // Entries without a colon or with nothing before it are dropped. The first colon divides, so
    // the replacement may hold more of them.
    if (colon <= 0) continue;
    SConvertItem item;
    item.strFind = entry.Left(colon);
    item.strReplace = entry.Mid(colon + 1);
    const int n = item.strFind.GetLength();
    // A find part written as /x/ or /x/g counts as a pattern, and only a pattern may have an empty
    // replacement.
    const bool pattern = n >= 2 && item.strFind[0] == '/' &&
                         (item.strFind[n - 1] == '/' || (n >= 3 && item.strFind.Right(2) == "/g"));
    if (item.strReplace.IsEmpty() && !pattern) continue;
    arr.Add(item);
  }
}

void CMyRichEditCtrl::SetLineCountFontSize(CString strList) { ParseConvertList(strList, m_arrLineCountFont); }

void CMyRichEditCtrl::ChangeFontSizeByLineCount() {
  if (m_nBaseHeight == 0 || m_arrLineCountFont.GetSize() == 0 || !m_hWnd) return;
  const int lines = GetLineCount();
  LONG height = m_nBaseHeight;
  for (INT_PTR i = 0; i < m_arrLineCountFont.GetSize(); ++i) {
    const SConvertItem& entry = m_arrLineCountFont[i];
    // The entries must stand in rising order of line count, because the first one above the
    // present count ends the search.
    if (atoi(entry.strFind.GetString()) > lines) break;
    // Factors multiply: with base 240 and "3:0.5;5:0.5", four lines give 120 and six lines give
    // 60.
    height = static_cast<LONG>(height * atof(entry.strReplace.GetString()));
  }
  // The same height as last time needs no reformatting, which spares the text a change on each
  // call.
  if (height == m_nAutoHeight) return;
  SavedSelection keep(*this);
  CRichEditCtrl::SetSel(0, -1);
  if (height > 0) {
    CHARFORMAT2 cf;
    memset(&cf, 0, sizeof cf);
    cf.cbSize = sizeof cf;
    cf.dwMask = CFM_SIZE;
    cf.yHeight = height;
    SetSelectionCharFormat(cf);
    m_nAutoHeight = height;
  }
}
