// Fuzz target: XML_PARSER loading outside text, both builds, then walking and serialising it.
#include <xml/XML_PARSER.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Visits every node below the cursor, reading what a caller reads.
template <class Parser>
void Walk(Parser& xml, int depth) {
  if (depth > 64 || !xml.Go_to_Child(nullptr, 0)) return;
  int siblings = 0;
  do {
    xml.Get_CurrentName();
    xml.Get_TextValue();
    for (int i = 0; i < xml.GetAttributeCount() && i < 16; ++i) xml.GetAttributeName(i);
    if (!xml.Is_TextNode()) Walk(xml, depth + 1);
  } while (++siblings < 256 && xml.Go_to_Forward(nullptr, 0));
  xml.Go_to_Parent(nullptr, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  {
    folio::XML_PARSER xml;
    if (xml.Load_XML(text.c_str())) {
      Walk(xml, 0);
      xml.Get_XML();
      xml.Go_to_Root();
      xml.Get_Node_XML();
    }
  }
  {
    lumen::XML_PARSER xml;
    if (xml.Load_XML(text.c_str())) {
      xml.Go_to_Root();
      xml.Get_TextValue();
      xml.GetChildNodeCount();
      xml.Get_XML();
    }
  }
  return 0;
}
