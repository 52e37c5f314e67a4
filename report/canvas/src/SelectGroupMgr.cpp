/*
 * Treats check box items that share a name as one group, and reads, sets, locks and checks the
 * boxes together. A group is made by its first member and deleted with its last; the manager owns
 * the groups but only points at the items, whose buttons it looks up anew on each call. The
 * overloads by name or index find the group and end in the one taking a group pointer, which
 * accepts null. A limit rule is resolved by IsSelectLimited, which can read other groups through
 * IsConditionTrue, and the resulting limit is compared with the number of checked boxes.
 */
#include <report/SelectGroupMgr.h>

#include <report/MyButton.h>
#include <report/ReportItem.h>
#include <report/TextConversions.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

// The check box window of a member; NULL when the item has none (or another kind of window).
CMyButton* ButtonOf(const CReportItem* pItem) {
  return pItem ? dynamic_cast<CMyButton*>(pItem->m_pWnd) : nullptr;
}

// The leading decimal number as atoi reads it, held to the int range; 0 when there is none.
int ReadNumber(const CString& strText) {
  errno = 0;
  // "3 boxes" reads as 3 and "abc" as 0. Where long is wider than int, the two tests below keep
  // the cast from wrapping.
  const long value = std::strtol(strText.GetString(), nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return (int)value;
}

// Whether nChecked checked boxes break strLimit; a limit without an operator at its start (or an
// empty one) sets no limit.
bool IsLimitBroken(const CString& strLimit, int nChecked) {
  // Two-character operators first, so that ">=" is not read as ">".
  static const char* const kOperators[] = {">=", "<=", ">", "<", "="};
  // The case numbers are positions in kOperators, so the table and the switch must change
  // together. Each case returns the opposite of its operator: ">=2" with one box checked gives 1 <
  // 2, which is broken.
  for (int k = 0; k < 5; ++k) {
    const CString op(kOperators[k]);
    if (strLimit.Left(op.GetLength()) != op) continue;
    CString number = strLimit;
    // TrimLeft takes a set of characters, so it removes the operator and any further sign from
    // that set which follows it.
    number.TrimLeft(kOperators[k]);
    const int n = ReadNumber(number);
    switch (k) {
      case 0:
        return nChecked < n;
      case 1:
        return nChecked > n;
      case 2:
        return nChecked <= n;
      case 3:
        return nChecked >= n;
      default:
        return nChecked != n;
    }
  }
  return false;
}

}  // namespace

CSelectGroupMgr::~CSelectGroupMgr() { RemoveAll(); }

// ---- membership ----

int CSelectGroupMgr::AddSelectGroup(CReportItem* pItem) {
  if (!pItem) return 0;
  // A second join would count the box twice.
  if (FindSelectGroup(pItem)) return 1;
  // The lookup ignores case, so "Sex" and "sex" join one group. The group keeps the spelling and
  // the limit of its first member; limits of later members are not looked at.
  SSelectGroup* group = FindSelectGroup(pItem->m_strName);
  if (!group) {
    group = new SSelectGroup;
    group->m_strName = pItem->m_strName;
    group->m_strSelectLimit = pItem->m_strSelectLimit;
    m_arrGroups.Add(group);
  }
  group->m_arrItems.Add(pItem);
  return 1;
}

// Must run before an item is freed, since the group would otherwise keep a dangling pointer. The
// result is 0 whether or not the item was found.
int CSelectGroupMgr::DelSelectGroup(CReportItem* pItem) {
  if (!pItem) return 0;
  for (INT_PTR g = 0; g < m_arrGroups.GetSize(); ++g) {
    SSelectGroup* group = m_arrGroups[g];
    for (INT_PTR i = 0; i < group->m_arrItems.GetSize(); ++i) {
      if (group->m_arrItems[i] != pItem) continue;
      group->m_arrItems.RemoveAt(i);
      // No empty group stays behind. Removing one moves the later groups down, so indexes held by
      // callers change; the loops end here because g and i no longer fit.
      if (group->m_arrItems.IsEmpty()) {
        delete group;
        m_arrGroups.RemoveAt(g);
      }
      return 0;
    }
  }
  return 0;
}

void CSelectGroupMgr::RemoveAll() {
  // Frees the groups only; the items belong to others.
  for (INT_PTR g = 0; g < m_arrGroups.GetSize(); ++g) delete m_arrGroups[g];
  m_arrGroups.RemoveAll();
}

// ---- lookups ----

CSelectGroupMgr::SSelectGroup* CSelectGroupMgr::GroupAt(int nIndex) const {
  // An index out of range becomes null, which the group overloads treat as no group.
  return nIndex >= 0 && nIndex < m_arrGroups.GetSize() ? m_arrGroups[nIndex] : nullptr;
}

CString CSelectGroupMgr::GetName(int nIndex) const {
  const SSelectGroup* group = GroupAt(nIndex);
  return group ? group->m_strName : CString();
}

CSelectGroupMgr::SSelectGroup* CSelectGroupMgr::FindSelectGroup(const CString& strName) const {
  for (INT_PTR g = 0; g < m_arrGroups.GetSize(); ++g)
    if (m_arrGroups[g]->m_strName.CompareNoCase(strName) == 0) return m_arrGroups[g];
  return nullptr;
}

// Compares pointers, not names, so an item renamed after joining is still found in its old group.
CSelectGroupMgr::SSelectGroup* CSelectGroupMgr::FindSelectGroup(const CReportItem* pItem) const {
  if (!pItem) return nullptr;
  for (INT_PTR g = 0; g < m_arrGroups.GetSize(); ++g) {
    const SSelectGroup* group = m_arrGroups[g];
    for (INT_PTR i = 0; i < group->m_arrItems.GetSize(); ++i)
      if (group->m_arrItems[i] == pItem) return m_arrGroups[g];
  }
  return nullptr;
}

// ---- values ----

CString CSelectGroupMgr::GetValue(SSelectGroup* pGroup, int* pCount, CString* pDefaults) const {
  // A count of -1 means there is no group, while 0 means a group without a checked box.
  if (pCount) *pCount = -1;
  if (!pGroup) return CString();
  CString value;
  int checked = 0;
  for (INT_PTR i = 0; i < pGroup->m_arrItems.GetSize(); ++i) {
    const CReportItem* item = pGroup->m_arrItems[i];
    const CMyButton* button = ButtonOf(item);
    if (!button || button->GetCheck() == 0) continue;
    ++checked;
    value += button->GetSelectText();
    // Defaults are appended to what the caller's string already holds, one line for each checked
    // box that has one.
    if (pDefaults && !item->m_strTextDefault.IsEmpty()) *pDefaults += item->m_strTextDefault + "\r\n";
  }
  if (pCount) *pCount = checked;
  // Only tabs at the end go: pieces "A\t" and "B\t" give "A\tB", and the inner tab is what the
  // Find condition later splits on.
  value.TrimRight('\t');
  return value;
}

CString CSelectGroupMgr::GetValue(const CString& strName, CString* pDefaults) const {
  return GetValue(FindSelectGroup(strName), nullptr, pDefaults);
}

CString CSelectGroupMgr::GetValue(int nIndex, CString* pDefaults) const {
  return GetValue(GroupAt(nIndex), nullptr, pDefaults);
}

// Each button receives the whole value, not a part picked for it.
void CSelectGroupMgr::SetValue(SSelectGroup* pGroup, const CString& strValue) {
  if (!pGroup) return;
  for (INT_PTR i = 0; i < pGroup->m_arrItems.GetSize(); ++i)
    if (CMyButton* button = ButtonOf(pGroup->m_arrItems[i])) button->SetSelectText(strValue);
}

void CSelectGroupMgr::SetValue(const CString& strName, const CString& strValue) {
  SetValue(FindSelectGroup(strName), strValue);
}

void CSelectGroupMgr::SetValue(int nIndex, const CString& strValue) { SetValue(GroupAt(nIndex), strValue); }

void CSelectGroupMgr::SetReadOnly(SSelectGroup* pGroup, BOOL bReadOnly) {
  if (!pGroup) return;
  for (INT_PTR i = 0; i < pGroup->m_arrItems.GetSize(); ++i)
    if (CMyButton* button = ButtonOf(pGroup->m_arrItems[i])) button->SetIsReadOnly(bReadOnly);
}

void CSelectGroupMgr::SetReadOnly(const CString& strName, BOOL bReadOnly) {
  SetReadOnly(FindSelectGroup(strName), bReadOnly);
}

void CSelectGroupMgr::SetReadOnly(int nIndex, BOOL bReadOnly) { SetReadOnly(GroupAt(nIndex), bReadOnly); }

// ---- select limits ----

int CSelectGroupMgr::IsSelectLimited(CString& strName, CString& strRule, BOOL bMark) {
  // The name is emptied at once, but strRule is written only when a broken group is found, so read
  // it only after a result of 1.
  strName.Empty();
  int result = 0;
  for (INT_PTR g = 0; g < m_arrGroups.GetSize(); ++g) {
    SSelectGroup* group = m_arrGroups[g];
    const int broken = IsSelectLimited(group);
    // Every group is marked by its own result, so that a group put right since the last check
    // loses its red even while an earlier group is still broken.
    if (bMark) MarkLimitColor(group, broken);
    // Testing result keeps the first broken group as the one reported while marking goes on
    // through the rest.
    if (broken && !result) {
      strName = group->m_strName;
      strRule = group->m_strSelectLimit;
      result = 1;
      if (!bMark) break;
    }
  }
  return result;
}

// A rule is either a plain limit or "conditions?limit:limit". For "A=x||B=y?>=1:=0" either
// condition being true selects ">=1", otherwise "=0" applies; then two checked boxes break it and
// the result is 1.
int CSelectGroupMgr::IsSelectLimited(SSelectGroup* pGroup) const {
  if (!pGroup || pGroup->m_strSelectLimit.IsEmpty()) return 0;
  const CString& rule = pGroup->m_strSelectLimit;
  CString limit = rule;
  const int question = rule.Find('?');
  // A '?' in first place has no condition before it, so such a rule is taken as a plain limit.
  if (question > 0) {
    const CString branches = rule.Mid(question + 1);
    const int colon = branches.Find(':');
    const CString thenLimit = colon < 0 ? branches : branches.Left(colon);
    // Without a ':' the other branch is empty, which sets no limit.
    const CString elseLimit = colon < 0 ? CString() : branches.Mid(colon + 1);
    CStringArray conditions;
    // Trim character 0 keeps blanks, so spaces around "||" become part of the name or the operand.
    SplitString(rule.Left(question), "||", conditions, 0);
    limit = elseLimit;
    for (INT_PTR i = 0; i < conditions.GetSize(); ++i) {
      if (IsConditionTrue(conditions[i])) {
        limit = thenLimit;
        break;
      }
    }
  }
  int checked = 0;
  GetValue(pGroup, &checked, nullptr);
  return IsLimitBroken(limit, checked) ? 1 : 0;
}

bool CSelectGroupMgr::IsConditionTrue(const CString& strCondition) const {
  enum { kNotEqual, kEqualEqual, kEqual, kIn, kFind };
  static const char* const kOperators[] = {"!=", "==", "=", " in (", ".Find("};
  // The first operator in table order wins, not the leftmost one. "!=" and "==" must stand before
  // "=", or "A==x" would be split into "A" and "=x".
  for (int k = 0; k < 5; ++k) {
    const int at = strCondition.Find(kOperators[k]);
    if (at <= 0) continue;
    // A name without a group gives an empty value, so "X=@NULL" is true for it.
    const CString value = GetValue(strCondition.Left(at), nullptr);
    CString operand = strCondition.Mid(at + CString(kOperators[k]).GetLength());
    switch (k) {
      case kNotEqual:
        return operand == "@NULL" ? !value.IsEmpty() : value != operand;
      case kEqualEqual:
      case kEqual:
        return operand == "@NULL" ? value.IsEmpty() : value == operand;
      case kIn: {
        // For "A in (x,y)" the operand becomes "x,y"; a value of "y" fails against "x" and matches
        // from position 2.
        operand.TrimRight(')');
        // Every comma separates, so "a," lists an empty element too.
        for (int start = 0;;) {
          const int comma = operand.Find(',', start);
          if ((comma < 0 ? operand.Mid(start) : operand.Mid(start, comma - start)) == value) return true;
          if (comma < 0) return false;
          start = comma + 1;
        }
      }
      // Whole entries are compared, not parts of them: "Blu" is not found in "Red\tBlue".
      default: {
        operand.TrimRight(')');
        CStringArray entries;
        SplitString(value, "\t", entries, 0);
        for (INT_PTR i = 0; i < entries.GetSize(); ++i)
          if (entries[i] == operand) return true;
        return false;
      }
    }
  }
  return false;
}

int CSelectGroupMgr::MarkLimitColor(SSelectGroup* pGroup, BOOL bBroken) {
  if (!pGroup) return 1;
  for (INT_PTR i = 0; i < pGroup->m_arrItems.GetSize(); ++i) {
    const CReportItem* item = pGroup->m_arrItems[i];
    CMyButton* button = ButtonOf(item);
    if (!button) continue;
    // The normal colour comes back from the record, so m_crBack must never be overwritten with the
    // limit colour.
    const COLORREF color = bBroken ? kLimitColor : item->m_crBack;
    button->SetBGColor(color);
    button->SetBGColorSel(color);
  }
  return 1;
}

CString CSelectGroupMgr::GetSelectLimit(const CReportItem* pItem) const {
  const SSelectGroup* group = FindSelectGroup(pItem);
  return group ? group->m_strSelectLimit : CString();
}

BOOL CSelectGroupMgr::SetSelectLimit(const CReportItem* pItem, const CString& strRule) {
  SSelectGroup* group = FindSelectGroup(pItem);
  if (!group) return FALSE;
  group->m_strSelectLimit = strRule;
  // The records get the rule too, so a group built anew from any of these members starts with the
  // same limit.
  for (INT_PTR i = 0; i < group->m_arrItems.GetSize(); ++i) group->m_arrItems[i]->m_strSelectLimit = strRule;
  return TRUE;
}
