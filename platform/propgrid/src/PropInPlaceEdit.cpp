// CPropInPlaceEdit: the in-place editor of a property list's rows.
#include "PropInPlaceEdit.h"

#include <propgrid/CBCGPPropList.h>

#include <ui/Ui.h>

#include <cstdlib>

LRESULT CPropInPlaceEdit::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // What the list does on the editor's keys may free rows; they wait until this call returns.
  CBCGPPropList::BusyScope busy(m_list);
  return CEdit::WindowProc(msg, wParam, lParam);
}

UINT CPropInPlaceEdit::OnGetDlgCode() {
  // Enter, Escape and the arrows belong to the editor, not to the dialog around the list.
  return CEdit::OnGetDlgCode() | DLGC_WANTALLKEYS;
}

void CPropInPlaceEdit::OnKeyDown(UINT ch, UINT repeat, UINT flags) {
  switch (ch) {
    case VK_RETURN:
    case VK_ESCAPE:
    case VK_UP:
    case VK_DOWN:
    case VK_F4:
      // The list may close this editor: nothing of it is touched afterwards.
      m_list.OnEditorKey(ch, false);
      return;
    default:
      CEdit::OnKeyDown(ch, repeat, flags);
  }
}

void CPropInPlaceEdit::OnSysKeyDown(UINT ch, UINT repeat, UINT flags) {
  if (ch == VK_DOWN) {
    m_list.OnEditorKey(ch, true);
    return;
  }
  CEdit::OnSysKeyDown(ch, repeat, flags);
}

void CPropInPlaceEdit::OnChar(UINT ch, UINT repeat, UINT flags) {
  // The characters of the keys above would beep or land in the text.
  if (ch == '\r' || ch == '\n' || ch == 0x1B || ch == '\t') return;
  CEdit::OnChar(ch, repeat, flags);
}

void CPropInPlaceEdit::OnKillFocus(CWnd* newWnd) {
  CEdit::OnKillFocus(newWnd);
  m_list.OnEditorLostFocus();
}

void CPropInPlaceEdit::OnLButtonDown(UINT flags, CPoint pt) {
  const bool second = m_opened;
  m_opened = false;

  if (second) {
    const LONG since = GetMessageTime() - m_pressTime;
    POINT at = pt;
    ClientToScreen(&at);
    if (since >= 0 && since <= (LONG)GetDoubleClickTime() &&
        std::abs(at.x - m_pressAt.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
        std::abs(at.y - m_pressAt.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2) {
      CEdit::OnLButtonDown(flags, pt);
      m_list.OnEditorDoubleClick();
      return;
    }
  }
  CEdit::OnLButtonDown(flags, pt);
}

void CPropInPlaceEdit::OnLButtonDblClk(UINT flags, CPoint pt) {
  CEdit::OnLButtonDblClk(flags, pt);
  m_list.OnEditorDoubleClick();
}
