// CMyComboBox: the window of a combo box item (ItemType 5). In design mode a press drags it; it
// reports focus, releases in design mode and size changes to its owner. In link mode it is inert
// as an item (no focus, button, mouse-move or size reports).
#pragma once

#include <report/ItemDragMarks.h>
#include <controls/CComboBox.h>

class CDC;
class CPrintInfo;

class CMyComboBox : public CComboBox, public CItemDragMarks {
 public:
  ~CMyComboBox() override;
  void SetDesign(BOOL bDesign) { m_bDesign = bDesign; }
  void SetIsForLink(BOOL bForLink) { m_bForLink = bForLink; }
  // The window text in black at the rectangle's top-left corner, inside a black frame when the
  // window has a border. The scales are not used.
  void PrintDoc(CDC* pDC, CRect rc, float fScaleX = 1.0f, float fScaleY = 1.0f);
  // Lets the control paint itself into pDC (WM_PRINT with PRF_CHECKVISIBLE).
  void PrintReport(CDC* pDC, CPrintInfo* pInfo, CRect rc);

  BOOL m_bAutoDelete = TRUE;
  BOOL m_bDesign = FALSE;
  BOOL m_bForLink = FALSE;

 protected:
  void OnSetFocus(CWnd* pOldWnd) override;
  void OnKillFocus(CWnd* pNewWnd) override;
  void OnLButtonDown(UINT nFlags, CPoint pt) override;
  void OnLButtonUp(UINT nFlags, CPoint pt) override;
  void OnMouseMove(UINT nFlags, CPoint pt) override;
  void OnSize(UINT nType, int cx, int cy) override;
  void OnMoving(UINT nSide, LPRECT lpRect) override;
  void OnMove(int x, int y) override;
  void PostNcDestroy() override;
};
