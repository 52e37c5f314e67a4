// CBCGPPropList: the property list, a child window that shows rows (CBCGPProp) in two columns,
// name and value, under an optional header whose divider the person drags, with an optional
// description area at the bottom (the selected row's name, then its description with its line
// breaks) and a vertical scroll bar.
//
// What a person does:
//   mouse  a click selects a row; a click on a value opens its editor; the +/- box or a double
//          click opens and closes a group; a double click on an option row takes the next option;
//          the button of the selected row (drop arrow, "...", spin arrows) does its work; the
//          wheel scrolls.
//   keys   Up, Down, Page Up, Page Down, Home, End move the selection; Left and "-" close a
//          group, Right and "+" open it, Enter toggles it; Enter or F2 on a value row opens the
//          editor, a typed character opens it with that character; F4 opens the options or
//          presses the button. In the editor Enter commits, Escape cancels, Up and Down step an
//          option or spin row (other rows: commit and move), leaving the editor commits.
// A commit reaches OnPropertyChanged once: the editor closed after typing (also when the text is
// the old value), an option chosen, a spin step, a row's dialog closed with OK. Typed text that
// does not convert (letters in an integer row, a number beyond 32 bits) keeps the old value and
// notifies nothing; SetValue never notifies.
//
// Rows: the list takes a row with AddProperty and frees it once, in RemoveAll or with the list.
// A handler may empty or rebuild the list from inside OnPropertyChanged or while a row's dialog
// or menu is open: rows let go then are freed when the list's own call has returned, and the
// list touches none of them afterwards.
#pragma once

#include <gdi/CFont.h>
#include <propgrid/CBCGPProp.h>
#include <ui/CWnd.h>

#include <memory>
#include <vector>

class CPropInPlaceEdit;

class CBCGPPropList : public CWnd {
 public:
  CBCGPPropList();
  // Destroys the window and frees every row.
  ~CBCGPPropList() override;

  // A child window (WS_CHILD added; the vertical scroll bar shows when the rows need it). FALSE
  // when the window cannot be made.
  virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

  // ---- look ----
  // The header with the captions of the name and value columns.
  void EnableHeaderCtrl(BOOL bEnable = TRUE, LPCTSTR lpszLeftColumn = "Property",
                        LPCTSTR lpszRightColumn = "Value");
  BOOL IsHeaderCtrl() const { return m_bHeaderCtrl; }
  void EnableDescriptionArea(BOOL bEnable = TRUE);
  BOOL IsDescriptionArea() const { return m_bDescriptionArea; }
  // Lines of description text the area has room for below the name (3 at first).
  void SetDescriptionRows(int nDescRows);

  // ---- geometry (client pixels) ----
  int GetRowHeight() const { return m_nRowHeight; }
  int GetHeaderHeight() const { return m_bHeaderCtrl ? m_nRowHeight + 2 : 0; }
  int GetDescriptionHeight() const;  // 0 without the area
  // Width of the name column, from the left edge to the divider.
  int GetLeftColumnWidth() const { return m_nLeftColumnWidth; }
  // The area of the rows: the client area less the header and the description area.
  CRect GetListRect() const;
  // Rows that fit into the area of the rows (at least 1).
  int GetRowsPerPage() const;
  // Index of the first row that shows, in the order of the rows that show.
  int GetTopRow() const { return m_nTopRow; }
  // The rows that show (groups' rows while the group is expanded), top to bottom.
  int GetShownCount() const { return (int)m_lstShown.size(); }
  CBCGPProp* GetShown(int nIndex) const;

  // ---- rows ----
  // Adds a top-level row (a group with its rows) as the last one and returns its index; -1 (the
  // row stays the caller's) for NULL or a row that is in a group or list already.
  int AddProperty(CBCGPProp* pProp, BOOL bRedraw = TRUE, BOOL bAdjustLayout = TRUE);
  // Frees every row; an open editor is closed without taking its text.
  void RemoveAll();
  int GetPropertyCount() const { return (int)m_lstProps.size(); }  // top-level rows
  CBCGPProp* GetProperty(int nIndex) const;                        // NULL outside 0 .. count - 1

  // ---- selection and editing ----
  CBCGPProp* GetCurSel() const { return m_pSel; }
  // Selects the row (NULL: none), first committing an open editor; OnChangeSelection follows.
  void SetCurSel(CBCGPProp* pProp, BOOL bRedraw = TRUE);
  // Scrolls so that the row shows (its groups are not opened).
  void EnsureVisible(CBCGPProp* pProp);
  // The row under a client point and where on it the point falls; NULL outside the rows.
  CBCGPProp* HitTest(CPoint pt, CBCGPProp::ClickArea* pnArea = nullptr) const;
  // Selects a value row and opens its editor over the value (the editor takes the focus); FALSE
  // for NULL, a group, or a row that is not in this list or does not show. lptClick: opened by
  // the press being handled; a second press there soon after counts as a double click.
  BOOL EditItem(CBCGPProp* pProp, LPPOINT lptClick = nullptr);
  // Closes the open editor; with bUpdateData its text goes into the value and, when the person
  // typed, is a commit. FALSE when no editor was open.
  BOOL EndEditItem(BOOL bUpdateData = TRUE);
  // Lays out the rows again (after the client size, the row height or the rows changed).
  void AdjustLayout();
  // Destroying the list drops an open editor's text: no commit runs while it goes.
  BOOL DestroyWindow() override;

  // ---- notifications for subclasses ----
  // A person committed a value of pProp (see above). The base does nothing.
  virtual void OnPropertyChanged(CBCGPProp* pProp);
  // The selection moved from pOldSel to pNewSel (either may be NULL). The base does nothing.
  virtual void OnChangeSelection(CBCGPProp* pNewSel, CBCGPProp* pOldSel);

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  int OnCreate(LPCREATESTRUCT cs) override;
  void OnDestroy() override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC* dc) override;
  void OnSetFocus(CWnd* oldWnd) override;
  void OnKillFocus(CWnd* newWnd) override;
  UINT OnGetDlgCode() override;
  BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT msg) override;
  void OnLButtonDown(UINT flags, CPoint pt) override;
  void OnLButtonUp(UINT flags, CPoint pt) override;
  void OnLButtonDblClk(UINT flags, CPoint pt) override;
  void OnMouseMove(UINT flags, CPoint pt) override;
  void OnCaptureChanged(CWnd* wnd) override;
  BOOL OnMouseWheel(UINT flags, short delta, CPoint pt) override;
  void OnKeyDown(UINT ch, UINT repeat, UINT flags) override;
  void OnChar(UINT ch, UINT repeat, UINT flags) override;
  void OnVScroll(UINT code, UINT pos, CScrollBar* bar) override;
  void OnMeasureItem(int id, LPMEASUREITEMSTRUCT mis) override;
  void OnDrawItem(int id, LPDRAWITEMSTRUCT dis) override;

  // The height of every row in pixels: the list font's height plus 4 at creation and whenever the
  // font changes; a subclass may set it after the base's OnCreate.
  int m_nRowHeight = 0;

 private:
  friend class CBCGPProp;
  friend class CPropInPlaceEdit;

  // Keeps rows the list lets go while one of its calls runs; they are freed when the outermost
  // call returns.
  class BusyScope {
   public:
    explicit BusyScope(CBCGPPropList& list) : m_list(list) { ++m_list.m_nBusy; }
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

   private:
    CBCGPPropList& m_list;
  };

  // ---- model ----
  bool IsAlive(const CBCGPProp* pProp) const { return pProp && pProp->m_pWndList == this; }
  void Retire(CBCGPProp* pProp);
  void FreeRetired();
  void FreeAll();
  void CollectShown(CBCGPProp* pProp);
  void OnRowExpanded(CBCGPProp* pProp);
  void OnRowsAdded();
  int ShownIndex(const CBCGPProp* pProp) const;
  static bool IsBelow(const CBCGPProp* pProp, const CBCGPProp* pGroup);

  // ---- geometry ----
  CRect NameRect(const CBCGPProp* pProp) const;
  CRect ValueRect(const CBCGPProp* pProp) const;   // without the button
  CRect ButtonRect(const CBCGPProp* pProp) const;  // empty when the row shows none
  CRect ExpandBoxRect(const CBCGPProp* pProp) const;
  bool HasDropButton(const CBCGPProp* pProp) const;
  bool OnDivider(CPoint pt) const;
  void ScrollTo(int nTopRow);
  void UpdateFonts();

  // ---- actions of the person ----
  void Select(CBCGPProp* pProp);
  void MoveSelection(int nDelta);
  void SelectShown(int nIndex);
  void Toggle(CBCGPProp* pGroup);
  void ClickButton(CBCGPProp* pProp, CPoint point);
  void ShowOptions(CBCGPProp* pProp);
  void StepOption(CBCGPProp* pProp, int nDelta, bool bWrap);
  void ChooseOption(CBCGPProp* pProp, const CString& strOption);
  void StepSpin(CBCGPProp* pProp, int nDelta);
  void Commit(CBCGPProp* pProp);
  void OnEditorKey(UINT vk, bool bAlt);
  void OnEditorLostFocus();
  void OnEditorDoubleClick();

  // ---- painting ----
  void DrawHeader(CDC& dc, const CRect& client);
  void DrawRow(CDC& dc, CBCGPProp* pProp, bool bFocused);
  void DrawButton(CDC& dc, CBCGPProp* pProp);
  void DrawDescription(CDC& dc, const CRect& area);

  std::vector<CBCGPProp*> m_lstProps;    // top-level rows, owned
  std::vector<CBCGPProp*> m_lstShown;    // the rows that show, top to bottom
  std::vector<CBCGPProp*> m_lstRetired;  // let go while busy, freed when the list is idle again
  int m_nBusy = 0;
  std::unique_ptr<CPropInPlaceEdit> m_pEdit;
  CBCGPProp* m_pSel = nullptr;
  CBCGPProp* m_pEditing = nullptr;
  bool m_bEndingEdit = false;
  bool m_bInButtonClick = false;  // a row's button, menu or dialog is running
  bool m_bInLayout = false;
  bool m_bDividerDrag = false;
  BOOL m_bHeaderCtrl = FALSE;
  BOOL m_bDescriptionArea = FALSE;
  CString m_strLeftColumn = "Property";
  CString m_strRightColumn = "Value";
  int m_nDescrRows = 3;
  int m_nLeftColumnWidth = 0;  // 0 until the first layout with a width
  int m_nTopRow = 0;
  int m_nWheelDelta = 0;
  int m_nTextHeight = 0;
  HFONT m_hFont = nullptr;  // the list's font (not owned)
  CFont m_fontBold;
};
