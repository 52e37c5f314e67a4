// CArray and the MFC array classes built on it: a growable array of elements stored contiguously.
// Indexes are INT_PTR; GetAt/ElementAt/operator[] outside 0..GetUpperBound() throw std::out_of_range.
#pragma once

#include <base/CString.h>
#include <base/Object.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray : public CObject {
 public:
  CArray() = default;
  CArray(const CArray&) = default;
  CArray& operator=(const CArray&) = default;

  INT_PTR GetSize() const { return (INT_PTR)m_data.size(); }
  INT_PTR GetCount() const { return GetSize(); }
  BOOL IsEmpty() const { return m_data.empty(); }
  INT_PTR GetUpperBound() const { return GetSize() - 1; }
  // Resizes to n elements (new ones value-initialised); growBy is accepted for compatibility.
  void SetSize(INT_PTR n, INT_PTR growBy = -1) {
    (void)growBy;
    m_data.resize(n > 0 ? (size_t)n : 0);
  }
  void FreeExtra() { m_data.shrink_to_fit(); }
  void RemoveAll() { m_data.clear(); }

  const TYPE& GetAt(INT_PTR i) const { return m_data[Checked(i)]; }
  TYPE& ElementAt(INT_PTR i) { return m_data[Checked(i)]; }
  const TYPE& ElementAt(INT_PTR i) const { return m_data[Checked(i)]; }
  void SetAt(INT_PTR i, ARG_TYPE value) { m_data[Checked(i)] = value; }
  TYPE& operator[](INT_PTR i) { return ElementAt(i); }
  const TYPE& operator[](INT_PTR i) const { return GetAt(i); }
  TYPE* GetData() { return m_data.data(); }
  const TYPE* GetData() const { return m_data.data(); }

  // Sets element i, growing the array first when i is past the end; negative i is ignored.
  void SetAtGrow(INT_PTR i, ARG_TYPE value) {
    if (i < 0) return;
    if (i >= GetSize()) m_data.resize((size_t)i + 1);
    m_data[(size_t)i] = value;
  }
  // Returns the index of the new element.
  INT_PTR Add(ARG_TYPE value) {
    m_data.push_back(value);
    return GetUpperBound();
  }
  // Returns the index of the first appended element.
  INT_PTR Append(const CArray& src) {
    const INT_PTR first = GetSize();
    if (&src == this) {
      std::vector<TYPE> copy(src.m_data);
      m_data.insert(m_data.end(), copy.begin(), copy.end());
    } else {
      m_data.insert(m_data.end(), src.m_data.begin(), src.m_data.end());
    }
    return first;
  }
  void Copy(const CArray& src) {
    if (&src != this) m_data = src.m_data;
  }
  // Inserts count copies at i; past the end the array grows to reach i first.
  void InsertAt(INT_PTR i, ARG_TYPE value, INT_PTR count = 1) {
    if (i < 0 || count <= 0) return;
    TYPE copy(value);  // value may refer to an element of this array
    if (i > GetSize()) m_data.resize((size_t)i);
    m_data.insert(m_data.begin() + i, (size_t)count, copy);
  }
  void InsertAt(INT_PTR i, const CArray* src) {
    if (!src || i < 0) return;
    std::vector<TYPE> copy(src->m_data);
    if (i > GetSize()) m_data.resize((size_t)i);
    m_data.insert(m_data.begin() + i, copy.begin(), copy.end());
  }
  // Removes up to count elements from i; out-of-range parts are ignored.
  void RemoveAt(INT_PTR i, INT_PTR count = 1) {
    if (i < 0 || count <= 0 || i >= GetSize()) return;
    const INT_PTR n = std::min(count, GetSize() - i);
    m_data.erase(m_data.begin() + i, m_data.begin() + i + n);
  }

 private:
  size_t Checked(INT_PTR i) const {
    if (i < 0 || i >= GetSize()) throw std::out_of_range("CArray index out of range");
    return (size_t)i;
  }
  std::vector<TYPE> m_data;
};

class CStringArray : public CArray<CString, const CString&> {};
class CPtrArray : public CArray<void*, void*> {};
class CObArray : public CArray<CObject*, CObject*> {};
class CDWordArray : public CArray<DWORD, DWORD> {};
class CUIntArray : public CArray<UINT, UINT> {};
class CWordArray : public CArray<WORD, WORD> {};
class CByteArray : public CArray<BYTE, BYTE> {};

// An array of TYPE pointers kept in a CPtrArray or CObArray (BASE), with typed accessors.
template <class BASE, class TYPE>
class CTypedPtrArray : public BASE {
 public:
  TYPE GetAt(INT_PTR i) const { return (TYPE)BASE::GetAt(i); }
  TYPE& ElementAt(INT_PTR i) { return reinterpret_cast<TYPE&>(BASE::ElementAt(i)); }
  void SetAt(INT_PTR i, TYPE p) { BASE::SetAt(i, p); }
  void SetAtGrow(INT_PTR i, TYPE p) { BASE::SetAtGrow(i, p); }
  INT_PTR Add(TYPE p) { return BASE::Add(p); }
  void InsertAt(INT_PTR i, TYPE p, INT_PTR count = 1) { BASE::InsertAt(i, p, count); }
  void InsertAt(INT_PTR i, CTypedPtrArray* src) { BASE::InsertAt(i, src); }
  INT_PTR Append(const CTypedPtrArray& src) { return BASE::Append(src); }
  void Copy(const CTypedPtrArray& src) { BASE::Copy(src); }
  TYPE operator[](INT_PTR i) const { return GetAt(i); }
  TYPE& operator[](INT_PTR i) { return ElementAt(i); }
};
