// CBCGPPropList: the window, its fonts, the rows it owns and when it frees them, the layout of
// the rows and the editor. Input is in CBCGPPropListInput.cpp, painting in CBCGPPropListPaint.cpp.
//
// [SECTION] window and fonts
// [SECTION] rows and their lifetime
// [SECTION] layout and geometry
// [SECTION] selection and the editor
// [SECTION] commits
#include <propgrid/CBCGPPropList.h>

#include "PropInPlaceEdit.h"

#include <gdi/CDC.h>
#include <ui/CClientDC.h>
#include <ui/Ui.h>

#include <algorithm>

// [SECTION] window and fonts

CBCGPPropList::CBCGPPropList() : m_pEdit(std::make_unique<CPropInPlaceEdit>(*this)) {}

CBCGPPropList::~CBCGPPropList() {
  // The window goes first, because DestroyWindow and OnDestroy still write to the row being
  // edited. FreeAll may delete that row only after they have let go of it.
  if (m_hWnd) DestroyWindow();
  FreeAll();
}

BOOL CBCGPPropList::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  // Windows sends double-click messages only to classes registered with CS_DBLCLKS. Without it
  // OnLButtonDblClk would never run.
  LPCTSTR cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW));
  return CWnd::Create(cls, "", dwStyle | WS_CHILD | WS_VSCROLL, rect, pParentWnd, nID);
}

int CBCGPPropList::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  // A stock font belongs to the system and must not be deleted. UpdateFonts has to follow at once,
  // because AdjustLayout places no rows while the row height is zero or less.
  m_hFont = (HFONT)GetStockObject(DEFAULT_GUI_FONT);
  UpdateFonts();
  return 0;
}

BOOL CBCGPPropList::DestroyWindow() {
  // FALSE drops what was typed. The editor is closed here while the list's own window still
  // exists, so no commit handler runs during the teardown.
  EndEditItem(FALSE);
  return CWnd::DestroyWindow();
}

void CBCGPPropList::OnDestroy() {
  // The editor is a child and goes with the window; the rows stay until RemoveAll or the end.
  if (m_pEditing) {
    // The row outlives the editor window, so its link to that window is cut before the base class
    // finishes the destruction.
    m_pEditing->m_pWndInPlace = nullptr;
    m_pEditing->m_bInPlaceEdit = FALSE;
    m_pEditing = nullptr;
  }
  CWnd::OnDestroy();
}

LRESULT CBCGPPropList::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Handlers reached from here may free rows: they wait until this call has returned.
  BusyScope busy(*this);
  switch (msg) {
    case WM_SETFONT:
      m_hFont = wParam ? (HFONT)wParam : (HFONT)GetStockObject(DEFAULT_GUI_FONT);
      UpdateFonts();
      AdjustLayout();
      // The low word of lParam is the sender's redraw flag.
      if (LOWORD(lParam)) Invalidate();
      return 0;
    case WM_GETFONT:
      return (LRESULT)m_hFont;
    default:
      return CWnd::WindowProc(msg, wParam, lParam);
  }
}

// Derives the bold font, the text height and the row height from m_hFont. If there is no font, or
// it cannot be read, all three keep their former values.
void CBCGPPropList::UpdateFonts() {
  LOGFONT lf{};
  if (!m_hFont || !GetObject(m_hFont, sizeof lf, &lf)) return;
  lf.lfWeight = FW_BOLD;
  m_fontBold.DeleteObject();
  m_fontBold.CreateFontIndirect(&lf);
  CClientDC dc(this);
  HGDIOBJ old = dc.SelectObject((HGDIOBJ)m_hFont);
  TEXTMETRIC tm{};
  dc.GetTextMetrics(&tm);
  // The DC must not be released with the list's font still selected into it, so the previous font
  // goes back first.
  dc.SelectObject(old);
  // The floor of 8 keeps rows at least 12 pixels high, so later divisions by the row height are
  // sound. A font 13 pixels high gives rows of 17.
  m_nTextHeight = std::max<int>(8, tm.tmHeight);
  m_nRowHeight = m_nTextHeight + 4;
}

void CBCGPPropList::EnableHeaderCtrl(BOOL bEnable, LPCTSTR lpszLeftColumn, LPCTSTR lpszRightColumn) {
  m_bHeaderCtrl = bEnable;
  m_strLeftColumn = lpszLeftColumn ? lpszLeftColumn : "";
  m_strRightColumn = lpszRightColumn ? lpszRightColumn : "";
  AdjustLayout();
  if (m_hWnd) Invalidate();
}

void CBCGPPropList::EnableDescriptionArea(BOOL bEnable) {
  m_bDescriptionArea = bEnable;
  AdjustLayout();
  if (m_hWnd) Invalidate();
}

void CBCGPPropList::SetDescriptionRows(int nDescRows) {
  m_nDescrRows = std::max(0, nDescRows);
  AdjustLayout();
  if (m_hWnd) Invalidate();
}

void BCGCBProCleanUp() {}

// [SECTION] rows and their lifetime

CBCGPPropList::BusyScope::~BusyScope() {
  // Scopes nest when a handler calls back into the list. With two open, the inner one lowers the
  // count to 1 and frees nothing; the outer one reaches 0 and deletes the retired rows.
  if (--m_list.m_nBusy == 0) m_list.FreeRetired();
}

// Parks a row instead of deleting it, since callers further up the stack may still hold the
// pointer. The row must also leave m_lstProps, or it would be deleted twice.
void CBCGPPropList::Retire(CBCGPProp* pProp) {
  pProp->SetOwnerList(nullptr);
  m_lstRetired.push_back(pProp);
}

void CBCGPPropList::FreeRetired() {
  // Freeing a row runs no code of the list, but take the list first all the same.
  std::vector<CBCGPProp*> retired;
  retired.swap(m_lstRetired);
  for (CBCGPProp* p : retired) delete p;
}

// Deletes at once, without the delay that RemoveAll gives through Retire. It therefore suits only
// the destructor, when no call on the stack still uses a row.
void CBCGPPropList::FreeAll() {
  for (CBCGPProp* p : m_lstProps) {
    p->SetOwnerList(nullptr);
    delete p;
  }
  m_lstProps.clear();
  m_lstShown.clear();
  FreeRetired();
  m_pSel = m_pEditing = nullptr;
}

// On success the list owns the row and returns its index among the top-level rows. On -1 the
// caller keeps it: the row was null, sits under another row, already has a list, or is waiting to
// be deleted.
int CBCGPPropList::AddProperty(CBCGPProp* pProp, BOOL bRedraw, BOOL bAdjustLayout) {
  if (!pProp || pProp->m_pParent || pProp->m_pWndList) return -1;
  // A retired row has no owner list any more, so the test above lets it through. Taking it back
  // would leave m_lstProps with a dangling pointer once FreeRetired runs.
  for (const CBCGPProp* p : m_lstRetired)
    if (p == pProp) return -1;
  pProp->SetDepth(0);
  pProp->SetOwnerList(this);
  m_lstProps.push_back(pProp);
  if (bAdjustLayout) AdjustLayout();
  if (bRedraw && m_hWnd) Invalidate();
  return (int)m_lstProps.size() - 1;
}

void CBCGPPropList::RemoveAll() {
  // Keeps the retired rows in memory until this call ends, or until the outermost scope ends when
  // a handler called RemoveAll.
  BusyScope busy(*this);
  if (m_pEditing) {
    // The rows go: what was typed goes with them.
    m_pEditing->m_pWndInPlace = nullptr;
    m_pEditing->m_bInPlaceEdit = FALSE;
    m_pEditing = nullptr;
    // Destroying the editor can take the focus from it and lead to OnEditorLostFocus. The flag
    // makes that call do nothing.
    m_bEndingEdit = true;
    const bool hadFocus = m_pEdit->m_hWnd && ::GetFocus() == m_pEdit->m_hWnd;
    if (m_pEdit->m_hWnd) m_pEdit->DestroyWindow();
    m_bEndingEdit = false;
    // The focus returns to the list only if the editor held it, so clearing the list does not pull
    // the focus from another window.
    if (hadFocus && m_hWnd) SetFocus();
  }
  CBCGPProp* pOldSel = m_pSel;
  m_pSel = nullptr;
  for (CBCGPProp* p : m_lstProps) Retire(p);
  m_lstProps.clear();
  m_lstShown.clear();
  m_nTopRow = 0;
  m_bDividerDrag = false;
  AdjustLayout();
  if (m_hWnd) Invalidate();
  // The old selection is freed already as far as the caller knows: it is not named.
  if (pOldSel) OnChangeSelection(nullptr, nullptr);
}

// Counts top-level rows only, whereas GetShown counts the rows on display, sub-items of open
// groups included. Both give null for an index out of range.
CBCGPProp* CBCGPPropList::GetProperty(int nIndex) const {
  return nIndex >= 0 && nIndex < (int)m_lstProps.size() ? m_lstProps[(size_t)nIndex] : nullptr;
}

CBCGPProp* CBCGPPropList::GetShown(int nIndex) const {
  return nIndex >= 0 && nIndex < (int)m_lstShown.size() ? m_lstShown[(size_t)nIndex] : nullptr;
}

// Returns -1 for a row that is not on display, for instance one inside a closed group.
int CBCGPPropList::ShownIndex(const CBCGPProp* pProp) const {
  auto it = std::find(m_lstShown.begin(), m_lstShown.end(), pProp);
  return it == m_lstShown.end() ? -1 : (int)(it - m_lstShown.begin());
}

// Walks up the parents, starting above pProp, so a row is not below itself. Closing a selected
// group therefore leaves the selection alone.
bool CBCGPPropList::IsBelow(const CBCGPProp* pProp, const CBCGPProp* pGroup) {
  for (const CBCGPProp* p = pProp ? pProp->m_pParent : nullptr; p; p = p->m_pParent)
    if (p == pGroup) return true;
  return false;
}

void CBCGPPropList::OnRowsAdded() {
  AdjustLayout();
  if (m_hWnd) Invalidate();
}

// Expects m_bExpanded to hold the new state already. On closing, the editor and then the selection
// leave the group before the layout drops its rows.
void CBCGPPropList::OnRowExpanded(CBCGPProp* pGroup) {
  BusyScope busy(*this);
  if (!pGroup->m_bExpanded) {
    // Closing the group of the open editor commits it first; the commit may rebuild the list.
    if (m_pEditing && IsBelow(m_pEditing, pGroup)) {
      EndEditItem(TRUE);
      if (!IsAlive(pGroup)) return;
    }
    // A row inside a closed group has no place on screen, so the selection moves up to the group.
    // The selection handler may remove the group, hence the second check.
    if (m_pSel && IsBelow(m_pSel, pGroup)) Select(pGroup);
    if (!IsAlive(pGroup)) return;
  }
  AdjustLayout();
  if (m_hWnd) Invalidate();
}

// [SECTION] layout and geometry

void CBCGPPropList::CollectShown(CBCGPProp* pProp) {
  // A group goes in before its sub-items, so m_lstShown is in display order from top to bottom. A
  // closed group hides everything below it, even groups that are open themselves.
  m_lstShown.push_back(pProp);
  if (!pProp->m_bGroup || !pProp->m_bExpanded) return;
  for (CBCGPProp* p : pProp->m_lstSubItems) CollectShown(p);
}

int CBCGPPropList::GetDescriptionHeight() const {
  if (!m_bDescriptionArea || !m_hWnd) return 0;
  CRect client;
  GetClientRect(&client);
  // With 3 rows and text 13 pixels high this asks for 4 * 13 + 10 = 62 pixels. A client area 100
  // high allows only half, 50, so the rows keep space.
  const int wanted = (m_nDescrRows + 1) * m_nTextHeight + 10;
  return std::max(0, std::min(wanted, client.Height() / 2));
}

CRect CBCGPPropList::GetListRect() const {
  CRect rc;
  if (!m_hWnd) return rc;
  GetClientRect(&rc);
  // Both edges are clamped so that the rectangle is never inverted. In a very low window it has
  // zero height instead.
  rc.top = std::min<int>(rc.bottom, rc.top + GetHeaderHeight());
  rc.bottom = std::max<int>(rc.top, rc.bottom - GetDescriptionHeight());
  return rc;
}

// Counts whole rows only: 100 pixels with rows of 17 give 5. The result is at least 1, so paging
// always moves.
int CBCGPPropList::GetRowsPerPage() const {
  return std::max(1, m_nRowHeight > 0 ? GetListRect().Height() / m_nRowHeight : 1);
}

void CBCGPPropList::AdjustLayout() {
  // Rows shown before (now perhaps inside a closed group) keep no place on screen.
  for (CBCGPProp* p : m_lstShown) p->m_Rect.SetRectEmpty();
  m_lstShown.clear();
  for (CBCGPProp* p : m_lstProps) CollectShown(p);
  for (CBCGPProp* p : m_lstShown) p->m_Rect.SetRectEmpty();
  // m_lstShown is rebuilt even without a window, so row indices work before Create. The
  // m_bInLayout test stops the nested call that arrives through OnSize when SetScrollInfo shows or
  // hides the bar.
  if (!m_hWnd || m_nRowHeight <= 0 || m_bInLayout) return;
  m_bInLayout = true;
  // Until the divider is placed, the columns split the width the list ends up with.
  const bool halves = m_nLeftColumnWidth <= 0;
  // Showing or hiding the scroll bar changes the client width: lay out once more then.
  for (int pass = 0; pass < 2; ++pass) {
    CRect client;
    GetClientRect(&client);
    // Taken again on the second pass: a client width of 400 gives 200, and 383 with the scroll bar
    // showing gives 191.
    if (halves && client.Width() > 0) m_nLeftColumnWidth = client.Width() / 2;
    // Keeps the divider between two row heights and one row height short of the right edge: 34 to
    // 383 for rows of 17 in a width of 400. The lower limit wins in a narrow window.
    if (client.Width() > 0)
      m_nLeftColumnWidth = std::max(std::min(m_nLeftColumnWidth, (int)client.Width() - m_nRowHeight),
                                    std::min(2 * m_nRowHeight, (int)client.Width()));
    const CRect list = GetListRect();
    const int page = GetRowsPerPage();
    const int shown = (int)m_lstShown.size();
    // With 20 rows and a page of 5 the top row is at most 15, so the last page is full. If every
    // row fits, it is 0.
    m_nTopRow = std::max(0, std::min(m_nTopRow, shown - page));
    for (int i = 0; i < shown; ++i) {
      CBCGPProp* p = m_lstShown[(size_t)i];
      const int top = list.top + (i - m_nTopRow) * m_nRowHeight;
      // An empty rectangle means "not on screen" to the hit test and the rectangle functions
      // below. A row that starts above the bottom edge but does not fit is cut off there.
      if (i < m_nTopRow || top >= list.bottom)
        p->m_Rect.SetRectEmpty();
      else
        p->m_Rect.SetRect(client.left, top, client.right, std::min<int>(top + m_nRowHeight, list.bottom));
    }
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    // nMax is the last index, not a count. With 20 rows and a page of 5 Windows lets the thumb
    // reach 19 - 5 + 1 = 15, the same limit as for m_nTopRow.
    si.nMax = std::max(0, shown - 1);
    si.nPage = (UINT)page;
    si.nPos = m_nTopRow;
    SetScrollInfo(SB_VERT, &si, TRUE);
    CRect after;
    GetClientRect(&after);
    if (after.Width() == client.Width()) break;
  }
  m_bInLayout = false;
  // The open editor follows its row. When the row has no visible value area the editor is hidden,
  // not closed, so its text survives until the row is back.
  if (m_pEditing) {
    CRect rc = m_pEditing->GetEditRect(ValueRect(m_pEditing));
    if (rc.IsRectEmpty()) {
      m_pEdit->ShowWindow(SW_HIDE);
    } else {
      m_pEdit->MoveWindow(&rc);
      m_pEdit->ShowWindow(SW_SHOWNA);
    }
  }
}

void CBCGPPropList::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  AdjustLayout();
  Invalidate();
}

// Clamps the target itself, so callers may pass a row before the first or past the last.
void CBCGPPropList::ScrollTo(int nTopRow) {
  const int last = std::max(0, (int)m_lstShown.size() - GetRowsPerPage());
  nTopRow = std::max(0, std::min(nTopRow, last));
  if (nTopRow == m_nTopRow) return;
  m_nTopRow = nTopRow;
  AdjustLayout();
  Invalidate(FALSE);
}

// Scrolls no further than needed. With a page of 5 and top row 0, row 7 makes row 3 the top, which
// puts row 7 on the last full line.
void CBCGPPropList::EnsureVisible(CBCGPProp* pProp) {
  const int i = ShownIndex(pProp);
  if (i < 0) return;
  const int page = GetRowsPerPage();
  if (i < m_nTopRow)
    ScrollTo(i);
  else if (i >= m_nTopRow + page)
    ScrollTo(i - page + 1);
}

CRect CBCGPPropList::ExpandBoxRect(const CBCGPProp* pProp) const {
  const CRect& r = pProp->m_Rect;
  if (r.IsRectEmpty() || !pProp->m_bGroup) return CRect();
  // The box is one row height wide and sits at the group's depth: at depth 1 with rows of 17 it
  // spans 17 to 34.
  const int left = pProp->m_nDepth * m_nRowHeight;
  return CRect(left, r.top, left + m_nRowHeight, r.bottom);
}

CRect CBCGPPropList::NameRect(const CBCGPProp* pProp) const {
  const CRect& r = pProp->m_Rect;
  if (r.IsRectEmpty()) return CRect();
  // A group's name starts after its box, and a sub-item's name lines up with its parent's name: a
  // group at depth 0 and a row at depth 1 both start at one row height.
  const int indent = std::max(1, pProp->m_nDepth + (pProp->m_bGroup ? 1 : 0)) * m_nRowHeight;
  if (pProp->m_bGroup) return CRect(std::min<int>(indent, r.right), r.top, r.right, r.bottom);
  return CRect(std::min(indent, m_nLeftColumnWidth), r.top, m_nLeftColumnWidth, r.bottom);
}

// A row has one kind of button at most here: its own button comes first, then the spin buttons,
// then the drop button for its options.
bool CBCGPPropList::HasDropButton(const CBCGPProp* pProp) const {
  return !pProp->m_bGroup && !pProp->HasButton() && !pProp->m_bEnableSpin && !pProp->m_lstOptions.empty();
}

CRect CBCGPPropList::ButtonRect(const CBCGPProp* pProp) const {
  const CRect& r = pProp->m_Rect;
  // Only the selected row has a button, so the result changes with the selection and so does the
  // width that ValueRect leaves for the value.
  if (r.IsRectEmpty() || pProp->m_bGroup || pProp != m_pSel) return CRect();
  if (!pProp->HasButton() && !pProp->m_bEnableSpin && !HasDropButton(pProp)) return CRect();
  // Spin buttons take three quarters of a row height, 12 pixels for rows of 17.
  const int width = pProp->m_bEnableSpin && !pProp->HasButton() ? m_nRowHeight * 3 / 4 : m_nRowHeight;
  const int left = std::max<int>(m_nLeftColumnWidth + 1, r.right - width);
  return CRect(left, r.top, r.right, r.bottom - 1);
}

CRect CBCGPPropList::ValueRect(const CBCGPProp* pProp) const {
  const CRect& r = pProp->m_Rect;
  if (r.IsRectEmpty() || pProp->m_bGroup) return CRect();
  CRect v(m_nLeftColumnWidth + 1, r.top, r.right, r.bottom - 1);
  const CRect button = ButtonRect(pProp);
  if (!button.IsRectEmpty()) v.right = button.left;
  if (v.right < v.left) v.right = v.left;
  return v;
}

bool CBCGPPropList::OnDivider(CPoint pt) const {
  CRect client;
  GetClientRect(&client);
  const int bottom = client.bottom - GetDescriptionHeight();
  // The grip is 5 pixels wide, 2 on each side of the divider. It covers the header but not the
  // description area.
  return pt.y >= 0 && pt.y < bottom && pt.x >= m_nLeftColumnWidth - 2 && pt.x <= m_nLeftColumnWidth + 2 &&
         m_nLeftColumnWidth > 0;
}

// Rows scrolled out of view have empty rectangles and are skipped. On a miss *pnArea is not
// written, so the caller's start value stands.
CBCGPProp* CBCGPPropList::HitTest(CPoint pt, CBCGPProp::ClickArea* pnArea) const {
  for (CBCGPProp* p : m_lstShown) {
    if (p->m_Rect.IsRectEmpty() || !p->m_Rect.PtInRect(pt)) continue;
    CBCGPProp::ClickArea area = CBCGPProp::ClickName;
    if (p->m_bGroup) {
      if (ExpandBoxRect(p).PtInRect(pt)) area = CBCGPProp::ClickExpandBox;
    } else if (pt.x > m_nLeftColumnWidth) {
      area = CBCGPProp::ClickValue;
      const CRect button = ButtonRect(p);
      if (!button.IsRectEmpty() && button.PtInRect(pt)) {
        if (p->m_bEnableSpin && !p->HasButton())
          area = pt.y < button.CenterPoint().y ? CBCGPProp::ClickSpinUp : CBCGPProp::ClickSpinDown;
        else
          area = CBCGPProp::ClickButton;
      }
    }
    if (pnArea) *pnArea = area;
    return p;
  }
  return nullptr;
}

// [SECTION] selection and the editor

void CBCGPPropList::SetCurSel(CBCGPProp* pProp, BOOL bRedraw) {
  BusyScope busy(*this);
  if (pProp && !IsAlive(pProp)) return;
  Select(pProp);
  if (bRedraw && m_hWnd) UpdateWindow();
}

// Commits the open editor, then changes the selection, then reports it. Callers must check their
// rows again afterwards, because both the commit and the report run handlers.
void CBCGPPropList::Select(CBCGPProp* pProp) {
  if (pProp == m_pSel) return;
  if (m_pEditing) {
    EndEditItem(TRUE);
    // The commit may have emptied or rebuilt the list.
    if (pProp && !IsAlive(pProp)) return;
    // A handler run by the commit may have selected this row already. Going on would report the
    // same change twice.
    if (pProp == m_pSel) return;
  }
  // Read after the commit, so a selection that the handler replaced or cleared is not reported as
  // the old one.
  CBCGPProp* pOld = m_pSel;
  m_pSel = pProp;
  if (m_hWnd) Invalidate(FALSE);
  if (pProp) EnsureVisible(pProp);
  // Comes last, when the state is complete, because the handler may remove either row.
  OnChangeSelection(pProp, pOld);
}

void CBCGPPropList::SelectShown(int nIndex) {
  if (m_lstShown.empty()) return;
  nIndex = std::max(0, std::min(nIndex, (int)m_lstShown.size() - 1));
  Select(m_lstShown[(size_t)nIndex]);
}

void CBCGPPropList::MoveSelection(int nDelta) {
  const int i = m_pSel ? ShownIndex(m_pSel) : -1;
  // When the selection is missing or not on display, moving down starts at the first row and
  // moving up at the last. Steps past either end are clamped by SelectShown.
  SelectShown(i < 0 ? (nDelta > 0 ? 0 : (int)m_lstShown.size() - 1) : i + nDelta);
}

BOOL CBCGPPropList::EditItem(CBCGPProp* pProp, LPPOINT lptClick) {
  BusyScope busy(*this);
  if (!m_hWnd || !IsAlive(pProp) || pProp->m_bGroup || ShownIndex(pProp) < 0) return FALSE;
  // An editor already open on this row is left as it is, with the text typed so far.
  if (m_pEditing == pProp) return TRUE;
  Select(pProp);
  if (!IsAlive(pProp) || m_pSel != pProp) return FALSE;
  // Select returns at once for a row that is already selected, so another row's editor could still
  // be open. There is one editor window for the whole list.
  if (m_pEditing) EndEditItem(TRUE);
  if (!IsAlive(pProp)) return FALSE;
  // The row must be on screen before its rectangle is asked for, since a row scrolled away has an
  // empty one and would be refused below.
  EnsureVisible(pProp);
  const CRect rc = pProp->GetEditRect(ValueRect(pProp));
  if (rc.IsRectEmpty()) return FALSE;
  const bool typing = pProp->m_bAllowEdit;
  // A row that does not allow typing still gets an editor, read-only, so that OnEditorKey has an
  // editing row whose options it can step.
  if (!m_pEdit->Create(WS_VISIBLE | ES_AUTOHSCROLL | (typing ? 0 : ES_READONLY), rc, this, 1)) return FALSE;
  m_pEdit->SendMessage(WM_SETFONT, (WPARAM)m_hFont, FALSE);
  m_pEdit->SetWindowText(pProp->FormatProperty());
  m_pEdit->SetSel(0, -1);
  if (lptClick) {
    const DWORD pos = GetMessagePos();
    // Screen coordinates are signed, as a monitor may lie left of or above the main one: a low
    // word of 65436 means -100.
    m_pEdit->SetOpeningPress(GetMessageTime(), POINT{(short)LOWORD(pos), (short)HIWORD(pos)});
  }
  // The links are set before the focus moves, so code that runs on the focus change already finds
  // the row in editing.
  m_pEditing = pProp;
  pProp->m_pWndInPlace = m_pEdit.get();
  pProp->m_bInPlaceEdit = TRUE;
  m_pEdit->SetFocus();
  Invalidate(FALSE);
  return TRUE;
}

// Closes the editor and returns TRUE if one was open. Text is reported as a change only if it was
// typed and the row could convert it.
BOOL CBCGPPropList::EndEditItem(BOOL bUpdateData) {
  BusyScope busy(*this);
  CBCGPProp* p = m_pEditing;
  if (!p || m_bEndingEdit) return FALSE;
  m_bEndingEdit = true;
  CString text;
  if (m_pEdit->m_hWnd) m_pEdit->GetWindowText(text);
  // Typing sets the modified flag, while text set by the program does not. Steps and chosen
  // options, which commit by themselves, are thus not reported a second time.
  const bool typed = m_pEdit->m_hWnd && m_pEdit->GetModify();
  bool converted = false;
  // A row's dialog may have put its new text into the editor: that is taken without a commit.
  if (bUpdateData && (typed || text != p->FormatProperty())) converted = p->OnUpdateValue() != FALSE;
  p->m_pWndInPlace = nullptr;
  p->m_bInPlaceEdit = FALSE;
  m_pEditing = nullptr;
  const bool hadFocus = m_pEdit->m_hWnd && ::GetFocus() == m_pEdit->m_hWnd;
  if (m_pEdit->m_hWnd) m_pEdit->DestroyWindow();
  m_bEndingEdit = false;
  if (hadFocus && m_hWnd) SetFocus();
  if (m_hWnd) Invalidate(FALSE);
  // The commit waits until the editor is gone and the flags are reset, because the handler may
  // rebuild the list or open another editor.
  if (bUpdateData && typed && converted) Commit(p);
  return TRUE;
}

void CBCGPPropList::OnEditorLostFocus() {
  // A row's button keeps its editor open while its menu or dialog runs.
  if (m_bInButtonClick || m_bEndingEdit) return;
  EndEditItem(TRUE);
}

// [SECTION] commits

void CBCGPPropList::Commit(CBCGPProp* pProp) {
  BusyScope busy(*this);
  // The scope keeps the row in memory while the handler runs, even if the handler removes it from
  // the list.
  if (IsAlive(pProp)) OnPropertyChanged(pProp);
}

void CBCGPPropList::OnPropertyChanged(CBCGPProp*) {}

void CBCGPPropList::OnChangeSelection(CBCGPProp*, CBCGPProp*) {}

void CBCGPPropList::ChooseOption(CBCGPProp* pProp, const CString& strOption) {
  if (!IsAlive(pProp) || !pProp->TextToVar(strOption)) return;
  // The editor gets the new value's text, so closing it later finds nothing left to convert.
  if (pProp->m_pWndInPlace) pProp->m_pWndInPlace->SetWindowText(pProp->FormatProperty());
  pProp->Redraw();
  Commit(pProp);
}

void CBCGPPropList::StepOption(CBCGPProp* pProp, int nDelta, bool bWrap) {
  const int n = pProp->GetOptionCount();
  if (n == 0) return;
  const CString current = pProp->FormatProperty();
  // Stays -1 when the value matches no option. Of several equal options the last one counts as the
  // current one.
  int i = -1;
  for (int k = 0; k < n; ++k)
    if (current == pProp->GetOption(k)) i = k;
  // From an unmatched value, a step forward takes the first option and a step back the last.
  int next = i < 0 ? (nDelta > 0 ? 0 : n - 1) : i + nDelta;
  // With 3 options, a step forward from 2 gives 3 % 3 = 0. A step back from 0 gives -1, and adding
  // 3 before the second remainder makes it 2. Without wrapping, the ends hold.
  if (bWrap)
    next = ((next % n) + n) % n;
  else
    next = std::max(0, std::min(next, n - 1));
  if (next == i) return;
  ChooseOption(pProp, pProp->GetOption(next));
}

void CBCGPPropList::StepSpin(CBCGPProp* pProp, int nDelta) {
  if (!IsAlive(pProp) || !pProp->m_bEnableSpin) return;
  // The step starts from what the editor shows when that is a number, else from the value.
  long current = pProp->m_varValue.vt == VT_I4 ? pProp->m_varValue.lVal : 0;
  if (pProp->m_pWndInPlace) {
    CString text;
    pProp->m_pWndInPlace->GetWindowText(text);
    // A temporary number row does the parsing, so text that is not a number leaves the real row's
    // value untouched.
    CBCGPProp probe("", COleVariant(0L));
    if (probe.TextToVar(text)) current = probe.GetValue().lVal;
  }
  // A typed number outside the range is pulled in by the first step: with a maximum of 10,
  // stepping up from 50 gives 10.
  const long next = std::max<long>(pProp->m_nMinValue, std::min<long>(current + nDelta, pProp->m_nMaxValue));
  if (next == current) return;
  pProp->m_varValue = COleVariant(next);
  if (pProp->m_pWndInPlace) {
    pProp->m_pWndInPlace->SetWindowText(pProp->FormatProperty());
    ((CEdit*)pProp->m_pWndInPlace)->SetSel(0, -1);
  }
  pProp->Redraw();
  Commit(pProp);
}
