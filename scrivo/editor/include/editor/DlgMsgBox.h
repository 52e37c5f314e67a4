// CDlgMsgBox: the report program's own modal message box (dialog resource 208): a title, a text
// of one or more lines (LF between lines), one to three buttons with changeable captions, an
// optional count-down that presses the default button by itself, and a result that tells how
// the box was closed:
//   0 the first button (IDOK), or the count-down ran out with default button 0
//   1 the second button (IDCANCEL), Escape, or the count-down ran out with another default
//   2 the window's close box
//   3 the third button (control 3)
// The caller sets the members, runs DoModal and reads m_nResult.
#pragma once

#include <controls/CDialog.h>

#include <base/CString.h>

const UINT IDD_MSGBOX = 208;
const UINT IDC_MSGBOX_THIRD = 3;
const UINT_PTR kMsgBoxCountdownTimer = 1;

class CDlgMsgBox : public CDialog {
 public:
  explicit CDlgMsgBox(CWnd* pParent = nullptr);

  CString m_strTitle;
  CString m_strText;
  RECT m_rcText{0, 0, 0, 0};
  int m_nCountdown = 0;  // seconds; 0 = none
  int m_nDefault = 0;    // 0 the first, 1 the second, 2 the third button
  CString m_strButton1 = "确定";
  CString m_strButton2 = "取消";
  CString m_strButton3;
  int m_nButtons = 1;
  int m_nResult = 2;

  // The dialog resource 208 (registered on first use of the class).
  static const DialogTemplate& Template();

 protected:
  BOOL OnInitDialog() override;
  void OnShowWindow(BOOL show, UINT status) override;
  void OnPaint() override;
  void OnTimer(UINT_PTR id) override;
  void OnClose() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void Layout();
};
