// CDlgAbnormalBar (dialog resource 133): the report's positive / negative choice and a one-line
// memo, a child panel of the report dialog. Once a state is chosen, clicks only toggle between
// positive and negative; only SetAbnormal(0) brings it back to none.
#pragma once

#include <controls/CDialog.h>
#include <richtext/MyRichEditCtrl.h>

const UINT IDD_ABNORMAL_BAR = 133;
const UINT IDC_ABNORMAL_POSITIVE = 1012;
const UINT IDC_ABNORMAL_NEGATIVE = 1013;
const UINT IDC_ABNORMAL_MEMO_LABEL = 1010;
const UINT IDC_ABNORMAL_MEMO_PLACE = 1011;
const UINT IDC_ABNORMAL_MEMO = 9500;

// Background while a state is chosen / while the state is none.
const COLORREF kAbnormalChosenBack = RGB(207, 223, 229);
const COLORREF kAbnormalNoneBack = RGB(200, 150, 150);

class CDlgAbnormalBar : public CDialog {
 public:
  CDlgAbnormalBar();

  BOOL Create(CWnd* pParent);
  static const DialogTemplate& Template();

  // 0 none, 1 positive, 2 negative.
  void SetAbnormal(int nState);
  int GetAbnormal() const { return m_nAbnormal; }
  // Both check boxes, the hidden edit box and the memo.
  void EnableBar(BOOL bEnable);
  COLORREF GetBackColor() const { return m_crBack; }
  BOOL PreTranslateMessage(MSG* pMsg) override;

  // The memo (id 9500); its text is read and written by the report dialog.
  CMyRichEditCtrl m_editMemo;
  // Set when the left button goes down on the memo: templates and special characters then go
  // into the memo; the report dialog clears it when a report item takes the focus.
  BOOL m_bMemoTarget = FALSE;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnSize(UINT type, int cx, int cy) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  int m_nAbnormal = 0;
  COLORREF m_crBack = kAbnormalNoneBack;
  HBRUSH m_hBackBrush = nullptr;
};
