// CMyGridCtrl: cell formulas (CCellCaclu) and colour rules and markup.
#include <grid/MyGridCtrl.h>

#include <lemcalcu/LemCalcu.h>
#include <lemcalcu/PrintfFormat.h>

#include <vector>

namespace {

// The grid position of a cell; false when the grid no longer holds it.
bool FindCell(const CGridCtrl& grid, const CGridCellBase* pCell, int& row, int& col) {
  for (row = 0; row < grid.GetRowCount(); ++row)
    for (col = 0; col < grid.GetColumnCount(); ++col)
      if (grid.GetCell(row, col) == pCell) return true;
  return false;
}

// A colour of "[BG=...]" / "[TC=...]" markup, read as it stands; -1 without the host's reader.
COLORREF MarkupColor(const CString& strValue) {
  const CMyGridHost& host = CMyGridCtrl::GetHost();
  return host.pfnParseColor ? host.pfnParseColor(strValue) : (COLORREF)-1;
}

CString PositionKey(int row, int col) {
  CString key;
  key.Format("(%d,%d)", row, col);
  return key;
}

}  // namespace

// ---- formula records ----

CCellCaclu::CCellCaclu(CMyGridCtrl* pGrid, CGridCellBase* pCell)
    : m_pGrid(pGrid), m_pCell(pCell), m_nStatus(0) {}

int CCellCaclu::ParseFormula() {
  m_strKey.Empty();
  m_arrCells.RemoveAll();
  m_arrNames.RemoveAll();
  // Every resolution starts afresh, so a name that was missing is found once a cell has it.
  m_nStatus = 0;
  if (!m_pGrid) return m_nStatus = -9;
  if (!m_pCell) return m_nStatus = -8;
  CString work = m_pCell->GetFormula();
  if (work.IsEmpty()) return m_nStatus = -7;
  for (;;) {
    const int open = work.Find('[');
    if (open < 0) break;
    const int close = work.Find(']', open);
    if (close < 0 || close == open + 1) break;
    const CString name = work.Mid(open + 1, close - open - 1);
    work.Replace("[" + name + "]", "");
    int row = -1, col = -1;
    CGridCellBase* cell = m_pGrid->GetCellByName(name, &row, &col);
    if (!cell) {
      m_arrCells.RemoveAll();
      m_arrNames.RemoveAll();
      m_strKey.Empty();
      return m_nStatus = -1;
    }
    m_strKey += PositionKey(row, col);
    m_arrCells.Add(cell);
    m_arrNames.Add(name);
  }
  return m_nStatus;
}

BOOL CCellCaclu::Caclu() {
  if (ParseFormula() < 0) return FALSE;
  // One pass over the formula: a referenced cell's text is put in as it stands, never searched
  // for further references.
  const CString formula = m_pCell->GetFormula();
  CString expression;
  for (int i = 0; i < formula.GetLength();) {
    const int close = formula[i] == '[' ? formula.Find(']', i) : -1;
    int found = -1;
    if (close > i + 1) {
      const CString name = formula.Mid(i + 1, close - i - 1);
      for (int k = 0; k < m_arrNames.GetSize() && found < 0; ++k)
        if (m_arrNames[k] == name) found = k;
    }
    if (found < 0) {
      expression += formula[i++];
      continue;
    }
    const CString text = m_arrCells[found]->GetText();
    expression += text.IsEmpty() ? CString("0") : text;
    i = close + 1;
  }
  CLemCalcu calculator;
  int error = 0;
  const double value = calculator.CalcuExpression(expression, &error);
  CString result;
  if (!error) {
    // The result format comes from the template: only a format for one double is used.
    CString format = m_pCell->GetResultFormat();
    if (!folio::IsSafeFormat(format, folio::FormatArg::Double, 1, 1)) format = "%f";
    result.Format(format, value);
  }
  m_pCell->SetText(result);
  return TRUE;
}

void CMyGridCtrl::AddCellCaclu(CGridCellBase* pCell) {
  if (!pCell || !*pCell->GetFormula()) return;
  m_arrCaclu.Add(new CCellCaclu(this, pCell));
}

void CMyGridCtrl::RemoveAllCaclu() {
  for (INT_PTR i = 0; i < m_arrCaclu.GetSize(); ++i) delete m_arrCaclu[i];
  m_arrCaclu.RemoveAll();
}

void CMyGridCtrl::DoParseFormula() {
  for (INT_PTR i = 0; i < m_arrCaclu.GetSize(); ++i) m_arrCaclu[i]->ParseFormula();
}

void CMyGridCtrl::DoCaclu(int nRow, int nCol) {
  // The edited cell first; then, pass by pass, the formula cells whose result changed, so that a
  // formula on results is brought up to date too. A cycle of formulas stops after one pass per
  // record.
  std::vector<CString> changed{PositionKey(nRow, nCol)};
  BOOL any = FALSE;
  const INT_PTR count = m_arrCaclu.GetSize();
  for (INT_PTR pass = 0; pass <= count && !changed.empty(); ++pass) {
    std::vector<CString> next;
    for (INT_PTR i = 0; i < count; ++i) {
      CCellCaclu* record = m_arrCaclu[i];
      bool hit = pass == 0 && record->m_strKey.IsEmpty();
      for (size_t k = 0; k < changed.size() && !hit; ++k) hit = record->m_strKey.Find(changed[k]) >= 0;
      if (!hit) continue;
      const CString before = record->m_pCell ? CString(record->m_pCell->GetText()) : CString();
      if (!record->Caclu()) continue;
      any = TRUE;
      int row = 0, col = 0;
      if (before != record->m_pCell->GetText() && FindCell(*this, record->m_pCell, row, col))
        next.push_back(PositionKey(row, col));
    }
    changed.swap(next);
  }
  if (any) Refresh();
}

void CMyGridCtrl::OnEndEditCell(int nRow, int nCol, CString str) {
  CGridCtrl::OnEndEditCell(nRow, nCol, str);
  if (m_bDesign) return;
  DoCaclu(nRow, nCol);
  ChangeCellColor(GetCell(nRow, nCol), nullptr);
}

// ---- colour rules and markup ----

void CMyGridCtrl::RemoveTCColor() { m_arrTCColor.RemoveAll(); }

void CMyGridCtrl::DoParseTCColor() {
  RemoveTCColor();
  if (m_strTCColor.IsEmpty()) return;
  int start = 0;
  while (start <= m_strTCColor.GetLength()) {
    int end = m_strTCColor.Find(';', start);
    if (end < 0) end = m_strTCColor.GetLength();
    const CString part = m_strTCColor.Mid(start, end - start);
    start = end + 1;
    const int colon = part.Find(':');
    if (colon <= 0) continue;
    const CString colours = part.Mid(colon + 1);
    // The comma between the two colours, not one inside "(r,g,b)".
    int comma = -1;
    for (int i = 0, depth = 0; i < colours.GetLength() && comma < 0; ++i) {
      if (colours[i] == '(')
        ++depth;
      else if (colours[i] == ')')
        --depth;
      else if (colours[i] == ',' && depth <= 0)
        comma = i;
    }
    CTCColor rule;
    rule.m_strKey = part.Left(colon);
    rule.m_crText = ReadColor(comma < 0 ? colours : colours.Left(comma));
    rule.m_crBack = comma < 0 ? (COLORREF)-1 : ReadColor(colours.Mid(comma + 1));
    m_arrTCColor.Add(rule);
  }
}

BOOL CMyGridCtrl::FindKey(const CString& strText, const CString& strKey, CString& strMarkup,
                          CString& strValue) {
  strMarkup.Empty();
  strValue.Empty();
  const CString open = "[" + strKey + "=";
  const int at = strText.Find(open);
  if (at < 0) return FALSE;
  const int close = strText.Find(']', at + open.GetLength());
  if (close < 0) return FALSE;
  strMarkup = strText.Mid(at, close - at + 1);
  strValue = strText.Mid(at + open.GetLength(), close - at - open.GetLength());
  return TRUE;
}

BOOL CMyGridCtrl::FindTCColor(CString& strText, CTCColor& color) {
  color.m_crText = color.m_crBack = (COLORREF)-1;
  CString markup, value;
  BOOL found = FALSE;
  if (FindKey(strText, "BG", markup, value)) {
    strText.Replace(markup, "");
    color.m_crBack = MarkupColor(value);
    found = TRUE;
  }
  if (FindKey(strText, "TC", markup, value)) {
    strText.Replace(markup, "");
    color.m_crText = MarkupColor(value);
    found = TRUE;
  }
  return found;
}

BOOL CMyGridCtrl::GetTCColor(const CString& strKey, CTCColor& color) const {
  for (INT_PTR i = 0; i < m_arrTCColor.GetSize(); ++i) {
    if (m_arrTCColor[i].m_strKey != strKey) continue;
    color = m_arrTCColor[i];
    return TRUE;
  }
  return FALSE;
}

BOOL CMyGridCtrl::ChangeCellColor(CGridCellBase* pCell, const CTCColor* pColor) {
  if (!pCell) return FALSE;
  // Colours a rule set before go back to black on white.
  const int self = pCell->GetSelfColor();
  if (self & 1) pCell->SetTextClr(0);
  if (self & 2) pCell->SetBackClr(0xFFFFFF);
  CTCColor rule;
  if (!pColor) {
    if (m_arrTCColor.GetSize() == 0 || !GetTCColor(pCell->GetText(), rule)) return FALSE;
    pColor = &rule;
  }
  int bits = 0;
  if (pColor->m_crText != (COLORREF)-1) {
    pCell->SetTextClr(pColor->m_crText);
    bits |= 1;
  }
  if (pColor->m_crBack != (COLORREF)-1) {
    pCell->SetBackClr(pColor->m_crBack);
    bits |= 2;
  }
  pCell->SetSelfColor(bits);
  return TRUE;
}
