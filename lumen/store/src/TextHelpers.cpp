/*
 * Formats rectangles, splits delimited text, decodes Base64 and finds the main window of a
 * process. The functions do not call one another and keep no state between calls. SplitString and
 * Base64Decode fill storage that the caller provides.
 */
#include <store/TextHelpers.h>

#include <ui/Desktop.h>
#include <ui/WindowApi.h>

#include <cstdio>
#include <cstring>

CString FormatRect(int left, int top, int right, int bottom) {
  CString text;
  text.Format("(%d,%d,%d,%d)", left, top, right, bottom);
  return text;
}

// With separator ";" and no trim character, "a;;b;" gives "a", "" and "b": an empty part in the
// middle is kept, one after the last separator is not. With a trim character, parts that end up
// empty are dropped. An empty separator gives the whole text as one part.
int SplitString(CString text, CString separator, CStringArray& parts, char trim) {
  parts.RemoveAll();
  if (separator.IsEmpty()) {
    if (!text.IsEmpty()) parts.Add(text);
    return int(parts.GetSize());
  }
  while (!text.IsEmpty()) {
    CString part;
    int at = text.Find(separator);
    if (at < 0) {
      part = text;
      text.Empty();
    } else {
      part = text.Left(at);
      text = text.Mid(at + separator.GetLength());
    }
    if (trim) {
      part.TrimRight(trim);
      part.TrimLeft(trim);
      if (part.IsEmpty()) continue;
    }
    parts.Add(part);
  }
  return int(parts.GetSize());
}

// The caller's buffer must hold three quarters of the text length, since that much is zeroed.
// "TWE=" has 4 characters and one "=", so 3 bytes are cleared, the length is 2 and the output is
// "Ma".
BOOL Base64Decode(BYTE* output, UINT* length, CString& text) {
  if (!output) return FALSE;
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
  UINT n = UINT(text.GetLength());
  UINT size = n * 3 / 4;
  UINT padding = 0;
  for (UINT i = 0; i < n; ++i)
    if (text.GetAt(int(i)) == '=') ++padding;
  // More "=" than bytes would wrap the unsigned length round to a huge number.
  if (length) *length = padding > size ? 0 : size - padding;
  memset(output, 0, size);
  int index[4] = {0, 0, 0, 0};
  // Only whole groups of four are decoded.
  for (UINT g = 0; g + 4 <= n; g += 4) {
    for (int k = 0; k < 4; ++k) {
      const char* found = strchr(kAlphabet, text.GetAt(int(g) + k));
      if (found && *found) index[k] = int(found - kAlphabet);
    }
    UINT at = g / 4 * 3;
    // Index 64 is the "=", whose byte keeps the zero set above.
    if (index[3] != 64) output[at + 2] = BYTE(((index[2] & 3) << 6) | index[3]);
    if (index[2] != 64) output[at + 1] = BYTE(((index[1] & 15) << 4) | (index[2] >> 2));
    output[at] = BYTE((index[0] << 2) | (index[1] >> 4));
  }
  return TRUE;
}

namespace {
struct FindMain {
  DWORD process;
  HWND found;
};

BOOL CALLBACK FindMainProc(HWND hwnd, LPARAM param) {
  FindMain* find = reinterpret_cast<FindMain*>(param);
  DWORD process = 0;
  GetWindowThreadProcessId(hwnd, &process);
  // A visible window without an owner is taken as the main one, which passes over owned dialogs.
  // Returning FALSE ends the enumeration at the first match.
  if (process == find->process && !GetWindow(hwnd, GW_OWNER) && IsWindowVisible(hwnd)) {
    find->found = hwnd;
    return FALSE;
  }
  return TRUE;
}
}  // namespace

HWND FindProcessMainWnd(DWORD processId) {
  FindMain find{processId, nullptr};
  EnumWindows(&FindMainProc, reinterpret_cast<LPARAM>(&find));
  return find.found;
}
