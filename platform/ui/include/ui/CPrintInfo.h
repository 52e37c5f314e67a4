// CPrintInfo: the state of a print job handed to OnBeginPrinting / OnPrint / OnEndPrinting.
#pragma once

#include <ui/CPrintDialog.h>

class CPrintInfo {
 public:
  CPrintInfo();  // pages 1 to 0xFFFF, current page 1
  ~CPrintInfo();

  void SetMinPage(UINT page) { m_pPD->m_pd.nMinPage = (WORD)page; }
  void SetMaxPage(UINT page) { m_pPD->m_pd.nMaxPage = (WORD)page; }
  UINT GetMinPage() const { return m_pPD->m_pd.nMinPage; }
  UINT GetMaxPage() const { return m_pPD->m_pd.nMaxPage; }
  UINT GetFromPage() const { return m_pPD->m_pd.nFromPage; }
  UINT GetToPage() const { return m_pPD->m_pd.nToPage; }

  CPrintDialog* m_pPD;
  BOOL m_bDirect = FALSE;
  BOOL m_bPreview = FALSE;
  BOOL m_bContinuePrinting = TRUE;
  UINT m_nCurPage = 1;
  UINT m_nNumPreviewPages = 1;
  CString m_strPageDesc;
  LPVOID m_lpUserData = nullptr;
  CRect m_rectDraw;
};
