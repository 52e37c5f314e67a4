// stDBRow: one row of the template database, or the list of its column names: a count, 100 texts
// and one int. The template panel hands rows to the report page by value (message 3024), and
// exchanges them with page scripts as XML: root "R" with one "I" element per value.
#pragma once

#include <base/CString.h>

struct stDBRow {
  static constexpr int kMaxValues = 100;

  int nCount = 0;                 // values in use
  CString szValue[kMaxValues];
  int nData = 0;                  // the tree item of a loaded row

  // The position of the first of the nCount texts that equals strName, both lower-cased; -1
  // when none does.
  int FindColumn(const CString& strName) const;
  // The first nCount values as "<R><I>...</I>...</R>"; empty when nCount is 0.
  CString ToXml() const;
  // Reads such a text back: the texts of the root's "I" children (at most 100), in order, become
  // the values and their number nCount. The number; 0 (the row unchanged) when the text is no
  // XML or has no "I" child.
  int FromXml(const CString& strXml);
};
