// The window of an item kind whose own window class is not in the library: it shows the item's
// text on its back colour, takes the focus on a click and reports focus changes to its owner
// (9001, 9002) as every item window does.
#pragma once

#include <richedit/RichEditTypes.h>
#include <ui/CWnd.h>

class CPlainItemWnd : public CWnd {
 public:
  ~CPlainItemWnd() override;
  BOOL m_bAutoDelete = TRUE;
  CWnd* m_pScrollBar = nullptr;  // companion scroll bar of an edit box
  BOOL m_bDesign = FALSE;
  COLORREF m_crBack = RGB(255, 255, 255);
  // Combo boxes: WS_VSCROLL belongs to the drop-down list and takes no room from the window.
  BOOL m_bListScroll = FALSE;
  // What the window cannot show but must give back: the default font it was made with, and the
  // rich text of the item, which stays valid while the window text is the one it came with.
  BOOL m_bHasFont = FALSE;
  CHARFORMAT m_cfDefault{};
  CString m_strRichText;
  CString m_strRichBase;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnPaint() override;
  void OnSetFocus(CWnd* pOldWnd) override;
  void OnKillFocus(CWnd* pNewWnd) override;
  void OnLButtonDown(UINT nFlags, CPoint pt) override;
  void OnDestroy() override;
  void PostNcDestroy() override;
};
