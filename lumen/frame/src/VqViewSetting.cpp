// The view settings store and its XML form (root VqViewSetting, Init/Item/Sub, DisplayFormat/Item/W).
#include <frame/VqViewSetting.h>

#include <xml/XML_PARSER.h>

#include <cstdlib>

using lumen::XML_PARSER;

// The presets are copied into this item's own array, so later edits to one item do not show in the
// other.
void CVqViewSetting::stDisplayFormat::CopyFrom(const stDisplayFormat& other) {
  strModality = other.strModality;
  strDisplayFormat = other.strDisplayFormat;
  nViewMode = other.nViewMode;
  arrWL.Copy(other.arrWL);
  strFuns = other.strFuns;
}

// Valid ids run from 0 to idCount - 1 and valid slots from 0 to subCount - 1. Both limits stay
// fixed for the life of the store.
CVqViewSetting::CVqViewSetting(int idCount, int subCount) : m_nSubCount(subCount), m_init(size_t(idCount)) {}

CVqViewSetting::~CVqViewSetting() = default;

// A negative sub addresses the id's own value, any other a slot below it. An id or slot out of
// range stores nothing and gives 0.
int CVqViewSetting::SetInit(int id, int sub, CString value) {
  if (id < 0 || id >= int(m_init.size()) || sub >= m_nSubCount) return 0;
  InitEntry& entry = m_init[size_t(id)];
  if (sub < 0) {
    entry.value = value;
    return 1;
  }
  // The first write to a slot creates all slots at once, so any index that passed the range test
  // above is valid.
  if (!entry.subs) entry.subs = std::make_unique<std::vector<CString>>(size_t(m_nSubCount));
  (*entry.subs)[size_t(sub)] = value;
  return 1;
}

// When the result is 0, out is left as the caller passed it.
int CVqViewSetting::GetInit(int id, int sub, CString& out) const {
  if (id < 0 || id >= int(m_init.size()) || sub >= m_nSubCount) return 0;
  const InitEntry& entry = m_init[size_t(id)];
  if (sub < 0) {
    out = entry.value;
    return 1;
  }
  // This fails only while no slot of the id was ever written. After that an unwritten slot
  // succeeds with an empty text.
  if (!entry.subs) return 0;
  out = (*entry.subs)[size_t(sub)];
  return 1;
}

// Mode 0 wants an exact match, mode 1 falls back to the "*" item, and mode 2 stores a copy of "*"
// under the modality. With items "*" and "CT", asking for "MR" gives null, the "*" item or a new
// "MR" item in turn. The store owns the result; items are held by pointer, so adding more does not
// move it.
CVqViewSetting::stDisplayFormat* CVqViewSetting::FindDisplayFormat(CString modality, int mode) {
  modality.Trim();
  if (modality.IsEmpty()) modality = "*";
  stDisplayFormat* star = nullptr;
  for (auto& item : m_items) {
    if (item->strModality == modality) return item.get();
    if (item->strModality == "*") star = item.get();
  }
  if (mode == 1) return star;
  if (mode == 2 && star) {
    stDisplayFormat copy;
    copy.CopyFrom(*star);
    copy.strModality = modality;
    // This gives null when the "*" item has no layout, so callers in mode 2 must test the result
    // too.
    return AddDisplayFormat(copy);
  }
  return nullptr;
}

// There is one item for each modality: a known one is overwritten whole, presets and function text
// included, and a new one is appended.
CVqViewSetting::stDisplayFormat* CVqViewSetting::AddDisplayFormat(const stDisplayFormat& given) {
  CString modality = given.strModality;
  modality.Trim();
  if (modality.IsEmpty() || given.strDisplayFormat.IsEmpty()) return nullptr;
  for (auto& item : m_items)
    if (item->strModality == modality) {
      item->CopyFrom(given);
      // CopyFrom brought the modality as given, perhaps with blanks around it. Lookups compare
      // exactly, so the trimmed form must be put back.
      item->strModality = modality;
      return item.get();
    }
  m_items.push_back(std::make_unique<stDisplayFormat>());
  m_items.back()->CopyFrom(given);
  m_items.back()->strModality = modality;
  return m_items.back().get();
}

namespace {

// Get_Attribute_Value takes no name and reads the attribute just looked up, so the two calls must
// stay together. A missing attribute leaves value unchanged.
bool HasAttr(XML_PARSER& xml, const char* name, int noCase, CString& value) {
  if (!xml.Is_Having_Attribute(name, noCase)) return false;
  value = xml.Get_Attribute_Value();
  return true;
}

}  // namespace

// The remembered text is used if it starts with "<" and parses, otherwise the file is read. What
// is found is merged into the store: settings absent from the XML keep their values. If neither
// source loads, the store is untouched.
int CVqViewSetting::Load(CString cached, CString path) {
  XML_PARSER xml;
  bool loaded = !cached.IsEmpty() && cached[0] == '<' && xml.Load_XML(cached);
  if (!loaded) loaded = xml.Load_XML_Document(path);
  if (!loaded) return 0;

  xml.Go_to_Root();
  if (xml.Go_to_Child("Init", 0)) {
    for (bool more = xml.Go_to_Child("Item", 0); more; more = xml.Go_to_Forward("Item", 0)) {
      CString id, value;
      bool hasId = HasAttr(xml, "ID", 0, id) && !id.IsEmpty();
      if (hasId && HasAttr(xml, "Value", 0, value) && !value.IsEmpty()) SetInit(atoi(id), -1, value);
      if (!hasId) continue;
      for (bool sub = xml.Go_to_Child("Sub", 0); sub; sub = xml.Go_to_Forward("Sub", 0)) {
        CString subId, subValue;
        if (HasAttr(xml, "ID", 0, subId) && !subId.IsEmpty() && HasAttr(xml, "Value", 0, subValue) &&
            !subValue.IsEmpty())
          SetInit(atoi(id), atoi(subId), subValue);
      }
      // If there were slots, the cursor now stands on a Sub. It must return to the Item, or the
      // outer step forward would search among the slots and miss the remaining items.
      if (xml.Get_CurrentName() == "Sub") xml.Go_to_Parent("Item", 0);
    }
    xml.Go_to_Root();
  }
  if (xml.Go_to_Child("DisplayFormat", 0)) {
    for (bool more = xml.Go_to_Child("Item", 0); more; more = xml.Go_to_Forward("Item", 0)) {
      CString modality;
      HasAttr(xml, "M", 1, modality);
      stDisplayFormat* item = FindDisplayFormat(modality, 0);
      std::unique_ptr<stDisplayFormat> fresh;
      // A blank modality would have found the "*" item above. It gets a temporary item instead, so
      // it cannot overwrite the shared one.
      if (!item || modality.Trim().IsEmpty()) {
        fresh = std::make_unique<stDisplayFormat>();
        item = fresh.get();
      }
      CString value;
      // Trimmed as it is looked up, so that a blank one counts as empty and the item stays found.
      if (HasAttr(xml, "M", 1, value)) item->strModality = value.Trim();
      if (HasAttr(xml, "D", 1, value)) item->strDisplayFormat = value;
      if (HasAttr(xml, "Funs", 1, value)) item->strFuns = value;
      if (HasAttr(xml, "V", 1, value)) item->nViewMode = atoi(value);
      for (bool w = xml.Go_to_Child("W", 1); w; w = xml.Go_to_Forward("W", 0)) {
        CString preset = xml.Get_TextValue();
        // The comma needs text before it: "Lung 1500,-600" is taken and ",5" is skipped.
        if (preset.Find(',') < 1) continue;
        bool known = false;
        // Comparing with the presets already held keeps a repeated load from doubling the list.
        for (INT_PTR i = 0; i < item->arrWL.GetSize() && !known; ++i) known = item->arrWL[i] == preset;
        if (!known) item->arrWL.Add(preset);
      }
      if (xml.Get_CurrentName().CompareNoCase("W") == 0) xml.Go_to_Parent("Item", 1);
      // A new item is kept only with both a modality and a layout, the same condition as in
      // AddDisplayFormat. Otherwise it is freed at the end of this pass.
      if (fresh && !fresh->strModality.IsEmpty() && !fresh->strDisplayFormat.IsEmpty())
        m_items.push_back(std::move(fresh));
    }
  }
  return 1;
}

// The whole document is rebuilt from the store. The text is handed back even when the file cannot
// be written, so a later Load given that text sees the newest values.
int CVqViewSetting::Save(CString& text, CString path) {
  XML_PARSER xml;
  xml.Reset_XML_Document();
  xml.Add_LastChildNode("VqViewSetting");
  if (!m_init.empty()) {
    xml.Go_to_Root();
    xml.Add_LastChildNode("Init");
    for (size_t id = 0; id < m_init.size(); ++id) {
      const InitEntry& e = m_init[id];
      // An id with slots but no value of its own still gets an Item, because the slots need a
      // parent.
      if (e.value.IsEmpty() && !e.subs) continue;
      // Adding a node moves the cursor onto it, so each pass finds its way back to Init from the
      // root.
      xml.Go_to_Root();
      xml.Go_to_Child("Init", 0);
      xml.Add_LastChildNode("Item");
      xml.Set_Attribute("ID", int(id));
      xml.Set_Attribute("Value", e.value);
      if (!e.subs) continue;
      for (size_t sub = 0; sub < e.subs->size(); ++sub) {
        // Blank slots are left out. The ID attribute carries the slot number, so the others return
        // to their places on loading.
        if ((*e.subs)[sub].IsEmpty()) continue;
        xml.Add_LastChildNode("Sub");
        xml.Set_Attribute("ID", int(sub));
        xml.Set_Attribute("Value", (*e.subs)[sub]);
        // Without this step the next Sub would be nested inside this one.
        xml.Go_to_Parent("Item", 0);
      }
    }
  }
  if (!m_items.empty()) {
    xml.Go_to_Root();
    xml.Add_LastChildNode("DisplayFormat");
    for (auto& item : m_items) {
      xml.Go_to_Root();
      xml.Go_to_Child("DisplayFormat", 0);
      xml.Add_LastChildNode("Item");
      xml.Set_Attribute("M", item->strModality);
      xml.Set_Attribute("D", item->strDisplayFormat);
      xml.Set_Attribute("V", item->nViewMode);
      xml.Set_Attribute("Funs", item->strFuns);
      for (INT_PTR i = 0; i < item->arrWL.GetSize(); ++i) {
        xml.Add_LastChildNode("W");
        xml.Set_Text(item->arrWL[i]);
        xml.Go_to_Parent("Item", 0);
      }
    }
  }
  text = xml.Get_XML();
  // A failed write is reported, so the caller keeps its changed flag and tries again later.
  return xml.Save_XML_Document(path) ? 1 : 0;
}
