// IXMLDOMNodePtr: a reference-counted handle to an element that is placed in no document tree,
// as XML_PARSER::CloneNode and XML_PARSER::XMLToNode hand them out. The handle keeps the document
// the element was made in alive for as long as any copy of the handle exists; copies share the
// element. A default-constructed handle holds nothing.
#pragma once

#include <cstddef>
#include <memory>

namespace xml {
class CXmlCursor;
struct XmlNodeRef;
}  // namespace xml

class IXMLDOMNodePtr {
 public:
  IXMLDOMNodePtr() = default;
  IXMLDOMNodePtr(std::nullptr_t) {}

  explicit operator bool() const { return m_ref != nullptr; }
  bool operator!() const { return m_ref == nullptr; }
  bool operator==(std::nullptr_t) const { return m_ref == nullptr; }
  bool operator!=(std::nullptr_t) const { return m_ref != nullptr; }
  void Release() { m_ref.reset(); }

 private:
  friend class xml::CXmlCursor;
  explicit IXMLDOMNodePtr(std::shared_ptr<xml::XmlNodeRef> ref) : m_ref(std::move(ref)) {}
  std::shared_ptr<xml::XmlNodeRef> m_ref;
};
