// CAtelierDlg: the dialog template, start-up, layout, the system menu, the host protocol, and
// loading, saving and dropping templates. The selection is in AtelierSelection.cpp, the layout
// and page commands in AtelierCommands.cpp, the page properties in AtelierPageProperties.cpp.
#include "AtelierDlg.h"

#include "AtelierDialogs.h"

#include <base/AppProfile.h>
#include <base/FileSystem.h>
#include <base/Path.h>
#include <controls/DropFiles.h>
#include <gdi/Gdi.h>
#include <gdi/Icons.h>
#include <propgrid/PropGrid.h>
#include <ui/CFileDialog.h>
#include <ui/CPaintDC.h>
#include <ui/Desktop.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Neither WS_GROUP nor WS_TABSTOP is set here: Template gives them to the first radio alone, so
// that the row forms one group with one tab stop.
const DWORD kRadio = WS_VISIBLE | BS_AUTORADIOBUTTON;
const DWORD kButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
const DWORD kGroupBox = WS_VISIBLE | BS_GROUPBOX;
// The two placeholders only give their rectangles to the list and the canvas.
const DWORD kFrame = SS_BLACKFRAME;

// One button of a row. The vertical place and the height are the same for a whole row and are
// given where Template adds it.
struct Control {
  UINT id;
  const char* text;
  short x, width;
};

// The kind radios in ItemType order, one row.
const Control kKindRadios[] = {
    {IDC_TYPE_MOVE, "移动", 12, 28},
    {IDC_TYPE_LABEL, "标签", 40, 28},
    {IDC_TYPE_EDIT, "编辑框", 68, 36},
    {IDC_TYPE_SHAPE, "形状", 104, 28},
    {IDC_TYPE_PICTURE, "图片", 132, 28},
    {IDC_TYPE_COMBO, "组合框", 160, 36},
    {IDC_TYPE_BUTTON, "按钮", 196, 28},
    {IDC_TYPE_PAGENUMBER, "页码", 224, 28},
    {IDC_TYPE_IMAGENOTE, "Image Note", 252, 52},
    {IDC_TYPE_IMAGEPOS, "Image Pos", 304, 48},
    {IDC_TYPE_TABLE, "表格", 352, 28},
};
const Control kFileButtons[] = {
    {IDC_LOAD, "读取", 12, 40},
    {IDC_SAVE, "保存", 56, 40},
    {IDC_COPY_PAGE_ITEMS, "拷贝", 100, 40},
    {IDC_DELETE_PAGE_ITEMS, "删除", 144, 40},
    {IDC_PREVIEW, "预览", 188, 40},
};
const Control kLayoutRow1[] = {
    {IDC_ALIGN_LEFT, "左对齐", 405, 35}, {IDC_ALIGN_RIGHT, "右对齐", 442, 35},
    {IDC_ALIGN_TOP, "上对齐", 479, 35},  {IDC_ALIGN_BOTTOM, "下对齐", 516, 35},
    {IDC_CHAIN_HORZ, "横排列", 553, 35}, {IDC_CHAIN_VERT, "竖排列", 590, 35},
};
const Control kLayoutRow2[] = {
    {IDC_SAME_WIDTH, "同宽", 405, 35},         {IDC_SAME_HEIGHT, "同高", 442, 35},
    {IDC_SAME_SIZE, "同大小", 479, 35},        {IDC_SAME_FONT, "同字体", 516, 35},
    {IDC_CENTER_ON_PAGE, "页面居中", 553, 45},
};

const int kIconSize = 32;

// A page on a drawing board: grey ground, a white sheet with blue lines and a red pencil.
HICON MakeIcon() {
  // Later tests overwrite earlier ones, so the order paints ground, sheet, lines and then the
  // pencil on top.
  std::vector<DWORD> pixels(kIconSize * kIconSize);
  for (int y = 0; y < kIconSize; ++y)
    for (int x = 0; x < kIconSize; ++x) {
      DWORD colour = 0x00707880;  // 0x00RRGGBB in the bitmap's BGRA order
      if (x >= 6 && x <= 23 && y >= 3 && y <= 28) colour = 0x00FFFFFF;
      // Rows 8, 12, 16, 20 and 24 pass the test: five lines inside the sheet.
      if (x >= 9 && x <= 20 && y >= 7 && y <= 24 && y % 4 == 0) colour = 0x003060C0;
      // A constant x + y is a diagonal, so this band runs from the lower left (x 14, y 26 to 29)
      // to the upper right (x 29, y 11 to 14).
      if (x + y >= 40 && x + y <= 43 && x >= 14 && x <= 29) colour = 0x00D03030;  // the pencil
      pixels[size_t(y * kIconSize + x)] = colour;
    }
  HBITMAP colour = CreateBitmap(kIconSize, kIconSize, 1, 32, pixels.data());
  ICONINFO info{TRUE, 0, 0, nullptr, colour};
  HICON icon = CreateIconIndirect(&info);
  // CreateIconIndirect copies the bitmap, so it is released here and the icon stays valid.
  DeleteObject(colour);
  return icon;
}

// One icon serves the whole process, made on the first call even if threads race for it. Dialogs
// borrow the handle and must not destroy it.
HICON AtelierIcon() {
  static std::once_flag once;
  static HICON icon = nullptr;
  std::call_once(once, [] { icon = MakeIcon(); });
  return icon;
}

// The sender need not end the text with a zero byte: the length stops at the first zero or at
// cbData, whichever comes first. lpData must not be null; callers test it before.
CString TextOf(const COPYDATASTRUCT& data) {
  const char* bytes = (const char*)data.lpData;
  return CString(bytes, (int)strnlen(bytes, data.cbData));
}

}  // namespace

// ---- the template ----

const DialogTemplate& CAtelierDlg::Template() {
  static const DialogTemplate t = [] {
    DialogTemplate d;
    d.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    d.exStyle = WS_EX_APPWINDOW | WS_EX_ACCEPTFILES;
    d.caption = "Atelier";
    d.cx = 636;
    d.cy = 321;
    d.fontFace = "宋体";
    d.pointSize = 9;
    d.Add("Button", "操作", IDC_TOOLS_GROUP, 7, 3, 386, 46, kGroupBox);
    // The first radio opens the group that DDX_Radio walks, so a radio's place in the table
    // becomes its value in m_nCurType.
    for (const Control& c : kKindRadios)
      d.Add("Button", c.text, c.id, c.x, 14, c.width, 10,
            kRadio | (c.id == IDC_TYPE_MOVE ? WS_GROUP | WS_TABSTOP : 0));
    // WS_GROUP on the load button ends the radio group. Without it the radios' group would run on
    // into the buttons that follow.
    for (const Control& c : kFileButtons)
      d.Add("Button", c.text, c.id, c.x, 29, c.width, 14, kButton | (c.id == IDC_LOAD ? WS_GROUP : 0));
    d.Add("Button", "布局", 0xFFFF, 400, 3, 229, 46, kGroupBox);
    for (const Control& c : kLayoutRow1) d.Add("Button", c.text, c.id, c.x, 13, c.width, 14, kButton);
    for (const Control& c : kLayoutRow2) d.Add("Button", c.text, c.id, c.x, 30, c.width, 14, kButton);
    d.Add("Button", "属性", IDC_PROPERTY_GROUP, 7, 52, 150, 262, kGroupBox);
    d.Add("Static", "", IDC_PROPERTY_FRAME, 13, 63, 138, 245, kFrame);
    d.Add("Button", "编辑区", IDC_EDIT_GROUP, 162, 52, 467, 262, kGroupBox);
    d.Add("Static", "", IDC_REPORT_FRAME, 168, 63, 455, 245, kFrame);
    return d;
  }();
  return t;
}

CAtelierDlg::CAtelierDlg(CWnd* pParent) : CDialog(IDD_ATELIER_DIALOG, pParent) { SetTemplate(Template()); }

// The window must go while this class is still whole: OnDestroy uses its members, and in the base
// destructor the overrides would no longer be reached.
CAtelierDlg::~CAtelierDlg() {
  if (m_hWnd) DestroyWindow();
}

void CAtelierDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  // The value is the index of the checked radio, from 0 for "移动" to 10 for "表格", and -1 when none
  // is checked.
  DDX_Radio(pDX, IDC_TYPE_MOVE, m_nCurType);
}

// ---- start-up ----

BOOL CAtelierDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  const CString about = ATELIER_ABOUT_ITEM_TEXT;
  CMenu* sys = GetSystemMenu(FALSE);
  // An empty about text leaves out all of these entries, not only the about one.
  if (!about.IsEmpty() && sys) {
    sys->AppendMenu(MF_SEPARATOR);
    sys->AppendMenu(MF_STRING, IDM_ABOUTBOX, about);
    sys->AppendMenu(MF_SEPARATOR);
    sys->AppendMenu(MF_STRING, IDM_WIDEN_PROPERTIES, "扩大属性区域");
    sys->AppendMenu(MF_STRING, IDM_NARROW_PROPERTIES, "缩小属性区域");
    sys->AppendMenu(MF_SEPARATOR);
    sys->AppendMenu(MF_STRING, IDM_TABORDER_START, "设置Tab顺序");
    sys->AppendMenu(MF_STRING, IDM_TABORDER_STOP, "停止Tab设置");
    sys->AppendMenu(MF_SEPARATOR);
    sys->AppendMenu(MF_STRING, IDM_SAVE_HTML, "保存为HTML模版");
    sys->AppendMenu(MF_STRING, IDM_ROLLBACK, "返回上一个状态");
    sys->AppendMenu(MF_STRING, IDM_ROLLBACK_SWITCH, "开启或关闭回退功能");
    sys->AppendMenu(MF_STRING, IDM_MOVE_FOCUS, "移动当前项目");
    sys->AppendMenu(MF_STRING, IDM_PAGE_SIZE, "页面大小计算");
  }
  // The property lets a host find the window whatever its title shows.
  ::SetProp(m_hWnd, "Atelier", (HANDLE)1);
  m_hIcon = AtelierIcon();
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);

  // Gives a placeholder's rectangle in this dialog's client coordinates, which child windows are
  // placed by; GetWindowRect alone answers in screen coordinates. A control that is not there
  // gives an empty rectangle.
  auto placeOf = [this](UINT id) {
    CRect rc;
    if (CWnd* frame = GetDlgItem((int)id)) {
      frame->GetWindowRect(&rc);
      ScreenToClient(&rc);
    }
    return rc;
  };
  m_wndPropList.Create(WS_VISIBLE | WS_BORDER | WS_TABSTOP, placeOf(IDC_PROPERTY_FRAME), this, IDC_PROPLIST);
  m_wndPropList.EnableHeaderCtrl(TRUE, "Property", "Name");
  m_wndPropList.EnableDescriptionArea();
  m_wndReport.Create(nullptr, "ReportCtrl", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP,
                     placeOf(IDC_REPORT_FRAME), this, IDC_REPORTCTRL);
  m_wndReport.SetDesign(1);
  m_dlgTest.Create(IDD_TEMPLATE_TEST, this);

  // The member is set first, UpdateData then checks the first radio, and OnSelectType below reads
  // it back and passes the kind to the canvas. Calling OnSelectType earlier would read a row with
  // nothing checked.
  m_nCurType = 0;
  UpdateData(FALSE);
  BuildPageProperties(nullptr);
  OnSelectType();
  // The stored width of the property area is applied later, from the message loop, when the list
  // and the canvas exist.
  SetTimer(ATELIER_TIMER_LEFT_WIDTH, 300, nullptr);
  return TRUE;
}

void CAtelierDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == ATELIER_TIMER_LEFT_WIDTH) {
    // A timer repeats until it is killed, and this one is wanted once.
    KillTimer(ATELIER_TIMER_LEFT_WIDTH);
    SetLeftWidth(0);
    return;
  }
  CDialog::OnTimer(nIDEvent);
}

void CAtelierDlg::OnDestroy() {
  KillTimer(ATELIER_TIMER_LEFT_WIDTH);
  CDialog::OnDestroy();
  BCGCBProCleanUp();
  // rmdir removes only an empty folder, so whoever puts files there has to delete them before the
  // window goes. The name is empty when no folder was ever needed.
  if (!m_strTempFolder.IsEmpty()) rmdir(base::MapPath(m_strTempFolder).c_str());
}

void CAtelierDlg::OnPaint() { PaintWithIconWhenMinimized(m_hIcon); }

HCURSOR CAtelierDlg::OnQueryDragIcon() { return (HCURSOR)m_hIcon; }

// ---- layout ----

void CAtelierDlg::SetLeftWidth(int delta) {
  if (delta == 0) {
    // A delta of 0 discards the width in memory for the stored one. A stored 0 means none was ever
    // chosen, and the template's division stays.
    m_nLeftWidth = base::GetProfileInt("Config", "LeftWidth", 0);
    if (m_nLeftWidth == 0) return;
  }
  // The first widening or narrowing starts from the width the group box has on screen, since 0
  // stands for "not set" and is no width.
  if (m_nLeftWidth == 0) {
    CRect group;
    if (CWnd* area = GetDlgItem(IDC_PROPERTY_GROUP)) area->GetClientRect(&group);
    m_nLeftWidth = (UINT)group.Width();
  }
  CRect client;
  GetClientRect(&client);
  // Unsigned throughout: the upper bound comes last and wins.
  UINT width = m_nLeftWidth + (UINT)delta;
  // A negative step works through wrap-around: 250 with -100 gives 150, the next step gives 50,
  // and this raises it to 100.
  if (width < 100u) width = 100u;
  // In a client area 500 wide the limit is 400, so widening from 350 stops at 400 instead of 450,
  // leaving 100 for the editing area.
  const UINT most = (UINT)client.Width() - 100u;
  if (width > most) width = most;
  m_nLeftWidth = width;
  base::WriteProfileInt("Config", "LeftWidth", (int)width);
  // The window's own size has not changed, so no WM_SIZE would come: the layout is run by hand
  // with the current size.
  OnSize(SIZE_RESTORED, client.Width(), client.Height());
}

// Stretches both areas to the client size. Left and top edges are taken from where the controls
// are now; right and bottom edges are set from cx, cy and the split.
void CAtelierDlg::OnSize(UINT nType, int cx, int cy) {
  CDialog::OnSize(nType, cx, cy);
  CWnd* propertyGroup = GetDlgItem(IDC_PROPERTY_GROUP);
  CWnd* propertyFrame = GetDlgItem(IDC_PROPERTY_FRAME);
  CWnd* editGroup = GetDlgItem(IDC_EDIT_GROUP);
  CWnd* reportFrame = GetDlgItem(IDC_REPORT_FRAME);
  // Sizes can arrive before the controls exist, and a minimized window has no useful size to lay
  // out for.
  if (nType == SIZE_MINIMIZED || !propertyGroup || !propertyFrame || !editGroup || !reportFrame) return;
  auto placeOf = [this](CWnd* w) {
    CRect rc;
    w->GetWindowRect(&rc);
    ScreenToClient(&rc);
    return rc;
  };
  int split = 0;
  CRect rc = placeOf(propertyGroup);
  // With the group's left edge at 10 and a width of 300, its right edge is 310 and split is 320.
  // The list then ends at 300, the editing group starts at 320 and the canvas at 330. With no
  // width set, split stays 0 and only the outer edges move.
  if (m_nLeftWidth != 0) {
    rc.right = rc.left + (int)m_nLeftWidth;
    split = rc.right + 10;
  }
  rc.bottom = cy - 10;
  propertyGroup->MoveWindow(&rc);

  rc = placeOf(propertyFrame);
  rc.bottom = cy - 20;
  if (split >= 1) rc.right = split - 20;
  propertyFrame->MoveWindow(&rc);
  // The list is created after the base class's start-up, so a size message before that moves only
  // its placeholder, from which OnInitDialog then takes the place.
  if (m_wndPropList.m_hWnd) m_wndPropList.MoveWindow(&rc);

  rc = placeOf(editGroup);
  rc.right = cx - 10;
  rc.bottom = cy - 10;
  if (split >= 1) rc.left = split;
  editGroup->MoveWindow(&rc);

  rc = placeOf(reportFrame);
  rc.right = cx - 20;
  rc.bottom = cy - 20;
  if (split >= 1) rc.left = split + 10;
  reportFrame->MoveWindow(&rc);
  // The canvas is tested for the same reason as the list: it may not have been created yet.
  if (m_wndReport.m_hWnd) m_wndReport.MoveWindow(&rc);
}

void CAtelierDlg::OnSelectType() {
  // Reads the radios into m_nCurType first; the cast below depends on the radios standing in
  // ItemType order.
  UpdateData(TRUE);
  m_wndReport.SetCurType((ItemType)m_nCurType);
}

// ---- system menu ----

void CAtelierDlg::OnSysCommand(UINT nID, LPARAM lParam) {
  // Windows uses the low four bits of a system command itself, so they are masked off. All sixteen
  // ids of that block open the about box, and the ids of the other entries, compared exactly
  // below, must lie outside it.
  if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
    CAboutDlg about(this);
    about.DoModal();
    return;
  }
  switch (nID) {
    case IDM_WIDEN_PROPERTIES:
      SetLeftWidth(100);
      return;
    case IDM_NARROW_PROPERTIES:
      SetLeftWidth(-100);
      return;
    case IDM_TABORDER_START:
      StartTabOrder();
      return;
    case IDM_TABORDER_STOP:
      StopTabOrder();
      return;
    case IDM_SAVE_HTML:
      SaveAsHtmlTemplate();
      return;
    case IDM_ROLLBACK:
      m_wndReport.LoadRollBackPoint();
      return;
    case IDM_ROLLBACK_SWITCH:
      // The switch is the canvas's own flag; the message tells the new state, because the menu
      // entry shows none.
      m_wndReport.m_bRollBack = !m_wndReport.m_bRollBack;
      MessageBox(m_wndReport.m_bRollBack ? "回退功能已开启" : "回退功能已关闭");
      return;
    case IDM_MOVE_FOCUS: {
      // VK_LEFT is 37, so "左" becomes 37 and "下" 40. Without a choice, -1 becomes 36, which is no
      // arrow key.
      CMoveFocusDlg move(this);
      // The directions 0..3 become the keys left, up, right and down; none chosen moves nothing.
      if (move.DoModal() == IDOK) m_wndReport.MoveCtrlFocus(move.m_nDirection + VK_LEFT, move.m_nLength);
      return;
    }
    case IDM_PAGE_SIZE: {
      CPageSizeDlg calculator(this);
      // The result is only shown in the calculator; nothing is carried over to the page settings.
      calculator.DoModal();
      return;
    }
    default:
      CDialog::OnSysCommand(nID, lParam);
  }
}

// ---- messages ----

LRESULT CAtelierDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_COPYDATA: {
      LRESULT result = 0;
      // A number that OnCopyData does not know falls through to the base class.
      if (OnCopyData((COPYDATASTRUCT*)lParam, &result)) return result;
      break;
    }
    case WM_DROPFILES:
      OnDropFiles((HDROP)wParam);
      return 0;
    case WM_ATELIER_PROPCHANGED:
      return OnPropertyChanged(wParam, lParam);
    case RM_HOSTFOCUS:
      return OnItemSelected(wParam, lParam);
    case RM_ITEMRECORD:
      return OnReportChildMsg(wParam, lParam);
    case RM_ROLLBACKLOADED:
      return OnRollBackLoaded(wParam, lParam);
    default:
      break;
  }
  return CDialog::WindowProc(msg, wParam, lParam);
}

BOOL CAtelierDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  // Other notifications, such as focus changes, carry the same control ids and must not start a
  // command. BN_CLICKED is 0.
  if (HIWORD(wParam) != BN_CLICKED) return CDialog::OnCommand(wParam, lParam);
  switch (LOWORD(wParam)) {
    case IDC_TYPE_MOVE:
    case IDC_TYPE_LABEL:
    case IDC_TYPE_EDIT:
    case IDC_TYPE_SHAPE:
    case IDC_TYPE_PICTURE:
    case IDC_TYPE_COMBO:
    case IDC_TYPE_BUTTON:
    case IDC_TYPE_PAGENUMBER:
    case IDC_TYPE_IMAGENOTE:
    case IDC_TYPE_IMAGEPOS:
    case IDC_TYPE_TABLE:
      // One handler is enough for the eleven radios: the exchange finds out which one is checked.
      OnSelectType();
      return TRUE;
    case IDC_LOAD:
      OnLoad();
      return TRUE;
    case IDC_SAVE:
      OnSave();
      return TRUE;
    case IDC_COPY_PAGE_ITEMS:
      CopyPageItems();
      return TRUE;
    case IDC_DELETE_PAGE_ITEMS:
      DeletePageItems();
      return TRUE;
    case IDC_PREVIEW:
      Preview();
      return TRUE;
    case IDC_ALIGN_LEFT:
      AlignItems(Align::kLeft);
      return TRUE;
    case IDC_ALIGN_RIGHT:
      AlignItems(Align::kRight);
      return TRUE;
    case IDC_ALIGN_TOP:
      AlignItems(Align::kTop);
      return TRUE;
    case IDC_ALIGN_BOTTOM:
      AlignItems(Align::kBottom);
      return TRUE;
    case IDC_SAME_WIDTH:
      AlignItems(Align::kWidth);
      return TRUE;
    case IDC_SAME_HEIGHT:
      AlignItems(Align::kHeight);
      return TRUE;
    case IDC_SAME_SIZE:
      AlignItems(Align::kSize);
      return TRUE;
    case IDC_SAME_FONT:
      SameFont();
      return TRUE;
    case IDC_CHAIN_HORZ:
      ChainItems(TRUE);
      return TRUE;
    case IDC_CHAIN_VERT:
      ChainItems(FALSE);
      return TRUE;
    case IDC_CENTER_ON_PAGE:
      CenterOnPage();
      return TRUE;
    default:
      return CDialog::OnCommand(wParam, lParam);
  }
}

// ---- host protocol ----

BOOL CAtelierDlg::OnCopyData(COPYDATASTRUCT* pData, LRESULT* pResult) {
  // The return value says whether the message number was known; the answer for the host travels in
  // *pResult. A template that fails to load therefore returns TRUE with the answer 0.
  if (!pData) return FALSE;
  switch (pData->dwData) {
    case CDS_ATELIER_ACTIVATE:
      ShowWindow(SW_RESTORE);
      // Making the window topmost and then taking that back raises it above the others without
      // pinning it there. The flags make the zero position and size count for nothing.
      SetWindowPos(&wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
      SetWindowPos(&wndNoTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
      *pResult = 1;
      return TRUE;
    case CDS_ATELIER_LOAD_TEMPLATE: {
      *pResult = 0;
      if (!pData->lpData) return TRUE;
      const CString text = TextOf(*pData);
      if (text.IsEmpty()) {
        // The answer stays 0 although this starts host mode: from here on Save sends the canvas to
        // the host, once its window is known.
        m_strHostTemplate = "<REPORT />";
        return TRUE;
      }
      if (text[0] != '<' && text[text.GetLength() - 1] != '>') return TRUE;
      // The canvas makes its items anew: the selection goes with the old ones. A template that
      // does not load leaves the canvas, and so the selection, as they were.
      CArray<UINT, UINT> before;
      before.Copy(m_arrSelItems);
      m_arrSelItems.RemoveAll();
      // The 0 marks the first argument as XML text; LoadTemplateFile passes 1 with a path.
      if (m_wndReport.LoadReport(text, 0)) {
        m_strHostTemplate = text;
        *pResult = 1;
      } else {
        m_arrSelItems.Copy(before);
      }
      return TRUE;
    }
    case CDS_ATELIER_HOST_WND:
      // The handle comes as decimal text: "66052" becomes 0x10204. Text without leading digits
      // gives 0, which turns sending off; a null pointer keeps the handle known before.
      if (pData->lpData) m_hHostWnd = (HWND)(intptr_t)atoi(TextOf(*pData));
      *pResult = 1;
      return TRUE;
    default:
      return FALSE;
  }
}

LRESULT CAtelierDlg::SendTemplateToHost() {
  if (m_strHostTemplate.IsEmpty() || !m_hHostWnd) return 0;
  CString xml;
  // With an empty path and a string to fill, the canvas writes its XML to memory instead of a
  // file.
  if (!m_wndReport.SaveReport(CString(), &xml)) return 0;
  m_strHostTemplate = xml;
  // The length leaves out the terminating zero, so the receiver has to go by cbData. The data
  // points into xml, which stays alive because SendMessage returns only after the host has handled
  // the message.
  COPYDATASTRUCT data{CDS_ATELIER_SAVE_TEMPLATE, (DWORD)xml.GetLength(), (PVOID)(LPCTSTR)xml};
  return ::SendMessage(m_hHostWnd, WM_COPYDATA, 0, (LPARAM)&data);
}

// ---- loading and saving ----

BOOL CAtelierDlg::LoadTemplateFile(const CString& strPath) {
  CArray<UINT, UINT> before;
  // The ids are kept aside because a successful load replaces the items they name, while a refused
  // one leaves both canvas and selection as they were.
  before.Copy(m_arrSelItems);
  m_arrSelItems.RemoveAll();
  if (!m_wndReport.LoadReport(strPath, 1)) {
    m_arrSelItems.Copy(before);
    return FALSE;
  }
  // Without a host template SendTemplateToHost returns 0, so the next Save opens the file dialog,
  // which proposes the path stored here.
  m_strHostTemplate.Empty();
  m_strFilePath = strPath;
  SetWindowText(strPath);
  return TRUE;
}

void CAtelierDlg::OnLoad() {
  CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                  "Style(*.xml;*.xms)|*.xml;*.xms|", this);
  if (dlg.DoModal() == IDOK) LoadTemplateFile(dlg.GetPathName());
}

void CAtelierDlg::OnSave() {
  // Any answer but 0 means the host took the template, and no file is written. With 0 the user is
  // asked for a file instead.
  if (SendTemplateToHost()) return;
  CFileDialog dlg(FALSE, nullptr, m_strFilePath, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                  "XML(*.xml)|*.xml|XMS(*.xms)|*.xms|", this);
  if (dlg.DoModal() != IDOK) return;
  // The name keeps its capitals: on this file system they name the file.
  const CString path = WithDefaultExtension(dlg.GetPathName(), ".xml");
  if (!m_wndReport.SaveReport(path, nullptr)) MessageBox("保存失败:" + m_wndReport.GetPdfError());
}

void CAtelierDlg::OnDropFiles(HDROP hDrop) {
  // The index 0xFFFFFFFF asks for the number of dropped files.
  const UINT count = DragQueryFile(hDrop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    // Holds a name of up to 511 bytes and its terminator. The length DragQueryFile reports does
    // not count the terminator, so a name of 512 is already too long.
    char name[512] = {};
    // A longer name would be cut into the name of some other file: it is passed over.
    if (DragQueryFile(hDrop, i, nullptr, 0) >= sizeof name) continue;
    DragQueryFile(hDrop, i, name, sizeof name);
    const CString path = name;
    const int dot = path.ReverseFind('.');
    // Only this copy is lower-cased, so "Form.XML" is accepted and still opened under its own
    // spelling.
    CString extension = dot >= 0 ? path.Mid(dot) : CString();
    extension.MakeLower();
    if (extension != ".xml" && extension != ".xms") continue;
    // The first file that loads ends the loop; after a refused one the next is tried.
    if (LoadTemplateFile(path)) break;
  }
  // Frees the drop's memory, so it has to follow the last query, and the loop must not return
  // early.
  DragFinish(hDrop);
}

// The folder is made on the first call and remembered. When that fails the member stays empty and
// the next call tries again. The process id in the name keeps running editors apart.
CString CAtelierDlg::TempFolder() {
  if (m_strTempFolder.IsEmpty()) {
    const std::string parent = base::TempFolder();
    if (!parent.empty())
      m_strTempFolder = base::PrivateFolderBelow(parent, "Atelier-" + std::to_string(getpid())).c_str();
  }
  return m_strTempFolder;
}

// Only the part after the last slash of either kind is searched for a dot. "/a.b/report" becomes
// "/a.b/report.xml", while "/a.b/Page.XMS" and "/a.b/v1.2" stay as they are. Without a slash the
// position is -1 and the whole text is the name.
CString WithDefaultExtension(const CString& strPath, const char* pszExtension) {
  const int slash = std::max(strPath.ReverseFind('/'), strPath.ReverseFind('\\'));
  const CString name = strPath.Mid(slash + 1);
  return name.Find('.') >= 0 ? strPath : strPath + pszExtension;
}
