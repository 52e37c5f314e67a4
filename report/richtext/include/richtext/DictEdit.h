// CDictEdit: the input edit of the dictionary popup. Every key pressed in it reaches the popup
// first (as WM_KEYDOWN with the same key, the repeat count in the low word and the key flags in
// the high word), then the edit handles it as usual.
#pragma once

#include <controls/CEdit.h>

class CDictEdit : public CEdit {
 protected:
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
};
