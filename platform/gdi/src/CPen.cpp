/*
 * Gets the CPen for a raw HPEN through the TempWrapper template.
 */
#include <gdi/CPen.h>

#include "TempMap.h"

CPen* CPen::FromHandle(HPEN h) { return gdi::TempWrapper<CPen>(h); }
