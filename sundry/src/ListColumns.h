// The columns of the selector's report-view lists, which all show grid lines and select whole rows.
#pragma once

#include <controls/CListCtrl.h>

#include <initializer_list>

struct ListColumn {
  const char* heading;
  int width;  // pixels; 0 hides the column
  int format = LVCFMT_LEFT;
};

// Adds the columns in order and the grid lines and whole-row selection.
inline void SetUpListColumns(CListCtrl& list, std::initializer_list<ListColumn> columns) {
  int index = 0;
  for (const ListColumn& column : columns)
    list.InsertColumn(index++, column.heading, column.format, column.width);
  list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
}
