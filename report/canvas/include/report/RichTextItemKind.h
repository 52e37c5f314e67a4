// The report canvas's window kind for its text items (labels, edit boxes, page numbers, image
// notes): a CMyRichEditCtrl per item, set up from the item record as the canvas's item creation
// wants it. The canvas keeps its plain windows for these kinds until a host installs this one.
#pragma once

#include <report/ItemWindowKind.h>

class CMyRichEditCtrl;

class CRichTextItemKind : public CItemWindowKind {
 public:
  // A CMyRichEditCtrl child of the canvas (it deletes itself with its window), configured from
  // req.pItem: styles, default font, date-time format, text, paragraph format, read-only and
  // editing rights, kind, design switch; edit boxes also the reference range, formula, input
  // dictionary, convert dictionary and line-count table. Edit boxes and image notes get their
  // m_nDefaultFontHeight. NULL when the window cannot be created.
  CWnd* CreateWnd(ItemWindowRequest& req) override;
  // The members below act on a CMyRichEditCtrl; any other window gets the built-in behaviour.
  void SetDesign(CWnd* pWnd, BOOL bDesign) override;
  // GetText stays the built-in one: the plain window text (the item has no link-markup form
  // yet, so bMarkup changes nothing). AfterPlace has nothing to do for text items.
  // Sets the plain window text, then lets the item shrink its font by the line-count table.
  void SetText(CWnd* pWnd, const CString& strText) override;
  // The whole content as RTF.
  CString GetRichText(CWnd* pWnd) override;
  BOOL GetDefaultCharFormat(CWnd* pWnd, CHARFORMAT& cf) override;
  BOOL GetTextCharFormat(CWnd* pWnd, CHARFORMAT& cf) override;
  void EndDrag(CWnd* pWnd) override;
  CWnd** EditScrollBar(CWnd* pWnd) override;
  void SetScrollSize(CWnd* pWnd) override;
};

// Installs one CRichTextItemKind for the item types 1, 2, 7 and 8. Hosts (the report program,
// the template editor, the tools) call it once before they create canvases; calling it again
// changes nothing. Windows made before the call keep the kind they were made by.
void InstallRichTextItemKinds();
