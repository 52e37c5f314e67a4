/*
 * Checks hover and leave tracking by moving a simulated cursor between two sibling windows that
 * record the notifications they get. A request is made with TrackMouseEvent, messages are pumped
 * or the cursor moved, and then the recorded list is compared. Input state is shared by the
 * process, so it is reset before the windows are made.
 */
#include "TestSupport.h"

namespace {

class Tracker : public CWnd {
 public:
  std::vector<UINT> seen;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_MOUSEHOVER || msg == WM_MOUSELEAVE) seen.push_back(msg);
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

TRACKMOUSEEVENT Request(HWND hwnd, DWORD flags) {
  // The last field is the hover time, 1 millisecond, which keeps the wait for WM_MOUSEHOVER short.
  TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), flags, hwnd, 1};
  return tme;
}

// Two windows side by side in one top-level window.
class MouseTracking : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::test::ResetInput();
    ASSERT_TRUE(top.CreateEx(0, nullptr, "top", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
    ASSERT_TRUE(a.Create(nullptr, "a", WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 100), &top, 1));
    ASSERT_TRUE(b.Create(nullptr, "b", WS_CHILD | WS_VISIBLE, CRect(150, 0, 250, 100), &top, 2));
  }
  CWnd top;
  Tracker a, b;
};

TEST_F(MouseTracking, HoverWhileOverTheWindowAndLeaveOnceWhenTheCursorGoesElsewhere) {
  ui::test::MouseMove(a, {10, 10});
  TRACKMOUSEEVENT tme = Request(a, TME_HOVER | TME_LEAVE);
  ASSERT_TRUE(TrackMouseEvent(&tme));
  ui::test::PumpMessages();
  EXPECT_EQ(a.seen, (std::vector<UINT>{WM_MOUSEHOVER}));
  TRACKMOUSEEVENT q{sizeof(TRACKMOUSEEVENT), TME_QUERY, nullptr, 0};
  ASSERT_TRUE(TrackMouseEvent(&q));
  EXPECT_EQ(q.hwndTrack, a.GetSafeHwnd());
  // Hover is used up once delivered, so the query reports only the leave part as still active.
  EXPECT_EQ(q.dwFlags, (DWORD)TME_LEAVE);
  ui::test::MouseMove(a, {20, 20});  // still inside: nothing new
  EXPECT_EQ(a.seen.size(), 1u);
  ui::test::MouseMove(b, {10, 10});
  // The second move within b shows that leaving a is reported once, not on each later move.
  ui::test::MouseMove(b, {20, 10});
  EXPECT_EQ(a.seen, (std::vector<UINT>{WM_MOUSEHOVER, WM_MOUSELEAVE}));
  EXPECT_TRUE(b.seen.empty());
}

TEST_F(MouseTracking, LeaveRequestedAwayFromTheWindowComesAtOnceAndCancelStopsIt) {
  ui::test::MouseMove(b, {10, 10});
  TRACKMOUSEEVENT tme = Request(a, TME_LEAVE);
  ASSERT_TRUE(TrackMouseEvent(&tme));
  ui::test::PumpMessages();
  EXPECT_EQ(a.seen, (std::vector<UINT>{WM_MOUSELEAVE}));

  ui::test::MouseMove(b, {20, 10});
  TRACKMOUSEEVENT onB = Request(b, TME_LEAVE);
  ASSERT_TRUE(TrackMouseEvent(&onB));
  // TME_CANCEL withdraws the kinds named beside it, here leave, so moving off b afterwards records
  // nothing.
  TRACKMOUSEEVENT cancel = Request(b, TME_LEAVE | TME_CANCEL);
  ASSERT_TRUE(TrackMouseEvent(&cancel));
  ui::test::MouseMove(a, {10, 10});
  EXPECT_TRUE(b.seen.empty());

  TRACKMOUSEEVENT bad = Request(nullptr, TME_LEAVE);
  EXPECT_FALSE(TrackMouseEvent(&bad));
  EXPECT_FALSE(TrackMouseEvent(nullptr));
}

}  // namespace
