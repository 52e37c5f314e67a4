// The teaching panel's window side: CreatePanel and ClosePanel, floating or docked placement, the
// saved position in "PanelConfig.ini", the panel size inside the dialog, and CDlgPanel's layout
// and scrolling.
#include <frame/MTPanel.h>
#include <frame/MTPanelDlg.h>
#include <frame/VqMainFrame.h>

#include <base/FileSystem.h>
#include <base/Library.h>
#include <base/Path.h>
#include <base/Profile.h>
#include <display/Optic.h>
#include <display/OpticFrame.h>
#include <gdi/GdiApi.h>
#include <gdi/Icons.h>
#include <ui/Monitors.h>
#include <ui/Ui.h>
#include <xml/XML_PARSER.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>

namespace {

// Used when the creation parameter carries no "InitParam". ParseParameter replaces the string as a
// whole and never merges the two, so a caller's value has to list everything it wants. CreatePanel
// hands the result to the panel frame's DoFuns in one piece.
const char kDefaultInitParam[] = "1,STANDARD\\2,1;2,0;3,0;4,2;5,0;6,0;7,0;10,1,3;10,2,2;10,4,4;19,1";
const char kConfigSection[] = "MTPanel";
const UINT kPanelWndId = 8000;

// Cuts at whichever separator comes last, so mixed paths work: "C:\\a/b.dll" gives "C:\\a". A
// missing separator is -1 and loses the max; with none at all, or only one in first place, the
// result is empty.
CString FolderOfPath(const CString& path) {
  int cut = std::max(path.ReverseFind('\\'), path.ReverseFind('/'));
  return cut > 0 ? path.Left(cut) : CString();
}

CString LibraryFolder() {
  char path[MAX_PATH] = {0};
  // A null handle is no failure here: GetModuleFileName reads it as the running program, so the
  // same call serves both ways of linking.
  HMODULE module = GetModuleHandle("Lumen.dll");
  // The library is linked into its host here: its folder is then the program's.
  if (!GetModuleFileName(module, path, MAX_PATH)) return CString();
  return FolderOfPath(path);
}

// Asks for attributes only, so a folder passes as well as a file, and nothing is opened.
bool FileExists(const CString& path) { return ::GetFileAttributes(path) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

// ============================================================================================
// CDlgPanel
// ============================================================================================

DialogTemplate CDlgPanel::PanelTemplate() {
  DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  // Dialog units, scaled by the font below, not pixels like m_nPanelWidth. They only give the
  // dialog its first size; SetPanelPos or docking places it afterwards.
  t.cx = 280;
  t.cy = 183;
  t.caption = "影像讨论板";
  t.fontFace = "System";
  t.pointSize = 10;
  return t;
}

CDlgPanel::CDlgPanel() {
  SetTemplate(PanelTemplate());
  m_nIDTemplate = IDD;
}

BOOL CDlgPanel::OnInitDialog() {
  CDialog::OnInitDialog();
  return TRUE;
}

// Hides instead of destroying, and does not call the base class: the dialog and the frame inside
// it live on until ClosePanel, and ShowPanel(1) can bring them back.
void CDlgPanel::OnClose() { ShowWindow(SW_HIDE); }

// Gives the panel's offset along one axis and, through rangeMax, how far it can scroll. Client 600
// and panel 800 give a range of 200 and hold the offset within -200..0, so -250 becomes -200.
// Client 1000 gives range 0 and offset 100, which centres the panel; the old offset is then
// dropped.
int CDlgPanel::LayoutOffset(int client, int panel, int offset, int& rangeMax) {
  if (client < panel) {
    rangeMax = panel - client;
    if (offset > 0) offset = 0;
    if (offset < -rangeMax) offset = -rangeMax;
    return offset;
  }
  rangeMax = 0;
  return (client - panel) / 2;
}

void CDlgPanel::UpdateScrollBars() {
  if (!GetSafeHwnd()) return;
  // Showing or removing a bar changes the client area and sends WM_SIZE back into OnSize while
  // this runs. The flag makes OnSize return at once, which stops the recursion; it must be cleared
  // on the way out or later resizes are ignored.
  m_bInLayout = true;
  CRect client;
  GetClientRect(&client);
  // One row per axis, with a pointer to the offset member so that the loop below writes its result
  // straight back.
  const struct {
    int bar;
    DWORD style;
    int clientExtent, panel;
    int* offset;
  } axes[2] = {{SB_HORZ, WS_HSCROLL, client.Width(), m_nPanelWidth, &m_nOffsetX},
               {SB_VERT, WS_VSCROLL, client.Height(), m_nPanelHeight, &m_nOffsetY}};
  for (const auto& axis : axes) {
    int rangeMax = 0;
    *axis.offset = LayoutOffset(axis.clientExtent, axis.panel, *axis.offset, rangeMax);
    if (rangeMax > 0) {
      SCROLLINFO info = {};
      info.cbSize = sizeof info;
      info.fMask = SIF_RANGE | SIF_POS;
      info.nMin = 0;
      // In pixels. No page size is set, so the thumb can reach nMax itself, which is the position
      // where the panel's far edge meets the client's.
      info.nMax = rangeMax;
      // The position is how far the frame is scrolled, the offset's opposite.
      info.nPos = -*axis.offset;
      SetScrollInfo(axis.bar, &info, TRUE);
    } else if (GetStyle() & axis.style) {
      // The bar is taken off only if it is there, and SWP_FRAMECHANGED makes the window recompute
      // its border so that the space returns to the client area.
      ModifyStyle(axis.style, 0, SWP_FRAMECHANGED | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER);
    }
  }
  m_bInLayout = false;
}

// Applies the offsets that UpdateScrollBars or Scroll worked out, so it has to run after them. A
// negative offset puts the frame's corner outside the client area, where the dialog clips it.
void CDlgPanel::MovePanelWnd() {
  if (m_pPanelWnd && m_pPanelWnd->GetSafeHwnd())
    m_pPanelWnd->MoveWindow(m_nOffsetX, m_nOffsetY, m_nPanelWidth, m_nPanelHeight, TRUE);
}

void CDlgPanel::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  if (m_bInLayout) return;
  // The offsets must be settled before the frame is moved, and the panel hears of the new size
  // last, when the layout is done.
  UpdateScrollBars();
  MovePanelWnd();
  if (m_pPanel) m_pPanel->OnPanelDlgSize(type, cx, cy);
}

void CDlgPanel::Scroll(int bar, UINT code, UINT pos) {
  // The codes are ordered numbers: everything above SB_THUMBTRACK (top, bottom, end of scroll) is
  // dropped. SB_THUMBPOSITION is dropped too, since the tracking messages have already brought the
  // panel to that place.
  if (code > SB_THUMBTRACK || code == SB_THUMBPOSITION) return;
  int minPos = 0, maxPos = 0;
  GetScrollRange(bar, &minPos, &maxPos);
  int position = GetScrollPos(bar);
  switch (code) {
    case SB_LINEUP:
    case SB_PAGEUP:
      if (position > 0) --position;
      break;
    case SB_LINEDOWN:
    case SB_PAGEDOWN:
      if (position < maxPos) ++position;
      break;
    case SB_THUMBTRACK:
      position = int(pos);
      break;
    default:
      break;
  }
  // Keeps the position in the bar's range before it is negated into the offset: position 120
  // becomes offset -120.
  position = std::max(minPos, std::min(position, maxPos));
  (bar == SB_HORZ ? m_nOffsetX : m_nOffsetY) = -position;
  SetScrollPos(bar, position, TRUE);
  MovePanelWnd();
}

void CDlgPanel::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
  Scroll(SB_HORZ, code, pos);
  CDialog::OnHScroll(code, pos, bar);
}

void CDlgPanel::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
  Scroll(SB_VERT, code, pos);
  CDialog::OnVScroll(code, pos, bar);
}

void CDlgPanel::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  // Paints the whole client area, and so the grey margin around a centred panel. OnEraseBkgnd can
  // therefore report the background as done, which avoids the flicker of filling it twice.
  dc.FillSolidRect(&client, RGB(150, 150, 150));
}

BOOL CDlgPanel::OnEraseBkgnd(CDC*) { return TRUE; }

// ============================================================================================
// CMTPanel: creation and closing
// ============================================================================================

void CMTPanel::ParseParameter(const CString& parameter) {
  // Each early return leaves the members untouched, which is why CreatePanel sets its defaults
  // before calling this. Further down, too, an attribute that is missing or unusable keeps its
  // default.
  if (parameter.IsEmpty()) return;
  lumen::XML_PARSER xml;
  if (!xml.Load_XML(parameter)) return;
  xml.Go_to_Root();
  // The element may be the root itself or a child of the root.
  if (xml.Get_CurrentName() != "MTPanel" && !xml.Go_to_Child("MTPanel", 0)) return;
  CString size = xml.GetAttributeValue("PanelSize", CString(""), 0);
  // sscanf matches the "X" exactly, so "1024x768" is raised to "1024X768" first. "1024" alone
  // yields one number instead of two, and the default size stays.
  size.MakeUpper();
  int width = 0, height = 0;
  if (!size.IsEmpty() && sscanf(size, "%dX%d", &width, &height) == 2 && width > 0 && height > 0) {
    m_nPanelWidth = width;
    m_nPanelHeight = height;
  }
  CString file = xml.GetAttributeValue("PanelTBFile", CString(""), 0);
  if (!file.IsEmpty()) m_strPanelTBFile = file;
  int version = xml.GetAttributeValue("PanelVersion", 0, 0);
  if (version > 0) m_nPanelVersion = version;
  CString init = xml.GetAttributeValue("InitParam", CString(""), 0);
  if (!init.IsEmpty()) m_strInitParam = init;
}

void CMTPanel::LoadPointerIcon() {
  CString path = m_strLibFolder + "\\ToolBoxs\\MTMouse.ico";
  if (!FileExists(path)) path = m_strLibFolder + "\\MTMouse.ico";
  // The path keeps its Windows form; the image loader takes this file system's.
  m_hIcon = static_cast<HICON>(
      LoadImage(nullptr, base::MapPath(path).c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
  m_nIconWidth = m_nIconHeight = 0;
  ICONINFO info = {};
  if (m_hIcon && GetIconInfo(m_hIcon, &info)) {
    BITMAP bm = {};
    if (info.hbmColor && GetObject(info.hbmColor, sizeof bm, &bm)) {
      // Only the low byte is kept: 32 stays 32, 256 becomes 0.
      m_nIconWidth = bm.bmWidth & 0xFF;
      m_nIconHeight = bm.bmHeight & 0xFF;
    }
    // GetIconInfo hands out new bitmaps that belong to the caller; without these deletes each load
    // would leak two GDI objects.
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
  }
}

int CMTPanel::CreatePanel(CWnd* hostFrame, CString parameter) {
  // An earlier panel is taken down first, with its SaveConfig, before LoadConfig below reads the
  // same file and before the members are filled anew.
  ClosePanel();
  if (!hostFrame) return 0;
  m_pHostFrame = hostFrame;
  // Null for a host of another class. The panel still works in such a window, but no frame is then
  // told about it through SetMTData.
  m_pHostMainFrame = dynamic_cast<CVqMainFrame*>(hostFrame);
  if (m_pHostMainFrame) {
    // One panel mirrors a frame: one that did is closed, so that no panel keeps a frame that
    // would not tell it when it goes.
    if (CMTPanel* other = m_pHostMainFrame->GetMTData())
      if (other != this) other->ClosePanel();
    m_pHostMainFrame->SetMTData(this);
  }
  // Must come before the tool box file and the icon are looked up: it fills m_strLibFolder, from
  // which both paths are built.
  LoadConfig();
  m_nPanelWidth = 800;
  m_nPanelHeight = 480;
  m_nMaxWidth = m_nMaxHeight = 0;
  m_strPanelTBFile = "VqToolBoxs_Panel.xml";
  m_strInitParam = kDefaultInitParam;
  m_nPanelVersion = 1;
  ParseParameter(parameter);

  // The trailing () zeroes the buffers.
  m_pOut.reset(new unsigned char[kMTBufferSize]());
  m_pIn.reset(new unsigned char[kMTBufferSize]());

  m_pDlg = new CDlgPanel;
  if (!m_pDlg->CreateIndirect(CDlgPanel::PanelTemplate(), hostFrame)) {
    AfxMessageBox("CDlgPanel::IDD", MB_OK);
    // ClosePanel copes with a half-built panel, as it tests each pointer, so both failure exits
    // use it. It also undoes the SetMTData made above.
    ClosePanel();
    return 0;
  }

  CString toolBoxes = m_strLibFolder + "\\ToolBoxs\\" + m_strPanelTBFile;
  if (!FileExists(toolBoxes)) toolBoxes = m_strLibFolder + "\\" + m_strPanelTBFile;
  m_pPanelFrame = new CVqMainFrame;
  // The panel and the tool box file are set before Create, so they are in place for whatever the
  // frame does while its window is made.
  m_pPanelFrame->SetMTPanel(this);
  m_pPanelFrame->SetVqToolBoxsFile(toolBoxes);
  LoadPointerIcon();
  if (!m_pPanelFrame->Create(nullptr, "PanelWnd", WS_CHILD | WS_VISIBLE,
                             CRect(0, 0, m_nPanelWidth, m_nPanelHeight), m_pDlg, kPanelWndId)) {
    ClosePanel();
    return 0;
  }
  m_study.SetForImageCompare(2);
  m_pPanelFrame->ShowMTStudy(&m_study);

  // Connected only once the frame's window exists. Until then OnSize finds null pointers: it moves
  // nothing and reports nothing to the panel.
  m_pDlg->m_pPanelWnd = m_pPanelFrame;
  m_pDlg->m_nPanelWidth = m_nPanelWidth;
  m_pDlg->m_nPanelHeight = m_nPanelHeight;
  m_pDlg->m_pPanel = this;

  m_pPanelFrame->DoFuns(m_strInitParam);

  ShowPanel(1);
  // Uses the placement remembered from the last ShowPanelInWindow call, which may have come before
  // the panel existed.
  ShowPanelInWindow(m_bDocked, m_pDockWnd, m_rcDock);
  // Laid out explicitly, because the placement may leave the dialog's size as it was and then
  // brings no WM_SIZE.
  m_pDlg->UpdateScrollBars();
  m_pDlg->MovePanelWnd();
  return 1;
}

void CMTPanel::ClosePanel() {
  // Switched off first, so that size messages during the teardown send nothing.
  m_bSendSizeOnResize = 0;
  // Reads the position from the live dialog, so it must run before the dialog is destroyed.
  SaveConfig();
  // The frame goes before the dialog, its parent, whose destruction would take the child window
  // along. It also goes before m_study is emptied, since it was given that study by pointer.
  if (m_pPanelFrame) {
    if (m_pPanelFrame->GetSafeHwnd()) m_pPanelFrame->DestroyWindow();
    delete m_pPanelFrame;
    m_pPanelFrame = nullptr;
  }
  if (m_pDlg) {
    // The back pointers are cleared so that messages arriving while the window is destroyed reach
    // neither the panel nor the deleted frame.
    m_pDlg->m_pPanel = nullptr;
    m_pDlg->m_pPanelWnd = nullptr;
    if (m_pDlg->GetSafeHwnd()) m_pDlg->DestroyWindow();
    delete m_pDlg;
    m_pDlg = nullptr;
  }
  m_study.RemoveAllImage();
  m_pOut.reset();
  m_pIn.reset();
  // The host frame tells the panel when it goes (it closes the panel then), so the frame
  // remembered here is alive.
  if (m_pHostMainFrame && m_pHostMainFrame->GetMTData() == this) m_pHostMainFrame->SetMTData(nullptr);
  m_pHostMainFrame = nullptr;
  m_pHostFrame = nullptr;
  if (m_hIcon) DestroyIcon(m_hIcon);
  m_hIcon = nullptr;
  m_nIconWidth = m_nIconHeight = 0;
}

CWnd* CMTPanel::GetPanelWnd() const { return m_pPanelFrame; }

CWnd* CMTPanel::GetPanelDlg() const { return m_pDlg; }

// ============================================================================================
// placement
// ============================================================================================

int CMTPanel::ShowPanel(int show) {
  // Returns -1 without a dialog window, otherwise the value passed in.
  if (!m_pDlg || !m_pDlg->GetSafeHwnd()) return -1;
  if (show) {
    m_pDlg->ShowWindow(SW_SHOW);
    m_pDlg->SetWindowPos(&CWnd::wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  } else {
    m_pDlg->ShowWindow(SW_HIDE);
  }
  return show;
}

int CMTPanel::ShowPanelInWindow(int docked, CWnd* window, CRect rect) {
  // Stored before the window test, so a call made ahead of CreatePanel takes effect when the panel
  // is created. Docking with a null window keeps the earlier dock window; if there has been none,
  // the panel floats.
  m_bDocked = docked;
  if (docked && window) {
    m_pDockWnd = window;
    m_rcDock = rect;
  }
  if (!m_pDlg || !m_pDlg->GetSafeHwnd()) return 1;
  const DWORD overlapped = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  if (!docked || !m_pDockWnd) {
    m_pDlg->ModifyStyle(WS_CHILD, WS_POPUP | overlapped, SWP_FRAMECHANGED);
    m_pDlg->SetParent(nullptr);
    SetPanelPos();
  } else {
    m_pDlg->ModifyStyle(overlapped | WS_POPUP, WS_CHILD, SWP_FRAMECHANGED);
    m_pDlg->SetParent(m_pDockWnd);
    if (m_rcDock.IsRectEmpty()) {
      m_pDockWnd->GetClientRect(&m_rcDock);
      m_pDlg->MoveWindow(&m_rcDock, TRUE);
    }
  }
  return 1;
}

void CMTPanel::SetPanelPos() {
  if (!m_pDlg || !m_pDlg->GetSafeHwnd()) return;
  MONITORINFO info = {};
  info.cbSize = sizeof info;
  // The nearest monitor is asked for, so a position saved on a screen that is gone still gives one
  // to test against.
  HMONITOR monitor = MonitorFromPoint(CPoint(m_rcSaved.left, m_rcSaved.top), MONITOR_DEFAULTTONEAREST);
  bool placed = false;
  if (monitor && GetMonitorInfo(monitor, &info)) {
    CRect area(info.rcMonitor);
    // Lets the saved centre lie a quarter of the panel outside the monitor. For an 800x480 panel
    // on a 1920x1080 screen at the origin, x may run from -200 to 2119. The 100 pixel minimum
    // rejects the empty rectangle that LoadConfig makes when nothing was saved, and the dialog is
    // then centred.
    area.InflateRect(m_nPanelWidth / 4, m_nPanelHeight / 4);
    if (area.PtInRect(m_rcSaved.CenterPoint()) && m_rcSaved.Width() >= 100 && m_rcSaved.Height() >= 100) {
      m_pDlg->SetWindowPos(nullptr, m_rcSaved.left, m_rcSaved.top, m_rcSaved.Width(), m_rcSaved.Height(),
                           SWP_NOZORDER | SWP_FRAMECHANGED);
      placed = true;
    }
  }
  if (!placed) m_pDlg->CenterWindow();
  // Read back so that m_rcSaved holds the real place, also after centring.
  GetPanelPos();
}

void CMTPanel::GetPanelPos() {
  if (m_pDlg && m_pDlg->GetSafeHwnd()) m_pDlg->GetWindowRect(&m_rcSaved);
}

CSize CMTPanel::GetPanelMaxSize() {
  CSize size(0, 0);
  if (m_pDlg && m_pDlg->GetSafeHwnd()) {
    CRect client;
    m_pDlg->GetClientRect(&client);
    size = CSize(client.Width(), client.Height());
  }
  m_nMaxWidth = size.cx;
  m_nMaxHeight = size.cy;
  return size;
}

// Returns -1 for a zero side, 0 if the size was only stored for lack of a window, and 1 if it was
// applied. The dialog keeps its own copy for its layout, so both have to change together.
int CMTPanel::SetPanelSize(CSize size) {
  if (size.cx == 0 || size.cy == 0) return -1;
  m_nPanelWidth = size.cx;
  m_nPanelHeight = size.cy;
  if (!m_pDlg || !m_pDlg->GetSafeHwnd()) return 0;
  m_pDlg->m_nPanelWidth = size.cx;
  m_pDlg->m_nPanelHeight = size.cy;
  m_pDlg->UpdateScrollBars();
  m_pDlg->MovePanelWnd();
  return 1;
}

void CMTPanel::OnPanelDlgSize(UINT type, int width, int height) {
  // 1 minimised, 4 another window maximised (the dialog hidden)
  if (!m_bSendSizeOnResize || type == 1 || type == 4) return;
  // Both sides must exceed 200 pixels; a smaller dialog sends nothing.
  if (width > 200 && height > 200) SetAndSendPanelSize(1, 0, 0);
}

// ============================================================================================
// "PanelConfig.ini"
// ============================================================================================

int CMTPanel::LoadConfig() {
  // A folder found once is kept. The main frame's answer is preferred, and the module's own folder
  // is the fallback.
  if (m_strLibFolder.IsEmpty()) m_strLibFolder = CVqMainFrame::GetLibraryFolder();
  if (m_strLibFolder.IsEmpty()) m_strLibFolder = LibraryFolder();
  m_strConfigPath = m_strLibFolder + "\\PanelConfig.ini";
  int values[4] = {0, 0, 0, 0};
  const char* keys[4] = {"PosX", "PosY", "Width", "Height"};
  for (int i = 0; i < 4; ++i) {
    char text[64] = {0};
    GetPrivateProfileString(kConfigSection, keys[i], "0", text, sizeof text, m_strConfigPath);
    values[i] = int(strtol(text, nullptr, 10));
  }
  // The file holds a size, not the far corner: 100, 50, 900, 600 becomes the rectangle 100, 50,
  // 1000, 650. Missing keys and text that is no number count as 0.
  m_rcSaved = CRect(values[0], values[1], values[0] + values[2], values[1] + values[3]);
  return 1;
}

int CMTPanel::SaveConfig() {
  if (!m_pDlg || !m_pDlg->GetSafeHwnd() || !m_bDocked || m_strConfigPath.IsEmpty()) return 0;
  GetPanelPos();
  const int values[4] = {m_rcSaved.left, m_rcSaved.top, m_rcSaved.Width(), m_rcSaved.Height()};
  const char* keys[4] = {"PosX", "PosY", "Width", "Height"};
  BOOL written = TRUE;
  for (int i = 0; i < 4; ++i) {
    CString text;
    text.Format("%d", values[i]);
    // The call stands before "&& written", so the remaining keys are still written after one has
    // failed; the result is 1 only if all four succeeded.
    written = WritePrivateProfileString(kConfigSection, keys[i], text, m_strConfigPath) && written;
  }
  return written ? 1 : 0;
}
