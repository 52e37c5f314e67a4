/*
 * Provides Global* memory handles as numbers that key a map of byte blocks, and builds
 * CSharedFile, a growing file in memory, on top of them. A handle is not an address: GlobalLock
 * turns it into a pointer. One mutex guards the map and the handle counter. CSharedFile locks its
 * block just for the length of each copy, and can give the block away with Detach or take one over
 * with SetHandle.
 */
#include <base/GlobalMemory.h>

#include <algorithm>
#include <cstring>

#include <map>
#include <mutex>
#include <vector>

namespace {
struct Block {
  std::vector<unsigned char> bytes;
  // GlobalReAlloc and GlobalFree do not look at this count, so a pointer from GlobalLock must not
  // be used after either of them.
  int locks = 0;
};
std::mutex& Lock() {
  static std::mutex m;
  return m;
}
std::map<uintptr_t, Block>& Blocks() {
  // Never deleted, so objects destroyed late in program exit can still free their blocks.
  static auto* blocks = new std::map<uintptr_t, Block>;
  return *blocks;
}
// Guarded by Lock(). Numbers only rise, so a freed handle does not come to mean a newer block.
uintptr_t g_next = 0x10000;
}  // namespace

HGLOBAL GlobalAlloc(UINT, SIZE_T bytes) {
  std::lock_guard<std::mutex> lock(Lock());
  uintptr_t id = g_next++;
  try {
    Blocks()[id].bytes.assign(bytes, 0);
  } catch (const std::bad_alloc&) {
    // The [] above has already added the entry, so it must be taken out again.
    Blocks().erase(id);
    return nullptr;
  }
  return (HGLOBAL)id;
}

HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT) {
  std::lock_guard<std::mutex> lock(Lock());
  auto it = Blocks().find((uintptr_t)mem);
  if (it == Blocks().end()) return nullptr;
  try {
    // Old bytes are kept and added ones are zero. If memory runs out, the block and its handle
    // stay as they were.
    it->second.bytes.resize(bytes, 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return mem;
}

LPVOID GlobalLock(HGLOBAL mem) {
  std::lock_guard<std::mutex> lock(Lock());
  auto it = Blocks().find((uintptr_t)mem);
  if (it == Blocks().end()) return nullptr;
  ++it->second.locks;
  // An empty block still gives a pointer, as a locked block always does.
  static unsigned char empty = 0;
  return it->second.bytes.empty() ? &empty : it->second.bytes.data();
}

BOOL GlobalUnlock(HGLOBAL mem) {
  std::lock_guard<std::mutex> lock(Lock());
  auto it = Blocks().find((uintptr_t)mem);
  if (it == Blocks().end() || it->second.locks == 0) return FALSE;
  // TRUE means still locked: after two locks, the first unlock gives TRUE and the second FALSE.
  return --it->second.locks > 0;
}

SIZE_T GlobalSize(HGLOBAL mem) {
  std::lock_guard<std::mutex> lock(Lock());
  auto it = Blocks().find((uintptr_t)mem);
  return it == Blocks().end() ? 0 : it->second.bytes.size();
}

HGLOBAL GlobalFree(HGLOBAL mem) {
  std::lock_guard<std::mutex> lock(Lock());
  return Blocks().erase((uintptr_t)mem) ? nullptr : mem;
}

size_t base::GlobalBlockCount() {
  std::lock_guard<std::mutex> lock(Lock());
  return Blocks().size();
}

// ---- CSharedFile ----

CSharedFile::CSharedFile(UINT allocFlags, UINT growBytes)
    : m_flags(allocFlags), m_grow(growBytes ? growBytes : 4096) {}

CSharedFile::~CSharedFile() { Close(); }

void CSharedFile::Reserve(ULONGLONG bytes) {
  if (bytes <= m_capacity) return;
  // Rounds up to whole growth steps: with m_grow 4096, 5000 bytes become 8192.
  ULONGLONG capacity = ((bytes + m_grow - 1) / m_grow) * m_grow;
  HGLOBAL mem =
      m_mem ? GlobalReAlloc(m_mem, (SIZE_T)capacity, m_flags) : GlobalAlloc(m_flags, (SIZE_T)capacity);
  // m_mem is not yet changed here, so the contents survive the exception.
  if (!mem) throw new CMemoryException;
  m_mem = mem;
  m_capacity = capacity;
}

UINT CSharedFile::Read(void* buf, UINT count) {
  if (!m_mem || m_position >= m_length || !buf) return 0;
  UINT n = (UINT)std::min<ULONGLONG>(count, m_length - m_position);
  const char* p = (const char*)GlobalLock(m_mem);
  memcpy(buf, p + m_position, n);
  GlobalUnlock(m_mem);
  m_position += n;
  return n;
}

void CSharedFile::Write(const void* buf, UINT count) {
  if (!count || !buf) return;
  // After a Seek the position may lie past m_length; the write then extends the file over the gap.
  Reserve(m_position + count);
  char* p = (char*)GlobalLock(m_mem);
  memcpy(p + m_position, buf, count);
  GlobalUnlock(m_mem);
  m_position += count;
  m_length = std::max(m_length, m_position);
}

ULONGLONG CSharedFile::Seek(LONGLONG offset, UINT from) {
  // Values of from other than begin and current count from the end: offset -10 in a 100-byte file
  // gives 90.
  LONGLONG base = from == begin ? 0 : from == current ? (LONGLONG)m_position : (LONGLONG)m_length;
  LONGLONG at = base + offset;
  if (at < 0) throw new CFileException(CFileException::badSeek);
  m_position = (ULONGLONG)at;
  return m_position;
}

void CSharedFile::SetLength(ULONGLONG length) {
  Reserve(length);
  m_length = length;
  if (m_position > m_length) m_position = m_length;
}

void CSharedFile::Close() {
  if (m_mem) GlobalFree(m_mem);
  m_mem = nullptr;
  m_length = m_position = m_capacity = 0;
}

HGLOBAL CSharedFile::Detach() {
  if (!m_mem) Reserve(1);
  // Cuts off spare capacity so that GlobalSize tells the length of the contents, with at least one
  // byte. If that fails the block goes out uncut. The caller must free the handle.
  HGLOBAL mem = GlobalReAlloc(m_mem, (SIZE_T)std::max<ULONGLONG>(1, m_length), m_flags);
  if (!mem) mem = m_mem;
  m_mem = nullptr;
  m_length = m_position = m_capacity = 0;
  return mem;
}

void CSharedFile::SetHandle(HGLOBAL mem, BOOL) {
  // Frees the block held so far, so mem must not be that same handle. The new block is then this
  // object's to free.
  Close();
  m_mem = mem;
  m_capacity = m_length = mem ? GlobalSize(mem) : 0;
  m_position = 0;
}
