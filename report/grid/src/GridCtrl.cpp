// CGridCtrl: construction, the window class and window, fonts and default sizes, system colours,
// the scroll state and the stored settings.
#include <grid/GridCtrl.h>

#include <base/File.h>
#include <gdi/Gdi.h>
#include <ui/SystemMetrics.h>

#include <new>

// Sets up a grid and keeps its window, default font, colours and stored settings in step. A window
// arrives through Create or SubclassWindow; PreSubclassWindow then feeds m_Logfont to OnSetFont,
// which derives the default cell sizes that Create spreads over the rows and columns. System
// colours are held both as the colours in use and as the last values read, and comparing the two
// tells which ones the user has changed. m_bAllowDraw holds back Refresh and ResetScrollBars while
// it is off.
IMPLEMENT_DYNCREATE(CGridCtrl, CObject)

namespace {

// Rows per wheel notch from the system setting; 3 when it cannot be read.
int ReadWheelScrollLines() {
  UINT lines = 0;
  if (!::SystemParametersInfo(SPI_GETWHEELSCROLLLINES, 0, &lines, 0)) return 3;
  // WHEEL_PAGESCROLL (UINT_MAX) means a page per notch.
  return lines == 0xFFFFFFFFu ? -1 : (int)lines;
}

}  // namespace

// The counts start at zero and the setters in the body bring them to the requested sizes.
// m_crWindowText, m_crWindowColour, m_cr3DFace and m_crShadow start equal to the matching colours
// in use, so until somebody sets a colour TakeSystemColours treats it as unchanged.
CGridCtrl::CGridCtrl(int nRows, int nCols, int nFixedRows, int nFixedCols)
    : m_crTextColour(::GetSysColor(COLOR_WINDOWTEXT)),
      m_crTextBkColour(::GetSysColor(COLOR_WINDOW)),
      m_crBkColour(::GetSysColor(COLOR_BTNSHADOW)),
      m_crFixedTextColour(::GetSysColor(COLOR_WINDOWTEXT)),
      m_crFixedBkColour(::GetSysColor(COLOR_3DFACE)),
      m_crGridColour(RGB(192, 192, 192)),
      m_crWindowText(::GetSysColor(COLOR_WINDOWTEXT)),
      m_crWindowColour(::GetSysColor(COLOR_WINDOW)),
      m_cr3DFace(::GetSysColor(COLOR_3DFACE)),
      m_crShadow(::GetSysColor(COLOR_BTNSHADOW)),
      m_crTTipBackClr(CLR_DEFAULT),
      m_crTTipTextClr(CLR_DEFAULT),
      m_nGridLines(GVL_BOTH),
      m_bEditable(TRUE),
      m_bModified(FALSE),
      m_bAllowDragAndDrop(FALSE),
      m_bListMode(FALSE),
      m_bSingleRowSelection(FALSE),
      m_bAllowDraw(TRUE),
      m_bEnableSelection(TRUE),
      m_bSortOnClick(TRUE),
      m_bHandleTabKey(TRUE),
      m_bDoubleBuffer(TRUE),
      m_bTitleTips(TRUE),
      m_nBarState(0),
      m_bWysiwygPrinting(FALSE),
      m_bHiddenColUnhide(TRUE),
      m_bHiddenRowUnhide(TRUE),
      m_nRows(0),
      m_nFixedRows(0),
      m_nCols(0),
      m_nFixedCols(0),
      m_nDefCellMargin(0),
      m_nDefCellWidth(30),
      m_nDefCellHeight(10),
      m_nVScrollMax(0),
      m_nHScrollMax(0),
      m_Logfont{},
      m_pImageList(nullptr),
      m_MouseMode(0),
      m_bLMouseButtonDown(FALSE),
      m_nTimerID(0),
      m_nTimerInterval(25),
      m_nResizeCaptureRange(3),
      m_bAllowRowResize(TRUE),
      m_bAllowColumnResize(TRUE),
      m_nRowsPerWheelNotch(ReadWheelScrollLines()),
      m_pRtcDefault(RUNTIME_CLASS(CGridCell)),
      m_bMustUninitOLE(FALSE),
      m_bAscending(TRUE),
      m_nSortColumn(-1),
      m_bShadedPrintOut(TRUE),
      m_nHeaderHeight(2),
      m_nFooterHeight(2),
      m_nLeftMargin(4),
      m_nRightMargin(4),
      m_nTopMargin(1),
      m_nBottomMargin(1),
      m_nGap(1),
      m_bIsReadOnly(FALSE) {
  RegisterWindowClass();
  // Data transfer here needs no OLE start-up: m_bMustUninitOLE stays FALSE.

  NONCLIENTMETRICS ncm{};
  // The size must be filled in before the call, which checks it. If the call fails, m_Logfont
  // keeps its zeroed state.
  ncm.cbSize = sizeof ncm;
  if (::SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0)) m_Logfont = ncm.lfMessageFont;

  // Fixed rows and columns are counted within the totals, so the totals are set first.
  SetRowCount(nRows);
  SetColumnCount(nCols);
  SetFixedRowCount(nFixedRows);
  SetFixedColumnCount(nFixedCols);

  m_SelectedCellMap.RemoveAll();
  m_PrevSelectedCellMap.RemoveAll();
  SetShadedPrintOut(TRUE);
  SetPrintMarginInfo(2, 2, 4, 4, 1, 1, 1);
}

// Cells and the drop registration are released before the window is destroyed.
CGridCtrl::~CGridCtrl() {
  DeleteAllItems();
  m_DropTarget.Revoke();
  // Destroyed here, while the object is still a grid, rather than by the window base.
  if (GetSafeHwnd()) DestroyWindow();
  m_Font.DeleteObject();
}

// ---- window class and window ----

BOOL CGridCtrl::RegisterWindowClass() {
  WNDCLASS wc{};
  // An existing class counts as success, so the constructor and Create can both call this for any
  // number of grids.
  if (::GetClassInfo(nullptr, GRIDCTRL_CLASSNAME, &wc)) return TRUE;
  // Without CS_DBLCLKS the window would get no double-click messages. The two redraw styles
  // repaint the whole client area when its width or height changes.
  wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = ::DefWindowProc;
  wc.cbClsExtra = wc.cbWndExtra = 0;
  wc.hInstance = nullptr;
  wc.hIcon = nullptr;
  wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
  // A system colour used as a class brush is given as its index plus one.
  wc.hbrBackground = (HBRUSH)(UINT_PTR)(COLOR_3DFACE + 1);
  wc.lpszMenuName = nullptr;
  wc.lpszClassName = GRIDCTRL_CLASSNAME;
  if (::RegisterClass(&wc)) return TRUE;
  // Another thread may have registered it meanwhile.
  return ::GetClassInfo(nullptr, GRIDCTRL_CLASSNAME, &wc);
}

BOOL CGridCtrl::Create(const RECT& rect, CWnd* pParentWnd, UINT nID, DWORD dwStyle) {
  if (!RegisterWindowClass()) return FALSE;
  if (!CWnd::Create(GRIDCTRL_CLASSNAME, nullptr, dwStyle, rect, pParentWnd, nID)) return FALSE;

  // Sizes set before the window existed give way to the defaults of the window's font.
  try {
    m_arRowHeights.SetSize(m_nRows);
    m_arColWidths.SetSize(m_nCols);
  } catch (const std::bad_alloc&) {
    CMemoryException().ReportError();
    return FALSE;
  }
  // Each row and column gets the default size, replacing whatever the arrays held before the
  // window was created.
  for (int i = 0; i < m_nRows; i++) m_arRowHeights[i] = (UINT)m_nDefCellHeight;
  for (int i = 0; i < m_nCols; i++) m_arColWidths[i] = (UINT)m_nDefCellWidth;
  // The handle check keeps a tip window that already exists from being created twice.
  if (m_bTitleTips && !m_TitleTip.GetSafeHwnd()) m_TitleTip.Create(this);
  m_DropTarget.Register(this);
  return TRUE;
}

// Takes over an existing window. Unlike Create, it leaves the stored row heights and column widths
// as they are.
BOOL CGridCtrl::SubclassWindow(HWND hWnd) {
  if (!CWnd::SubclassWindow(hWnd)) return FALSE;
  if (m_bTitleTips && !m_TitleTip.GetSafeHwnd()) m_TitleTip.Create(this);
  m_DropTarget.Register(this);
  return TRUE;
}

void CGridCtrl::PreSubclassWindow() {
  CWnd::PreSubclassWindow();
  // A temporary font: OnSetFont copies its LOGFONT and builds m_Font from that, so the handle can
  // be deleted straight afterwards.
  HFONT hFont = ::CreateFontIndirect(&m_Logfont);
  OnSetFont((WPARAM)hFont, 0);
  ::DeleteObject(hFont);
}

// The font messages return their handler's result directly and do not reach CWnd::WindowProc.
LRESULT CGridCtrl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SETFONT:
      return OnSetFont(wParam, lParam);
    case WM_GETFONT:
      return OnGetFont(wParam, lParam);
    // Setting changes get the default processing only (derived classes call OnSettingChange).
    case WM_SETTINGCHANGE:
      return DefWindowProc(msg, wParam, lParam);
  }
  return CWnd::WindowProc(msg, wParam, lParam);
}

BOOL CGridCtrl::OnEraseBkgnd(CDC*) {
  // Painting covers the whole client area.
  return TRUE;
}

void CGridCtrl::OnSize(UINT nType, int cx, int cy) {
  // One guard for every grid: sizing may resize a grid again through its parent.
  static BOOL s_bAlreadyInsideThisProcedure = FALSE;
  if (s_bAlreadyInsideThisProcedure) return;
  if (!::IsWindow(m_hWnd)) return;
  s_bAlreadyInsideThisProcedure = TRUE;
  // An open editor sits at the cell's old place, so editing ends before the new size is handled.
  EndEditing();
  CWnd::OnSize(nType, cx, cy);
  ResetScrollBars();
  s_bAlreadyInsideThisProcedure = FALSE;
}

// ---- fonts and default sizes ----

LRESULT CGridCtrl::OnSetFont(WPARAM hFont, LPARAM lParam) {
  // Called directly from PreSubclassWindow too, so the default processing is asked by name.
  LRESULT result = GetSafeHwnd() ? DefWindowProc(WM_SETFONT, hFont, lParam) : 0;

  LOGFONT lf{};
  // GetObject returns the number of bytes copied, so a full LOGFONT proves that the handle is a
  // font. Otherwise m_Logfont stays, and the sizes below are measured from it again.
  if (hFont && ::GetObject((HGDIOBJ)hFont, sizeof(LOGFONT), &lf) == (int)sizeof(LOGFONT)) {
    m_Logfont = lf;
    // Overwrites the font of each existing cell, including fonts set one by one through
    // SetItemFont.
    for (int row = 0; row < m_nRows; row++)
      for (int col = 0; col < m_nCols; col++) SetItemFont(row, col, &m_Logfont);
  }

  if (CDC* pDC = GetSafeHwnd() ? GetDC() : nullptr) {
    m_Font.DeleteObject();
    m_Font.CreateFontIndirect(&m_Logfont);
    CFont* pOldFont = pDC->SelectObject(&m_Font);
    TEXTMETRIC tm{};
    pDC->GetTextMetrics(&tm);
    m_nDefCellMargin = pDC->GetTextExtent(" ", 1).cx;
    // A font 16 high without external leading gives 16 + 0 + 4 = 20. With a space 4 wide and an
    // average character 7 wide, the width below becomes 2 * (4 + 42) = 92. These are defaults;
    // stored heights and widths are not touched here.
    m_nDefCellHeight = tm.tmHeight + tm.tmExternalLeading + tm.tmHeight / 4;
    m_nDefCellWidth = 2 * (m_nDefCellMargin + 6 * tm.tmAveCharWidth);
    // The old font goes back before the DC is released, so m_Font is not left selected when a
    // later call deletes it.
    pDC->SelectObject(pOldFont);
    ReleaseDC(pDC);
  }

  if (::IsWindow(GetSafeHwnd())) Invalidate();
  return result;
}

// Gives a null handle until OnSetFont has run with a window.
LRESULT CGridCtrl::OnGetFont(WPARAM, LPARAM) { return (LRESULT)m_Font.GetSafeHandle(); }

// ---- system colours ----

void CGridCtrl::TakeSystemColours() {
  // Only colours nobody changed follow the system.
  if (m_crTextColour == m_crWindowText) m_crTextColour = ::GetSysColor(COLOR_WINDOWTEXT);
  // A background still equal to the last system value takes the new one, while a colour set to
  // something else stays. A colour set by hand to that same value cannot be told apart and follows
  // too.
  if (m_crTextBkColour == m_crWindowColour) m_crTextBkColour = ::GetSysColor(COLOR_WINDOW);
  if (m_crBkColour == m_crShadow) m_crBkColour = ::GetSysColor(COLOR_BTNSHADOW);
  if (m_crFixedTextColour == m_crWindowText) m_crFixedTextColour = ::GetSysColor(COLOR_WINDOWTEXT);
  if (m_crFixedBkColour == m_cr3DFace) m_crFixedBkColour = ::GetSysColor(COLOR_3DFACE);

  // The remembered values are replaced last, because the comparisons above need the old ones.
  m_crWindowText = ::GetSysColor(COLOR_WINDOWTEXT);
  m_crWindowColour = ::GetSysColor(COLOR_WINDOW);
  m_cr3DFace = ::GetSysColor(COLOR_3DFACE);
  m_crShadow = ::GetSysColor(COLOR_BTNSHADOW);
}

void CGridCtrl::OnSysColorChange() {
  CWnd::OnSysColorChange();
  TakeSystemColours();
}

// Reads the colours and the wheel step again even without a window; only the default processing
// needs one.
void CGridCtrl::OnSettingChange(UINT uFlags, LPCTSTR lpszSection) {
  if (GetSafeHwnd()) DefWindowProc(WM_SETTINGCHANGE, uFlags, (LPARAM)lpszSection);
  TakeSystemColours();
  m_nRowsPerWheelNotch = ReadWheelScrollLines();
}

// ---- scroll state ----

void CGridCtrl::ResetScrollBars() {
  // Passes FALSE for both bars and computes no range or position. While drawing is off nothing
  // happens, so a caller that turns it on again can ask for the reset through SetRedraw.
  if (!m_bAllowDraw || !::IsWindow(GetSafeHwnd())) return;
  EnableScrollBarCtrl(SB_BOTH, FALSE);
}

// Acts only on a bar whose visibility differs from the request, so repeating a call changes
// nothing. SB_BOTH selects both bars.
void CGridCtrl::EnableScrollBars(int nBar, BOOL bEnable) {
  const bool horz = nBar == SB_HORZ || nBar == SB_BOTH;
  const bool vert = nBar == SB_VERT || nBar == SB_BOTH;
  if (bEnable) {
    if (!IsVisibleHScroll() && horz) EnableScrollBarCtrl(SB_HORZ, TRUE);
    if (!IsVisibleVScroll() && vert) {
      // Bit 0 of m_nBarState follows the vertical bar; the horizontal one leaves no mark there.
      m_nBarState |= 1;
      EnableScrollBarCtrl(SB_VERT, TRUE);
    }
  } else {
    if (IsVisibleHScroll() && horz) EnableScrollBarCtrl(SB_HORZ, FALSE);
    if (IsVisibleVScroll() && vert) {
      m_nBarState &= ~1;
      EnableScrollBarCtrl(SB_VERT, FALSE);
    }
  }
}

// Reads the position through SCROLLINFO because scroll messages carry only 16 bits of it. The
// track position is that of a thumb being dragged. A result of 0 can also mean no window or a
// failed read.
int CGridCtrl::GetScrollPos32(int nBar, BOOL bGetTrackPos) {
  if (!GetSafeHwnd()) return 0;
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  if (bGetTrackPos) {
    if (GetScrollInfo(nBar, &si, SIF_TRACKPOS)) return si.nTrackPos;
  } else {
    if (GetScrollInfo(nBar, &si, SIF_POS)) return si.nPos;
  }
  return 0;
}

BOOL CGridCtrl::SetScrollPos32(int nBar, int nPos, BOOL bRedraw) {
  if (!GetSafeHwnd()) return FALSE;
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  // Only the position is marked as valid, so the range and page size stay unchanged.
  si.fMask = SIF_POS;
  si.nPos = nPos;
  return SetScrollInfo(nBar, &si, bRedraw);
}

// ---- drawing state and settings ----

void CGridCtrl::SetRedraw(BOOL bAllowDraw, BOOL bResetScrollBars) {
  // Compared with the old flag before it is overwritten: only the change from off to on repaints,
  // to show what was altered meanwhile.
  if (bAllowDraw && !m_bAllowDraw && ::IsWindow(GetSafeHwnd())) Invalidate();
  m_bAllowDraw = bAllowDraw;
  // Comes after the new flag is stored, since ResetScrollBars tests it.
  if (bResetScrollBars) ResetScrollBars();
}

void CGridCtrl::Refresh() {
  if (::IsWindow(GetSafeHwnd()) && m_bAllowDraw) Invalidate();
}

void CGridCtrl::SetGridLines(int nWhichLines) {
  m_nGridLines = nWhichLines;
  if (::IsWindow(GetSafeHwnd())) Invalidate();
}

void CGridCtrl::EnableSelection(BOOL bEnable) {
  ResetSelectedRange();
  m_bEnableSelection = bEnable;
  ResetSelectedRange();
}

void CGridCtrl::SetPrintMarginInfo(int nHeaderHeight, int nFooterHeight, int nLeftMargin, int nRightMargin,
                                   int nTopMargin, int nBottomMargin, int nGap) {
  // A negative value keeps the setting.
  if (nHeaderHeight >= 0) m_nHeaderHeight = nHeaderHeight;
  // Zero is a real setting and is stored: a footer height of 0 replaces 2, while -1 would leave
  // the 2.
  if (nFooterHeight >= 0) m_nFooterHeight = nFooterHeight;
  if (nLeftMargin >= 0) m_nLeftMargin = nLeftMargin;
  if (nRightMargin >= 0) m_nRightMargin = nRightMargin;
  if (nTopMargin >= 0) m_nTopMargin = nTopMargin;
  if (nBottomMargin >= 0) m_nBottomMargin = nBottomMargin;
  if (nGap >= 0) m_nGap = nGap;
}

void CGridCtrl::EndEditing() {
  // Editing is ended through the current cell alone; without a valid current cell there is nothing
  // to ask.
  if (!IsValid(m_idCurrentCell)) return;
  if (CGridCellBase* pCell = GetCell(m_idCurrentCell.row, m_idCurrentCell.col)) pCell->EndEdit();
}
