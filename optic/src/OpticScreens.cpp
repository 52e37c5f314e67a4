// COpticDlg in multi-screen mode: the screens of "MultiViewer.xml" and the commands that show,
// move and re-equip them.
#include "OpticDlg.h"

#include "OpticText.h"

#include <ui/WindowApi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#ifndef WS_EX_APPWINDOW
#define WS_EX_APPWINDOW 0x00040000L
#endif

namespace {
// "%d,%d" with both numbers read.
bool TwoNumbers(const CString& text, int& first, int& second) {
  // sscanf returns how many numbers it read, so "1" and "1,x" both count as one and fail, although
  // first may already be overwritten.
  return sscanf(text, "%d,%d", &first, &second) == 2;
}
}  // namespace

void COpticDlg::LoadMultiViewer() { LoadMultiViewer(m_strAppDir + "\\MultiViewer.xml"); }

void COpticDlg::LoadMultiViewer(const CString& path) {
  // The mode is set before the file is read, so it stays on even when no item yields a screen.
  m_bMultiScreen = TRUE;
  m_strMultiViewerPath = path;
  std::vector<ScreenItem> items = ReadMultiViewer(path, m_strAppDir, MonitorWorkAreas());
  int created = 0;
  for (const ScreenItem& item : items) {
    if (created >= kScreenMax) break;
    CExtraFrameWnd& screen = m_screens[size_t(created)];
    // The frame gets its settings before Create, while it has no window, so no ReloadToolBox
    // follows as it does in ImportToolBoxs.
    if (!item.toolBoxs.IsEmpty()) screen.m_frame.SetVqToolBoxsFile(item.toolBoxs);
    if (!item.bgColor.IsEmpty()) screen.m_frame.SetBGColor(ColorFromText(item.bgColor));
    if (!item.bgFile.IsEmpty()) screen.m_frame.SetBGFile(item.bgFile);
    screen.m_frame.SetViewFrameCount(item.frameCount);
    if (!screen.Create(IDD_OPTIC_DIALOG, this)) break;
    // Created with the dialog as parent, then detached from it to stand on the desktop as a
    // top-level window.
    screen.SetParent(nullptr);
    screen.m_frame.SetFunctionHandle(&COpticDlg::OnHostFunction, this);
    screen.m_frame.SetFunctionHandle(&COpticDlg::OnHostViewerActive, this);
    screen.m_pStoreManager = &m_storeManager;
    // Without caption, system menu and sizing border the user has nothing to drag the screen by.
    if (item.move == 0) screen.ModifyStyle(WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 0, SWP_FRAMECHANGED);
    if (created == 0) {
      // The main screen stands in the task bar and closing it ends the program.
      screen.ModifyStyleEx(0, WS_EX_APPWINDOW);
      screen.m_hCloseWnd = m_hWnd;
      screen.m_bMainScreen = TRUE;
    }
    const RECT& r = item.rect;
    screen.SetWindowPos(nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    screen.ShowScreen(item.show);
    screen.SetWindowText(item.title);
    // Disabled or skipped items make the screen's index differ from its item's place in the file,
    // and WriteItemAttribute needs the latter.
    m_screenItems[size_t(created)] = item.itemIndex;
    ++created;
  }
  m_nScreenCount = created;
}

// Screens are matched by window handle. A frame without a window is turned away first, because its
// null handle would equal that of a screen not yet created.
int COpticDlg::ScreenOfFrame(CVqMainFrame* frame) const {
  if (!frame || !frame->GetSafeHwnd()) return -1;
  for (int i = 0; i < kScreenMax; ++i)
    if (m_screens[size_t(i)].m_frame.GetSafeHwnd() == frame->GetSafeHwnd()) return i;
  return -1;
}

void COpticDlg::OnViewParam(CVqMainFrame*, CString strParam) {
  int index = 0, show = 0;
  if (!TwoNumbers(strParam, index, show)) return;
  // A negative index means every created screen: "-1,0" passes 0 to each of them, "2,1" passes 1
  // to screen 2 alone.
  if (index < 0) {
    for (CExtraFrameWnd& screen : m_screens)
      if (screen.GetSafeHwnd()) screen.ShowScreen(show);
  } else if (index < kScreenMax && m_screens[size_t(index)].GetSafeHwnd()) {
    m_screens[size_t(index)].ShowScreen(show);
  }
}

// Either number may be negative: "-1,-1" moves the screen that holds pFrame to the monitor after
// its present one.
void COpticDlg::OnScreenLayout(CVqMainFrame* pFrame, CString strParam) {
  int index = 0, monitor = 0;
  if (!pFrame || !TwoNumbers(strParam, index, monitor)) return;
  if (index < 0) index = ScreenOfFrame(pFrame);
  if (index < 0 || index >= kScreenMax || !m_screens[size_t(index)].GetSafeHwnd()) return;
  CExtraFrameWnd& screen = m_screens[size_t(index)];
  std::vector<RECT> areas = MonitorWorkAreas();
  if (areas.empty()) return;
  if (monitor < 0) {
    RECT window;
    screen.GetWindowRect(&window);
    monitor = NextMonitorFor(window, areas);
    // A window that no monitor holds (across two, or off every screen) goes to the first.
    if (monitor < 0) monitor = 0;
  }
  // A number past the last monitor means the last one: 5 with two monitors becomes 1. The list is
  // not empty here, so the result is a valid index.
  monitor = std::min(monitor, int(areas.size()) - 1);
  const RECT& r = areas[size_t(monitor)];
  screen.SetWindowPos(nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                      SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  CString value;
  value.Format("%d", monitor);
  // The monitor really used is stored, not the number asked for, and the next LoadMultiViewer
  // reads it back.
  WriteItemAttribute(m_strMultiViewerPath, m_screenItems[size_t(index)], "Screen", value);
}

void COpticDlg::ImportToolBoxs(CVqMainFrame* pFrame, CString strParam) {
  if (!m_bMultiScreen) {
    CVqCmd::ImportToolBoxs(pFrame, strParam);
    return;
  }
  if (!pFrame) return;
  int comma = strParam.Find(',');
  // Position 0 is refused along with a missing comma, since the index before it would be empty.
  if (comma <= 0) return;
  int index = atoi(strParam.Left(comma));
  CString file = strParam.Mid(comma + 1);
  if (file.IsEmpty()) return;
  if (index < 0) index = ScreenOfFrame(pFrame);
  if (index < 0 || index >= kScreenMax || !m_screens[size_t(index)].GetSafeHwnd()) return;
  CVqMainFrame& frame = m_screens[size_t(index)].m_frame;
  // The frame gets the completed path, while the settings file below keeps the text as it was
  // given.
  frame.SetVqToolBoxsFile(CompleteProgramPath(m_strAppDir, file));
  frame.ReloadToolBox();
  WriteItemAttribute(m_strMultiViewerPath, m_screenItems[size_t(index)], "ToolBoxs", file);
}

void COpticDlg::DetachScreens() {
  for (CExtraFrameWnd& screen : m_screens)
    if (screen.m_frame.GetSafeHwnd()) screen.m_frame.SetStoreManager(nullptr);
}

void COpticDlg::DestroyScreens() {
  for (CExtraFrameWnd& screen : m_screens) {
    if (screen.m_frame.GetSafeHwnd()) {
      // Each frame lets go of the store manager before its window is destroyed, and the frame goes
      // before the screen around it. The two handle checks skip screens that were never created.
      screen.m_frame.SetStoreManager(nullptr);
      screen.m_frame.DestroyWindow();
    }
    if (screen.GetSafeHwnd()) screen.DestroyWindow();
  }
}
