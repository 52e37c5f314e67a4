/*
 * Builds the parameter dialog in code and moves its values between the controls and the public
 * fields. The caller fills the fields before DoModal and reads them after IDOK; the dialog does
 * not store them itself. Only the reset button writes to the profile.
 */
#include "DlgConfig.h"

#include <base/AppProfile.h>
#include <controls/DataExchange.h>
#include <controls/DialogTemplate.h>

// The lambda runs at the first call; later calls return the same object. The right margin equals
// the left one of 14: the edits end at 66 + 236 = 302 and 316 - 302 = 14.
const DialogTemplate& CDlgConfig::Template() {
  static const DialogTemplate dlg = [] {
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t.cx = 316;
    t.cy = 180;
    t.caption = "参数配置";
    t.fontFace = "宋体";
    t.Add("Static", "本地系统：", 0xFFFF, 14, 22, 50, 10);
    t.Add("Edit", "", IDC_CONFIG_URL, 66, 20, 236, 14, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL);
    t.Add("Static", "远程系统：", 0xFFFF, 14, 48, 50, 10);
    t.Add("Edit", "", IDC_CONFIG_URL2, 66, 46, 236, 14, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL);
    t.Add("Button", "打开图像时同时打开报告", IDC_CONFIG_IMAGE_OPEN_REPORT, 66, 74, 200, 12,
          WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX);
    t.Add("Button", "图像和报告在同一窗体显示", IDC_CONFIG_IMAGE_AND_REPORT, 66, 94, 200, 12,
          WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX);
    t.Add("Button", "重置窗口位置", IDC_CONFIG_RESET_POSITIONS, 14, 152, 70, 16, WS_VISIBLE | WS_TABSTOP);
    t.Add("Button", "确定", IDOK, 178, 152, 56, 16, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON);
    t.Add("Button", "取消", IDCANCEL, 246, 152, 56, 16, WS_VISIBLE | WS_TABSTOP);
    return t;
  }();
  return dlg;
}

// Registers the template under its ID once; later dialogs find it there.
CDlgConfig::CDlgConfig(CWnd* parent) : CDialog(IDD, parent) {
  if (!ui::FindDialogTemplate(IDD)) ui::RegisterDialogTemplate(IDD, Template());
}

// The same four lines serve both directions; dx decides whether controls or fields are written.
void CDlgConfig::DoDataExchange(CDataExchange* dx) {
  DDX_Text(dx, IDC_CONFIG_URL, m_strURL);
  DDX_Text(dx, IDC_CONFIG_URL2, m_strURL2);
  DDX_Check(dx, IDC_CONFIG_IMAGE_OPEN_REPORT, m_bImageOpenReport);
  DDX_Check(dx, IDC_CONFIG_IMAGE_AND_REPORT, m_bShowImageAndReport);
}

BOOL CDlgConfig::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The reset takes effect at once, so Cancel does not undo it.
  if (LOWORD(wParam) == IDC_CONFIG_RESET_POSITIONS && HIWORD(wParam) == BN_CLICKED) {
    // The next image and report windows open maximised.
    base::WriteProfileString("Optic", "WindowPos", "");
    base::WriteProfileString("Quire", "WindowPos", "");
    return TRUE;
  }
  return CDialog::OnCommand(wParam, lParam);
}
