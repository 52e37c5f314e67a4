// Colours and rectangles as settings and layout files write them; the report files and the
// viewer's settings share these forms.
#pragma once

#include <base/CString.h>
#include <base/Geometry.h>
#include <base/WinTypes.h>

// "(%d,%d,%d,%d)" as left, top, right, bottom; numbers that are not read are 0.
CRect ParseRect(const CString& strText);
// "RRGGBB" in hexadecimal (either case) as a COLORREF; texts shorter than 6 characters give 0,
// characters after the sixth are ignored, a pair that is not hexadecimal reads as far as it is.
COLORREF ParseHexColor(const CString& strText);
// Every "#" removed; 6 characters left go to ParseHexColor, anything else reads as
// "(%d,%d,%d)" red, green, blue (missing numbers 0, each cut to its low byte).
COLORREF ParseColor(CString strText);
