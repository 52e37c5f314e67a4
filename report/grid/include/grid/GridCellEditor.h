// CGridCellEditor, the in-place editor a grid cell opens over itself: a rich edit control that
// starts from the cell's text (and a first character), widens itself while the user types, and
// tells the grid the text and the key that ended editing (LVN_ENDLABELEDIT with GV_DISPINFO).
#pragma once

#include <richedit/CRichEditCtrl.h>

#include <gdi/CFont.h>

class CGridCellEditor : public CRichEditCtrl {
 public:
  // Creates the editor as a child of the grid pParent with dwStyle (ES_ alignment, ES_MULTILINE)
  // in rect (grid client pixels) and takes the focus. nFirstChar: VK_LBUTTON or VK_RETURN keep
  // the text with the caret at its end, VK_BACK removes its last character, Tab, space, the page,
  // Home, End and arrow keys select it all, any other character replaces it. The object deletes
  // itself when its window is destroyed; check GetSafeHwnd() for a failed creation.
  CGridCellEditor(CWnd* pParent, const CRect& rect, DWORD dwStyle, UINT nID, int nRow, int nColumn,
                  const CString& sInitText, UINT nFirstChar);

  // Reports the text and the last key to the grid once, then closes the editor.
  void EndEdit();
  ~CGridCellEditor() override;

 protected:
  BOOL PreTranslateMessage(MSG* pMsg) override;
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
  void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) override;
  void OnKillFocus(CWnd* pNewWnd) override;
  UINT OnGetDlgCode() override { return DLGC_WANTALLKEYS; }
  void PostNcDestroy() override;

 private:
  // Ends editing by the key: the grid takes the focus, which reports the end.
  void ExitWith(UINT nKey);

  int m_nRow;
  int m_nColumn;
  CString m_sInitText;
  UINT m_nLastChar;
  BOOL m_bExitOnArrows;
  CRect m_Rect;
  CFont m_Font;
  // Set once the end was reported: the focus loss that the close brings reports nothing more.
  BOOL m_bEnded;
};
