/*
 * Divides a rectangle of a window into panes with bars that can be dragged or double-clicked.
 * Attach replaces the window's procedure once and lists the splitter in a hook shared by the
 * splitters of that window; SplitterWndProc passes paint and mouse messages to them and then calls
 * the old procedure. RecalcLayout turns the panes' shares into pixel positions, while a moved bar
 * changes the positions and UpdateNeighbours writes them back as shares. The panes' contents are
 * not moved here: the owner is notified and asks for the rectangles.
 */
#include <widgets/PaneSplitter.h>

#include <gdi/CBrush.h>
#include <gdi/CDC.h>
#include <ui/CClientDC.h>
#include <ui/CPaintDC.h>

#include <algorithm>
#include <unordered_map>

namespace {

// One map for the whole process, keyed by window; an entry stays (null) after its last
// splitter left.
std::unordered_map<HWND, SplitterHook*>& Hooks() {
  static std::unordered_map<HWND, SplitterHook*> g_mapSplitterHooks(17);
  return g_mapSplitterHooks;
}

// a * b / c rounded to nearest, in 64 bits so that shares times pixels cannot overflow.
int MulDivRound(long long a, long long b, long long c) {
  if (c == 0) return 0;
  // Adding half the divisor first rounds halves up for values that are not negative: 5 * 1 / 2
  // gives 3.
  return (int)((a * b + c / 2) / c);
}

// Each raise leaves the raised pane at the minimum, so a few passes settle; the bound only
// guards against a rounding cycle.
const int kMaxLayoutPasses = 64;

}  // namespace

CPaneSplitter::CPaneSplitter() : m_crBar(GetSysColor(COLOR_BTNFACE)) {}

CPaneSplitter::~CPaneSplitter() { Detach(); }

HWND CPaneSplitter::Window() const { return m_pView ? m_pView->GetSafeHwnd() : nullptr; }

int CPaneSplitter::Extent() const {
  return SideBySide() ? m_rcLayout.right - m_rcLayout.left : m_rcLayout.bottom - m_rcLayout.top;
}

// Leaves a splitter that was attached before detached if the window or the pane count is not
// valid. Detach also sets the bar width back to its default, so another width must be set after
// this call.
void CPaneSplitter::Attach(CWnd* wnd, int orientation, int n) {
  Detach();
  if (!wnd || !::IsWindow(wnd->GetSafeHwnd()) || n < 1 || n > kMaxPanes) return;
  HWND hWnd = wnd->GetSafeHwnd();
  m_pView = wnd;
  m_nOrientation = orientation;
  m_nPanes = n;
  SplitterHook*& hook = Hooks()[hWnd];
  if (!hook) {
    hook = new SplitterHook;
    hook->hWnd = hWnd;
  }
  // Replaced only once per window: a second time would store SplitterWndProc as its own old
  // procedure, and it would call itself without end.
  if (!hook->pfnOldProc)
    hook->pfnOldProc = (WNDPROC)::SetWindowLongPtr(hWnd, GWL_WNDPROC, (LONG_PTR)SplitterWndProc);
  int each = (kRatioTotal + n / 2) / n;
  for (int k = 0; k < n - 1; k++) m_nRatio[k] = each;
  // The last pane takes what rounding leaves, so the shares add up exactly. If the total were
  // 1000, three panes would get 333, 333 and 334.
  m_nRatio[n - 1] = kRatioTotal - each * (n - 1);
  hook->arrSplitters.push_back(this);
}

// Weights are relative: 1, 2, 1 gives a quarter, a half and a quarter. If their sum is not
// positive, the panes share equally. Positions change only at the next RecalcLayout.
void CPaneSplitter::SetPaneRatios(const int* weights) {
  int n = m_nPanes;
  if (n < 1 || !weights) return;
  long long sum = 0;
  for (int k = 0; k < n; k++) sum += weights[k];
  int used = 0;
  for (int k = 0; k < n - 1; k++) {
    m_nRatio[k] = sum > 0 ? MulDivRound(kRatioTotal, weights[k], sum) : (kRatioTotal + n / 2) / n;
    used += m_nRatio[k];
  }
  m_nRatio[n - 1] = kRatioTotal - used;
}

// Expects one size per pane and copies nothing before Attach has set the count. A size of 0 makes
// the pane proportional.
void CPaneSplitter::SetFixedSizes(const int* sizes) {
  if (!sizes) return;
  for (int k = 0; k < m_nPanes; k++) m_nFixed[k] = sizes[k];
}

void CPaneSplitter::RecalcLayout(int left, int top, int right, int bottom) {
  if (!m_pView || m_nPanes < 1) return;
  m_rcLayout = {left, top, right, bottom};
  const int n = m_nPanes;
  // A window narrower than its bars has no room at all, as one exactly as wide as the bars.
  const int D = std::max(0, Extent() - (n - 1) * m_nBarWidth);
  if (D != 0)
    for (int k = 0; k < n; k++)
      if (m_nFixed[k] > 0) m_nRatio[k] = MulDivRound(kRatioTotal, m_nFixed[k], D);

  const int minShare = D < m_nMinSize ? kRatioTotal : MulDivRound(kRatioTotal, m_nMinSize, D);
  bool raised = true;
  for (int pass = 0; raised && pass < kMaxLayoutPasses; pass++) {
    raised = false;
    long long h = kRatioTotal, l = kRatioTotal;
    for (int k = 0; k < n; k++) {
      // A pane below the minimum is raised to it. h is the share left for the larger panes
      // afterwards, l the share they held before, so scaling them by h / l keeps the total. With a
      // total of 1000, D = 100, a minimum of 20 and shares 100 and 900, the first becomes 200, h
      // is 800, l is 900, and the second becomes 800.
      int t = MulDivRound(D, m_nRatio[k], kRatioTotal);
      if (t < 0 || t > m_nMinSize) continue;
      l -= m_nRatio[k];
      if (t < m_nMinSize) {
        m_nRatio[k] = minShare;
        raised = true;
      }
      h -= m_nRatio[k];
    }
    // The minimums do not all fit, so they are handed out from the first pane on until the total
    // is used up. With a total of 1000, D = 50 and a minimum of 20, three panes get 400, 400 and
    // 200.
    if (h < 1) {
      int pool = kRatioTotal;
      for (int k = 0; k < n; k++) {
        m_nRatio[k] = std::min(D == 0 ? 0 : minShare, pool);
        pool -= m_nRatio[k];
      }
      break;
    }
    if (h != kRatioTotal && l > 0)
      for (int k = 0; k < n; k++)
        if (MulDivRound(D, m_nRatio[k], kRatioTotal) != m_nMinSize)
          m_nRatio[k] = MulDivRound(m_nRatio[k], h, l);
  }

  // Entry k is where pane k begins, just after its bar, and the last entry lies one bar past the
  // end, so that a pane's end is the next entry less one bar for the last pane too. An extent of
  // 305 with two equal panes and bars of 5 gives 0, 155 and 310: the panes are 0 to 150 and 155 to
  // 305.
  m_nPos[0] = 0;
  for (int k = 0; k < n - 1; k++)
    m_nPos[k + 1] = m_nPos[k] + MulDivRound(D, m_nRatio[k], kRatioTotal) + m_nBarWidth;
  m_nPos[n] = D + n * m_nBarWidth;
  ::InvalidateRect(Window(), nullptr, TRUE);
}

RECT CPaneSplitter::GetPaneRect(int i) const {
  if (!m_pView || i < 0 || i >= m_nPanes) return RECT{0, 0, 0, 0};
  if (SideBySide()) return RECT{m_nPos[i], m_rcLayout.top, m_nPos[i + 1] - m_nBarWidth, m_rcLayout.bottom};
  return RECT{m_rcLayout.left, m_nPos[i], m_rcLayout.right, m_nPos[i + 1] - m_nBarWidth};
}

// Returns how many list entries were removed, 0 if the splitter was not attached. The last
// splitter to leave puts the old window procedure back and deletes the hook.
int CPaneSplitter::Detach() {
  m_bDragging = FALSE;
  int removed = 0;
  if (HWND hWnd = Window()) {
    auto it = Hooks().find(hWnd);
    if (it != Hooks().end() && it->second) {
      SplitterHook* hook = it->second;
      auto& list = hook->arrSplitters;
      size_t before = list.size();
      list.erase(std::remove(list.begin(), list.end(), this), list.end());
      removed = (int)(before - list.size());
      if (list.empty()) {
        if (hook->pfnOldProc && ::IsWindow(hWnd))
          ::SetWindowLongPtr(hWnd, GWL_WNDPROC, (LONG_PTR)hook->pfnOldProc);
        it->second = nullptr;
        delete hook;
      }
    }
  }
  m_pView = nullptr;
  m_nPanes = 0;
  m_nBarWidth = 5;
  m_rcLayout = {0, 0, 0, 0};
  return removed;
}

// Bar i lies between panes i - 1 and i, so 0 is free to mean no bar. With a start of 155 and a
// width of 5, points 150 to 155 hit bar 1.
int CPaneSplitter::HitTest(int p) const {
  int n = m_nPanes;
  int i = 1;
  while (i < n && m_nPos[i] < p) i++;
  return (i < n && p >= m_nPos[i] - m_nBarWidth) ? i : 0;
}

void CPaneSplitter::DrawBars(CDC* dc) const {
  if (!m_pView || !dc) return;
  for (int k = 1; k < m_nPanes; k++) {
    if (SideBySide())
      dc->FillSolidRect(m_nPos[k] - m_nBarWidth, m_rcLayout.top, m_nBarWidth,
                        m_rcLayout.bottom - m_rcLayout.top, m_crBar);
    else
      dc->FillSolidRect(m_rcLayout.left, m_nPos[k] - m_nBarWidth, m_rcLayout.right - m_rcLayout.left,
                        m_nBarWidth, m_crBar);
  }
}

// Inverts the pixels at m_nDragPos, so the same call draws and erases the tracker. It must be
// called once with the old position before that changes.
void CPaneSplitter::DrawTracker() {
  HWND hWnd = Window();
  HDC hdc = ::GetDC(hWnd);
  if (!hdc) return;
  // The halftone pattern: every other pixel, so that inverting twice restores the picture.
  static const WORD kHalftone[8] = {0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA};
  HBITMAP pattern = ::CreateBitmap(8, 8, 1, 1, kHalftone);
  HBRUSH brush = ::CreatePatternBrush(pattern);
  HGDIOBJ old = ::SelectObject(hdc, brush);
  if (SideBySide())
    ::PatBlt(hdc, m_nDragPos - m_nBarWidth, m_rcLayout.top, m_nBarWidth, m_nDragExtent, PATINVERT);
  else
    ::PatBlt(hdc, m_rcLayout.left, m_nDragPos - m_nBarWidth, m_nDragExtent, m_nBarWidth, PATINVERT);
  ::SelectObject(hdc, old);
  ::DeleteObject(brush);
  ::DeleteObject(pattern);
  ::ReleaseDC(hWnd, hdc);
}

void CPaneSplitter::OnLButtonDown(POINT pt) {
  m_bDragging = FALSE;
  if (!m_pView) return;
  int p = Along(pt);
  int i = HitTest(p);
  if (!i) {
    if (m_hOldCursor) {
      ::SetCursor(m_hOldCursor);
      m_hOldCursor = nullptr;
    }
    return;
  }
  m_bDragging = TRUE;
  m_nDragBar = i;
  m_nDragPos = m_nPos[i];
  m_hOldCursor = ::SetCursor(::LoadCursor(nullptr, SideBySide() ? IDC_SIZEWE : IDC_SIZENS));
  ::SetCapture(Window());
  // Keeps the bar from jumping to the pointer: grabbed at 152 with its position at 155 the offset
  // is -3, and a move to 202 puts the bar at 205.
  m_nGrabOffset = p - m_nPos[i];
  m_nDragExtent = SideBySide() ? m_rcLayout.bottom - m_rcLayout.top : m_rcLayout.right - m_rcLayout.left;
  DrawTracker();
}

void CPaneSplitter::OnMouseMove(POINT pt) {
  if (!m_bDragging || !m_pView || ::GetCapture() != Window()) return;
  DrawTracker();
  int i = m_nDragBar;
  int pos = Along(pt) - m_nGrabOffset;
  // The limits keep both neighbours at the minimum size. With positions 0, 155 and 310, a bar of 5
  // and a minimum of 20, the bar can move from 25 to 285.
  int hi = m_nPos[i + 1] - m_nMinSize - m_nBarWidth;
  int lo = m_nPos[i - 1] + m_nMinSize + m_nBarWidth;
  if (pos > hi)
    pos = hi;
  else if (pos < lo)
    pos = lo;
  m_nDragPos = pos;
  DrawTracker();
}

void CPaneSplitter::OnLButtonUp(POINT) {
  if (m_hOldCursor) {
    ::SetCursor(m_hOldCursor);
    m_hOldCursor = nullptr;
  }
  m_bDragging = FALSE;
  // If the capture went elsewhere during the drag, the bar stays at its old position and nobody is
  // notified.
  if (!m_pView || ::GetCapture() != Window()) return;
  DrawTracker();
  ::ReleaseCapture();
  int i = m_nDragBar;
  m_nPos[i] = m_nDragPos;
  UpdateNeighbours(i);
  OnBarMoved(this, i - 1, i);
  // The notified window may have detached the splitter in its handler, so the view is checked
  // again.
  if (m_pView) ::InvalidateRect(Window(), nullptr, TRUE);
}

void CPaneSplitter::OnLButtonDblClk(POINT pt) {
  m_bDragging = FALSE;
  if (!m_pView) return;
  int i = HitTest(Along(pt));
  if (!i) return;
  int before = m_nPos[i] - m_nPos[i - 1] - m_nBarWidth;
  // A double click collapses the pane before the bar and remembers the position; the next one
  // restores it. A bar at 155 goes to 5, leaving the pane 0 wide, and then back to 155. A pane
  // that was dragged wider than 10 in between is collapsed again.
  if (before > 10 || m_nSaved[i] == 0) {
    m_nSaved[i] = m_nPos[i];
    m_nPos[i] = m_nPos[i - 1] + m_nBarWidth;
  } else {
    m_nPos[i] = m_nSaved[i];
    m_nSaved[i] = 0;
  }
  UpdateNeighbours(i);
  OnBarMoved(this, i - 1, i);
  if (m_pView) ::InvalidateRect(Window(), nullptr, TRUE);
}

void CPaneSplitter::UpdateNeighbours(int i) {
  // Only the two panes beside the bar change size, so the other shares stay as they are. Without
  // this step the next RecalcLayout would undo the move.
  int D = Extent() - (m_nPanes - 1) * m_nBarWidth;
  for (int k : {i - 1, i}) {
    int size = m_nPos[k + 1] - m_nPos[k] - m_nBarWidth;
    // The share follows too, so that a fixed pane collapsed to 0 (now proportional) stays collapsed.
    if (D > 0) m_nRatio[k] = MulDivRound(kRatioTotal, size, D);
    if (m_nFixed[k] > 0) m_nFixed[k] = std::max(0, size);
  }
}

void CPaneSplitter::OnBarMoved(CPaneSplitter* splitter, int a, int b) {
  // Sent, not posted, so the owner has dealt with the new sizes before the bars are repainted. The
  // low word of lParam is the pane before the bar, the high word the one after it; a message
  // number of 0 turns this off.
  if (m_nNotifyMsg && Window()) ::SendMessage(Window(), m_nNotifyMsg, (WPARAM)splitter, MAKELONG(a, b));
}

LRESULT CALLBACK SplitterWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto it = Hooks().find(hWnd);
  if (it == Hooks().end() || !it->second || !it->second->pfnOldProc) return 0;
  SplitterHook* hook = it->second;
  // Kept in a local because the hook is deleted when a handler detaches the last splitter, and the
  // call at the end still needs it.
  WNDPROC old = hook->pfnOldProc;
  // Handlers may detach splitters (a notify handler re-attaching, WM_DESTROY): walk a copy.
  std::vector<CPaneSplitter*> splitters = hook->arrSplitters;
  // The coordinates are read as signed values: during a captured drag the pointer can be left of
  // or above the window.
  POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = ::BeginPaint(hWnd, &ps);
      if (hdc) {
        CDC dc;
        dc.Attach(hdc);
        for (CPaneSplitter* s : splitters) s->DrawBars(&dc);
        dc.Detach();
      }
      ::EndPaint(hWnd, &ps);
      break;
    }
    case WM_MOUSEMOVE:
      for (CPaneSplitter* s : splitters)
        if (s->m_bDragging) s->OnMouseMove(pt);
      break;
    case WM_LBUTTONDOWN:
      for (CPaneSplitter* s : splitters) s->OnLButtonDown(pt);
      break;
    case WM_LBUTTONUP:
      for (CPaneSplitter* s : splitters)
        if (s->m_bDragging) s->OnLButtonUp(pt);
      break;
    case WM_LBUTTONDBLCLK:
      for (CPaneSplitter* s : splitters) s->OnLButtonDblClk(pt);
      break;
    case WM_DESTROY:
      // Puts the old procedure back while the window still exists; the old procedure then gets
      // this message as well through the call below.
      for (CPaneSplitter* s : splitters) s->Detach();
      break;
    default:
      break;
  }
  return ::CallWindowProc(old, hWnd, msg, wParam, lParam);
}
