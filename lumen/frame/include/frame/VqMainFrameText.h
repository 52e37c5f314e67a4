// Small texts and rules of the frame's commands.
#pragma once

#include <base/Array.h>
#include <base/CString.h>
#include <base/Geometry.h>

// A window preset "name width,centre": the centre after the first ","; the width after the last
// blank before it (trailing blanks removed), or that whole part without a blank. No "," gives 0, 0.
void ParseWindowPreset(CString preset, int& centre, int& width);
// Tool box ids separated by "."; "a-b" stands for a to b. Empty elements, ranges with an empty
// side and reversed ranges are skipped. The number of ids.
int ParseToolBoxIdList(CString list, CArray<int, int>& ids);

// Where a popup tool box of size w by h opens (command 13): next to the button whose screen
// rectangle is `button` by the docking type of the box that holds it (0 top: below it, 1 bottom:
// above it, 2 left: to its right, 3 right: to its left, others: at the cursor), at the cursor
// without a button; then 2 pixels up and left, and moved back inside the monitor's right and
// bottom edges.
CPoint PopupToolBoxPos(const CRect* button, int holderType, CPoint cursor, int w, int h,
                       const CRect& monitor);
