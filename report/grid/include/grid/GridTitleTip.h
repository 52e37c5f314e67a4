// CGridTitleTip, the title tip of the grid: a borderless top-most pop-up (class "ZTitleTip")
// that shows the whole text of a cell whose text is cut off, and hands mouse and key input on to
// the grid as if it were not there.
#pragma once

#include <base/CString.h>
#include <gdi/GdiTypes.h>
#include <ui/CWnd.h>

#ifndef CLR_DEFAULT
#define CLR_DEFAULT 0xFF000000u
#endif

class CGridTitleTip : public CWnd {
 public:
  // Registers the window class when the process does not have it yet.
  CGridTitleTip();
  ~CGridTitleTip() override;

  // Creates the hidden pop-up for the grid pParentWnd; FALSE when the class or window cannot be made.
  BOOL Create(CWnd* pParentWnd);
  // Shows " text " over rectTitle (parent client pixels), moved right by xoffset, when it does
  // not fit there; the tip hides once the pointer leaves lpHoverRect (rectTitle when NULL).
  // The font (the parent's when NULL) and colours (CLR_DEFAULT: the window's own) draw the text.
  // Nothing happens for an empty rectangle, a tip already shown or when no window has the focus.
  void Show(CRect rectTitle, LPCTSTR lpszTitleText, int xoffset = 0, LPRECT lpHoverRect = nullptr,
            const LOGFONT* lpLogFont = nullptr, COLORREF crTextClr = CLR_DEFAULT,
            COLORREF crBackClr = CLR_DEFAULT);
  // Hides the tip and gives up the mouse capture.
  void Hide();

  // Key presses and button presses go to the window under the tip (the grid for the tip itself).
  BOOL PreTranslateMessage(MSG* pMsg) override;

 protected:
  void OnMouseMove(UINT nFlags, CPoint point) override;

 private:
  // The window under a screen point, the grid in place of the tip, and its hit-test code.
  CWnd* TargetAt(POINT screenPt, int* pHitTest);

  CWnd* m_pParentWnd;
  CRect m_rectHover;
  BOOL m_bHaveLastLButtonDown;
  DWORD m_dwLastLButtonDown;
  DWORD m_dwDblClickMsecs;
};
