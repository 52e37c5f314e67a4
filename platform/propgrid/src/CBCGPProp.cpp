// CBCGPProp: the row model: the tree of groups and rows, values and their text, options, spin.
#include <propgrid/CBCGPProp.h>

#include <propgrid/CBCGPPropList.h>

#include <com/Bstr.h>
#include <gdi/CDC.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <strings.h>

// Holds rows as a tree in which a group owns the rows below it, and hands the list pointer and the
// depth down through whole subtrees. FormatProperty turns the value into text and TextToVar turns
// text back, guided by the type the value has at that moment; OnUpdateValue feeds it the open
// editor's text. SetValue bypasses that conversion and may change the type. A NULL m_pWndList
// means the row is in no list, and layout and repaint calls are then skipped.
IMPLEMENT_DYNAMIC(CBCGPProp, CObject)

namespace {

const char* const kTrue = "True";
const char* const kFalse = "False";

// A whole decimal number that fits in 32 bits, with at most blanks around it.
bool ParseInt32(const CString& text, long& value) {
  CString t = text;
  t.Trim(" \t");
  const char* s = t;
  const char* digits = (*s == '+' || *s == '-') ? s + 1 : s;
  // Refuses empty text and a lone sign, which strtoll would read as 0.
  if (*digits == 0) return false;
  for (const char* p = digits; *p; ++p)
    if (*p < '0' || *p > '9') return false;
  // More than eleven significant digits cannot fit; strtoll would clamp them silently.
  while (*digits == '0' && digits[1]) ++digits;
  // Leading zeros are already skipped, so "000000000000012" counts as two digits and passes.
  if (strlen(digits) > 11) return false;
  errno = 0;
  long long v = strtoll(s, nullptr, 10);
  // "2147483648" has only ten digits and gets this far; the range test refuses it, as long may be
  // wider than 32 bits.
  if (errno != 0 || v < INT_MIN || v > INT_MAX) return false;
  value = (long)v;
  return true;
}

}  // namespace

CBCGPProp::CBCGPProp(const CString& strGroupName, DWORD_PTR dwData)
    : m_strName(strGroupName), m_dwData(dwData), m_bGroup(TRUE), m_bAllowEdit(FALSE) {}

CBCGPProp::CBCGPProp(const CString& strName, const COleVariant& varValue, LPCTSTR lpszDescr, DWORD_PTR dwData)
    : m_varValue(varValue), m_strName(strName), m_strDescr(lpszDescr ? lpszDescr : ""), m_dwData(dwData) {
  if (m_varValue.vt == VT_BOOL) {
    AddOption(kTrue);
    AddOption(kFalse);
    m_bAllowEdit = FALSE;
  }
}

CBCGPProp::~CBCGPProp() {
  // The row does not take itself out of its parent's vector, so once added it must be deleted by
  // its owner only; otherwise the group would delete it again.
  for (CBCGPProp* p : m_lstSubItems) delete p;
}

// ---- the tree ----

BOOL CBCGPProp::AddSubItem(CBCGPProp* pProp) {
  if (!m_bGroup || !pProp || pProp == this || pProp->m_pParent || pProp->m_pWndList) return FALSE;
  // pProp has no parent here, but it may be the root of the tree this group sits in. Adding it
  // would close a ring, and the recursion in SetDepth, SetOwnerList and the destructor would never
  // end.
  for (const CBCGPProp* p = m_pParent; p; p = p->m_pParent)
    if (p == pProp) return FALSE;
  pProp->m_pParent = this;
  // Renumbers the whole subtree: a group with rows at depth 1, added to a group at depth 1, moves
  // to 2 and its rows to 3.
  pProp->SetDepth(m_nDepth + 1);
  m_lstSubItems.push_back(pProp);
  if (m_pWndList) {
    // The subtree gets its list before OnRowsAdded runs, so the list already finds the new rows as
    // its own.
    pProp->SetOwnerList(m_pWndList);
    m_pWndList->OnRowsAdded();
  }
  return TRUE;
}

CBCGPProp* CBCGPProp::GetSubItem(int nIndex) const {
  return nIndex >= 0 && nIndex < (int)m_lstSubItems.size() ? m_lstSubItems[(size_t)nIndex] : nullptr;
}

void CBCGPProp::Expand(BOOL bExpand) {
  m_bExpanded = bExpand ? TRUE : FALSE;
  if (m_pWndList) m_pWndList->OnRowExpanded(this);
}

void CBCGPProp::SetDepth(int nDepth) {
  m_nDepth = nDepth;
  for (CBCGPProp* p : m_lstSubItems) p->SetDepth(nDepth + 1);
}

void CBCGPProp::SetOwnerList(CBCGPPropList* pList) {
  m_pWndList = pList;
  // Leaving the list also drops the state tied to its window; with m_pWndInPlace NULL, a later
  // SetValue does not write to an editor that may be gone.
  if (!pList) {
    m_pWndInPlace = nullptr;
    m_bInPlaceEdit = FALSE;
    m_bButtonIsDown = FALSE;
    m_Rect.SetRectEmpty();
  }
  for (CBCGPProp* p : m_lstSubItems) p->SetOwnerList(pList);
}

// ---- name, description ----

void CBCGPProp::SetName(LPCTSTR lpszName, BOOL bRedraw) {
  m_strName = lpszName ? lpszName : "";
  if (bRedraw && m_pWndList && m_pWndList->m_hWnd) m_pWndList->Invalidate(FALSE);
}

void CBCGPProp::SetDescription(const CString& strDescr) {
  m_strDescr = strDescr;
  // IsSelected is true only with a list, so m_pWndList needs no test of its own.
  if (IsSelected() && m_pWndList->m_hWnd) m_pWndList->Invalidate(FALSE);
}

// ---- the value ----

void CBCGPProp::SetValue(const COleVariant& varValue) {
  // The new value's type becomes the one TextToVar converts to from now on.
  m_varValue = varValue;
  if (m_pWndInPlace) m_pWndInPlace->SetWindowText(FormatProperty());
  Redraw();
}

BOOL CBCGPProp::AddOption(LPCTSTR lpszOption, BOOL bInsertUnique) {
  const CString option = lpszOption ? lpszOption : "";
  if (bInsertUnique && std::find(m_lstOptions.begin(), m_lstOptions.end(), option) != m_lstOptions.end())
    return FALSE;
  m_lstOptions.push_back(option);
  return TRUE;
}

void CBCGPProp::RemoveAllOptions() { m_lstOptions.clear(); }

LPCTSTR CBCGPProp::GetOption(int nIndex) const {
  return nIndex >= 0 && nIndex < (int)m_lstOptions.size() ? (LPCTSTR)m_lstOptions[(size_t)nIndex] : nullptr;
}

void CBCGPProp::EnableSpinControl(BOOL bEnable, int nMin, int nMax) {
  m_bEnableSpin = bEnable;
  // The bounds may come in either order: 10 and 0 are stored as 0 to 10.
  m_nMinValue = std::min(nMin, nMax);
  m_nMaxValue = std::max(nMin, nMax);
}

CString CBCGPProp::FormatProperty() {
  CString text;
  switch (m_varValue.vt) {
    case VT_EMPTY:
    case VT_NULL:
      break;
    case VT_BSTR:
      text = com::BstrToAnsi(m_varValue.bstrVal);
      break;
    case VT_I4:
      text.Format("%ld", (long)m_varValue.lVal);
      break;
    case VT_BOOL:
      text = m_varValue.boolVal ? kTrue : kFalse;
      break;
    default: {
      VARIANT v;
      VariantInit(&v);
      if (SUCCEEDED(VariantChangeType(&v, &m_varValue, VARIANT_ALPHABOOL, VT_BSTR)))
        text = com::BstrToAnsi(v.bstrVal);
      VariantClear(&v);
    }
  }
  return text;
}

BOOL CBCGPProp::TextToVar(const CString& strText) {
  // With typing off, the text must equal an option exactly. A VT_BOOL row therefore refuses "true"
  // until AllowEdit(TRUE), after which the comparison below ignores case.
  if (!m_lstOptions.empty() && !m_bAllowEdit &&
      std::find(m_lstOptions.begin(), m_lstOptions.end(), strText) == m_lstOptions.end())
    return FALSE;
  switch (m_varValue.vt) {
    case VT_EMPTY:
    case VT_BSTR:
      // A VT_EMPTY value becomes VT_BSTR with the first text it takes.
      m_varValue = COleVariant(strText);
      return TRUE;
    case VT_I4: {
      long v = 0;
      if (!ParseInt32(strText, v)) return FALSE;
      m_varValue = COleVariant(v);
      return TRUE;
    }
    case VT_BOOL: {
      CString t = strText;
      t.Trim(" \t");
      if (strcasecmp(t, kTrue) != 0 && strcasecmp(t, kFalse) != 0) return FALSE;
      m_varValue = COleVariant((short)(strcasecmp(t, kTrue) == 0), VT_BOOL);
      return TRUE;
    }
    default: {
      COleVariant text(strText);
      VARIANT v;
      VariantInit(&v);
      // Converts into a separate variant, so a failure leaves m_varValue untouched.
      if (FAILED(VariantChangeType(&v, &text, 0, m_varValue.vt))) return FALSE;
      m_varValue = v;
      VariantClear(&v);
      return TRUE;
    }
  }
}

BOOL CBCGPProp::OnUpdateValue() {
  if (!m_pWndInPlace) return FALSE;
  CString text;
  m_pWndInPlace->GetWindowText(text);
  return TextToVar(text);
}

// ---- state in the list ----

BOOL CBCGPProp::IsSelected() const { return m_pWndList && m_pWndList->GetCurSel() == this; }

void CBCGPProp::Redraw() {
  // An empty m_Rect means the row does not show, so there is nothing to repaint.
  if (!m_pWndList || !m_pWndList->m_hWnd || m_Rect.IsRectEmpty()) return;
  m_pWndList->InvalidateRect(&m_Rect, FALSE);
}

void CBCGPProp::OnClickButton(CPoint) {}

BOOL CBCGPProp::EndButtonDialog(INT_PTR nResult) {
  if (!m_pWndList) return FALSE;
  m_bButtonIsDown = FALSE;
  // No repaint on OK: the caller then sets the new value, and SetValue repaints the row with its
  // button released.
  if (nResult == IDOK) return TRUE;
  Redraw();
  return FALSE;
}

void CBCGPProp::OnDrawValue(CDC* pDC, CRect rect) {
  if (!pDC) return;
  rect.DeflateRect(3, 0);
  pDC->DrawText(FormatProperty(), &rect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}
