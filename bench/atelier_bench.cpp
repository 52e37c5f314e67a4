// The template editor on a 500-item template: a click on an item until its sheet is painted,
// beside the same click on a canvas of its own with the same items (the canvas's own focus
// change, painted), goal 2 times; and "左对齐" on 500 selected items, beside 500 direct
// ModifyItem calls that put the same rectangles in place, goal 1.2 times. Both in the same run.
//
// ATELIER_BENCH_ROUNDS (100) changes the number of clicks and alignments measured.
#include <AtelierDlg.h>

#include <report/ReportItemKinds.h>
#include <ui/Ui.h>
#include <ui/UiTest.h>

#include <cstdio>
#include <vector>

#include "AtelierBench.h"
#include "BenchSupport.h"

namespace {

const int kItems = 500;

void Paint(CWnd& w) {
  ::RedrawWindow(w.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

// A click on the item's window as a person makes it, and what it leaves to paint painted.
void ClickAndPaint(CReportItem* item, CWnd& top) {
  ui::test::Click(item->m_pWnd->m_hWnd, CPoint(4, 4));
  ::UpdateWindow(top.m_hWnd);
  ui::UpdateWindowTree(top.m_hWnd);
}

// The canvas's own host: a window that hears the canvas's notices and does nothing with them.
class QuietHost : public CWnd {};

}  // namespace

int main() {
  const int rounds = bench::EnvInt("ATELIER_BENCH_ROUNDS", 100);
  InstallReportItemKinds();
  // Room for the two windows side by side: a click goes to the window under its point.
  ui::SetScreenSize(4000, 2000);

  // ---- the editor ----
  CAtelierDlg dlg;
  dlg.Create(IDD_ATELIER_DIALOG, nullptr);
  dlg.ShowWindow(SW_SHOW);
  CDesignReportCtrl& canvas = dlg.m_wndReport;
  bench::FillTemplate(canvas, kItems, true);
  Paint(dlg);

  // ---- the reference: the same canvas alone, in design mode, the same size ----
  CRect place;
  canvas.GetWindowRect(&place);
  QuietHost host;
  host.CreateEx(0, AfxRegisterWndClass(0), "reference", WS_POPUP | WS_VISIBLE,
                CRect(2000, 0, 2000 + place.Width() + 20, place.Height() + 20), nullptr, 0);
  CDesignReportCtrl alone;
  alone.Create(nullptr, "ReportCtrl", WS_CHILD | WS_VISIBLE | WS_BORDER,
               CRect(10, 10, 10 + place.Width(), 10 + place.Height()), &host, IDC_REPORTCTRL);
  alone.SetDesign(1);
  bench::FillTemplate(alone, kItems, true);
  Paint(host);

  // A click alternates between two items of the first row.
  std::vector<double> editorMs, canvasMs;
  for (int round = 0; round < rounds; ++round) {
    const int index = round % 2 ? 2 : 1;
    bench::Clock::time_point start = bench::Clock::now();
    ClickAndPaint(bench::ItemAt(canvas, index), dlg);
    editorMs.push_back(bench::MsSince(start));
    start = bench::Clock::now();
    ClickAndPaint(bench::ItemAt(alone, index), host);
    canvasMs.push_back(bench::MsSince(start));
  }
  const double editorClick = bench::Median(editorMs), canvasClick = bench::Median(canvasMs);
  printf("a click on an item of a %d-item template, %d rounds\n", kItems, rounds);
  printf("  editor: marked, the sheet rebuilt and painted: median %.3f ms (%d rows in the sheet)\n",
         editorClick,
         dlg.m_wndPropList.GetProperty(0) ? dlg.m_wndPropList.GetProperty(0)->GetSubItemsCount() : 0);
  printf("  canvas alone: its focus change painted:      median %.3f ms\n", canvasClick);
  printf("  editor / canvas: %.2f (goal 2): %s\n", editorClick / canvasClick,
         editorClick <= 2 * canvasClick ? "within" : "over");

  // Where the editor's time goes: the sheet alone rebuilt and painted. The canvas announces the
  // press (focus) and the release of a click, and the editor rebuilds the sheet on each.
  std::vector<double> sheetMs;
  for (int round = 0; round < rounds; ++round) {
    bench::Clock::time_point start = bench::Clock::now();
    dlg.BuildItemProperties(bench::ItemAt(canvas, 1));
    Paint(dlg.m_wndPropList);
    sheetMs.push_back(bench::MsSince(start));
  }
  printf("  of the editor's click: the sheet alone rebuilt and painted: median %.3f ms, twice a click\n",
         bench::Median(sheetMs));

  // ---- "左对齐" on 500 selected items ----
  // The reference item (focused) moves between two lefts, so that every round moves them all.
  CReportItem* reference = bench::ItemAt(canvas, 0);
  ClickAndPaint(reference, dlg);
  dlg.m_arrSelItems.RemoveAll();
  for (int i = 0; i < kItems; ++i) dlg.m_arrSelItems.Add(bench::ItemAt(canvas, i)->m_nCtrlID);
  CReportItem* aloneReference = bench::ItemAt(alone, 0);
  std::vector<double> alignMs, directMs;
  for (int round = 0; round < rounds; ++round) {
    const int left = round % 2 ? 60 : 40;
    reference->m_rcPos.OffsetRect(left - reference->m_rcPos.left, 0);
    canvas.ModifyItem(reference, (int)reference->m_nCtrlID);
    bench::Clock::time_point start = bench::Clock::now();
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_ALIGN_LEFT, BN_CLICKED), 0);
    alignMs.push_back(bench::MsSince(start));

    aloneReference->m_rcPos.OffsetRect(left - aloneReference->m_rcPos.left, 0);
    start = bench::Clock::now();
    for (int i = 0; i < kItems; ++i) {
      CReportItem* item = bench::ItemAt(alone, i);
      item->m_rcPos.OffsetRect(aloneReference->m_rcPos.left - item->m_rcPos.left, 0);
      alone.ModifyItem(item, (int)item->m_nCtrlID);
    }
    directMs.push_back(bench::MsSince(start));
  }
  const double align = bench::Median(alignMs), direct = bench::Median(directMs);
  printf("left alignment of %d selected items, %d rounds\n", kItems, rounds);
  printf("  editor, the align-left button:  median %.3f ms\n", align);
  printf("  %d direct ModifyItem calls:    median %.3f ms (the same rectangles)\n", kItems, direct);
  printf("  editor / direct: %.2f (goal 1.2): %s\n", align / direct,
         align <= 1.2 * direct ? "within" : "over");

  alone.DestroyWindow();
  host.DestroyWindow();
  dlg.DestroyWindow();
  return 0;
}
