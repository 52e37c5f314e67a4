// Text (CF_TEXT) on the clipboard, for the controls' cut, copy and paste.
#pragma once

#include <ui/Clipboard.h>

#include <cstring>
#include <string>

namespace ui {
namespace controls {
namespace detail {

inline bool PutClipboardText(HWND owner, const std::string& text) {
  if (!OpenClipboard(owner)) return false;
  EmptyClipboard();
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, text.size() + 1);
  if (char* p = mem ? (char*)GlobalLock(mem) : nullptr) {
    memcpy(p, text.c_str(), text.size() + 1);
    GlobalUnlock(mem);
    SetClipboardData(CF_TEXT, mem);
  }
  CloseClipboard();
  return mem != nullptr;
}

// The text up to its terminator or the block's end, whichever comes first.
inline bool GetClipboardText(HWND owner, std::string& text) {
  if (!OpenClipboard(owner)) return false;
  HANDLE mem = GetClipboardData(CF_TEXT);
  const char* p = mem ? (const char*)GlobalLock((HGLOBAL)mem) : nullptr;
  if (p) {
    size_t size = GlobalSize((HGLOBAL)mem);
    text.assign(p, strnlen(p, size));
    GlobalUnlock((HGLOBAL)mem);
  }
  CloseClipboard();
  return p != nullptr;
}

}  // namespace detail
}  // namespace controls
}  // namespace ui
