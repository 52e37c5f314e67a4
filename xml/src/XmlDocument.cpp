#include "XmlDocument.h"

#include "TextCodec.h"
#include "XmlNodes.h"

#include <base/AtomicFile.h>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <cctype>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>

namespace xml {
namespace {

const char kUtf8Bom[] = "\xEF\xBB\xBF";

void InitLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Lower(std::string s) {
  for (char& c : s) c = (char)std::tolower((unsigned char)c);
  return s;
}

// Reads the pseudo-attributes of an XML declaration at the very start of `text`.
XmlDeclaration ScanDeclaration(std::string_view text) {
  XmlDeclaration decl;
  if (text.compare(0, 5, "<?xml") != 0 || text.size() < 6 || !IsBlank(text[5])) return decl;
  const size_t end = text.find("?>");
  if (end == std::string::npos) return decl;
  decl.present = true;
  size_t i = 5;
  while (i < end) {
    while (i < end && IsBlank(text[i])) ++i;
    const size_t nameStart = i;
    while (i < end && text[i] != '=' && !IsBlank(text[i])) ++i;
    const std::string_view name = text.substr(nameStart, i - nameStart);
    while (i < end && (IsBlank(text[i]) || text[i] == '=')) ++i;
    if (i >= end || (text[i] != '"' && text[i] != '\'')) break;
    const char quote = text[i++];
    const size_t valueEnd = text.find(quote, i);
    if (valueEnd == std::string::npos || valueEnd > end) break;
    const std::string value(text.substr(i, valueEnd - i));
    i = valueEnd + 1;
    if (name == "version")
      decl.version = value;
    else if (name == "encoding")
      decl.encoding = value;
    else if (name == "standalone")
      decl.standalone = value;
  }
  return decl;
}

// The characters of a UTF-16 text that fall in ASCII, enough to read its declaration.
std::string AsciiOfUtf16(const std::string& bytes, bool littleEndian) {
  std::string out;
  for (size_t i = 2; i + 1 < bytes.size() && out.size() < 200; i += 2)
    out.push_back(littleEndian ? bytes[i] : bytes[i + 1]);
  return out;
}

bool IsGbkName(const std::string& encoding) {
  static const char* const names[] = {"gb2312", "gbk",        "cp936",  "ms936",   "windows-936",
                                      "x-gbk",  "gb_2312-80", "euc-cn", "x-euc-cn"};
  const std::string e = Lower(encoding);
  for (const char* n : names)
    if (e == n) return true;
  return false;
}

bool IsUtf16Name(const std::string& encoding) {
  const std::string e = Lower(encoding);
  return e.compare(0, 6, "utf-16") == 0 || e.compare(0, 5, "ucs-2") == 0 || e == "unicode";
}

// Never fetch anything from outside the document.
xmlParserInputPtr RefuseEntity(void*, const xmlChar*, const xmlChar*) { return nullptr; }
void IgnoreExternalSubset(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}

// Parses `bytes` as UTF-8 whatever the document declares, or in the encoding the document names.
enum class Input { Utf8, AsDeclared };

xmlDocPtr ParseBytes(const char* bytes, size_t size, Input input) {
  if (size > (size_t)INT_MAX) return nullptr;
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (!ctxt) return nullptr;
  ctxt->sax->resolveEntity = RefuseEntity;
  ctxt->sax->externalSubset = IgnoreExternalSubset;
  int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  // UTF-8 is the parser's own encoding: ignoring the declaration spares a conversion pass.
  if (input == Input::Utf8) options |= XML_PARSE_IGNORE_ENC;
  xmlDocPtr doc = xmlCtxtReadMemory(ctxt, bytes, (int)size, nullptr, nullptr, options);
  // Undeclared namespace prefixes make a document the DOM refuses.
  if (doc && (!ctxt->wellFormed || !ctxt->nsWellFormed)) {
    xmlFreeDoc(doc);
    doc = nullptr;
  }
  xmlFreeParserCtxt(ctxt);
  return doc;
}

xmlDocPtr ParseBytes(const std::string& bytes, Input input) {
  return ParseBytes(bytes.data(), bytes.size(), input);
}

int AppendToString(void* context, const char* bytes, int length) {
  static_cast<std::string*>(context)->append(bytes, (size_t)length);
  return length;
}

// Serialises one node with libxml2 in the given output encoding.
std::string SaveTree(xmlNodePtr node, const char* encoding, bool* ok) {
  std::string out;
  xmlSaveCtxtPtr save =
      xmlSaveToIO(AppendToString, nullptr, &out, encoding, XML_SAVE_NO_DECL | XML_SAVE_AS_XML);
  if (!save) {
    if (ok) *ok = false;
    return out;
  }
  xmlSaveTree(save, node);
  xmlSaveClose(save);
  return out;
}

// The tree holds UTF-8. Without saying so, libxml2 writes every other character of an attribute
// value as a character reference whatever the output encoding.
void MarkUtf8(xmlDocPtr doc) {
  if (!doc) return;
  if (doc->encoding) xmlFree(const_cast<xmlChar*>(doc->encoding));
  doc->encoding = xmlStrdup(BAD_CAST "UTF-8");
}

std::string DeclarationText(const XmlDeclaration& decl, const std::string& encoding) {
  std::string text = "<?xml version=\"" + (decl.version.empty() ? std::string("1.0") : decl.version) + "\"";
  if (!encoding.empty()) text += " encoding=\"" + encoding + "\"";
  if (!decl.standalone.empty()) text += " standalone=\"" + decl.standalone + "\"";
  return text + "?>\r\n";
}

}  // namespace

XmlDocument::XmlDocument() {
  InitLibrary();
  m_doc = xmlNewDoc(BAD_CAST "1.0");
  MarkUtf8(m_doc);
}

XmlDocument::~XmlDocument() {
  if (m_doc) xmlFreeDoc(m_doc);
}

std::unique_ptr<XmlDocument> XmlDocument::Parse(const std::string& bytes, bool fromFile) {
  InitLibrary();
  const bool utf8Bom = bytes.compare(0, 3, kUtf8Bom) == 0;
  const bool utf16Le = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
  const bool utf16Be = bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF';
  const size_t skip = utf8Bom ? 3 : 0;
  const char* const text = bytes.data() + skip;
  const size_t size = bytes.size() - skip;

  XmlDeclaration decl = (utf16Le || utf16Be) ? ScanDeclaration(AsciiOfUtf16(bytes, utf16Le))
                                             : ScanDeclaration(std::string_view(text, size));
  xmlDocPtr doc = nullptr;
  if (utf16Le || utf16Be) {
    doc = ParseBytes(bytes, Input::AsDeclared);
  } else if (utf8Bom) {
    doc = ParseBytes(text, size, Input::Utf8);
  } else if (!fromFile || IsGbkName(decl.encoding)) {
    doc = ParseBytes(GbkToUtf8(text, size), Input::Utf8);
  } else if (decl.encoding.empty() || Lower(decl.encoding) == "utf-8") {
    // The parser refuses bytes that are not UTF-8 itself, so the text is checked only when
    // the parse failed: a file that is not UTF-8 is read as GBK.
    doc = ParseBytes(text, size, Input::Utf8);
    if (!doc && !IsUtf8(std::string(text, size))) doc = ParseBytes(GbkToUtf8(text, size), Input::Utf8);
  } else {
    doc = ParseBytes(text, size, Input::AsDeclared);
  }
  if (!doc) return nullptr;

  auto result = std::make_unique<XmlDocument>();
  xmlFreeDoc(result->m_doc);
  result->m_doc = doc;
  result->m_decl = decl;
  MarkUtf8(doc);
  StripBlankText(doc);
  return result;
}

xmlNodePtr XmlDocument::Root() const { return m_doc ? xmlDocGetRootElement(m_doc) : nullptr; }

std::string XmlDocument::Xml() const {
  std::string out;
  if (!m_doc || !m_doc->children) return out;
  if (m_decl.present) out = DeclarationText(m_decl, std::string());
  for (xmlNodePtr n = m_doc->children; n; n = n->next) out += NodeXml(n) + "\r\n";
  return out;
}

bool XmlDocument::Save(const char* path, std::string* error) const {
  // Documents declared as UTF-16 are written whole in UTF-8 first and converted at the end.
  const bool utf16 = IsUtf16Name(m_decl.encoding);
  std::string encoding = m_decl.encoding;
  if (encoding.empty() || utf16)
    encoding = "UTF-8";
  else if (IsGbkName(encoding))
    encoding = "CP936";

  std::string out;
  if (m_decl.present) out = DeclarationText(m_decl, m_decl.encoding);
  bool ok = true;
  if (m_doc)
    for (xmlNodePtr n = m_doc->children; n; n = n->next) out += SaveTree(n, encoding.c_str(), &ok) + "\r\n";
  if (!ok) {
    *error = "The encoding \"" + m_decl.encoding + "\" cannot be written.";
    return false;
  }
  if (utf16) out = Utf8ToUtf16File(out);

  // Whole or not at all: a failed write (a full disk) leaves the old file as it was.
  return base::WriteFileAtomically(path, out, error);
}

XmlNodeRef::~XmlNodeRef() {
  if (node) xmlFreeNode(node);
}

std::string NodeXml(xmlNodePtr node) { return SaveTree(node, "UTF-8", nullptr); }

}  // namespace xml
