// CNDKMessage: Conduit's message container, an identifier plus an ordered list of typed
// elements, with the compact wire form that peers exchange (little-endian, no padding) and the
// archive form. Elements of type 6 and 7 (unsigned long, long) carry 32-bit values everywhere:
// on the wire, in the archive and in memory, whatever the width of long on this machine.
#pragma once

#include <base/Archive.h>
#include <base/Array.h>
#include <base/CString.h>
#include <base/Object.h>

// Element type codes; the numbers are part of the wire form.
enum NDKDataType {
  NDKDataUChar = 0,
  NDKDataChar = 1,
  NDKDataUShort = 2,
  NDKDataShort = 3,
  NDKDataUInt = 4,
  NDKDataInt = 5,
  NDKDataULong = 6,
  NDKDataLong = 7,
  NDKDataFloat = 8,
  NDKDataDouble = 9,
  NDKDataString = 10,
  NDKDataBuffer = 11,
  NDKDataInt64 = 12,
};

// A binary block: an owned copy (malloc/free), or the caller's data referred to without copying
// (optionally released with delete[] when the block is released or replaced: allocate it with
// new char[]).
class CNDKBlock {
 public:
  CNDKBlock() = default;
  CNDKBlock(const CNDKBlock&) = delete;
  CNDKBlock& operator=(const CNDKBlock&) = delete;
  virtual ~CNDKBlock() { Release(); }

  // Replaces the data. size 0 leaves the block empty. noCopy: refer to data (a null pointer gives
  // size 0), deleteOnRelease is kept; otherwise an owned copy of size bytes is made.
  void SetData(const void* data, unsigned int size, int noCopy, int deleteOnRelease);
  // Releases the data by the flag that applies; the block is then empty.
  void Release();
  char* GetData() const { return m_data; }
  unsigned int GetSize() const { return m_size; }
  BOOL IsOwnedCopy() const { return m_ownedCopy; }
  BOOL IsDeleteOnRelease() const { return m_deleteOnRelease; }

 private:
  friend class CNDKElement;
  char* m_data = nullptr;
  unsigned int m_size = 0;
  int m_ownedCopy = 0;
  int m_deleteOnRelease = 0;
  // While a block arrives in chunks: the size its chunks announce. m_size counts the bytes that
  // arrived so far, so the buffer only grows with data actually received.
  unsigned int m_expectedSize = 0;
  unsigned int m_capacity = 0;
};

// One element of a message.
class CNDKElement {
 public:
  CNDKElement() = default;
  CNDKElement(const CNDKElement&) = delete;
  CNDKElement& operator=(const CNDKElement&) = delete;
  virtual ~CNDKElement() = default;

  // Copies type, value, text, continuation flag and block (always as an owned copy).
  void CopyFrom(const CNDKElement& other);

  // Writes the element (or its next chunk, from offset partial) into at most space bytes.
  // Returns the bytes written, 0 when it does not fit; partial is updated for texts and blocks.
  int WriteTo(char* buffer, int space, unsigned int& partial) const;
  // Reads one element (or the next chunk of this one when continuing) from n bytes. Returns the
  // bytes consumed, 0 when they do not hold a whole element.
  int ReadFrom(const char* data, int n, bool continuing);

  int m_type = NDKDataString;
  unsigned char m_value[8] = {};
  CString m_text;
  CNDKBlock m_block;
  int m_continued = 0;

 private:
  int ReadBlockChunk(const char* data, int n, bool continuing);
};

class CNDKMessage : public CObject {
  DECLARE_SERIAL(CNDKMessage)

 public:
  CNDKMessage() = default;
  explicit CNDKMessage(long id) : m_lId(id) {}
  CNDKMessage(const CNDKMessage& other);
  CNDKMessage& operator=(const CNDKMessage& other);
  ~CNDKMessage() override { RemoveAll(); }

  void SetId(long id) { m_lId = id; }
  long GetId() const { return m_lId; }
  long GetNbElements() const { return (long)m_elements.GetSize(); }

  // Appends one element; the overload chooses the type code.
  void Add(unsigned char v);
  void Add(char v);
  void Add(unsigned short v);
  void Add(short v);
  void Add(unsigned int v);
  void Add(int v);
  void Add(unsigned long v);  // type 6: kept as 32 bits
  void Add(long v);           // type 7: kept as 32 bits
  void Add(long long v);      // type 12
  void Add(float v);
  void Add(double v);
  void Add(const CString& v);
  void Add(const char* v) { Add(CString(v)); }
  // A block element: see CNDKBlock::SetData for the four values.
  void Add(void* data, unsigned int size, int noCopy = 0, int deleteOnRelease = 0);

  // Replaces the element at index (giving it the new type) or stores a new one there, growing the
  // list; slots in between stay empty. A negative index is ignored.
  void SetAt(long index, unsigned char v);
  void SetAt(long index, char v);
  void SetAt(long index, unsigned short v);
  void SetAt(long index, short v);
  void SetAt(long index, unsigned int v);
  void SetAt(long index, int v);
  void SetAt(long index, unsigned long v);
  void SetAt(long index, long v);
  void SetAt(long index, long long v);
  void SetAt(long index, float v);
  void SetAt(long index, double v);
  void SetAt(long index, const CString& v);
  void SetAt(long index, const char* v) { SetAt(index, CString(v)); }
  void SetAt(long index, void* data, unsigned int size, int noCopy = 0, int deleteOnRelease = 0);

  // Indices GetAt accepts (0 to count-1) and SetAt accepts (0 or more).
  BOOL IsValidGetIndex(long index) const { return index >= 0 && index < GetNbElements(); }
  BOOL IsValidSetIndex(long index) const { return index >= 0; }

  // The element's type code; 10 (text) for an index outside the list or an empty slot.
  int GetDataTypeAt(long index) const;

  // Copies the element's value into out when the index is valid and the type code is the one of
  // out's type; otherwise out is left untouched.
  void GetAt(long index, unsigned char& out) const;
  void GetAt(long index, char& out) const;
  void GetAt(long index, long long& out) const;
  void GetAt(long index, unsigned short& out) const;
  void GetAt(long index, short& out) const;
  void GetAt(long index, unsigned int& out) const;
  void GetAt(long index, int& out) const;
  void GetAt(long index, unsigned long& out) const;
  void GetAt(long index, long& out) const;
  void GetAt(long index, float& out) const;
  void GetAt(long index, double& out) const;
  void GetAt(long index, CString& out) const;
  // Copies the first min(size, block size) bytes of a block element into buffer.
  void GetAt(long index, void* buffer, unsigned int size) const;
  // Hands out the block's own data and size; the message keeps ownership.
  void GetAt(long index, char*& data, unsigned int& size) const;

  // Sequential reading: GetAt at the read index, then the index advances whatever the type.
  void ResetCurrentIndex() { m_lCurrentIndex = 0; }
  BOOL IsLastCurrentIndex() const { return m_lCurrentIndex >= GetNbElements(); }
  long GetCurrentIndex() const { return m_lCurrentIndex; }
  void GetNext(unsigned char& out) { GetAt(m_lCurrentIndex++, out); }
  void GetNext(char& out) { GetAt(m_lCurrentIndex++, out); }
  void GetNext(unsigned short& out) { GetAt(m_lCurrentIndex++, out); }
  void GetNext(short& out) { GetAt(m_lCurrentIndex++, out); }
  void GetNext(unsigned int& out) { GetAt(m_lCurrentIndex++, out); }
  void GetNext(int& out) { GetAt(m_lCurrentIndex++, out); }
  void GetNext(unsigned long& out) { GetAt(m_lCurrentIndex++, out); }
  void GetNext(long& out) { GetAt(m_lCurrentIndex++, out); }
  void GetNext(float& out) { GetAt(m_lCurrentIndex++, out); }
  void GetNext(double& out) { GetAt(m_lCurrentIndex++, out); }
  void GetNext(CString& out) { GetAt(m_lCurrentIndex++, out); }
  void GetNext(void* buffer, unsigned int size) { GetAt(m_lCurrentIndex++, buffer, size); }

  // Releases every element.
  void RemoveAll();

  // Writes elements from index on into buffer (at most maxBytes bytes) and returns the bytes
  // written. index advances past every element written whole; partial is the offset at which a
  // split text or block continues (0 when none is split). Start with index 0 and partial 0; the
  // whole message went out when index reached the count with partial 0.
  int DataToBuffer(char* buffer, int& index, unsigned int& partial, int maxBytes) const;
  // Parses elements from length bytes and appends them; returns the bytes consumed. With
  // continueLast the first element continues the last one when its continuation flag is set.
  int BufferToData(const char* buffer, int length, int continueLast);

  // Stores or loads the archive form; both end with the read index at 0. Loading throws
  // CArchiveException* for a short file or an unknown type code.
  virtual void Serialize(CArchive& ar);

  // The empty diagnostic hooks of serializable classes.
  virtual void AssertValid() const {}
  virtual void Dump() const {}

 private:
  CNDKElement* SlotFor(long index, int type);  // the element to set at index, or null
  const CNDKElement* Matching(long index, int type) const;

  long m_lId = 0;
  long m_lCurrentIndex = 0;
  CArray<CNDKElement*, CNDKElement*> m_elements;
};
