// CDlgConfig: the web client's parameter dialog (template 131 "参数配置"): the two system
// addresses and the two image-window switches; its "重置窗口位置" button empties the saved
// positions of the image and report windows without closing the dialog.
#pragma once

#include <controls/CDialog.h>

#define IDD_CONFIG 131
#define IDC_CONFIG_URL 1003
#define IDC_CONFIG_URL2 1004
#define IDC_CONFIG_IMAGE_OPEN_REPORT 1005
#define IDC_CONFIG_IMAGE_AND_REPORT 1006
#define IDC_CONFIG_RESET_POSITIONS 1008

class CDlgConfig : public CDialog {
 public:
  enum { IDD = IDD_CONFIG };
  explicit CDlgConfig(CWnd* parent = nullptr);
  static const DialogTemplate& Template();

  CString m_strURL;
  CString m_strURL2;
  int m_bImageOpenReport = 1;
  int m_bShowImageAndReport = 1;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};
