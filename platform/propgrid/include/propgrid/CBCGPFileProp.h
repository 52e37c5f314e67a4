// CBCGPFileProp: a row whose value is a file path (VT_BSTR). The person types the path or picks it
// with the button, which runs the open or save dialog with the row's default extension, flags and
// filter, starting at the path the row holds; OK is a commit: the list hears OnPropertyChanged
// once.
#pragma once

#include <propgrid/CBCGPProp.h>
#include <ui/CFileDialog.h>

class CBCGPFileProp : public CBCGPProp {
  DECLARE_DYNAMIC(CBCGPFileProp)

 public:
  // lpszFilter: "text|pattern|...||" as CFileDialog takes it.
  CBCGPFileProp(const CString& strName, BOOL bOpenFileDialog, const CString& strFileName,
                LPCTSTR lpszDefExt = nullptr, DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                LPCTSTR lpszFilter = nullptr, LPCTSTR lpszDescr = nullptr, DWORD_PTR dwData = 0);

  BOOL HasButton() const override { return TRUE; }
  void OnClickButton(CPoint point) override;

 protected:
  BOOL m_bOpenDialog;
  CString m_strDefExt;
  DWORD m_dwFileDialogFlags;
  CString m_strFilter;
};
