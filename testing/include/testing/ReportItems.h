// Report items built in code, as the report library's tests and benchmarks place them. Header
// only: the programs that include it link the report library.
#pragma once

#include <report/ReportCtrl.h>

namespace suitetest {

// A new item named `name` of `type` at rc on page `page` (from 1), holding `text`; the canvas
// that takes it owns it.
inline CReportItem* NewReportItem(const char* name, ItemType type, CRect rc, int page = 1,
                                  const CString& text = CString()) {
  auto* item = new CReportItem;
  item->m_strName = name;
  item->m_nType = type;
  item->m_rcPos = rc;
  item->m_nPageIndex = page;
  item->m_strText = text;
  return item;
}

}  // namespace suitetest
