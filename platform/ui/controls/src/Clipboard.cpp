/*
 * Keeps a process-wide clipboard: data blocks by format, registered format names and the head of
 * the viewer chain, behind one mutex. A thread opens it, reads or replaces data, and closes it;
 * changing or fetching data requires that the same thread has it open. A sequence number counts
 * changes, and comparing it with its value at opening tells CloseClipboard whether to offer text
 * to other programs and notify the viewer. GetClipboardData can in turn pull in text that another
 * program holds. The two ui text helpers run the whole open-to-close cycle.
 */
#include <controls/Clipboard.h>
#include <ui/Display.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <strings.h>

namespace {
struct ClipboardState {
  std::mutex lock;
  bool open = false;
  HWND opener = nullptr;
  DWORD openerThread = 0;
  HWND owner = nullptr;
  // The map owns its blocks: they are freed when replaced, emptied or reset. Its key order is also
  // the order of EnumClipboardFormats.
  std::map<UINT, HANDLE> data;
  std::map<UINT, std::string> names;
  DWORD sequence = 1;
  DWORD openedAt = 0;  // the sequence when the clipboard was opened
  HWND viewer = nullptr;  // the first window of the clipboard viewer chain
};
ClipboardState& State() {
  // Allocated once and never deleted, so the state stays usable while static objects are being
  // destroyed at exit.
  static auto* s = new ClipboardState;
  return *s;
}
// Call with s.lock held, as for FreeAll; neither takes it itself.
bool IsOpenHere(ClipboardState& s) { return s.open && s.openerThread == GetCurrentThreadId(); }
void FreeAll(ClipboardState& s) {
  for (auto& d : s.data) GlobalFree((HGLOBAL)d.second);
  s.data.clear();
}
}  // namespace

BOOL OpenClipboard(HWND owner) {
  ClipboardState& s = State();
  std::lock_guard<std::mutex> lock(s.lock);
  // A second open fails even from the thread that already has the clipboard open.
  if (s.open) return FALSE;
  s.open = true;
  s.opener = owner;
  s.openerThread = GetCurrentThreadId();
  s.openedAt = s.sequence;
  return TRUE;
}

namespace {
std::string BlockText(HANDLE block) {
  const char* bytes = block ? static_cast<const char*>(GlobalLock((HGLOBAL)block)) : nullptr;
  if (!bytes) return {};
  // The length is bounded by the block size, so a block without a terminator is not read past its
  // end.
  std::string text(bytes, strnlen(bytes, GlobalSize((HGLOBAL)block)));
  GlobalUnlock((HGLOBAL)block);
  return text;
}
}  // namespace

BOOL CloseClipboard() {
  ClipboardState& s = State();
  std::string offered;
  bool changed;
  {
    std::lock_guard<std::mutex> lock(s.lock);
    if (!IsOpenHere(s)) return FALSE;
    s.open = false;
    s.opener = nullptr;
    changed = s.sequence != s.openedAt;
    auto it = s.data.find(CF_TEXT);
    // Text is offered only if something changed and CF_TEXT is present; otherwise changed is
    // cleared to skip the call below.
    if (changed && it != s.data.end())
      offered = BlockText(it->second);
    else
      changed = false;
  }
  // Other programs of the display paste what was put here.
  if (changed) ui::display::OfferClipboardText(offered);
  HWND viewer = nullptr;
  {
    std::lock_guard<std::mutex> lock(s.lock);
    if (s.sequence != s.openedAt) viewer = s.viewer;
  }
  // Sent with the mutex released, because the viewer's handler may call clipboard functions and
  // the mutex is not recursive.
  if (viewer && IsWindow(viewer)) SendMessage(viewer, WM_DRAWCLIPBOARD, 0, 0);
  return TRUE;
}

HWND SetClipboardViewer(HWND newViewer) {
  ClipboardState& s = State();
  std::lock_guard<std::mutex> lock(s.lock);
  // The previous head is returned so that the new viewer can pass messages on to it. A null
  // argument leaves the chain as it is.
  HWND next = s.viewer;
  if (newViewer) s.viewer = newViewer;
  return next;
}

HWND GetClipboardViewer() {
  ClipboardState& s = State();
  std::lock_guard<std::mutex> lock(s.lock);
  return s.viewer;
}

BOOL ChangeClipboardChain(HWND remove, HWND next) {
  ClipboardState& s = State();
  HWND first = nullptr;
  {
    std::lock_guard<std::mutex> lock(s.lock);
    if (!remove) return FALSE;
    // Only the head is known here. For a window further down, the head gets WM_CHANGECBCHAIN,
    // again outside the lock, and its answer becomes the result.
    if (s.viewer == remove) {
      s.viewer = next;
      return TRUE;
    }
    first = s.viewer;
  }
  if (!first || !IsWindow(first)) return FALSE;
  return SendMessage(first, WM_CHANGECBCHAIN, (WPARAM)remove, (LPARAM)next) != 0;
}

BOOL EmptyClipboard() {
  ClipboardState& s = State();
  std::lock_guard<std::mutex> lock(s.lock);
  if (!IsOpenHere(s)) return FALSE;
  FreeAll(s);
  // Ownership moves to the window that opened the clipboard, which may be null.
  s.owner = s.opener;
  ++s.sequence;
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE mem) {
  ClipboardState& s = State();
  std::lock_guard<std::mutex> lock(s.lock);
  // Format 0 is refused because EnumClipboardFormats uses 0 for both start and end.
  if (!IsOpenHere(s) || format == 0) return nullptr;
  auto it = s.data.find(format);
  // From here on the clipboard owns mem. The block it replaces is freed, unless the same handle is
  // set again.
  if (it != s.data.end() && it->second != mem) GlobalFree((HGLOBAL)it->second);
  s.data[format] = mem;
  ++s.sequence;
  return mem;
}

HANDLE GetClipboardData(UINT format) {
  ClipboardState& s = State();
  {
    std::lock_guard<std::mutex> lock(s.lock);
    if (!IsOpenHere(s)) return nullptr;
  }
  // Text another program of the display holds replaces what was here.
  std::string foreign;
  // The other program is asked without holding the mutex, so the open state has to be checked a
  // second time after locking again.
  bool elsewhere = format == CF_TEXT && ui::display::ForeignClipboardOwned();
  bool fetched = elsewhere && ui::display::ReadForeignClipboardText(foreign);
  std::lock_guard<std::mutex> lock(s.lock);
  if (!IsOpenHere(s)) return nullptr;
  if (elsewhere && !fetched) return nullptr;  // what is here is older than the other program's
  if (fetched) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, foreign.size() + 1);
    if (char* bytes = block ? static_cast<char*>(GlobalLock(block)) : nullptr) {
      memcpy(bytes, foreign.c_str(), foreign.size() + 1);
      GlobalUnlock(block);
      // Foreign text replaces every local format, not just CF_TEXT, so old data cannot sit beside
      // newer text.
      FreeAll(s);
      s.data[CF_TEXT] = block;
      s.owner = nullptr;
      ++s.sequence;
      s.openedAt = s.sequence;  // taken from outside: not offered back on closing
    } else if (block) {
      GlobalFree(block);
    }
  }
  auto it = s.data.find(format);
  return it == s.data.end() ? nullptr : it->second;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  if (format == CF_TEXT && ui::display::ForeignClipboardOwned()) return TRUE;
  ClipboardState& s = State();
  std::lock_guard<std::mutex> lock(s.lock);
  return s.data.count(format) ? TRUE : FALSE;
}

UINT RegisterClipboardFormat(LPCTSTR name) {
  if (!name || !*name) return 0;
  ClipboardState& s = State();
  std::lock_guard<std::mutex> lock(s.lock);
  for (auto& n : s.names)
    if (strcasecmp(n.second.c_str(), name) == 0) return n.first;
  // Names are not removed, so ids stay unique: the first is 0xC000, the next 0xC001. Names that
  // differ only in case share one id.
  UINT id = 0xC000 + (UINT)s.names.size();
  s.names[id] = name;
  return id;
}

int GetClipboardFormatName(UINT format, LPTSTR buffer, int maxCount) {
  if (!buffer || maxCount <= 0) return 0;
  ClipboardState& s = State();
  std::lock_guard<std::mutex> lock(s.lock);
  auto it = s.names.find(format);
  if (it == s.names.end()) return 0;
  // Leaves room for the terminator: with maxCount 5, a nine-letter name is cut to four characters
  // and 4 is returned.
  int n = std::min<int>((int)it->second.size(), maxCount - 1);
  it->second.copy(buffer, (size_t)n);
  buffer[n] = 0;
  return n;
}

int CountClipboardFormats() {
  ClipboardState& s = State();
  std::lock_guard<std::mutex> lock(s.lock);
  return (int)s.data.size();
}

UINT EnumClipboardFormats(UINT format) {
  ClipboardState& s = State();
  std::lock_guard<std::mutex> lock(s.lock);
  // Finds the first format above the given one: with formats 1 and 0xC000, starting from 0 gives
  // 1, 0xC000, then 0.
  auto it = s.data.upper_bound(format);
  return it == s.data.end() ? 0 : it->first;
}

HWND GetClipboardOwner() {
  ClipboardState& s = State();
  std::lock_guard<std::mutex> lock(s.lock);
  return s.owner;
}

HWND GetOpenClipboardWindow() {
  ClipboardState& s = State();
  std::lock_guard<std::mutex> lock(s.lock);
  return s.open ? s.opener : nullptr;
}

DWORD GetClipboardSequenceNumber() {
  ClipboardState& s = State();
  std::lock_guard<std::mutex> lock(s.lock);
  return s.sequence;
}

void ui::ResetClipboard() {
  {
    // This lock ends with its block; taking the second one while holding it would deadlock.
    std::lock_guard<std::mutex> lock(State().lock);
    State().viewer = nullptr;
  }
  ClipboardState& s = State();
  std::lock_guard<std::mutex> lock(s.lock);
  FreeAll(s);
  ++s.sequence;
  s.open = false;
  s.opener = nullptr;
  s.owner = nullptr;
}

bool ui::PutClipboardText(HWND owner, const std::string& text, UINT format) {
  if (!OpenClipboard(owner)) return false;
  bool done = false;
  // The block is filled before EmptyClipboard, so a failed allocation leaves the old contents in
  // place. It is freed below only if the clipboard did not take it.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, text.size() + 1);
  if (block) {
    if (char* bytes = static_cast<char*>(GlobalLock(block))) {
      memcpy(bytes, text.c_str(), text.size() + 1);
      GlobalUnlock(block);
      EmptyClipboard();
      done = SetClipboardData(format, block) != nullptr;
    }
    if (!done) GlobalFree(block);
  }
  CloseClipboard();
  return done;
}

bool ui::GetClipboardText(HWND owner, std::string& text, UINT format) {
  if (!OpenClipboard(owner)) return false;
  // The block still belongs to the clipboard, so it is only unlocked, never freed, and its text is
  // copied before closing.
  HGLOBAL block = static_cast<HGLOBAL>(GetClipboardData(format));
  const char* bytes = block ? static_cast<const char*>(GlobalLock(block)) : nullptr;
  if (bytes) {
    // The text ends at its zero, or at the end of the block when someone left that out.
    text.assign(bytes, strnlen(bytes, GlobalSize(block)));
    GlobalUnlock(block);
  }
  CloseClipboard();
  // Empty text still counts as success; on failure, text keeps its old value.
  return bytes != nullptr;
}
