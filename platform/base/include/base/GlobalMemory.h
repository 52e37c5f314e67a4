// Global memory handles (GlobalAlloc and friends): blocks of bytes named by a handle, the form in
// which clipboard, drag-and-drop and printer settings travel. A handle stays valid until GlobalFree.
// CSharedFile writes a file into such a block.
#pragma once

#include <base/File.h>
#include <base/WinTypes.h>

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GMEM_DDESHARE 0x2000
#define GMEM_SHARE GMEM_DDESHARE
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

// A new block of `bytes` bytes (zeroed: every block is zeroed here); NULL when it cannot be had.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// Resizes the block; new bytes are zero. NULL (and the block unchanged) on failure.
HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags);
// The block's bytes (NULL for a bad handle); each lock needs its unlock.
LPVOID GlobalLock(HGLOBAL mem);
// FALSE when the block is no longer locked (or the handle is bad).
BOOL GlobalUnlock(HGLOBAL mem);
SIZE_T GlobalSize(HGLOBAL mem);  // 0 for a bad handle
// NULL on success, the handle itself when it was not a block.
HGLOBAL GlobalFree(HGLOBAL mem);

namespace base {
// Number of blocks not yet freed (tests check that transfers leave none behind).
size_t GlobalBlockCount();
}  // namespace base

// A memory file whose bytes live in a block of global memory: Detach hands the block over
// (for COleDataSource::CacheGlobalData
// or a clipboard SetClipboardData).
class CSharedFile : public CFile {
 public:
  explicit CSharedFile(UINT allocFlags = GMEM_MOVEABLE | GMEM_DDESHARE, UINT growBytes = 4096);
  ~CSharedFile() override;
  UINT Read(void* buf, UINT count) override;
  void Write(const void* buf, UINT count) override;
  ULONGLONG Seek(LONGLONG offset, UINT from) override;
  ULONGLONG GetPosition() const override { return m_position; }
  ULONGLONG GetLength() const override { return m_length; }
  void SetLength(ULONGLONG length) override;
  void Flush() override {}
  void Close() override;
  void Abort() override { Close(); }
  // The block (sized to the length written, at least one byte) now belongs to the caller; the
  // file is empty afterwards.
  HGLOBAL Detach();
  // Takes a block to read or extend.
  void SetHandle(HGLOBAL mem, BOOL allowGrow = TRUE);

 private:
  void Reserve(ULONGLONG bytes);
  UINT m_flags;
  UINT m_grow;
  HGLOBAL m_mem = nullptr;
  ULONGLONG m_length = 0, m_position = 0, m_capacity = 0;
};
