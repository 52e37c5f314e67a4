/*
 * Moves zero-terminated CF_TEXT between strings and the clipboard, closing the clipboard again
 * after each transfer it managed to open.
 */
#include "ClipboardText.h"

#include <ui/Clipboard.h>

#include <cstring>

namespace richedit {

bool PutClipboardText(const std::string& text) {
  if (!OpenClipboard(nullptr)) return false;
  bool done = false;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, text.size() + 1);
  if (block) {
    if (char* bytes = static_cast<char*>(GlobalLock(block))) {
      memcpy(bytes, text.c_str(), text.size() + 1);
      GlobalUnlock(block);
      // Emptying waits until the new text is ready, so a failed allocation or lock leaves the old
      // contents in place.
      EmptyClipboard();
      done = SetClipboardData(CF_TEXT, block) != nullptr;
    }
    // A successful SetClipboardData hands the block to the system, so it may be freed here only
    // when that did not happen.
    if (!done) GlobalFree(block);
  }
  CloseClipboard();
  return done;
}

bool GetClipboardText(std::string& text) {
  if (!OpenClipboard(nullptr)) return false;
  bool done = false;
  HGLOBAL block = static_cast<HGLOBAL>(GetClipboardData(CF_TEXT));
  if (block) {
    if (const char* bytes = static_cast<const char*>(GlobalLock(block))) {
      // The text ends at its zero, or at the end of the block when someone left that out.
      text.assign(bytes, strnlen(bytes, GlobalSize(block)));
      GlobalUnlock(block);
      done = true;
    }
  }
  CloseClipboard();
  return done;
}

bool ClipboardHasText() { return IsClipboardFormatAvailable(CF_TEXT) != FALSE; }

}  // namespace richedit
