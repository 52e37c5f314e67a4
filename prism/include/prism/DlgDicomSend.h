// CDlgDicomSend: the modal "发送图像" dialog (template 1700) that sends the current image, series
// or study of the command handler's send lists to a DICOM node by C-STORE. The node's values come
// from the application profile [DicomSend] (else "VqConfig.ini" [DicomSend]) and are saved back
// on every send; the dialog stays open for another send until "退出".
#pragma once

#include <controls/CButton.h>
#include <controls/CDialog.h>
#include <controls/CProgressCtrl.h>

class CVqCmd;

#define IDD_DICOM_SEND 1700
#define IDC_SEND_STUDY 33254
#define IDC_SEND_SERIES 33255
#define IDC_SEND_IMAGE 33256
#define IDC_SEND_AE 33272
#define IDC_SEND_IP 33276
#define IDC_SEND_PORT 1169
#define IDC_SEND_LOCAL_AE 202
#define IDC_SEND_DECODE 1348
#define IDC_SEND_GO 32390
#define IDC_SEND_COUNT 32389
#define IDC_SEND_PROGRESS 1130

class CDlgDicomSend : public CDialog {
 public:
  // pHost is the command handler whose lists, settings and folder the dialog uses (NULL: none,
  // the captions and settings are skipped and sending does nothing).
  explicit CDlgDicomSend(CVqCmd* pHost, CWnd* pParent = nullptr);
  static const DialogTemplate& Template();

  // The send button's work; the number of files the node took, -1 when nothing was sent.
  int OnSend();

  CString m_strAE, m_strIP, m_strPort, m_strLocalAE, m_strCount;
  int m_nScope = 0;  // 2 study, 3 series, 4 image; a caller's value disables the choice
  CProgressCtrl m_progress;
  CButton m_decode;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnShowWindow(BOOL bShow);
  void UpdateScopeButtons();

 private:
  CVqCmd* m_host;
};
