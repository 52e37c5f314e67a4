// CDlgSpecialChar (dialog resource 139, "特殊字符设置"): the special characters of the button
// bar and the size, row length and vertical offset of their buttons.
#pragma once

#include <controls/CDialog.h>

const UINT IDD_SPECIAL_CHAR = 139;

class CDlgSpecialChar : public CDialog {
 public:
  explicit CDlgSpecialChar(CWnd* pParent = nullptr);
  static const DialogTemplate& Template();

  CString m_strChars;  // separated by blanks
  UINT m_nWidth = 20;
  UINT m_nHeight = 20;
  UINT m_nMaxCols = 100;
  int m_nRelativeTop = 0;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
};
