/*
 * Builds the program's small dialogs from templates made in code and carries the settings between
 * the application object and the controls. The settings make a round trip: LoadValues copies the
 * application's values into the members, OnInitDialog puts the members into the controls, and OnOK
 * reads the controls back, stores them in the application and has it save them. Until OnOK runs,
 * edits stay inside the dialog, so leaving by Cancel keeps the old settings. The other dialogs
 * mainly supply a layout.
 */
#include "ProgramDialogs.h"

#include "ScrivoApp.h"

#include <shell/ShellUtil.h>

#include <ui/CColorDialog.h>
#include <controls/CComboBox.h>
#include <controls/DialogTemplate.h>

#include <cstdlib>

namespace {
DialogTemplate Base(LPCTSTR caption, short cx, short cy) {
  DialogTemplate t;
  t.caption = caption;
  t.cx = cx;
  t.cy = cy;
  t.fontFace = "宋体";
  return t;
}

const DWORD kCheck = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
const DWORD kList = WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL;

// Ties a check box to the settings field it edits, so that loading and storing walk one table and
// cannot drift apart. For id 1007 both directions use m_bUseEnglishStyle.
struct Check {
  UINT id;
  int CDlgSettings::*member;
};
const Check kChecks[] = {
    {1005, &CDlgSettings::m_bUseDefaultPrinter},    {1007, &CDlgSettings::m_bUseEnglishStyle},
    {1006, &CDlgSettings::m_bShowTipForSaveReport}, {1009, &CDlgSettings::m_bShowResetReport},
    {1008, &CDlgSettings::m_bAffirmAndClose},       {1010, &CDlgSettings::m_bSaveAndClose},
};
}  // namespace

// Built once, on the first call, and shared by reference afterwards. The ids must agree with
// kChecks, OnInitDialog, OnCommand and OnOK; 0xFFFF is used for labels and group frames that no
// code here looks up.
const DialogTemplate& CDlgSettings::Template() {
  static DialogTemplate t = [] {
    DialogTemplate d = Base("参数配置", 300, 230);
    d.Add("Button", "常规配置", 0xFFFF, 6, 4, 288, 96, WS_VISIBLE | BS_GROUPBOX);
    d.Add("Static", "打印提示：", 0xFFFF, 14, 18, 50, 10);
    d.Add("Button", "使用默认打印机", 1005, 66, 17, 80, 12, kCheck);
    d.Add("Static", "报告样式：", 0xFFFF, 150, 18, 50, 10);
    d.Add("Button", "使用英文样式", 1007, 202, 17, 80, 12, kCheck);
    d.Add("Static", "退出提示：", 0xFFFF, 14, 34, 50, 10);
    d.Add("Button", "提示保存报告", 1006, 66, 33, 80, 12, kCheck);
    d.Add("Button", "显示重置报告按钮", 1009, 150, 33, 100, 12, kCheck);
    d.Add("Button", "确认后关闭报告界面", 1008, 14, 50, 120, 12, kCheck);
    d.Add("Button", "保存后关闭报告界面", 1010, 150, 50, 120, 12, kCheck);
    d.Add("Static", "阴阳性工具条位置：", 0xFFFF, 14, 68, 80, 10);
    d.Add("ComboBox", "", 1011, 96, 66, 50, 60, kList);
    d.Add("Static", "阴阳性工具条宽度：", 0xFFFF, 150, 68, 80, 10);
    d.Add("Edit", "", 1012, 232, 66, 50, 12, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_NUMBER);
    d.Add("Button", "报告模板配置", 0xFFFF, 6, 104, 288, 98, WS_VISIBLE | BS_GROUPBOX);
    d.Add("Static", "默认加入报告方式：", 0xFFFF, 14, 118, 80, 10);
    d.Add("ComboBox", "", 1013, 96, 116, 50, 60, kList);
    d.Add("Static", "加入报告鼠标事件：", 0xFFFF, 150, 118, 80, 10);
    d.Add("ComboBox", "", 1014, 232, 116, 50, 60, kList);
    d.Add("Static", "显示界面字体大小：", 0xFFFF, 14, 136, 80, 10);
    // CBS_DROPDOWN lets the user type a size that is not in the list, unlike the kList boxes,
    // whose value is the chosen position.
    d.Add("ComboBox", "", 1015, 96, 134, 50, 90, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWN | WS_VSCROLL);
    d.Add("Static", "模板目录显示颜色：", 0xFFFF, 14, 154, 80, 10);
    // The three colour buttons need consecutive ids, since the code reaches them as 1016 + i.
    d.Add("Button", "", 1016, 96, 152, 30, 12, WS_VISIBLE | BS_OWNERDRAW);
    d.Add("Static", "组合模板显示颜色：", 0xFFFF, 150, 154, 80, 10);
    d.Add("Button", "", 1017, 232, 152, 30, 12, WS_VISIBLE | BS_OWNERDRAW);
    d.Add("Static", "描述模板显示颜色：", 0xFFFF, 14, 172, 80, 10);
    d.Add("Button", "", 1018, 96, 170, 30, 12, WS_VISIBLE | BS_OWNERDRAW);
    d.Add("Button", "保存", IDOK, 170, 208, 56, 16, WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW);
    d.Add("Button", "取消", IDCANCEL, 234, 208, 56, 16, WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW);
    return d;
  }();
  return t;
}

CDlgSettings::CDlgSettings(CWnd* pParent) : CDialog(140, pParent) { SetTemplate(Template()); }

// Without an application object the members keep the values they already have.
void CDlgSettings::LoadValues() {
  CScrivoApp* app = GetScrivoApp();
  if (!app) return;
  m_bUseDefaultPrinter = app->m_nUseDefaultPrinter;
  m_bUseEnglishStyle = app->m_nUseEnglishStyle;
  m_bShowTipForSaveReport = app->m_nShowTipForSaveReport;
  m_bShowResetReport = app->m_nShowResetReport;
  m_bAffirmAndClose = app->m_nAffirmAndClose;
  m_bSaveAndClose = app->m_nSaveAndClose;
  m_nAbnormalPosition = app->m_nAbnormalPosition;
  m_nAbnormalWidth = app->m_nAbnormalWidth;
  m_nInsertMode = app->m_nInsertMode;
  m_nEventAddtoReport = app->m_nEventAddtoReport;
  m_strFontSize.Format("%d", app->m_nTemplateFontSize);
  for (int i = 0; i < 3; ++i) m_crColor[i] = app->m_crTemplateColor[i];
}

BOOL CDlgSettings::OnInitDialog() {
  CDialog::OnInitDialog();
  m_btnOK.SubclassDlgItem(IDOK, this);
  m_btnCancel.SubclassDlgItem(IDCANCEL, this);
  m_btnOK.SetStyle(4);
  m_btnCancel.SetStyle(4);
  LoadValues();
  for (int i = 0; i < 3; ++i) {
    m_btnColor[i].SubclassDlgItem(1016 + i, this);
    m_btnColor[i].SetStyle(4);
    // All five entries get the same colour, so the button shows it whichever entry it draws with,
    // and OnOK can take entry 0 as the value.
    COLORREF c[5] = {m_crColor[i], m_crColor[i], m_crColor[i], m_crColor[i], m_crColor[i]};
    m_btnColor[i].SetColors(c);
    m_btnColor[i].Invalidate();
  }
  // The position of a string is the value stored: m_nAbnormalPosition 1 selects 左上方, so reordering
  // would change the meaning of saved settings. Each row must end in nullptr, which stops the fill
  // loop; the first row already uses all four places.
  const char* const lists[3][4] = {
      {"下方", "左上方", "右上方", nullptr}, {"添加", "覆盖", nullptr}, {"双击", "单击", nullptr}};
  const UINT listIds[3] = {1011, 1013, 1014};
  const int values[3] = {m_nAbnormalPosition, m_nInsertMode, m_nEventAddtoReport};
  for (int l = 0; l < 3; ++l) {
    CComboBox* box = (CComboBox*)GetDlgItem((int)listIds[l]);
    if (!box) continue;
    for (int i = 0; lists[l][i]; ++i) box->AddString(lists[l][i]);
    box->SetCurSel(values[l]);
  }
  if (CComboBox* sizes = (CComboBox*)GetDlgItem(1015)) {
    for (const char* s : {"6", "8", "10", "12", "14", "16", "18", "20", "24", "28", "36", "48", "60", "72"})
      sizes->AddString(s);
  }
  // Set as text rather than by selection, so a stored size missing from the list, such as 11,
  // still appears.
  SetDlgItemText(1015, m_strFontSize);
  for (const Check& c : kChecks) CheckDlgButton((int)c.id, this->*c.member ? BST_CHECKED : BST_UNCHECKED);
  SetDlgItemInt(1012, (UINT)m_nAbnormalWidth);
  return TRUE;
}

// Id 1017 gives index 1. The picked colour changes only this dialog's copy and its button; the
// application gets it in OnOK.
BOOL CDlgSettings::OnCommand(WPARAM wParam, LPARAM lParam) {
  UINT id = LOWORD(wParam);
  if (id >= 1016 && id <= 1018 && HIWORD(wParam) == BN_CLICKED) {
    int i = (int)(id - 1016);
    CColorDialog dlg(m_crColor[i], CC_FULLOPEN, this);
    if (dlg.DoModal() == IDOK) {
      m_crColor[i] = dlg.GetColor();
      COLORREF c[5] = {m_crColor[i], m_crColor[i], m_crColor[i], m_crColor[i], m_crColor[i]};
      m_btnColor[i].SetColors(c);
      m_btnColor[i].Invalidate();
    }
    return TRUE;
  }
  return CDialog::OnCommand(wParam, lParam);
}

void CDlgSettings::OnOK() {
  for (const Check& c : kChecks) this->*c.member = IsDlgButtonChecked((int)c.id) == BST_CHECKED ? 1 : 0;
  const UINT listIds[3] = {1011, 1013, 1014};
  int* members[3] = {&m_nAbnormalPosition, &m_nInsertMode, &m_nEventAddtoReport};
  // A box that is not found leaves its member at the loaded value.
  for (int l = 0; l < 3; ++l)
    if (CComboBox* box = (CComboBox*)GetDlgItem((int)listIds[l])) *members[l] = box->GetCurSel();
  m_nAbnormalWidth = (int)GetDlgItemInt(1012);
  GetDlgItemText(1015, m_strFontSize);
  if (CScrivoApp* app = GetScrivoApp()) {
    app->m_nUseDefaultPrinter = m_bUseDefaultPrinter;
    app->m_nUseEnglishStyle = m_bUseEnglishStyle;
    app->m_nShowTipForSaveReport = m_bShowTipForSaveReport;
    app->m_nShowResetReport = m_bShowResetReport;
    app->m_nAffirmAndClose = m_bAffirmAndClose;
    app->m_nSaveAndClose = m_bSaveAndClose;
    app->m_nAbnormalPosition = m_nAbnormalPosition;
    app->m_nAbnormalWidth = m_nAbnormalWidth;
    app->m_nInsertMode = m_nInsertMode;
    app->m_nEventAddtoReport = m_nEventAddtoReport;
    app->m_nTemplateFontSize = atoi(m_strFontSize);  // text that is no number gives 0
    for (int i = 0; i < 3; ++i) {
      COLORREF c[5];
      m_btnColor[i].GetColors(c);
      // The button's own colour wins while it has a window; otherwise the member is used.
      app->m_crTemplateColor[i] = m_btnColor[i].m_hWnd ? c[0] : m_crColor[i];
    }
    // Both calls follow the copying so that they work with the new values.
    app->SaveSettings();
    app->FillReportProgram();
  }
  EndDialog(IDOK);
}

CDlgUserLock::CDlgUserLock() : CDialog(148) {
  DialogTemplate t = Base("用户锁定", 200, 60);
  t.Add("Static", "当前报告已被用户锁定!\n请在主窗口输入密码解锁！", 0xFFFF, 10, 10, 180, 40);
  SetTemplate(t);
}

// The label has an id of its own, 1006, so that its text can be replaced while the window is up.
CDlgWait::CDlgWait() : CDialog(136) {
  DialogTemplate t = Base("系统消息", 200, 40);
  t.Add("Static", "正在转换报告图片格式，请稍候...", 1006, 10, 14, 180, 12);
  SetTemplate(t);
}

// Opens the window modeless, so the caller carries on and has to destroy it later. The layout
// repeats the constructor's.
BOOL CDlgWait::Create(CWnd* pParent) {
  DialogTemplate t = Base("系统消息", 200, 40);
  t.Add("Static", "正在转换报告图片格式，请稍候...", 1006, 10, 14, 180, 12);
  return CreateIndirect(t, pParent);
}

CAboutDlg::CAboutDlg() : CDialog(100) {
  DialogTemplate t = Base("关于 Scrivo", 220, 70);
  t.Add("Static", "Scrivo 1.0 版", 0xFFFF, 40, 10, 170, 10);
  t.Add("Static", "影像科检查报告编辑程序", 0xFFFF, 40, 24, 170, 10);
  t.Add("Static", "报告由主程序交来并交回主程序", 0xFFFF, 40, 38, 170, 10);
  t.Add("Button", "确定", IDOK, 160, 52, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON);
  SetTemplate(t);
}
