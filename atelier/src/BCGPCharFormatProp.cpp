/*
 * Keeps a row's CHARFORMAT and its displayed text in step. The text starts as the bare face name;
 * a click on the button runs the font dialog, stores the accepted format and rebuilds the text
 * from it. The owning list supplies the window for the resolution query and for the dialog, and
 * m_pWndList is tested again after the dialog and after the change notice because either can
 * detach the row.
 */
#include "BCGPCharFormatProp.h"

#include <propgrid/CBCGPPropList.h>

#include <gdi/CDC.h>
#include <ui/CFontDialog.h>

IMPLEMENT_DYNAMIC(CBCGPCharFormatProp, CBCGPProp)

namespace {
CString FaceOf(const CHARFORMAT& cf) {
  // One byte longer than szFaceName and zeroed, so a name that fills the whole field still ends in
  // a NUL.
  char face[sizeof cf.szFaceName + 1] = {};
  memcpy(face, cf.szFaceName, sizeof cf.szFaceName);
  return CString(face);
}
}  // namespace

CBCGPCharFormatProp::CBCGPCharFormatProp(const CString& strName, const CHARFORMAT& cf, DWORD dwFontDlgFlags,
                                         LPCTSTR lpszDescr, DWORD_PTR dwData)
    : CBCGPProp(strName, COleVariant(FaceOf(cf)), lpszDescr, dwData),
      m_cf(cf),
      m_dwFontDlgFlags(dwFontDlgFlags) {
  // The text names the font: it changes through the dialog only.
  AllowEdit(FALSE);
}

CString CBCGPCharFormatProp::FormatProperty() {
  const CString face = FaceOf(m_cf);
  int dpi = 0;
  if (m_pWndList && m_pWndList->m_hWnd) {
    if (CDC* dc = m_pWndList->GetDC()) {
      dpi = dc->GetDeviceCaps(LOGPIXELSY);
      m_pWndList->ReleaseDC(dc);
    }
  }
  if (dpi == 0) return face;
  CString text;
  // A yHeight of 210 twips shows as 10; the half point is cut.
  text.Format("%s(%i)", face.GetString(), (int)(m_cf.yHeight / 20));
  return text;
}

void CBCGPCharFormatProp::OnClickButton(CPoint) {
  CBCGPPropList* list = m_pWndList;
  if (!list || !list->m_hWnd) return;
  m_bButtonIsDown = TRUE;
  Redraw();
  CFontDialog dlg(m_cf, m_dwFontDlgFlags, nullptr, list);
  const INT_PTR result = dlg.DoModal();
  // The list may have let this row go while the dialog was open.
  if (!m_pWndList) return;
  if (result == IDOK) {
    dlg.GetCharFormat(m_cf);
    const CString text = FormatProperty();
    m_varValue = COleVariant(text);
    if (m_pWndInPlace) {
      m_pWndInPlace->SetWindowText(text);
      m_pWndList->OnPropertyChanged(this);
      // A handler may have emptied the list.
      if (!m_pWndList) return;
    }
  }
  if (m_pWndInPlace && m_pWndInPlace->m_hWnd)
    m_pWndInPlace->SetFocus();
  else if (m_pWndList->m_hWnd)
    m_pWndList->SetFocus();
  m_bButtonIsDown = FALSE;
  Redraw();
}
