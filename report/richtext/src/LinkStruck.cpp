// LinkStruck: the measurement check of a link text.
#include <richtext/LinkStruck.h>

#include <cstdlib>

// Splits a text such as "T:38(36~37)C" into name, limits and unit and returns how the value lies
// to the limits: -1 below, 1 above, 0 within or not in this form, -99 when the value is empty.
int LinkStruck::CheckRange(const CString& strText) {
  m_strName.Empty();
  m_strMin.Empty();
  m_strMax.Empty();
  m_strUnit.Empty();
  CString text = strText;
  text.Replace("：", ":");
  text.Replace("（", "(");
  text.Replace("）", ")");
  const int colon = text.Find(':');
  if (colon < 0) return 0;
  m_strName = text.Left(colon);
  const int open = text.Find('(', colon + 1);
  if (open < 0) return 0;
  const int close = text.Find(')', open + 1);
  if (close < 0) return 0;
  m_strUnit = text.Mid(close + 1);
  CString value = text.Mid(colon + 1, open - colon - 1);
  value.Trim();
  const CString range = text.Mid(open + 1, close - open - 1);
  const int tilde = range.Find('~');
  // A bracket without a tilde is a minimum alone.
  m_strMin = tilde >= 0 ? range.Left(tilde) : range;
  if (tilde >= 0) m_strMax = range.Mid(tilde + 1);
  if (value.IsEmpty()) return -99;
  const double v = atof(value.GetString());
  int result = 0;
  // Limits are inclusive and an empty one is not checked: 37 against 36~37 gives 0, 38 gives 1.
  if (!m_strMin.IsEmpty() && !(atof(m_strMin.GetString()) <= v)) result = -1;
  if (!m_strMax.IsEmpty() && atof(m_strMax.GetString()) < v) result = 1;
  return result;
}
