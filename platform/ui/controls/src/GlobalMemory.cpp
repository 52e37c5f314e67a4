/*
 * Implements the global memory calls on a table of byte vectors. Handles are counter values, not
 * addresses, so the bytes are reached through GlobalLock. One mutex guards the table and the
 * counter and is held for the whole of each call.
 */
#include <ui/GlobalMemory.h>

#include <map>
#include <mutex>
#include <vector>

namespace {
struct Block {
  std::vector<unsigned char> bytes;
  int locks = 0;
};
std::mutex& Lock() {
  static std::mutex m;
  return m;
}
std::map<uintptr_t, Block>& Blocks() {
  static auto* blocks = new std::map<uintptr_t, Block>;
  return *blocks;
}
uintptr_t g_next = 0x10000;
}  // namespace

HGLOBAL GlobalAlloc(UINT, SIZE_T bytes) {
  std::lock_guard<std::mutex> lock(Lock());
  // Counting up without reuse makes a freed handle miss the table instead of hitting a newer
  // block.
  uintptr_t id = g_next++;
  try {
    Blocks()[id].bytes.assign(bytes, 0);
  } catch (const std::bad_alloc&) {
    // The entry already exists when assign throws, so it has to be taken out again.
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
    // The handle stays the same, but the bytes may move, so pointers from an earlier GlobalLock
    // must be fetched again.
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
  // TRUE means still locked: after two locks the first unlock gives TRUE, the second FALSE.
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

size_t ui::GlobalBlockCount() {
  std::lock_guard<std::mutex> lock(Lock());
  return Blocks().size();
}
