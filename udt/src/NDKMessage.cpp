// CNDKMessage and its elements.
// [SECTION] blocks  [SECTION] element wire form  [SECTION] message: build and read
// [SECTION] message: wire loops  [SECTION] message: archive form
#include <udt/NDKMessage.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

// The last argument is the schema number of the archive form that Serialize writes; a change to
// that layout calls for a new number.
IMPLEMENT_SERIAL(CNDKMessage, CObject, 1)

namespace {

const int kMaxChunk = 0xFFFF;  // chunk lengths are 16-bit

// Wire form of an element: its type byte, then a scalar's value bytes, or a chunk of a text or a
// block behind a header of little-endian fields.
const int kTypeBytes = 1;
const int kChunkLengthAt = 1;  // 16-bit length of the chunk
// Text chunk: type, length, offset of the next chunk (0 for the last), the bytes.
const int kTextNextAt = 3;
// 1 type byte + 2 length bytes + 4 offset bytes, so the text itself starts at byte 7.
const int kTextHeader = 7;
// Block chunk: type, length, total size, offset of the next chunk (0 for the last), the bytes.
const int kBlockTotalAt = 3;
const int kBlockNextAt = 7;
// 1 + 2 + 4 + 4 bytes; the total size makes this header four bytes longer than that of a text.
const int kBlockHeader = 11;

// Value bytes on the wire of the scalar type codes; 0 for texts, blocks and unknown codes.
int ScalarSize(int type) {
  // The sizes belong to the wire, not to the compiler: a long counts 4 bytes even where C++ gives
  // it 8. Both ends must agree on this table, since a scalar carries no length of its own.
  switch (type) {
    case NDKDataUChar:
    case NDKDataChar:
      return 1;
    case NDKDataUShort:
    case NDKDataShort:
      return 2;
    case NDKDataUInt:
    case NDKDataInt:
    case NDKDataULong:
    case NDKDataLong:
    case NDKDataFloat:
      return 4;
    case NDKDataDouble:
    case NDKDataInt64:
      return 8;
    default:
      return 0;
  }
}

// Writing byte by byte makes the result independent of the host's byte order and of alignment:
// 0x1234 becomes 34 12.
void Put16(char* p, unsigned int v) {
  p[0] = (char)(v & 0xFF);
  p[1] = (char)((v >> 8) & 0xFF);
}
void Put32(char* p, unsigned int v) {
  for (int i = 0; i < 4; ++i) p[i] = (char)((v >> (8 * i)) & 0xFF);
}
// The casts to unsigned char keep a byte of 0x80 or more from being sign-extended and spoiling the
// higher bits.
unsigned int Get16(const char* p) { return (unsigned char)p[0] | ((unsigned int)(unsigned char)p[1] << 8); }
unsigned int Get32(const char* p) {
  unsigned int v = 0;
  for (int i = 0; i < 4; ++i) v |= (unsigned int)(unsigned char)p[i] << (8 * i);
  return v;
}

// The value bytes of a scalar are kept little-endian in the element, as the wire has them.
template <class T>
void StoreValue(unsigned char (&value)[8], T v, int bytes) {
  unsigned long long bits = 0;
  std::memcpy(&bits, &v, sizeof(T) < sizeof(bits) ? sizeof(T) : sizeof(bits));
  std::memset(value, 0, sizeof(value));
  // Only the low bytes of the value are kept; the rest of the 8-byte field stays zero from the
  // memset above.
  for (int i = 0; i < bytes; ++i) value[i] = (unsigned char)(bits >> (8 * i));
}
unsigned long long LoadBits(const unsigned char (&value)[8], int bytes) {
  unsigned long long bits = 0;
  for (int i = 0; i < bytes; ++i) bits |= (unsigned long long)value[i] << (8 * i);
  return bits;
}

// The scalar of a value of the given width, sign-extended for signed types.
template <class T, int BYTES>
T LoadValue(const unsigned char (&value)[8]) {
  unsigned long long bits = LoadBits(value, BYTES);
  if constexpr (std::is_floating_point<T>::value) {
    T out;
    std::memcpy(&out, &bits, sizeof(T));
    return out;
  } else {
    // At 8 bytes there is nothing to extend, and a shift by 64 bits would be undefined.
    if constexpr (std::is_signed<T>::value && BYTES < 8) {
      // Example with 2 bytes: FE FF loads as 0xFFFE, bit 15 is set, so all bits from 16 up are
      // filled and the result is -2.
      if ((bits >> (BYTES * 8 - 1)) & 1) bits |= ~0ULL << (BYTES * 8);
    }
    return (T)(long long)bits;
  }
}

}  // namespace

// [SECTION] blocks

void CNDKBlock::Release() {
  // Three kinds of ownership end here: the block's own malloc copy goes to free, a caller's buffer
  // that was handed over goes to delete[], and a borrowed pointer is merely dropped.
  if (m_data) {
    if (m_ownedCopy)
      std::free(m_data);
    else if (m_deleteOnRelease)
      delete[] m_data;
  }
  m_data = nullptr;
  m_size = m_expectedSize = m_capacity = 0;
  m_ownedCopy = m_deleteOnRelease = 0;
}

// Replaces the content and leaves the block empty if nothing can be stored. The old storage is
// released first, so data must not point into it. Without noCopy a null data gives a zero-filled
// block of the given size. A size of 0 returns before ownership passes, so the caller then keeps
// its buffer.
void CNDKBlock::SetData(const void* data, unsigned int size, int noCopy, int deleteOnRelease) {
  Release();
  if (size == 0) return;
  if (noCopy) {
    if (!data) return;
    m_data = static_cast<char*>(const_cast<void*>(data));
    m_size = m_expectedSize = m_capacity = size;
    m_deleteOnRelease = deleteOnRelease ? 1 : 0;
    return;
  }
  m_data = static_cast<char*>(std::malloc(size));
  if (!m_data) return;
  if (data)
    std::memcpy(m_data, data, size);
  else
    std::memset(m_data, 0, size);
  m_size = m_expectedSize = m_capacity = size;
  m_ownedCopy = 1;
}

// [SECTION] element wire form

void CNDKElement::CopyFrom(const CNDKElement& other) {
  // A deep copy: the block is duplicated even where the source only borrows its memory, so the two
  // elements never share storage.
  m_type = other.m_type;
  std::memcpy(m_value, other.m_value, sizeof(m_value));
  m_text = other.m_text;
  m_continued = other.m_continued;
  m_block.SetData(other.m_block.m_data, other.m_block.m_size, 0, 0);
  // SetData has just set the expected size to the bytes at hand. Restoring the announced total
  // lets the copy of a half-received block accept its remaining chunks.
  m_block.m_expectedSize = other.m_block.m_expectedSize;
}

// Writes one chunk and returns its length, or 0 if it does not fit, with partial left as it was.
// On entry partial is the offset of the first byte still to send; on return from a written chunk
// it is the offset to resume at, or 0 once the element is complete.
int CNDKElement::WriteTo(char* buffer, int space, unsigned int& partial) const {
  if (!buffer || space <= 0) return 0;
  if (m_type == NDKDataString) {
    if (space < kTextHeader) return 0;
    const unsigned int length = (unsigned int)m_text.GetLength();
    const unsigned int from = std::min(partial, length);
    const unsigned int remaining = length - from;
    // With room for the header alone the chunk would carry no bytes. At offset 0 the next offset
    // would then also be 0, which tells the reader that the text is complete.
    if (space == kTextHeader && remaining > 0) return 0;
    const unsigned int room = std::min<unsigned int>((unsigned int)space - kTextHeader, kMaxChunk);
    unsigned int chunk = remaining;
    unsigned int next = 0;
    // Example: a text of 250 bytes with space 107 has room for 100. The calls send 100, 100 and 50
    // bytes with next offsets 100, 200 and 0.
    if (remaining > room) {
      chunk = room;
      next = from + chunk;
    }
    buffer[0] = (char)NDKDataString;
    Put16(buffer + kChunkLengthAt, chunk);
    Put32(buffer + kTextNextAt, next);
    if (chunk) std::memcpy(buffer + kTextHeader, (LPCTSTR)m_text + from, chunk);
    partial = next;
    return (int)chunk + kTextHeader;
  }
  if (m_type == NDKDataBuffer) {
    buffer[0] = (char)NDKDataBuffer;
    const unsigned int size = m_block.m_size;
    // An empty block is its type byte alone, with no header behind it; ReadBlockChunk has a
    // matching way out that consumes one byte.
    if (size == 0 || !m_block.m_data) {
      partial = 0;
      return kTypeBytes;
    }
    // A block that has data waits for a buffer with room for a chunk: sending its type byte
    // alone would deliver it to the peer as an empty block.
    if (space < kBlockHeader + 1) return 0;
    const unsigned int from = std::min(partial, size);
    const unsigned int remaining = size - from;
    const unsigned int room = std::min<unsigned int>((unsigned int)space - kBlockHeader, kMaxChunk);
    unsigned int chunk = remaining;
    unsigned int next = 0;
    if (remaining > room) {
      chunk = room;
      next = from + chunk;
    }
    Put16(buffer + kChunkLengthAt, chunk);
    // The full size travels in every chunk, so the reader can check that a continuation belongs to
    // the block it has begun.
    Put32(buffer + kBlockTotalAt, size);
    Put32(buffer + kBlockNextAt, next);
    if (chunk) std::memcpy(buffer + kBlockHeader, m_block.m_data + from, chunk);
    partial = next;
    return (int)chunk + kBlockHeader;
  }
  const int bytes = ScalarSize(m_type);
  // A type code without a size is refused, not sent as a bare type byte.
  if (bytes == 0 || space < kTypeBytes + bytes) return 0;
  buffer[0] = (char)m_type;
  std::memcpy(buffer + kTypeBytes, m_value, (size_t)bytes);
  return kTypeBytes + bytes;
}

// Reads one element or chunk and returns the bytes consumed; 0 means the data is refused, which
// ends the loop in BufferToData. With continuing set, the chunk is added to what this element
// already holds.
int CNDKElement::ReadFrom(const char* data, int n, bool continuing) {
  if (!data || n <= 0) return 0;
  // Going through signed char turns bytes from 0x80 up into negative numbers whatever the
  // platform's plain char is, and the range test then refuses them.
  const int type = (signed char)data[0];
  if (type < 0 || type > NDKDataInt64) return 0;
  // A chunk that continues an element must be of the element's own type.
  if (continuing && type != m_type) return 0;
  if (type == NDKDataString) {
    if (n < kTextHeader) return 0;
    const int length = (int)Get16(data + kChunkLengthAt);
    // The length comes from the wire, so it must fit in the bytes that are really there: with n =
    // 20 at most 13 are accepted.
    if (length > n - kTextHeader) return 0;
    const unsigned int next = Get32(data + kTextNextAt);
    const char* chunk = data + kTextHeader;
    // The text ends at the first zero byte, yet the whole chunk counts as consumed: a chunk of 5
    // bytes with a zero at position 2 yields 2 characters and returns 12.
    const void* zero = std::memchr(chunk, 0, (size_t)length);
    const int textLength = zero ? (int)(static_cast<const char*>(zero) - chunk) : length;
    m_type = NDKDataString;
    if (continuing)
      m_text += CString(chunk, textLength);
    else
      m_text = CString(chunk, textLength);
    // Text chunks are joined in the order they arrive; of the next offset only zero or non-zero
    // matters here.
    m_continued = next != 0;
    return length + kTextHeader;
  }
  if (type == NDKDataBuffer) {
    m_type = NDKDataBuffer;
    return ReadBlockChunk(data, n, continuing);
  }
  const int bytes = ScalarSize(type);
  if (n < kTypeBytes + bytes) return 0;
  m_type = type;
  std::memset(m_value, 0, sizeof(m_value));
  std::memcpy(m_value, data + kTypeBytes, (size_t)bytes);
  m_continued = 0;
  return kTypeBytes + bytes;
}

// Appends one chunk to the block, or empties the block and consumes just the type byte. It never
// returns 0, so a bad block header does not by itself stop BufferToData.
int CNDKElement::ReadBlockChunk(const char* data, int n, bool continuing) {
  CNDKBlock& b = m_block;
  bool accepted = n >= kBlockHeader;
  unsigned int length = 0, total = 0, next = 0;
  if (accepted) {
    length = Get16(data + kChunkLengthAt);
    total = Get32(data + kBlockTotalAt);
    next = Get32(data + kBlockNextAt);
    // The end of this chunk is the next offset, or the total for the last chunk. For a block of
    // 250 bytes, a length of 100 with next 200 covers 100 to 200, and a length of 50 with next 0
    // covers 200 to 250.
    const unsigned int end = next ? next : total;
    accepted = length >= 1 && (int)length <= n - kBlockHeader && total > 0 && end >= length && end <= total;
    // Chunks arrive in order: each starts where the bytes received so far end. Holding to that
    // keeps a lying total size from allocating more than the data that actually came.
    const unsigned int start = end - length;
    // Only a malloc copy may be extended, because the code below reallocates and writes into it; a
    // borrowed buffer fails this test.
    const bool sameBlock = continuing && b.m_ownedCopy && b.m_expectedSize == total;
    // A continuation must start exactly at the bytes already held and a new block at 0, so a lost,
    // repeated or reordered chunk is refused.
    accepted = accepted && start == (sameBlock ? b.m_size : 0u);
    if (accepted && !sameBlock) b.Release();
    if (accepted && end > b.m_capacity) {
      // Capacity doubles up to the total, but always covers this chunk. With a total of 1000 and
      // chunks of 100 it goes 100, 200, 400, so the fourth chunk needs no reallocation.
      unsigned int capacity = std::max(end, std::min(total, b.m_capacity * 2));
      // After Release the pointer is null and realloc acts as malloc. If it fails, the old memory
      // is still held by m_data and is freed by the Release further down.
      char* grown = static_cast<char*>(std::realloc(b.m_data, capacity));
      if (!grown) {
        accepted = false;
      } else {
        b.m_data = grown;
        b.m_capacity = capacity;
      }
    }
    if (accepted) {
      std::memcpy(b.m_data + start, data + kBlockHeader, length);
      b.m_size = end;
      b.m_expectedSize = total;
      b.m_ownedCopy = 1;
      b.m_deleteOnRelease = 0;
      m_continued = next != 0;
      return (int)length + kBlockHeader;
    }
  }
  b.Release();
  m_continued = 0;
  return kTypeBytes;
}

// [SECTION] message: build and read

CNDKMessage::CNDKMessage(const CNDKMessage& other) : CObject() { *this = other; }

CNDKMessage& CNDKMessage::operator=(const CNDKMessage& other) {
  // Without this test RemoveAll would delete the very elements about to be copied.
  if (&other == this) return *this;
  m_lId = other.m_lId;
  m_lCurrentIndex = other.m_lCurrentIndex;
  RemoveAll();
  for (INT_PTR i = 0; i < other.m_elements.GetSize(); ++i) {
    const CNDKElement* src = other.m_elements[i];
    if (!src) continue;
    CNDKElement* e = new CNDKElement;
    e->CopyFrom(*src);
    m_elements.Add(e);
  }
  return *this;
}

// The message owns its elements: they are deleted first, then the array drops the pointers. Empty
// slots are null, which delete ignores.
void CNDKMessage::RemoveAll() {
  for (INT_PTR i = 0; i < m_elements.GetSize(); ++i) delete m_elements[i];
  m_elements.RemoveAll();
}

// Gives the element at index, ready to be filled, or null if the index is not valid for setting.
// Slots skipped while growing stay null, so code walking the array must allow for that. The type
// is changed at once, but an old text or block remains, and the callers clear what they must.
CNDKElement* CNDKMessage::SlotFor(long index, int type) {
  if (!IsValidSetIndex(index)) return nullptr;
  if (index >= GetNbElements()) m_elements.SetAtGrow(index, nullptr);
  CNDKElement*& e = m_elements.ElementAt(index);
  if (!e) e = new CNDKElement;
  e->m_type = type;
  e->m_continued = 0;
  return e;
}

// The type must match exactly, with no conversion between codes. A value added as unsigned int and
// asked for as int gives null, and the GetAt methods then leave the caller's variable untouched,
// so callers should initialise it.
const CNDKElement* CNDKMessage::Matching(long index, int type) const {
  if (!IsValidGetIndex(index)) return nullptr;
  const CNDKElement* e = m_elements[index];
  return e && e->m_type == type ? e : nullptr;
}

int CNDKMessage::GetDataTypeAt(long index) const {
  // A missing element reports itself as a text, in line with DataToBuffer, which sends an empty
  // slot as one.
  if (index < 0 || index >= GetNbElements() || !m_elements[index]) return NDKDataString;
  return m_elements[index]->m_type;
}

// Each row yields Add, SetAt and GetAt for one C++ type. BYTES must equal ScalarSize(CODE),
// because WriteTo sends that many of the bytes stored here. SetAt releases the block that an
// earlier use of the slot may have left.
#define NDK_SCALAR(T, CODE, BYTES)                                                           \
  void CNDKMessage::Add(T v) { SetAt(GetNbElements(), v); }                                  \
  void CNDKMessage::SetAt(long index, T v) {                                                 \
    if (CNDKElement* e = SlotFor(index, CODE)) {                                             \
      e->m_block.Release();                                                                  \
      StoreValue(e->m_value, v, BYTES);                                                      \
    }                                                                                        \
  }                                                                                          \
  void CNDKMessage::GetAt(long index, T& out) const {                                        \
    if (const CNDKElement* e = Matching(index, CODE)) out = LoadValue<T, BYTES>(e->m_value); \
  }

// The rows for long and unsigned long keep 4 bytes: where long has 8, 0x100000005 comes back as 5.
// Larger values need the long long row.
NDK_SCALAR(unsigned char, NDKDataUChar, 1)
NDK_SCALAR(char, NDKDataChar, 1)
NDK_SCALAR(unsigned short, NDKDataUShort, 2)
NDK_SCALAR(short, NDKDataShort, 2)
NDK_SCALAR(unsigned int, NDKDataUInt, 4)
NDK_SCALAR(int, NDKDataInt, 4)
NDK_SCALAR(unsigned long, NDKDataULong, 4)
NDK_SCALAR(long, NDKDataLong, 4)
NDK_SCALAR(long long, NDKDataInt64, 8)
NDK_SCALAR(float, NDKDataFloat, 4)
NDK_SCALAR(double, NDKDataDouble, 8)
#undef NDK_SCALAR

void CNDKMessage::Add(const CString& v) { SetAt(GetNbElements(), v); }
void CNDKMessage::SetAt(long index, const CString& v) {
  if (CNDKElement* e = SlotFor(index, NDKDataString)) {
    e->m_block.Release();
    e->m_text = v;
  }
}
void CNDKMessage::GetAt(long index, CString& out) const {
  if (const CNDKElement* e = Matching(index, NDKDataString)) out = e->m_text;
}

// With noCopy the message holds the caller's pointer, which must stay valid as long as the element
// does. If deleteOnRelease is set as well, the buffer passes to the message and must come from
// new[].
void CNDKMessage::Add(void* data, unsigned int size, int noCopy, int deleteOnRelease) {
  SetAt(GetNbElements(), data, size, noCopy, deleteOnRelease);
}
void CNDKMessage::SetAt(long index, void* data, unsigned int size, int noCopy, int deleteOnRelease) {
  if (CNDKElement* e = SlotFor(index, NDKDataBuffer)) {
    e->m_text.Empty();
    e->m_block.SetData(data, size, noCopy, deleteOnRelease);
  }
}
void CNDKMessage::GetAt(long index, void* buffer, unsigned int size) const {
  const CNDKElement* e = Matching(index, NDKDataBuffer);
  if (!e || !buffer) return;
  // Copies no more than both sides hold; if the block is shorter, the rest of the buffer keeps its
  // old content and the caller is not told.
  const unsigned int n = std::min(size, e->m_block.GetSize());
  if (n) std::memcpy(buffer, e->m_block.GetData(), n);
}
// Passes on the block's pointer without copying the bytes, so it must not be used once the element
// is overwritten or the message cleared.
void CNDKMessage::GetAt(long index, char*& data, unsigned int& size) const {
  if (const CNDKElement* e = Matching(index, NDKDataBuffer)) {
    data = e->m_block.GetData();
    size = e->m_block.GetSize();
  }
}

// [SECTION] message: wire loops

int CNDKMessage::DataToBuffer(char* buffer, int& index, unsigned int& partial, int maxBytes) const {
  if (!buffer || index < 0 || index >= GetNbElements()) return 0;
  static const CNDKElement emptySlot;  // an empty slot goes out as an empty text
  int used = 0;
  while (index < GetNbElements()) {
    const CNDKElement* e = m_elements[index] ? m_elements[index] : &emptySlot;
    const int written = e->WriteTo(buffer + used, maxBytes - used, partial);
    if (written == 0 || used + written > maxBytes) break;
    used += written;
    // A split element must be the last thing in its buffer, since BufferToData continues an
    // element only from the start of a buffer.
    if (partial != 0) break;
    ++index;
    if (used == maxBytes) break;
  }
  return used;
}

// Appends the elements found in one buffer and returns the bytes consumed. A result below length
// means an element was refused; those read before it stay in the message.
int CNDKMessage::BufferToData(const char* buffer, int length, int continueLast) {
  if (!buffer || length <= 0) return 0;
  if (continueLast && GetNbElements() == 0) return 0;
  int used = 0;
  bool first = true;
  while (used < length) {
    CNDKElement* last = GetNbElements() ? m_elements[GetNbElements() - 1] : nullptr;
    // Only the first chunk can extend the last element, and only if the caller asks for it and
    // that element still expects more.
    const bool continuing = first && continueLast && last && last->m_continued;
    first = false;
    CNDKElement* e = continuing ? last : new CNDKElement;
    const int got = e->ReadFrom(buffer + used, length - used, continuing);
    if (got == 0) {
      // A refused continuation takes the half-received element with it. It must leave the array
      // before it is deleted; a new element was never added.
      if (continuing) m_elements.RemoveAt(GetNbElements() - 1);
      delete e;
      break;
    }
    if (!continuing) m_elements.Add(e);
    used += got;
  }
  return used;
}

// [SECTION] message: archive form

void CNDKMessage::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // The archive holds the id and the element count, then for each element a type byte and its
    // content. The casts fix the width of each field, and the reading branch must follow the same
    // order.
    ar << (LONG)m_lId << (LONG)GetNbElements();
    for (INT_PTR i = 0; i < m_elements.GetSize(); ++i) {
      static const CNDKElement emptySlot;
      // An empty slot is written as a default element, so the number of records always matches the
      // count.
      const CNDKElement& e = m_elements[i] ? *m_elements[i] : emptySlot;
      ar << (BYTE)e.m_type;
      if (e.m_type == NDKDataString) {
        ar << e.m_text;
      } else if (e.m_type == NDKDataBuffer) {
        ar << (DWORD)e.m_block.GetSize();
        ar.Write(e.m_block.GetData(), e.m_block.GetSize());
      } else {
        // All 8 value bytes are stored whatever the type, so the reader needs no size table to
        // find the next record.
        ar.Write(e.m_value, sizeof(e.m_value));
      }
    }
  } else {
    RemoveAll();
    m_lCurrentIndex = 0;
    LONG id = 0, count = 0;
    ar >> id >> count;
    m_lId = id;
    for (LONG i = 0; i < count; ++i) {
      BYTE type = 0;
      ar >> type;
      // Thrown before the element is created; the elements loaded so far stay in the message.
      if (type > NDKDataInt64) throw new CArchiveException(CArchiveException::badIndex);
      CNDKElement* e = new CNDKElement;
      m_elements.Add(e);  // owned by the message from here, even when a read below throws
      e->m_type = type;
      if (type == NDKDataString) {
        ar >> e->m_text;
      } else if (type == NDKDataBuffer) {
        DWORD size = 0;
        ar >> size;
        // Read in pieces so a lying size ends at the end of the file, not in a huge allocation.
        std::string bytes;
        char piece[4096];
        while (size > 0) {
          // A block of 10000 bytes is read as 4096, 4096 and 1808.
          const UINT n = size < sizeof(piece) ? (UINT)size : (UINT)sizeof(piece);
          ar.ReadExact(piece, n);
          bytes.append(piece, n);
          size -= n;
        }
        e->m_block.SetData(bytes.data(), (unsigned int)bytes.size(), 0, 0);
      } else {
        ar.ReadExact(e->m_value, sizeof(e->m_value));
        // Only the value bytes of the type mean something; the rest is padding.
        const int bytes = ScalarSize(type);
        std::memset(e->m_value + bytes, 0, sizeof(e->m_value) - (size_t)bytes);
      }
    }
  }
  // Reached after storing too, so saving a message also resets its current index.
  m_lCurrentIndex = 0;
}
