/*
 * Keeps a file's bytes in a vector with one read and write position, in the style of stdio. Read
 * and Write move whole items from that position and advance it, while Seek may place it past the
 * end. Open and Close both drop the contents.
 */
#include <stratum/CxMemFile.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {
// A memory file never grows past this, whatever position a caller seeks to.
constexpr size_t kMaxMemFileBytes = size_t{1} << 30;
}  // namespace

CxMemFile::CxMemFile(const BYTE* pBuffer, DWORD size) {
  if (pBuffer && size) m_data.assign(pBuffer, pBuffer + size);
}

bool CxMemFile::Open() {
  m_data.clear();
  m_pos = 0;
  return true;
}

bool CxMemFile::Close() {
  // Swapping with an empty vector releases the memory, which clear() need not do.
  std::vector<BYTE>().swap(m_data);
  m_pos = 0;
  return true;
}

size_t CxMemFile::Read(void* buffer, size_t size, size_t count) {
  if (!buffer || size == 0 || m_pos >= m_data.size()) return 0;
  // Only whole items are read: with 7 bytes left and size 4, one item is copied and 3 bytes stay
  // unread.
  const size_t items = std::min(count, (m_data.size() - m_pos) / size);
  std::memcpy(buffer, m_data.data() + m_pos, items * size);
  m_pos += items * size;
  return items;
}

size_t CxMemFile::Write(const void* buffer, size_t size, size_t count) {
  if (!buffer || size == 0 || count == 0) return 0;
  // The position is tested first so that the subtraction cannot wrap, and dividing by size avoids
  // an overflow in size * count.
  if (m_pos > kMaxMemFileBytes || count > (kMaxMemFileBytes - m_pos) / size) return 0;
  const size_t bytes = size * count;
  // Writing past the end grows the vector, and a gap left by Seek is filled with zeros.
  if (m_pos + bytes > m_data.size()) m_data.resize(m_pos + bytes);
  std::memcpy(m_data.data() + m_pos, buffer, bytes);
  m_pos += bytes;
  return count;
}

bool CxMemFile::Seek(int64_t offset, int origin) {
  int64_t base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? Tell() : Size();
  // Both tests run before m_pos changes, so a refused seek leaves the position where it was.
  if ((offset < 0 && base + offset < 0) || (offset > 0 && base > INT64_MAX - offset)) return false;
  m_pos = static_cast<size_t>(base + offset);
  return true;
}
