// The template editor's property list on many items at once, each beside the work it stands
// for in the same run:
//   "Left" committed for 200 selected items, beside 200 direct ModifyItem calls on a canvas of
//   its own that put the same rectangles in place (goal 1.2 times);
//   "BgColor" committed for a 50 x 50 cell range of a table, painted, beside the same 2,500
//   SetBackClr calls on the grid and one repaint (goal 1.2 times).
//
// ATELIER_BENCH_ROUNDS (50) changes the number of edits measured.
#include <AtelierDlg.h>

#include <grid/MyGridCtrl.h>
#include <report/ReportItemKinds.h>
#include <ui/Ui.h>

#include <cstdio>
#include <vector>

#include "AtelierBench.h"
#include "BenchSupport.h"

namespace {

// The progress line printed after the first measurement reads item 150, so this count has to stay
// above 150.
const int kItems = 200;
const int kCells = 50;

// Searches two levels only: the list's top-level groups, then the rows directly under a group
// whose name matches. A matching group without the row does not end the search, and nullptr comes
// back when no group holds it. Both callers look their row up after BuildItemProperties has filled
// the list for the item in question.
CBCGPProp* RowOf(CAtelierDlg& dlg, const char* group, const char* name) {
  for (int i = 0; i < dlg.m_wndPropList.GetPropertyCount(); ++i) {
    CBCGPProp* g = dlg.m_wndPropList.GetProperty(i);
    if (CString(g->GetName()) != group) continue;
    for (int j = 0; j < g->GetSubItemsCount(); ++j)
      if (CString(g->GetSubItem(j)->GetName()) == name) return g->GetSubItem(j);
  }
  return nullptr;
}

// Stands in for a user's edit. The value goes into the row first because the message carries only
// the row's pointer. SendMessage returns after the dialog has handled it, so a timer around this
// call covers the handler's whole work. The row must not be null.
void Commit(CAtelierDlg& dlg, CBCGPProp* row, const COleVariant& value) {
  row->SetValue(value);
  dlg.SendMessage(WM_ATELIER_PROPCHANGED, (WPARAM)row, (LPARAM)row);
}

}  // namespace

int main() {
  const int rounds = bench::EnvInt("ATELIER_BENCH_ROUNDS", 50);
  InstallReportItemKinds();
  // The reference window spans x 2000 to 3000, beside the editor, so the screen has to be wider
  // than that.
  ui::SetScreenSize(4000, 2000);

  // ---- "Left" on 200 selected items ----
  CAtelierDlg dlg;
  dlg.Create(IDD_ATELIER_DIALOG, nullptr);
  dlg.ShowWindow(SW_SHOW);
  CDesignReportCtrl& canvas = dlg.m_wndReport;
  bench::FillTemplate(canvas, kItems, false);
  CReportItem* current = bench::ItemAt(canvas, 0);
  // The current item and the selection are set directly in the dialog's members, with no clicks;
  // item 0 is both the current item and one of the 200 selected.
  dlg.m_nCurItemId = (int)current->m_nCtrlID;
  dlg.BuildItemProperties(current);
  for (int i = 0; i < kItems; ++i) dlg.m_arrSelItems.Add(bench::ItemAt(canvas, i)->m_nCtrlID);
  CBCGPProp* left = RowOf(dlg, "基本属性", "Left");

  CWnd host;
  host.CreateEx(0, AfxRegisterWndClass(0), "reference", WS_POPUP | WS_VISIBLE, CRect(2000, 0, 3000, 900),
                nullptr, 0);
  CDesignReportCtrl alone;
  alone.Create(nullptr, "ReportCtrl", WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, 10, 990, 890), &host,
               IDC_REPORTCTRL);
  alone.SetDesign(1);
  bench::FillTemplate(alone, kItems, false);

  std::vector<double> editorMs, directMs;
  for (int round = 0; round < rounds; ++round) {
    // Alternating targets make each round after the first a real move: round 0 puts the items at
    // 100, round 1 at 120, round 2 back at 100.
    const int x = round % 2 ? 120 : 100;
    bench::Clock::time_point start = bench::Clock::now();
    Commit(dlg, left, COleVariant((long)x));
    editorMs.push_back(bench::MsSince(start));

    start = bench::Clock::now();
    for (int i = 0; i < kItems; ++i) {
      CReportItem* item = bench::ItemAt(alone, i);
      // Shifts the whole rectangle, so the width stays: with left at 100 and x at 120, both left
      // and right move by 20.
      item->m_rcPos.OffsetRect(x - item->m_rcPos.left, 0);
      alone.ModifyItem(item, (int)item->m_nCtrlID);
    }
    directMs.push_back(bench::MsSince(start));
  }
  const double editor = bench::Median(editorMs), direct = bench::Median(directMs);
  printf("\"Left\" on %d selected items, %d rounds\n", kItems, rounds);
  // Item 150 is not the current item, so its left shows whether the commit reached the rest of the
  // selection. With the default 50 rounds the last one is odd and its target is 120.
  printf("  editor, the row committed:      median %.3f ms (left now %d)\n", editor,
         (int)bench::ItemAt(canvas, 150)->m_rcPos.left);
  printf("  %d direct ModifyItem calls:    median %.3f ms (the same rectangles)\n", kItems, direct);
  printf("  editor / direct: %.2f (goal 1.2): %s\n", editor / direct,
         editor <= 1.2 * direct ? "within" : "over");

  // ---- "BgColor" on a 50 x 50 cell range ----
  dlg.m_arrSelItems.RemoveAll();
  auto* tableItem = new CReportItem;
  tableItem->m_strName = "exam.table";
  tableItem->m_nType = itTable;
  tableItem->m_rcPos = CRect(40, 40, 740, 1000);
  canvas.AddItem(tableItem, 1);
  // The window is read only after AddItem. The cast gives null both for a missing window and for
  // one of another class, and either ends the run with 1.
  auto* grid = dynamic_cast<CMyGridCtrl*>(tableItem->m_pWnd);
  if (!grid) {
    printf("the table has no grid window\n");
    return 1;
  }
  grid->SetRowCount(kCells);
  grid->SetColumnCount(kCells);
  grid->SetFocusCell(0, 0);
  // The range's ends are inclusive: 0 to 49 each way covers the 2,500 cells that the direct loop
  // also visits.
  grid->SetSelectedRange(0, 0, kCells - 1, kCells - 1);
  dlg.m_nCurItemId = (int)tableItem->m_nCtrlID;
  dlg.BuildItemProperties(tableItem);
  CBCGPProp* bgColor = RowOf(dlg, "单元格属性", "BgColor");
  if (!bgColor) {
    printf("the cell group has no BgColor row\n");
    return 1;
  }
  std::vector<double> cellEditorMs, cellDirectMs;
  for (int round = 0; round < rounds; ++round) {
    // Both sides write to the same grid. Changing the colour each round means the editor's commit
    // finds cells still holding the previous round's colour.
    const COLORREF colour = round % 2 ? RGB(250, 180, 40) : RGB(40, 180, 250);
    bench::Clock::time_point start = bench::Clock::now();
    Commit(dlg, bgColor, COleVariant((long)colour));
    ::UpdateWindow(grid->m_hWnd);
    // Taken after UpdateWindow, which paints a pending update region at once, so painting counts
    // in the editor's time as it does in the direct one.
    cellEditorMs.push_back(bench::MsSince(start));

    start = bench::Clock::now();
    for (int r = 0; r < kCells; ++r)
      for (int c = 0; c < kCells; ++c) grid->GetCell(r, c)->SetBackClr(colour);
    // One invalidation after the loop gives the UpdateWindow below a region to paint, so the 2,500
    // calls share a single repaint.
    grid->Invalidate(TRUE);
    ::UpdateWindow(grid->m_hWnd);
    cellDirectMs.push_back(bench::MsSince(start));
  }
  const double cellEditor = bench::Median(cellEditorMs), cellDirect = bench::Median(cellDirectMs);
  printf("\"BgColor\" on a %d x %d cell range, %d rounds\n", kCells, kCells, rounds);
  printf("  editor, the row committed and painted: median %.3f ms\n", cellEditor);
  printf("  %d SetBackClr calls and one repaint:  median %.3f ms\n", kCells * kCells, cellDirect);
  printf("  editor / direct: %.2f (goal 1.2): %s\n", cellEditor / cellDirect,
         cellEditor <= 1.2 * cellDirect ? "within" : "over");

  // The canvas goes before the host window that is its parent.
  alone.DestroyWindow();
  host.DestroyWindow();
  dlg.DestroyWindow();
  // A ratio over its goal is only printed; the exit code is 1 just for a missing grid window or
  // BgColor row.
  return 0;
}
