// File-drop lists (HDROP, made by ui/DropList.h) as WM_DROPFILES hands them to a window that
// accepts files and as the clipboard keeps them (CF_HDROP): reading them, and handing paths over.
#pragma once

#include <ui/DropList.h>

#include <string>
#include <vector>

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
// Hands the paths to a window that accepts files, as WM_DROPFILES does after a drop (sent; the
// window frees the list). FALSE, with nothing sent, when the window does not accept files.
BOOL DropFilesOn(HWND window, const std::vector<std::string>& paths, POINT point = POINT{0, 0});
}  // namespace ui
