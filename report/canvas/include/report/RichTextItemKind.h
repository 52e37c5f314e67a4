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
  void SetDesign(CWnd* pWnd, bool bDesign) override;
  // The item's text: link markup when bMarkup is set and the text holds links, else plain.
  CString GetText(CWnd* pWnd, bool bMarkup) override;
  // Plain text or link markup into the item (which then shrinks its font by the line-count
  // table). AfterPlace has nothing to do for text items.
  void SetText(CWnd* pWnd, const CString& strText) override;
  // The whole content as RTF.
  CString GetRichText(CWnd* pWnd) override;
  bool GetDefaultCharFormat(CWnd* pWnd, CHARFORMAT& cf) override;
  bool GetTextCharFormat(CWnd* pWnd, CHARFORMAT& cf) override;
  void EndDrag(CWnd* pWnd) override;
  CWnd** EditScrollBar(CWnd* pWnd) override;
  void SetScrollSize(CWnd* pWnd) override;
  // The item's own visibility flag (what it was last shown or hidden with).
  bool IsItemVisible(CWnd* pWnd) override;
  bool GetFontSizeAuto(CWnd* pWnd) override;
  // The item's SetText: RTF in, with its links.
  void SetRichText(CWnd* pWnd, const CString& strRtf) override;
  // Points at the item's m_strFormula, m_arrFormulaNames, m_arrFormulaItems, m_bFormulaInput.
  bool GetFormulaLink(CWnd* pWnd, ItemFormulaLink& link) override;
  bool FingComputeItem(CWnd* pWnd, CReportItem* pItem) override;
  void PrintReport(CWnd* pWnd, CDC* pDC, CPrintInfo* pInfo, CRect rc, int& nPos, bool bContinue) override;
  void PrintDoc(CWnd* pWnd, CDC* pDC, CRect rc, const ItemPrintScale& scale, int& nPos) override;
  void PrintPDF(CWnd* pWnd, CPdfDC* pdf, CRect rc, float fScale, int& nPos, bool bContinue) override;
  CString GetHTML(CWnd* pWnd, int& nPos) override;
};

// Installs one CRichTextItemKind for the item types 1, 2, 7 and 8. Hosts (the report program,
// the template editor, the tools) call it once before they create canvases; calling it again
// changes nothing. Windows made before the call keep the kind they were made by.
void InstallRichTextItemKinds();
