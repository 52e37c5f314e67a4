// Checks of printf formats that come from report data (templates, settings files) before they are
// handed to CString::Format with arguments of a fixed type.
#pragma once

#include <base/CString.h>

namespace folio {

// What a format may convert.
enum class FormatArg { Int, Double };

// TRUE when strFormat holds literal text, "%%" and between nMin and nMax conversions, each of
// type arg (Int: d i u o x X; Double: f F e E g G, "l" allowed before them), with flags from
// "-+ #0" and a width and precision of at most two digits each (no "*", no other length
// modifier). Double-byte GBK characters count as literal text.
BOOL IsSafeFormat(const CString& strFormat, FormatArg arg, int nMin, int nMax);

}  // namespace folio
