// CMyGridCtrl: the texts exchanged with the host (named cells, the Body block, cells by
// position) and the growing and shrinking of the Body block.
#include <grid/MyGridCtrl.h>

#include <xml/XML_PARSER.h>

#include <vector>

using folio::XML_PARSER;

namespace {

// The cursor on the first "R" of "T" whose RowType is "Body" (any case).
bool GoToFirstBodyRow(XML_PARSER& xml) {
  // On success the cursor stays on the row that was found, and callers go on from there. On
  // failure its place is undefined for them.
  xml.Go_to_Root();
  if (!xml.Go_to_Child("T", 0) || !xml.Go_to_Child("R", 0)) return false;
  do {
    if (xml.GetAttributeValue("RowType", CString(), 0).CompareNoCase("Body") == 0) return true;
  } while (xml.Go_to_Forward("R", 0));
  return false;
}

bool IsBodyRowElement(XML_PARSER& xml) {
  return xml.GetAttributeValue("RowType", CString(), 0).CompareNoCase("Body") == 0;
}

}  // namespace

// The type is read from the cell in column 0 only, so a row without that cell, as in a grid with
// no columns, is not a Body row.
BOOL CMyGridCtrl::IsBodyRow(int nRow) const {
  const CGridCellBase* cell = GetCell(nRow, 0);
  return cell && CString(cell->GetRowType()).CompareNoCase("Body") == 0;
}

// pFirst receives -1 when there is no Body row. Callers reach the Body rows as first + i, which
// relies on the rows lying next to each other.
int CMyGridCtrl::GetBodyRowCount(int* pFirst) const {
  int count = 0, first = -1;
  for (int r = 0; r < GetRowCount(); ++r) {
    if (!IsBodyRow(r)) continue;
    if (first < 0) first = r;
    ++count;
  }
  if (pFirst) *pFirst = first;
  return count;
}

CGridCellBase* CMyGridCtrl::GetCellByName(CString strName, int* pRow, int* pCol) const {
  if (strName.IsEmpty()) return nullptr;
  return GetCell((LPCTSTR)strName, pRow, pCol);
}

// Both writers of host texts and SetTextByCell call this before they set a text, so an open editor
// is closed first. The host's callback is optional and runs only if an edit was really ended.
void CMyGridCtrl::EndCellEditing(CGridCellBase* pCell) {
  if (!pCell || !pCell->IsEditing()) return;
  pCell->EndEdit();
  if (GetHost().pfnCheckMessageQueue) GetHost().pfnCheckMessageQueue();
}

// The colour is looked up before the text is stored. A value without a colour mark passes null to
// ChangeCellColor instead of the unset local.
void CMyGridCtrl::SetHostText(CGridCellBase* pCell, CString strValue) {
  CTCColor color;
  const BOOL marked = FindTCColor(strValue, color);
  pCell->SetText(strValue);
  ChangeCellColor(pCell, marked ? &color : nullptr);
}

// ---- named cells ----

CString CMyGridCtrl::GetTextByName(XML_PARSER* pXml, BOOL bLower) {
  // With a caller's document the attributes go to the element under its cursor and the result is a
  // "name:text" summary. Without one a document with an "F" element is built here and its XML is
  // returned.
  XML_PARSER own;
  XML_PARSER* xml = pXml;
  if (!xml) {
    own.Reset_XML_Document();
    own.Add_LastChildNode("F");
    xml = &own;
  }
  CString summary;
  for (int r = 0; r < GetRowCount(); ++r) {
    if (IsBodyRow(r)) continue;
    for (int c = 0; c < GetColumnCount(); ++c) {
      const CGridCellBase* cell = GetCell(r, c);
      if (!cell) continue;
      CString name = cell->GetName();
      if (name.IsEmpty()) continue;
      if (bLower) name.MakeLower();
      const CString text = cell->GetText();
      if (text.IsEmpty()) {
        // A document that is used again may still hold the attribute from an earlier call, so an
        // empty text has to take it out.
        xml->Remove_Attribute(name);
      } else {
        xml->Set_Attribute(name, text);
        summary.AppendFormat("%s:%s\r\n", name, text);
      }
    }
  }
  // This comes last because it can move the cursor to the root, while the attributes above are
  // written at the caller's cursor. Body texts are not added to the summary.
  GetBodyRowText(xml, bLower);
  return pXml ? summary : own.Get_XML();
}

BOOL CMyGridCtrl::GetBodyRowText(XML_PARSER* pXml, BOOL bLower) {
  if (!pXml) return FALSE;
  int first = -1;
  const int count = GetBodyRowCount(&first);
  // A table without Body rows counts as success and leaves existing "I" elements in place.
  if (count == 0) return TRUE;
  if (!GetRowData(first)) return FALSE;
  pXml->Go_to_Root();
  // Old rows are removed first, otherwise the new ones would be added behind them.
  while (pXml->RemoveChild("I")) {
  }
  const CMyGridHost& host = GetHost();
  for (int i = 0; i < count && first + i < GetRowCount(); ++i) {
    const int row = first + i;
    bool any = false;
    for (int c = 0; c < GetColumnCount() && !any; ++c) {
      // Names are taken from the first Body row throughout, because SetBodyRowCount strips them
      // from the rows it adds.
      const CGridCellBase* tmpl = GetCell(first, c);
      const CGridCellBase* cell = GetCell(row, c);
      any = tmpl && cell && *tmpl->GetName() && *cell->GetText();
    }
    // A row whose named cells are all empty gets no "I" element. With texts in Body rows 1 and 3
    // of three, two elements are written, and reading them back fills rows 1 and 2 of a two-row
    // Body.
    if (!any) continue;
    pXml->Go_to_Root();
    pXml->Add_LastChildNode("I");
    for (int c = 0; c < GetColumnCount(); ++c) {
      const CGridCellBase* tmpl = GetCell(first, c);
      if (!tmpl || !*tmpl->GetName()) continue;
      CString name = tmpl->GetName();
      if (bLower) name.MakeLower();
      const CGridCellBase* cell = GetCell(row, c);
      const CString text = cell ? cell->GetText() : "";
      // An empty answer from pfnCheckItemName lets the name through; a non-empty one leaves the
      // attribute out. Without the callback no name is held back.
      if (text.IsEmpty())
        pXml->Remove_Attribute(name);
      else if (!host.pfnCheckItemName || host.pfnCheckItemName(name).IsEmpty())
        pXml->Set_Attribute(name, text);
    }
  }
  return TRUE;
}

// An empty string stands for an empty document, so named cells fall back to their default texts
// and the Body shrinks to one row. Text that cannot be parsed changes nothing.
BOOL CMyGridCtrl::SetTextByName(CString strXml, BOOL bLower) {
  XML_PARSER xml;
  if (strXml.IsEmpty())
    xml.Reset_XML_Document();
  else if (!xml.Load_XML(strXml))
    return FALSE;
  return SetTextByName(&xml, bLower);
}

BOOL CMyGridCtrl::SetTextByName(XML_PARSER* pXml, BOOL bLower) {
  if (!pXml) return FALSE;
  pXml->Go_to_Root();
  pXml->Go_to_Child("F", 0);
  for (int r = 0; r < GetRowCount(); ++r) {
    if (GetColumnCount() > 0 && IsBodyRow(r)) continue;
    for (int c = 0; c < GetColumnCount(); ++c) {
      CGridCellBase* cell = GetCell(r, c);
      if (!cell || !*cell->GetName()) continue;
      CString name = cell->GetName();
      if (bLower) name.MakeLower();
      const CString value = pXml->GetAttributeValue(name, CString(cell->GetTextDefault()), bLower ? 1 : 0);
      EndCellEditing(cell);
      SetHostText(cell, value);
    }
  }
  // The Body follows the single cells because changing its size reloads the whole grid. Their new
  // texts survive since the reload starts from the current GridData.
  const BOOL result = SetBodyRowText(pXml, bLower);
  Refresh();
  return result;
}

BOOL CMyGridCtrl::SetBodyRowText(XML_PARSER* pXml, BOOL bLower) {
  if (!pXml) return FALSE;
  int first = -1;
  if (GetBodyRowCount(&first) == 0) return TRUE;
  // Counting starts at 1, so a document without "I" still keeps one Body row. With three elements
  // the cursor lands on the first and moves forward twice, which gives 3.
  int wanted = 1;
  pXml->Go_to_Root();
  if (pXml->Go_to_Child("I", 0))
    while (pXml->Go_to_Forward("I", 0)) ++wanted;
  SetBodyRowCount(wanted);
  // Count and first row are read again because the resize may have reloaded the grid or failed.
  // The loop then follows the rows that really exist.
  const int count = GetBodyRowCount(&first);
  if (count == 0) return FALSE;

  pXml->Go_to_Root();
  const bool rows = pXml->Go_to_Child("I", 0);
  BOOL sized = FALSE;
  for (int i = 0; i < count && first + i < GetRowCount(); ++i) {
    const int row = first + i;
    for (int c = 0; c < GetColumnCount(); ++c) {
      const CGridCellBase* tmpl = GetCell(first, c);
      CGridCellBase* cell = GetCell(row, c);
      if (!tmpl || !cell || !*tmpl->GetName()) continue;
      CString name = tmpl->GetName();
      if (bLower) name.MakeLower();
      // The default text also comes from the first Body row, so added rows fall back to the same
      // value as the row they were copied from.
      const CString value = pXml->GetAttributeValue(name, CString(tmpl->GetTextDefault()), 0);
      EndCellEditing(cell);
      SetHostText(cell, value);
    }
    if (AutoSizeRow(row)) sized = TRUE;
    if (rows) pXml->Go_to_Forward("I", 0);
  }
  // The position is set once after the loop, and only if AutoSizeRow reported something for at
  // least one row.
  if (sized) SetGridPosition(0);
  return TRUE;
}

// Resizing edits the "R" elements of the grid's own XML and loads the result back. The Body cannot
// be emptied here: n below 1 is refused, and so is a table with no Body row to copy.
BOOL CMyGridCtrl::SetBodyRowCount(int n) {
  if (n <= 0) return FALSE;
  const int current = GetBodyRowCount();
  if (current == 0) return FALSE;
  if (current == n) return TRUE;
  int first = -1;
  GetBodyRowCount(&first);
  XML_PARSER xml;
  if (!xml.Load_XML(GetGridData()) || !GoToFirstBodyRow(xml)) return FALSE;
  // GridData stores a cell's text as its default text too. The old row of every row after the
  // change (rows[i]), so that the default texts survive the reload below.
  std::vector<int> rows(GetRowCount());
  for (int r = 0; r < GetRowCount(); ++r) rows[r] = r;
  // This snapshot must be taken before the reload destroys the cells. It is indexed by the old row
  // numbers that rows[] holds.
  std::vector<std::vector<CString>> defaults(GetRowCount(), std::vector<CString>(GetColumnCount()));
  for (int r = 0; r < GetRowCount(); ++r)
    for (int c = 0; c < GetColumnCount(); ++c)
      if (const CGridCellBase* cell = GetCell(r, c)) defaults[r][c] = cell->GetTextDefault();
  if (n > current) {
    // Copies of the first Body row, without the names (names are unique in a table).
    XML_PARSER row;
    // The row is copied into a document of its own, so the names are removed from the copy and the
    // original keeps them.
    if (!row.Load_XML(xml.Get_Node_XML())) return FALSE;
    row.Go_to_Root();
    if (row.Go_to_Child("C", 0)) {
      do row.Remove_Attribute("Name");
      while (row.Go_to_Forward("C", 0));
    }
    row.Go_to_Root();
    const IXMLDOMNodePtr node = xml.XMLToNode(row.Get_Node_XML());
    if (!node) return FALSE;
    for (int i = 0; i < n - current; ++i) xml.AddNodeAfter(node);
    // The map grows with the XML. With old rows 0, 1, 2, first = 1 and two rows added, it becomes
    // 0, 1, 1, 1, 2.
    rows.insert(rows.begin() + first + 1, (size_t)(n - current), first);
  } else {
    // The first Body row stays because it carries the names; the ones right after it go. With rows
    // 0 to 5, Body rows 1 to 4 and n = 2, old rows 2 and 3 are removed and the map becomes 0, 1,
    // 4, 5.
    int removed = 0;
    size_t at = (size_t)first;
    while (removed < current - n && xml.Go_to_Forward("R", 0)) {
      ++at;
      if (!IsBodyRowElement(xml)) continue;
      xml.Remove();
      if (at < rows.size()) rows.erase(rows.begin() + (long)at);
      ++removed;
      // The search starts over after a removal instead of relying on where Remove leaves the
      // cursor, and the index is set back along with it.
      GoToFirstBodyRow(xml);
      at = (size_t)first;
    }
  }
  xml.Go_to_Root();
  xml.Go_to_Child("T", 0);
  // GetRowCount still gives the old number here. Going from four Body rows to two in a table of
  // six stores 6 + 2 - 4 = 4.
  xml.Set_Attribute("Rows", GetRowCount() + n - current);
  const CString text = xml.Get_XML();
  // The old cells are destroyed here, so cell pointers fetched before this call must not be used
  // after it.
  SetRowCount(0);
  const BOOL result = SetGridData(text, nullptr);
  for (int r = 0; r < GetRowCount() && r < (int)rows.size(); ++r)
    for (int c = 0; c < GetColumnCount() && c < (int)defaults[rows[r]].size(); ++c)
      if (CGridCellBase* cell = GetCell(r, c)) cell->SetTextDefault(defaults[rows[r]][c]);
  SetGridPosition(0);
  return result;
}

// ---- cells by position ----

CString CMyGridCtrl::GetTextByCell() {
  XML_PARSER xml;
  xml.Reset_XML_Document();
  xml.Add_LastChildNode("TB");
  for (int r = 0; r < GetRowCount(); ++r) {
    xml.Add_LastChildNode("R");
    for (int c = 0; c < GetColumnCount(); ++c) {
      xml.Add_LastChildNode("C");
      const CGridCellBase* cell = GetCell(r, c);
      // A missing or empty cell still gets its "C" element, as the reader finds columns by
      // counting elements.
      if (cell && *cell->GetText()) xml.Set_Text(cell->GetText());
      xml.Go_to_Parent(nullptr, 0);
    }
    xml.Go_to_Parent(nullptr, 0);
  }
  return xml.Get_XML();
}

BOOL CMyGridCtrl::SetTextByCell(CString strXml) {
  XML_PARSER xml;
  if (!xml.Load_XML(strXml)) return FALSE;
  return SetTextByCell(&xml);
}

BOOL CMyGridCtrl::SetTextByCell(XML_PARSER* pXml) {
  if (!pXml) return FALSE;
  pXml->Go_to_Root();
  // Rows and cells are matched by order alone. Cells the document does not reach keep their text,
  // and a document without "R" still returns TRUE.
  if (pXml->Go_to_Child("R", 0)) {
    int r = 0;
    do {
      if (pXml->Go_to_Child("C", 0)) {
        int c = 0;
        do {
          CGridCellBase* cell = GetCell(r, c);
          // In a do-while, continue jumps to the condition, so the column is still counted and the
          // cursor still moves on.
          if (!cell) continue;
          EndCellEditing(cell);
          cell->SetText(pXml->Get_TextValue());
        } while (++c, pXml->Go_to_Forward("C", 0));
        // The cursor goes back up only if it went down to a "C"; otherwise it would leave the "R"
        // level and end the walk over the rows.
        pXml->Go_to_Parent(nullptr, 0);
      }
      ++r;
    } while (pXml->Go_to_Forward("R", 0));
  }
  Refresh();
  return TRUE;
}
