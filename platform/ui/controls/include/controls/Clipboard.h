// The clipboard of the process: one block of global memory per format. Formats are CF_TEXT and
// the others below, or ids from RegisterClipboardFormat (0xC000 and up, the same id for the
// same name, case-insensitive). Opening is exclusive: a second OpenClipboard fails until
// CloseClipboard.
#pragma once

#include <base/GlobalMemory.h>
#include <ui/WindowApi.h>

#include <string>

#define CF_TEXT 1
#define CF_BITMAP 2
#define CF_OEMTEXT 7
#define CF_DIB 8
#define CF_UNICODETEXT 13
#define CF_HDROP 15
#define CF_LOCALE 16
#define CF_DSPTEXT 0x0081

#ifndef WM_DRAWCLIPBOARD
#define WM_DRAWCLIPBOARD 0x0308
#endif
#ifndef WM_CHANGECBCHAIN
#define WM_CHANGECBCHAIN 0x030D
#endif

// owner NULL: the calling task. FALSE while another caller has it open.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
// Frees every block and makes the opener the owner. FALSE when not open.
BOOL EmptyClipboard();
// The clipboard takes the block (it frees it when emptied or replaced); returns the block, NULL
// when the clipboard is not open or the format is 0.
HANDLE SetClipboardData(UINT format, HANDLE mem);
// The block kept for the format (owned by the clipboard: do not free it); NULL when absent or
// the clipboard is not open.
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
// 0 for an empty name.
UINT RegisterClipboardFormat(LPCTSTR name);
// Copies the registered name; 0 for a standard or unknown format.
int GetClipboardFormatName(UINT format, LPTSTR buffer, int maxCount);
int CountClipboardFormats();
// The next format after `format` (0: the first); 0 at the end.
UINT EnumClipboardFormats(UINT format);
HWND GetClipboardOwner();
// Counts the changes of the clipboard's content (emptying and every SetClipboardData).
DWORD GetClipboardSequenceNumber();
HWND GetOpenClipboardWindow();

// The clipboard viewer chain: each window remembers the next one, the first gets
// WM_DRAWCLIPBOARD (sent) when a closing of the clipboard leaves its content changed and passes
// it on. SetClipboardViewer puts a window first and returns the former first one (the new
// one's next); ChangeClipboardChain takes `remove` out: the first window is replaced by `next`
// at once, otherwise the first gets WM_CHANGECBCHAIN(remove, next) to pass along (the result
// is its answer).
HWND SetClipboardViewer(HWND newViewer);
HWND GetClipboardViewer();
BOOL ChangeClipboardChain(HWND remove, HWND next);

namespace ui {
// Replaces the clipboard's content with `text` as CF_TEXT, or another text format such as
// CF_DSPTEXT (GBK, terminated), for cut and copy; false (and the clipboard untouched) when it
// cannot be opened or the block cannot be had.
bool PutClipboardText(HWND owner, const std::string& text, UINT format = CF_TEXT);
// The text of the format (CF_TEXT by default) up to its terminator or the block's end; false
// when there is none.
bool GetClipboardText(HWND owner, std::string& text, UINT format = CF_TEXT);
// Test support: empties the clipboard and forgets who has it open.
void ResetClipboard();
}  // namespace ui
