// CSelectGroupMgr: the select groups of a report canvas. Check boxes (ItemType 6) with the same
// name, compared without regard to case, are the options of one question; a group gives their
// value (the chosen options as one tab-separated text), is set from such a value, is made
// read-only as a whole, and checks its select-limit rule:
//   rule       = limit | conditions "?" limit [":" limit]
//   conditions = condition { "||" condition }
//   condition  = group ("!=" | "==" | "=") operand        operand "@NULL": no option chosen
//              | group " in (" element {"," element} ")"   the value equals one element
//              | group ".Find(" entry ")"                 one entry of the value equals it
//   limit      = (">=" | "<=" | ">" | "<" | "=") number    on the count of checked boxes
// An item takes part through its CMyButton window; members without one are passed over.
#pragma once

#include <base/Array.h>
#include <base/CString.h>
#include <base/WinTypes.h>

class CReportItem;

class CSelectGroupMgr {
 public:
  struct SSelectGroup {
    CString m_strName;                              // the NAME of the member items
    CString m_strSelectLimit;                       // the rule, taken from the item that made the group
    CArray<CReportItem*, CReportItem*> m_arrItems;  // members in the order they joined; not owned
  };

  // Back colour of the members of a group that breaks its rule.
  static constexpr COLORREF kLimitColor = RGB(250, 50, 50);

  CSelectGroupMgr() = default;
  CSelectGroupMgr(const CSelectGroupMgr&) = delete;
  CSelectGroupMgr& operator=(const CSelectGroupMgr&) = delete;
  virtual ~CSelectGroupMgr();

  // Puts pItem into the group of its m_strName, making the group (name and rule from the item)
  // when there is none. 1 on success (also when it is a member already), 0 for NULL.
  int AddSelectGroup(CReportItem* pItem);
  // Takes pItem out of the first group that holds it; a group left empty is deleted. Returns 0.
  int DelSelectGroup(CReportItem* pItem);
  // Deletes every group.
  void RemoveAll();

  int GetSelectGroupCount() const { return (int)m_arrGroups.GetSize(); }
  // The name of group nIndex; empty for an index out of range.
  CString GetName(int nIndex) const;
  // The first group named strName (without regard to case) / holding pItem; NULL when none.
  SSelectGroup* FindSelectGroup(const CString& strName) const;
  SSelectGroup* FindSelectGroup(const CReportItem* pItem) const;

  // The group value: the select texts of the checked members joined in member order, without
  // trailing tabs. *pCount receives the number of checked members (-1 for NULL); each checked
  // member's non-empty m_strTextDefault is appended to *pDefaults with "\r\n" (not emptied first).
  CString GetValue(SSelectGroup* pGroup, int* pCount = nullptr, CString* pDefaults = nullptr) const;
  // The same for the group found by name / by index; empty when there is none.
  CString GetValue(const CString& strName, CString* pDefaults = nullptr) const;
  CString GetValue(int nIndex, CString* pDefaults = nullptr) const;

  // Checks each member whose caption names an entry of strValue (taking the entry's edit text)
  // and clears the others. Nothing for a missing group.
  void SetValue(SSelectGroup* pGroup, const CString& strValue);
  void SetValue(const CString& strName, const CString& strValue);
  void SetValue(int nIndex, const CString& strValue);

  // Disables (or enables) every member's check box and edit field. Nothing for a missing group.
  void SetReadOnly(SSelectGroup* pGroup, BOOL bReadOnly);
  void SetReadOnly(const CString& strName, BOOL bReadOnly);
  void SetReadOnly(int nIndex, BOOL bReadOnly);

  // Checks every group's rule. 1 when some group breaks it: strName and strRule receive the
  // first such group's name and stored rule (strName is emptied first); 0 when none does.
  // With bMark every group is coloured by its own result.
  int IsSelectLimited(CString& strName, CString& strRule, BOOL bMark);
  // 1 when pGroup breaks its rule; 0 otherwise, also for NULL or an empty rule.
  int IsSelectLimited(SSelectGroup* pGroup) const;
  // Both back colours of every member become kLimitColor when bBroken, else the item's
  // m_crBack. Returns 1.
  int MarkLimitColor(SSelectGroup* pGroup, BOOL bBroken);

  // The rule of pItem's group; empty when it has none.
  CString GetSelectLimit(const CReportItem* pItem) const;
  // Sets the rule of pItem's group and the m_strSelectLimit of every member, so that the report
  // file keeps it. FALSE when pItem is in no group.
  BOOL SetSelectLimit(const CReportItem* pItem, const CString& strRule);

 private:
  SSelectGroup* GroupAt(int nIndex) const;
  // One condition of a rule; false when it holds no operator.
  bool IsConditionTrue(const CString& strCondition) const;

  CArray<SSelectGroup*, SSelectGroup*> m_arrGroups;  // in the order they were made; owned
};
