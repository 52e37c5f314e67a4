// Global memory handles (GlobalAlloc and friends): blocks of bytes named by a handle, the form in
// which clipboard and drag-and-drop data travel. A handle stays valid until GlobalFree.
#pragma once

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

namespace ui {
// Number of blocks not yet freed (tests check that transfers leave none behind).
size_t GlobalBlockCount();
}  // namespace ui
