// What the grid tells the teaching panel through its main frame: local operations of a panel
// frame's views (image operations unless replayed, the pointer, the value picker, overlays, image
// paging), no big view there, and images handed to the panel that mirrors a frame.
#include "DisplayTestSupport.h"
#include "GeometryStudy.h"

#include <gtest/gtest.h>

#include <radix/COverLay.h>
#include <ui/UiTest.h>

#include <vector>

using displaytest::GridWindow;
using displaytest::HeldKeys;
using displaytest::StudyFixture;

namespace {

// Records the calls of the grids whose main frame is the window named as panel frame or as
// mirrored frame.
class RecordingLink : public COpticFrame::CTeachingLink {
 public:
  struct Call {
    CString what;
    COptic* view;
    int value;
    CPoint point;
  };
  bool IsPanelFrame(CWnd* mainFrame) override { return panelFrame && mainFrame == panelFrame; }
  bool IsMirrored(CWnd* mainFrame) override { return mirrored && mainFrame == mirrored; }
  int AddImage(CWnd*, COptic* view) override {
    calls.push_back({"add", view, 0, CPoint()});
    return 1;
  }
  void ImageOperation(CWnd*, COptic* view, int type) override { calls.push_back({"op", view, type, CPoint()}); }
  void Pointer(CWnd*, COptic* view, CPoint point) override { calls.push_back({"pointer", view, 0, point}); }
  void ValuePicker(CWnd*, COptic* view, CPoint point) override { calls.push_back({"value", view, 0, point}); }
  void Overlay(CWnd*, COptic* view, COverLay* overlay) override {
    calls.push_back({"overlay", view, overlay ? overlay->m_nKind : -1, CPoint()});
  }
  void ImagePosition(CWnd*, COpticFrame* grid) override {
    calls.push_back({"position", nullptr, grid->GetShowImageIndex(), CPoint()});
  }
  std::vector<Call> Take(const char* what) {
    std::vector<Call> taken;
    for (const Call& c : calls)
      if (c.what == what) taken.push_back(c);
    return taken;
  }
  CWnd* panelFrame = nullptr;
  CWnd* mirrored = nullptr;
  std::vector<Call> calls;
};

class TeachingLinkTest : public displaytest::InputTest {
 protected:
  void SetUp() override {
    displaytest::InputTest::SetUp();
    COpticFrame::SetTeachingLink(&link);
  }
  void TearDown() override {
    COpticFrame::SetTeachingLink(nullptr);
    COptic::SetShowMTAdd(0);
    displaytest::InputTest::TearDown();
  }
  // A grid of two views in image mode on a study of four images.
  void Show(GridWindow& window) {
    ASSERT_NE(nullptr, data.study);
    window.grid.SetStoreStudy(data.study);
    window.grid.SetViewMode(VqViewModeImage);
    window.grid.SetShowImageIndex(0, 1, 1, 1);
  }
  StudyFixture data{{{1, 4, "CT", 128}}, "lumen-teaching"};
  RecordingLink link;
};

TEST_F(TeachingLinkTest, PanelFrameReportsItsLocalOperations) {
  GridWindow other(200, 100, "STANDARD\\1,1");
  other.SetWindowPos(nullptr, 600, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  GridWindow window(400, 200, "STANDARD\\2,1");
  link.panelFrame = &window;
  // Views made for a panel frame do not reset their parameters themselves.
  window.grid.SetDisplayFormat("STANDARD\\2,1");
  Show(window);
  COpticFrame& grid = window.grid;
  COptic* view = grid.GetShowViewerByIndex(1);
  ASSERT_NE(nullptr, view);
  EXPECT_EQ(0ul, view->GetResetMask());
  grid.DoSetViewActive(view);

  // An operation goes to the panel with its type; a replay (no-mirror) does not.
  grid.DoExecOperationFunction(IAT_Flip, "", 0);
  grid.DoExecOperationFunction(IAT_Reverse, "", 1);
  auto ops = link.Take("op");
  ASSERT_EQ(1u, ops.size());
  EXPECT_EQ(IAT_Flip, ops[0].value);
  EXPECT_EQ(view, ops[0].view);

  // No big view in a panel frame, from a command or a double click.
  grid.SetMouseFunction(8, IAT_BigMode);
  grid.DoExecOperationFunction(IAT_BigMode, "", 0);
  EXPECT_TRUE(grid.GetShowViewerByIndex(0)->IsWindowVisible());
  EXPECT_EQ(1u, link.Take("op").size());

  // The pointer follows the mouse and goes when the mouse leaves the view.
  ui::test::MouseMove(view->m_hWnd, POINT{30, 40});
  ui::test::MouseMove(other.grid.GetShowViewerByIndex(0)->m_hWnd, POINT{5, 5});
  ui::test::PumpMessages();
  auto pointer = link.Take("pointer");
  ASSERT_GE(pointer.size(), 2u);
  EXPECT_EQ(CPoint(30, 40), pointer.front().point);
  EXPECT_EQ(view, pointer.front().view);
  EXPECT_EQ(CPoint(-1, -1), pointer.back().point);

  // The value picker, unless it is a replay.
  grid.SetValuePickerPoint(view, CPoint(11, 12), 0);
  grid.SetValuePickerPoint(view, CPoint(13, 14), 1);
  auto value = link.Take("value");
  ASSERT_EQ(1u, value.size());
  EXPECT_EQ(CPoint(11, 12), value[0].point);

  // Paging tells the new start index.
  view->SetFocus();
  ui::test::Wheel(view->m_hWnd, POINT{50, 50}, -120);
  auto position = link.Take("position");
  ASSERT_EQ(1u, position.size());
  EXPECT_EQ(1, position[0].value);

  // A finished overlay is sent; clearing tells each view that it cleared (the related one too).
  grid.SetMouseFunction(1, IAT_Overlay);
  grid.SetOverLayShape(4);
  ui::test::ResetInput();
  ui::test::MouseDown(view->m_hWnd, POINT{20, 50});
  ui::test::MouseMove(view->m_hWnd, POINT{120, 60});
  ui::test::MouseUp(view->m_hWnd, POINT{120, 60});
  grid.DoExecOperationFunction(IAT_ClearOverlay, "", 0);
  auto overlays = link.Take("overlay");
  ASSERT_EQ(3u, overlays.size());
  EXPECT_EQ(OVERLAY_LINE, overlays[0].value);
  EXPECT_EQ(view, overlays[0].view);
  EXPECT_EQ(-1, overlays[1].value);
  EXPECT_EQ(view, overlays[1].view);
  EXPECT_EQ(-1, overlays[2].value);
  EXPECT_EQ(grid.GetShowViewerByIndex(0), overlays[2].view);
}

TEST_F(TeachingLinkTest, OtherFramesReportNothing) {
  GridWindow window(400, 200, "STANDARD\\2,1");
  Show(window);
  COptic* view = window.grid.GetShowViewerByIndex(0);
  EXPECT_NE(0ul, view->GetResetMask());
  window.grid.DoSetViewActive(view);
  window.grid.DoExecOperationFunction(IAT_Flip, "", 0);
  ui::test::MouseMove(view->m_hWnd, POINT{30, 40});
  window.grid.SetValuePickerPoint(view, CPoint(11, 12), 0);
  view->SetFocus();
  ui::test::Wheel(view->m_hWnd, POINT{50, 50}, -120);
  ui::test::Click(view->m_hWnd, POINT{50, 50});
  EXPECT_TRUE(link.calls.empty());
  // Big mode runs outside a panel: the enlarged view covers the other one.
  window.grid.DoExecOperationFunction(IAT_BigMode, "", 0);
  EXPECT_FALSE(window.grid.GetShowViewerByIndex(1)->IsWindowVisible());
}

TEST_F(TeachingLinkTest, MirroredFrameHandsImagesToThePanel) {
  GridWindow window(400, 200, "STANDARD\\2,1");
  link.mirrored = &window;
  // As the frame side says: comparison requests are ignored while a panel mirrors the frame.
  COpticFrame::SetTeachingPanelProbe([](CWnd*) { return 1; });
  COptic::SetShowMTAdd(1);
  Show(window);
  COptic* view = window.grid.GetShowViewerByIndex(0);
  view->CaluOpRect();
  CPoint addBox = view->GetOpRect(kAreaTopRight).CenterPoint();
  const struct {
    POINT at;
    bool shift;
    size_t added;
  } cases[] = {
      {POINT{60, 100}, false, 0},            // a plain click in the image
      {POINT{addBox.x, addBox.y}, false, 1},  // the add box
      {POINT{60, 100}, true, 1},             // Shift anywhere
      {POINT{addBox.x, addBox.y}, true, 1},   // Shift in the add box: once
  };
  for (const auto& c : cases) {
    link.calls.clear();
    ui::test::ResetInput();
    {
      std::unique_ptr<HeldKeys> shift(c.shift ? new HeldKeys({VK_SHIFT}) : nullptr);
      ui::test::Click(view->m_hWnd, c.at);
    }
    auto added = link.Take("add");
    ASSERT_EQ(c.added, added.size()) << c.at.x << "," << c.at.y << " shift " << c.shift;
    if (c.added) EXPECT_EQ(view, added[0].view);
    // The frame is no panel frame: nothing of it is mirrored.
    EXPECT_TRUE(link.Take("op").empty());
  }
  // A right press in the add box hands the image too; double clicks add nothing more.
  link.calls.clear();
  ui::test::ResetInput();
  ui::test::Click(view->m_hWnd, POINT{addBox.x, addBox.y}, ui::test::kRight);
  EXPECT_EQ(1u, link.Take("add").size());
  COpticFrame::SetTeachingPanelProbe(nullptr);
  EXPECT_EQ(0, data.manager.GetStudyCompare()->GetSeriesCount());
}

}  // namespace
