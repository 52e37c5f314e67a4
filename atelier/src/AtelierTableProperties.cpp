// CAtelierDlg: the groups of a table item, "表格属性" with the settings of its grid window and
// "单元格属性" with the grid's focus cell, and their write-backs straight into the grid and its
// cells (the canvas saves them as the item's grid data).
#include "AtelierDlg.h"
#include "AtelierPropRows.h"

#include <grid/MyGridCtrl.h>
#include <propgrid/CBCGPFontProp.h>

#include <algorithm>

namespace {

const char* const kRowTypeOptions[] = {"", "Header", "Body", "Footer"};
// The order is fixed: CellAlignText and ApplyCellProperty use index 1 for right and 2 for centre,
// and index 0 stands for left.
const char* const kCellAlignOptions[] = {"左对齐", "右对齐", "居中"};

// The format bits have the values of the Win32 DrawText flags DT_CENTER, DT_RIGHT, DT_WORDBREAK,
// DT_SINGLELINE and DT_END_ELLIPSIS. Left has no bit of its own: it is the absence of right and
// centre.
const DWORD kFormatCentre = 0x01, kFormatRight = 0x02, kFormatWordBreak = 0x10, kFormatSingleLine = 0x20,
            kFormatEndEllipsis = 0x8000, kStateReadOnly = 0x08;

// NULL for a null item, another item type, or a window that is missing or not this grid class, so
// callers must test the result.
CMyGridCtrl* GridWindow(const CReportItem* item) {
  return item && item->m_nType == itTable ? dynamic_cast<CMyGridCtrl*>(item->m_pWnd) : nullptr;
}

LOGFONT WindowFont(CWnd* wnd) {
  // Stays all zero when the window reports no font.
  LOGFONT lf{};
  if (HFONT font = (HFONT)wnd->SendMessage(WM_GETFONT, 0, 0)) ::GetObject(font, sizeof lf, &lf);
  return lf;
}

// The focus cell (row, column) when it lies inside the grid and has a cell, else NULL.
CGridCellBase* FocusCell(CMyGridCtrl* grid, CCellID& focus) {
  // The caller's focus is filled in even when NULL is returned, so use it only after testing the
  // cell. In a grid of 5 rows the valid rows are 0 to 4.
  focus = grid->GetFocusCell();
  if (focus.row < 0 || focus.col < 0 || focus.row >= grid->GetRowCount() ||
      focus.col >= grid->GetColumnCount())
    return nullptr;
  return grid->GetCell(focus.row, focus.col);
}

const char* CellAlignText(DWORD format) {
  // Right is tested first and wins if both bits are set. A format of 0x21 has the centre bit and
  // single line, and gives the third option.
  if (format & kFormatRight) return kCellAlignOptions[1];
  if (format & kFormatCentre) return kCellAlignOptions[2];
  return kCellAlignOptions[0];
}

}  // namespace

// ---- building ----

void CAtelierDlg::BuildTableProperties(CReportItem* pItem, int nThirdExpanded) {
  CMyGridCtrl* grid = GridWindow(pItem);
  if (!grid) return;
  LOGFONT gridFont = WindowFont(grid);

  auto* table = new CBCGPProp(CString(kTableGroup));
  table->AddSubItem(TextRow("BindField", grid->GetBindField(), "绑定字段名称"));
  table->AddSubItem(IntegerRow("RowCount", grid->GetRowCount(), "表格行数."));
  table->AddSubItem(IntegerRow("ColumnCount", grid->GetColumnCount(), "表格列数."));
  table->AddSubItem(IntegerRow("FixedRowCount", grid->GetFixedRowCount(), "固定行的数量."));
  table->AddSubItem(IntegerRow("FixedColumnCount", grid->GetFixedColumnCount(), "固定列的数量."));
  table->AddSubItem(IntegerRow("DefaultCellHeight", grid->GetDefCellHeight(), "默认单元格高度."));
  table->AddSubItem(IntegerRow("DefaultCellWidth", grid->GetDefCellWidth(), "默认单元格宽度."));
  table->AddSubItem(BooleanRow("RowResize", grid->GetRowResize(), "是否允许调整行高"));
  table->AddSubItem(BooleanRow("ColumnResize", grid->GetColumnResize(), "是否允许调整列宽"));
  table->AddSubItem(
      IntegerRow("GridLineType", grid->GetGridLines(),
                 "网格线类型：0-不显示网格线;1-显示水平网格线;2-显示垂直网格线;3:显示垂直和水平网格线"));
  table->AddSubItem(new CBCGPFontProp("Font", gridFont, 0x101, "文本字体"));
  table->AddSubItem(ColourRow("TextColor", grid->GetTextColor(), "文本颜色"));
  table->AddSubItem(ColourRow("BgColor", grid->GetTextBkColor(), "背景颜色"));
  table->AddSubItem(
      TextRow("TextChangeColor", grid->GetTCColorText(), "文本变色:\n如：阳性:FF0000;阴性:000000"));
  // A negative state means none is known, and the group keeps its default; 0 collapses it.
  if (nThirdExpanded >= 0) table->Expand(nThirdExpanded);
  m_wndPropList.AddProperty(table, TRUE);

  CCellID focus;
  CGridCellBase* cell = FocusCell(grid, focus);
  // The table group is already in the list by now, so a grid without a usable focus cell still
  // shows its own settings.
  if (!cell) return;
  auto* cellGroup = new CBCGPProp(CString(kCellGroup));
  // The row type is kept in the cell of column 0: with the focus at row 3, column 2 it is read
  // from cell (3, 0), and ApplyCellProperty writes it to the same place.
  if (CGridCellBase* first = grid->GetCell(focus.row, 0))
    cellGroup->AddSubItem(OptionRow("RowType", first->GetRowType(), kRowTypeOptions, 4, "行类型"));
  cellGroup->AddSubItem(IntegerRow("CellHeight", grid->GetRowHeight(focus.row), "行高."));
  cellGroup->AddSubItem(IntegerRow("CellWidth", grid->GetColumnWidth(focus.col), "列宽."));
  // A cell without a font of its own shows the grid's font.
  LOGFONT cellFont = cell->GetFont() ? *cell->GetFont() : gridFont;
  cellGroup->AddSubItem(new CBCGPFontProp("Font", cellFont, 0x101, "文本字体"));
  cellGroup->AddSubItem(ColourRow("TextColor", cell->GetTextClr(), "文本颜色"));
  cellGroup->AddSubItem(ColourRow("BgColor", cell->GetBackClr(), "背景颜色"));
  cellGroup->AddSubItem(TextRow("Name", cell->GetName(), "单元格名称"));
  cellGroup->AddSubItem(TextRow("Text", cell->GetText(), "文本内容"));
  cellGroup->AddSubItem(
      OptionRow("Align", CellAlignText(cell->GetFormat()), kCellAlignOptions, 3, "对齐方式"));
  cellGroup->AddSubItem(BooleanRow("SingleLine", (cell->GetFormat() & kFormatSingleLine) != 0, "单行显示"));
  cellGroup->AddSubItem(BooleanRow("ReadOnly", (cell->GetState() & kStateReadOnly) != 0, "是否只读"));
  cellGroup->AddSubItem(TextRow("Formula", cell->GetFormula(), "计算公式:\n如：([CellName1]+[CellName2])/2"));
  cellGroup->AddSubItem(
      TextRow("ResultFormat", cell->GetResultFormat(), "计算结果数字显示格式:\n如：%d或%.2f"));
  m_wndPropList.AddProperty(cellGroup, TRUE);
}

// ---- the write-backs ----

BOOL CAtelierDlg::ApplyTableProperty(CBCGPProp* pProp, CReportItem* pItem) {
  CMyGridCtrl* grid = GridWindow(pItem);
  if (!grid) return FALSE;
  const CString name = LowerName(pProp);
  const COleVariant& value = pProp->GetValue();
  // Used by the numeric and colour branches only; the text branches go through TextOfValue and the
  // switches through BooleanOfValue.
  const int n = IntegerOfValue(value);
  // A count the grid could not load again is refused; the row shows what the grid keeps.
  const auto count = [&](int rows, int cols, BOOL (CGridCtrl::*set)(int), int (CGridCtrl::*get)() const) {
    // rows and cols are the size the grid would have after the change, tested before the setter
    // runs. In a grid of 10 rows and 4 columns a RowCount of 50 is tested as 50 by 4. set and get
    // must belong to the same count.
    if (CMyGridCtrl::FitsLoadLimit(rows, cols)) {
      (grid->*set)(n);
    } else {
      CString message;
      message.Format("表格的单元格数不能超过%lld个", CMyGridCtrl::kMaxCells);
      MessageBox(message);
    }
    // Reads the count back after success and refusal alike, so the row never keeps a number the
    // grid did not take.
    pProp->SetValue(COleVariant((long)(grid->*get)()));
  };
  const int rows = grid->GetRowCount(), cols = grid->GetColumnCount();

  if (name == "bindfield") {
    // The binding is held by both the item and its grid, and both are set so that they agree.
    pItem->m_strBindField = TextOfValue(value);
    grid->SetBindField(pItem->m_strBindField);
  } else if (name == "rowcount") {
    // The larger of the column count and the fixed column count is what the new rows are
    // multiplied by.
    count(n, std::max(cols, grid->GetFixedColumnCount()), &CGridCtrl::SetRowCount, &CGridCtrl::GetRowCount);
  } else if (name == "columncount") {
    count(std::max(rows, grid->GetFixedRowCount()), n, &CGridCtrl::SetColumnCount,
          &CGridCtrl::GetColumnCount);
  } else if (name == "fixedrowcount") {
    // More fixed rows than rows grow the grid.
    count(std::max(rows, n), cols, &CGridCtrl::SetFixedRowCount, &CGridCtrl::GetFixedRowCount);
  } else if (name == "fixedcolumncount") {
    // Fixed columns are tested like fixed rows: with 4 columns, asking for 6 fixed ones is tested
    // as 6 columns wide.
    count(rows, std::max(cols, n), &CGridCtrl::SetFixedColumnCount, &CGridCtrl::GetFixedColumnCount);
  } else if (name == "defaultcellheight") {
    grid->SetDefCellHeight(n);
  } else if (name == "defaultcellwidth") {
    grid->SetDefCellWidth(n);
  } else if (name == "rowresize") {
    grid->SetRowResize(BooleanOfValue(value));
  } else if (name == "columnresize") {
    grid->SetColumnResize(BooleanOfValue(value));
  } else if (name == "gridlinetype") {
    grid->SetGridLines(n);
  } else if (name == "font") {
    // The font comes from the row object, not from its variant value; a row of another class
    // changes nothing.
    if (auto* row = dynamic_cast<CBCGPFontProp*>(pProp)) grid->SetFont(row->GetLogFont());
  } else if (name == "textcolor") {
    grid->SetTextColor((COLORREF)n);
  } else if (name == "bgcolor") {
    grid->SetTextBkColor((COLORREF)n);
  } else if (name == "textchangecolor") {
    grid->SetTCColorText(TextOfValue(value));
  }
  grid->Invalidate(TRUE);
  // FALSE in every case: the value went straight into the grid, so no ModifyItem is asked for.
  return FALSE;
}

// Fonts, colours, text, read-only, alignment and single line go to every cell of the selected
// range. Height and width go to its rows or columns. Name, formula and result format go to the
// focus cell alone, and the row type to the focus row.
BOOL CAtelierDlg::ApplyCellProperty(CBCGPProp* pProp, CReportItem* pItem) {
  CMyGridCtrl* grid = GridWindow(pItem);
  if (!grid) return FALSE;
  CCellID focus;
  CGridCellBase* cell = FocusCell(grid, focus);
  if (!cell) return FALSE;
  const CString name = LowerName(pProp);
  const COleVariant& value = pProp->GetValue();
  const int n = IntegerOfValue(value);

  // The selected range when it covers more than one cell; an empty selection is no range.
  const CCellRange range = grid->GetSelectedCellRange();
  // The bounds are inclusive: rows 2 to 4 and columns 1 to 2 make 3 * 2 = 6 cells, while bounds of
  // -1 to -1 count as one cell and so are no range. The cast comes before the product, so the
  // multiplication is done in 64 bits.
  const bool isRange =
      range.GetMaxRow() >= range.GetMinRow() && range.GetMaxCol() >= range.GetMinCol() &&
      (long long)(range.GetMaxRow() - range.GetMinRow() + 1) * (range.GetMaxCol() - range.GetMinCol() + 1) >
          1;
  // Without a range the change goes to the focus cell. With one, the focus cell is changed only if
  // it lies inside.
  const auto forCells = [&](auto&& change) {
    if (!isRange) {
      change(cell);
      return;
    }
    // Positions outside the grid and positions without a cell are skipped, so change always gets a
    // real cell.
    for (int r = range.GetMinRow(); r <= range.GetMaxRow(); ++r)
      for (int c = range.GetMinCol(); c <= range.GetMaxCol(); ++c)
        if (r >= 0 && c >= 0 && r < grid->GetRowCount() && c < grid->GetColumnCount())
          if (CGridCellBase* each = grid->GetCell(r, c)) change(each);
  };

  if (name == "rowtype") {
    if (CGridCellBase* first = grid->GetCell(focus.row, 0)) first->SetRowType(TextOfValue(value));
  } else if (name == "cellheight") {
    if (isRange) {
      for (int r = range.GetMinRow(); r <= range.GetMaxRow(); ++r) grid->SetRowHeight(r, n);
    } else {
      grid->SetRowHeight(focus.row, n);
    }
    // The row shows the height the grid really took, read from the focus row even when a whole
    // range was set.
    pProp->SetValue(COleVariant((long)grid->GetRowHeight(focus.row)));
  } else if (name == "cellwidth") {
    if (isRange) {
      for (int c = range.GetMinCol(); c <= range.GetMaxCol(); ++c) grid->SetColumnWidth(c, n);
    } else {
      grid->SetColumnWidth(focus.col, n);
    }
    // As with the height, the column of the focus cell is the one shown.
    pProp->SetValue(COleVariant((long)grid->GetColumnWidth(focus.col)));
  } else if (name == "font") {
    if (auto* row = dynamic_cast<CBCGPFontProp*>(pProp)) {
      const LOGFONT* lf = row->GetLogFont();
      forCells([&](CGridCellBase* c) { c->SetFont(lf); });
    }
  } else if (name == "textcolor") {
    forCells([&](CGridCellBase* c) { c->SetTextClr((COLORREF)n); });
  } else if (name == "bgcolor") {
    forCells([&](CGridCellBase* c) { c->SetBackClr((COLORREF)n); });
  } else if (name == "name") {
    const CString text = TextOfValue(value);
    const CString warning = CheckItemName(text);
    // An empty warning means the name is acceptable. Otherwise the cell keeps its old name and the
    // grid is not repainted.
    if (!warning.IsEmpty()) {
      MessageBox(warning);
      return FALSE;
    }
    // A name another cell bears is refused: the row then shows nothing.
    if (!cell->SetName(text)) pProp->SetValue(COleVariant(CString()));
  } else if (name == "text") {
    const CString text = TextOfValue(value);
    forCells([&](CGridCellBase* c) { c->SetText(text); });
  } else if (name == "readonly") {
    const bool on = BooleanOfValue(value) != 0;
    forCells([&](CGridCellBase* c) {
      // Only the read-only bit changes; the cell's other state bits are kept.
      c->SetState(on ? c->GetState() | kStateReadOnly : c->GetState() & ~kStateReadOnly);
    });
  } else if (name == "align") {
    const CString text = TextOfValue(value);
    // Any text other than the right and centre options gives 0, which means left.
    const DWORD align = text == kCellAlignOptions[1]   ? kFormatRight
                        : text == kCellAlignOptions[2] ? kFormatCentre
                                                       : 0;
    // Both bits are cleared before one is set. Going from right to centre turns 0x22 into 0x20 and
    // then 0x21; without the clearing it would be 0x23, which CellAlignText reads as right.
    forCells(
        [&](CGridCellBase* c) { c->SetFormat((c->GetFormat() & ~(kFormatRight | kFormatCentre)) | align); });
  } else if (name == "singleline") {
    const bool on = BooleanOfValue(value) != 0;
    // Single line with an ellipsis and word wrap exclude each other, so they are switched
    // together. Turning it on takes 0x12 to 0x8022, and turning it off takes 0x8022 back to 0x12;
    // the alignment bit 0x02 survives both ways.
    forCells([&](CGridCellBase* c) {
      const DWORD format = c->GetFormat();
      c->SetFormat(on ? (format | kFormatSingleLine | kFormatEndEllipsis) & ~kFormatWordBreak
                      : (format & ~(kFormatSingleLine | kFormatEndEllipsis)) | kFormatWordBreak);
    });
  } else if (name == "formula") {
    cell->SetFormula(TextOfValue(value));
  } else if (name == "resultformat") {
    cell->SetResultFormat(TextOfValue(value));
  }
  // One repaint after whichever branch ran, since a cell change may touch many cells.
  grid->Invalidate(TRUE);
  return FALSE;
}
