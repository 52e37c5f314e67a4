// CSundryDlg: the hidden selector window, its WM_COPYDATA requests, the test button, the system
// menu with the About box, and the icon.
#include "SundryDlg.h"

#include "FunChooserDlg.h"
#include "SundryResources.h"
#include "ToolButtonDlg.h"

#include <gdi/Icons.h>
#include <ui/CPaintDC.h>
#include <ui/Desktop.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#ifndef WS_EX_APPWINDOW
// Serves requests that other programs send as WM_COPYDATA and shows the dialogs that answer them.
// WindowProc passes the message to OnCopyData, which turns the payload into text, splits it at the
// first comma and runs either the function chooser or the tool button dialog. A chosen id goes
// back as the message result, while a button choice is left in the shared edit control and the
// result only tells whether it was accepted. The test button uses the same ChooseFunction as a
// request does.
#define WS_EX_APPWINDOW 0x00040000L
#endif

namespace {

const DialogTemplate& SelectorTemplate() {
  static const DialogTemplate t = [] {
    DialogTemplate d;
    d.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
    d.exStyle = WS_EX_APPWINDOW;
    d.cx = 124;
    d.cy = 47;
    d.caption = SUNDRY_WINDOW_TITLE;
    d.fontFace = "宋体";
    d.pointSize = 9;
    d.Add(WC_EDIT, "", IDC_SUNDRY_RESULT, 7, 7, 110, 16,
          WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL);
    d.Add(WC_BUTTON, "测试", IDOK, 7, 23, 50, 17, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON);
    d.Add(WC_BUTTON, "取消", IDCANCEL, 67, 23, 50, 17, WS_VISIBLE | WS_TABSTOP);
    return d;
  }();
  return t;
}

const DialogTemplate& AboutTemplate() {
  static const DialogTemplate t = [] {
    DialogTemplate d;
    d.cx = 190;
    d.cy = 62;
    d.caption = "关于 Sundry";
    d.fontFace = "宋体";
    d.pointSize = 9;
    d.Add(WC_STATIC, "Sundry 功能选择器 1.0 版", 0xFFFF, 40, 12, 140, 10);
    d.Add(WC_STATIC, "为影像浏览器的自定义按钮选择功能", 0xFFFF, 40, 26, 140, 10);
    d.Add(WC_BUTTON, "确定", IDOK, 130, 42, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON);
    return d;
  }();
  return t;
}

}  // namespace

HICON SundryIcon() {
  static std::once_flag once;
  static HICON icon = nullptr;
  std::call_once(once,
                 [] { icon = LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(IDR_SUNDRY_MAINFRAME)); });
  return icon;
}

// [SECTION] request texts

CString CopyDataText(const COPYDATASTRUCT* data) {
  if (!data || !data->lpData || data->cbData == 0) return CString();
  const char* bytes = (const char*)data->lpData;
  // The payload need not end in a zero byte, so strnlen keeps the search for one within cbData.
  return CString(bytes, (int)strnlen(bytes, data->cbData));
}

// "12,Zoom" gives id 12 and title "Zoom", and "12" gives id 12 without a title. For ",Zoom" atoi
// reads the whole text and gives 0, while the title is still "Zoom". Later commas stay in the
// title.
SelectRequest ParseSelectRequest(const CString& text) {
  SelectRequest request;
  const int comma = text.Find(',');
  request.currentId = atoi(comma > 0 ? text.Left(comma) : text);
  if (comma >= 0) request.title = text.Mid(comma + 1);
  return request;
}

bool ParseCustomiseRequest(const CString& text, CString& file, CString& choice) {
  const int comma = text.Find(',');
  if (comma <= 0) return false;
  file = text.Left(comma);
  choice = text.Mid(comma + 1);
  return true;
}

// [SECTION] the window

CSundryDlg::CSundryDlg(CWnd* parent) : CDialog(IDD_SUNDRY_DIALOG, parent) { SetTemplate(SelectorTemplate()); }

CSundryDlg::~CSundryDlg() = default;

void CSundryDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_SUNDRY_RESULT, m_editResult);
}

BOOL CSundryDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The caller reads the result from this edit control.
  ui::ShareChildWindow(m_editResult.m_hWnd);
  const CString about = SUNDRY_ABOUT_ITEM_TEXT;
  // With FALSE the call returns this window's own copy of the system menu, which may be changed.
  CMenu* sys = GetSystemMenu(FALSE);
  if (!about.IsEmpty() && sys) {
    sys->AppendMenu(MF_SEPARATOR);
    sys->AppendMenu(MF_STRING, IDM_SUNDRY_ABOUTBOX, about);
  }
  m_hIcon = SundryIcon();
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);
  return TRUE;
}

// The window is top-most only while the chooser, its child dialog, is open. The zeros for position
// and size are ignored because of SWP_NOMOVE and SWP_NOSIZE.
int CSundryDlg::ChooseFunction(int currentId, CString title) {
  SetWindowPos(&wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOOWNERZORDER);
  CFunChooserDlg chooser(this);
  chooser.m_nCurrentId = currentId;
  chooser.m_strTitle = title;
  const INT_PTR result = chooser.DoModal();
  SetWindowPos(&wndNoTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOOWNERZORDER);
  return result == IDOK ? chooser.m_nChosenId : 0;
}

BOOL CSundryDlg::OnCopyData(CWnd*, COPYDATASTRUCT* data, LRESULT* result) {
  if (!data) return FALSE;
  if (data->dwData == CDS_SUNDRY_SELECT_FUNCTION) {
    const SelectRequest request = ParseSelectRequest(CopyDataText(data));
    *result = ChooseFunction(request.currentId, request.title);
    return TRUE;
  }
  if (data->dwData != CDS_SUNDRY_CUSTOMISE_TOOLBAR) return FALSE;
  *result = 0;
  CString file, choice;
  // A malformed request counts as handled: TRUE goes back with the result already set to 0, so the
  // sender gets the same answer as after a cancel.
  if (!ParseCustomiseRequest(CopyDataText(data), file, choice)) return TRUE;
  CToolButtonDlg dlg(this);
  dlg.m_strToolBoxFile = file;
  dlg.m_strChoice = choice;
  if (dlg.DoModal() != IDOK) return TRUE;
  // The text is set before the answer 1 is returned, so the sender finds the new choice in the
  // edit control as soon as its SendMessage comes back.
  m_editResult.SetWindowText(dlg.m_strChoice);
  *result = 1;
  return TRUE;
}

LRESULT CSundryDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COPYDATA) {
    LRESULT result = 0;
    // The dialogs' result is returned directly; for a code that OnCopyData does not know, the
    // message goes on to the base class.
    if (OnCopyData(CWnd::FromHandle((HWND)wParam), (COPYDATASTRUCT*)lParam, &result)) return result;
  }
  return CDialog::WindowProc(msg, wParam, lParam);
}

// The base OnOK is not called, so the window stays open and can go on answering requests after a
// test.
void CSundryDlg::OnOK() {
  CString text;
  text.Format("ID=%d", ChooseFunction(1, "测试"));
  MessageBox(text);
}

void CSundryDlg::OnSysCommand(UINT id, LPARAM lParam) {
  // Windows uses the low four bits of a system command id itself, so they are masked off before
  // comparing. The About id therefore has to be a multiple of 16.
  if ((id & 0xFFF0) == IDM_SUNDRY_ABOUTBOX) {
    CSundryAboutDlg about(this);
    about.DoModal();
    return;
  }
  CDialog::OnSysCommand(id, lParam);
}

void CSundryDlg::OnPaint() { PaintWithIconWhenMinimized(m_hIcon); }

HCURSOR CSundryDlg::OnQueryDragIcon() { return (HCURSOR)m_hIcon; }

// [SECTION] About box

CSundryAboutDlg::CSundryAboutDlg(CWnd* parent) : CDialog(IDD_SUNDRY_ABOUTBOX, parent) {
  SetTemplate(AboutTemplate());
}

void CSundryAboutDlg::OnPaint() {
  CPaintDC dc(this);
  // MapDialogRect turns the 10 dialog units into pixels, so the icon keeps its place beside the
  // texts, which start at 40 units, whatever the font size.
  RECT where{0, 0, 10, 10};
  MapDialogRect(&where);
  DrawIcon(dc.GetSafeHdc(), where.right, where.bottom, SundryIcon());
}
