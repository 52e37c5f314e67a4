/*
 * Turns each committed row change into a message to the owner window and lets the receiver check,
 * through HoldsRow, that the pointer is one of the list's rows.
 */
#include "AtelierPropList.h"

void CAtelierPropList::OnPropertyChanged(CBCGPProp* pProp) {
  CWnd* target = GetOwner();
  // SendMessage returns only after the owner has handled the change, so pProp is still the row
  // being committed.
  if (target && target->m_hWnd) target->SendMessage(WM_ATELIER_PROPCHANGED, (WPARAM)pProp, (LPARAM)pProp);
}

void CAtelierPropList::OnChangeSelection(CBCGPProp*, CBCGPProp*) {}

namespace {

BOOL HoldsBelow(const CBCGPProp* row, const CBCGPProp* wanted) {
  if (row == wanted) return TRUE;
  for (int i = 0; i < row->GetSubItemsCount(); ++i)
    if (HoldsBelow(row->GetSubItem(i), wanted)) return TRUE;
  return FALSE;
}

}  // namespace

BOOL CAtelierPropList::HoldsRow(const CBCGPProp* pProp) const {
  if (!pProp) return FALSE;
  for (int i = 0; i < GetPropertyCount(); ++i)
    if (HoldsBelow(GetProperty(i), pProp)) return TRUE;
  return FALSE;
}

int CAtelierPropList::OnCreate(LPCREATESTRUCT cs) {
  if (CBCGPPropList::OnCreate(cs) == -1) return -1;
  m_nRowHeight = 20;
  AdjustLayout();
  return 0;
}

void CAtelierPropList::OnSize(UINT type, int cx, int cy) { CBCGPPropList::OnSize(type, cx, cy); }
