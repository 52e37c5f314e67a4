// The text of a script value as the programs' HTML views give it to their callers.
#pragma once

#include <base/CString.h>
#include <com/Variant.h>

// By the value's type: the integers and VT_BOOL as "%d" (TRUE is "-1"), VT_I4 as "%ld", VT_R4 as
// "%f", VT_R8 as "%lf", VT_CY with four decimals, VT_DATE as "YYYY-MM-DD HH:MM:SS" (a part that
// cannot be had is -1; the zero date is ""), VT_BSTR as its GBK text, VT_DECIMAL with its scale's
// digits after the point. Any other type gives "" and, when pError is given, "Unknown Type!" there.
CString VariantToText(const VARIANT& v, CString* pError = nullptr);
