// CAtelierPropList: the template editor's property list. Every change a person commits goes to
// the list's owner (else its parent) as WM_ATELIER_PROPCHANGED with the row in wParam and
// lParam; the main dialog applies it to the template there. Rows are 20 pixels high.
#pragma once

#include "AtelierResources.h"

#include <propgrid/CBCGPPropList.h>

class CAtelierPropList : public CBCGPPropList {
 public:
  void OnPropertyChanged(CBCGPProp* pProp) override;
  // The selection moving is nothing to the editor.
  void OnChangeSelection(CBCGPProp* pNewSel, CBCGPProp* pOldSel) override;
  // TRUE when pProp is one of the list's rows (a group or a row below one), compared by address
  // only: a stale or foreign pointer is never followed.
  BOOL HoldsRow(const CBCGPProp* pProp) const;

 protected:
  // -1 when the list's own creation failed.
  int OnCreate(LPCREATESTRUCT cs) override;
  void OnSize(UINT type, int cx, int cy) override;
};
