// CxMemFile: a growable file in memory, read and written like a stdio file.
#pragma once

#include <base/WinTypes.h>

#include <cstdint>
#include <vector>

class CxMemFile {
 public:
  // Starts with a copy of `size` bytes of pBuffer (none when null), positioned at 0.
  explicit CxMemFile(const BYTE* pBuffer = nullptr, DWORD size = 0);

  // Open empties the file; Close drops its bytes. Both return true.
  bool Open();
  bool Close();

  // Reads up to count items of `size` bytes at the position; returns the whole items read.
  size_t Read(void* buffer, size_t size, size_t count);
  // Writes count items of `size` bytes at the position, growing the file; returns the items written.
  size_t Write(const void* buffer, size_t size, size_t count);
  // origin SEEK_SET, SEEK_CUR or SEEK_END; false for a position before 0.
  bool Seek(int64_t offset, int origin);
  int64_t Tell() const { return static_cast<int64_t>(m_pos); }
  int64_t Size() const { return static_cast<int64_t>(m_data.size()); }
  bool Eof() const { return m_pos >= m_data.size(); }
  bool Flush() { return true; }
  // The file's bytes (valid until the next write); null when it is empty.
  BYTE* GetBuffer() { return m_data.empty() ? nullptr : m_data.data(); }
  const std::vector<BYTE>& Bytes() const { return m_data; }

 private:
  std::vector<BYTE> m_data;
  size_t m_pos = 0;
};
