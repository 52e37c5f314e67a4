/*
 * Hosts pages behind a strip of tab buttons at the top or bottom, or as a stack of headers with
 * the active page between them. The tab array and the active index are the shared state:
 * LayoutTabs places the buttons and shows or hides pages, RecalcLayout works out the page
 * rectangle and sizes the docked pages, and PlaceSideWindow gives part of it to a side window. Tab
 * buttons report mouse events by message, which leads to activating, floating, closing or a menu.
 * The parent is told before and after a switch and may change the tabs meanwhile.
 */
#include <widgets/LemTabView.h>

#include <base/AppProfile.h>
#include <gdi/CBitmap.h>
#include <gdi/CBrush.h>
#include <gdi/CPen.h>

#include <algorithm>
#include <cstdio>

namespace {

const DWORD kFloatStyles = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
// Removal of a tab asked for from inside its own button's message: done once the button has
// returned (wParam: the page window), so the button is never deleted under its own handler.
const UINT kRemoveTabLater = WM_USER + 0x7E8;

// Process-wide, as every container follows Shift through the same keys.
bool g_bShiftDown = false;

// WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME. Both must be set, or a docked page
// with a plain border would count as floating. The window style itself is the floating state;
// there is no separate flag.
bool Floating(CWnd* page) { return (page->GetStyle() & WS_CAPTION) == WS_CAPTION; }

}  // namespace

CLemTabView::CLemTabView() { m_btnColor.GetColors(m_crStrip); }

CLemTabView::~CLemTabView() { RemoveAllTabs(); }

RECT CLemTabView::StripPageRect(RECT rc, int tabPos, int H, BOOL shelf) {
  // With a shelf the page starts below the whole strip, otherwise it reaches a third into it: for
  // H = 30 the cut is 30 or 20. Positions other than 0 and 1 return the rectangle unchanged.
  int cut = shelf ? H : H - H / 3;
  if (tabPos == 0)
    rc.top += cut;
  else if (tabPos == 1)
    rc.bottom -= cut;
  return rc;
}

CString CLemTabView::RectText(const RECT& rc) {
  CString s;
  s.Format("(%d,%d,%d,%d)", (int)rc.left, (int)rc.top, (int)rc.right, (int)rc.bottom);
  return s;
}

RECT CLemTabView::RectFromText(const CString& text) {
  int l, t, r, b;
  char end;
  // All four numbers and the closing bracket must be there, so a cut-off entry such as
  // "(10,20,300" gives the empty rectangle, which ToggleFloat takes as no stored place.
  if (std::sscanf(text.GetString(), " (%d,%d,%d,%d%c", &l, &t, &r, &b, &end) != 5 || end != ')')
    return RECT{0, 0, 0, 0};
  return RECT{l, t, r, b};
}

int CLemTabView::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  // This button stays hidden. It supplies the strip colours and, in OnEraseBkgnd, the height of
  // the band behind the tabs.
  m_btnColor.Create("Color", WS_CHILD | WS_VISIBLE, CRect(0, 0, 30, 30), this, 9940);
  m_btnColor.SetStyle(0);
  m_btnColor.ShowWindow(SW_HIDE);
  m_btnColor.GetColors(m_crStrip);
  m_crBack = m_btnColor.m_crBack;
  return 0;
}

void CLemTabView::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  RecalcLayout();
}

void CLemTabView::Notify(UINT msg, int from, int to) {
  // SendMessage returns only when the parent has handled the message, and the parent may add or
  // remove tabs in it. That is why RemoveTab and the right-click branch check their index again
  // afterwards.
  if (CWnd* parent = GetParent()) parent->SendMessage(msg, (WPARAM)from, (LPARAM)to);
}

void CLemTabView::RecalcLayout() {
  if (!m_hWnd) return;
  RECT rc;
  GetClientRect(&rc);
  // Top tabs run from the left edge whatever the client size, so a resize moves the buttons only
  // in the other two positions. In position 2 LayoutTabs also works out m_rcPage, so it has to run
  // before that is read.
  if (m_nTabPos == 0) {
    rc = StripPageRect(rc, 0, m_nStripHeight, m_bShelf);
  } else if (m_nTabPos == 1) {
    rc = StripPageRect(rc, 1, m_nStripHeight, m_bShelf);
    LayoutTabs(FALSE);
  } else if (m_nTabPos == 2) {
    LayoutTabs(FALSE);
    rc = m_rcPage;
  }
  // Overlay pages are placed in the parent's coordinates, so m_rcPage holds parent coordinates in
  // that mode and the container's own otherwise.
  if (m_bOverlay && GetParent()) MapWindowPoints(GetParent(), &rc);
  m_rcPage = rc;
  // With page layout off, the rectangle is still kept up to date but no page is moved.
  if (!m_bPageLayout) return;
  for (const TabPage& tab : m_arrTabs) {
    if (!tab.pWnd || !::IsWindow(tab.pWnd->GetSafeHwnd()) || Floating(tab.pWnd)) continue;
    tab.pWnd->SetWindowPos(nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                           SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    if (m_bOverlay)
      tab.pWnd->SetWindowPos(&CWnd::wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  PlaceSideWindow();
}

// The active tab's side window takes the left of the page rectangle, its page the rest (all of
// it with bFill); the side windows of the other tabs are hidden.
void CLemTabView::PlaceSideWindow() {
  if (!m_bPageLayout) return;
  for (int i = 0; i < (int)m_arrTabs.size(); i++) {
    const TabPage& tab = m_arrTabs[i];
    if (i == m_nActive || !tab.pSideWnd || !::IsWindow(tab.pSideWnd->GetSafeHwnd())) continue;
    // Tabs can share one side window, so it is hidden only when the active tab does not use it as
    // well.
    if (!Valid(m_nActive) || m_arrTabs[m_nActive].pSideWnd != tab.pSideWnd) tab.pSideWnd->ShowWindow(SW_HIDE);
  }
  if (!Valid(m_nActive)) return;
  const TabPage& tab = m_arrTabs[m_nActive];
  if (!tab.pSideWnd || tab.nSideWidth <= 0 || !::IsWindow(tab.pSideWnd->GetSafeHwnd())) return;
  const RECT& rc = m_rcPage;
  // In a page rectangle 500 wide, a side width of 120 leaves the page 380; a side width of 600 is
  // cut to 500.
  const int side = std::min(tab.nSideWidth, (int)(rc.right - rc.left));
  tab.pSideWnd->SetWindowPos(nullptr, rc.left, rc.top, side, rc.bottom - rc.top,
                             SWP_NOZORDER | SWP_NOACTIVATE);
  tab.pSideWnd->ShowWindow(SW_SHOW);
  if (!tab.pWnd || !::IsWindow(tab.pWnd->GetSafeHwnd()) || Floating(tab.pWnd)) return;
  if (tab.bFill)
    tab.pWnd->SetWindowPos(nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
  else
    tab.pWnd->SetWindowPos(nullptr, rc.left + side, rc.top, rc.right - rc.left - side, rc.bottom - rc.top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
}

void CLemTabView::LayoutTabs(BOOL repaint) {
  if (!m_hWnd) return;
  RECT client;
  GetClientRect(&client);
  const int R = client.right, B = client.bottom, n = (int)m_arrTabs.size();
  if (m_nTabPos == 0 || m_nTabPos == 1) {
    // Top tabs are laid from left to right, bottom tabs from right to left, so the first tab is
    // the rightmost one there.
    int x = m_nTabPos == 0 ? 1 : R - 1;
    for (const TabPage& tab : m_arrTabs) {
      SIZE sz = tab.pButton->GetSize();
      if (m_nTabPos == 0) {
        tab.pButton->MoveWindow(x, 2, sz.cx, sz.cy);
        x += sz.cx;
      } else {
        tab.pButton->MoveWindow(x - sz.cx, B - 2 - sz.cy, sz.cx, sz.cy);
        x -= sz.cx;
      }
    }
  } else if (m_nTabPos == 2) {
    // Headers up to the active one stack down from the top, the others up from the bottom, and the
    // page gets the gap. With four headers 20 high, tab 1 active and B = 300, top ends at 42 and
    // bottom at 258. The second loop runs backwards to keep the tabs in order.
    int top = 2, bottom = B - 2;
    for (int i = 0; i < n && i <= m_nActive; i++) {
      int h = m_arrTabs[i].pButton->GetSize().cy;
      m_arrTabs[i].pButton->MoveWindow(1, top, R - 2, h);
      top += h;
    }
    for (int i = n - 1; i > m_nActive; i--) {
      int h = m_arrTabs[i].pButton->GetSize().cy;
      m_arrTabs[i].pButton->MoveWindow(1, bottom - h, R - 2, h);
      bottom -= h;
    }
    m_rcPage = RECT{1, top, R - 1, bottom};
  }
  for (int i = 0; i < n; i++) {
    const TabPage& tab = m_arrTabs[i];
    // Adding and removing tabs shifts positions, so each button is told its place again; mouse
    // messages come back with an index into the array.
    tab.pButton->m_nTabIndex = i;
    tab.pButton->SetSelected(i == m_nActive);
    tab.pButton->Invalidate();
    if (!tab.pWnd || !::IsWindow(tab.pWnd->GetSafeHwnd())) continue;
    // Only docked pages are hidden when inactive; a floating page stays in view beside the active
    // one with top or bottom tabs.
    if (!Floating(tab.pWnd))
      tab.pWnd->ShowWindow(i == m_nActive ? SW_SHOW : SW_HIDE);
    else if (m_nTabPos == 0 || m_nTabPos == 1)
      tab.pWnd->ShowWindow(SW_SHOW);
    if (tab.pWnd->IsWindowVisible())
      tab.pWnd->SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  if (repaint) Invalidate();
}

// Fails, adding no tab, if the page or the container has no window or the button cannot be
// created. The array holds a copy of the tab, and the caller's struct also receives the button.
// The first tab becomes active whatever the flag says, and the parent gets no change messages.
BOOL CLemTabView::AddTab(TabPage& tab, BOOL activate) {
  if (!tab.pWnd || !::IsWindow(tab.pWnd->GetSafeHwnd()) || !m_hWnd) return FALSE;
  if (tab.strCaption.IsEmpty()) tab.strCaption = "Null";
  CSkinButton* button = NewTabButton();
  if (!button->Create(tab.strCaption, WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(0, 0, 0, 0), this,
                      m_nNextID)) {
    delete button;
    return FALSE;
  }
  if (tab.pMenu) button->ShowArrow(TRUE);
  button->SetStyle(m_nTabPos == 0 ? 0 : m_nTabPos == 1 ? 1 : 4);
  // The id moves on only after a successful creation, and it is not reused when a tab is removed.
  m_nNextID++;
  tab.pButton = button;
  m_arrTabs.push_back(tab);
  if (m_nActive == -1 || activate) m_nActive = (int)m_arrTabs.size() - 1;
  RECT client;
  GetClientRect(&client);
  RECT rc = StripPageRect(client, m_nTabPos == 0 ? 0 : 1, m_nStripHeight, m_bShelf);
  tab.pWnd->MoveWindow(&rc);
  tab.pWnd->ShowWindow(SW_SHOW);
  LayoutTabs(TRUE);
  return TRUE;
}

// The first message goes out while the old tab is still active, the second once the new layout is
// in place. Choosing the tab that is already active sends neither.
void CLemTabView::SetActiveTab(int index) {
  if (index == m_nActive || !Valid(index)) return;
  int old = m_nActive;
  Notify(WM_TAB_CHANGING, old, index);
  m_nActive = index;
  if (m_nTabPos == 0 || m_nTabPos == 1) {
    LayoutTabs(TRUE);
    PlaceSideWindow();
  } else {
    // In position 2 the page rectangle depends on which header is active, so the pages have to be
    // sized again; a strip leaves it as it was.
    RecalcLayout();
  }
  Notify(WM_TAB_CHANGED, old, index);
}

// The active tab first hands over to its left neighbour, with the usual messages. For tab 0 that
// call does nothing, and the next tab moves into its place. Removing tab 0 while tab 2 is active
// lowers the active index to 1, so the same page stays active.
BOOL CLemTabView::RemoveTab(int index) {
  if (!Valid(index)) return FALSE;
  if (index == m_nActive) SetActiveTab(index > 0 ? index - 1 : 0);
  // The parent may have changed the tabs while it was told.
  if (!Valid(index)) return FALSE;
  TabPage tab = m_arrTabs[index];
  // The entry leaves the array before its windows are deleted, so code that runs during the
  // deletion does not find dead pointers there.
  m_arrTabs.erase(m_arrTabs.begin() + index);
  delete tab.pButton;
  if (tab.bAutoDelete) delete tab.pWnd;
  if (m_arrTabs.empty())
    m_nActive = -1;
  else if (index < m_nActive)
    m_nActive--;
  else if (m_nActive >= (int)m_arrTabs.size())
    m_nActive = (int)m_arrTabs.size() - 1;
  LayoutTabs(TRUE);
  return TRUE;
}

void CLemTabView::RemoveAllTabs() {
  std::vector<TabPage> tabs;
  // The array is emptied first for the same reason as in RemoveTab: the windows are deleted while
  // the container already has no tabs. The parent is not told.
  tabs.swap(m_arrTabs);
  for (TabPage& tab : tabs) {
    delete tab.pButton;
    if (tab.bAutoDelete) delete tab.pWnd;
  }
  m_nActive = -1;
}

// The floating place is saved on docking and read back on the next float, under the container's
// window text as section and the tab's index as entry. The entry therefore follows the position in
// the strip, not the page.
void CLemTabView::ToggleFloat(int index) {
  if (!m_bCanFloat || !Valid(index)) return;
  TabPage tab = m_arrTabs[index];
  if (!tab.pWnd || !::IsWindow(tab.pWnd->GetSafeHwnd())) return;
  CString section;
  GetWindowText(section);
  CString entry;
  entry.Format("%d", index);
  if (!Floating(tab.pWnd)) {
    RECT rc = RectFromText(base::GetProfileString(section, entry, ""));
    tab.pWnd->ModifyStyle(0, kFloatStyles, SWP_FRAMECHANGED);
    tab.pWnd->SetParent(tab.pView ? tab.pView : CWnd::GetDesktopWindow());
    tab.pWnd->SetWindowText(tab.strCaption);
    // With nothing stored, the page keeps its current position and size.
    if (!::IsRectEmpty(&rc)) tab.pWnd->MoveWindow(&rc);
  } else {
    RECT rc;
    tab.pWnd->GetWindowRect(&rc);
    base::WriteProfileString(section, entry, RectText(rc));
    tab.pWnd->SetParent(this);
    tab.pWnd->ModifyStyle(kFloatStyles, 0, SWP_FRAMECHANGED);
    tab.pWnd->MoveWindow(&m_rcPage);
  }
}

// Returns 1 when a double click is taken as a wish to close, and 0 in the other cases.
LRESULT CLemTabView::OnTabButtonMouse(UINT mouseMsg, int index) {
  switch (mouseMsg) {
    case WM_LBUTTONUP:
      SetActiveTab(index);
      break;
    case WM_LBUTTONDBLCLK:
      if (m_bCloseOnDblClk) {
        // Only tabs whose page the container deletes can be closed this way; for the others the
        // double click does nothing.
        if (Valid(index) && m_arrTabs[index].bAutoDelete)
          PostMessage(kRemoveTabLater, (WPARAM)m_arrTabs[index].pWnd, 0);
        return 1;
      }
      ToggleFloat(index);
      break;
    case WM_RBUTTONDOWN: {
      SetActiveTab(index);
      if (!Valid(index)) break;
      const TabPage& tab = m_arrTabs[index];
      CMenu* menu = tab.pMenu ? tab.pMenu : m_pPopupMenu;
      // A tab's own menu sends its commands to the page, the shared menu to m_pMenuOwner. Without
      // a target no menu opens.
      CWnd* target = tab.pMenu ? tab.pWnd : m_pMenuOwner;
      if (menu && target) {
        POINT pt;
        ::GetCursorPos(&pt);
        menu->TrackPopupMenu(TPM_RIGHTBUTTON, pt.x, pt.y, target);
      }
      break;
    }
    default:
      break;
  }
  return 0;
}

LRESULT CLemTabView::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_TABBUTTON_MOUSE) return OnTabButtonMouse((UINT)wParam, (int)lParam);
  if (msg == kRemoveTabLater) {
    // The tab is looked up by its page because indexes may have shifted while the message was
    // queued. If the tab has gone by then, nothing matches and nothing is removed.
    for (size_t i = 0; i < m_arrTabs.size(); i++)
      if (m_arrTabs[i].pWnd == (CWnd*)wParam && m_arrTabs[i].bAutoDelete) {
        RemoveTab((int)i);
        break;
      }
    return 0;
  }
  return CWnd::WindowProc(msg, wParam, lParam);
}

BOOL CLemTabView::OnEraseBkgnd(CDC* dc) {
  if (!dc) return CWnd::OnEraseBkgnd(dc);
  RECT client;
  GetClientRect(&client);
  const int R = client.right, B = client.bottom, H = m_nStripHeight, third = H / 3;
  if (R <= 0 || B <= 0) return CWnd::OnEraseBkgnd(dc);
  // All is composed in a memory bitmap and copied in one go, so the strip is not seen half drawn.
  CDC mem;
  mem.CreateCompatibleDC(dc);
  CBitmap bmp;
  bmp.CreateCompatibleBitmap(dc, R, B);
  CBitmap* oldBmp = mem.SelectObject(&bmp);
  mem.SetTextColor(RGB(255, 255, 255));
  mem.SetBkMode(TRANSPARENT);
  m_btnColor.SetStyle(m_nTabPos);
  const int d = std::max(0, (int)m_btnColor.GetSize().cy);

  RECT strip{0, 0, R, 0};
  if (m_nTabPos == 0 || m_nTabPos == 1) {
    strip = m_nTabPos == 0 ? RECT{0, 0, R, H} : RECT{0, B - H, R, B};
    RECT band = m_nTabPos == 0 ? RECT{0, 0, R, d} : RECT{0, B - d, R, B};
    mem.FillSolidRect(&strip, m_crStrip[0]);
    mem.FillSolidRect(&band, m_crStrip[1]);
    if (m_bShelf) {
      CPen pen(PS_SOLID, 1, m_crStrip[3]);
      CBrush brush(m_crBack);
      CPen* oldPen = mem.SelectObject(&pen);
      CBrush* oldBrush = mem.SelectObject(&brush);
      RECT shelf;
      if (m_nTabPos == 0) {
        // For H = 30 the ellipse spans 20 to 40 in height and the shelf starts at x = 17, its
        // middle. Filling the shelf in the line colour and again one pixel lower leaves a thin
        // line along its edge.
        mem.Ellipse(2, H - third, H + 2, H + third);
        shelf = RECT{2 + H / 2, H - third, R, H};
        mem.FillSolidRect(&shelf, m_crStrip[3]);
        shelf.top += 1;
      } else {
        mem.Ellipse(R - H - 2, B - H - third, R - 2, B - H + third);
        shelf = RECT{0, B - H, R - 2 - H / 2, B - H + third};
        mem.FillSolidRect(&shelf, m_crStrip[3]);
        shelf.bottom -= 1;
      }
      mem.FillSolidRect(&shelf, m_crBack);
      mem.SelectObject(oldPen);
      mem.SelectObject(oldBrush);
    }
    RECT page = m_nTabPos == 0 ? RECT{0, H, R, B} : RECT{0, 0, R, B - H};
    // Must follow the shelf: it covers the half of the ellipse that reaches into the page area, so
    // only the rounded corner is left.
    mem.FillSolidRect(&page, m_crBack);
    if (!m_strTip.IsEmpty())
      mem.DrawText(m_strTip, &strip, m_nTabPos == 0 ? (UINT)DT_RIGHT : (UINT)(DT_SINGLELINE | DT_BOTTOM));
    if (!m_strRedTip.IsEmpty()) {
      RECT band = strip;
      band.left += 20;
      band.right -= 20;
      mem.SetTextColor(RGB(200, 0, 0));
      mem.DrawText(m_strRedTip, &band,
                   m_nTabPos == 0 ? (UINT)(DT_SINGLELINE | DT_BOTTOM) : (UINT)(DT_SINGLELINE | DT_RIGHT));
      mem.SetTextColor(RGB(255, 255, 255));
    }
  } else if (!m_bOverlay) {
    mem.FillSolidRect(&client, m_crBack);
  }

  if (!m_bOverlay) {
    dc->BitBlt(0, 0, R, B, &mem, 0, 0, SRCCOPY);
  } else if (m_nTabPos == 0 || m_nTabPos == 1) {
    // Only the strip up to where the pages begin: the pages lie over the container here.
    int rows = m_bShelf ? H : H - third;
    if (m_nTabPos == 0)
      dc->BitBlt(0, 0, R, rows, &mem, 0, 0, SRCCOPY);
    else
      dc->BitBlt(0, B - rows, R, rows, &mem, 0, B - rows, SRCCOPY);
  }
  mem.SelectObject(oldBmp);
  return CWnd::OnEraseBkgnd(dc);
}

bool CLemTabView::ShiftHeld() const { return g_bShiftDown; }

BOOL CLemTabView::PreTranslateMessage(MSG* msg) {
  if (msg) {
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_SHIFT) g_bShiftDown = true;
    if (msg->message == WM_KEYUP && msg->wParam == VK_SHIFT) g_bShiftDown = false;
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_TAB) {
      // With Shift held the search goes backwards. The message is still passed on to the base
      // class.
      if (CWnd* next = GetNextDlgTabItem(CWnd::GetFocus(), ShiftHeld() ? TRUE : FALSE)) next->SetFocus();
    }
  }
  return CWnd::PreTranslateMessage(msg);
}
