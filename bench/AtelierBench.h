// The template the editor's benchmarks work on, and its items by index.
#pragma once

#include <AtelierDlg.h>
#include <report/ReportItem.h>

namespace bench {

// `count` items in rows of 4, 25 rows on each page of as many pages as they need: labels, or
// labels and edit boxes in turn when `withEdits`; the first ones show on the canvas.
inline void FillTemplate(CDesignReportCtrl& canvas, int count, bool withEdits) {
  canvas.ModifyPaper(canvas.m_rcMargin, canvas.m_rcPaper, (count + 99) / 100, canvas.m_crPaper,
                     canvas.m_crDesk);
  for (int i = 0; i < count; ++i) {
    auto* item = new CReportItem;
    item->m_strName.Format("item%d", i);
    item->m_nType = withEdits && i % 2 ? itEdit : itLabel;
    const int onPage = i % 100;
    item->m_rcPos = CRect(40 + (onPage % 4) * 180, 40 + (onPage / 4) * 40, 200 + (onPage % 4) * 180,
                          70 + (onPage / 4) * 40);
    item->m_nPageIndex = 1 + i / 100;
    item->m_strText.Format("第%d项", i);
    canvas.AddItem(item, 1);
  }
}

inline CReportItem* ItemAt(CReportCtrl& canvas, int index) {
  CReportItem* item = nullptr;
  canvas.GetItemByIndex(index, item);
  return item;
}

}  // namespace bench
