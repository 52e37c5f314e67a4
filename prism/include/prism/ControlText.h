// The texts the viewer control takes apart: command texts of function items, the page base of a
// page address and the picture notice of a pipe message.
#pragma once

#include <base/CString.h>

#include <vector>

namespace prism {

// One function item of a command text: the id, the whole item and the text after its first comma.
struct FunctionItem {
  int id = 0;
  CString item;
  CString params;
};

// Items cut at every ";" (empty ones skipped); the id is the number before the first "," (the whole
// item when there is none or the comma is its first character).
std::vector<FunctionItem> SplitFunctions(const CString& strFuns);

// "\" as "/", the query cut when its "?" stands after the first character, then the text before
// the last "/" ("" without one).
CString PageBaseOf(CString strUrl);

// The value after "picFile=" in the last 1024 bytes of a message of at least 1024 bytes (CR LF
// as LF, cut before the next LF that stands after the value's first character); "" for none.
CString PictureOfPipeMessage(const char* pData, int nLength);

// The text a standard Base64 text stands for; the text itself when it does not decode.
CString DecodeBase64Text(const CString& strText);

// The text form of a teaching panel command: the Base64 of its bytes and their count in at least
// four digits with leading zeros.
CString PanelCommandText(const unsigned char* pData, int nLength);
// A text form into pOut (at most nOutSize bytes): the count, or -1 for a text of 3 characters or
// fewer, whose last four characters are not digits, whose rest is no standard Base64 or does not
// fit, or whose count is more than the bytes it holds.
int DecodePanelCommandText(const CString& strText, unsigned char* pOut, int nOutSize);

}  // namespace prism
