/*
 * Serves canvas items whose window is a CMyRichEditCtrl: it builds that window from the item's
 * record and passes later calls for text, fonts, scrolling, printing and export on to it. Creation
 * runs in a fixed order: window, default font, text, paragraph layout, rights and, for edit boxes,
 * the settings carried by the request. The other methods cast the window they are given and fall
 * back to the CItemWindowKind base when the cast fails. One static object is registered for four
 * item types, so what belongs to a single item stays in its window or its record.
 */
#include <report/RichTextItemKind.h>

#include <richtext/MyRichEditCtrl.h>

#include <report/ReportCtrl.h>
#include <richedit/RichEditMessages.h>

#include <cstring>

namespace {

// The cast gives null both for a null window and for one of another class, so the fallback in each
// caller covers both cases.
CMyRichEditCtrl* AsRich(CWnd* pWnd) { return dynamic_cast<CMyRichEditCtrl*>(pWnd); }

DWORD TextItemStyle(const CReportItem& item) {
  DWORD style = WS_CHILD | WS_VISIBLE;
  if (item.m_bMultiLine) style |= ES_MULTILINE;
  // Only edit boxes become tab stops; a label whose record has m_bTabStop set is still left out.
  if (item.m_nType == itEdit && item.m_bTabStop) style |= WS_TABSTOP;
  // A group index of 0 already counts as grouped; only a negative one means no group. A grouped
  // item is multi-line even when its record says otherwise.
  if (item.m_nGroupIndex >= 0) style |= ES_MULTILINE | ES_AUTOVSCROLL;
  return style;
}

// The canvas's default font of the item; then the face "宋体" in place of the stock "system"
// face, and always for an item created on its own.
void ApplyDefaultFont(CMyRichEditCtrl& wnd, const ItemWindowRequest& req) {
  CHARFORMAT cf;
  // cf is still uninitialised here, so it may be used only when the canvas reports that it filled
  // it.
  if (req.pCanvas->GetDefaultFontByID(req.pItem->m_nDefaultFontID, cf)) wnd.SetDefaultCharFormat(cf);
  memset(&cf, 0, sizeof cf);
  cf.cbSize = sizeof cf;
  // The qualified name reaches CRichEditCtrl's own reader and shows what the control holds after
  // the step above.
  wnd.CRichEditCtrl::GetDefaultCharFormat(cf);
  // CompareNoCase gives 0 on a match: "System" goes on to the replacement, while "Arial" with
  // bSingle false returns here.
  if (!req.bSingle && CString(cf.szFaceName).CompareNoCase("system") != 0) return;
  // The mask limits the change to these four attributes. With dwEffects at 0, bold and strikeout
  // are switched off, while the height is not part of the change.
  cf.dwMask = CFM_FACE | CFM_CHARSET | CFM_BOLD | CFM_STRIKEOUT;
  cf.dwEffects = 0;
  cf.bCharSet = 134;
  strncpy(cf.szFaceName, "宋体", sizeof cf.szFaceName - 1);
  // strncpy writes no terminator when the source fills the space it was given, so the last byte is
  // set by hand.
  cf.szFaceName[sizeof cf.szFaceName - 1] = 0;
  wnd.SetDefaultCharFormat(cf);
}

// Rich text wins when the record holds both texts, and with both empty the control's text is not
// touched.
void ApplyText(CMyRichEditCtrl& wnd, const CReportItem& item) {
  if (!item.m_strTextEx.IsEmpty()) {
    wnd.SetText(item.m_strTextEx);
    // Runs only for an item without a canvas font (negative id), and after SetText so that the
    // loaded text is already in place.
    if (item.m_nDefaultFontID < 0) wnd.SaveCharFormat();
    // The rich text keeps the links' marks only; their options travel in the markup text.
    wnd.SetLinksFromMarkup(item.m_strText);
  } else if (!item.m_strText.IsEmpty()) {
    wnd.SetWindowText(item.m_strText);  // plain text or link markup
  }
}

// Read-only and editing rights, links and length limit by kind.
void ApplyRights(CMyRichEditCtrl& wnd, const ItemWindowRequest& req) {
  const CReportItem& item = *req.pItem;
  if (item.m_nType == itLabel && !req.bDesign) {
    wnd.SetIsReadOnly(TRUE);
    wnd.SetFormBGColor(req.pCanvas->GetPaperColor());
  }
  // Everything below concerns edit boxes only; the other kinds keep the control's defaults.
  if (item.m_nType != itEdit) return;
  wnd.SetEnableEdit(item.m_bEnableEdit);
  wnd.SetPrintVisibleOnly(item.m_nCmbMode);
  if (req.bDesign) wnd.EnableChangeLink(TRUE);
  // A length of zero or less sends nothing and leaves the control's own limit. The limit holds for
  // typing and does not shorten text that is already loaded.
  if (item.m_nMaxLength > 0) wnd.SendMessage(EM_EXLIMITTEXT, 0, (LPARAM)item.m_nMaxLength);
}

// What an edit box takes from the template's folder and its own record.
void ApplyEditSettings(CMyRichEditCtrl& wnd, const ItemWindowRequest& req) {
  const CReportItem& item = *req.pItem;
  // While designing, only the line-count font setting below is applied. At run time an empty range
  // or dictionary file is skipped, but the formula, conversion dictionary and date format are
  // handed over even when empty.
  if (!req.bDesign) {
    if (!req.strReferenceRange.IsEmpty()) wnd.SetReferenceRange(req.strReferenceRange);
    wnd.SetComputeFormula(req.strComputeFormula);
    if (!req.strDictFile.IsEmpty()) wnd.SetDictFile(req.strDictFile);
    wnd.SetConvertDict(item.m_strConvertDict);
    wnd.SetDateTimeFormat(item.m_strDTFormat);
  }
  wnd.SetLineCountFontSize(item.m_strLineFont);
}

}  // namespace

// Returns null when the canvas or item is missing or the window cannot be created. Besides making
// the window it writes to the record: the default font height is stored there for edit boxes and
// image notes.
CWnd* CRichTextItemKind::CreateWnd(ItemWindowRequest& req) {
  if (!req.pCanvas || !req.pItem) return nullptr;
  CReportItem& item = *req.pItem;
  auto* wnd = new CMyRichEditCtrl;
  // Self-deletion starts once the window exists, so a failed creation is freed here, once.
  if (!wnd->Create(TextItemStyle(item), item.m_rcPos, req.pCanvas, item.m_nCtrlID)) {
    delete wnd;
    return nullptr;
  }
  wnd->m_bAutoDelete = TRUE;
  // The window asked for its change and link notifications when it was created; a grouped item
  // adds the size requests the group layout follows and keeps the others.
  if (item.m_nGroupIndex >= 0) wnd->SetEventMask(wnd->GetEventMask() | ENM_REQUESTRESIZE);
  // The font goes in before the text, so that plain text takes it on as the control's default
  // format.
  ApplyDefaultFont(*wnd, req);
  wnd->SetDateTimeFormat(item.m_strDTFormat);
  ApplyText(*wnd, item);
  // Alignment and spacing follow the text, because loading rich text brings paragraph formats of
  // its own.
  wnd->SetParaAlign(item.m_wAlign, TRUE);
  wnd->SetParaLineSpacing(item.m_nLineSpacingRule, item.m_nLineSpacing, TRUE);
  if (item.m_nType == itEdit || item.m_nType == itImageNote)
    item.m_nDefaultFontHeight = wnd->SaveDefaultFont();
  ApplyRights(*wnd, req);
  wnd->SetCtrlType(item.m_nType);
  wnd->SetDesign(req.bDesign);
  wnd->SetIsImgNote(item.m_nType == itImageNote);
  if (item.m_nType == itEdit) ApplyEditSettings(*wnd, req);
  return wnd;
}

void CRichTextItemKind::SetDesign(CWnd* pWnd, bool bDesign) {
  if (CMyRichEditCtrl* rich = AsRich(pWnd))
    rich->SetDesign(bDesign);
  else
    CItemWindowKind::SetDesign(pWnd, bDesign);
}

CString CRichTextItemKind::GetText(CWnd* pWnd, bool bMarkup) {
  CMyRichEditCtrl* rich = AsRich(pWnd);
  if (!rich) return CItemWindowKind::GetText(pWnd, bMarkup);
  CString text;
  rich->GetWindowText(text, bMarkup);
  return text;
}

void CRichTextItemKind::SetText(CWnd* pWnd, const CString& strText) {
  if (CMyRichEditCtrl* rich = AsRich(pWnd))
    rich->SetWindowText(strText);  // shrinks the font by the line-count table itself
  else
    CItemWindowKind::SetText(pWnd, strText);
}

CString CRichTextItemKind::GetRichText(CWnd* pWnd) {
  CMyRichEditCtrl* rich = AsRich(pWnd);
  return rich ? rich->GetText() : CItemWindowKind::GetRichText(pWnd);
}

bool CRichTextItemKind::GetDefaultCharFormat(CWnd* pWnd, CHARFORMAT& cf) {
  CMyRichEditCtrl* rich = AsRich(pWnd);
  if (!rich) return CItemWindowKind::GetDefaultCharFormat(pWnd, cf);
  memset(&cf, 0, sizeof cf);
  // The rich edit control tells the versions of this structure apart by cbSize, so it must be set
  // before the call.
  cf.cbSize = sizeof cf;
  rich->CRichEditCtrl::GetDefaultCharFormat(cf);
  return true;
}

bool CRichTextItemKind::GetTextCharFormat(CWnd* pWnd, CHARFORMAT& cf) {
  CMyRichEditCtrl* rich = AsRich(pWnd);
  if (!rich) return CItemWindowKind::GetTextCharFormat(pWnd, cf);
  // Selects the whole text, and it stays selected afterwards. Where the text is mixed, for example
  // half bold, the returned dwMask lacks that attribute's bit.
  rich->CRichEditCtrl::SetSel(0, -1);
  memset(&cf, 0, sizeof cf);
  cf.cbSize = sizeof cf;
  rich->GetSelectionCharFormat(cf);
  return true;
}

void CRichTextItemKind::EndDrag(CWnd* pWnd) {
  if (CMyRichEditCtrl* rich = AsRich(pWnd))
    rich->m_nMoveState[0] = rich->m_nMoveState[1] = -1;
  else
    CItemWindowKind::EndDrag(pWnd);
}

// Hands out the address of the control's own pointer, so the caller can replace it; the address is
// good only while the window exists.
CWnd** CRichTextItemKind::EditScrollBar(CWnd* pWnd) {
  CMyRichEditCtrl* rich = AsRich(pWnd);
  return rich ? &rich->m_pScrollBar : CItemWindowKind::EditScrollBar(pWnd);
}

void CRichTextItemKind::SetScrollSize(CWnd* pWnd) {
  if (CMyRichEditCtrl* rich = AsRich(pWnd))
    rich->SetScrollSize();
  else
    CItemWindowKind::SetScrollSize(pWnd);
}

bool CRichTextItemKind::IsItemVisible(CWnd* pWnd) {
  CMyRichEditCtrl* rich = AsRich(pWnd);
  // IsWindowVisible also answers false when a parent window is hidden.
  return rich ? rich->IsWindowVisible() : CItemWindowKind::IsItemVisible(pWnd);
}

bool CRichTextItemKind::GetFontSizeAuto(CWnd* pWnd) {
  CMyRichEditCtrl* rich = AsRich(pWnd);
  return rich ? rich->GetFontSizeAuto() : CItemWindowKind::GetFontSizeAuto(pWnd);
}

void CRichTextItemKind::SetRichText(CWnd* pWnd, const CString& strRtf) {
  if (CMyRichEditCtrl* rich = AsRich(pWnd))
    rich->SetText(strRtf);
  else
    CItemWindowKind::SetRichText(pWnd, strRtf);
}

bool CRichTextItemKind::GetFormulaLink(CWnd* pWnd, ItemFormulaLink& link) {
  CMyRichEditCtrl* rich = AsRich(pWnd);
  if (!rich) return CItemWindowKind::GetFormulaLink(pWnd, link);
  // These are pointers into the control, not copies: writing through them changes the control, and
  // they end with the window.
  link.pFormula = &rich->m_strFormula;
  link.pNames = &rich->m_arrFormulaNames;
  link.pItems = &rich->m_arrFormulaItems;
  link.pInput = &rich->m_bFormulaInput;
  return true;
}

bool CRichTextItemKind::FingComputeItem(CWnd* pWnd, CReportItem* pItem) {
  CMyRichEditCtrl* rich = AsRich(pWnd);
  return rich ? rich->FingComputeItem(pItem) : CItemWindowKind::FingComputeItem(pWnd, pItem);
}

void CRichTextItemKind::PrintReport(CWnd* pWnd, CDC* pDC, CPrintInfo* pInfo, CRect rc, int& nPos,
                                    bool bContinue) {
  if (CMyRichEditCtrl* rich = AsRich(pWnd))
    rich->PrintReport(pDC, pInfo, rc, 1, nPos, bContinue);
  else
    CItemWindowKind::PrintReport(pWnd, pDC, pInfo, rc, nPos, bContinue);
}

void CRichTextItemKind::PrintDoc(CWnd* pWnd, CDC* pDC, CRect rc, const ItemPrintScale& scale, int& nPos) {
  if (CMyRichEditCtrl* rich = AsRich(pWnd))
    rich->PrintDoc(pDC, rc, scale.fScaleX, scale.fScaleY, scale.bPrinterFont, nPos, scale.fFontScale);
  else
    CItemWindowKind::PrintDoc(pWnd, pDC, rc, scale, nPos);
}

// The control takes the position before the scale, the reverse of this method's parameters; both
// are numbers, so keep the swap in mind when editing the call.
void CRichTextItemKind::PrintPDF(CWnd* pWnd, CPdfDC* pdf, CRect rc, float fScale, int& nPos, bool bContinue) {
  if (CMyRichEditCtrl* rich = AsRich(pWnd))
    rich->PrintPDF(pdf, rc, nPos, fScale, bContinue);
  else
    CItemWindowKind::PrintPDF(pWnd, pdf, rc, fScale, nPos, bContinue);
}

CString CRichTextItemKind::GetHTML(CWnd* pWnd, int& nPos) {
  CMyRichEditCtrl* rich = AsRich(pWnd);
  return rich ? rich->GetHTML(nPos) : CItemWindowKind::GetHTML(pWnd, nPos);
}

void InstallRichTextItemKinds() {
  // Static because only its address is registered, and that must stay good after this function
  // returns.
  static CRichTextItemKind kind;
  for (int type : {itLabel, itEdit, itPageNumber, itImageNote}) SetItemWindowKind(type, &kind);
}
