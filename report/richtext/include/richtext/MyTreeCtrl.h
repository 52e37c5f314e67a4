// CMyTreeCtrl: the check-box tree of the multi-select dialog. It shows an item's text as a
// tooltip (limits from the [ToolTip] profile keys "WidthLimit", "RowLimit", "TextLimit"), finds
// items by typing the pinyin initials of their text (the match drawn in red), colours items by
// their item data, shows a drag image while an item is dragged, and shows an item's text in a
// message box on a right double-click.
#pragma once

#include <richtext/PinyinFirstLetter.h>

#include <base/CString.h>
#include <controls/CImageList.h>
#include <controls/CToolTipCtrl.h>
#include <controls/CTreeCtrl.h>

class CMyTreeCtrl : public CTreeCtrl {
 public:
  CMyTreeCtrl() = default;
  ~CMyTreeCtrl() override;

  // The item's text with every double-byte character as its initial (a space when none), in
  // capitals.
  CString GetInitials(HTREEITEM hItem) const;
  // The initials typed so far.
  const CString& GetSearchText() const { return m_strSearch; }
  // The tooltip, NULL before the first mouse move.
  CToolTipCtrl* GetToolTip() const { return m_pToolTip; }
  BOOL IsDragging() const { return m_bDragging; }

  // A tooltip text: cut to nTextLimit bytes, then, with more than nRowLimit + 1 lines, cut
  // before the (nRowLimit + 1)-th line break and "\n... ..." appended. A limit of 0 or less is
  // no limit.
  static CString MakeTipText(CString strText, int nTextLimit, int nRowLimit);
  // The item after hItem in search order: its first child, else the next visible item, else its
  // next sibling; NULL at the end.
  HTREEITEM GetSearchNext(HTREEITEM hItem) const;

 protected:
  // Letters, digits, Left arrow and Esc feed the incremental search before the tree sees them.
  BOOL PreTranslateMessage(MSG* pMsg) override;
  BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  void OnMouseMove(UINT nFlags, CPoint pt) override;
  void OnLButtonDown(UINT nFlags, CPoint pt) override;
  void OnLButtonUp(UINT nFlags, CPoint pt) override;
  void OnDestroy() override;

 private:
  // TRUE when the key was taken by the search.
  BOOL OnSearchKey(UINT nKey);
  // The first item from hFrom on (search order) whose initials hold the search text.
  HTREEITEM FindFrom(HTREEITEM hFrom) const;
  void UpdateToolTip(CPoint pt);
  void EndDrag();
  LRESULT OnCustomDraw(NMTVCUSTOMDRAW* pDraw);
  void DrawMatch(HDC hdc, HTREEITEM hItem);

  CToolTipCtrl* m_pToolTip = nullptr;
  HTREEITEM m_hTipItem = nullptr;
  CString m_strSearch;
  CPinyinFirstLetter m_firstLetter;
  BOOL m_bDragging = FALSE;
  HTREEITEM m_hDragItem = nullptr;
  CImageList* m_pDragImage = nullptr;
};
