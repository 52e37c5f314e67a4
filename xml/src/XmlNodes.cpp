/*
 * Reads names, text and attributes out of libxml2 nodes as GBK strings, and removes blank text
 * from a freshly parsed tree. Text and attribute values both go through a TextCollector, which
 * gathers UTF-8 and expands internal entities within limits; conversion to GBK comes last, so
 * offsets and trimming work on UTF-8 bytes. Apart from IsTextNode and IsElement, the functions
 * that take a node expect it to be non-null.
 */
#include "XmlNodes.h"

#include "TextCodec.h"

#include <libxml/entities.h>
#include <libxml/tree.h>

#include <cstring>

namespace xml {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool AllBlank(const xmlChar* s) {
  if (!s) return true;
  for (; *s; ++s)
    if (!IsBlank((char)*s)) return false;
  return true;
}

const char* Chars(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

std::string QualifiedName(const xmlChar* name, xmlNsPtr ns) {
  std::string out;
  if (ns && ns->prefix) out = std::string(Chars(ns->prefix)) + ":";
  return out + Chars(name);
}

// Text that internal entities may add to one text: the parser keeps references unexpanded, so a
// few declarations could otherwise stand for gigabytes.
const size_t kMaxEntityText = 1 << 20;

// Collects the text of a subtree; `firstCdata`/`lastCdataEnd` mark where CDATA begins and ends so
// that trimming leaves it alone.
struct TextCollector {
  std::string text;
  size_t firstCdata = std::string::npos;
  size_t lastCdataEnd = 0;
  int entityDepth = 0;
  size_t entityText = 0;

  void Append(const xmlChar* content) {
    const char* s = Chars(content);
    if (entityDepth > 0) {
      const size_t n = strlen(s);
      // A piece that would pass the limit is dropped whole, not cut, so no character is split.
      // Text outside entities is not counted.
      if (entityText + n > kMaxEntityText) return;
      entityText += n;
    }
    text += s;
  }

  void Add(xmlNodePtr n) {
    switch (n->type) {
      case XML_TEXT_NODE:
        Append(n->content);
        break;
      case XML_CDATA_SECTION_NODE:
        // Set once, while lastCdataEnd moves with each section, so the two enclose everything from
        // the first CDATA to the last.
        if (firstCdata == std::string::npos) firstCdata = text.size();
        Append(n->content);
        lastCdataEnd = text.size();
        break;
      case XML_ENTITY_REF_NODE: {
        // Only entities declared inside the document: external ones are never read.
        xmlEntityPtr ent = xmlGetDocEntity(n->doc, n->name);
        // The depth limit ends entities that refer to themselves: AddTree calls Add again for each
        // nested reference.
        if (ent && ent->etype == XML_INTERNAL_GENERAL_ENTITY && entityDepth < 40 &&
            entityText < kMaxEntityText) {
          ++entityDepth;
          for (xmlNodePtr c = ent->children; c; c = c->next) AddTree(c);
          --entityDepth;
        }
        break;
      }
      default:
        break;
    }
  }

  // Depth first without recursion, so that deep trees built through the class are safe.
  void AddTree(xmlNodePtr top) {
    xmlNodePtr n = top;
    while (n) {
      Add(n);
      // Only elements are entered. An entity reference's child pointer leads to the entity's
      // declaration, from which the climb by parent would not come back to `top`.
      if (n->type == XML_ELEMENT_NODE && n->children) {
        n = n->children;
        continue;
      }
      while (n != top && !n->next) n = n->parent;
      // Back at `top` the walk ends without visiting its siblings; callers loop over those
      // themselves.
      if (n == top) break;
      n = n->next;
    }
  }

  // For " a " followed by CDATA " b " and a final " ", firstCdata is 3 and lastCdataEnd is 6, so
  // the result is "a  b ": the blanks inside the CDATA stay. Without CDATA the initial values npos
  // and 0 put no limit on trimming.
  std::string Trimmed() const {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && begin < firstCdata && IsBlank(text[begin])) ++begin;
    while (end > begin && end > lastCdataEnd && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
  }
};

}  // namespace

CString NodeName(xmlNodePtr node) {
  switch (node->type) {
    case XML_ELEMENT_NODE:
      return Utf8ToGbk(QualifiedName(node->name, node->ns));
    case XML_TEXT_NODE:
      return "#text";
    case XML_CDATA_SECTION_NODE:
      return "#cdata-section";
    case XML_COMMENT_NODE:
      return "#comment";
    case XML_DOCUMENT_NODE:
      return "#document";
    default:
      return Utf8ToGbk(node->name);
  }
}

bool IsTextNode(xmlNodePtr node) { return node && node->type == XML_TEXT_NODE; }
bool IsElement(xmlNodePtr node) { return node && node->type == XML_ELEMENT_NODE; }

CString NodeText(xmlNodePtr node) {
  switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_ENTITY_REF_NODE: {
      TextCollector collector;
      if (node->type == XML_ELEMENT_NODE) {
        for (xmlNodePtr c = node->children; c; c = c->next) collector.AddTree(c);
      } else {
        collector.Add(node);
      }
      // The call gives 1 only when the nearest xml:space up the tree says preserve; both "default"
      // and no setting at all lead to trimming.
      return Utf8ToGbk(xmlNodeGetSpacePreserve(node) == 1 ? collector.text : collector.Trimmed());
    }
    default:
      return Utf8ToGbk(node->content);
  }
}

void NodeAttributes(xmlNodePtr node, std::vector<CString>& names, std::vector<CString>& values) {
  names.clear();
  values.clear();
  if (node->type != XML_ELEMENT_NODE) return;
  // libxml2 keeps namespace declarations apart from the ordinary attributes, hence two loops. Each
  // pushes a name and a value together, so equal indexes belong together.
  for (xmlNsPtr ns = node->nsDef; ns; ns = ns->next) {
    names.push_back(ns->prefix ? Utf8ToGbk("xmlns:" + std::string(Chars(ns->prefix))) : CString("xmlns"));
    values.push_back(Utf8ToGbk(ns->href));
  }
  for (xmlAttrPtr a = node->properties; a; a = a->next) {
    names.push_back(Utf8ToGbk(QualifiedName(a->name, a->ns)));
    // A new collector for each attribute starts the entity limit afresh; the value is used
    // untrimmed.
    TextCollector value;
    for (xmlNodePtr c = a->children; c; c = c->next) value.Add(c);
    values.push_back(Utf8ToGbk(value.text));
  }
}

bool IsXmlName(const std::string& utf8) {
  return !utf8.empty() && xmlValidateName(reinterpret_cast<const xmlChar*>(utf8.c_str()), 0) == 0;
}

void StripBlankText(xmlDocPtr doc) {
  xmlNodePtr root = xmlDocGetRootElement(doc);
  xmlNodePtr n = root;
  while (n) {
    xmlNodePtr next = nullptr;
    if (n->type == XML_ELEMENT_NODE && n->children) {
      next = n->children;
    } else {
      xmlNodePtr up = n;
      while (up != root && !up->next) up = up->parent;
      // The successor is found before the node may be freed below. It stays valid because a text
      // node is never entered, so `next` lies outside it. Reaching the root on the climb ends the
      // walk.
      next = up == root ? nullptr : up->next;
    }
    if (n->type == XML_TEXT_NODE && AllBlank(n->content) && xmlNodeGetSpacePreserve(n->parent) != 1) {
      xmlUnlinkNode(n);
      xmlFreeNode(n);
    }
    n = next;
  }
}

}  // namespace xml
