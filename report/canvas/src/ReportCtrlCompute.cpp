// CReportCtrl: computed edit boxes. An edit box whose settings give it a formula shows the value
// of an expression over other edit boxes ("[name]"), recomputed when the user changed one of them.
// The formula's result format comes from the settings file: it is used only when it holds exactly
// one floating-point conversion, else "%.f". A result the calculator flags as an error, or one
// that is not finite, shows as an empty text rather than "inf" or a stale number.
#include <report/ItemWindowKind.h>
#include <report/ReportCtrl.h>

#include <richedit/RichEditMessages.h>
#include <lemcalcu/LemCalcu.h>

#include <cmath>

#include <lemcalcu/PrintfFormat.h>

namespace {
const char kDefaultResultFormat[] = "%.f";

// The edit box named by an input name of a formula: a name without "." is a key of the compute
// item's own section, a name with "." a section and a key.
CString InputName(const CString& strPrefix, CString strName) {
  const int dot = strName.ReverseFind('.');
  if (dot < 0) return strPrefix + ">" + strName;
  strName.SetAt(dot, '>');
  return strName;
}

BOOL LinkOf(const CReportItem* p, ItemFormulaLink& link) {
  return p && p->m_nType == itEdit && p->m_pWnd && GetItemWindowKind(itEdit)->GetFormulaLink(p->m_pWnd, link);
}
}  // namespace

void CReportCtrl::PaserComputeItems(CReportItemArray& list) {
  m_arrComputeItems.Copy(list);
  LinkComputeItems(list);
}

void CReportCtrl::LinkComputeItems(const CReportItemArray& list) {
  CReportItemArray edits;
  GetTypeItem(itEdit, edits);
  for (INT_PTR i = 0; i < list.GetSize(); ++i) {
    ItemFormulaLink link;
    if (!LinkOf(list[i], link) || !link.pNames || !link.pItems) continue;
    const CString& name = list[i]->m_strName;
    const CString prefix = name.Find('>', 1) > 0 ? name.Left(name.ReverseFind('>')) : name;
    for (INT_PTR j = 0; j < link.pNames->GetSize(); ++j) {
      CReportItem* input = GetItem(itEdit, InputName(prefix, link.pNames->GetAt(j)), edits);
      link.pItems->Add(input);
      ItemFormulaLink inputLink;
      if (LinkOf(input, inputLink) && inputLink.pInput) *inputLink.pInput = TRUE;
    }
  }
}

void CReportCtrl::DoComputeItems(CReportItem* pChanged) {
  ItemFormulaLink changed;
  if (!LinkOf(pChanged, changed) || !changed.pInput || !*changed.pInput) return;
  if (!pChanged->m_pWnd->SendMessage(EM_GETMODIFY, 0, 0)) return;
  CItemWindowOps* kind = GetItemWindowKind(itEdit);
  for (INT_PTR i = 0; i < m_arrComputeItems.GetSize(); ++i) {
    CReportItem* item = m_arrComputeItems[i];
    ItemFormulaLink link;
    if (!LinkOf(item, link) || !link.pFormula || !link.pNames || !link.pItems) continue;
    if (item->m_pWnd->GetStyle() & ES_READONLY) continue;
    if (!kind->FingComputeItem(item->m_pWnd, pChanged) || link.pItems->GetSize() != link.pNames->GetSize())
      continue;
    CString format = kDefaultResultFormat;
    CString expression = *link.pFormula;
    const int semicolon = expression.Find(';');
    if (semicolon >= 0) {
      format = expression.Left(semicolon);
      expression = expression.Mid(semicolon + 1);
    }
    if (!folio::IsSafeFormat(format, folio::FormatArg::Double, 1, 1)) format = kDefaultResultFormat;
    BOOL complete = TRUE;
    for (INT_PTR j = 0; j < link.pNames->GetSize() && complete; ++j) {
      auto* input = static_cast<CReportItem*>(link.pItems->GetAt(j));
      CString value;
      if (input && input->m_pWnd) value = GetItemWindowKind(input->m_nType)->GetText(input->m_pWnd, FALSE);
      value.Trim();
      if (value.IsEmpty()) {
        complete = FALSE;
        break;
      }
      expression.Replace("[" + link.pNames->GetAt(j) + "]", value);
    }
    if (!complete) continue;
    int error = 0;
    const double result = CLemCalcu().CalcuExpression(expression, &error);
    CString text;
    if (!error && std::isfinite(result)) text.Format(format, result);
    kind->SetText(item->m_pWnd, text);
    pChanged->m_pWnd->SendMessage(EM_SETMODIFY, 0, 0);
  }
}
