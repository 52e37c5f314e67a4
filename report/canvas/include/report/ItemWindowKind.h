// How the report canvas makes and drives the window of one item kind. The canvas holds one kind
// object per ItemType and never names the window classes itself: a module that brings the window
// class of a kind installs its own kind object with SetItemWindowKind, and the canvas picks it up
// for every window it creates from then on.
#pragma once

#include <base/CString.h>
#include <report/ReportItem.h>
#include <richedit/RichEditTypes.h>

class CWnd;
class CReportCtrl;

// What the canvas hands to a kind when it wants the window of an item.
struct ItemWindowRequest {
  CReportCtrl* pCanvas = nullptr;  // parent of the window
  CReportItem* pItem = nullptr;    // m_nCtrlID is the control id, m_rcPos the first rectangle
  int nIndex = 0;                  // index of the item in the canvas's item list
  BOOL bDesign = FALSE;            // the canvas is in design mode
  BOOL bSingle = FALSE;            // the canvas creates this one item only (not a whole load)
  // Edit boxes outside design mode, derived by the canvas from the template's folder (empty when
  // there is none or it was refused): the input dictionary file, and the reference range and
  // formula read from the template's settings file.
  CString strDictFile;
  CString strReferenceRange;
  CString strComputeFormula;
};

class CItemWindowKind {
 public:
  virtual ~CItemWindowKind() = default;
  // Makes and sets up the item's window as a child of the canvas. Returns the window, or NULL when
  // it cannot be created (nothing is left behind). The window object deletes itself when its window
  // is destroyed, and does not when the object is deleted directly (which destroys the window).
  virtual CWnd* CreateWnd(ItemWindowRequest& req) = 0;
  // Design switch of a created window (the canvas sets it when an item gets the focus).
  virtual void SetDesign(CWnd* pWnd, BOOL bDesign);
  // Window text; bMarkup asks text items for their link-markup form.
  virtual CString GetText(CWnd* pWnd, BOOL bMarkup);
  virtual void SetText(CWnd* pWnd, const CString& strText);
  // Text items: the whole text as rich text; others: empty.
  virtual CString GetRichText(CWnd* pWnd);
  // Text items: the window's default character format; check boxes: the button's font. FALSE
  // when the window has none (the report files then write no DEFAULTFONTID).
  virtual BOOL GetDefaultCharFormat(CWnd* pWnd, CHARFORMAT& cf);
  // Text items: selects the whole text (the selection stays so) and gives its character format.
  // FALSE when the window cannot tell; the report files then keep the item's TEXTEX as it is.
  virtual BOOL GetTextCharFormat(CWnd* pWnd, CHARFORMAT& cf);
  // Called after the canvas placed the window outside design mode.
  virtual void AfterPlace(CWnd* pWnd);
  // Ends a drag in progress (the window's move marks become -1).
  virtual void EndDrag(CWnd* pWnd);
  // Edit boxes: where the window keeps its companion scroll bar, a CScrollBar that the canvas
  // makes (NULL: the kind has none), and the window fitting itself to the bar.
  virtual CWnd** EditScrollBar(CWnd* pWnd);
  virtual void SetScrollSize(CWnd* pWnd);
};

// The kind object the canvas uses for nType (values outside 0..10 give NULL).
CItemWindowKind* GetItemWindowKind(int nType);
// Installs pKind (kept, not owned) for nType; NULL puts the built-in kind back. Returns the kind
// that was installed before.
CItemWindowKind* SetItemWindowKind(int nType, CItemWindowKind* pKind);
