// Helpers of the grid tests: a parent window that records the grid's notifications, and texts
// that tell cells apart.
#pragma once

#include <grid/GridCtrl.h>

#include <base/Clock.h>

#include <gdi/Fonts.h>
#include <gtest/gtest.h>
#include <controls/ControlDefs.h>
#include <ui/UiTest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace gridtest {

struct Notification {
  UINT code;
  int row, col;
  UINT_PTR id;
};

// Stands in for the window that holds the grid.
class HostWnd : public CWnd {
 public:
  std::vector<Notification> notes;
  // WM_COMMAND as (wParam, lParam).
  std::vector<std::pair<WPARAM, LPARAM>> commands;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_NOTIFY && lParam) {
      const GV_NOTIFY* nm = reinterpret_cast<const GV_NOTIFY*>(lParam);
      notes.push_back({nm->hdr.code, nm->iRow, nm->iColumn, nm->hdr.idFrom});
      return 0;
    }
    if (msg == WM_COMMAND) {
      commands.emplace_back(wParam, lParam);
      return 0;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

// "r,c" in every cell.
inline void LabelCells(CGridCtrl& grid) {
  for (int r = 0; r < grid.GetRowCount(); r++)
    for (int c = 0; c < grid.GetColumnCount(); c++)
      grid.SetItemText(r, c, (std::to_string(r) + "," + std::to_string(c)).c_str());
}

// The texts row by row, cells joined by " ", rows by "|".
inline std::string Texts(const CGridCtrl& grid) {
  std::string out;
  for (int r = 0; r < grid.GetRowCount(); r++) {
    if (r) out += "|";
    for (int c = 0; c < grid.GetColumnCount(); c++) {
      if (c) out += " ";
      out += grid.GetItemText(r, c).GetString();
    }
  }
  return out;
}

// Which cells carry a state bit, as a picture: "x" with the bit, "." without, rows by "|".
inline std::string StateMap(const CGridCtrl& grid, UINT bit) {
  std::string out;
  for (int r = 0; r < grid.GetRowCount(); r++) {
    if (r) out += "|";
    for (int c = 0; c < grid.GetColumnCount(); c++) out += (grid.GetItemState(r, c) & bit) ? "x" : ".";
  }
  return out;
}

inline LOGFONT TestFont(int height) {
  LOGFONT lf{};
  lf.lfHeight = height;
  lf.lfWeight = FW_NORMAL;
  strcpy(lf.lfFaceName, gdi::kTestFontFace);
  return lf;
}

// A grid whose protected geometry is open to tests, and which records the vertical scroll codes
// it receives.
class ProbeGrid : public CGridCtrl {
 public:
  using CGridCtrl::CGridCtrl;
  using CGridCtrl::GetCellFromPt;
  using CGridCtrl::GetCellRangeRect;
  using CGridCtrl::GetMouseMode;
  using CGridCtrl::GetTopleftNonFixedCell;
  using CGridCtrl::GetUnobstructedNonFixedCellRange;
  using CGridCtrl::GetVisibleNonFixedCellRange;
  using CGridCtrl::InvalidateCellRect;
  std::vector<UINT> vscrolls;
  // The key that ended the last edit reported to the grid, -1 before any.
  LPARAM lastEndKey = -1;
  int mouseMoves = 0;
  HWND TipHwnd() const { return m_TitleTip.GetSafeHwnd(); }

 protected:
  void OnMouseMove(UINT flags, CPoint pt) override {
    mouseMoves++;
    CGridCtrl::OnMouseMove(flags, pt);
  }
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr && hdr->code == (UINT)LVN_ENDLABELEDIT)
      lastEndKey = reinterpret_cast<const GV_DISPINFO*>(lParam)->item.lParam;
    return CGridCtrl::OnNotify(wParam, lParam, result);
  }
  void OnVScroll(UINT code, UINT pos, CScrollBar* bar) override {
    vscrolls.push_back(code);
    CGridCtrl::OnVScroll(code, pos, bar);
  }
};

// Every row `height` and every column `width` pixels.
inline void SetUniformSizes(CGridCtrl& grid, int width, int height) {
  for (int r = 0; r < grid.GetRowCount(); r++) grid.SetRowHeight(r, height);
  for (int c = 0; c < grid.GetColumnCount(); c++) grid.SetColumnWidth(c, width);
}

// A ProbeGrid of 5 x 4 cells (one fixed row and column) on a host, made borderless by MakeGrid;
// time is driven, so that clicks far apart in time never make double-clicks.
class ProbeGridOnHost : public ::testing::Test {
 protected:
  // Creates host and grid (control id 77) in `rect` with every cell width x height pixels.
  void MakeGrid(const CRect& rect, int width, int height) {
    ASSERT_TRUE(
        host.CreateEx(0, nullptr, "host", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr));
    ASSERT_TRUE(grid.Create(rect, &host, 77, WS_CHILD | WS_VISIBLE));
    SetUniformSizes(grid, width, height);
    ui::test::ResetInput();
  }
  void TearDown() override {
    grid.DestroyWindow();
    host.DestroyWindow();
    ui::test::ResetInput();
  }
  base::ScopedTestClock clock;
  HostWnd host;
  ProbeGrid grid{5, 4, 1, 1};
};

// A grid on a host window, both destroyed with the fixture.
class GridOnHost : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(
        host.CreateEx(0, nullptr, "host", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr));
  }
  void TearDown() override {
    delete grid;
    grid = nullptr;
    host.DestroyWindow();
    ui::test::ResetModal();
  }
  CGridCtrl* MakeGrid(int rows, int cols, int fixedRows, int fixedCols, UINT id = 1234) {
    grid = new CGridCtrl(rows, cols, fixedRows, fixedCols);
    EXPECT_TRUE(grid->Create(CRect(0, 0, 400, 300), &host, id));
    host.notes.clear();
    return grid;
  }
  HostWnd host;
  CGridCtrl* grid = nullptr;
};

}  // namespace gridtest
