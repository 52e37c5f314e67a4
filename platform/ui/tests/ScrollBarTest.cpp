// Window scroll bars and the scroll bar control.
#include "TestSupport.h"

using namespace uitest;

namespace {

class Scroll : public UiTest {};

struct ClampCase {
  int nMin, nMax;
  UINT page;
  int pos;
  UINT gotPage;
  int gotPos;
};

TEST_F(Scroll, InfoIsClampedToTheRangeAndPage) {
  Recorder w;
  ASSERT_TRUE(w.CreateTop(CRect(0, 0, 200, 200), WS_POPUP | WS_VISIBLE | WS_VSCROLL));
  const ClampCase cases[] = {
      {0, 100, 10, 50, 10, 50},        {0, 100, 10, 200, 10, 91}, {0, 100, 10, -5, 10, 0},
      {0, 100, 0, 100, 0, 100},        {0, 100, 500, 30, 101, 0}, {20, 40, 5, 10, 5, 20},
      {0, 3396, 600, 3396, 600, 2797},
  };
  for (const ClampCase& c : cases) {
    SCROLLINFO si{sizeof si, SIF_ALL, c.nMin, c.nMax, c.page, c.pos, 0};
    int returned = SetScrollInfo(w.m_hWnd, SB_VERT, &si, TRUE);
    SCROLLINFO got{sizeof got, SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(w.GetScrollInfo(SB_VERT, &got));
    EXPECT_EQ(got.nPage, c.gotPage) << c.nMax << " " << c.page << " " << c.pos;
    EXPECT_EQ(got.nPos, c.gotPos) << c.nMax << " " << c.page << " " << c.pos;
    EXPECT_EQ(returned, c.gotPos);
    EXPECT_EQ(got.nTrackPos, got.nPos);
  }
  EXPECT_EQ(w.SetScrollPos(SB_VERT, 5000), 2797);  // the old position
  EXPECT_EQ(w.GetScrollPos(SB_VERT), 2797);
  EXPECT_EQ(w.GetScrollLimit(SB_VERT), 2797);
}

TEST_F(Scroll, WindowBarsComeAndGoWithTheirRange) {
  Recorder w;
  ASSERT_TRUE(w.CreateTop(CRect(0, 0, 200, 100)));
  CRect client;
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE, 0, 500, 100, 0, 0};
  w.SetScrollInfo(SB_VERT, &si);
  EXPECT_TRUE(w.GetStyle() & WS_VSCROLL);
  w.GetClientRect(&client);
  EXPECT_EQ(client.Width(), 200 - GetSystemMetrics(SM_CXVSCROLL));
  EXPECT_NE(Last(w.m_hWnd, WM_SIZE), nullptr);
  si.nMax = 50;  // the page covers everything
  w.SetScrollInfo(SB_VERT, &si);
  EXPECT_FALSE(w.GetStyle() & WS_VSCROLL);
  w.GetClientRect(&client);
  EXPECT_EQ(client.Width(), 200);
  // With SIF_DISABLENOSCROLL an unnecessary bar stays, disabled.
  w.ModifyStyle(0, WS_HSCROLL, SWP_FRAMECHANGED);
  SCROLLINFO h{sizeof h, SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL, 0, 100, 300, 0, 0};
  w.SetScrollInfo(SB_HORZ, &h);
  EXPECT_TRUE(w.GetStyle() & WS_HSCROLL);
  w.EnableScrollBarCtrl(SB_BOTH, FALSE);
  EXPECT_FALSE(w.GetStyle() & (WS_HSCROLL | WS_VSCROLL));
  // A range alone (no page) shows the bar unless it is empty.
  Recorder fresh;
  ASSERT_TRUE(fresh.CreateTop(CRect(0, 0, 200, 100)));
  fresh.SetScrollRange(SB_HORZ, 0, 10);
  EXPECT_TRUE(fresh.GetStyle() & WS_HSCROLL);
  fresh.SetScrollRange(SB_HORZ, 5, 5);
  EXPECT_FALSE(fresh.GetStyle() & WS_HSCROLL);
}

TEST_F(Scroll, ClickOnAWindowBarScrollsTheWindowItself) {
  Recorder w;
  ASSERT_TRUE(w.CreateTop(CRect(100, 100, 300, 300), WS_POPUP | WS_VISIBLE | WS_VSCROLL));
  w.SetScrollRange(SB_VERT, 0, 1000);
  std::vector<UINT> codes;
  w.hooks[WM_VSCROLL] = [&](WPARAM wp, LPARAM lp, LRESULT&) {
    EXPECT_EQ(lp, 0);
    codes.push_back(LOWORD(wp));
    return true;
  };
  ui::test::Click(w.m_hWnd, CPoint(190, 5));    // the up arrow (the bar lies right of the client area)
  ui::test::Click(w.m_hWnd, CPoint(190, 195));  // the down arrow
  base::TestClock::Advance(1000);
  ui::test::Click(w.m_hWnd, CPoint(190, 150));  // the track below the thumb
  EXPECT_EQ(codes, (std::vector<UINT>{SB_LINEUP, SB_ENDSCROLL, SB_LINEDOWN, SB_ENDSCROLL, SB_PAGEDOWN,
                                      SB_ENDSCROLL}));
}

class BarOwner : public Recorder {
 public:
  std::vector<std::pair<UINT, UINT>> scrolls;  // code, position
  CScrollBar* lastBar = nullptr;

 protected:
  void OnVScroll(UINT code, UINT pos, CScrollBar* bar) override {
    scrolls.push_back({code, pos});
    lastBar = bar;
  }
};

TEST_F(Scroll, ControlTellsItsParentAndDragsItsThumb) {
  BarOwner parent;
  ASSERT_TRUE(parent.CreateTop(CRect(0, 0, 300, 300)));
  CScrollBar bar;
  ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE | SBS_VERT, CRect(100, 0, 117, 200), &parent, 9201));
  Recorder editBox;
  ASSERT_TRUE(editBox.CreateChild(&parent, CRect(0, 0, 100, 200), 9200));
  bar.SetOwner(&editBox);
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 20, 5, 0, 0};
  bar.SetScrollInfo(&si);
  EXPECT_EQ(bar.GetScrollLimit(), 16);
  ui::test::Click(parent.m_hWnd, CPoint(108, 5));  // up arrow
  ASSERT_EQ(parent.scrolls.size(), 2u);
  EXPECT_EQ(parent.scrolls[0].first, (UINT)SB_LINEUP);
  EXPECT_EQ(parent.scrolls[1].first, (UINT)SB_ENDSCROLL);
  EXPECT_EQ(parent.lastBar, &bar);
  EXPECT_EQ(parent.lastBar->GetOwner(), &editBox);  // the canvas finds the edit box this way
  base::TestClock::Advance(1000);
  ui::test::Click(parent.m_hWnd, CPoint(108, 190));  // down arrow
  EXPECT_EQ(parent.scrolls[2].first, (UINT)SB_LINEDOWN);
  base::TestClock::Advance(1000);
  ui::test::Click(parent.m_hWnd, CPoint(108, 150));  // page area below the thumb
  EXPECT_EQ(parent.scrolls[4].first, (UINT)SB_PAGEDOWN);
  // Drag the thumb (at the top of the track, 17 px down) to the bottom end.
  parent.scrolls.clear();
  base::TestClock::Advance(1000);
  ui::test::MouseDown(parent.m_hWnd, CPoint(108, 20));
  EXPECT_EQ(GetCapture(), bar.m_hWnd);
  ui::test::MouseMove(parent.m_hWnd, CPoint(108, 400));  // beyond the bar: clamped to the limit
  SCROLLINFO track{sizeof track, SIF_TRACKPOS, 0, 0, 0, 0, 0};
  bar.GetScrollInfo(&track, SIF_TRACKPOS);
  EXPECT_EQ(track.nTrackPos, 16);
  ui::test::MouseUp(parent.m_hWnd, CPoint(108, 400));
  ASSERT_EQ(parent.scrolls.size(), 3u);
  EXPECT_EQ(parent.scrolls[0], std::make_pair((UINT)SB_THUMBTRACK, 16u));
  EXPECT_EQ(parent.scrolls[1], std::make_pair((UINT)SB_THUMBPOSITION, 16u));
  EXPECT_EQ(parent.scrolls[2].first, (UINT)SB_ENDSCROLL);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(bar.GetScrollPos(), 0);  // the bar waits for its owner to move it
  // A disabled bar does nothing.
  bar.EnableScrollBar(ESB_DISABLE_BOTH);
  parent.scrolls.clear();
  base::TestClock::Advance(1000);
  ui::test::Click(parent.m_hWnd, CPoint(108, 5));
  EXPECT_TRUE(parent.scrolls.empty());
}

TEST_F(Scroll, ControlMessagesAnswerAsTheFunctions) {
  HWND bar = CreateWindowEx(0, "SCROLLBAR", "", WS_POPUP | SBS_HORZ, 0, 0, 200, 17, nullptr, nullptr, nullptr,
                            nullptr);
  ASSERT_NE(bar, nullptr);
  SendMessage(bar, SBM_SETRANGE, 10, 60);
  int lo = 0, hi = 0;
  SendMessage(bar, SBM_GETRANGE, (WPARAM)&lo, (LPARAM)&hi);
  EXPECT_EQ(lo, 10);
  EXPECT_EQ(hi, 60);
  EXPECT_EQ(SendMessage(bar, SBM_SETPOS, 99, TRUE), 10);
  EXPECT_EQ(SendMessage(bar, SBM_GETPOS, 0, 0), 60);
  // A window that is not a scroll bar control has no SB_CTL bar.
  Recorder w;
  ASSERT_TRUE(w.CreateTop(CRect(0, 0, 10, 10)));
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  EXPECT_FALSE(GetScrollInfo(w.m_hWnd, SB_CTL, &si));
  DestroyWindow(bar);
}

}  // namespace
