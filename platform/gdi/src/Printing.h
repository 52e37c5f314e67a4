// Printer DCs (created in Printer.cpp), as the device context functions need them.
#pragma once

#include "DcState.h"

namespace gdi {

// A printer DC (info only: no document can be started) for a configured printer, or null.
HDC CreatePrinterDC(const char* device, const DEVMODE* devmode, bool infoOnly);
// GetDeviceCaps for printer DCs.
int PrinterDeviceCaps(const DcObject& dc, int index);

}  // namespace gdi
