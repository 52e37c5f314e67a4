// CBCGPPropList: what a person does with the mouse and the keys, and the rows' buttons.
//
// Every handler may reach OnPropertyChanged, whose handler may empty or rebuild the list: after a
// call that can commit, a row is used again only when IsAlive says it is still in the list.
#include <propgrid/CBCGPPropList.h>

#include "PropInPlaceEdit.h"

#include <ui/CMenu.h>
#include <ui/Ui.h>

#include <algorithm>

void CBCGPPropList::OnSetFocus(CWnd* oldWnd) {
  CWnd::OnSetFocus(oldWnd);
  Invalidate(FALSE);
}

void CBCGPPropList::OnKillFocus(CWnd* newWnd) {
  CWnd::OnKillFocus(newWnd);
  Invalidate(FALSE);
}

UINT CBCGPPropList::OnGetDlgCode() {
  // The list takes the keys a dialog would use, Tab excepted, so that Enter edits a row.
  const MSG* m = GetCurrentMessage();
  // WM_GETDLGCODE carries the pressed key in wParam. For Tab the "all keys" flag is left out, so
  // the dialog can still move the focus on.
  if (m && m->wParam == VK_TAB) return DLGC_WANTARROWS | DLGC_WANTCHARS;
  return DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTCHARS;
}

BOOL CBCGPPropList::OnSetCursor(CWnd* wnd, UINT hitTest, UINT msg) {
  if (hitTest == HTCLIENT) {
    CPoint pt;
    ::GetCursorPos(&pt);
    // The cursor position comes in screen coordinates, while OnDivider works in client
    // coordinates.
    ScreenToClient(&pt);
    if (m_bDividerDrag || OnDivider(pt)) {
      ::SetCursor(LoadCursor(nullptr, IDC_SIZEWE));
      // Returning TRUE ends the handling; the default would put the class's arrow back.
      return TRUE;
    }
  }
  return CWnd::OnSetCursor(wnd, hitTest, msg);
}

// ---- mouse ----

void CBCGPPropList::OnLButtonDown(UINT, CPoint pt) {
  CBCGPProp::ClickArea area = CBCGPProp::ClickName;
  CBCGPProp* hit = HitTest(pt, &area);
  const bool onButton =
      area == CBCGPProp::ClickButton || area == CBCGPProp::ClickSpinUp || area == CBCGPProp::ClickSpinDown;
  // A click on the editing row's own button keeps its editor; anything else commits it first.
  if (m_pEditing && !(hit == m_pEditing && onButton)) {
    EndEditItem(TRUE);
    // The commit may have removed or moved rows, so the first hit can no longer be relied on and
    // the point is tested again.
    hit = HitTest(pt, &area);
  }
  // Tested before the rows, because the grip overlaps their names and values.
  if (OnDivider(pt)) {
    m_bDividerDrag = true;
    // With the mouse captured, moves and the release reach the list even when the pointer leaves
    // the window.
    SetCapture();
    SetFocus();
    return;
  }
  // An editor still open here belongs to the row whose button was pressed, and it keeps the focus.
  if (!m_pEditing && ::GetFocus() != m_hWnd) SetFocus();
  if (!hit) return;
  if (hit->m_bGroup) {
    Select(hit);
    if (IsAlive(hit) && area == CBCGPProp::ClickExpandBox) Toggle(hit);
    return;
  }
  // Must be read before Select, which would make it true. A press that only now selects the row
  // does not work its button as well.
  const bool wasSelected = hit == m_pSel;
  Select(hit);
  // The selection handler may have removed this row or selected another one.
  if (!IsAlive(hit) || m_pSel != hit) return;
  switch (area) {
    case CBCGPProp::ClickValue:
      // Passing the point makes EditItem hand the time and place of this press to the editor.
      EditItem(hit, &pt);
      break;
    case CBCGPProp::ClickButton:
      if (wasSelected) ClickButton(hit, pt);
      break;
    case CBCGPProp::ClickSpinUp:
    case CBCGPProp::ClickSpinDown:
      if (wasSelected) StepSpin(hit, area == CBCGPProp::ClickSpinUp ? 1 : -1);
      break;
    default:
      break;
  }
}

void CBCGPPropList::OnLButtonUp(UINT flags, CPoint pt) {
  if (m_bDividerDrag) {
    m_bDividerDrag = false;
    ReleaseCapture();
    return;
  }
  CWnd::OnLButtonUp(flags, pt);
}

void CBCGPPropList::OnMouseMove(UINT flags, CPoint pt) {
  if (m_bDividerDrag) {
    CRect client;
    GetClientRect(&client);
    // The same limits as in AdjustLayout: with rows of 17 and a width of 400 the divider stays
    // within 34 to 383. A captured pointer can be left of the window, where pt.x is negative.
    const int width = std::max(2 * m_nRowHeight, std::min<int>(pt.x, client.Width() - m_nRowHeight));
    if (width != m_nLeftColumnWidth) {
      m_nLeftColumnWidth = width;
      AdjustLayout();
      Invalidate(FALSE);
    }
    return;
  }
  CWnd::OnMouseMove(flags, pt);
}

void CBCGPPropList::OnCaptureChanged(CWnd* wnd) {
  // The capture can also be lost without a button release, when another window takes it. The drag
  // has to end then, or later moves would still shift the divider.
  m_bDividerDrag = false;
  CWnd::OnCaptureChanged(wnd);
}

void CBCGPPropList::OnLButtonDblClk(UINT flags, CPoint pt) {
  CBCGPProp::ClickArea area = CBCGPProp::ClickName;
  CBCGPProp* hit = HitTest(pt, &area);
  // The expand box is left out because the press handling at the end already toggles it; toggling
  // here as well would treat it like the name.
  if (hit && hit->m_bGroup && area != CBCGPProp::ClickExpandBox && !OnDivider(pt)) {
    Toggle(hit);
    return;
  }
  // A double click on the name of the selected row steps to its next option, and from the last one
  // back to the first.
  if (hit && !hit->m_bGroup && area == CBCGPProp::ClickName && hit->GetOptionCount() > 0 && hit == m_pSel) {
    StepOption(hit, 1, true);
    return;
  }
  // The first press opened the editor but the pair reached the list before the editor was there.
  if (hit && hit == m_pEditing && area == CBCGPProp::ClickValue) {
    OnEditorDoubleClick();
    return;
  }
  // The second press of a pair does what a press does (the box toggles again, a value edits).
  OnLButtonDown(flags, pt);
}

void CBCGPPropList::OnEditorDoubleClick() {
  // Rows that allow typing are left out, so a double click in their text does not change the
  // value.
  if (m_pEditing && m_pEditing->GetOptionCount() > 0 && !m_pEditing->m_bAllowEdit)
    StepOption(m_pEditing, 1, true);
}

BOOL CBCGPPropList::OnMouseWheel(UINT, short delta, CPoint) {
  // The editor is closed before scrolling, so it is not carried along or hidden with its row.
  if (m_pEditing) EndEditItem(TRUE);
  UINT lines = 3;
  SystemParametersInfo(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  // Fine wheels send parts of a notch, which add up here. Three deltas of 40 scroll once, on the
  // third; -150 scrolls one notch and leaves -30 for the next message.
  m_nWheelDelta += delta;
  const int notches = m_nWheelDelta / WHEEL_DELTA;
  m_nWheelDelta -= notches * WHEEL_DELTA;
  if (notches != 0) ScrollTo(m_nTopRow - notches * (int)std::max<UINT>(1, lines));
  return TRUE;
}

void CBCGPPropList::OnVScroll(UINT code, UINT, CScrollBar* bar) {
  // A non-null bar is a separate scroll bar control, not the window's own bar.
  if (bar) return;
  if (m_pEditing) EndEditItem(TRUE);
  const int page = GetRowsPerPage();
  int top = m_nTopRow;
  // The cases may run past either end, as SB_BOTTOM does on purpose; ScrollTo brings the result
  // back into range.
  switch (code) {
    case SB_LINEUP:
      --top;
      break;
    case SB_LINEDOWN:
      ++top;
      break;
    case SB_PAGEUP:
      top -= page;
      break;
    case SB_PAGEDOWN:
      top += page;
      break;
    case SB_TOP:
      top = 0;
      break;
    case SB_BOTTOM:
      top = (int)m_lstShown.size();
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      SCROLLINFO si{};
      si.cbSize = sizeof si;
      // The position in the scroll message itself has only 16 bits, whereas SIF_TRACKPOS returns
      // the full thumb position. If the query fails, the list stays where it is.
      si.fMask = SIF_TRACKPOS;
      if (GetScrollInfo(SB_VERT, &si, SIF_TRACKPOS)) top = si.nTrackPos;
      break;
    }
    default:
      return;
  }
  ScrollTo(top);
}

// ---- keys ----

void CBCGPPropList::OnKeyDown(UINT ch, UINT repeat, UINT flags) {
  const int page = GetRowsPerPage();
  switch (ch) {
    case VK_UP:
      MoveSelection(-1);
      return;
    case VK_DOWN:
      MoveSelection(1);
      return;
    case VK_PRIOR:
      // Page keys move the selection by a page, and the view follows through EnsureVisible.
      MoveSelection(-page);
      return;
    case VK_NEXT:
      MoveSelection(page);
      return;
    case VK_HOME:
      SelectShown(0);
      return;
    case VK_END:
      SelectShown((int)m_lstShown.size() - 1);
      return;
    case VK_LEFT:
      if (m_pSel && m_pSel->m_bGroup && m_pSel->m_bExpanded) m_pSel->Expand(FALSE);
      return;
    case VK_RIGHT:
      if (m_pSel && m_pSel->m_bGroup && !m_pSel->m_bExpanded) m_pSel->Expand(TRUE);
      return;
    case VK_RETURN:
      if (m_pSel && m_pSel->m_bGroup)
        Toggle(m_pSel);
      else if (m_pSel)
        EditItem(m_pSel);
      return;
    case VK_F2:
      if (m_pSel && !m_pSel->m_bGroup) EditItem(m_pSel);
      return;
    case VK_F4:
      // The editor has to be open first, because OnEditorKey acts on the editing row and does
      // nothing without one.
      if (m_pSel && !m_pSel->m_bGroup && EditItem(m_pSel)) OnEditorKey(VK_F4, false);
      return;
    default:
      CWnd::OnKeyDown(ch, repeat, flags);
  }
}

void CBCGPPropList::OnChar(UINT ch, UINT repeat, UINT flags) {
  // Enter, Escape, Tab and Backspace also arrive as characters below 0x20. They must not open an
  // editor or land in its text.
  if (!m_pSel || ch < 0x20 || ch == 0x7F) return;
  if (m_pSel->m_bGroup) {
    if (ch == '+' && !m_pSel->m_bExpanded) m_pSel->Expand(TRUE);
    if (ch == '-' && m_pSel->m_bExpanded) m_pSel->Expand(FALSE);
    return;
  }
  if (!m_pSel->m_bAllowEdit) return;
  // A typed character opens the editor and replaces the text, as the editor starts selected.
  if (!EditItem(m_pSel) || !m_pEdit->m_hWnd) return;
  // The key message went to the list, so the character is passed on by hand to the editor that has
  // just opened.
  m_pEdit->SendMessage(WM_CHAR, ch, MAKELPARAM(repeat, flags));
}

void CBCGPPropList::OnEditorKey(UINT vk, bool bAlt) {
  CBCGPProp* p = m_pEditing;
  if (!p) return;
  switch (vk) {
    case VK_RETURN:
      EndEditItem(TRUE);
      return;
    case VK_ESCAPE:
      EndEditItem(FALSE);
      return;
    case VK_UP:
    case VK_DOWN: {
      const int delta = vk == VK_UP ? -1 : 1;
      if (bAlt) {
        // Alt with an arrow does the same as F4.
        OnEditorKey(VK_F4, false);
      } else if (p->m_bEnableSpin) {
        // The sign is turned round: Up is -1, the previous entry in a list of options, but has to
        // raise a number.
        StepSpin(p, -delta);
      } else if (p->GetOptionCount() > 0) {
        // The arrows stop at the first and last option, unlike a double click, which wraps.
        StepOption(p, delta, false);
      } else {
        EndEditItem(TRUE);
        // The commit may have emptied the list or cleared the selection, so it is tested again
        // before moving on.
        if (m_pSel) MoveSelection(delta);
      }
      return;
    }
    case VK_F4:
      if (p->HasButton())
        ClickButton(p, ButtonRect(p).CenterPoint());
      else if (p->GetOptionCount() > 0)
        ShowOptions(p);
      return;
    default:
      return;
  }
}

// ---- groups, buttons, options ----

void CBCGPPropList::Toggle(CBCGPProp* pGroup) {
  if (IsAlive(pGroup) && pGroup->m_bGroup) pGroup->Expand(!pGroup->m_bExpanded);
}

void CBCGPPropList::ClickButton(CBCGPProp* pProp, CPoint point) {
  BusyScope busy(*this);
  if (!IsAlive(pProp)) return;
  if (HasDropButton(pProp)) {
    ShowOptions(pProp);
    return;
  }
  // The row's code runs with its editor open, as the rows expect.
  if (!pProp->m_pWndInPlace && !EditItem(pProp)) return;
  // Opening the editor selects the row and may commit another one, and either can run a handler
  // that removes this row.
  if (!IsAlive(pProp)) return;
  // The former value is put back afterwards, not false, so a nested call does not end the
  // protection of the outer one.
  const bool was = m_bInButtonClick;
  m_bInButtonClick = true;
  pProp->OnClickButton(point);
  m_bInButtonClick = was;
  // The row's code may have closed the editor or removed the row, so the row, the link and the
  // window are each checked before the focus goes back.
  if (IsAlive(pProp) && pProp->m_pWndInPlace && pProp->m_pWndInPlace->m_hWnd)
    pProp->m_pWndInPlace->SetFocus();
}

void CBCGPPropList::ShowOptions(CBCGPProp* pProp) {
  BusyScope busy(*this);
  if (!IsAlive(pProp) || pProp->GetOptionCount() == 0) return;
  CMenu menu;
  if (!menu.CreatePopupMenu()) return;
  const CString current = pProp->FormatProperty();
  // Command ids start at 1, because TrackPopupMenu with TPM_RETURNCMD returns 0 when nothing is
  // chosen.
  for (int i = 0; i < pProp->GetOptionCount(); ++i)
    menu.AppendMenu(MF_STRING | (current == pProp->GetOption(i) ? MF_CHECKED : 0), (UINT_PTR)(i + 1),
                    pProp->GetOption(i));
  CRect value = ValueRect(pProp);
  // The menu opens at the lower left corner of the value. TrackPopupMenu expects screen
  // coordinates, hence the conversion below.
  CPoint at(value.left, value.bottom);
  ClientToScreen(&at);
  // The options are copied: the row may go while the menu is open.
  std::vector<CString> options(pProp->m_lstOptions);
  const bool was = m_bInButtonClick;
  // While the menu is open a loss of focus does not close the row's editor.
  m_bInButtonClick = true;
  const UINT choice = (UINT)menu.TrackPopupMenu(TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN | TPM_TOPALIGN,
                                                at.x, at.y, this);
  m_bInButtonClick = was;
  if (choice == 0 || choice > options.size() || !IsAlive(pProp)) return;
  // Id 1 is the first option, index 0. The text comes from the copy, so it matches what the menu
  // displayed even if the row's options have changed since.
  ChooseOption(pProp, options[choice - 1]);
}
