// CLemTabView: a child window showing one of several page windows under, above or between a
// strip of CSkinButton tabs. It tells its parent before and after the active tab changes
// (WM_TAB_CHANGING / WM_TAB_CHANGED, wParam old index or -1, lParam new index), opens a tab's
// popup menu on a right click, and on a double-click closes an owned tab or floats the page out
// as a captioned window (positions kept in the application profile, section = window text).
// Users create it with window name "LemTabView" and id 9900, then set the public members.
#pragma once

#include <widgets/SkinButton.h>

#include <ui/CMenu.h>
#include <ui/CWnd.h>

#include <vector>

// One tab, copied by value into and out of the container.
struct TabPage {
  CWnd* pWnd = nullptr;            // the page; required
  CWnd* pView = nullptr;           // parent while floating; null: the desktop
  CSkinButton* pButton = nullptr;  // filled in by AddTab, owned by the container
  CString strCaption;              // "" becomes "Null"
  int bAutoDelete = FALSE;         // the container deletes the page with its tab
  CMenu* pMenu = nullptr;          // the tab's own popup menu (commands go to the page), not owned
  CWnd* pSideWnd = nullptr;        // shown at the left of the page while its tab is active
  int nSideWidth = 0;              // the side window's width (used when above 0)
  int bFill = FALSE;               // the active page takes the whole page rectangle, side window or not
};

class CLemTabView : public CWnd {
 public:
  CLemTabView();
  // Deletes the buttons and owned pages without messages.
  ~CLemTabView() override;

  // Appends a tab; FALSE (nothing changed) when the page is null or has no window. Writes the
  // caption and the new button back into `tab`. The first tab, or one added with `activate`,
  // becomes active without messages to the parent.
  BOOL AddTab(TabPage& tab, BOOL activate);
  // FALSE when the index is out of range.
  BOOL RemoveTab(int index);
  // Ignored when already active or out of range.
  void SetActiveTab(int index);
  // Recomputes m_rcPage and, with m_bPageLayout, places the docked pages and the active tab's
  // side window.
  void RecalcLayout();
  // Places the buttons and shows the active page, hides the other docked ones.
  void LayoutTabs(BOOL repaint);
  void RemoveAllTabs();
  // Floats a docked page or docks a floating one (only with m_bCanFloat).
  void ToggleFloat(int index);

  // The page rectangle of the top (0) and bottom (1) positions: the client less the strip,
  // H rows, or H - ⌊H/3⌋ without the shelf; the whole client for other positions.
  static RECT StripPageRect(RECT client, int tabPos, int stripHeight, BOOL shelf);
  // "(l,t,r,b)" and back; an unreadable text gives the empty rectangle.
  static CString RectText(const RECT& rc);
  static RECT RectFromText(const CString& text);

  BOOL PreTranslateMessage(MSG* msg) override;

  CSkinButton m_btnColor;
  COLORREF m_crStrip[5];
  std::vector<TabPage> m_arrTabs;
  int m_bOverlay = FALSE;
  // FALSE: the owner places the pages; the layout only computes m_rcPage and places the buttons.
  int m_bPageLayout = TRUE;
  CString m_strTip;     // drawn white on the strip
  CString m_strRedTip;  // drawn in RGB(200,0,0) on the strip, 20 pixels in from its start
  int m_nTabPos = 0;
  int m_bShelf = TRUE;
  int m_bCloseOnDblClk = FALSE;
  int m_nStripHeight = 50;
  int m_nActive = -1;
  int m_nNextID = 8000;
  COLORREF m_crBack = RGB(207, 223, 229);
  RECT m_rcPage{0, 0, 0, 0};
  int m_bCanFloat = FALSE;
  CMenu* m_pPopupMenu = nullptr;
  CWnd* m_pMenuOwner = nullptr;

 protected:
  // The button of a new tab (owned by the container from then on).
  virtual CSkinButton* NewTabButton() { return new CSkinButton; }
  // Whether Shift is held for the Tab walk.
  virtual bool ShiftHeld() const;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  int OnCreate(LPCREATESTRUCT cs) override;
  void OnSize(UINT type, int cx, int cy) override;
  BOOL OnEraseBkgnd(CDC* dc) override;

 private:
  LRESULT OnTabButtonMouse(UINT mouseMsg, int index);
  void Notify(UINT msg, int from, int to);
  void PlaceSideWindow();
  bool Valid(int index) const { return index >= 0 && index < (int)m_arrTabs.size(); }
};
