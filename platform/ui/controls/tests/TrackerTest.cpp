/*
 * Checks how CRectTracker moves, resizes and rubber-bands a rectangle. Tracking runs its own mouse
 * loop inside the call, so a test hands over the mouse path with ScriptTrack beforehand and looks
 * at the result once the call returns. The path is used up by the drag that follows it.
 */
#include "ControlsTestSupport.h"

#include <controls/CRectTracker.h>

using namespace controlstest;

namespace {

class TrackerTest : public ControlsTest {};

// Counts the changes tracking reports.
class CountingTracker : public CRectTracker {
 public:
  using CRectTracker::CRectTracker;
  int changes = 0;
  void OnChangedRect(const CRect&) override { ++changes; }
};

TEST_F(TrackerTest, TrackMovesOrResizesByThePartUnderTheMouse) {
  // Moving shifts by last point minus first: (60,60) to (80,70) adds (20,10) to both corners. The
  // corner handle adds (30,20) to the bottom right alone. The left edge goes 121 to the right,
  // from 50 to 171, past the right edge at 100, so the two are swapped to give 100 to 171.
  struct Case {
    const char* name;
    CPoint from;
    std::vector<POINT> path;
    CRect expected;
  } cases[] = {
      {"inside moves", CPoint(60, 60), {{70, 65}, {80, 70}}, CRect(70, 60, 120, 110)},
      {"bottom-right handle resizes", CPoint(101, 101), {{131, 121}}, CRect(50, 50, 130, 120)},
      {"left edge past the right one normalises", CPoint(49, 75), {{170, 75}}, CRect(100, 50, 171, 100)},
  };
  for (const Case& c : cases) {
    CountingTracker t(CRect(50, 50, 100, 100), CRectTracker::solidLine | CRectTracker::resizeOutside);
    ui::test::ScriptTrack(c.path);
    EXPECT_TRUE(t.Track(&host, c.from)) << c.name;
    EXPECT_EQ(c.expected, t.m_rect) << c.name;
    EXPECT_GT(t.changes, 0) << c.name;
    EXPECT_EQ(nullptr, GetCapture()) << c.name;
  }
}

TEST_F(TrackerTest, RubberBandFollowsTheMouseAndLeavesNoTrace) {
  // This pixel lies on the top edge of the band drawn below, which runs from x = 10 to 60 at y =
  // 10, so a band left behind would show here.
  COLORREF before = ui::GetWindowPixel(host.m_hWnd, 30, 10);
  CRectTracker t;
  ui::test::ScriptTrack({{20, 20}, {60, 40}});
  EXPECT_TRUE(t.TrackRubberBand(&host, CPoint(10, 10)));
  EXPECT_EQ(CRect(10, 10, 60, 40), t.m_rect);
  EXPECT_EQ(before, ui::GetWindowPixel(host.m_hWnd, 30, 10));  // the band was erased
  // Dragged up and left: inverted when allowed, normalised when not.
  ui::test::ScriptTrack({{5, 4}});
  EXPECT_TRUE(t.TrackRubberBand(&host, CPoint(10, 10)));
  EXPECT_EQ(CRect(10, 10, 5, 4), t.m_rect);
  ui::test::ScriptTrack({{5, 4}});
  EXPECT_TRUE(t.TrackRubberBand(&host, CPoint(10, 10), FALSE));
  EXPECT_EQ(CRect(5, 4, 10, 10), t.m_rect);
}

TEST_F(TrackerTest, CancelledMissedOrUnscriptedTrackingKeepsTheRectangle) {
  CountingTracker t(CRect(50, 50, 100, 100), CRectTracker::solidLine);
  // The second argument ends the drag by cancelling it: Track returns FALSE and the rectangle goes
  // back.
  ui::test::ScriptTrack({{90, 90}}, true);
  EXPECT_FALSE(t.Track(&host, CPoint(60, 60)));
  EXPECT_EQ(CRect(50, 50, 100, 100), t.m_rect);
  EXPECT_EQ(2, t.changes);  // moved, then put back
  ui::test::ScriptTrack({{90, 90}});
  EXPECT_FALSE(t.Track(&host, CPoint(5, 5)));  // outside: nothing to drag, the script stays
  // Uses the path left over from the missed drag: (60,60) to (90,90) moves both corners by 30, so
  // 50 becomes 80 and 100 becomes 130.
  EXPECT_TRUE(t.Track(&host, CPoint(60, 60)));
  EXPECT_EQ(CRect(80, 80, 130, 130), t.m_rect);
  EXPECT_FALSE(t.Track(&host, CPoint(90, 90)));  // no mouse path left
  EXPECT_EQ(CRect(80, 80, 130, 130), t.m_rect);
}

}  // namespace
