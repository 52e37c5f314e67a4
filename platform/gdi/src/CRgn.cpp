/*
 * Gets the CRgn for a raw HRGN through the TempWrapper template.
 */
#include <gdi/CRgn.h>

#include "TempMap.h"

CRgn* CRgn::FromHandle(HRGN h) { return gdi::TempWrapper<CRgn>(h); }
