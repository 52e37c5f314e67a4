// Small text helpers of the viewer program: rectangles as "(l,t,r,b)" and colours from
// "#RRGGBB", "r,g,b" or "(r,g,b)".
#pragma once

#include <base/CString.h>
#include <base/WinTypes.h>

CString RectToString(int left, int top, int right, int bottom);
// FALSE unless the text holds four numbers in the "(%d,%d,%d,%d)" form.
BOOL StringToRect(const CString& text, RECT* rect);
COLORREF ColorFromText(CString text);
COLORREF HexToColor(CString text);
