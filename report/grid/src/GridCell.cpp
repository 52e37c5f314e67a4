// CGridCell: the grid's default cell.
#include <grid/GridCell.h>

#include <grid/GridCellEditor.h>
#include <grid/GridCtrl.h>

#include <controls/ControlDefs.h>

// Holds a cell's own text, name, colours, font and margin and runs its in-place editing. Edit
// creates a CGridCellEditor window and keeps it in m_pEditWnd, EndEdit passes a request to close
// on to that window, and OnEndEdit clears the editing state. Copying goes through the base class
// first and then takes over the fields that CGridCell adds.
IMPLEMENT_DYNCREATE(CGridCell, CGridCellBase)

CGridCell::CGridCell() : m_lfFont{} { CGridCell::Reset(); }

CGridCell::~CGridCell() = default;

// Leaves m_lfFont as it is; the constructor zeroes the font before it calls this.
void CGridCell::Reset() {
  CGridCellBase::Reset();
  m_strName.Empty();
  m_nFormat = DT_END_ELLIPSIS | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER;
  m_strText.Empty();
  m_strTextDefault.Empty();
  m_nImage = -1;
  m_crBkClr = CLR_DEFAULT;
  m_crFgClr = CLR_DEFAULT;
  m_lParam = 0;
  m_nMargin = 3;
  m_bEditing = FALSE;
  m_pGrid = nullptr;
  m_pEditWnd = nullptr;
}

// Needs the grid, because the name is looked up there first: FALSE without a grid or when a cell
// already answers to the name.
BOOL CGridCell::SetName(LPCTSTR szName) {
  if (!m_pGrid) return FALSE;
  if (m_pGrid->GetCell(szName, nullptr, nullptr)) return FALSE;
  m_strName = szName;
  return TRUE;
}

void CGridCell::SetFont(const LOGFONT* plf) {
  if (plf) m_lfFont = *plf;
}

CGridCellBase& CGridCell::operator=(const CGridCellBase& src) {
  if (&src == this) return *this;
  CGridCellBase::operator=(src);
  // The base has copied what its accessors reach; a source that is a CGridCell also hands over its
  // name, default text and editing state.
  if (const CGridCell* cell =
          src.IsKindOf(RUNTIME_CLASS(CGridCell)) ? static_cast<const CGridCell*>(&src) : nullptr) {
    m_strName = cell->m_strName;
    m_nFormat = cell->m_nFormat;
    m_strText = cell->m_strText;
    m_strTextDefault = cell->m_strTextDefault;
    m_nImage = cell->m_nImage;
    m_crBkClr = cell->m_crBkClr;
    m_crFgClr = cell->m_crFgClr;
    m_lParam = cell->m_lParam;
    m_lfFont = cell->m_lfFont;
    m_nMargin = cell->m_nMargin;
    m_bEditing = cell->m_bEditing;
    m_pGrid = cell->m_pGrid;
    m_pEditWnd = cell->m_pEditWnd;
  }
  return *this;
}

CGridCell& CGridCell::operator=(const CGridCell& src) {
  operator=(static_cast<const CGridCellBase&>(src));
  return *this;
}

void CGridCell::OnEndEdit() {
  m_bEditing = FALSE;
  m_pEditWnd = nullptr;
}

BOOL CGridCell::Edit(int nRow, int nCol, CRect rect, CPoint /*point*/, UINT nID, UINT nChar) {
  DWORD dwStyle = ES_LEFT;
  if (m_nFormat & DT_RIGHT)
    dwStyle = ES_RIGHT;
  else if (m_nFormat & DT_CENTER)
    dwStyle = ES_CENTER;
  // A cell whose format lacks DT_SINGLELINE gets a multi-line editor.
  if (!(m_nFormat & DT_SINGLELINE)) dwStyle |= ES_MULTILINE;

  m_bEditing = TRUE;
  CRect rcSpan;
  // A merged cell is edited over its whole span; when the span has no rectangle, the caller's rect
  // stays.
  if ((GetRowSpan() > 1 || GetColSpan() > 1) && m_pGrid &&
      m_pGrid->GetCellRectSpan(nRow, nCol, GetRowSpan(), GetColSpan(), &rcSpan))
    rect = rcSpan;

  CGridCellEditor* pEditor = new CGridCellEditor(m_pGrid, rect, dwStyle, nID, nRow, nCol, GetText(), nChar);
  if (!pEditor->GetSafeHwnd()) {
    // Without a window nothing would ever delete it.
    delete pEditor;
    m_bEditing = FALSE;
    return FALSE;
  }
  m_pEditWnd = pEditor;
  return TRUE;
}

void CGridCell::EndEdit() {
  // The cast relies on Edit storing a CGridCellEditor here. The pointer is not cleared at this
  // point; OnEndEdit does that.
  if (m_pEditWnd) static_cast<CGridCellEditor*>(m_pEditWnd)->EndEdit();
}
