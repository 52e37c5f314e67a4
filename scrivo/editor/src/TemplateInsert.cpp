/*
 * Fills report items from a template row and settles what goes with it: sex limit, abnormal state,
 * page XML and impression phrases. A template comes as two stDBRow objects, one with the column
 * names and one with the values, matched by index. InsertTemplateItems walks the edit items of the
 * canvas and uses each item's bound name to find its column. The other functions work on plain
 * values and touch no window.
 */
#include <editor/TemplateInsert.h>

#include <editor/ExamExpression.h>

#include <report/ReportCtrl.h>
#include <richedit/CRichEditCtrl.h>
#include <xml/XML_PARSER.h>

const char kStructuredLimit[] = "结构化";

// A missing column gives FALSE and an empty out; a column that exists but is empty gives TRUE, so
// callers can tell the two apart.
BOOL GetTemplateValue(const stDBRow& columns, const stDBRow& row, const CString& strColumn, CString& out) {
  out.Empty();
  const int n = columns.FindColumn(strColumn);
  if (n < 0) return FALSE;
  out = row.szValue[n];
  return TRUE;
}

CString GetTemplateLimit(const stDBRow& columns, const stDBRow& row) {
  const int n = columns.FindColumn("Limits");
  return n > 0 ? row.szValue[n] : CString();
}

// Asks only when both texts are known and differ: limit "男" with sex "女" gives TRUE.
BOOL NeedSexLimitQuestion(const CString& strLimit, const CString& strSex) {
  if (strLimit.IsEmpty() || strSex.IsEmpty()) return FALSE;
  // A limit naming both sexes (or anything else) is not checked.
  if (strLimit != "男" && strLimit != "女") return FALSE;
  return strLimit.Find(strSex) < 0;
}

namespace {

// SetSel(-1, -1) of the platform's rich edit only drops the selection; the caret goes to the end
// through the whole-text selection.
void CaretToEnd(CRichEditCtrl& edit) {
  long start = 0, end = 0;
  edit.SetSel(0, -1);
  edit.GetSel(start, end);
  edit.SetSel(end, end);
}

// An item name taken apart as the insertion reads it: lower-cased, element before the first ".",
// the key after the attribute's first ">" when that is not its first character.
void SplitInsertName(CString name, CString& element, CString& attribute, CString& key) {
  // "Exam_Report.Impression>K1" becomes "exam_report", "impression" and "k1"; a name without a dot
  // is all element.
  name.MakeLower();
  element = name;
  attribute.Empty();
  key.Empty();
  const int dot = name.Find('.');
  if (dot < 0) return;
  element = name.Left(dot);
  attribute = name.Mid(dot + 1);
  const int arrow = attribute.Find('>');
  if (arrow > 0) {
    key = attribute.Mid(arrow + 1);
    attribute = attribute.Left(arrow);
  }
}

}  // namespace

int InsertTemplateItems(CReportCtrl& canvas, const stDBRow& columns, const stDBRow& row, int nMode) {
  if (nMode != kInsertAppend && nMode != kInsertReplace) return 0;
  CReportItemArray items;
  canvas.GetTypeItem(itEdit, items);
  int changed = 0;
  for (int i = 0; i < items.GetSize(); i++) {
    CReportItem* item = items[i];
    // The item's window may be of another class or not yet created; such items are passed over and
    // not counted.
    CRichEditCtrl* edit = item ? dynamic_cast<CRichEditCtrl*>(item->m_pWnd) : nullptr;
    if (!edit || !edit->m_hWnd) continue;
    CString element, attribute, key;
    SplitInsertName(item->m_strName, element, attribute, key);
    if (element != "exam_report") continue;
    const int column = columns.FindColumn(attribute);
    if (column < 0) continue;
    CString value = row.szValue[column];
    if (!key.IsEmpty()) {
      CString embedded;
      // A key that is not found empties the value instead of inserting the whole column.
      value = GetEmbeddedValue(value, key, embedded) ? embedded : CString();
    }
    // An empty value still goes in, as one space, and the item counts as changed.
    if (value.IsEmpty()) value = " ";
    if (nMode == kInsertReplace) {
      edit->SetWindowText(value);
    } else {
      CString text;
      edit->GetWindowText(text);
      // Trimmed only for the test, so an item holding just the space of an earlier empty insert is
      // overwritten, not appended to.
      text.TrimRight();
      if (text.IsEmpty()) {
        edit->SetSel(0, -1);
        edit->ReplaceSel(value, TRUE);
      } else {
        // The template starts on a line of its own.
        CaretToEnd(*edit);
        edit->ReplaceSel("\n", TRUE);
        CaretToEnd(*edit);
        edit->ReplaceSel(value, TRUE);
      }
    }
    changed++;
  }
  return changed;
}

// In append mode a current 0 takes n, and n = 1 wins over whatever is there: current 1 with n = 2
// stays 1, current 2 with n = 1 becomes 1. An unknown mode changes nothing.
int MergeAbnormalState(int nCurrent, int n, int nMode) {
  if (nMode == kInsertReplace) return n;
  // A positive template is never overridden by a negative one.
  if (nMode == kInsertAppend && (nCurrent == 0 || n == 1)) return n;
  return nCurrent;
}

CString BuildTemplatePageXml(const stDBRow& columns, const stDBRow& row) {
  folio::XML_PARSER doc;
  doc.Reset_XML_Document();
  doc.Add_LastChildNode("Template");
  // The second bound keeps the index inside the value arrays if nCount is larger.
  for (int i = 0; i < columns.nCount && i < stDBRow::kMaxValues; i++) {
    CString name = columns.szValue[i];
    name.MakeLower();
    if (!name.IsEmpty()) doc.Set_Attribute(name, row.szValue[i]);
  }
  return doc.Get_XML();
}

// Checking drops the default line and appends the phrase; unchecking drops the phrase. Unchecking
// "B" in "A\r\nB" leaves "A", and unchecking the last line brings the default back.
CString TogglePhrase(const CString& strImpression, const CString& strPhrase, const CString& strDefault,
                     BOOL bChecking) {
  const CString drop = bChecking ? strDefault : strPhrase;
  const CString add = bChecking ? strPhrase : CString();
  CString text = strImpression;
  text.Replace("\r\n", "\n");
  CString result;
  int start = 0;
  // Using <= gives an empty last line its own pass; start then moves beyond the length and ends
  // the loop.
  while (start <= text.GetLength()) {
    int end = text.Find('\n', start);
    if (end < 0) end = text.GetLength();
    const CString line = text.Mid(start, end - start);
    if (line != drop) result += line + "\r\n";
    start = end + 1;
  }
  while (!result.IsEmpty() && (result.Right(1) == "\r" || result.Right(1) == "\n"))
    result = result.Left(result.GetLength() - 1);
  if (!add.IsEmpty()) {
    if (!result.IsEmpty()) result += "\r\n";
    result += add;
  }
  return result.IsEmpty() ? strDefault : result;
}
