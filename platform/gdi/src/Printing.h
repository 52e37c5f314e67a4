// Printer DCs (created in Printer.cpp) as the device context functions need them, and the print
// server's queues (CupsPrinters.cpp) as the printer list and the print jobs need them.
#pragma once

#include "DcState.h"

#include <string>
#include <vector>

namespace gdi {

// A printer DC (info only: no document can be started) for a configured printer, or null.
HDC CreatePrinterDC(const char* device, const DEVMODE* devmode, bool infoOnly);
// GetDeviceCaps for printer DCs.
int PrinterDeviceCaps(const DcObject& dc, int index);

// The print server's destinations, named in UTF-8 as the server names them (PrinterConfig::name
// is the converted queue name; Printers() settles clashes with file printers).
struct CupsList {
  std::vector<PrinterConfig> printers;
  std::string defaultName;  // the server's or the user's default destination; empty: none
};
// The list the server gave at most a few seconds ago, asking it again when that is older (see
// gdi/Printer.h). With `recheck` the list is asked for again when the last query reached a server:
// a name not in the list may be a queue added a moment ago.
CupsList CupsPrinters(bool recheck = false);
void ForgetCupsPrinters();

// What a print job carries besides its PDF.
struct CupsJobOptions {
  std::string title;  // UTF-8
  int copies = 1;
  int paperWidth = 0, paperLength = 0;  // tenths of a millimetre, portrait; 0: the queue's default
  bool landscape = false;
  bool orientationGiven = false;
};
// Sends a PDF file to the queue as one job. False with the last error set (ERROR_PRINTER_DELETED,
// RPC_S_SERVER_UNAVAILABLE or ERROR_PRINT_CANCELLED) and `why` saying what the server answered.
bool SendPdfToCups(const PrinterConfig& queue, const std::string& pdf, const CupsJobOptions& options,
                   std::string& why);

}  // namespace gdi
