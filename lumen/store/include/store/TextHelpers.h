// Text helpers of the viewer library: rectangles written for settings texts (read with
// gdi/ColorText.h, as colours are), splitting, Base64 and the main window of a process. Plain
// functions without state.
#pragma once

#include <base/Array.h>
#include <base/CString.h>
#include <base/Geometry.h>
#include <base/WinTypes.h>
#include <gdi/ColorText.h>

CString FormatRect(int left, int top, int right, int bottom);
// Parts between separators; with a trim character it is cut from both ends and empty parts are
// dropped. A text ending in the separator gives no empty last part. The number of parts.
int SplitString(CString text, CString separator, CStringArray& parts, char trim);
// Standard Base64 into output, which must hold n * 3 / 4 bytes (n the text's length); *length
// gets that less one per "=". A text whose "=" count exceeds n * 3 / 4 gives length 0. FALSE only
// for a NULL output.
BOOL Base64Decode(BYTE* output, UINT* length, CString& text);
// The first visible top-level window without owner of the process; NULL when none.
HWND FindProcessMainWnd(DWORD processId);
