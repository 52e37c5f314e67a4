/*
 * Lets the user edit the special character list, the button width and height, the buttons per row
 * and a relative position. The constructor registers a template built in code, unless that ID
 * already has one, so that the dialog can be created from it. DoDataExchange then carries the five
 * values between members and edits, which ties the control numbers in both places together.
 */
#include <editor/DlgSpecialChar.h>

const DialogTemplate& CDlgSpecialChar::Template() {
  static const DialogTemplate dlg = [] {
    DialogTemplate t;
    t.cx = 235;
    t.cy = 108;
    t.caption = "特殊字符设置";
    t.fontFace = "宋体";
    t.pointSize = 9;
    const DWORD edit = WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
    t.Add("Static", "特殊字符（用空格分隔不同特殊字符）：", 0xFFFF, 7, 8, 221, 10);
    t.Add("Edit", "", 1007, 7, 21, 221, 18, edit);
    t.Add("Static", "按钮大小（宽×高）:", 0xFFFF, 7, 50, 76, 10);
    t.Add("Edit", "", 1008, 85, 47, 46, 15, edit | ES_NUMBER);
    t.Add("Static", "×", 0xFFFF, 137, 50, 10, 10);
    t.Add("Edit", "", 1009, 151, 47, 46, 15, edit | ES_NUMBER);
    t.Add("Static", "每行按钮数:", 0xFFFF, 7, 70, 56, 10);
    t.Add("Edit", "", 1010, 65, 67, 43, 15, edit | ES_NUMBER);
    t.Add("Static", "相对位置:", 0xFFFF, 113, 70, 36, 10);
    // Unlike the other number edits this one lacks ES_NUMBER, so a minus sign can be typed.
    t.Add("Edit", "", 1011, 151, 67, 46, 15, edit);
    t.Add("Button", "保存", IDOK, 57, 87, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON);
    t.Add("Button", "取消", IDCANCEL, 121, 87, 50, 14, WS_VISIBLE | WS_TABSTOP);
    return t;
  }();
  return dlg;
}

CDlgSpecialChar::CDlgSpecialChar(CWnd* pParent) : CDialog(IDD_SPECIAL_CHAR, pParent) {
  if (!ui::FindDialogTemplate(IDD_SPECIAL_CHAR)) ui::RegisterDialogTemplate(IDD_SPECIAL_CHAR, Template());
}

void CDlgSpecialChar::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, 1007, m_strChars);
  DDX_Text(dx, 1008, m_nWidth);
  DDX_Text(dx, 1009, m_nHeight);
  DDX_Text(dx, 1010, m_nMaxCols);
  DDX_Text(dx, 1011, m_nRelativeTop);
}
