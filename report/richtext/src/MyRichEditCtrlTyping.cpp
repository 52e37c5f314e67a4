// CMyRichEditCtrl: typing rules and input-method composition.
#include <richtext/MyRichEditCtrl.h>

#include <base/Clock.h>

#include <cstring>

namespace {

// What a composition start remembers for its end; one composition runs at a time in a process.
struct ImeComposition {
  CHARRANGE start{0, 0};
  CHARFORMAT2 cfLink{};  // size field 0: none
  // Format of the character before the start, read only when no link format was found; size 0
  // again means none.
  CHARFORMAT2 cfChar{};
};
ImeComposition g_ime;

const UINT kCtrlC = 3;
const UINT kCtrlF = 6;
const UINT kBackspace = 8;
const UINT kEnter = 13;
const UINT kEsc = 27;
const UINT kSpace = 32;
const UINT kDeleteKey = 46;  // how the key-down handler hands Delete over

// The control needs cbSize to recognise the structure, and the code here also reads a nonzero
// cbSize as "a format is present".
CHARFORMAT2 EmptyFormat2() {
  CHARFORMAT2 cf;
  memset(&cf, 0, sizeof cf);
  cf.cbSize = sizeof cf;
  return cf;
}

}  // namespace

// Handles one typed key: it notes the selection, has the text changed by the control or by
// ReplacePlain, then corrects the format of what came in. Without links this happens here, with
// links in TypeWithLinks.
void CMyRichEditCtrl::OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) {
  if (m_bReadOnly) {
    if (nChar == kCtrlC) Copy();
    return;
  }
  if (nChar == kEsc) return;
  m_dwLastEditTime = GetTickCount();
  // This has to run before the text changes, because it stores the state PopUndo returns to
  // beneath the first snapshot.
  RememberUndoBase();
  const bool hasLinks = m_arrLinks.GetSize() > 0;
  // The line feed put in for Enter is the typed break: the control does not add a second one.
  bool bHandToControl = true;
  // Two sets of positions are kept: before belongs to the base class calls, beforeBytes to this
  // class's own GetSel, SetSel and GetLink. They must not be mixed.
  CHARRANGE before;
  CRichEditCtrl::GetSel(before);
  CHARRANGE beforeBytes;
  GetSel(beforeBytes);

  switch (nChar) {
    case kEnter: {
      CHARRANGE link;
      // Enter is swallowed while the whole selection lies within a link, so a link is not split by
      // a typed break.
      if (hasLinks && GetLink(link, TRUE) && beforeBytes.cpMin >= link.cpMin &&
          beforeBytes.cpMax <= link.cpMax)
        return;
      CString lf;
      lf.Format("%c", 10);
      ReplacePlain(lf, TRUE);
      SetModify(TRUE);
      bHandToControl = false;
      break;
    }
    case kCtrlF: {
      SetSelTextFont(beforeBytes.cpMin, beforeBytes.cpMax);
      SaveCharFormat();
      ResetParaFormat();
      return;
    }
    case kSpace: {
      if (before.cpMin == before.cpMax) {
        const long line = LineFromChar(before.cpMin);
        // At the start of any line but the first, an ideographic space goes in ahead of the typed
        // one.
        if (line > 0 && LineIndex(static_cast<int>(line)) == before.cpMin) ReplaceSel("　", TRUE);
      }
      SetModify(TRUE);
      // The inserted space has moved the caret, so the start is read again; otherwise it would
      // count as part of what the key typed.
      CRichEditCtrl::GetSel(before);
      GetSel(beforeBytes);
      break;
    }
    default:
      break;
  }

  if (!hasLinks) {
    if (bHandToControl) CRichEditCtrl::OnChar(nChar, nRepCnt, nFlags);
    CHARRANGE after;
    CRichEditCtrl::GetSel(after);
    // A caret that did not move gets no format and no snapshot, and at 0 there is no character
    // before it to select.
    if (after.cpMax != 0 && after.cpMin != before.cpMin) {
      if (m_cfDefault.cbSize != 0) {
        CRichEditCtrl::SetSel(after.cpMin - 1, after.cpMin);
        CHARFORMAT2 cf = m_cfDefault;
        SetSelectionCharFormat(cf);
      }
      // The caret is put back before PushUndo, since the snapshot records the selection.
      CRichEditCtrl::SetSel(after);
      PushUndo();
    }
  } else {
    TypeWithLinks(nChar, beforeBytes, bHandToControl);
  }

  // Once the text is gone, stored links would point at positions that no longer exist.
  if ((nChar == kBackspace || nChar == kDeleteKey) && GetWindowTextLength() == 0) {
    ResetParaFormat();
    RemoveAllLinks();
  }
  SetModify(TRUE);
  ChangeFontSizeByLineCount();
}

void CMyRichEditCtrl::TypeWithLinks(UINT nChar, CHARRANGE before, bool bHandToControl) {
  const CHARFORMAT2 cfLink = GetLinkFormat(before, FALSE);
  const bool inLink = cfLink.cbSize != 0;
  // Outside a link the control's own handling is enough, except at position 0, where typed text
  // gets the default format below.
  if (!inLink && before.cpMin > 0) {
    if (bHandToControl) Default();
    return;
  }
  // Default passes the current message to the control, so the next GetSel already shows the key's
  // effect.
  if (bHandToControl) Default();
  CHARRANGE after;
  GetSel(after);
  // A one-byte character typed at 5 leaves the caret at 6, and the range 5 to 6 is formatted;
  // Backspace leaves it at 4, so nothing counts as inserted.
  const bool inserted = after.cpMax > before.cpMin;
  if (inLink) {
    if (inserted) {
      CHARRANGE range{before.cpMin, after.cpMax};
      SetSel(range);
      CHARFORMAT2 cf = cfLink;
      SetSelectionCharFormat(cf);
      SetSel(after);
    }
    // The edit changed the link's extent, so its range is fetched again and stored. It must be
    // selected before ApplyLinkCheck, which reads the selected text.
    if (inserted || nChar == kBackspace || nChar == kDeleteKey) {
      CHARRANGE cr;
      const WORD id = GetLink(cr, TRUE);
      int index = -1;
      if (id && GetLinkArrayID(id, index)) {
        SetSel(cr);
        LinkStruck& link = m_arrLinks[index];
        link.m_nStart = cr.cpMin;
        link.m_nEnd = cr.cpMax;
        ApplyLinkCheck(link, cfLink);
      }
    }
  } else if (inserted) {
    CHARRANGE range{before.cpMin, after.cpMax};
    SetSel(range);
    CHARFORMAT2 cf = EmptyFormat2();
    GetDefaultCharFormat(cf);
    SetSelectionCharFormat(cf);
  }
  SetSel(after);
  PushUndo();
}

// Expects the link's whole text to be selected. The format with the new background goes both to
// the window and into link.m_cf, so the two stay equal.
void CMyRichEditCtrl::ApplyLinkCheck(LinkStruck& link, CHARFORMAT2 cf) {
  SetLinkBackground(cf, link.CheckRange(GetSelText()));
  SetSelectionCharFormat(cf);
  link.m_cf = cf;
}

// ---- input-method composition ----

LRESULT CMyRichEditCtrl::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // The start is recorded before the control sees the message, while selection and format are
  // still those from before the composition. OnImeEnd calls the base handler itself, so the end
  // message must not be passed on again here.
  if (msg == WM_IME_STARTCOMPOSITION) {
    OnImeStart();
    return CRichEditCtrl::DefWindowProc(msg, wParam, lParam);
  }
  if (msg == WM_IME_ENDCOMPOSITION) return OnImeEnd(msg, wParam, lParam);
  return CRichEditCtrl::DefWindowProc(msg, wParam, lParam);
}

void CMyRichEditCtrl::OnImeStart() {
  // Cleared even for a read-only control, so that no format of an earlier composition is applied
  // at the next end.
  memset(&g_ime.cfLink, 0, sizeof g_ime.cfLink);
  memset(&g_ime.cfChar, 0, sizeof g_ime.cfChar);
  CRichEditCtrl::GetSel(g_ime.start);
  if (m_bReadOnly) return;
  RememberUndoBase();
  SetReadOnly(TRUE);
  if (m_arrLinks.GetSize() > 0) g_ime.cfLink = GetLinkFormat(g_ime.start, TRUE);
  // A link's format takes precedence over that of the preceding character. At position 0 without a
  // link both stay empty, and OnImeEnd uses the default format.
  if (g_ime.cfLink.cbSize == 0 && g_ime.start.cpMin > 0) {
    CRichEditCtrl::SetSel(g_ime.start.cpMin - 1, g_ime.start.cpMin);
    g_ime.cfChar = EmptyFormat2();
    GetSelectionCharFormat(g_ime.cfChar);
    CRichEditCtrl::SetSel(g_ime.start);
  }
  SetReadOnly(FALSE);
}

LRESULT CMyRichEditCtrl::OnImeEnd(UINT msg, WPARAM wParam, LPARAM lParam) {
  m_dwLastEditTime = GetTickCount();
  CHARRANGE end;
  CRichEditCtrl::GetSel(end);
  // Nothing stands behind the start, as after a cancelled composition, so there is no text to
  // format, record or report.
  if (end.cpMax <= g_ime.start.cpMin) return CRichEditCtrl::DefWindowProc(msg, wParam, lParam);
  const LRESULT result = CRichEditCtrl::DefWindowProc(msg, wParam, lParam);
  // With the start at 3 and the end at 5, the two composed characters are selected, read and
  // formatted.
  CRichEditCtrl::SetSel(g_ime.start.cpMin, end.cpMax);
  const CString text = GetSelText();
  CHARFORMAT2 cf;
  if (g_ime.cfLink.cbSize != 0) {
    cf = g_ime.cfLink;
    cf.dwEffects |= CFE_LINK;
    // The control applies only attributes named in dwMask, so the link effect needs CFM_LINK as
    // well.
    cf.dwMask |= CFM_LINK | CFM_KERNING;
  } else if (g_ime.cfChar.cbSize != 0) {
    cf = g_ime.cfChar;
  } else {
    cf = EmptyFormat2();
    GetDefaultCharFormat(cf);
  }
  SetSelectionCharFormat(cf);
  CRichEditCtrl::SetSel(end);
  PushUndo();
  AddIMEText(text);
  SetModify(TRUE);
  return result;
}
