// Colours of the viewer program's settings: "#RRGGBB", "r,g,b" or "(r,g,b)". Rectangles as
// "(l,t,r,b)" are the store's FormatRect and ParseRect.
#pragma once

#include <base/CString.h>
#include <base/WinTypes.h>

// Without "#": six characters are HexToColor, else three decimal numbers (missing ones 0), each
// taken as its low byte.
COLORREF ColorFromText(CString text);
// The first six characters as RRGGBB; 0 for fewer or when they do not read as hex.
COLORREF HexToColor(CString text);
