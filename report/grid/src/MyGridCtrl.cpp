// CMyGridCtrl: construction, settings, the canvas services and the GridData text.
#include <grid/MyGridCtrl.h>

#include <xml/XML_PARSER.h>

#include <gdi/CFont.h>
#include <gdi/GdiApi.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

using folio::XML_PARSER;

namespace {

// Holds the grid's settings and turns its contents into XML text and back. GetGridData writes the
// table's attributes on a T element, then an R for each row with a C for each cell. SetGridData
// reads the same tree: it checks the size, applies table settings and counts, then fills the cells
// and records their formulas. Fonts travel as encoded LOGFONT bytes, and colour text is parsed
// through the function pointers in this host record, which is shared by all grids, so SetHost has
// to run before either is needed.
CMyGridHost g_host;

// "%d" numbers as atoi reads them, kept within int.
int ReadInt(const CString& strText) {
  // Text without a leading number gives 0. Too large a number stops at the int limit: 3000000000
  // becomes 2147483647 instead of wrapping to a negative value.
  long long v = std::strtoll(strText.GetString(), nullptr, 10);
  if (v > 0x7FFFFFFFLL) v = 0x7FFFFFFFLL;
  if (v < -0x7FFFFFFFLL - 1) v = -0x7FFFFFFFLL - 1;
  return (int)v;
}

// The attribute of the cursor's element, when present.
bool Attr(XML_PARSER& xml, LPCTSTR name, CString& value) {
  if (!xml.Is_Having_Attribute(name, 0)) return false;
  value = xml.Get_Attribute_Value();
  return true;
}

bool IntAttr(XML_PARSER& xml, LPCTSTR name, int& value) {
  // When the attribute is absent, value is left as it was, so callers can preset a default and
  // ignore the result.
  CString text;
  if (!Attr(xml, name, text)) return false;
  value = ReadInt(text);
  return true;
}

}  // namespace

CMyGridCtrl::CMyGridCtrl() : CGridCtrl(0, 0, 0, 0) {}

CMyGridCtrl::~CMyGridCtrl() {
  // The formula records are allocated with new and held by plain pointer, so the grid has to free
  // them itself.
  RemoveAllCaclu();
  RemoveTCColor();
}

void CMyGridCtrl::SetHost(const CMyGridHost& host) { g_host = host; }

const CMyGridHost& CMyGridCtrl::GetHost() { return g_host; }

// The object frees itself once its window is gone. It must therefore be allocated with new, and
// nobody may use or delete it after the window is destroyed.
void CMyGridCtrl::PostNcDestroy() { delete this; }

void CMyGridCtrl::SetDesign(BOOL bDesign) {
  m_bDesign = bDesign;
  EnableTitleTips(!bDesign);
}

void CMyGridCtrl::SetFont(const LOGFONT* plf) {
  if (!plf) return;
  CFont font;
  if (!font.CreateFontIndirect(plf)) return;
  // The grid copies the font's LOGFONT; the handle is not kept.
  if (GetSafeHwnd())
    SendMessage(WM_SETFONT, (WPARAM)(HFONT)font, TRUE);
  else
    OnSetFont((WPARAM)(HFONT)font, TRUE);
  font.DeleteObject();
}

void CMyGridCtrl::SetGridPosition(int nHeight) {
  if (!GetSafeHwnd()) return;
  CRect client;
  GetClientRect(&client);
  // A height of 0 asks for the grid's virtual height, while the width stays that of the present
  // client area.
  const int height = nHeight ? nHeight : (int)GetVirtualHeight();
  SetWindowPos(&CWnd::wndTop, 0, 0, client.Width(), height, SWP_NOMOVE | SWP_NOACTIVATE);
}

// ---- fonts and colours as text ----

CString CMyGridCtrl::FontText(const LOGFONT* plf) {
  // Without a font or an encoder the text stays empty, and GetGridData then writes no Font
  // attribute.
  CString text;
  if (plf && g_host.pfnBase64Encode)
    g_host.pfnBase64Encode(text, reinterpret_cast<const BYTE*>(plf), (int)sizeof(LOGFONT));
  return text;
}

BOOL CMyGridCtrl::DecodeFont(const CString& strText, LOGFONT& lf) {
  if (!g_host.pfnBase64Decode || strText.IsEmpty()) return FALSE;
  // The decoder writes 3/4 of the text length: the buffer follows the text, not the LOGFONT.
  std::vector<BYTE> bits((size_t)strText.GetLength() * 3 / 4 + 4, 0);
  int n = 0;
  if (!g_host.pfnBase64Decode(bits.data(), n, strText)) return FALSE;
  // Fewer bytes than a LOGFONT would make the copy read beyond the decoded data, so such text is
  // refused. As an example of the sizes, 80 characters get a 64-byte buffer for at most 60 decoded
  // bytes.
  if (n < (int)sizeof(LOGFONT) || (size_t)n > bits.size()) return FALSE;
  std::memcpy(&lf, bits.data(), sizeof(LOGFONT));
  // The face name comes from the text and may fill its array without a terminator, so the last
  // character is forced to zero.
  lf.lfFaceName[LF_FACESIZE - 1] = 0;
  return TRUE;
}

// The text is taken by value, so trimming leaves the caller's string alone. A result of -1 means
// no colour.
COLORREF CMyGridCtrl::ReadColor(CString strText) {
  strText.Trim();
  if (strText.IsEmpty() || !g_host.pfnParseColor) return (COLORREF)-1;
  return g_host.pfnParseColor(strText);
}

// ---- GridData ----

CString CMyGridCtrl::GetGridData() {
  XML_PARSER xml;
  xml.Reset_XML_Document();
  xml.Add_LastChildNode("B");
  xml.Add_LastChildNode("T");
  xml.Set_Attribute("Height", GetDefCellHeight());
  xml.Set_Attribute("Width", GetDefCellWidth());
  const CString gridFont = FontText(GetGridLogFont());
  LOGFONT system{};
  ::GetObject(::GetStockObject(SYSTEM_FONT), (int)sizeof(LOGFONT), &system);
  if (!gridFont.IsEmpty() && gridFont != FontText(&system)) xml.Set_Attribute("Font", gridFont);
  // Black text and a white background are not written. SetGridData leaves a colour as it finds it
  // when the attribute is absent.
  if (GetTextColor() != 0) xml.Set_Attribute("TextColor", (int)GetTextColor());
  if (GetTextBkColor() != 0xFFFFFF) xml.Set_Attribute("BkColor", (int)GetTextBkColor());
  if (!m_strTCColor.IsEmpty()) xml.Set_Attribute("TCColor", m_strTCColor);
  xml.Set_Attribute("Rows", GetRowCount());
  xml.Set_Attribute("Cols", GetColumnCount());
  xml.Set_Attribute("FixRows", GetFixedRowCount());
  xml.Set_Attribute("FixCols", GetFixedColumnCount());
  xml.Set_Attribute("Lines", GetGridLines());

  for (int r = 0; r < GetRowCount(); ++r) {
    xml.Add_LastChildNode("R");
    if (GetRowHeight(r) != GetDefCellHeight()) xml.Set_Attribute("Height", GetRowHeight(r));
    CString rowType;
    for (int c = 0; c < GetColumnCount(); ++c) {
      xml.Add_LastChildNode("C");
      // Widths belong to columns, so they are written on the first row's cells only, and
      // SetGridData reads them only there.
      if (r == 0 && GetColumnWidth(c) != GetDefCellWidth()) xml.Set_Attribute("Width", GetColumnWidth(c));
      if (CGridCellBase* cell = GetCell(r, c)) {
        if (CGridCellBase* first = GetCell(r, 0)) rowType = first->GetRowType();
        const CString cellFont = FontText(cell->GetFont());
        if (!cellFont.IsEmpty() && cellFont != gridFont) xml.Set_Attribute("Font", cellFont);
        if (cell->GetTextClr() != CLR_DEFAULT) xml.Set_Attribute("TextColor", (int)cell->GetTextClr());
        if (cell->GetBackClr() != CLR_DEFAULT) xml.Set_Attribute("BkColor", (int)cell->GetBackClr());
        // Loading takes any nonzero number as read-only.
        xml.Set_Attribute("ReadOnly", (cell->GetState() & GVIS_READONLY) ? CString("8") : CString("0"));
        xml.Set_Attribute("Format", (int)cell->GetFormat());
        const CString name = cell->GetName(), text = cell->GetText();
        if (!name.IsEmpty()) xml.Set_Attribute("Name", name);
        if (!text.IsEmpty()) xml.Set_Attribute("Text", text);
        if (cell->GetRowSpan() != 1) xml.Set_Attribute("RowSpan", cell->GetRowSpan());
        if (cell->GetColSpan() != 1) xml.Set_Attribute("ColSpan", cell->GetColSpan());
        const CString formula = cell->GetFormula(), format = cell->GetResultFormat();
        if (!formula.IsEmpty()) xml.Set_Attribute("Formula", formula);
        if (!format.IsEmpty()) xml.Set_Attribute("ResultFormat", format);
      }
      xml.Go_to_Parent(nullptr, 0);
      // The cursor is back on the R element here, so the type found while writing column 0 lands
      // on the row, once.
      if (c == 0) xml.Set_Attribute("RowType", rowType);
    }
    xml.Go_to_Parent(nullptr, 0);
  }
  return xml.Get_XML();
}

BOOL CMyGridCtrl::SetGridData(CString strData, int* pHeight) {
  // Records keep plain cell pointers, so they are dropped before the row and column counts change.
  // They are gone even when the load then fails.
  RemoveAllCaclu();
  if (strData.IsEmpty()) return FALSE;
  XML_PARSER xml;
  if (!xml.Load_XML(strData)) return FALSE;
  xml.Go_to_Root();
  if (!xml.Go_to_Child("T", 0)) return FALSE;

  // Missing counts fall back to the grid's present size, so the limit check below has real numbers
  // to work on.
  int rows = GetRowCount(), cols = GetColumnCount(), fixRows = 0, fixCols = 0;
  const bool hasRows = IntAttr(xml, "Rows", rows), hasCols = IntAttr(xml, "Cols", cols);
  const bool hasFixRows = IntAttr(xml, "FixRows", fixRows), hasFixCols = IntAttr(xml, "FixCols", fixCols);
  {
    // This check runs before any setting is applied, so text that asks for too large a grid
    // changes nothing but the formula records. Fixed counts are tested too, as they may be larger
    // than the totals.
    if (!FitsLoadLimit(std::max(rows, fixRows), std::max(cols, fixCols))) return FALSE;
  }

  int value = 0;
  CString text;
  if (IntAttr(xml, "Height", value)) SetDefCellHeight(value);
  if (IntAttr(xml, "Width", value)) SetDefCellWidth(value);
  LOGFONT lf{};
  if (Attr(xml, "Font", text) && DecodeFont(text, lf)) SetFont(&lf);
  if (IntAttr(xml, "TextColor", value)) SetTextColor((COLORREF)value);
  if (IntAttr(xml, "BkColor", value)) SetTextBkColor((COLORREF)value);
  if (Attr(xml, "TCColor", text)) SetTCColorText(text);
  if (hasRows) SetRowCount(rows);
  if (hasCols) SetColumnCount(cols);
  if (hasFixRows) SetFixedRowCount(fixRows);
  if (hasFixCols) SetFixedColumnCount(fixCols);
  if (IntAttr(xml, "Lines", value)) SetGridLines(value);

  // Heights come from the file: their sum may pass the int range and is kept within it.
  long long total = 0;
  if (xml.Go_to_Child("R", 0)) {
    int r = 0;
    do {
      if (r >= GetRowCount()) break;
      // A missing or negative height leaves the row alone and counts as the default: a row of 30
      // and one without a height, at default 25, add up to 55.
      if (IntAttr(xml, "Height", value) && value >= 0) {
        SetRowHeight(r, value);
        total += value;
      } else {
        total += GetDefCellHeight();
      }
      CString rowType;
      Attr(xml, "RowType", rowType);
      if (xml.Go_to_Child("C", 0)) {
        int c = 0;
        do {
          if (c >= GetColumnCount()) break;
          if (r == 0 && IntAttr(xml, "Width", value)) SetColumnWidth(c, value);
          CGridCellBase* cell = GetCell(r, c);
          // In a do-while loop, continue jumps to the condition, so the column still advances and
          // the cursor still moves to the next C.
          if (!cell) continue;
          if (c == 0) cell->SetRowType(rowType);
          if (Attr(xml, "Font", text) && DecodeFont(text, lf)) cell->SetFont(&lf);
          if (IntAttr(xml, "TextColor", value)) cell->SetTextClr((COLORREF)value);
          if (IntAttr(xml, "BkColor", value)) cell->SetBackClr((COLORREF)value);
          if (IntAttr(xml, "ReadOnly", value))
            cell->SetState(value ? (cell->GetState() | GVIS_READONLY)
                                 : (cell->GetState() & ~(DWORD)GVIS_READONLY));
          if (IntAttr(xml, "Format", value)) cell->SetFormat((DWORD)value);
          if (Attr(xml, "Name", text)) cell->SetName(text);
          if (Attr(xml, "Text", text)) {
            cell->SetText(text);
            cell->SetTextDefault(text);
          } else {
            // GetGridData leaves out empty text, so a missing attribute means an empty cell and
            // old text must go.
            cell->SetText("");
          }
          // Spans stay inside the grid: a merge never reaches past its last row or column.
          int span = 1;
          IntAttr(xml, "RowSpan", span);
          // Zero and negative spans mark covered cells and point back to the merge's first cell,
          // so they are kept down to -r. In row 2 of 5, a span of 10 becomes 3 and one of -4
          // becomes -2.
          cell->SetRowSpan(std::min(std::max(span, -r), GetRowCount() - r));
          // Without this reset a cell lacking ColSpan would take over its row span.
          span = 1;
          IntAttr(xml, "ColSpan", span);
          cell->SetColSpan(std::min(std::max(span, -c), GetColumnCount() - c));
          if (Attr(xml, "Formula", text)) {
            cell->SetFormula(text);
            // AddCellCaclu skips cells with an empty formula, so the formula has to be set first.
            // Names inside it are looked up later, by ParseFormula, and may belong to cells not
            // yet loaded.
            AddCellCaclu(cell);
          }
          if (Attr(xml, "ResultFormat", text)) cell->SetResultFormat(text);
        } while (++c, xml.Go_to_Forward("C", 0));
        xml.Go_to_Parent(nullptr, 0);
      }
      ++r;
    } while (xml.Go_to_Forward("R", 0));
  }
  if (pHeight) *pHeight = (int)std::min<long long>(total, INT_MAX);
  return TRUE;
}
