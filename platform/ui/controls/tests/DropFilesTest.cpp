#include "ControlsTestSupport.h"

#include <controls/DropFiles.h>

using namespace controlstest;

namespace {

class DropFilesTest : public ControlsTest {};

// A window that takes dropped files and keeps what each drop held.
class DropTarget : public CWnd {
 public:
  std::vector<std::vector<std::string>> drops;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_DROPFILES) {
      HDROP drop = (HDROP)wParam;
      std::vector<std::string> paths;
      const UINT n = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
      for (UINT i = 0; i < n; ++i) {
        char path[512];
        DragQueryFile(drop, i, path, sizeof path);
        paths.push_back(path);
      }
      drops.push_back(paths);
      DragFinish(drop);
      return 0;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

TEST_F(DropFilesTest, ListHoldsThePathsInOrderAndCutsToTheBuffer) {
  const size_t blocks = base::GlobalBlockCount();
  HDROP drop = ui::MakeDropList({"/data/a.rpt", "/data/报告 b.RPT", ""}, POINT{7, 9});
  ASSERT_TRUE(drop);
  // An empty path ends the list, as the zero byte after the last path does.
  EXPECT_EQ(DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0), 2u);
  EXPECT_EQ(DragQueryFile(drop, 1, nullptr, 0), strlen("/data/报告 b.RPT"));
  char buffer[8];
  EXPECT_EQ(DragQueryFile(drop, 0, buffer, sizeof buffer), 7u);
  EXPECT_STREQ(buffer, "/data/a");
  EXPECT_EQ(DragQueryFile(drop, 2, buffer, sizeof buffer), 0u);
  POINT pt{0, 0};
  EXPECT_TRUE(DragQueryPoint(drop, &pt));
  EXPECT_EQ(pt.x, 7);
  EXPECT_EQ(pt.y, 9);
  DragFinish(drop);
  EXPECT_EQ(base::GlobalBlockCount(), blocks);
}

TEST_F(DropFilesTest, BadBlocksHoldNoPaths) {
  // Too short for the head, and a last path without its zero byte.
  HGLOBAL tiny = GlobalAlloc(GHND, 4);
  EXPECT_EQ(DragQueryFile((HDROP)tiny, 0xFFFFFFFF, nullptr, 0), 0u);
  EXPECT_FALSE(DragQueryPoint((HDROP)tiny, nullptr));
  GlobalFree(tiny);
  HGLOBAL cut = GlobalAlloc(GHND, sizeof(DROPFILES) + 3);
  auto* head = (DROPFILES*)GlobalLock(cut);
  head->pFiles = sizeof(DROPFILES);
  memcpy((char*)head + sizeof(DROPFILES), "abc", 3);
  GlobalUnlock(cut);
  EXPECT_EQ(DragQueryFile((HDROP)cut, 0xFFFFFFFF, nullptr, 0), 0u);
  GlobalFree(cut);
  EXPECT_EQ(DragQueryFile(nullptr, 0xFFFFFFFF, nullptr, 0), 0u);
}

TEST_F(DropFilesTest, OnlyAWindowThatAcceptsFilesGetsTheDrop) {
  DropTarget target;
  ASSERT_TRUE(target.CreateEx(0, nullptr, "target", WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), &host, 1));
  const size_t blocks = base::GlobalBlockCount();
  EXPECT_FALSE(ui::DropFilesOn(target.m_hWnd, {"/x.rpt"}));
  DragAcceptFiles(target.m_hWnd, TRUE);
  EXPECT_TRUE(ui::DropFilesOn(target.m_hWnd, {"/x.rpt", "/y.txt"}));
  ASSERT_EQ(target.drops.size(), 1u);
  EXPECT_EQ(target.drops[0], (std::vector<std::string>{"/x.rpt", "/y.txt"}));
  DragAcceptFiles(target.m_hWnd, FALSE);
  EXPECT_FALSE(ui::DropFilesOn(target.m_hWnd, {"/x.rpt"}));
  EXPECT_EQ(base::GlobalBlockCount(), blocks);
  target.DestroyWindow();
}

}  // namespace
