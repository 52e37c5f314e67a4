#include <ui/Clipboard.h>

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
  std::map<UINT, HANDLE> data;
  std::map<UINT, std::string> names;
  DWORD sequence = 1;
};
ClipboardState& State() {
  static auto* s = new ClipboardState;
  return *s;
}
bool IsOpenHere(ClipboardState& s) { return s.open && s.openerThread == GetCurrentThreadId(); }
void FreeAll(ClipboardState& s) {
  for (auto& d : s.data) GlobalFree((HGLOBAL)d.second);
  s.data.clear();
}
}  // namespace

BOOL OpenClipboard(HWND owner) {
  ClipboardState& s = State();
  std::lock_guard<std::mutex> lock(s.lock);
  if (s.open) return FALSE;
  s.open = true;
  s.opener = owner;
  s.openerThread = GetCurrentThreadId();
  return TRUE;
}

BOOL CloseClipboard() {
  ClipboardState& s = State();
  std::lock_guard<std::mutex> lock(s.lock);
  if (!IsOpenHere(s)) return FALSE;
  s.open = false;
  s.opener = nullptr;
  return TRUE;
}

BOOL EmptyClipboard() {
  ClipboardState& s = State();
  std::lock_guard<std::mutex> lock(s.lock);
  if (!IsOpenHere(s)) return FALSE;
  FreeAll(s);
  s.owner = s.opener;
  ++s.sequence;
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE mem) {
  ClipboardState& s = State();
  std::lock_guard<std::mutex> lock(s.lock);
  if (!IsOpenHere(s) || format == 0) return nullptr;
  auto it = s.data.find(format);
  if (it != s.data.end() && it->second != mem) GlobalFree((HGLOBAL)it->second);
  s.data[format] = mem;
  ++s.sequence;
  return mem;
}

HANDLE GetClipboardData(UINT format) {
  ClipboardState& s = State();
  std::lock_guard<std::mutex> lock(s.lock);
  if (!IsOpenHere(s)) return nullptr;
  auto it = s.data.find(format);
  return it == s.data.end() ? nullptr : it->second;
}

BOOL IsClipboardFormatAvailable(UINT format) {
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
  HGLOBAL block = static_cast<HGLOBAL>(GetClipboardData(format));
  const char* bytes = block ? static_cast<const char*>(GlobalLock(block)) : nullptr;
  if (bytes) {
    // The text ends at its zero, or at the end of the block when someone left that out.
    text.assign(bytes, strnlen(bytes, GlobalSize(block)));
    GlobalUnlock(block);
  }
  CloseClipboard();
  return bytes != nullptr;
}
