// CDictEdit: hands its keys to the popup before handling them.
#include <richtext/DictEdit.h>

void CDictEdit::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  if (CWnd* parent = GetParent()) parent->SendMessage(WM_KEYDOWN, nChar, MAKELPARAM(nRepCnt, nFlags));
  // The popup may have been closed by the key; the edit still handles it as usual.
  if (m_hWnd) CEdit::OnKeyDown(nChar, nRepCnt, nFlags);
}
