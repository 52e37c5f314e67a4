// Fast keys (VqFastKey.xml: one binding per Ctrl/Alt/Shift combination and virtual key) and the
// function list (VqFunList.xml: numbered command texts that command 21 runs).
#include <frame/VqMainFrame.h>

#include <display/OpticFrame.h>

#include <ui/WindowApi.h>
#include <xml/XML_PARSER.h>

#include <cstdlib>

using lumen::XML_PARSER;

namespace {

// Testing the whole high byte keeps the toggle bit in the low byte out of the result: 0xFF80 and
// 0xFF81 count as held, 0x0001 does not.
bool Held(int vk) { return (USHORT(GetKeyState(vk)) >> 8) == 0xFF; }

// An absent attribute leaves value untouched, possibly still holding the previous attribute's
// text, so callers must test the result before using it.
bool ReadAttr(XML_PARSER& xml, const char* name, CString& value) {
  if (!xml.Is_Having_Attribute(name, 1)) return false;
  value = xml.Get_Attribute_Value();
  return true;
}

}  // namespace

// The result is the first index of m_fastKeys and stays within 0 to 7: Ctrl with Shift gives 1 | 4
// = 5.
int CVqMainFrame::GetKeyModifierFlag() {
  return (Held(VK_CONTROL) ? 1 : 0) | (Held(VK_MENU) ? 2 : 0) | (Held(VK_SHIFT) ? 4 : 0);
}

CVqMainFrame::CVqFastKey* CVqMainFrame::GetVqFastKey(unsigned key) {
  if (key >= 256) return nullptr;
  return GetVqFastKey(GetKeyModifierFlag(), key);
}

// The pointer leads into the live table, so writes through it take effect at once. Null means out
// of range, not unbound: a valid pair without a command still yields its entry.
CVqMainFrame::CVqFastKey* CVqMainFrame::GetVqFastKey(int flag, unsigned key) {
  if (flag < 0 || flag > 7 || key > 255) return nullptr;
  return &m_fastKeys[flag][key];
}

// A null path keeps the remembered one, and load 0 stops after storing the path. The table is not
// cleared first, so bindings that the file does not name stay as they were.
int CVqMainFrame::LoadFastKey(const char* path, int load) {
  if (path) m_strFastKeyPath = path;
  if (!load) return 0;
  XML_PARSER xml;
  if (!xml.Load_XML_Document(m_strFastKeyPath)) return 0;
  xml.Go_to_Root();
  int taken = 0;
  const int children = int(xml.GetChildNodeCount());
  for (bool more = xml.Go_to_Child("Item", 1); more; more = xml.Go_to_Forward("Item", 1)) {
    CString value;
    const int flag = ReadAttr(xml, "Flag", value) ? atoi(value) : 0;
    if (flag < 0 || flag > 7) continue;
    const int key = ReadAttr(xml, "Key", value) ? atoi(value) : 0;
    if (key < 0 || key > 255) continue;
    CVqFastKey& binding = m_fastKeys[flag][key];
    // A later Item for the same pair replaces the text even if it has no Funs, while the other
    // fields keep their earlier value when their attribute is absent.
    binding.strFuns.Empty();
    if (ReadAttr(xml, "Funs", value)) binding.strFuns = value;
    if (ReadAttr(xml, "FunID", value)) binding.nFunID = atoi(value);
    if (ReadAttr(xml, "FunParam", value)) binding.strFunParam = value;
    if (ReadAttr(xml, "FunSubID", value)) binding.nFunSubID = atoi(value);
    if (ReadAttr(xml, "FunSubParam", value)) binding.strFunSubParam = value;
    // State 0 is in step with the file and is passed over by SaveFastKey; 1 makes it rewrite an
    // existing Item, 2 makes it append one.
    binding.nState = 0;
    ++taken;
  }
  return children + taken;
}

int CVqMainFrame::SaveFastKey() {
  if (!m_bAllowSaveSetting) return 1;
  XML_PARSER xml;
  if (!xml.Load_XML_Document(m_strFastKeyPath)) {
    // Without a file a new binding would be lost at closing: start the file instead.
    bool pending = false;
    for (int flag = 0; flag < 8 && !pending; ++flag)
      for (int key = 0; key < 255 && !pending; ++key) pending = m_fastKeys[flag][key].nState == 2;
    // Entries in state 1 cannot start a file, because they need an existing Item to update.
    if (!pending) return 0;
    xml.Reset_XML_Document();
    xml.Add_LastChildNode("VqFastKey");
  }
  for (int flag = 0; flag < 8; ++flag)
    for (int key = 0; key < 255; ++key) {
      CVqFastKey& binding = m_fastKeys[flag][key];
      if (binding.nState == 1) {
        xml.Go_to_Root();
        bool updated = false;
        // The loop goes on after a match, so duplicate Items for one pair all receive the same
        // text.
        for (bool more = xml.Go_to_Child("Item", 1); more; more = xml.Go_to_Forward("Item", 1)) {
          if (xml.GetAttributeValue("Flag", 0, 1) != flag || xml.GetAttributeValue("Key", 0, 1) != key)
            continue;
          xml.Set_Attribute("Memo", binding.strMemo);
          xml.Set_Attribute("Funs", binding.strFuns);
          updated = true;
        }
        // Without a matching Item the state stays 1, and the next save looks for it again.
        if (updated) binding.nState = 0;
      } else if (binding.nState == 2) {
        // The cursor may still stand on an Item from an earlier pass; the new one has to hang
        // directly under the root.
        xml.Go_to_Root();
        xml.Add_LastChildNode("Item");
        xml.Set_Attribute("Flag", flag);
        xml.Set_Attribute("Key", key);
        xml.Set_Attribute("Memo", binding.strMemo);
        xml.Set_Attribute("Funs", binding.strFuns);
        binding.nState = 0;
      }
    }
  return xml.Save_XML_Document(m_strFastKeyPath) ? 1 : 0;
}

int CVqMainFrame::OnViewKeyDown(CParamViewOperation* op) {
  if (!op || !op->pFrame || !op->pView) return 0;
  CVqMainFrame* frame = FromWnd(op->pFrame->GetMainFrame());
  if (!frame) return 0;
  const UINT key = op->nChar;
  // Shift, Ctrl, Alt and the two Windows keys send key-downs of their own, which must neither run
  // a binding nor start a rebinding.
  if (key == 16 || key == 17 || key == 18 || key == 91 || key == 92) return 0;
  if (!Held(0x5B) && !Held(0x5C)) {
    CVqFastKey* binding = frame->GetVqFastKey(key);
    if (!binding) return 0;
    // Copies: the command may rebind keys or reload the table while it runs.
    const CString funs = binding->strFuns, param = binding->strFunParam, subParam = binding->strFunSubParam;
    const int id = binding->nFunID, subId = binding->nFunSubID;
    // The command text wins over nFunID, and nFunSubID runs only as a follow-up to a nonzero
    // nFunID.
    if (!funs.IsEmpty()) {
      frame->DoFuns(funs);
    } else if (id != 0) {
      DoToolBoxClick(id, param, frame);
      if (subId > 0) DoToolBoxClick(subId, subParam, frame);
    }
    return 1;
  }
  CString modifiers;
  if (Held(VK_CONTROL)) modifiers += "Ctrl+";
  if (Held(VK_MENU)) modifiers += "Alt+";
  if (Held(VK_SHIFT)) modifiers += "Shift+";
  const int flag = GetKeyModifierFlag();
  CString description, prompt;
  // Ctrl and K with a Windows key held give "Ctrl+K [Flag=1  Key=75]".
  description.Format("%s%c [Flag=%d  Key=%d]", modifiers.GetString(), char(key), flag, int(key));
  prompt = "设置快捷键功能 " + description;
  CVqFastKey* binding = frame->GetVqFastKey(flag, key);
  if (!binding) return 1;
  int chosen = 0;
  // joins: ChooseSundryFunction (a CVqButtonInfo with prompt, binding->strFuns) sets chosen to the function
  // list item picked, 0 when cancelled
  if (chosen <= 0) return 1;
  binding->strFuns.Format("21,%d", chosen);
  // An entry already in state 2 stays there, since it has no Item yet that an update could find.
  if (binding->nState == -1) {
    binding->nState = 2;
    binding->strMemo = modifiers;
  } else if (binding->nState == 0) {
    binding->nState = 1;
  }
  frame->SaveFastKey();
  frame->LoadFunList();
  return 1;
}

int CVqMainFrame::LoadFunList() {
  m_arrFunList.RemoveAll();
  XML_PARSER xml;
  if (!xml.Load_XML_Document(m_strFunListPath)) return 0;
  xml.Go_to_Root();
  const int size = int(xml.GetChildNodeCount());
  if (size <= 0) return 0;
  m_arrFunList.SetSize(size);
  for (bool more = xml.Go_to_Child("Item", 1); more; more = xml.Go_to_Forward("Item", 1)) {
    const int id = xml.GetAttributeValue("ID", 0, 1);
    CString funs = xml.GetAttributeValue("Funs", CString(), 1);
    // The ID fixes the slot, not the order in the file. With three nodes numbered 1, 2 and 7 the
    // size is 3, so 7 is dropped and the third slot stays empty.
    if (id > 0 && id <= size && !funs.IsEmpty()) m_arrFunList[id - 1] = funs;
  }
  return size;
}

CString CVqMainFrame::GetFunListItem(int n) const {
  return n >= 1 && n <= m_arrFunList.GetSize() ? m_arrFunList[n - 1] : CString();
}

int CVqMainFrame::DoCommomCmd(CString p, CWnd*, CWnd* frameWnd) {
  CVqMainFrame* frame = FromWnd(frameWnd);
  // A list text can lead back here, even to its own number; the flag on the frame ends such a
  // recursion at the second entry.
  if (!frame || frame->m_bFunListBusy) return 0;
  frame->m_bFunListBusy = 1;
  CString text = frame->GetFunListItem(atoi(p));
  if (!text.IsEmpty()) frame->DoFuns(text);
  frame->m_bFunListBusy = 0;
  return 0;
}
