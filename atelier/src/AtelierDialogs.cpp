/*
 * Builds four modal dialogs from templates written in code and moves their values between members
 * and controls. Each constructor hands its class's template, made on first use and kept as a
 * function static, to SetTemplate before any window exists. From then on DoDataExchange is the
 * path between the members and the controls. The size calculator also runs that exchange itself:
 * leaving an edit or pressing its default button goes to Calculate, which reads all four texts and
 * rewrites the two display ones.
 */
#include "AtelierDialogs.h"

#include <controls/CComboBox.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

const DWORD kEdit = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
const DWORD kButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
const DWORD kDefaultButton = WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON;

// The frame shared by the four dialogs, without controls: each Template adds its own. Only the
// calculator asks for a point size other than 9.
DialogTemplate Base(LPCTSTR caption, short cx, short cy, WORD pointSize = 9) {
  DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  t.caption = caption;
  t.cx = cx;
  t.cy = cy;
  t.fontFace = "宋体";
  t.pointSize = pointSize;
  return t;
}

// A calculator text as a number: leading decimal digits (with a sign), 0 for anything else, held
// within the range of int.
int ToInt(long long v) { return (int)std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, v)); }

// strtoll stops at the first character that is no digit and saturates on overflow, so "12mm" gives
// 12, an empty text 0 and "99999999999" is cut to 2147483647.
long long NumberOf(const CString& text) { return ToInt(strtoll(text, nullptr, 10)); }

}  // namespace

// ---- page information ----

const DialogTemplate& CPageInfoDlg::Template() {
  static const DialogTemplate t = [] {
    DialogTemplate d = Base("页面信息", 200, 90);
    d.Add("Static", "操作内容", IDC_PAGEINFO_DESCRIPTION, 10, 8, 180, 10);
    d.Add("Static", "页1", IDC_PAGEINFO_FIRST_LABEL, 10, 27, 80, 10);
    d.Add("Edit", "", IDC_PAGEINFO_FIRST, 95, 25, 95, 12, kEdit);
    d.Add("Static", "页2", IDC_PAGEINFO_SECOND_LABEL, 10, 45, 80, 10);
    d.Add("Edit", "", IDC_PAGEINFO_SECOND, 95, 43, 95, 12, kEdit);
    d.Add("Button", "确定", IDOK, 84, 68, 50, 14, kDefaultButton);
    d.Add("Button", "取消", IDCANCEL, 140, 68, 50, 14, kButton);
    return d;
  }();
  return t;
}

CPageInfoDlg::CPageInfoDlg(CWnd* pParent) : CDialog(IDD_PAGE_INFO, pParent) { SetTemplate(Template()); }

// The description and both labels are exchanged too, so texts set before DoModal replace the ones
// in the template.
void CPageInfoDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_PAGEINFO_DESCRIPTION, m_strDescription);
  DDX_Text(pDX, IDC_PAGEINFO_FIRST_LABEL, m_strFirstLabel);
  DDX_Text(pDX, IDC_PAGEINFO_SECOND_LABEL, m_strSecondLabel);
  DDX_Text(pDX, IDC_PAGEINFO_FIRST, m_nFirstNumber);
  DDX_Text(pDX, IDC_PAGEINFO_SECOND, m_nSecondNumber);
}

// ---- move focus ----

const DialogTemplate& CMoveFocusDlg::Template() {
  static const DialogTemplate t = [] {
    DialogTemplate d = Base("移动焦点控件", 160, 80);
    // Controls that no code looks up share the id 0xFFFF.
    d.Add("Static", "方向：", 0xFFFF, 10, 11, 40, 10);
    // The height of 70 includes the dropped list. There is no CBS_SORT: sorting would change the
    // indexes that m_nDirection stands for.
    d.Add("ComboBox", "", IDC_MOVEFOCUS_DIRECTION, 55, 9, 95, 70,
          WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST);
    d.Add("Static", "长度：", 0xFFFF, 10, 31, 40, 10);
    d.Add("Edit", "", IDC_MOVEFOCUS_LENGTH, 55, 29, 95, 12, kEdit);
    d.Add("Button", "确定", IDOK, 44, 56, 50, 14, kDefaultButton);
    d.Add("Button", "取消", IDCANCEL, 100, 56, 50, 14, kButton);
    return d;
  }();
  return t;
}

CMoveFocusDlg::CMoveFocusDlg(CWnd* pParent) : CDialog(IDD_MOVE_FOCUS, pParent) { SetTemplate(Template()); }

// The order of the entries is a contract with the caller, which adds the index to VK_LEFT: 0 to 3
// must stay left, up, right, down.
BOOL CMoveFocusDlg::OnInitDialog() {
  // The entries come before the exchange that selects one.
  if (CComboBox* list = (CComboBox*)GetDlgItem(IDC_MOVEFOCUS_DIRECTION))
    for (const char* direction : {"左", "上", "右", "下"}) list->AddString(direction);
  return CDialog::OnInitDialog();
}

void CMoveFocusDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_CBIndex(pDX, IDC_MOVEFOCUS_DIRECTION, m_nDirection);
  DDX_Text(pDX, IDC_MOVEFOCUS_LENGTH, m_nLength);
}

// ---- page size calculator ----

const DialogTemplate& CPageSizeDlg::Template() {
  static const DialogTemplate t = [] {
    DialogTemplate d = Base("页面大小计算", 220, 128, 10);
    d.Add("Button", "纸张物理大小(单位：mm)", 0xFFFF, 7, 6, 206, 40, WS_VISIBLE | BS_GROUPBOX);
    d.Add("Static", "宽：", 0xFFFF, 16, 24, 20, 10);
    d.Add("Edit", "", IDC_PAGESIZE_PHYS_WIDTH, 38, 22, 60, 13, kEdit);
    d.Add("Static", "高：", 0xFFFF, 112, 24, 20, 10);
    d.Add("Edit", "", IDC_PAGESIZE_PHYS_HEIGHT, 134, 22, 60, 13, kEdit);
    d.Add("Button", "纸张显示大小(单位:像素)", 0xFFFF, 7, 52, 206, 40, WS_VISIBLE | BS_GROUPBOX);
    d.Add("Static", "宽：", 0xFFFF, 16, 70, 20, 10);
    d.Add("Edit", "", IDC_PAGESIZE_DISP_WIDTH, 38, 68, 60, 13, kEdit);
    d.Add("Static", "高：", 0xFFFF, 112, 70, 20, 10);
    d.Add("Edit", "", IDC_PAGESIZE_DISP_HEIGHT, 134, 68, 60, 13, kEdit);
    // As IDOK and default button this also answers Enter, and it arrives in OnOK.
    d.Add("Button", "计算", IDOK, 106, 104, 50, 15, kDefaultButton);
    d.Add("Button", "关闭", IDCANCEL, 163, 104, 50, 15, kButton);
    return d;
  }();
  return t;
}

CPageSizeDlg::CPageSizeDlg(CWnd* pParent) : CDialog(IDD_PAGE_SIZE, pParent) { SetTemplate(Template()); }

void CPageSizeDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_PAGESIZE_PHYS_WIDTH, m_strPhysWidth);
  DDX_Text(pDX, IDC_PAGESIZE_PHYS_HEIGHT, m_strPhysHeight);
  DDX_Text(pDX, IDC_PAGESIZE_DISP_WIDTH, m_strDispWidth);
  DDX_Text(pDX, IDC_PAGESIZE_DISP_HEIGHT, m_strDispHeight);
}

// The range test needs the four edit ids to be consecutive, from the physical width to the display
// height.
BOOL CPageSizeDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  if (HIWORD(wParam) == EN_KILLFOCUS && id >= IDC_PAGESIZE_PHYS_WIDTH && id <= IDC_PAGESIZE_DISP_HEIGHT) {
    Calculate(id);
    return TRUE;
  }
  return CDialog::OnCommand(wParam, lParam);
}

// The base OnOK is not called, because it would close the dialog. The 0 matches no edit, so
// neither display size leads the other.
void CPageSizeDlg::OnOK() { Calculate(0); }

void CPageSizeDlg::Calculate(UINT nLeftId) {
  if (!m_hWnd || !UpdateData(TRUE)) return;
  const long long physWidth = NumberOf(m_strPhysWidth), physHeight = NumberOf(m_strPhysHeight);
  const long long dispWidth = NumberOf(m_strDispWidth), dispHeight = NumberOf(m_strDispHeight);
  // In 64 bits: the products of large entries would not fit an int.
  long long w = dispWidth, h = dispHeight;
  // Multiplying before dividing keeps the precision until the last step, which drops the fraction:
  // 210 gives 766, and 148 gives 113368 / 210 = 539.
  if (physWidth > 0) w = physWidth * 766 / 210;
  if (physHeight > 0) h = physHeight * 1112 / 297;
  // With A4 entered and 383 typed as display width, w is 766 and h 1112, so h becomes 383 * 1112 /
  // 766 = 556. The old w is the divisor: it must be at least 1 and may be replaced only after h is
  // computed.
  if (nLeftId == IDC_PAGESIZE_DISP_WIDTH && dispWidth >= 1 && w >= 1) {
    h = dispWidth * h / w;
    w = dispWidth;
  }
  if (nLeftId == IDC_PAGESIZE_DISP_HEIGHT && dispHeight >= 1 && h >= 1) {
    w = dispHeight * w / h;
    h = dispHeight;
  }
  m_strDispWidth.Format("%d", ToInt(w));
  m_strDispHeight.Format("%d", ToInt(h));
  // Only the display edits are rewritten; the physical ones keep what was typed.
  SetDlgItemText(IDC_PAGESIZE_DISP_WIDTH, m_strDispWidth);
  SetDlgItemText(IDC_PAGESIZE_DISP_HEIGHT, m_strDispHeight);
}

// ---- about box ----

const DialogTemplate& CAboutDlg::Template() {
  static const DialogTemplate t = [] {
    DialogTemplate d = Base("关于 Atelier", 220, 62);
    d.Add("Static", "Atelier 报告模板样式编辑程序 1.0 版", 0xFFFF, 12, 12, 200, 10);
    d.Add("Static", "在报告控件上设计报告模板的页面和项目", 0xFFFF, 12, 26, 200, 10);
    d.Add("Button", "确定", IDOK, 160, 42, 50, 14, kDefaultButton);
    return d;
  }();
  return t;
}

CAboutDlg::CAboutDlg(CWnd* pParent) : CDialog(IDD_ATELIER_ABOUTBOX, pParent) { SetTemplate(Template()); }
