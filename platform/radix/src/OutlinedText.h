// Text over an image: light letters on a one-pixel dark outline, readable on any grey.
#pragma once

#include <base/CString.h>
#include <base/WinTypes.h>

class CDC;

namespace radix {

// Draws text with its top left at (x, y) in the DC's selected font.
void DrawOutlinedText(CDC* pDC, int x, int y, const CString& text, COLORREF colour);

}  // namespace radix
