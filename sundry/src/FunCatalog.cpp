// CFunCatalog: reading and writing a function catalogue, its items and types, and the lists and
// type boxes filled from it.
#include "FunCatalog.h"

#include <controls/CComboBox.h>
#include <controls/CListCtrl.h>
#include <xml/XML_PARSER.h>

#include <cstdlib>

using folio::XML_PARSER;

namespace {

// The attributes of an item, as they are written.
const char* const kItemAttributes[] = {"ID", "Name", "Type", "Desc", "Funs"};

// The comparison ignores case as the reading does. Otherwise an attribute written "id" would be
// taken for an extra one and saved a second time beside "ID".
bool IsItemAttribute(const CString& name) {
  for (const char* known : kItemAttributes)
    if (name.CompareNoCase(known) == 0) return true;
  return false;
}

}  // namespace

CFunCatalog::~CFunCatalog() = default;

BOOL CFunCatalog::Load(CString path) {
  XML_PARSER xml;
  // Parsing comes before the first reset below, so a failed load leaves the members as they were.
  if (!xml.Load_XML_Document(path)) return FALSE;
  m_nMaxId = 0;
  m_arrTypes.RemoveAll();
  m_strPath = path;
  m_arrItems.RemoveAll();
  m_arrFile.clear();
  xml.Go_to_Root();
  for (bool more = xml.Go_to_Child("Item", 1); more; more = xml.Go_to_Forward("Item", 1)) {
    CFunItem item;
    item.m_strId = xml.GetAttributeValue("ID", CString(), 1);
    item.m_strName = xml.GetAttributeValue("Name", CString(), 1);
    // The default "*" is stored as the item's type and so joins the type list, while FillList
    // takes "*" to mean every item.
    item.m_strType = xml.GetAttributeValue("Type", CString("*"), 1);
    item.m_strDesc = xml.GetAttributeValue("Desc", CString(), 1);
    item.m_strFuns = xml.GetAttributeValue("Funs", CString(), 1);
    // Unlisted items count too, so that a new item never takes an id the viewer already runs.
    m_nMaxId = std::max(m_nMaxId, atoi(item.m_strId));
    FileElement element;
    // The clone keeps the whole element, and element.item stays at -1, the mark by which Save
    // tells it from a listed item.
    if (item.m_strFuns.IsEmpty() || item.m_strDesc.IsEmpty()) {
      element.kept = xml.CloneNode(-1);
    } else {
      for (int i = 0; i < xml.GetAttributeCount(); ++i) {
        CString name = xml.GetAttributeName(i);
        if (!IsItemAttribute(name))
          element.extra.emplace_back(name, xml.GetAttributeValue(name, CString(), 0));
      }
      // Save finds the item again by this index. Items are only appended or replaced in place
      // here; removing or reordering them in m_arrItems would attach elements to the wrong items.
      element.item = (int)m_arrItems.Add(item);
      AddType(item.m_strType);
    }
    m_arrFile.push_back(element);
  }
  return TRUE;
}

BOOL CFunCatalog::Save(const char* path) {
  XML_PARSER xml;
  xml.Reset_XML_Document();
  xml.Add_LastChildNode("Sundry");
  bool first = true;
  // The first element goes in as a child of the root and each later one after the node added
  // before it, which keeps the file's order. An empty catalogue gives just the root.
  for (const FileElement& element : m_arrFile) {
    if (element.item < 0) {
      if (!(first ? xml.AddLastChildNode(element.kept) : xml.AddNodeAfter(element.kept))) return FALSE;
    } else {
      if (!(first ? xml.Add_LastChildNode("Item") : xml.Add_NodeAfter("Item"))) return FALSE;
      const CFunItem& item = m_arrItems[element.item];
      // Paired by position with kItemAttributes, so both lists must keep the same order and
      // length.
      const CString* values[] = {&item.m_strId, &item.m_strName, &item.m_strType, &item.m_strDesc,
                                 &item.m_strFuns};
      for (int i = 0; i < 5; ++i) xml.Set_Attribute(kItemAttributes[i], *values[i]);
      for (const auto& attribute : element.extra) xml.Set_Attribute(attribute.first, attribute.second);
    }
    first = false;
  }
  return xml.Save_XML_Document(path ? CString(path) : m_strPath) ? TRUE : FALSE;
}

BOOL CFunCatalog::Upsert(CFunItem& item) {
  // The new id is also written into the caller's item: with m_nMaxId at 7 it comes back holding
  // "8".
  if (item.m_strId.IsEmpty()) {
    ++m_nMaxId;
    item.m_strId.Format("%d", m_nMaxId);
    FileElement element;
    element.item = (int)m_arrItems.Add(item);
    m_arrFile.push_back(element);
    AddType(item.m_strType);
    return TRUE;
  }
  for (INT_PTR i = 0; i < m_arrItems.GetSize(); ++i) {
    // Ids are compared as text, so "03" does not match "3" here, although FindById finds either
    // for 3.
    if (m_arrItems[i].m_strId != item.m_strId) continue;
    m_arrItems[i] = item;
    // The item's former type stays in the list even if no item has it any more; only Load empties
    // the list.
    AddType(item.m_strType);
    return TRUE;
  }
  return FALSE;
}

BOOL CFunCatalog::FindById(int id, CFunItem& out) {
  // atoi gives 0 for an empty or non-numeric id, so a search for 0 would hit items that have no
  // usable id.
  if (id == 0) return FALSE;
  for (INT_PTR i = 0; i < m_arrItems.GetSize(); ++i) {
    if (atoi(m_arrItems[i].m_strId) != id) continue;
    out = m_arrItems[i];
    return TRUE;
  }
  return FALSE;
}

int CFunCatalog::FillList(CString type, CListCtrl* list) {
  if (!list) return -1;
  list->DeleteAllItems();
  const bool all = type.IsEmpty() || type == "*";
  int rows = 0;
  for (INT_PTR i = 0; i < m_arrItems.GetSize(); ++i) {
    const CFunItem& item = m_arrItems[i];
    if (!all && item.m_strType != type) continue;
    // The texts go to the row that InsertItem returns, since a sorting list may place the item
    // elsewhere than at the index asked for. A failed insert is skipped and not counted.
    const int row = list->InsertItem(rows, item.m_strId);
    if (row < 0) continue;
    list->SetItemText(row, 1, item.m_strName);
    list->SetItemText(row, 2, item.m_strType);
    list->SetItemText(row, 3, item.m_strDesc);
    list->SetItemText(row, 4, item.m_strFuns);
    ++rows;
  }
  return rows;
}

int CFunCatalog::FillTypeCombo(CComboBox* combo) {
  if (!combo) return -1;
  combo->ResetContent();
  // FillList does not know this word as a wildcard; a caller has to pass "" or "*" when this entry
  // is chosen.
  combo->AddString("全部");
  for (INT_PTR i = 0; i < m_arrTypes.GetSize(); ++i) combo->AddString(m_arrTypes[i]);
  return combo->GetCount();
}

void CFunCatalog::AddType(CString type) {
  if (type.IsEmpty()) return;
  for (INT_PTR i = 0; i < m_arrTypes.GetSize(); ++i)
    if (m_arrTypes[i] == type) return;
  m_arrTypes.Add(type);
}
