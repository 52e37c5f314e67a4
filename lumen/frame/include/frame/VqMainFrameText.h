// Small texts of the frame's commands.
#pragma once

#include <base/Array.h>
#include <base/CString.h>

// A window preset "name width,centre": the centre after the first ","; the width after the last
// blank before it (trailing blanks removed), or that whole part without a blank. No "," gives 0, 0.
void ParseWindowPreset(CString preset, int& centre, int& width);
// Tool box ids separated by "."; "a-b" stands for a to b. Empty elements, ranges with an empty
// side and reversed ranges are skipped. The number of ids.
int ParseToolBoxIdList(CString list, CArray<int, int>& ids);
