// File-drop lists (HDROP): the block of global memory that WM_DROPFILES hands to a window that
// accepts files (WS_EX_ACCEPTFILES). The block holds a DROPFILES head followed by the paths, each
// ending in a zero byte, and one more zero byte at the end. Files dropped from the desktop arrive
// this way; the reading side is controls/DropFiles.h.
#pragma once

#include <base/GlobalMemory.h>
#include <ui/WindowApi.h>

#include <string>
#include <vector>

#define WM_DROPFILES 0x0233
#define WS_EX_ACCEPTFILES 0x00000010L

typedef HANDLE HDROP;

struct DROPFILES {
  DWORD pFiles;  // offset of the first path from the start of the block
  POINT pt;      // where the files were dropped, in client coordinates
  BOOL fNC;      // dropped on the non-client area
  BOOL fWide;    // paths in UTF-16 (not made here; read as none)
};

namespace ui {
// A new drop list of the paths (the caller owns it; DragFinish or the clipboard frees it); NULL
// when the block cannot be had.
HDROP MakeDropList(const std::vector<std::string>& paths, POINT point = POINT{0, 0});
}  // namespace ui

namespace ui {
// The local file paths of a text/uri-list (RFC 2483, as the X desktop sends dropped files): one
// URI a line, "#" lines skipped; only "file:" URIs without a host, with "localhost" or with this
// machine's name count, percent escapes decoded. Other URIs, and ones whose escapes are broken or
// decode to a zero byte, are left out. The paths are the decoded bytes (as the file system names
// the files), in the list's order.
std::vector<std::string> FilePathsFromUriList(const std::string& list);
}  // namespace ui
