// CBCGPFontProp: the font row and its font dialog.
#include <propgrid/CBCGPFontProp.h>

#include <propgrid/CBCGPPropList.h>

#include <gdi/CDC.h>

#include <cstdlib>

IMPLEMENT_DYNAMIC(CBCGPFontProp, CBCGPProp)

CBCGPFontProp::CBCGPFontProp(const CString& strName, LOGFONT& lf, DWORD dwFontDialogFlags, LPCTSTR lpszDescr,
                             DWORD_PTR dwData, COLORREF color)
    : CBCGPProp(strName, COleVariant(CString(lf.lfFaceName)), lpszDescr, dwData),
      m_lf(lf),
      m_dwFontDialogFlags(dwFontDialogFlags),
      m_Color(color) {
  m_lf.lfFaceName[LF_FACESIZE - 1] = 0;
  AllowEdit(FALSE);
}

CString CBCGPFontProp::FormatProperty() {
  CString text(m_lf.lfFaceName);
  if (!m_pWndList || !m_pWndList->m_hWnd) return text;
  CDC* dc = m_pWndList->GetDC();
  const int dpi = dc ? dc->GetDeviceCaps(LOGPIXELSY) : 0;
  if (dc) m_pWndList->ReleaseDC(dc);
  if (dpi == 0) return text;
  CString sized;
  sized.Format("%s(%i)", text.GetString(), MulDiv(std::abs((int)m_lf.lfHeight), 72, dpi));
  return sized;
}

BOOL CBCGPFontProp::TextToVar(const CString& strText) {
  // The text names the font; it cannot be typed into another one.
  return strText == FormatProperty();
}

void CBCGPFontProp::OnClickButton(CPoint) {
  if (!m_pWndList || !m_pWndList->m_hWnd) return;
  m_bButtonIsDown = TRUE;
  Redraw();
  CFontDialog dlg(&m_lf, m_dwFontDialogFlags, nullptr, m_pWndList);
  if (m_Color != (COLORREF)-1) dlg.m_cf.rgbColors = m_Color;
  // The list may have let this row go while the dialog was open.
  if (!EndButtonDialog(dlg.DoModal())) return;
  dlg.GetCurrentFont(&m_lf);
  if (m_dwFontDialogFlags & CF_EFFECTS) m_Color = dlg.GetColor();
  SetValue(COleVariant(FormatProperty()));
  m_pWndList->OnPropertyChanged(this);
}
