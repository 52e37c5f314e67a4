// The kinds of row the property list's groups are made of (text, integer, spin, boolean, option,
// colour), each made on the heap with its name, value and description, for the list to own.
#pragma once

#include <base/CString.h>
#include <propgrid/CBCGPProp.h>

CBCGPProp* TextRow(const char* name, const CString& value, const char* description);
CBCGPProp* IntegerRow(const char* name, int value, const char* description);
// An integer row whose spin buttons run from lowest to highest (typing is not limited).
CBCGPProp* SpinRow(const char* name, int value, const char* description, int lowest, int highest);
// True shown for a non-zero value.
CBCGPProp* BooleanRow(const char* name, BOOL value, const char* description);
// A row that offers the options in their order and takes no typing; shows value.
CBCGPProp* OptionRow(const char* name, const char* value, const char* const* options, int count,
                     const char* description);
// "Other..." and "Default" buttons; "Default" gives back the colour the row was made with.
CBCGPProp* ColourRow(const char* name, COLORREF value, const char* description);

// A row's name lower-cased (ASCII letters), as the write-backs match it.
CString LowerName(const CBCGPProp* row);

// The groups of a table item: the grid's settings and its focus cell.
inline constexpr char kTableGroup[] = "表格属性";
inline constexpr char kCellGroup[] = "单元格属性";
