// CMyRichEditCtrl: the text exchange in plain text and link markup (GetWindowText,
// SetWindowText, ReplaceSel, SetLinkText) and the markup of a single link.
#include <richtext/MyRichEditCtrl.h>
#include <richtext/LinkComboBox.h>
#include <richtext/RichDateTimePicker.h>
#include <richtext/SavedSelection.h>

#include <xml/XML_PARSER.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

using folio::XML_PARSER;

namespace {

struct MarkupLink {
  CString strText;
  long nStart = 0;
  long nEnd = 0;
  int nType = 0;
  int nCol = 0;
  std::vector<CString> options;
};

struct Markup {
  CString strText;
  std::vector<MarkupLink> links;
};

// A number attribute read as the standard conversion does, kept within an int.
long NumberAttribute(XML_PARSER& xml, LPCTSTR name) {
  // strtoll stops at the first character that is no digit, so "12px" gives 12 and text without a
  // number gives 0.
  const CString text = xml.GetAttributeValue(name, CString(), 0);
  const long long value = strtoll(text.GetString(), nullptr, 10);
  // The limits are tested on the long long, before the cast, so 99999999999 becomes INT_MAX
  // instead of a cut-off value.
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<long>(value);
}

// Reads link markup; false when the text is no XML or its element has no "T" (plain text then).
bool ParseMarkup(const CString& text, Markup& out) {
  if (text.IsEmpty()) return false;
  XML_PARSER xml;
  if (!xml.Load_XML(text)) return false;
  xml.Go_to_Root();
  xml.Go_to_Child("TEXT", 0);
  if (!xml.Is_Having_Attribute("T", 0)) return false;
  out.strText = xml.Get_Attribute_Value();
  if (!xml.Go_to_Child("I", 0)) return true;
  do {
    MarkupLink link;
    link.strText = xml.GetAttributeValue("T", CString(), 0);
    link.nStart = NumberAttribute(xml, "S");
    link.nEnd = NumberAttribute(xml, "E");
    link.nType = static_cast<int>(NumberAttribute(xml, "TY"));
    link.nCol = static_cast<int>(NumberAttribute(xml, "COL"));
    if (xml.Go_to_Child("C", 0)) {
      do link.options.push_back(xml.Get_TextValue());
      while (xml.Go_to_Forward("C", 0));
      xml.Go_to_Parent(nullptr, 0);
    }
    out.links.push_back(link);
  } while (xml.Go_to_Forward("I", 0));
  return true;
}

CString WriteMarkup(const Markup& markup) {
  XML_PARSER xml;
  xml.Reset_XML_Document();
  xml.Add_LastChildNode("TEXT");
  xml.Set_Attribute("T", markup.strText);
  for (const MarkupLink& link : markup.links) {
    xml.Go_to_Root();
    xml.Add_LastChildNode("I");
    xml.Set_Attribute("T", link.strText);
    xml.Set_Attribute("S", static_cast<int>(link.nStart));
    xml.Set_Attribute("E", static_cast<int>(link.nEnd));
    if (link.nType > 0) xml.Set_Attribute("TY", link.nType);
    if (link.nCol > 0) xml.Set_Attribute("COL", link.nCol);
    for (const CString& option : link.options) {
      xml.Add_LastChildNode("C");
      xml.Set_Text(option);
      xml.Go_to_Parent(nullptr, 0);
    }
  }
  return xml.Get_XML();
}

std::vector<CString> BoxOptions(CLinkComboBox* box) {
  std::vector<CString> options;
  // A missing box, or one whose window is not created, yields no options, so the link is written
  // without C children.
  if (!box || !box->m_hWnd) return options;
  for (int i = 0; i < box->GetCount(); ++i) {
    CString option;
    box->GetLBText(i, option);
    options.push_back(option);
  }
  return options;
}

// The length in item positions: bytes, a line break counting one.
long PositionLength(CString text) {
  // For example "ab\r\ncd" has six bytes but gives 5.
  text.Replace("\r\n", "\n");
  return text.GetLength();
}

}  // namespace

// ---- plain text ----

void CMyRichEditCtrl::ReplacePlain(CString strText, BOOL bCanUndo) {
  strText.Replace("\r\n", "\n");
  CRichEditCtrl::ReplaceSel(strText, bCanUndo);
  SetModify(TRUE);
}

// ---- reading the text out ----

void CMyRichEditCtrl::GetWindowText(CString& rString, BOOL bMarkup) {
  COleDateTime dt;
  // A date chosen in the picker is put into the control first, so the text read below already
  // contains it.
  if (m_pDateTimeCtrl && m_pDateTimeCtrl->GetTime(dt)) CWnd::SetWindowText(FormatDateTime(dt));
  CheckReferenceRange();
  OnLinkClose(0, 0);
  CString plain;
  CWnd::GetWindowText(plain);
  rString = plain;
  if (bMarkup && m_bLink && m_arrLinks.GetSize() > 0 && m_hWnd && !plain.IsEmpty()) {
    Markup markup;
    markup.strText = plain;
    SavedSelection keep(*this);
    const BOOL locked = LockWindowUpdate();
    const long length = static_cast<long>(GetBreakText().GetLength());
    std::set<WORD> written;
    for (long p = 0; p < length;) {
      const long found = FindLink(p, TRUE, FALSE);
      if (found < 1) break;
      SetSel(found, found);
      CHARRANGE cr{0, 0};
      const WORD id = GetLink(cr, FALSE);
      if (id == 0 || written.count(id)) {
        // p has to grow on each pass, or a link that was already written would be found again
        // without end: with p at 5 and found at 5 it goes on to 6.
        p = found > p ? found : p + 1;
        continue;
      }
      written.insert(id);
      // Moves past the link before the array lookup, so a link id with no entry in m_arrLinks is
      // skipped whole.
      p = cr.cpMax > p ? cr.cpMax : p + 1;
      int index = -1;
      if (!GetLinkArrayID(id, index)) continue;
      const LinkStruck& entry = m_arrLinks[index];
      MarkupLink link;
      SetSel(cr);
      link.strText = GetSelText();
      LinkStruck check;
      const int result = check.CheckRange(link.strText);
      if (result == -1 || result == 1) m_nRangeResult = result;
      link.nStart = cr.cpMin;
      link.nEnd = cr.cpMax;
      link.nType = entry.m_nType;
      link.nCol = entry.m_nCol;
      link.options = BoxOptions(entry.m_pComboBox);
      markup.links.push_back(link);
    }
    if (locked) UnlockWindowUpdate();
    RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
    keep.Restore();
    if (!markup.links.empty()) rString = WriteMarkup(markup);
  }
  rString = GetConvertFrom(rString);
}

// ---- setting the text ----

void CMyRichEditCtrl::SetWindowText(LPCTSTR lpszString) {
  CString text = lpszString ? lpszString : "";
  ClearUndo();
  m_nAutoHeight = 0;
  if (!text.IsEmpty() && m_hWnd) {
    CString current;
    // A leading '<' makes the comparison use the markup form, so setting the same markup again
    // leaves text and links in place.
    GetWindowText(current, text[0] == '<');
    if (current == text) {
      CheckReferenceRange();
      return;
    }
  }
  if (m_bEnableFontSizeAuto) {
    m_nFontDelta = 0;
    m_bFontSizeAuto = TRUE;
  }
  text = FormatDateTime(GetConvertTo(text));
  if (m_pDateTimeCtrl) m_pDateTimeCtrl->Show(FALSE);
  // Done before the window test, so the old links go even when there is no window to take the
  // text.
  RemoveAllLinks();
  if (!m_hWnd) return;

  auto applyDefaultFormat = [this]() {
    CHARFORMAT2 cf;
    memset(&cf, 0, sizeof cf);
    cf.cbSize = sizeof cf;
    GetDefaultCharFormat(cf);
    SavedSelection keep(*this);
    CRichEditCtrl::SetSel(0, -1);
    SetSelectionCharFormat(cf);
  };

  Markup markup;
  if (ParseMarkup(text, markup)) {
    CWnd::SetWindowText(markup.strText);
    applyDefaultFormat();
    for (const MarkupLink& link : markup.links)
      AddMarkupLink(link.strText, link.nStart, link.nEnd, link.nType, link.nCol, link.options, 0, FALSE);
    SetLinkVisible(FALSE);
    return;
  }
  text.Replace("\r\n", "\n");
  CWnd::SetWindowText(text);
  applyDefaultFormat();
  ResetParaFormat();
  CheckReferenceRange();
  ChangeFontSizeByLineCount();
}

void CMyRichEditCtrl::AddMarkupLink(const CString& strText, long nStart, long nEnd, int nType, int nCol,
                                    const std::vector<CString>& options, long nOffset, BOOL bPasted) {
  // Added as long long so that two int-sized values cannot overflow; a link that leaves the range
  // 0 to INT_MAX is dropped silently. With nOffset 20, a link 3..7 becomes 23..27.
  const long long start = static_cast<long long>(nStart) + nOffset;
  const long long end = static_cast<long long>(nEnd) + nOffset;
  if (start < 0 || end > INT_MAX) return;
  LinkStruck entry;
  entry.m_strText = strText;
  entry.m_nStart = static_cast<int>(start);
  entry.m_nEnd = static_cast<int>(end);
  entry.m_nType = nType;
  entry.m_nCol = nCol;
  if (!AddLink(entry)) return;
  CLinkComboBox* box = entry.m_pComboBox;
  box->ResetContent();
  box->SetWindowText(strText);
  // An empty option keeps the link's width (eight spaces when pasted).
  const int blank = bPasted ? 8 : static_cast<int>(end - start);
  for (const CString& option : options) box->AddString(option.IsEmpty() ? CString(' ', blank) : option);
  if (!options.empty()) box->RecalcDroppedWidth();
  // The size before Add is the index the entry is about to get: with three links present, the new
  // one is 3.
  m_nMenuLink = static_cast<int>(m_arrLinks.GetSize());
  m_arrLinks.Add(entry);
}

// ---- links over a text already shown ----

BOOL CMyRichEditCtrl::SetLinksFromMarkup(LPCTSTR lpszMarkup) {
  Markup markup;
  if (!m_hWnd || !lpszMarkup || !ParseMarkup(lpszMarkup, markup)) return FALSE;
  CString plain = markup.strText;
  plain.Replace("\r\n", "\n");
  // The positions only fit the exact text they were made for. A mismatch returns before
  // RemoveAllLinks, so the present links survive.
  if (plain != GetBreakText()) return FALSE;
  RemoveAllLinks();
  for (const MarkupLink& link : markup.links)
    AddMarkupLink(link.strText, link.nStart, link.nEnd, link.nType, link.nCol, link.options, 0, FALSE);
  SetLinkVisible(FALSE);
  return TRUE;
}

// ---- replacing the selection ----

void CMyRichEditCtrl::ReplaceSel(LPCTSTR lpszText, BOOL bCanUndo) {
  CString text = lpszText ? lpszText : "";
  if (!m_hWnd) return;
  SetLinkVisible(FALSE);
  long start = 0, end = 0;
  // Read before the replacement, because the markup's positions count from its own start and are
  // shifted by this one.
  GetSel(start, end);
  Markup markup;
  if (ParseMarkup(text, markup)) {
    CString plain = markup.strText;
    plain.Replace("\r\n", "\n");
    CRichEditCtrl::ReplaceSel(plain, bCanUndo);
    for (const MarkupLink& link : markup.links)
      AddMarkupLink(link.strText, link.nStart, link.nEnd, link.nType, link.nCol, link.options, start, TRUE);
    SetLinkVisible(FALSE);
    return;
  }
  ReplacePlain(text, bCanUndo);
}

// ---- one link's text ----

void CMyRichEditCtrl::SetLinkText(int nIndex, CString strText) {
  if (nIndex < 0 || nIndex >= m_arrLinks.GetSize() || strText.IsEmpty() || !m_hWnd) return;
  SetLinkVisible(FALSE);
  SavedSelection keep(*this);
  LinkStruck link = m_arrLinks[nIndex];
  long delta = 0;
  if (CLinkComboBox* box = link.m_pComboBox) {
    Markup markup;
    if (ParseMarkup(strText, markup)) strText = markup.strText;
    box->SetWindowText(strText);
    if (box->FindString(-1, strText) < 0) box->AddString(strText);
    link.m_strText = strText;
    delta = RewriteLink(link, strText);
    m_arrLinks[nIndex] = link;
  }
  // Links that start after the changed one move by the same amount: a delta of 2 turns 30..34 into
  // 32..36. Without a box delta stays 0 and nothing moves.
  for (INT_PTR i = 0; i < m_arrLinks.GetSize(); ++i) {
    if (i == nIndex || m_arrLinks[i].m_nStart <= link.m_nStart) continue;
    m_arrLinks[i].m_nStart += static_cast<int>(delta);
    m_arrLinks[i].m_nEnd += static_cast<int>(delta);
  }
}

// ---- the markup of one link (Copy Choice) ----

CString CMyRichEditCtrl::GetLinkMarkup(int nIndex) {
  if (nIndex < 0 || nIndex >= m_arrLinks.GetSize()) return CString();
  const LinkStruck& entry = m_arrLinks[nIndex];
  if (!entry.m_pComboBox) return CString();
  Markup markup;
  markup.strText = entry.m_strText;
  MarkupLink link;
  link.strText = entry.m_strText;
  // Positions are relative to the link's own text, so ReplaceSel can place the markup at whatever
  // caret it finds.
  link.nStart = 0;
  link.nEnd = PositionLength(entry.m_strText);
  link.options = BoxOptions(entry.m_pComboBox);
  markup.links.push_back(link);
  return WriteMarkup(markup);
}
