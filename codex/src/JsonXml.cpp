// Exports: JSON to the "Json"/"I" XML form and back.
#include "Export.h"
#include "ResultText.h"

#include <base/CodePage.h>

#include <codex/Codex.h>

#include <json/json.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace {

struct XmlDocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDocPtr = std::unique_ptr<xmlDoc, XmlDocFree>;

const xmlChar* X(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

bool IsElementNamed(const xmlNode* node, const char* name) {
  return node && node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, X(name)) == 0;
}

const xmlNode* FirstChildElement(const xmlNode* node) {
  for (const xmlNode* c = node->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE) return c;
  return nullptr;
}

// A member name as an element name: empty gives "NullName"; a name that cannot be an element
// name fails the conversion rather than writing broken markup.
bool ElementName(const std::string& member, std::string& name) {
  name = member.empty() ? "NullName" : member;
  return xmlValidateName(X(name.c_str()), 0) == 0;
}

// The member names of an object in ascending byte order of their ANSI code page form, the
// order in which the callers' texts sort.
std::vector<std::string> MembersInCodePageOrder(const Json::Value& object) {
  std::vector<std::pair<std::string, std::string>> keyed;
  for (const std::string& member : object.getMemberNames())
    keyed.emplace_back(base::Utf8ToAnsi(member).GetString(), member);
  std::sort(keyed.begin(), keyed.end());
  std::vector<std::string> names;
  for (auto& entry : keyed) names.push_back(std::move(entry.second));
  return names;
}

// Converts `value` into `element`; false for a plain value, which has no element form.
bool ConvertValue(const Json::Value& value, xmlNode* element) {
  if (value.isArray()) {
    for (Json::ArrayIndex i = 0; i < value.size(); ++i) {
      xmlNode* item = xmlNewChild(element, nullptr, X("I"), nullptr);
      ConvertValue(value[i], item);
    }
    return true;
  }
  if (!value.isObject() && !value.isNull()) return false;
  if (value.isNull()) return true;
  for (const std::string& member : MembersInCodePageOrder(value)) {
    std::string name;
    if (!ElementName(member, name)) throw std::runtime_error("member name is not an element name");
    xmlNode* child = xmlNewChild(element, nullptr, X(name.c_str()), nullptr);
    const Json::Value& v = value[member];
    if (v.isArray())
      ConvertValue(v, child);
    else if (v.isObject() || v.isNull())
      continue;
    else if (v.isBool())
      xmlNodeAddContent(child, X(v.asBool() ? "true" : "false"));
    else
      xmlNodeAddContent(child, X(v.asString().c_str()));
  }
  return true;
}

// A text with bytes outside ASCII is in the ANSI code page, which readers take for UTF-8
// unless the declaration names it.
std::string DeclareCodePage(std::string xml) {
  static const char kVersion[] = "<?xml version=\"1.0\"";
  bool ascii = std::all_of(xml.begin(), xml.end(), [](char c) { return uint8_t(c) < 0x80; });
  if (!ascii && xml.compare(0, sizeof(kVersion) - 1, kVersion) == 0)
    xml.insert(sizeof(kVersion) - 1, " encoding=\"GBK\"");
  return xml;
}

// True when the text says it is UTF-8, by its byte order mark or its declaration.
bool DeclaresUtf8(const char* xml) {
  if (strncmp(xml, "\xEF\xBB\xBF", 3) == 0) return true;
  if (strncmp(xml, "<?xml", 5) != 0) return false;
  const char* end = strstr(xml, "?>");
  std::string declaration(xml, end ? size_t(end - xml) : strlen(xml));
  for (char& c : declaration) c = char(tolower(uint8_t(c)));
  size_t at = declaration.find("encoding");
  if (at == std::string::npos) return false;
  size_t quote = declaration.find_first_of("\"'", at);
  return quote != std::string::npos && declaration.compare(quote + 1, 5, "utf-8") == 0 &&
         quote + 6 < declaration.size() && declaration[quote + 6] == declaration[quote];
}

std::string JsonToXmlText(const char* json) {
  // The libraries work in UTF-8; the callers' texts are in the ANSI code page.
  std::string utf8 = base::AnsiToUtf8(json);
  Json::Value root;
  Json::CharReaderBuilder builder;
  builder["allowComments"] = true;
  std::istringstream in(utf8);
  std::string errors;
  if (!Json::parseFromStream(builder, in, &root, &errors)) return std::string();
  XmlDocPtr doc(xmlNewDoc(X("1.0")));
  doc->standalone = 1;
  xmlNode* top = xmlNewDocNode(doc.get(), nullptr, X("Json"), nullptr);
  xmlDocSetRootElement(doc.get(), top);
  if (!ConvertValue(root, top)) return std::string();
  xmlChar* text = nullptr;
  int size = 0;
  xmlDocDumpMemory(doc.get(), &text, &size);
  std::string xml(reinterpret_cast<const char*>(text), size_t(size));
  xmlFree(text);
  return DeclareCodePage(base::Utf8ToAnsi(xml).GetString());
}

std::string TextContent(const xmlNode* node) {
  xmlChar* content = xmlNodeGetContent(node);
  std::string text = content ? reinterpret_cast<const char*>(content) : "";
  xmlFree(content);
  return text;
}

Json::Value ElementToValue(const xmlNode* element) {
  const xmlNode* first = FirstChildElement(element);
  if (!first) return Json::Value();
  if (IsElementNamed(first, "I")) {
    Json::Value array(Json::arrayValue);
    for (const xmlNode* c = first; c; c = c->next)
      if (IsElementNamed(c, "I")) array.append(ElementToValue(c));
    return array;
  }
  Json::Value object(Json::objectValue);
  for (const xmlNode* c = first; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE) object[reinterpret_cast<const char*>(c->name)] = TextContent(c);
  return object;
}

std::string XmlToJsonText(const char* xml) {
  // The text is in the ANSI code page unless it says it is UTF-8 (any other declaration
  // means the code page too, as on the callers' platform); no network, no entity expansion.
  XmlDocPtr doc(xmlReadMemory(xml, int(strlen(xml)), nullptr, DeclaresUtf8(xml) ? "UTF-8" : "CP936",
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (!doc) return std::string();
  const xmlNode* cursor = xmlDocGetRootElement(doc.get());
  if (!cursor) return std::string();
  for (const xmlNode* c = cursor->children; c; c = c->next)
    if (IsElementNamed(c, "Json")) {
      cursor = c;
      break;
    }
  if (!IsElementNamed(cursor, "Json")) return std::string();
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  std::string json = Json::writeString(builder, ElementToValue(cursor)) + "\n";
  return base::Utf8ToAnsi(json).GetString();
}

void IgnoreXmlMessage(void*, const char*, ...) {}
void IgnoreXmlError(void*, xmlErrorPtr) {}

// The exports show no messages: what the parser and writer would print on stderr is dropped
// while a conversion runs on this thread (the handlers are the thread's own), and the
// process's handlers come back afterwards.
class QuietXmlErrors {
 public:
  QuietXmlErrors()
      : m_generic(xmlGenericError),
        m_genericContext(xmlGenericErrorContext),
        m_structured(xmlStructuredError),
        m_structuredContext(xmlStructuredErrorContext) {
    xmlSetGenericErrorFunc(nullptr, IgnoreXmlMessage);
    xmlSetStructuredErrorFunc(nullptr, IgnoreXmlError);
  }
  ~QuietXmlErrors() {
    xmlSetGenericErrorFunc(m_genericContext, m_generic);
    xmlSetStructuredErrorFunc(m_structuredContext, m_structured);
  }
  QuietXmlErrors(const QuietXmlErrors&) = delete;
  QuietXmlErrors& operator=(const QuietXmlErrors&) = delete;

 private:
  xmlGenericErrorFunc m_generic;
  void* m_genericContext;
  xmlStructuredErrorFunc m_structured;
  void* m_structuredContext;
};

// Runs a conversion behind the export's rule: nothing for an empty input, and a failure
// (whatever the libraries raise included) leaves an empty text in out.
int Convert(const char* in, char* out, std::string (*conversion)(const char*)) {
  if (!in || !*in) return 0;
  // The parser's globals are set up once, before conversions on several threads use them.
  static std::once_flag parserReady;
  std::call_once(parserReady, [] { xmlInitParser(); });
  std::string text;
  QuietXmlErrors quiet;
  try {
    text = conversion(in);
  } catch (...) {
    text.clear();
  }
  if (text.empty() && out) out[0] = '\0';
  return PutResultText(text, out);
}

}  // namespace

extern "C" {

CODEX_EXPORT int JsonToXml(const char* json, char* out) { return Convert(json, out, JsonToXmlText); }

CODEX_EXPORT int XmlToJson(const char* xml, char* out) { return Convert(xml, out, XmlToJsonText); }

}  // extern "C"

static_assert(std::is_same_v<decltype(&JsonToXml), CODEX_JsonToXml>);
static_assert(std::is_same_v<decltype(&XmlToJson), CODEX_XmlToJson>);
