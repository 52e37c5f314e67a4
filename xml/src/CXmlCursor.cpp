// [SECTION] construction and the load walk
// [SECTION] serialising and node handles
// [SECTION] cursor queries and moves
// [SECTION] attributes
// [SECTION] editing the tree
// [SECTION] key substitution
#include <xml/CXmlCursor.h>

#include "TextCodec.h"
#include "XmlDocument.h"
#include "XmlNodes.h"

#include <base/Path.h>
#include <libxml/tree.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace xml {
namespace {

const char kLoadFailed[] = "XML Document FAILED to load";
// Set as the last error and also returned as the value itself, because the attribute getters hand
// back a reference to m_strLastError when nothing is selected.
const char kNoAttribute[] = "Can't Retrieve an Attribute";
// What the DOM says when it is asked to work without a document object.
const char kNoDocument[] = "Invalid pointer";
// Is_TextNode recognises a text node by this tag alone; no element can carry it, since "#" is not
// allowed in an XML name.
const char kTextTag[] = "<#TEXT#>";

// A self-referring key list would otherwise expand for ever.
const int kMaxReplacements = 1000;
// Counted against the length of the text before substitution, so it limits the sum of all
// insertions, not each one.
const int kMaxGrowth = 1 << 20;

CString TagOf(const CString& name) { return "<" + name + ">"; }

// Paths may be written the Windows way; the base layer maps them.
bool ReadFile(LPCTSTR path, std::string& bytes) {
  // Binary mode, so the parser sees the bytes as they are, byte order mark included.
  std::FILE* f = std::fopen(base::MapPath(path).c_str(), "rb");
  if (!f) return false;
  // One read of the size the file has now, then whatever it grew by meanwhile.
  struct stat st {};
  // Pipes and files that report size 0 skip this block and are read by the loop below alone.
  if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    bytes.resize((size_t)st.st_size);
    // The second resize cuts the buffer to what was really read, in case the file shrank after
    // fstat.
    bytes.resize(std::fread(&bytes[0], 1, bytes.size(), f));
  }
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  // Has to be asked before fclose. A directory, which fopen may open for reading, fails here
  // because its read sets the error flag.
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

}  // namespace

// [SECTION] construction and the load walk

CXmlCursor::CXmlCursor(XmlBuild build) : m_build(build), m_strLastError("Success"), m_strSuccess("Success") {}

CXmlCursor::~CXmlCursor() = default;

void CXmlCursor::Parse_XML_Document() {}

// Replacing m_doc may free the old tree, so every pointer into it (m_cur and both pending nodes)
// is cleared before anything can read through it. The walk depth and the list of removed nodes
// stay untouched, because the hook may call this in the middle of a load walk.
void CXmlCursor::Reset_XML_Document() {
  m_strLastError = m_strSuccess;
  m_doc = std::make_shared<XmlDocument>();
  if (!m_doc->Doc()) {
    m_doc.reset();
    m_strLastError = "Not enough memory";
  }
  m_cur = nullptr;
  m_textPending = nullptr;
  m_attrPending = nullptr;
  m_attrNames.clear();
  m_attrValues.clear();
  m_strTag.Empty();
  m_strName.Empty();
  m_strChain.Empty();
  m_strText.Empty();
  m_nSelected = -1;
}

bool CXmlCursor::Load_XML_Document(LPCTSTR path) {
  std::string bytes;
  const bool readable = path && ReadFile(path, bytes);
  return LoadBytes(bytes, true, readable);
}

bool CXmlCursor::Load_XML(LPCTSTR text) {
  return LoadBytes(text ? std::string(text) : std::string(), false, true);
}

// The reset comes first, so a failed load leaves an empty document that can be edited, not the
// previous one. An unreadable file and a text that does not parse both end up as a null result and
// give the same error.
bool CXmlCursor::LoadBytes(const std::string& bytes, bool fromFile, bool readable) {
  m_strLastError = m_strSuccess;
  Reset_XML_Document();
  std::unique_ptr<XmlDocument> parsed = readable ? XmlDocument::Parse(bytes, fromFile) : nullptr;
  if (!parsed) {
    m_strLastError = kLoadFailed;
    return false;
  }
  m_doc = std::move(parsed);
  // The hook may edit, reset or reload; the walked document stays alive until the walk ends.
  const std::shared_ptr<XmlDocument> walked = m_doc;
  // A depth and not a flag: the hook may load another document, which starts a walk inside this
  // one.
  ++m_walkDepth;
  if (NodePtr root = Root()) WalkNode(root, walked);
  // Only the outermost walk frees the removed nodes, since the frames of an outer walk may still
  // hold pointers to them. Each node is freed before clear() lets go of its document, because
  // xmlFreeNode looks into the document's string dictionary.
  if (--m_walkDepth == 0) {
    for (auto& removed : m_removedDuringWalk) xmlFreeNode(removed.first);
    m_removedDuringWalk.clear();
  }
  // The walk leaves the cursor wherever it or the hook stopped. When it was broken off, the chain
  // still holds pushed tags, which this clears.
  Go_to_Root();
  return true;
}

// Visits a node before its children. For "<a><b/>t</a>" the hook sees a with an empty chain, then
// b and the text node, both with the chain "<a>". False means that the hook replaced the document,
// and it ends the walk at every level.
bool CXmlCursor::WalkNode(NodePtr node, const std::shared_ptr<XmlDocument>& walked) {
  Grab(node);
  m_cur = IsElement(node) ? node : nullptr;
  // Copied before the hook runs, because a hook that moves the cursor overwrites m_strTag.
  const CString tag = m_strTag;
  Parse_XML_Document();
  // The caller's shared pointer keeps the walked document alive, so a new document cannot turn up
  // at the same address and pass for it.
  if (m_doc != walked) return false;
  if (!IsElement(node)) return true;
  PushTag(tag);
  for (NodePtr child = node->children; child;) {
    // Read before the child is visited: if the hook removes the child, unlinking clears its next
    // pointer.
    NodePtr next = child->next;
    if (!WalkNode(child, walked)) return false;
    child = next;
  }
  PopTag();
  return true;
}

// Copies the name at once but only notes where text and attributes are to be read from, as
// gathering the text means going through all descendants. Neither m_cur nor the chain nor the
// attribute selection is changed; callers look after those.
void CXmlCursor::Grab(NodePtr node) {
  m_textPending = node;
  m_strText.Empty();
  m_attrNames.clear();
  m_attrValues.clear();
  if (IsTextNode(node)) {
    m_strTag = kTextTag;
    m_strName = "#TEXT#";
    m_attrPending = nullptr;
  } else {
    m_strName = NodeName(node);
    m_strTag = TagOf(m_strName);
    m_attrPending = node;
  }
}

void CXmlCursor::TakeAttributes() const {
  if (!m_attrPending) return;
  NodeAttributes(m_attrPending, m_attrNames, m_attrValues);
  m_attrPending = nullptr;
}

// The cursor's text and attributes are read when asked for; before the document changes they are
// taken, so that the copy keeps describing the node as it was grabbed.
void CXmlCursor::FreezeText() {
  TakeAttributes();
  if (!m_textPending) return;
  m_strText = NodeText(m_textPending);
  m_textPending = nullptr;
}

_xmlNode* CXmlCursor::Root() const { return m_doc ? m_doc->Root() : nullptr; }

// [SECTION] serialising and node handles

bool CXmlCursor::Save_XML_Document(LPCTSTR path) {
  if (!m_doc) {
    m_strLastError = kNoDocument;
    return false;
  }
  if (!path) {
    m_strLastError = "The file name is missing.";
    return false;
  }
  std::string error;
  if (!m_doc->Save(base::MapPath(path).c_str(), &error)) {
    m_strLastError = CString(error);
    return false;
  }
  return true;
}

// The tree holds UTF-8, as libxml2 requires; texts are converted to GBK on the way out and back on
// the way in.
CString CXmlCursor::Get_XML() { return m_doc ? Utf8ToGbk(m_doc->Xml()) : CString(); }

CString CXmlCursor::Get_Node_XML() { return m_cur ? Utf8ToGbk(NodeXml(m_cur)) : CString(); }

IXMLDOMNodePtr CXmlCursor::CloneNode(short deep) {
  if (!m_cur) return IXMLDOMNodePtr();
  // A shallow copy keeps the attributes, as the DOM's cloneNode(false) does.
  NodePtr copy = xmlDocCopyNode(m_cur, m_doc->Doc(), deep ? 1 : 2);
  if (!copy) return IXMLDOMNodePtr();
  // The handle takes m_doc along with the copy, so the document the copy was made in survives a
  // reset or the end of this cursor.
  return IXMLDOMNodePtr(std::make_shared<XmlNodeRef>(m_doc, copy));
}

IXMLDOMNodePtr CXmlCursor::XMLToNode(LPCTSTR text) {
  // A plain CXmlCursor, so a derived class's Parse_XML_Document does not run for this text, and
  // the document and last error of the calling cursor stay as they are.
  CXmlCursor temporary(m_build);
  if (!temporary.Load_XML(text)) return IXMLDOMNodePtr();
  return temporary.CloneNode(-1);
}

// [SECTION] cursor queries and moves

CString& CXmlCursor::Get_TextValue() {
  FreezeText();
  if (m_build == XmlBuild::Folio) return m_strText;
  // m_strText keeps the text without substitution, so a later call works with the key list as it
  // is then.
  m_strTextBuf = ReplaceKeyValue(m_strText);
  return m_strTextBuf;
}

bool CXmlCursor::Is_Tag(LPCTSTR tag) const { return tag && m_strTag == tag; }

bool CXmlCursor::Is_TextNode() const { return m_strTag == kTextTag; }

bool CXmlCursor::Is_Child_of(LPCTSTR text) const {
  if (!text) return false;
  // With the chain "<A><B><C>", the text "<B><C>" is found at 3, and 3 + 6 equals the length 9:
  // true. With "<A><B><A>", the text "<A>" is found at 0, and 0 + 3 is not 9: false.
  const int pos = m_strChain.Find(text);
  return pos >= 0 && pos + (int)strlen(text) == m_strChain.GetLength();
}

LONG CXmlCursor::GetChildNodeCount() const {
  if (!m_cur) return -1;
  LONG count = 0;
  for (NodePtr c = m_cur->children; c; c = c->next) ++count;
  return count;
}

// Cuts at the last "<", which works because a name cannot contain one: "<a><b>" becomes "<a>". An
// empty chain stays empty.
void CXmlCursor::PopTag() {
  const int cut = m_strChain.ReverseFind('<');
  if (cut >= 0) m_strChain.Truncate(cut);
}

bool CXmlCursor::NameMatches(NodePtr node, LPCTSTR name, int noCase) const {
  if (!name) return true;
  // Both sides are compared as GBK and by the whole qualified name, so "item" does not match
  // "p:item".
  CString have = IsTextNode(node) ? CString("#TEXT#") : NodeName(node);
  CString want(name);
  if (noCase) {
    have.MakeLower();
    want.MakeLower();
  }
  return have == want;
}

// In an empty document there is nothing to grab, so the cursor's copy keeps what it held.
void CXmlCursor::Go_to_Root() {
  m_cur = Root();
  m_strChain.Empty();
  if (m_cur) Grab(m_cur);
}

bool CXmlCursor::Move(Step step, LPCTSTR name, int noCase) {
  if (!m_cur) return false;
  NodePtr n = step == Step::Child ? m_cur->children : step == Step::Forward ? m_cur->next : m_cur->prev;
  // Pushed before the search, because Grab on the node found overwrites m_strTag with the child's
  // tag. PopTag below takes it back when no child matches.
  if (step == Step::Child) PushTag(m_strTag);
  for (; n; n = step == Step::Back ? n->prev : n->next) {
    if (NameMatches(n, name, noCase)) {
      Grab(n);
      m_cur = IsElement(n) ? n : nullptr;
      return true;
    }
  }
  if (step == Step::Child) PopTag();
  // Marks text and attributes to be read afresh, so a copy frozen by an earlier edit is brought up
  // to date even though the cursor stays.
  Grab(m_cur);
  return false;
}

bool CXmlCursor::Go_to_Child(LPCTSTR name, int noCase) { return Move(Step::Child, name, noCase); }
bool CXmlCursor::Go_to_Forward(LPCTSTR name, int noCase) { return Move(Step::Forward, name, noCase); }
bool CXmlCursor::Go_to_Back(LPCTSTR name, int noCase) { return Move(Step::Back, name, noCase); }

bool CXmlCursor::Go_to_Parent(LPCTSTR name, int noCase) {
  NodePtr root = Root();
  if (!m_cur || m_cur == root) return false;
  const CString chain = m_strChain;
  NodePtr start = m_cur;
  // From c in "<a><b><c/></b></a>" the chain is "<a><b>". Go_to_Parent("a", 0) passes b with the
  // chain "<a>" and stops at a with an empty chain. If no ancestor matches, the saved chain and
  // element are put back.
  for (NodePtr p = m_cur->parent; IsElement(p); p = p->parent) {
    m_cur = p;
    PopTag();
    Grab(p);
    if (!name || NameMatches(p, name, noCase)) return true;
    if (p == root) break;
  }
  m_strChain = chain;
  m_cur = start;
  Grab(start);
  return false;
}

// [SECTION] attributes

bool CXmlCursor::Is_Having_Attribute(LPCTSTR name, int noCase) {
  TakeAttributes();
  // An earlier selection is dropped first, so a search that fails leaves none behind.
  m_nSelected = -1;
  if (!name) return false;
  CString want(name);
  if (noCase) want.MakeLower();
  for (size_t i = 0; i < m_attrNames.size(); ++i) {
    CString have = m_attrNames[i];
    if (noCase) have.MakeLower();
    if (have == want) {
      m_nSelected = (int)i;
      return true;
    }
  }
  return false;
}

// A grab may leave the selection past the end of the copy: that counts as no selection.
bool CXmlCursor::CheckSelection() {
  TakeAttributes();
  m_strLastError = m_strSuccess;
  // The selection is a position, not a name: it has to be made again with Is_Having_Attribute
  // after the cursor moves.
  if (m_nSelected >= 0 && m_nSelected < (int)m_attrNames.size()) return true;
  m_strLastError = kNoAttribute;
  return false;
}

CString& CXmlCursor::Get_Attribute_Value() {
  if (!CheckSelection()) return m_strLastError;
  // A reference into the cursor's copy, which the next Grab clears; callers that move on need
  // their own CString.
  if (m_build == XmlBuild::Folio) return m_attrValues[m_nSelected];
  m_strValueBuf = ReplaceKeyValue(m_attrValues[m_nSelected]);
  return m_strValueBuf;
}

CString& CXmlCursor::Get_Attribute_Name() {
  return CheckSelection() ? m_attrNames[m_nSelected] : m_strLastError;
}

CString CXmlCursor::GetAttributeValue(LPCTSTR name, const CString& defaultValue, int noCase) {
  return Is_Having_Attribute(name, noCase) ? Get_Attribute_Value() : defaultValue;
}

int CXmlCursor::GetAttributeValue(LPCTSTR name, int defaultValue, int noCase) {
  if (!Is_Having_Attribute(name, noCase)) return defaultValue;
  // atoi, with out-of-range values held at the int limits instead of undefined behaviour.
  errno = 0;
  // Reading stops at the first character that is not a digit: "12px" gives 12 and "abc" gives 0.
  // strtol already holds its result within the range of long, so the two comparisons below are
  // enough.
  const long value = std::strtol(Get_Attribute_Value(), nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return (int)value;
}

bool CXmlCursor::Set_Attribute(LPCTSTR name, const CString& value) {
  if (!name) return false;
  if (m_build == XmlBuild::Folio && CString(name).FindOneOf("[{]}") >= 0) return false;
  NodePtr element = m_cur ? m_cur : Root();
  if (!element) return false;
  const std::string utf8Name = GbkToUtf8(CString(name));
  if (!IsXmlName(utf8Name)) {
    m_strLastError.Format("The name \"%s\" is not a valid attribute name.", name);
    return false;
  }
  FreezeText();
  const std::string utf8Value = GbkToUtf8(value);
  xmlSetProp(element, BAD_CAST utf8Name.c_str(), BAD_CAST utf8Value.c_str());
  // Grabbing again brings the new value into the copy. When the root was only the fallback, m_cur
  // stays null.
  Grab(element);
  return true;
}

bool CXmlCursor::Set_Attribute(LPCTSTR name, int value) {
  CString text;
  text.Format("%d", value);
  return Set_Attribute(name, text);
}

bool CXmlCursor::Set_Attribute(LPCTSTR name, float value) {
  CString text;
  text.Format("%f", (double)value);
  return Set_Attribute(name, text);
}

bool CXmlCursor::Remove_Attribute(LPCTSTR name) {
  if (!m_cur) m_cur = Root();
  if (!m_cur || !name) return false;
  FreezeText();
  const CString want(name);
  // Namespace declarations are not in this list (libxml2 keeps them apart), so asking for an
  // "xmlns" name removes nothing.
  for (xmlAttrPtr a = m_cur->properties; a; a = a->next) {
    CString have = Utf8ToGbk(a->name);
    if (a->ns && a->ns->prefix) have = Utf8ToGbk(a->ns->prefix) + ":" + have;
    if (have == want) {
      // xmlRemoveProp frees the attribute, so the loop has to end here and not read a->next.
      xmlRemoveProp(a);
      break;
    }
  }
  return true;
}

CString CXmlCursor::GetAttribName(int index) const {
  // GetAttribCount fills the attribute copy as a side effect, so it has to run before m_attrNames
  // is indexed.
  return index >= 0 && index < GetAttribCount() ? m_attrNames[index] : CString();
}

CString CXmlCursor::GetAttribValue(int index) const {
  return index >= 0 && index < GetAttribCount() ? m_attrValues[index] : CString();
}

int CXmlCursor::GetAttribNames(CStringArray& names) const {
  TakeAttributes();
  for (const CString& n : m_attrNames) names.Add(n);
  return GetAttribCount();
}

// [SECTION] editing the tree

_xmlNode* CXmlCursor::NewElement(LPCTSTR name) {
  if (!m_doc) {
    m_strLastError = kNoDocument;
    return nullptr;
  }
  const std::string utf8 = name ? GbkToUtf8(CString(name)) : std::string();
  if (!IsXmlName(utf8)) {
    m_strLastError.Format("The name \"%s\" is not a valid element name.", name ? name : "");
    return nullptr;
  }
  // The element belongs to the document but is linked nowhere yet; the caller has to place it.
  return xmlNewDocNode(m_doc->Doc(), nullptr, BAD_CAST utf8.c_str(), nullptr);
}

// A node handed in by the caller is copied into this document; the handle keeps its own node.
_xmlNode* CXmlCursor::Copy(const IXMLDOMNodePtr& node) {
  if (!node) return nullptr;
  if (!m_doc) {
    m_strLastError = kNoDocument;
    return nullptr;
  }
  return xmlDocCopyNode(node.m_ref->node, m_doc->Doc(), 1);
}

// Takes over the node from NewElement or Copy; null, their sign of failure, is passed on as false,
// with the error they may have set.
bool CXmlCursor::PlaceLastChild(NodePtr node) {
  if (!node) return false;
  // No FreezeText: the new node becomes current below, so the old copy is dropped anyway, and
  // taking the text of a large element before each child made building a document quadratic.
  NodePtr root = Root();
  if (m_cur) {
    PushTag(m_strTag);
    xmlAddChild(m_cur, node);
  } else if (root) {
    xmlAddChild(root, node);
    // Without a current element the chain may be that of a deeper text node, such as "<a><b>". It
    // is rebuilt to hold just the root's tag, which is the new node's only ancestor.
    m_strChain = TagOf(NodeName(root));
  } else {
    m_strChain.Empty();
    xmlDocSetRootElement(m_doc->Doc(), node);
  }
  m_cur = node;
  Grab(node);
  return true;
}

// Siblings are refused at the root: a document has one element at the top.
bool CXmlCursor::CanPlaceBeside() const { return !m_strChain.IsEmpty() && m_cur && m_cur != Root(); }

// Leaves the chain alone, because siblings share their ancestors. m_cur only marks the place and
// need not be an element.
bool CXmlCursor::PlaceBeside(NodePtr node, bool before) {
  if (!node) return false;
  FreezeText();
  if (before)
    xmlAddPrevSibling(m_cur, node);
  else
    xmlAddNextSibling(m_cur, node);
  m_cur = node;
  Grab(node);
  return true;
}

bool CXmlCursor::Add_LastChildNode(LPCTSTR name) { return PlaceLastChild(NewElement(name)); }

bool CXmlCursor::Add_FirstChildNode(LPCTSTR name) {
  NodePtr node = NewElement(name);
  if (!node || !m_cur || !m_cur->children) return PlaceLastChild(node);
  PushTag(m_strTag);
  // The first child, of whatever kind, is made current just as the anchor; PlaceBeside puts the
  // new element before it and makes that current.
  m_cur = m_cur->children;
  return PlaceBeside(node, true);
}

bool CXmlCursor::Add_NodeBefore(LPCTSTR name) {
  // The place is checked before the element is made, so a refusal leaves no unplaced node behind.
  return CanPlaceBeside() && PlaceBeside(NewElement(name), true);
}

bool CXmlCursor::Add_NodeAfter(LPCTSTR name) {
  return CanPlaceBeside() && PlaceBeside(NewElement(name), false);
}

bool CXmlCursor::AddLastChildNode(const IXMLDOMNodePtr& node) { return PlaceLastChild(Copy(node)); }

bool CXmlCursor::AddNodeAfter(const IXMLDOMNodePtr& node) {
  return CanPlaceBeside() && PlaceBeside(Copy(node), false);
}

bool CXmlCursor::Set_Text(LPCTSTR text) {
  if (!m_doc) {
    m_strLastError = kNoDocument;
    return false;
  }
  if (!m_cur) m_cur = Root();
  if (!m_cur) return false;
  // The copy may still be waiting to read the very text node that is dropped below, so its text is
  // taken now.
  FreezeText();
  const std::string utf8 = GbkToUtf8(CString(text));
  NodePtr node = xmlNewDocText(m_doc->Doc(), BAD_CAST utf8.c_str());
  NodePtr old = m_cur->children;
  while (old && old->type != XML_TEXT_NODE) old = old->next;
  // Only the first plain text child is replaced: Set_Text("z") on "<a>x<b/>y</a>" gives
  // "<a>z<b/>y</a>". Elements and CDATA sections stay.
  if (old) {
    xmlReplaceNode(old, node);
    DropNode(old);
  } else {
    // No text child exists here, so xmlAddChild cannot merge the new node into a neighbouring one.
    xmlAddChild(m_cur, node);
  }
  return true;
}

void CXmlCursor::DropNode(NodePtr node) {
  // The walk may hold this node or its next sibling, so freeing waits; the stored m_doc keeps the
  // node's document alive until then.
  if (m_walkDepth > 0)
    m_removedDuringWalk.emplace_back(node, m_doc);
  else
    xmlFreeNode(node);
}

bool CXmlCursor::Remove() {
  if (!m_cur) m_cur = Root();
  if (!m_cur) return false;
  if (m_cur == Root()) {
    Reset_XML_Document();
    return true;
  }
  FreezeText();
  // Read first, because xmlUnlinkNode clears the parent pointer.
  NodePtr parent = m_cur->parent;
  xmlUnlinkNode(m_cur);
  DropNode(m_cur);
  m_cur = parent;
  Grab(parent);
  PopTag();
  return true;
}

bool CXmlCursor::RemoveChild(LPCTSTR name) { return Go_to_Child(name, 0) && Remove(); }

// [SECTION] key substitution

CString CXmlCursor::GetKeyValue(const CString& key) const {
  if (!m_pKeyValues) return CString();
  for (INT_PTR i = 0; i < m_pKeyValues->GetSize(); ++i)
    if (m_pKeyValues->GetAt(i).Key == key) return m_pKeyValues->GetAt(i).Value;
  return CString();
}

// With A = "<{B}>" and B = "x", "{A}-{B}" becomes "<{B}>-{B}" and then "<x>-x". pos stays put
// after a replacement, so the search meets the braces that came in with the value.
CString CXmlCursor::ReplaceKeyValue(const CString& text) const {
  if (!m_pKeyValues) return text;
  CString result = text;
  int pos = 0;
  int replacements = 0;
  for (;;) {
    const int open = result.Find('{', pos);
    if (open < 0) break;
    const int close = result.Find('}', open);
    if (close < 0) break;
    const CString key = result.Mid(open + 1, close - open - 1);
    const CString value = GetKeyValue(key);
    if (value.IsEmpty()) {
      // Steps past this brace only, not past the closing one: in "{{A}" the key "{A" is unknown,
      // and the next round finds "{A}". Unknown keys and keys with an empty value stay in the text
      // as written.
      pos = open + 1;
      continue;
    }
    // References inside an inserted value are expanded in turn, within a bound.
    if (++replacements > kMaxReplacements) break;
    CString replaced = result;
    // Replaces every occurrence of the key in one go, which counts as one replacement. With A =
    // "x{A}", "{A}" ends as 1000 times "x" followed by "{A}".
    replaced.Replace("{" + key + "}", value);
    // Checked before the result is taken over, so the text returned is the last one within the
    // limit.
    if (replaced.GetLength() > text.GetLength() + kMaxGrowth) break;
    result = replaced;
  }
  return result;
}

}  // namespace xml
