// XmlDocument: one libxml2 document with the XML declaration it was loaded with, shared by the
// cursor that works on it and by the node handles made from it.
#pragma once

#include <memory>
#include <string>

struct _xmlDoc;
struct _xmlNode;

namespace xml {

// The declaration a loaded document began with, as written there.
struct XmlDeclaration {
  bool present = false;
  std::string version;
  std::string encoding;
  std::string standalone;
};

class XmlDocument {
 public:
  // A document without nodes and without a declaration.
  XmlDocument();
  ~XmlDocument();
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;

  // Parses a whole document, or gives null when it is not well-formed. Text from a caller is GBK
  // (UTF-8 when it starts with a byte order mark); a file is read in the encoding its byte order
  // mark or declaration names, UTF-8 by default, and as GBK when it is declared GBK/GB2312 or
  // declares UTF-8 (or nothing) but is not valid UTF-8. No network access, no DTD loading and no
  // external entities; white-space-only text outside xml:space="preserve" is dropped.
  static std::unique_ptr<XmlDocument> Parse(const std::string& bytes, bool fromFile);

  _xmlDoc* Doc() const { return m_doc; }
  _xmlNode* Root() const;
  const XmlDeclaration& Declaration() const { return m_decl; }

  // The whole document as UTF-8 text: the loaded declaration without its encoding, then each
  // top-level node followed by CR LF; empty for a document without nodes.
  std::string Xml() const;
  // The file form: the loaded declaration as it was, the same nodes, in the declared encoding;
  // written whole or not at all (base::WriteFileAtomically).
  bool Save(const char* path, std::string* error) const;

 private:
  _xmlDoc* m_doc;
  XmlDeclaration m_decl;
};

// A node placed nowhere, owned by the handles that refer to it; it keeps its document alive.
struct XmlNodeRef {
  std::shared_ptr<XmlDocument> doc;
  _xmlNode* node = nullptr;
  XmlNodeRef(std::shared_ptr<XmlDocument> d, _xmlNode* n) : doc(std::move(d)), node(n) {}
  ~XmlNodeRef();
  XmlNodeRef(const XmlNodeRef&) = delete;
  XmlNodeRef& operator=(const XmlNodeRef&) = delete;
};

// A node and its content as UTF-8 XML text (no declaration, no trailing line break).
std::string NodeXml(_xmlNode* node);

}  // namespace xml
