// CXmlCursor: the one implementation behind both builds of XML_PARSER. Callers use
// lumen::XML_PARSER or folio::XML_PARSER (<xml/XML_PARSER.h>); this class is their common base,
// holds the members both builds have and cannot be made on its own.
#pragma once

#include <base/CString.h>
#include <base/Collections.h>
#include <base/WinTypes.h>
#include <xml/IXMLDOMNodePtr.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

struct _xmlNode;

// One pair of the caller's key/value list for key substitution ("{Key}" stands for Value).
struct XmlKeyValue {
  CString Key;
  CString Value;
};
typedef CArray<XmlKeyValue, XmlKeyValue&> CXmlKeyValueArray;

namespace xml {

class XmlDocument;

// The behaviours in which the two builds differ.
enum class XmlBuild {
  Lumen,  // key substitution; results of Get_TextValue/Get_Attribute_Value in their own buffers
  Folio,  // attribute names with "[", "{", "]" or "}" refused
};

class CXmlCursor {
 public:
  CXmlCursor(const CXmlCursor&) = delete;
  CXmlCursor& operator=(const CXmlCursor&) = delete;
  virtual ~CXmlCursor();
  // Called once for every node of a document being loaded, in document order, while the cursor
  // describes that node (Is_Root and Is_Child_of tell its place). Empty here.
  virtual void Parse_XML_Document();

  // ---- loading, saving, serialising ----
  // A new empty document (no declaration, no root); cursor, chain and attribute copy cleared.
  void Reset_XML_Document();
  // Reset, parse, run the hook for every node, cursor on the root. False with "XML Document
  // FAILED to load" and an empty document when the file cannot be read or does not parse.
  bool Load_XML_Document(LPCTSTR path);
  bool Load_XML(LPCTSTR text);
  // Replaces the file whole (a temporary file flushed and renamed over it); false with the
  // system's message, and the old file as it was, when it cannot be written.
  bool Save_XML_Document(LPCTSTR path);
  CString Get_XML();
  // The current element and its content; "" without a current element.
  CString Get_Node_XML();
  // A copy of the current element placed nowhere (deep -1: with its content; 0: with its
  // attributes only); null without a current element.
  IXMLDOMNodePtr CloneNode(short deep);
  // A copy of the root of an XML text; null when the text does not load.
  IXMLDOMNodePtr XMLToNode(LPCTSTR text);
  CString& Get_LastError() { return m_strLastError; }

  // ---- the cursor's copy of its node ----
  // "<name>"; "<#TEXT#>" for a text node.
  CString& Get_CurrentTag() { return m_strTag; }
  // The node's name; "#TEXT#" for a text node.
  CString& Get_CurrentName() { return m_strName; }
  // The node's text as it was when the cursor came to it (Lumen's build: keys substituted).
  CString& Get_TextValue();
  bool Is_Tag(LPCTSTR tag) const;
  bool Is_TextNode() const;
  // True when the chain of ancestor tags is empty.
  bool Is_Root() const { return m_strChain.IsEmpty(); }
  // True when the ancestor chain ends with the first occurrence of the text (e.g. "<B><C>").
  bool Is_Child_of(LPCTSTR text) const;

  // ---- moves: name NULL takes any node (text and comments too); noCase non-zero compares
  // ASCII letters without case. A failed move changes nothing. A move onto a node that is not an
  // element leaves no current element: then only Go_to_Root moves again. ----
  void Go_to_Root();
  bool Go_to_Child(LPCTSTR name, int noCase);
  // The parent, or with a name the nearest ancestor of that name (the root included).
  bool Go_to_Parent(LPCTSTR name, int noCase);
  bool Go_to_Forward(LPCTSTR name, int noCase);
  bool Go_to_Back(LPCTSTR name, int noCase);

  // ---- attributes of the cursor's copy ----
  // Selects the attribute for Get_Attribute_Value / Get_Attribute_Name.
  bool Is_Having_Attribute(LPCTSTR name, int noCase);
  // The selected value (Lumen's build: keys substituted) or name; without a selection the text
  // "Can't Retrieve an Attribute", which is also the last error.
  CString& Get_Attribute_Value();
  CString& Get_Attribute_Name();
  // The value, or the default when the attribute is missing; the int form reads it as atoi does.
  CString GetAttributeValue(LPCTSTR name, const CString& defaultValue, int noCase);
  int GetAttributeValue(LPCTSTR name, int defaultValue, int noCase);
  // Adds or replaces an attribute of the current element, else of the root (then the copy
  // describes the root while no element is current); the int is written with "%d".
  bool Set_Attribute(LPCTSTR name, const CString& value);
  bool Set_Attribute(LPCTSTR name, int value);
  // Removes it from the current element, else from the root (which becomes current); true also
  // when there was none. The cursor's copy keeps it until the cursor comes to the element again.
  bool Remove_Attribute(LPCTSTR name);

  // ---- editing the tree; the new element becomes current ----
  // Last child of the current element; without one, of the root; in an empty document, the root.
  bool Add_LastChildNode(LPCTSTR name);
  // First child when the current element has children, else as Add_LastChildNode.
  bool Add_FirstChildNode(LPCTSTR name);
  // Siblings of the current element; refused at the root and without a current element.
  bool Add_NodeBefore(LPCTSTR name);
  bool Add_NodeAfter(LPCTSTR name);
  // Replaces the first text child of the current element (else the root), or appends one. The
  // cursor's text is not refreshed.
  bool Set_Text(LPCTSTR text);
  // Removes the current element (else the root) and makes its parent current; removing the root
  // empties the document.
  bool Remove();
  // Go_to_Child(name, 0), then Remove.
  bool RemoveChild(LPCTSTR name);

 protected:
  explicit CXmlCursor(XmlBuild build);

  // ---- members one build offers (see <xml/XML_PARSER.h>) ----
  LONG GetChildNodeCount() const;
  bool Set_Attribute(LPCTSTR name, float value);
  int GetAttribCount() const {
    TakeAttributes();
    return (int)m_attrNames.size();
  }
  CString GetAttribName(int index) const;
  CString GetAttribValue(int index) const;
  int GetAttribNames(CStringArray& names) const;
  bool AddLastChildNode(const IXMLDOMNodePtr& node);
  bool AddNodeAfter(const IXMLDOMNodePtr& node);
  CString ReplaceKeyValue(const CString& text) const;
  CString GetKeyValue(const CString& key) const;

  // The caller's key/value list; never freed here.
  CXmlKeyValueArray* m_pKeyValues = nullptr;

 private:
  typedef _xmlNode* NodePtr;
  enum class Step { Child, Forward, Back };

  bool LoadBytes(const std::string& bytes, bool fromFile, bool readable);
  bool WalkNode(NodePtr node, const std::shared_ptr<XmlDocument>& walked);
  void Grab(NodePtr node);
  void FreezeText();
  void TakeAttributes() const;
  bool NameMatches(NodePtr node, LPCTSTR name, int noCase) const;
  bool CheckSelection();
  bool Move(Step step, LPCTSTR name, int noCase);
  NodePtr Root() const;
  NodePtr NewElement(LPCTSTR name);
  bool PlaceLastChild(NodePtr node);
  bool CanPlaceBeside() const;
  bool PlaceBeside(NodePtr node, bool before);
  NodePtr Copy(const IXMLDOMNodePtr& node);
  void DropNode(NodePtr node);
  void PushTag(const CString& tag) { m_strChain += tag; }
  void PopTag();

  const XmlBuild m_build;
  CString m_strTag;
  CString m_strName;
  CString m_strChain;
  CString m_strText;
  std::shared_ptr<XmlDocument> m_doc;
  NodePtr m_cur = nullptr;
  CString m_strLastError;
  const CString m_strSuccess;
  CString m_strValueBuf;
  CString m_strTextBuf;
  // Read from m_attrPending when first asked for: a load walk passes every element, most of
  // them unasked.
  mutable std::vector<CString> m_attrNames;
  mutable std::vector<CString> m_attrValues;
  mutable NodePtr m_attrPending = nullptr;
  int m_nSelected = -1;
  // The node whose text the cursor's copy holds until it is read or the document changes.
  NodePtr m_textPending = nullptr;
  // Nodes removed while a load walk runs stay allocated until the walk ends.
  int m_walkDepth = 0;
  std::vector<std::pair<NodePtr, std::shared_ptr<XmlDocument>>> m_removedDuringWalk;
};

}  // namespace xml
