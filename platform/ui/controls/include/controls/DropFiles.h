// File-drop lists (HDROP): the block of global memory that WM_DROPFILES hands to a window that
// accepts files, and that the clipboard keeps as CF_HDROP. The block holds a DROPFILES head
// followed by the paths, each ending in a zero byte, and one more zero byte at the end.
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

// Index 0xFFFFFFFF: the number of paths. Otherwise copies path number `index` (cut to
// `bufferSize` - 1 bytes) and returns its length without the zero byte; with no buffer, the
// length alone. 0 for a bad block or index.
UINT DragQueryFile(HDROP drop, UINT index, LPSTR buffer, UINT bufferSize);
// Where the files were dropped; FALSE when dropped on the non-client area.
BOOL DragQueryPoint(HDROP drop, POINT* point);
// Frees the list that came with WM_DROPFILES.
void DragFinish(HDROP drop);
// Marks the window as one that takes dropped files (WS_EX_ACCEPTFILES), or clears the mark.
void DragAcceptFiles(HWND window, BOOL accept);

namespace ui {
// A new drop list of the paths (the caller owns it; DragFinish or the clipboard frees it); NULL
// when the block cannot be had.
HDROP MakeDropList(const std::vector<std::string>& paths, POINT point = POINT{0, 0});
// Hands the paths to a window that accepts files, as WM_DROPFILES does after a drop (sent; the
// window frees the list). FALSE, with nothing sent, when the window does not accept files.
BOOL DropFilesOn(HWND window, const std::vector<std::string>& paths, POINT point = POINT{0, 0});
}  // namespace ui
