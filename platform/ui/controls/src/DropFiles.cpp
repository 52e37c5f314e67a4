/*
 * Reads lists of dropped files from a global memory block: a DROPFILES header, then
 * zero-terminated paths closed by an empty one. Each path query parses the block afresh, so
 * nothing is kept between calls. DropFilesOn builds such a block and sends it to a window that has
 * the accept style; the receiver then releases it with DragFinish.
 */
#include <controls/DropFiles.h>

#include <cstring>

namespace {

// The paths of a list as offsets into its bytes; empty for a bad block.
std::vector<std::string> ReadPaths(HDROP drop) {
  std::vector<std::string> paths;
  const SIZE_T size = GlobalSize((HGLOBAL)drop);
  // The size test comes first so that copying the header stays inside the block; an unknown handle
  // has size 0 and stops here too.
  const char* bytes = size >= sizeof(DROPFILES) ? (const char*)GlobalLock((HGLOBAL)drop) : nullptr;
  if (!bytes) return paths;
  DROPFILES head;
  memcpy(&head, bytes, sizeof head);
  if (!head.fWide && head.pFiles >= sizeof(DROPFILES)) {
    SIZE_T at = head.pFiles;
    while (at < size && bytes[at] != 0) {
      const SIZE_T length = strnlen(bytes + at, size - at);
      if (at + length >= size) break;  // a path without its zero byte ends the list
      paths.emplace_back(bytes + at, length);
      // With pFiles 20 and two 4-byte paths, they start at 20 and 25, and the zero at 30 ends the
      // loop.
      at += length + 1;
    }
  }
  GlobalUnlock((HGLOBAL)drop);
  return paths;
}

}  // namespace

UINT DragQueryFile(HDROP drop, UINT index, LPSTR buffer, UINT bufferSize) {
  const std::vector<std::string> paths = ReadPaths(drop);
  if (index == 0xFFFFFFFFu) return (UINT)paths.size();
  if (index >= paths.size()) return 0;
  const std::string& path = paths[index];
  if (!buffer) return (UINT)path.size();
  if (bufferSize == 0) return 0;
  // One byte is kept for the zero: a 10-byte path with bufferSize 4 gives 3 bytes.
  const size_t n = path.size() < bufferSize - 1 ? path.size() : bufferSize - 1;
  memcpy(buffer, path.data(), n);
  buffer[n] = 0;
  return (UINT)n;
}

BOOL DragQueryPoint(HDROP drop, POINT* point) {
  if (GlobalSize((HGLOBAL)drop) < sizeof(DROPFILES)) return FALSE;
  const DROPFILES* head = (const DROPFILES*)GlobalLock((HGLOBAL)drop);
  if (!head) return FALSE;
  if (point) *point = head->pt;
  const BOOL client = !head->fNC;
  GlobalUnlock((HGLOBAL)drop);
  return client;
}

void DragFinish(HDROP drop) {
  if (drop) GlobalFree((HGLOBAL)drop);
}

void DragAcceptFiles(HWND window, BOOL accept) {
  if (!window) return;
  const LONG style = GetWindowLong(window, GWL_EXSTYLE);
  SetWindowLong(window, GWL_EXSTYLE, accept ? (style | WS_EX_ACCEPTFILES) : (style & ~WS_EX_ACCEPTFILES));
}

namespace ui {

BOOL DropFilesOn(HWND window, const std::vector<std::string>& paths, POINT point) {
  if (!window || !(GetWindowLong(window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES)) return FALSE;
  HDROP drop = MakeDropList(paths, point);
  if (!drop) return FALSE;
  SendMessage(window, WM_DROPFILES, (WPARAM)drop, 0);
  return TRUE;
}

}  // namespace ui
