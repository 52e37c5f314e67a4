// CExtraFrameWnd: one screen window of the multi-screen mode, a parentless modeless dialog whose
// viewer frame fills it and shares the main dialog's store while the screen is shown.
#pragma once

#include <controls/CDialog.h>
#include <frame/VqMainFrame.h>

class CStoreManager;

#define IDC_EXTRA_FRAME 8600

class CExtraFrameWnd : public CDialog {
 public:
  CExtraFrameWnd();
  ~CExtraFrameWnd() override;

  // show > 0 (or < 0 while hidden): shown with the store; 0 (or < 0 while shown): hidden without.
  void ShowScreen(int show);
  BOOL PreTranslateMessage(MSG* msg) override;

  CVqMainFrame m_frame;
  CStoreManager* m_pStoreManager = nullptr;
  BOOL m_bShown = FALSE;
  BOOL m_bMainScreen = FALSE;
  HWND m_hCloseWnd = nullptr;
  HICON m_hIcon = nullptr;

 protected:
  BOOL OnInitDialog() override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnClose() override;
};
