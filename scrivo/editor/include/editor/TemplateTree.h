// CDragTreeCtrl: the template panel's tree. A tree control whose items take their text colour
// from their item data, show a tooltip the owner writes, find items by typing the pinyin initials
// of their labels (the matched part of the selected label drawn in red), and drag with a drag
// image.
#pragma once

#include <controls/CImageList.h>
#include <controls/CToolTipCtrl.h>
#include <controls/CTreeCtrl.h>
#include <richtext/PinyinFirstLetter.h>

#include <memory>

class CDragTreeCtrl : public CTreeCtrl {
 public:
  CDragTreeCtrl();
  ~CDragTreeCtrl() override;

  // The receiver of `message` (wParam the item, lParam a CString* to fill; a result above 0
  // means it was filled) for the tooltips; without one the tooltip is the item's label.
  void SetTipNotify(CWnd* pReceiver, UINT nMessage);
  // Drops the vertical scroll bar style and every item.
  void ClearAll();
  // Each double-byte character of the label as its capital pinyin initial (a blank when it has
  // none), single-byte characters as they are, all upper case: "肝脏B超" gives "GZBC".
  CString GetInputCode(HTREEITEM hItem) const;
  static CString InputCodeOf(const CString& strLabel);
  // Where `strTyped` matches `strLabel`'s input code, as bytes of the label: each code letter
  // stands for one character (one byte, or two for a double-byte character). False when the
  // typed text is empty or not in the code.
  static bool MatchedBytes(const CString& strLabel, const CString& strTyped, int& nStart, int& nLength);

  // The letters and digits typed so far (upper case).
  const CString& GetTypedText() const { return m_strTyped; }
  // The tooltip (null before the first mouse move) and the item whose tooltip shows.
  CToolTipCtrl* GetToolTip() const { return m_pToolTip.get(); }
  HTREEITEM GetTipItem() const { return m_hTipItem; }
  BOOL IsDragging() const { return m_bDragging; }

  BOOL PreTranslateMessage(MSG* pMsg) override;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

 private:
  // Type-ahead for a letter or digit key; TRUE when an item matched (the key is consumed).
  BOOL TypeAhead(char ch);
  LRESULT CustomDraw(NMTVCUSTOMDRAW* pDraw);
  void DrawTypedMatch(NMTVCUSTOMDRAW* pDraw);
  void OnMouseMove(UINT nFlags, CPoint point);

  std::unique_ptr<CToolTipCtrl> m_pToolTip;
  CWnd* m_pTipReceiver = nullptr;
  UINT m_nTipMessage = 0;
  HTREEITEM m_hTipItem = nullptr;
  BOOL m_bDragging = FALSE;
  HTREEITEM m_hDragItem = nullptr;
  std::unique_ptr<CImageList> m_pDragImage;
  CString m_strTyped;
  CPinyinFirstLetter m_pinyin;
};
