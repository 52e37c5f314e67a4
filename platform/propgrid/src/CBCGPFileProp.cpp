// CBCGPFileProp: the file row and its file dialog.
#include <propgrid/CBCGPFileProp.h>

#include <propgrid/CBCGPPropList.h>

IMPLEMENT_DYNAMIC(CBCGPFileProp, CBCGPProp)

CBCGPFileProp::CBCGPFileProp(const CString& strName, BOOL bOpenFileDialog, const CString& strFileName,
                             LPCTSTR lpszDefExt, DWORD dwFlags, LPCTSTR lpszFilter, LPCTSTR lpszDescr,
                             DWORD_PTR dwData)
    : CBCGPProp(strName, COleVariant(strFileName), lpszDescr, dwData),
      m_bOpenDialog(bOpenFileDialog),
      m_strDefExt(lpszDefExt ? lpszDefExt : ""),
      m_dwFileDialogFlags(dwFlags),
      m_strFilter(lpszFilter ? lpszFilter : "") {}

void CBCGPFileProp::OnClickButton(CPoint) {
  if (!m_pWndList || !m_pWndList->m_hWnd) return;
  // The dialog starts at what the editor shows, typed or not.
  CString current = FormatProperty();
  if (m_pWndInPlace) m_pWndInPlace->GetWindowText(current);
  CFileDialog dlg(m_bOpenDialog, m_strDefExt.IsEmpty() ? nullptr : (LPCTSTR)m_strDefExt, current,
                  m_dwFileDialogFlags, m_strFilter.IsEmpty() ? nullptr : (LPCTSTR)m_strFilter, m_pWndList);
  m_bButtonIsDown = TRUE;
  Redraw();
  // The list may have let this row go while the dialog was open.
  if (!EndButtonDialog(dlg.DoModal())) return;
  SetValue(COleVariant(dlg.GetPathName()));
  m_pWndList->OnPropertyChanged(this);
}
