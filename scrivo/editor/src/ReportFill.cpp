// Filling and collecting the report.
//
// [SECTION] item windows: text in and out of an item whatever window it has
// [SECTION] filling: values are worked out for every item first and only then put on the canvas,
//           so a document that cannot be shown leaves the open report as it was
// [SECTION] collecting: plain attributes, keyed F documents, groups and tables
// [SECTION] item-text operations
#include <editor/ReportFill.h>

#include <editor/ExamDocument.h>
#include <editor/ExamExpression.h>

#include <base/Time.h>
#include <grid/MyGridCtrl.h>
#include <report/ReportCtrl.h>
#include <richedit/RichEditMessages.h>
#include <richtext/MyRichEditCtrl.h>
#include <shell/AgeText.h>
#include <stratum/CDicomWnd.h>
#include <xml/XML_PARSER.h>

#include <cstdlib>
#include <memory>
#include <vector>

using folio::XML_PARSER;

namespace {

// ---- [SECTION] item windows ----

CMyRichEditCtrl* RichOf(const CReportItem* item) { return dynamic_cast<CMyRichEditCtrl*>(item->m_pWnd); }

CString ItemText(const CReportItem* item, BOOL bMarkup) {
  CString text;
  if (CMyRichEditCtrl* rich = RichOf(item))
    rich->GetWindowText(text, bMarkup);
  else if (item->m_pWnd)
    item->m_pWnd->GetWindowText(text);
  return text;
}

void SetItemText(const CReportItem* item, const CString& text) {
  if (CMyRichEditCtrl* rich = RichOf(item))
    rich->SetWindowText(text);
  else if (item->m_pWnd)
    item->m_pWnd->SetWindowText(text);
}

// The binding name as the OnSave element names it: trimmed and lower-cased unless it holds "[".
CString OnSaveName(CString name) {
  if (name.Find('[') < 0) {
    name.Trim();
    name.MakeLower();
  }
  return name;
}

struct Binding {
  CString element, attribute, key;
  BOOL bDisplayOnly = FALSE;
  BOOL bBound = FALSE;
};

Binding Bind(const CString& name) {
  Binding b;
  b.bBound = SplitItemName(name, b.element, b.attribute, b.key, b.bDisplayOnly);
  return b;
}

BOOL GoToElementExact(XML_PARSER& doc, const CString& element) {
  doc.Go_to_Root();
  return doc.Go_to_Child(element, 0) ? TRUE : FALSE;
}

// ---- [SECTION] filling ----

// "2.0" gives "2", "1.50" gives "1.5": the quantity as the items line shows it.
CString TrimQuantity(CString quantity) {
  if (quantity.Find('.') >= 0) {
    quantity.TrimRight('0');
    quantity.TrimRight('.');
  }
  return quantity;
}

// The values of one attribute of all exam_items siblings: "part×2;part".
CString JoinExamItems(XML_PARSER& doc, const CString& attribute, XML_PARSER* pDict) {
  CString joined;
  if (!GoToElementExact(doc, "exam_items")) return joined;
  do {
    CString value = doc.GetAttributeValue(attribute, CString(), 1);
    CString code = doc.GetAttributeValue("exam_item_code", CString(), 1);
    CString quantity = TrimQuantity(doc.GetAttributeValue("quantity", CString(), 1));
    if (pDict && !code.IsEmpty()) {
      pDict->Go_to_Root();
      if (pDict->Go_to_Child("item_code" + code, 1)) value = pDict->Get_TextValue();
    }
    if (value.IsEmpty()) continue;
    joined += value;
    if (atof(quantity) > 1) joined += "×" + quantity;
    joined += ";";
  } while (doc.Go_to_Forward("exam_items", 0));
  if (joined.Right(1) == ";") joined = joined.Left(joined.GetLength() - 1);
  return joined;
}

// The shown value of an edit box or image-position item bound to an existing element (cursor on
// that element).
CString BoundValue(XML_PARSER& doc, const Binding& b, const ReportFillSettings& settings, XML_PARSER* pDict,
                   CString* pItemsText) {
  CString value;
  EvalExamExpression(&doc, b.attribute, value);
  if (b.attribute == "date_of_birth" && settings.bBirthAsAge && !value.IsEmpty()) {
    CString examDate = doc.GetAttributeValue("exam_date_time", CString(), 1);
    CString sysDate = doc.GetAttributeValue("sysdate", CString(), 1);
    value = BirthToAge(value, examDate, sysDate);
  }
  if (b.element == "exam_items") {
    CString itemAttribute = settings.bReportUseExamItemShort ? "exam_item_short" : "exam_item";
    if (b.attribute == "exam_part") {
      value = JoinExamItems(doc, "exam_part", nullptr);
    } else if (b.attribute == "exam_item") {
      value = JoinExamItems(doc, itemAttribute, pDict);
      if (pItemsText) *pItemsText = value;
    }
  }
  if (!b.key.IsEmpty()) {
    CString embedded;
    value = GetEmbeddedValue(value, b.key, embedded) ? embedded : CString();
  }
  if (b.bDisplayOnly) value = "*" + value + "*";
  return value;
}

// The text of an attribute for a table or a group: empty when the element is missing; with a key
// the key's value of the embedded document.
CString AttributeText(XML_PARSER& doc, const Binding& b) {
  if (!GoToElementExact(doc, b.element)) return CString();
  CString text = doc.GetAttributeValue(b.attribute, CString(), 1);
  if (!b.key.IsEmpty()) {
    CString embedded;
    text = GetEmbeddedValue(text, b.key, embedded) ? embedded : CString();
  }
  return text;
}

struct EditPlan {
  CReportItem* item = nullptr;
  BOOL bSetDefault = FALSE;  // element missing: the default text is shown
  BOOL bSetValue = FALSE;
  CString value;
};

void ApplyEdit(const EditPlan& plan, const ReportFillSettings& settings, BOOL bReadOnly) {
  CReportItem* item = plan.item;
  if (CMyRichEditCtrl* rich = RichOf(item)) {
    rich->SetIsReadOnly(bReadOnly);
    COLORREF back = !bReadOnly && item->m_bEnableEdit ? RGB(220, 220, 220) : RGB(255, 255, 255);
    rich->SendMessage(EM_SETBKGNDCOLOR, 0, (LPARAM)back);
  }
  if (plan.bSetDefault) {
    if (!item->m_strTextDefault.IsEmpty()) SetItemText(item, item->m_strTextDefault);
    return;
  }
  if (!plan.bSetValue) return;
  CMyRichEditCtrl* rich = RichOf(item);
  if (settings.strAppName == "MG" && !bReadOnly && item->m_strTextDefault.Find("<TEXT T=") >= 0) {
    SetItemText(item, item->m_strTextDefault);
    if (!plan.value.IsEmpty() && rich && rich->GetLinkCount() == 1)
      rich->SetLinkText(0, plan.value);
    else
      SetItemText(item, plan.value);
    return;
  }
  SetItemText(item, plan.value);
}

// ---- [SECTION] collecting ----

// One embedded F document per element and attribute that keyed items write into.
struct SubValue {
  CString element, attribute;
  std::unique_ptr<XML_PARSER> doc;
};

class SubValues {
 public:
  explicit SubValues(XML_PARSER& exam) : m_exam(exam) {}

  // The F document of element and attribute, cursor on its F element. A new one starts with the
  // attributes that the document's F already holds, so keys no item binds survive the save.
  XML_PARSER& Get(const CString& element, const CString& attribute) {
    for (SubValue& s : m_list)
      if (s.element == element && s.attribute == attribute) {
        s.doc->Go_to_Root();
        return *s.doc;
      }
    SubValue s;
    s.element = element;
    s.attribute = attribute;
    s.doc = std::make_unique<XML_PARSER>();
    s.doc->Reset_XML_Document();
    s.doc->Add_LastChildNode("F");
    if (GoToElementExact(m_exam, element) && m_exam.Is_Having_Attribute(attribute, 1)) {
      XML_PARSER old;
      if (old.Load_XML(m_exam.Get_Attribute_Value())) {
        old.Go_to_Root();
        old.Go_to_Child("F", 0);
        for (int i = 0; i < old.GetAttributeCount(); i++) {
          CString name = old.GetAttributeName(i);
          s.doc->Set_Attribute(name, old.GetAttributeValue(name, CString(), 0));
        }
      }
    }
    m_list.push_back(std::move(s));
    m_list.back().doc->Go_to_Root();
    return *m_list.back().doc;
  }

  // Sets (a non-empty text) or removes (an empty one) the key of the record.
  void SetKey(const CString& element, const CString& attribute, const CString& key, const CString& text) {
    XML_PARSER& f = Get(element, attribute);
    if (text.IsEmpty())
      f.Remove_Attribute(key);
    else
      f.Set_Attribute(key, text);
  }

  void WriteAll() {
    for (SubValue& s : m_list) {
      if (!GoToElementExact(m_exam, s.element)) {
        m_exam.Go_to_Root();
        if (!m_exam.Add_LastChildNode(s.element)) continue;
      }
      s.doc->Go_to_Root();
      m_exam.Set_Attribute(s.attribute, s.doc->Get_Node_XML());
    }
    m_list.clear();
  }

 private:
  XML_PARSER& m_exam;
  std::vector<SubValue> m_list;
};

// The date of birth to store for what an item shows: a date as it is, an age as the birth date
// it stands for. Empty when nothing should be written.
CString BirthToStore(XML_PARSER& doc, const CString& text) {
  if (text.IsEmpty()) return CString();
  COleDateTime date;
  if (date.ParseDateTime(text)) return text;
  CString examDate = doc.GetAttributeValue("exam_date_time", CString(), 1);
  CString sysDate = doc.GetAttributeValue("sysdate", CString(), 1);
  // A text that is neither a date nor an age leaves the stored date alone.
  return AgeToBirth(text, examDate, sysDate);
}

BOOL OnPage(CReportCtrl& canvas, const CReportItem* item) {
  return item->m_nPageIndex <= canvas.GetPageCount();
}

}  // namespace

BOOL FillReportFromExam(CReportCtrl& canvas, XML_PARSER& doc, const ReportFillSettings& settings,
                        BOOL bReadOnly, CString& examItemsText, CString& error) {
  CReportItemArray edits;
  canvas.GetTypeItem(itEdit, edits);
  if (edits.GetSize() == 0) {
    error = "报告样式中没有编辑框";
    return FALSE;
  }
  std::unique_ptr<XML_PARSER> dict;
  if (!settings.strReportExamItemShortDict.IsEmpty()) {
    dict = std::make_unique<XML_PARSER>();
    if (!dict->Load_XML_Document(settings.strReportExamItemShortDict)) dict.reset();
  }

  // Work out every edit box first.
  CString itemsText;
  BOOL bItemsText = FALSE;
  std::vector<EditPlan> plans;
  for (int i = 0; i < edits.GetSize(); i++) {
    CReportItem* item = edits[i];
    if (!item->m_pWnd) continue;
    EditPlan plan;
    plan.item = item;
    Binding b = Bind(item->m_strName);
    if (b.bBound) {
      if (!GoToElementExact(doc, b.element)) {
        plan.bSetDefault = TRUE;
      } else {
        CString joined;
        plan.value = BoundValue(doc, b, settings, dict.get(), &joined);
        if (b.element == "exam_items" && b.attribute == "exam_item") {
          itemsText = joined;
          bItemsText = TRUE;
        }
        plan.bSetValue = TRUE;
        const BOOL bWrittenBack = !b.bDisplayOnly && b.element != "exam_items";
        if (bWrittenBack && item->m_nMaxLength > 0 &&
            CMyRichEditCtrl::GetStringWLen(plan.value) > item->m_nMaxLength) {
          error.Format("报告项%s的内容超过%d个字符", item->m_strName, item->m_nMaxLength);
          return FALSE;
        }
      }
    }
    plans.push_back(plan);
  }

  for (const EditPlan& plan : plans) ApplyEdit(plan, settings, bReadOnly);
  if (bItemsText) examItemsText = itemsText;

  CReportItemArray tables;
  canvas.GetTypeItem(itTable, tables);
  for (int i = 0; i < tables.GetSize(); i++) {
    CMyGridCtrl* grid = dynamic_cast<CMyGridCtrl*>(tables[i]->m_pWnd);
    if (!grid) continue;
    Binding b = Bind(tables[i]->m_strBindField);
    if (!b.bBound) continue;
    grid->SetIsReadOnly(bReadOnly);
    grid->SetTextByName(AttributeText(doc, b), TRUE);
  }

  CReportItemArray positions;
  canvas.GetTypeItem(itImagePos, positions);
  for (int i = 0; i < positions.GetSize(); i++) {
    CReportItem* item = positions[i];
    if (!item->m_pWnd) continue;
    Binding b = Bind(item->m_strName);
    if (!b.bBound) continue;
    item->m_pWnd->EnableWindow(FALSE);
    if (item->m_pWnd->IsWindowVisible()) item->m_pWnd->Invalidate();
    if (!GoToElementExact(doc, b.element)) continue;
    b.bDisplayOnly = FALSE;
    CString value = BoundValue(doc, b, settings, nullptr, nullptr);
    if (CDicomWnd* picture = dynamic_cast<CDicomWnd*>(item->m_pWnd))
      picture->SetImage(value, item->m_nImageType == 2 ? 3 : 2);
  }

  CSelectGroupMgr& groups = canvas.m_SelectGroups;
  for (int i = 0; i < groups.GetSelectGroupCount(); i++) {
    Binding b = Bind(groups.GetName(i));
    if (!b.bBound) continue;
    groups.SetValue(i, AttributeText(doc, b));
    groups.SetReadOnly(i, bReadOnly);
  }
  doc.Go_to_Root();
  return TRUE;
}

BOOL CollectReportToExam(CReportCtrl& canvas, XML_PARSER& doc, const ReportCollectOptions& options) {
  CReportItemArray edits;
  canvas.GetTypeItem(itEdit, edits);
  if (edits.GetSize() == 0) return FALSE;
  SubValues records(doc);

  for (int i = 0; i < edits.GetSize(); i++) {
    CReportItem* item = edits[i];
    if (!item->m_pWnd || !OnPage(canvas, item)) continue;
    if (!options.bTempSave && GoToExamElement(doc, "OnSave") &&
        doc.Is_Having_Attribute(OnSaveName(item->m_strName), 1))
      SetItemText(item, doc.Get_Attribute_Value());
    Binding b = Bind(item->m_strName);
    if (!b.bBound || b.bDisplayOnly || b.element == "exam_items") continue;
    CString text = ItemText(item, options.bTextFormat);
    if (!b.key.IsEmpty()) {
      records.SetKey(b.element, b.attribute, b.key, text);
      continue;
    }
    if (!FindOrAddExamElement(doc, b.element)) continue;
    if (b.attribute == "date_of_birth") {
      text = BirthToStore(doc, text);
      if (text.IsEmpty()) continue;
    }
    doc.Set_Attribute(b.attribute, text);
  }

  CSelectGroupMgr& groups = canvas.m_SelectGroups;
  for (int i = 0; i < groups.GetSelectGroupCount(); i++) {
    Binding b = Bind(groups.GetName(i));
    if (!b.bBound || b.bDisplayOnly || b.element == "exam_items") continue;
    CString value = groups.GetValue(i);
    if (!b.key.IsEmpty()) {
      records.SetKey(b.element, b.attribute, b.key, value);
    } else if (FindOrAddExamElement(doc, b.element)) {
      doc.Set_Attribute(b.attribute, value);
    }
  }

  CReportItemArray tables;
  canvas.GetTypeItem(itTable, tables);
  for (int i = 0; i < tables.GetSize(); i++) {
    CReportItem* item = tables[i];
    CMyGridCtrl* grid = dynamic_cast<CMyGridCtrl*>(item->m_pWnd);
    if (!grid || !OnPage(canvas, item)) continue;
    Binding b = Bind(item->m_strBindField);
    if (!b.bBound || b.bDisplayOnly || b.element == "exam_items") continue;
    if (!b.key.IsEmpty())
      records.SetKey(b.element, b.attribute, b.key, grid->GetTextByName(nullptr, TRUE));
    else
      grid->GetTextByName(&records.Get(b.element, b.attribute), TRUE);
  }

  records.WriteAll();
  doc.Go_to_Root();
  return TRUE;
}

// ---- [SECTION] item-text operations ----

namespace {
std::vector<CReportItem*> RichItemsNamed(CReportCtrl& canvas, const CString& name) {
  std::vector<CReportItem*> items;
  for (int i = 0; i < canvas.GetItemCount(); i++) {
    CReportItem* item = nullptr;
    if (canvas.GetItemByIndex(i, item) && RichOf(item) && item->m_strName.CompareNoCase(name) == 0)
      items.push_back(item);
  }
  return items;
}
}  // namespace

CString GetReportItemText(CReportCtrl& canvas, const CString& name, BOOL bTextFormat) {
  if (name.IsEmpty()) return CString();
  std::vector<CReportItem*> items = RichItemsNamed(canvas, name);
  return items.empty() ? CString() : ItemText(items.front(), bTextFormat);
}

int SetReportItemText(CReportCtrl& canvas, const CString& name, const CString& text, int nMode) {
  if (name.IsEmpty() || (nMode != 0 && nMode != 1)) return 0;
  int changed = 0;
  for (CReportItem* item : RichItemsNamed(canvas, name)) {
    CMyRichEditCtrl* rich = RichOf(item);
    if (nMode == 0) {
      rich->SetWindowText(text);
    } else {
      // The caret goes to the end: select all, then collapse onto the selection's end.
      long start = 0, end = 0;
      rich->SetSel(0, -1);
      rich->GetSel(start, end);
      rich->SetSel(end, end);
      rich->ReplaceSel(text);
    }
    changed++;
  }
  return changed;
}

int SetReportItemSel(CReportCtrl& canvas, const CString& name, const CString& text) {
  if (name.IsEmpty() || text.IsEmpty()) return 0;
  CString wanted = text;
  wanted.Replace("\r\n", "\n");
  for (CReportItem* item : RichItemsNamed(canvas, name)) {
    CString shown = ItemText(item, FALSE);
    shown.Replace("\r\n", "\n");
    int pos = shown.Find(wanted);
    if (pos < 0) continue;
    CMyRichEditCtrl* rich = RichOf(item);
    rich->SetSel(pos, pos + wanted.GetLength());
    rich->SetFocus();
    return pos;
  }
  return 0;
}
