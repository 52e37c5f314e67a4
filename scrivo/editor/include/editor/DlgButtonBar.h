// CDlgButtonBar (dialog resource 134): the report's command buttons above the report, followed
// by a row of special-character buttons that insert characters at the cursor. Every click of a
// control (notification code 0) goes on as the same WM_COMMAND to the bar's owner, else its
// parent: the report dialog handles them.
#pragma once

#include <widgets/HoverButton.h>

#include <controls/CDialog.h>

#include <vector>

const UINT IDD_BUTTON_BAR = 134;
enum {
  IDC_BTN_VERIFY = 1029,    // check box "复核"
  IDC_BTN_AFFIRM = 1005,    // check box "签发"
  IDC_BTN_OPEN = 1027,      // "打开报告"
  IDC_BTN_TEMPSAVE = 1030,  // "暂存"
  IDC_BTN_SAVE = 1022,      // "保存报告"
  IDC_BTN_PRINT = 1023,     // "打印报告"
  IDC_BTN_PATINFO = 1025,   // "病人信息"
  IDC_BTN_TEMPLATE = 1020,  // "报告模板"
  IDC_BTN_FAVORITE = 1024,  // "收藏模板"
  IDC_BTN_OTHER = 1026,     // "其他检查"
  IDC_BTN_RESET = 1021,     // "重置报告"
  IDC_BTN_HISTORY = 1028,   // "报告历史"
  IDC_SPECIAL_CHAR_FIRST = 5000,
};
const int kButtonBarCommandCount = 10;

class CDlgButtonBar : public CDialog {
 public:
  CDlgButtonBar();
  ~CDlgButtonBar() override;

  BOOL Create(CWnd* pParent);
  static const DialogTemplate& Template();

  // Whether the bar makes special-character buttons; only matters before its window is made.
  void SetSpecialCharsEnabled(BOOL bEnabled) { m_bSpecialChars = bEnabled; }
  BOOL GetSpecialCharsEnabled() const { return m_bSpecialChars; }
  // Makes the special-character buttons again from the settings (or the overrides), with or
  // without the settings button (id 5000) first, and lays them out.
  void BuildSpecialCharButtons(BOOL bWithSettings);
  // Places "重置报告" and the special-character rows after the last visible command button.
  void LayoutSpecialCharButtons();
  // The caption of special-character button number nIndex (the settings button's is empty);
  // empty outside the list.
  CString GetSpecialCharText(int nIndex) const;
  // Tells every hover button to drop its cached background, when the program's main window is
  // the foreground window.
  void RefreshTransparent();
  // Resizes the existing special-character buttons to the settings' size and lays them out.
  void ResizeSpecialCharButtons();

  CHoverButton* GetCommandButton(UINT nID);
  const std::vector<CHoverButton*>& GetSpecialCharButtons() const { return m_arrSpecialChars; }

  // Set by the report mode (empty or 0 otherwise).
  CString m_strCharsOverride;
  int m_nWidthOverride = 0;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnSize(UINT type, int cx, int cy) override;
  BOOL OnEraseBkgnd(CDC* pDC) override;

 private:
  void DeleteSpecialCharButtons(size_t nKeep);

  CHoverButton m_btnCommands[kButtonBarCommandCount];
  std::vector<CHoverButton*> m_arrSpecialChars;
  BOOL m_bSpecialChars = TRUE;
};
