#include "AtelierPropList.h"

void CAtelierPropList::OnPropertyChanged(CBCGPProp* pProp) {
  CWnd* target = GetOwner();
  if (target && target->m_hWnd) target->SendMessage(WM_ATELIER_PROPCHANGED, (WPARAM)pProp, (LPARAM)pProp);
}

void CAtelierPropList::OnChangeSelection(CBCGPProp*, CBCGPProp*) {}

int CAtelierPropList::OnCreate(LPCREATESTRUCT cs) {
  if (CBCGPPropList::OnCreate(cs) == -1) return -1;
  m_nRowHeight = 20;
  AdjustLayout();
  return 0;
}

void CAtelierPropList::OnSize(UINT type, int cx, int cy) { CBCGPPropList::OnSize(type, cx, cy); }
