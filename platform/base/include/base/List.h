// CList and the MFC list classes built on it: a doubly linked list walked with POSITION values.
// GetHead/GetTail/RemoveHead/RemoveTail on an empty list and a NULL POSITION where an element is
// needed throw std::out_of_range.
#pragma once

#include <base/CString.h>
#include <base/Object.h>

#include <stdexcept>

template <class TYPE, class ARG_TYPE = const TYPE&>
class CList : public CObject {
  struct Node {
    Node* next;
    Node* prev;
    TYPE data;
  };

 public:
  CList() = default;
  CList(const CList& other) : CObject() { AddTail(&other); }
  CList& operator=(const CList& other) {
    if (&other != this) {
      RemoveAll();
      AddTail(&other);
    }
    return *this;
  }
  ~CList() override { RemoveAll(); }

  INT_PTR GetCount() const { return m_count; }
  INT_PTR GetSize() const { return m_count; }
  BOOL IsEmpty() const { return m_count == 0; }

  TYPE& GetHead() { return Need(m_head)->data; }
  const TYPE& GetHead() const { return Need(m_head)->data; }
  TYPE& GetTail() { return Need(m_tail)->data; }
  const TYPE& GetTail() const { return Need(m_tail)->data; }

  TYPE RemoveHead() {
    Node* n = Need(m_head);
    TYPE value = n->data;
    Unlink(n);
    return value;
  }
  TYPE RemoveTail() {
    Node* n = Need(m_tail);
    TYPE value = n->data;
    Unlink(n);
    return value;
  }

  POSITION AddHead(ARG_TYPE value) { return Link(new Node{m_head, nullptr, value}); }
  POSITION AddTail(ARG_TYPE value) { return Link(new Node{nullptr, m_tail, value}); }
  void AddHead(const CList* other) {
    if (!other) return;
    CList copy(*other);  // other may be this list
    for (Node* n = copy.m_tail; n; n = n->prev) AddHead(n->data);
  }
  void AddTail(const CList* other) {
    if (!other) return;
    const INT_PTR count = other->m_count;  // other may be this list
    Node* n = other->m_head;
    for (INT_PTR i = 0; i < count; ++i, n = n->next) AddTail(n->data);
  }
  void RemoveAll() {
    while (m_head) Unlink(m_head);
  }

  POSITION GetHeadPosition() const { return ToPos(m_head); }
  POSITION GetTailPosition() const { return ToPos(m_tail); }
  // Return the element at pos and move pos to the next (previous) one, NULL past the end.
  TYPE& GetNext(POSITION& pos) {
    Node* n = Need(FromPos(pos));
    pos = ToPos(n->next);
    return n->data;
  }
  const TYPE& GetNext(POSITION& pos) const { return const_cast<CList*>(this)->GetNext(pos); }
  TYPE& GetPrev(POSITION& pos) {
    Node* n = Need(FromPos(pos));
    pos = ToPos(n->prev);
    return n->data;
  }
  const TYPE& GetPrev(POSITION& pos) const { return const_cast<CList*>(this)->GetPrev(pos); }
  TYPE& GetAt(POSITION pos) { return Need(FromPos(pos))->data; }
  const TYPE& GetAt(POSITION pos) const { return Need(FromPos(pos))->data; }
  void SetAt(POSITION pos, ARG_TYPE value) { Need(FromPos(pos))->data = value; }
  void RemoveAt(POSITION pos) { Unlink(Need(FromPos(pos))); }

  // A NULL pos inserts at the head (before) or the tail (after).
  POSITION InsertBefore(POSITION pos, ARG_TYPE value) {
    Node* at = FromPos(pos);
    if (!at) return AddHead(value);
    return Link(new Node{at, at->prev, value});
  }
  POSITION InsertAfter(POSITION pos, ARG_TYPE value) {
    Node* at = FromPos(pos);
    if (!at) return AddTail(value);
    return Link(new Node{at->next, at, value});
  }

  // First element equal to value after startAfter (from the head when NULL); NULL when none.
  POSITION Find(ARG_TYPE value, POSITION startAfter = nullptr) const {
    Node* n = startAfter ? FromPos(startAfter)->next : m_head;
    for (; n; n = n->next)
      if (n->data == value) return ToPos(n);
    return nullptr;
  }
  // Position of the index-th element; NULL when out of range.
  POSITION FindIndex(INT_PTR index) const {
    if (index < 0 || index >= m_count) return nullptr;
    Node* n = m_head;
    while (index-- > 0) n = n->next;
    return ToPos(n);
  }

 private:
  static POSITION ToPos(Node* n) { return reinterpret_cast<POSITION>(n); }
  static Node* FromPos(POSITION p) { return reinterpret_cast<Node*>(p); }
  static Node* Need(Node* n) {
    if (!n) throw std::out_of_range("CList: no element at this position");
    return n;
  }
  // Links a node whose next/prev are already set to its neighbours.
  POSITION Link(Node* n) {
    if (n->prev)
      n->prev->next = n;
    else
      m_head = n;
    if (n->next)
      n->next->prev = n;
    else
      m_tail = n;
    ++m_count;
    return ToPos(n);
  }
  void Unlink(Node* n) {
    if (n->prev)
      n->prev->next = n->next;
    else
      m_head = n->next;
    if (n->next)
      n->next->prev = n->prev;
    else
      m_tail = n->prev;
    --m_count;
    delete n;
  }

  Node* m_head = nullptr;
  Node* m_tail = nullptr;
  INT_PTR m_count = 0;
};

class CStringList : public CList<CString, const CString&> {};
class CPtrList : public CList<void*, void*> {};
class CObList : public CList<CObject*, CObject*> {};

// A list of TYPE pointers kept in a CPtrList or CObList (BASE), with typed accessors.
template <class BASE, class TYPE>
class CTypedPtrList : public BASE {
 public:
  TYPE& GetHead() { return reinterpret_cast<TYPE&>(BASE::GetHead()); }
  TYPE GetHead() const { return (TYPE)BASE::GetHead(); }
  TYPE& GetTail() { return reinterpret_cast<TYPE&>(BASE::GetTail()); }
  TYPE GetTail() const { return (TYPE)BASE::GetTail(); }
  TYPE RemoveHead() { return (TYPE)BASE::RemoveHead(); }
  TYPE RemoveTail() { return (TYPE)BASE::RemoveTail(); }
  TYPE& GetNext(POSITION& pos) { return reinterpret_cast<TYPE&>(BASE::GetNext(pos)); }
  TYPE GetNext(POSITION& pos) const { return (TYPE)BASE::GetNext(pos); }
  TYPE& GetPrev(POSITION& pos) { return reinterpret_cast<TYPE&>(BASE::GetPrev(pos)); }
  TYPE GetPrev(POSITION& pos) const { return (TYPE)BASE::GetPrev(pos); }
  TYPE& GetAt(POSITION pos) { return reinterpret_cast<TYPE&>(BASE::GetAt(pos)); }
  TYPE GetAt(POSITION pos) const { return (TYPE)BASE::GetAt(pos); }
  void SetAt(POSITION pos, TYPE p) { BASE::SetAt(pos, p); }
  POSITION AddHead(TYPE p) { return BASE::AddHead(p); }
  POSITION AddTail(TYPE p) { return BASE::AddTail(p); }
  void AddHead(CTypedPtrList* other) { BASE::AddHead(other); }
  void AddTail(CTypedPtrList* other) { BASE::AddTail(other); }
  POSITION InsertBefore(POSITION pos, TYPE p) { return BASE::InsertBefore(pos, p); }
  POSITION InsertAfter(POSITION pos, TYPE p) { return BASE::InsertAfter(pos, p); }
};
