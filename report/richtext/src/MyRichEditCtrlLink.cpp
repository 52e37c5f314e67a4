// CMyRichEditCtrl: finding choice links from the marks in the text.
#include <richtext/MyRichEditCtrl.h>

#include <cstring>

namespace {

bool IsLinkChar(const CHARFORMAT2& cf, WORD id) {
  return (cf.dwEffects & CFE_LINK) && cf.wKerning != 0 && (id == 0 || cf.wKerning == id);
}

}  // namespace

// The item reads one character at a time through its own positions: a step reads back the
// character's bytes, or nothing for half of a double-byte character, then two positions are taken.
WORD CMyRichEditCtrl::GetLink(CHARRANGE& cr, BOOL bRestore) {
  if (m_arrLinks.GetSize() == 0) return 0;
  CHARRANGE sel;
  GetSel(sel);
  if (sel.cpMin != sel.cpMax || sel.cpMin <= 0) return 0;
  const long caret = sel.cpMin;
  const long length = static_cast<long>(GetBreakText().GetLength());

  // The character ending at pos (backward) or starting at pos (forward): its width and format.
  auto examine = [this](long pos, bool backward, long limit, long& width, CHARFORMAT2& cf) {
    width = 1;
    for (;;) {
      const long a = backward ? pos - width : pos;
      const long b = backward ? pos : pos + width;
      SetSel(a, b);
      if (!GetSelText().IsEmpty() || width == 2 || (backward ? a <= 0 : b >= limit)) break;
      width = 2;
    }
    cf.cbSize = sizeof cf;
    GetSelectionCharFormat(cf);
  };

  CHARFORMAT2 cf;
  memset(&cf, 0, sizeof cf);
  long width = 1;
  examine(caret, true, 0, width, cf);
  if (!IsLinkChar(cf, 0)) {
    SetSel(caret, caret);
    return 0;
  }
  const WORD id = cf.wKerning;
  const long firstWidth = width;
  long start = caret;
  while (start > 0 && IsLinkChar(cf, id)) {
    start -= width;
    if (start <= 0) break;
    examine(start, true, 0, width, cf);
  }
  if (start < 0) start = 0;
  long end = caret;
  bool afterIsLink = false;
  while (end < length) {
    examine(end, false, length, width, cf);
    if (!IsLinkChar(cf, id)) break;
    afterIsLink = true;
    end += width;
  }
  if (bRestore) SetSel(caret, caret);
  if (!afterIsLink && caret - start > firstWidth) return 0;
  cr.cpMin = static_cast<LONG>(start);
  cr.cpMax = static_cast<LONG>(end);
  return id;
}

CHARFORMAT2 CMyRichEditCtrl::GetLinkFormat(CHARRANGE cr, BOOL bControl) {
  CHARFORMAT2 cf;
  memset(&cf, 0, sizeof cf);
  CHARRANGE saved;
  CRichEditCtrl::GetSel(saved);
  auto select = [this, bControl](LONG a, LONG b) {
    if (bControl)
      CRichEditCtrl::SetSel(a, b);
    else
      SetSel(a, b);
  };
  if (cr.cpMin == cr.cpMax) {
    if (cr.cpMin <= 0) return cf;
    select(cr.cpMin - 1, cr.cpMin);
    if (!bControl && GetSelText().IsEmpty() && cr.cpMin >= 2) select(cr.cpMin - 2, cr.cpMin);
  } else {
    select(cr.cpMin, cr.cpMax);
  }
  cf.cbSize = sizeof cf;
  GetSelectionCharFormat(cf);
  CRichEditCtrl::SetSel(saved);
  if (!IsLinkChar(cf, 0)) memset(&cf, 0, sizeof cf);
  return cf;
}

BOOL CMyRichEditCtrl::GetLinkArrayID(WORD wID, int& nIndex) const {
  for (INT_PTR i = 0; i < m_arrLinks.GetSize(); ++i) {
    if (static_cast<WORD>(m_arrLinks[i].m_nID) == wID) {
      nIndex = static_cast<int>(i);
      return TRUE;
    }
  }
  return FALSE;
}

void CMyRichEditCtrl::RemoveAllLinks() {
  m_arrLinks.RemoveAll();
  m_nNextLinkID = 1;
  m_nMenuLink = -1;
}

void CMyRichEditCtrl::SetArrLink(CArray<LinkStruck, LinkStruck&>& arrLinks) {
  m_arrLinks.RemoveAll();
  for (INT_PTR i = 0; i < arrLinks.GetSize(); ++i) m_arrLinks.Add(arrLinks[i]);
}

// Links open in their drop-down boxes; without boxes there is nothing to show, commit or close.
void CMyRichEditCtrl::SetLinkVisible(BOOL) {}
void CMyRichEditCtrl::OnLink(WORD, CHARRANGE) {}
LRESULT CMyRichEditCtrl::OnLinkTab(WPARAM, LPARAM) { return 0; }
LRESULT CMyRichEditCtrl::OnLinkClose(WPARAM, LPARAM) { return 0; }
