// CMyRichEditCtrl: finding choice links from the marks in the text.
#include <richtext/MyRichEditCtrl.h>
#include <richtext/LinkComboBox.h>
#include <richtext/SavedSelection.h>

#include <base/Clock.h>
#include <ui/CMenu.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A character belongs to a link when it has the link effect and a nonzero kerning value, because
// the kerning field carries the link's id. An id of 0 accepts a character of whatever link, so 0
// can't serve as an id itself, and RemoveAllLinks restarts the numbering at 1.
bool IsLinkChar(const CHARFORMAT2& cf, WORD id) {
  return (cf.dwEffects & CFE_LINK) && cf.wKerning != 0 && (id == 0 || cf.wKerning == id);
}

// The base serves two sets of numbers: the window id of a link's box (base plus link id) and the
// menu command of an option (base plus its index).
const int kLinkBoxBaseID = 2000;
const int kLinkMenuOptions = 200;  // commands 2000 to 2199
const UINT kDeleteKeyChar = 46;    // Delete handed to the typing rules

void DestroyBox(CLinkComboBox* box) {
  // The box frees itself with its window; one that never got a window is freed here.
  if (box->m_hWnd)
    box->DestroyWindow();
  else
    delete box;
}

}  // namespace

// Changes the structure alone; the caller still has to apply it to a selection. The
// automatic-background flag is cleared first because crBackColor has no effect while it is set. A
// check result of 0 sets it again, -99 gives light cyan and other values give light red.
void CMyRichEditCtrl::SetLinkBackground(CHARFORMAT2& cf, int nCheck) {
  cf.dwMask |= CFM_BACKCOLOR;
  cf.dwEffects &= ~static_cast<DWORD>(CFE_AUTOBACKCOLOR);
  if (nCheck == 0)
    cf.dwEffects |= CFE_AUTOBACKCOLOR;
  else if (nCheck == -99)
    cf.crBackColor = RGB(100, 255, 255);
  else
    cf.crBackColor = RGB(255, 100, 100);
}

// The item steps one character at a time through its byte positions: a step covers the bytes of
// the character a one-character selection reads back (a break as one, a double-byte character as
// two).
long CMyRichEditCtrl::ExamineChar(long nPos, bool bBackward, CHARFORMAT2& cf) {
  // The base class selects by character while the item counts bytes, so the position is converted
  // before selecting.
  const long c = ByteToCharPos(nPos);
  if (bBackward)
    CRichEditCtrl::SetSel(c > 0 ? c - 1 : 0, c);
  else
    CRichEditCtrl::SetSel(c, c + 1);
  const long width = GetSelText().GetLength();
  memset(&cf, 0, sizeof cf);
  cf.cbSize = sizeof cf;
  GetSelectionCharFormat(cf);
  // A selection that reads back empty, as at either end of the text, still counts as one step, so
  // the scanning loops keep moving and end.
  return width > 0 ? width : 1;
}

// Returns the id of the link at an empty caret and its whole range in cr, or 0 with cr untouched.
// The scan goes out from the caret both ways while the id stays the same, so a neighbouring link
// with another id ends it. For a link over 5 to 8 and the caret at 7, start walks 7, 6, 5 and end
// walks 7, 8.
WORD CMyRichEditCtrl::GetLink(CHARRANGE& cr, BOOL bRestore) {
  if (m_arrLinks.GetSize() == 0) return 0;
  CHARRANGE sel;
  GetSel(sel);
  if (sel.cpMin != sel.cpMax || sel.cpMin <= 0) return 0;
  const long caret = sel.cpMin;
  const long length = static_cast<long>(GetBreakText().GetLength());

  CHARFORMAT2 cf;
  long width = ExamineChar(caret, true, cf);
  if (!IsLinkChar(cf, 0)) {
    SetSel(caret, caret);
    return 0;
  }
  const WORD id = cf.wKerning;
  const long firstWidth = width;
  long start = caret;
  // The first pass uses the character already examined at the caret; later passes step over the
  // last one and examine the one before it.
  while (start > 0 && IsLinkChar(cf, id)) {
    start -= width;
    if (start <= 0) break;
    width = ExamineChar(start, true, cf);
  }
  if (start < 0) start = 0;
  long end = caret;
  bool afterIsLink = false;
  while (end < length) {
    width = ExamineChar(end, false, cf);
    if (!IsLinkChar(cf, id)) break;
    afterIsLink = true;
    end += width;
  }
  if (bRestore) SetSel(caret, caret);
  // A caret just behind a link does not count as in it, unless the link is one character long.
  // With a link over 5 to 8 and the caret at 8, the distance 3 exceeds the first width 1 and the
  // result is 0; with a link over 5 to 6 and the caret at 6, 1 is not greater than 1 and the link
  // is returned.
  if (!afterIsLink && caret - start > firstWidth) return 0;
  cr.cpMin = static_cast<LONG>(start);
  cr.cpMax = static_cast<LONG>(end);
  return id;
}

// Returns the position just past the first link character met in the search direction, or -1. For
// a link over 5 to 8, a forward search from 0 gives 6 and a backward search from the end gives 7;
// both lie inside the link, where GetLink can pick it up. A start outside the text gives -1 before
// the selection is touched.
long CMyRichEditCtrl::FindLink(long nPos, BOOL bForward, BOOL bKeepSel) {
  const long length = static_cast<long>(GetBreakText().GetLength());
  if (bForward ? (nPos < 0 || nPos >= length) : (nPos <= 0 || nPos > length)) return -1;
  SavedSelection keep(*this);
  // The scan moves the selection once per character, so drawing is held back meanwhile. One window
  // at a time can hold this lock, hence the unlock below depends on having obtained it.
  const BOOL locked = LockWindowUpdate();
  long found = -1;
  CHARFORMAT2 cf;
  if (bForward) {
    while (nPos < length) {
      nPos += ExamineChar(nPos, false, cf);
      if (IsLinkChar(cf, 0)) {
        found = nPos;
        break;
      }
    }
  } else {
    while (nPos > 0) {
      nPos -= ExamineChar(nPos, true, cf);
      if (nPos < 0) nPos = 0;
      if (IsLinkChar(cf, 0)) {
        found = nPos;
        break;
      }
    }
  }
  if (locked) UnlockWindowUpdate();
  RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
  if (!bKeepSel) keep.Release();  // the caret stays where the search stopped
  return found;
}

// Gives the area for a link's box, in client pixels: from the first character to 25 pixels past
// the end of the text. The height is the open list's, so a 12 point format with a yHeight of 240
// gives 240 pixels.
CRect CMyRichEditCtrl::GetLinkRect(CHARRANGE cr) {
  SavedSelection keep(*this);
  SetSel(cr);
  CHARFORMAT2 cf;
  memset(&cf, 0, sizeof cf);
  cf.cbSize = sizeof cf;
  GetSelectionCharFormat(cf);
  keep.Restore();
  const CPoint first = GetCharPos(cr.cpMin);
  const CPoint end = GetCharPos(cr.cpMax);
  // The height of the format in twips, taken as pixels, is the height of the box's open list.
  CRect rc(first.x, first.y, end.x + 25, first.y + cf.yHeight);
  // A link that runs over a line break ends on a lower line or further left, so the end position
  // says nothing about the width and the area reaches to the client's right edge.
  if (end.x < first.x || end.y > first.y) {
    CRect client;
    GetClientRect(&client);
    rc.right = client.right;
  }
  return rc;
}

// Marks the range in the text, creates the box and fills in the link's id, box and format. It does
// not add the link to m_arrLinks; that is left to the caller after TRUE. A link that already has a
// box is refused.
BOOL CMyRichEditCtrl::AddLink(LinkStruck& link) {
  if (link.m_pComboBox || link.m_nEnd == 0 || link.m_nStart < 0 || link.m_nStart >= link.m_nEnd) return FALSE;
  if (GetBreakText().GetLength() < link.m_nEnd || !m_hWnd) return FALSE;
  SavedSelection keep(*this);
  CHARRANGE range{link.m_nStart, link.m_nEnd};
  SetSel(range);
  CHARFORMAT2 cf;
  memset(&cf, 0, sizeof cf);
  cf.cbSize = sizeof cf;
  GetSelectionCharFormat(cf);
  cf.dwEffects |= CFE_LINK;
  cf.wKerning = static_cast<WORD>(m_nNextLinkID);
  // The narrow mask writes the link mark, id and background and leaves the font, size and other
  // effects of the text as they are.
  cf.dwMask = CFM_LINK | CFM_KERNING | CFM_BACKCOLOR;
  SetLinkBackground(cf, link.CheckRange(link.m_strText));
  const CRect rc = GetLinkRect(range);
  link.m_nID = m_nNextLinkID;

  CLinkComboBox* box = new CLinkComboBox(RM_LINKTAB, RM_LINKCLOSE, RM_LINKSELCHANGED);
  CRect client;
  GetClientRect(&client);
  const int width = std::min<int>(rc.Width(), client.right - rc.left);
  if (!box->Create(CRect(rc.left, rc.top, rc.left + width, rc.bottom), this,
                   static_cast<UINT>(kLinkBoxBaseID + link.m_nID))) {
    delete box;
    link.m_pComboBox = nullptr;
    return FALSE;
  }
  box->SetLinkFont(cf);
  link.m_pComboBox = box;
  link.m_cf = cf;
  SetSel(range);
  SetSelectionCharFormat(cf);
  // The number is used up once the box exists and the text is marked, so a failed attempt leaves
  // it for the next link.
  ++m_nNextLinkID;
  keep.Restore();
  // In menu mode the box stays hidden and merely stores the options, which ShowLinkMenu reads from
  // its list.
  if (m_nLinkBox == 0) box->ShowWindow(SW_HIDE);
  return TRUE;
}

// Returns the format of a link range, or of the character before an empty range. A result with
// cbSize 0 means no link, which is what callers test. bControl tells that the range is in the
// control's own character positions instead of the item's.
CHARFORMAT2 CMyRichEditCtrl::GetLinkFormat(CHARRANGE cr, BOOL bControl) {
  CHARFORMAT2 cf;
  memset(&cf, 0, sizeof cf);
  // An empty range at the start has no character before it: the selection is not touched.
  if (cr.cpMin == cr.cpMax && cr.cpMin <= 0) return cf;
  SavedSelection keep(*this);
  auto select = [this, bControl](LONG a, LONG b) {
    if (bControl)
      CRichEditCtrl::SetSel(a, b);
    else
      SetSel(a, b);
  };
  if (cr.cpMin == cr.cpMax) {
    select(cr.cpMin - 1, cr.cpMin);
    // One byte back may land inside a double-byte character and select nothing, so the selection
    // is widened to two bytes.
    if (!bControl && GetSelText().IsEmpty() && cr.cpMin >= 2) select(cr.cpMin - 2, cr.cpMin);
  } else {
    select(cr.cpMin, cr.cpMax);
  }
  cf.cbSize = sizeof cf;
  GetSelectionCharFormat(cf);
  keep.Restore();
  if (!IsLinkChar(cf, 0)) memset(&cf, 0, sizeof cf);
  return cf;
}

// Turns the id found in the text into an index of m_arrLinks. The stored id is cut to 16 bits
// because the kerning field holds no more. nIndex keeps its value when the id is unknown.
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
  // Copied entries may share a box; each box goes once.
  std::vector<CLinkComboBox*> boxes;
  for (INT_PTR i = 0; i < m_arrLinks.GetSize(); ++i) {
    CLinkComboBox* box = m_arrLinks[i].m_pComboBox;
    if (box && std::find(boxes.begin(), boxes.end(), box) == boxes.end()) boxes.push_back(box);
  }
  // The entries go before the boxes, so no entry points to a box while its window is being
  // destroyed.
  m_arrLinks.RemoveAll();
  for (CLinkComboBox* box : boxes) DestroyBox(box);
  m_nNextLinkID = 1;
  m_nMenuLink = -1;
}

void CMyRichEditCtrl::SetArrLink(CArray<LinkStruck, LinkStruck&>& arrLinks) {
  m_arrLinks.RemoveAll();
  for (INT_PTR i = 0; i < arrLinks.GetSize(); ++i) m_arrLinks.Add(arrLinks[i]);
}

CComboBox* CMyRichEditCtrl::GetLinkComboBox(int nIndex) {
  if (nIndex < 0 || nIndex >= m_arrLinks.GetSize()) return nullptr;
  return m_arrLinks[nIndex].m_pComboBox;
}

// Turns a link back into ordinary text: the characters stay and lose the link mark and id. An
// index of -1 means the current link.
void CMyRichEditCtrl::DelLink(int nIndex) {
  if (nIndex == -1) nIndex = m_nMenuLink;
  if (nIndex < 0 || nIndex >= m_arrLinks.GetSize()) return;
  SavedSelection keep(*this);
  LinkStruck link = m_arrLinks[nIndex];
  SetSel(link.m_nStart, link.m_nEnd);
  CHARFORMAT2 cf;
  memset(&cf, 0, sizeof cf);
  cf.cbSize = sizeof cf;
  GetSelectionCharFormat(cf);
  cf.dwMask = CFM_LINK | CFM_KERNING;
  cf.dwEffects &= ~static_cast<DWORD>(CFE_LINK);
  cf.wKerning = 0;
  SetSelectionCharFormat(cf);
  m_arrLinks.RemoveAt(nIndex);
  // The entry is already removed here, so a match means that another entry still uses the box and
  // it must survive.
  bool shared = false;
  for (INT_PTR i = 0; i < m_arrLinks.GetSize(); ++i)
    shared = shared || m_arrLinks[i].m_pComboBox == link.m_pComboBox;
  if (link.m_pComboBox && !shared) DestroyBox(link.m_pComboBox);
  keep.Restore();
  // Keeps the current index on the same link after the removal: with link 3 current, deleting link
  // 1 makes it 2.
  if (nIndex == m_nMenuLink)
    m_nMenuLink = -1;
  else if (nIndex < m_nMenuLink)
    --m_nMenuLink;
}

// Replaces the link's text, takes the new end from the selection and puts the kept format back,
// which marks the new text as a link again. The return value is the change in length: a link over
// 5 to 8 rewritten with five bytes ends at 10 and gives 2. The caller's link is changed, so the
// caller must store it in m_arrLinks.
long CMyRichEditCtrl::RewriteLink(LinkStruck& link, const CString& strText) {
  const long oldEnd = link.m_nEnd;
  SetSel(link.m_nStart, link.m_nEnd);
  ReplacePlain(strText, FALSE);
  long start = 0, end = 0;
  GetSel(start, end);
  link.m_nEnd = static_cast<int>(end);
  SetSel(link.m_nStart, link.m_nEnd);
  CHARFORMAT2 cf = link.m_cf;
  // A cbSize of 0 means no format was kept, and the new text stays as inserted.
  if (cf.cbSize != 0) SetSelectionCharFormat(cf);
  return link.m_nEnd - oldEnd;
}

// Box mode: every visible box writes its text into its link, and all boxes are hidden.
void CMyRichEditCtrl::SetLinkVisible(BOOL bShow) {
  if (bShow || m_nLinkBox == 0 || !m_hWnd) return;
  m_nMenuLink = -1;
  SavedSelection keep(*this);
  for (INT_PTR i = 0; i < m_arrLinks.GetSize(); ++i) {
    LinkStruck link = m_arrLinks[i];
    CLinkComboBox* box = link.m_pComboBox;
    if (!box || !box->m_hWnd || !box->CWnd::IsWindowVisible()) continue;
    CString text;
    box->GetWindowText(text);
    // Text typed by the user that is not in the list becomes a further option.
    if (!text.IsEmpty() && box->FindStringExact(-1, text) < 0) box->AddString(text);
    RewriteLink(link, text);
    link.m_strText = text;
    m_arrLinks[i] = link;
  }
  for (INT_PTR i = 0; i < m_arrLinks.GetSize(); ++i)
    if (CLinkComboBox* box = m_arrLinks[i].m_pComboBox)
      if (box->m_hWnd) box->ShowWindow(SW_HIDE);
}

void CMyRichEditCtrl::PlaceLinkBox(CLinkComboBox* box, const CRect& rc) {
  CRect client;
  GetClientRect(&client);
  const int width = std::min<int>(rc.Width(), client.right - rc.left);
  box->SetWindowPos(nullptr, rc.left, rc.top, width, rc.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

// Box mode: the link's box comes up over its text with the text in its edit field.
void CMyRichEditCtrl::OnLink(WORD wID, CHARRANGE cr) {
  // The busy flag keeps out a nested call, since setting the box's text and focus sends messages
  // before this call has finished.
  if (m_nLinkBox == 0 || m_bReadOnly || m_bLinkBusy || !m_hWnd) return;
  SavedSelection keep(*this);
  SetSel(cr);
  const CString text = GetSelText();
  CHARFORMAT2 cf;
  memset(&cf, 0, sizeof cf);
  cf.cbSize = sizeof cf;
  GetSelectionCharFormat(cf);
  keep.Restore();
  int index = -1;
  if (!GetLinkArrayID(wID, index)) return;
  LinkStruck link = m_arrLinks[index];
  if (m_bMultiSelect || (GetKeyState(VK_CONTROL) & 0x8000)) {
    // ---- multi-select dialog: the refreshed link goes to the dialog ----
    m_bLinkBusy = TRUE;
    link.m_nStart = cr.cpMin;
    link.m_nEnd = cr.cpMax;
    link.m_strText = text;
    // ShowMultiSelect reads the link from the array, so the fresh range and text must be stored
    // first.
    m_arrLinks[index] = link;
    ShowMultiSelect(index);
    m_bLinkBusy = FALSE;
    return;
  }
  CLinkComboBox* box = link.m_pComboBox;
  if (!box || !box->m_hWnd) return;
  m_bLinkBusy = TRUE;
  const CRect rc = GetLinkRect(cr);
  link.m_strText = text;
  box->SetWindowText(text);
  PlaceLinkBox(box, rc);
  box->SetLinkFont(cf);
  box->ShowWindow(SW_SHOW);
  box->SetFocus();
  link.m_nStart = cr.cpMin;
  link.m_nEnd = cr.cpMax;
  // The format read from the text is kept because RewriteLink needs it when the box is closed and
  // its text written back.
  link.m_cf = cf;
  m_arrLinks[index] = link;
  m_bLinkBusy = FALSE;
  // From here on the link counts as open: OnLinkClose, OnLinkSelect and the mouse buttons work on
  // this index.
  m_nMenuLink = index;
}

void CMyRichEditCtrl::ShowLink(int nIndex, int nOffset) {
  if (nIndex < 0 || nIndex >= m_arrLinks.GetSize()) return;
  // Open boxes are written back first, because that can change this entry's end; the range is read
  // afterwards. The offset then shifts both ends, so 5 to 8 with an offset of 3 becomes 8 to 11.
  SetLinkVisible(FALSE);
  const LinkStruck& link = m_arrLinks[nIndex];
  CHARRANGE cr{link.m_nStart + nOffset, link.m_nEnd + nOffset};
  OnLink(static_cast<WORD>(link.m_nID), cr);
}

// Moves to the previous link for a wParam of 1, otherwise to the next, and goes round the end of
// the text when there are several links. Box mode starts from the open link, menu mode from the
// one at the caret. It returns 0 when there is no such link and 1 otherwise, even if no other link
// was found.
LRESULT CMyRichEditCtrl::OnLinkTab(WPARAM wParam, LPARAM) {
  if (m_nLinkBox == 0) {
    m_nMenuLink = -1;
    CHARRANGE sel;
    GetSel(sel);
    const CHARFORMAT2 cf = GetLinkFormat(sel, FALSE);
    int index = -1;
    if (cf.cbSize == 0 || !GetLinkArrayID(cf.wKerning, index)) return 0;
    m_nMenuLink = index;
  }
  if (m_nMenuLink < 0 || m_nMenuLink >= m_arrLinks.GetSize()) return 0;
  // Closing the box forgets the current link, so its range is taken first.
  const LinkStruck link = m_arrLinks[m_nMenuLink];
  OnLinkClose(0, 0);
  const bool several = m_arrLinks.GetSize() > 1;
  long found = -1;
  if (wParam == 1) {
    found = FindLink(link.m_nStart, FALSE, TRUE);
    if (found < 0 && several) found = FindLink(static_cast<long>(GetBreakText().GetLength()), FALSE, TRUE);
  } else {
    found = FindLink(link.m_nEnd, TRUE, TRUE);
    if (found < 0 && several) found = FindLink(0, TRUE, TRUE);
  }
  if (found > 0) {
    SetSel(found, found);
    CHARRANGE cr;
    WORD id = GetLink(cr, TRUE);
    if (!id && wParam == 1) {
      // Backward the scan stops before the link's last character; a link of one character is
      // only found from behind it.
      CHARFORMAT2 cf;
      // For a single-character link over 5 to 6 the search gives 5; adding the width 1 puts the
      // caret at 6, where GetLink accepts it.
      const long after = found + ExamineChar(found, false, cf);
      SetSel(after, after);
      id = GetLink(cr, TRUE);
    }
    if (id) {
      if (m_nLinkBox == 1) {
        OnLink(id, cr);
      } else {
        SetSel(cr);
        m_nMenuLink = -1;
        int index = -1;
        if (GetLinkArrayID(id, index)) {
          // The range just scanned from the text replaces the stored one, which edits may have
          // left behind.
          m_arrLinks[index].m_nStart = cr.cpMin;
          m_arrLinks[index].m_nEnd = cr.cpMax;
        }
      }
    }
  }
  return 1;
}

void CMyRichEditCtrl::OnLinkSelect(int nIndex) {
  if (m_nMenuLink < 0 || m_nMenuLink >= m_arrLinks.GetSize()) return;
  LinkStruck link = m_arrLinks[m_nMenuLink];
  CLinkComboBox* box = link.m_pComboBox;
  if (!box || !box->m_hWnd || nIndex < 0 || nIndex >= box->GetCount()) return;
  SavedSelection keep(*this);
  CString option;
  box->GetLBText(nIndex, option);
  link.m_strText = option;
  // The background depends on the new option, and RewriteLink applies link.m_cf, so the colour has
  // to be set before the text is replaced.
  SetLinkBackground(link.m_cf, link.CheckRange(option));
  RewriteLink(link, option);
  m_arrLinks[m_nMenuLink] = link;
  m_nMenuLink = -1;
}

// An image note's first link moves the marker of the image position window to the place the
// position dictionary gives the chosen option.
LRESULT CMyRichEditCtrl::OnLinkSelChanged(WPARAM, LPARAM) {
  if (!m_bIsImgNote || !m_pImgPosWnd || !m_pImgPosWnd->m_hWnd || m_nMenuLink != 0) return 0;
  if (m_arrPosDict.GetSize() == 0 || m_arrLinks.GetSize() == 0) return 0;
  CLinkComboBox* box = m_arrLinks[0].m_pComboBox;
  if (!box || !box->m_hWnd) return 0;
  const int chosen = box->GetCurSel();
  if (chosen < 0) return 0;
  CString option;
  box->GetLBText(chosen, option);
  for (INT_PTR i = 0; i < m_arrPosDict.GetSize(); ++i) {
    if (m_arrPosDict[i].strName != option) continue;
    CRect client;
    m_pImgPosWnd->GetClientRect(&client);
    // The dictionary holds positions as fractions of the window: 0.25 in a client area 400 wide
    // gives x = 100.
    const int x = static_cast<int>(client.Width() * m_arrPosDict[i].fXPos);
    const int y = static_cast<int>(client.Height() * m_arrPosDict[i].fYPos);
    // A simulated click, press then release, lets the window's own mouse handling do the move.
    m_pImgPosWnd->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    m_pImgPosWnd->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    break;
  }
  return 0;
}

// Menu mode: the options of the link under the caret as a popup menu (ids 2000 + option).
void CMyRichEditCtrl::ShowLinkMenu(int nIndex) {
  // The caller must pass a valid index; it is not checked here.
  CLinkComboBox* box = m_arrLinks[nIndex].m_pComboBox;
  if (!box || !box->m_hWnd) return;
  CMenu menu;
  if (!menu.CreatePopupMenu()) return;
  for (int i = 0; i < box->GetCount() && i < kLinkMenuOptions; ++i) {
    CString option;
    box->GetLBText(i, option);
    menu.AppendMenu(MF_STRING, static_cast<UINT_PTR>(kLinkBoxBaseID + i), option);
  }
  // Set before the menu opens, because OnLinkSelect applies the chosen option to the link at this
  // index.
  m_nMenuLink = nIndex;
  POINT pt{0, 0};
  GetCursorPos(&pt);
  menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, pt.x, pt.y, this);
  menu.DestroyMenu();
}

void CMyRichEditCtrl::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  // One press time for the whole library: a second Ctrl within a second opens the dictionary.
  static DWORD s_dwCtrlTime = 0;
  static bool s_bCtrlPressed = false;
  if (m_bReadOnly) return;
  const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  if (nChar == 10) {
    ReplacePlain("\n", FALSE);
    return;
  }
  if (nChar == VK_CONTROL) {
    const DWORD now = GetTickCount();
    // The unsigned difference stays right when the tick count wraps round: 100 minus 4294967096
    // gives 300. A press at 5000 followed by one at 5600 opens the dictionary, while one at 6200
    // starts a new wait.
    if (s_bCtrlPressed && now - s_dwCtrlTime < 1000) {
      ShowDictDlg(TRUE);
    } else {
      s_dwCtrlTime = now;
      s_bCtrlPressed = true;
    }
  } else if (ctrl && (nChar == 'Z' || nChar == 'z')) {
    // The item's own undo alone: it falls back to the control's undo, so one key undoes once.
    Undo();
    return;
  } else if (nChar == VK_DELETE) {
    // Delete goes through OnChar, and the return keeps the control from deleting a second time.
    OnChar(kDeleteKeyChar, nRepCnt, nFlags);
    return;
  }
  CRichEditCtrl::OnKeyDown(nChar, nRepCnt, nFlags);
}

// With an open link, these buttons give its box the focus instead.
bool CMyRichEditCtrl::FocusCurrentBox() {
  // True means the box took the focus and the caller must not pass the click on to the control.
  if (m_nMenuLink < 0 || m_nMenuLink >= m_arrLinks.GetSize()) return false;
  CLinkComboBox* box = m_arrLinks[m_nMenuLink].m_pComboBox;
  if (!box || !box->m_hWnd) return false;
  box->SetFocus();
  return true;
}

void CMyRichEditCtrl::OnRButtonUp(UINT nFlags, CPoint pt) {
  if (!FocusCurrentBox()) CRichEditCtrl::OnRButtonUp(nFlags, pt);
}
void CMyRichEditCtrl::OnMButtonDown(UINT nFlags, CPoint pt) {
  if (!FocusCurrentBox()) CRichEditCtrl::OnMButtonDown(nFlags, pt);
}
void CMyRichEditCtrl::OnMButtonUp(UINT nFlags, CPoint pt) {
  if (!FocusCurrentBox()) CRichEditCtrl::OnMButtonUp(nFlags, pt);
}

// Closes the open box and writes its text back through SetLinkVisible, which also clears the
// current link. lParam places the caret: 0 at the link's start, a positive number that many
// positions behind its end (1 for a link over 5 to 8 gives 9), and a negative number leaves both
// caret and focus alone.
LRESULT CMyRichEditCtrl::OnLinkClose(WPARAM, LPARAM lParam) {
  if (m_nLinkBox == 0 || m_nMenuLink < 0 || m_nMenuLink >= m_arrLinks.GetSize()) return 0;
  const LinkStruck& link = m_arrLinks[m_nMenuLink];
  if (lParam == 0)
    SetSel(link.m_nStart, link.m_nStart);
  else if (lParam > 0)
    SetSel(link.m_nEnd + static_cast<long>(lParam), link.m_nEnd + static_cast<long>(lParam));
  SetLinkVisible(FALSE);
  if (lParam >= 0) SetFocus();
  return 0;
}
