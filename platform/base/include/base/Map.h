// CMap and the MFC map classes built on it: a hash table of key/value pairs walked with POSITION.
// The table has 17 buckets unless InitHashTable sets another size; a walk visits the buckets in
// order, the newest entry of a bucket first. HashKey(key) picks the bucket: overload or specialise
// it for key types of your own.
#pragma once

#include <base/CString.h>
#include <base/Object.h>

#include <type_traits>
#include <vector>

// Integers and pointers: the value without its low four bits.
template <class ARG_KEY>
inline UINT HashKey(ARG_KEY key) {
  static_assert(
      std::is_integral<ARG_KEY>::value || std::is_enum<ARG_KEY>::value || std::is_pointer<ARG_KEY>::value,
      "provide a HashKey overload or specialisation for this key type");
  if constexpr (std::is_pointer<ARG_KEY>::value)
    return (UINT)(reinterpret_cast<DWORD_PTR>(key) >> 4);
  else
    return (UINT)((DWORD_PTR)key >> 4);
}
// Texts: a multiply-by-33 hash of the bytes.
template <>
inline UINT HashKey<const char*>(const char* key) {
  UINT h = 0;
  if (key)
    while (*key) h = (h << 5) + h + (unsigned char)*key++;
  return h;
}
template <>
inline UINT HashKey<char*>(char* key) {
  return HashKey<const char*>(key);
}
inline UINT HashKey(const CString& key) { return HashKey<const char*>(key.GetString()); }

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class CMap : public CObject {
  struct Assoc {
    Assoc* next;
    UINT bucket;
    KEY key;
    VALUE value;
  };

 public:
  typedef KEY BaseKey;
  typedef ARG_KEY BaseArgKey;
  typedef VALUE BaseValue;

  CMap() = default;
  CMap(const CMap& other) : CObject() { CopyFrom(other); }
  CMap& operator=(const CMap& other) {
    if (&other != this) {
      RemoveAll();
      InitHashTable(other.m_tableSize);
      CopyFrom(other);
    }
    return *this;
  }
  ~CMap() override { RemoveAll(); }

  INT_PTR GetCount() const { return m_count; }
  INT_PTR GetSize() const { return m_count; }
  BOOL IsEmpty() const { return m_count == 0; }
  UINT GetHashTableSize() const { return m_tableSize; }
  // Sets the number of buckets (0 is taken as 17); entries already present are kept.
  void InitHashTable(UINT size, BOOL allocNow = TRUE) {
    (void)allocNow;
    if (size == 0) size = 17;
    std::vector<Assoc*> old;
    old.swap(m_table);
    m_tableSize = size;
    for (Assoc* head : old) {
      while (head) {
        Assoc* next = head->next;
        Rehome(head);
        head = next;
      }
    }
  }

  // Copies the value of key into value; FALSE when the key is absent.
  BOOL Lookup(ARG_KEY key, VALUE& value) const {
    const Assoc* a = Find(key);
    if (!a) return FALSE;
    value = a->value;
    return TRUE;
  }
  // The value of key, inserted value-initialised when absent.
  VALUE& operator[](ARG_KEY key) {
    if (Assoc* a = Find(key)) return a->value;
    if (m_table.empty()) m_table.assign(m_tableSize, nullptr);
    const UINT b = HashKey(key) % m_tableSize;
    Assoc* a = new Assoc{m_table[b], b, KEY(key), VALUE()};
    m_table[b] = a;
    ++m_count;
    return a->value;
  }
  void SetAt(ARG_KEY key, ARG_VALUE value) { (*this)[key] = value; }
  // FALSE when the key was absent.
  BOOL RemoveKey(ARG_KEY key) {
    if (m_table.empty()) return FALSE;
    Assoc** link = &m_table[HashKey(key) % m_tableSize];
    for (; *link; link = &(*link)->next) {
      if ((*link)->key == key) {
        Assoc* gone = *link;
        *link = gone->next;
        delete gone;
        // An emptied map gives its buckets back.
        if (--m_count == 0) RemoveAll();
        return TRUE;
      }
    }
    return FALSE;
  }
  void RemoveAll() {
    for (Assoc* head : m_table) {
      while (head) {
        Assoc* next = head->next;
        delete head;
        head = next;
      }
    }
    m_table.clear();
    m_count = 0;
  }

  // NULL for an empty map.
  POSITION GetStartPosition() const { return m_count ? BEFORE_START_POSITION : nullptr; }
  // Copies out the entry at pos and moves pos to the next one (NULL after the last).
  void GetNextAssoc(POSITION& pos, KEY& key, VALUE& value) const {
    const Assoc* a = pos == BEFORE_START_POSITION ? FirstFrom(0) : reinterpret_cast<const Assoc*>(pos);
    if (!a) {
      pos = nullptr;
      return;
    }
    key = a->key;
    value = a->value;
    const Assoc* next = a->next ? a->next : FirstFrom(a->bucket + 1);
    pos = reinterpret_cast<POSITION>(const_cast<Assoc*>(next));
  }

 private:
  Assoc* Find(ARG_KEY key) const {
    if (m_table.empty()) return nullptr;
    for (Assoc* a = m_table[HashKey(key) % m_tableSize]; a; a = a->next)
      if (a->key == key) return a;
    return nullptr;
  }
  const Assoc* FirstFrom(UINT bucket) const {
    for (UINT b = bucket; b < m_table.size(); ++b)
      if (m_table[b]) return m_table[b];
    return nullptr;
  }
  void Rehome(Assoc* a) {
    if (m_table.empty()) m_table.assign(m_tableSize, nullptr);
    a->bucket = HashKey(static_cast<ARG_KEY>(a->key)) % m_tableSize;
    a->next = m_table[a->bucket];
    m_table[a->bucket] = a;
  }
  void CopyFrom(const CMap& other) {
    POSITION pos = other.GetStartPosition();
    while (pos) {
      KEY k{};
      VALUE v{};
      other.GetNextAssoc(pos, k, v);
      SetAt(k, v);
    }
  }

  std::vector<Assoc*> m_table;
  UINT m_tableSize = 17;
  INT_PTR m_count = 0;
};

class CMapStringToString : public CMap<CString, LPCTSTR, CString, LPCTSTR> {};
class CMapStringToPtr : public CMap<CString, LPCTSTR, void*, void*> {};
class CMapStringToOb : public CMap<CString, LPCTSTR, CObject*, CObject*> {};
class CMapWordToPtr : public CMap<WORD, WORD, void*, void*> {};
class CMapWordToOb : public CMap<WORD, WORD, CObject*, CObject*> {};
class CMapPtrToPtr : public CMap<void*, void*, void*, void*> {};
class CMapPtrToWord : public CMap<void*, void*, WORD, WORD> {};
class CMapPtrToString : public CMap<void*, void*, CString, LPCTSTR> {};

// A map of BASE (one of the pointer maps) with typed keys and values.
template <class BASE, class KEY, class VALUE>
class CTypedPtrMap : public BASE {
  typedef typename BASE::BaseKey BaseKey;
  typedef typename BASE::BaseArgKey BaseArgKey;
  typedef typename BASE::BaseValue BaseValue;

 public:
  BOOL Lookup(BaseArgKey key, VALUE& value) const {
    BaseValue raw{};
    if (!BASE::Lookup(key, raw)) return FALSE;
    value = (VALUE)raw;
    return TRUE;
  }
  VALUE& operator[](BaseArgKey key) { return reinterpret_cast<VALUE&>(BASE::operator[](key)); }
  void SetAt(KEY key, VALUE value) { BASE::SetAt(key, value); }
  BOOL RemoveKey(KEY key) { return BASE::RemoveKey(key); }
  void GetNextAssoc(POSITION& pos, KEY& key, VALUE& value) const {
    BaseKey k{};
    BaseValue raw{};
    BASE::GetNextAssoc(pos, k, raw);
    key = (KEY)k;
    value = (VALUE)raw;
  }
};
