// Printers: the queues of the system's print server (CUPS) together with a setting of named file
// printers writing PDF or PNG pages into a folder, and the spooler functions the system uses on
// them.
//
// File printers are read from the file named by $SUITE_PRINTERS, else from
// $XDG_CONFIG_HOME/imaging-suite/printers.conf (~/.config/... without XDG_CONFIG_HOME):
//   default=Office PDF
//   printer=Office PDF|pdf|/home/me/Printed|300|9|color
//   printer=Film|png|/tmp/film|150|8|mono
// fields: name (ANSI code page), kind (pdf or png), output folder, dots per inch (default 300),
// paper (DMPAPER_ number, default 9 = A4), color or mono (default color). Without the file there is
// one printer, "PDF", writing PDF files into ~/Printed.
// A document goes to "<folder>/<document name>.pdf", or "<folder>/<document name>-<page>.png" per
// page; an existing file is never replaced: " (2)", " (3)", ... is added to the name.
//
// CUPS queues: the destinations of the print server the environment variable CUPS_SERVER names
// ("host", "host:port" or a socket path; read again at every query, so a test points the process
// at its own server by setting it), else the one the client configuration (client.conf) or
// libcups' default names. They follow the file printers in the list, named in the ANSI code page
// (the server's UTF-8 names converted; "name/instance" for the instances of lpoptions); a queue
// named like a file printer is listed as "<name> (CUPS)". Their paper is the user's media
// (lpoptions) or the queue's media-default (A4 when it has none), their colour the queue's.
// Connecting waits at most 2 seconds and every answer at most 5, and the list is kept for 5
// seconds (30 when no server answered), so a missing or dead server costs one short wait, not one
// per query; RefreshPrinters drops it.
//
// The default printer: the one the setting names (default= or SetPrinters' name) when it exists;
// else the print server's default destination (lpoptions -d, LPDEST/PRINTER, the server's
// default), as a desktop user sets it; else the first file printer (the first queue without one).
// An explicit setting wins because stations that print to file printers (film, archives) are set
// up so on purpose; without one a person expects the default they chose for the desktop, and
// without that no paper is spent on a guess.
//
// A CUPS printer DC draws its pages into a PDF exactly as a PDF file printer does, at the DEVMODE's
// paper, orientation and resolution (300 dpi by default), into a private file; EndDoc sends that
// PDF to the queue as one job ("application/pdf"), titled with DOCINFO's lpszDocName, with the
// DEVMODE's copies, the paper as "media" and "orientation-requested". No page range is sent: the
// callers draw only the pages of the range they print, so the PDF holds exactly those. A job the
// server refuses, a queue that vanished or a server that went away makes EndDoc return SP_ERROR
// with the last error set (ERROR_PRINTER_DELETED, RPC_S_SERVER_UNAVAILABLE, ERROR_PRINT_CANCELLED)
// and keeps the PDF in the folder of the first PDF file printer (~/Printed by default; without
// one $XDG_CACHE_HOME/imaging-suite/unprinted), named as that printer names documents, its path
// written to the standard error and returned by LastPrintedFiles. With DOCINFO's lpszOutput the
// PDF goes to that file and nothing is sent. AbortDoc sends nothing. EndDoc succeeds once the
// server has taken the job; what becomes of it on the printer is the server's to tell.
#pragma once

#include <gdi/GdiTypes.h>

#include <string>
#include <vector>

namespace gdi {

enum class PrinterKind { Pdf, Png, Cups };

struct PrinterConfig {
  std::string name;
  PrinterKind kind = PrinterKind::Pdf;
  std::string folder;
  int dpi = 300;
  int paper = DMPAPER_A4;
  int paperWidth = 2100;  // tenths of a millimetre, for paper DMPAPER_USER
  int paperLength = 2970;
  int margin = 0;  // unprintable border on every side, tenths of a millimetre
  bool color = true;
  // Cups: the destination as the server names it (UTF-8) and its lpoptions instance, or empty;
  // the printer's address (printer-uri-supported), model, description and location.
  std::string queue, instance;
  std::string uri, model, info, location;
};

// The printers in use: the file printers (read from the setting on first use), then the CUPS
// queues.
std::vector<PrinterConfig> Printers();
// The default printer as described above; empty when there is no printer at all.
std::string DefaultPrinterName();
// Replaces the file printers (tests, or a program's own setting); defaultName empty: the print
// server's default, else the first of them.
void SetPrinters(const std::vector<PrinterConfig>& printers, const std::string& defaultName);
// The next query asks the print server again instead of taking the list it gave before (a print
// dialog that opens, a test that changed the server).
void RefreshPrinters();
// True when a document that is a PDF file already can go to the printer (PDF file printers and
// CUPS queues).
bool TakesPdfFiles(const PrinterConfig& printer);
// Reads a settings file as described above; false when it cannot be read (the list is unchanged).
bool LoadPrinterSettings(const std::string& path);
std::string PrinterSettingsPath();
// The next `count` default-printer queries fail, as a busy spooler does (for tests of fallbacks).
void FailDefaultPrinterQueries(int count);
// The files written by the last document that ended (EndDoc) on any printer DC: a file printer's
// output, or the PDF kept of a CUPS job that failed (empty after a job the server took).
std::vector<std::string> LastPrintedFiles();
// Prints a document that is a PDF file already (made by another program, such as the HTML
// engine): on a PDF printer the file becomes the document's output file, named as StartDoc
// names it, and LastPrintedFiles tells it; a CUPS queue gets it as one job titled docName (a
// failed job keeps a copy as EndDoc does). False for an unknown printer, a PNG printer (PDF
// pages are not rasterised here), a file that is not PDF, a write error (nothing is left) or a
// failed job (the last error says why).
bool PrintPdfFile(const char* printerName, const char* docName, const std::string& pdf);
// Paper size in tenths of a millimetre for a DMPAPER_ number; false for unknown numbers.
bool PaperSize(int paper, int& width, int& length);

}  // namespace gdi

// Why a document did not reach a print queue (GetLastError after EndDoc or PrintPdfFile).
#ifndef ERROR_PRINT_CANCELLED
#define ERROR_PRINT_CANCELLED 63L  // the server refused the job
#endif
#ifndef RPC_S_SERVER_UNAVAILABLE
#define RPC_S_SERVER_UNAVAILABLE 1722L  // no print server answered
#endif
#ifndef ERROR_INVALID_PRINTER_NAME
#define ERROR_INVALID_PRINTER_NAME 1801L
#endif
#ifndef ERROR_PRINTER_DELETED
#define ERROR_PRINTER_DELETED 1905L  // the queue is gone
#endif

// ---- spooler functions ----
BOOL OpenPrinter(LPCSTR name, LPHANDLE printer, LPPRINTER_DEFAULTS defaults);
BOOL ClosePrinter(HANDLE printer);
// Levels 1, 2 and 4; strings and the DEVMODE of level 2 follow the record inside the buffer.
// pPortName of level 2 is a file printer's output folder, or a CUPS queue's address.
BOOL GetPrinter(HANDLE printer, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed);
// All printers, or only the default one with PRINTER_ENUM_DEFAULT.
BOOL EnumPrinters(DWORD flags, LPSTR name, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed,
                  LPDWORD returned);
// size in/out: the buffer size, and the length needed including the terminating zero.
BOOL GetDefaultPrinter(LPSTR buffer, LPDWORD size);
// mode 0: the DEVMODE size; DM_OUT_BUFFER: the printer's settings (merged with `in` under
// DM_IN_BUFFER) into `out`; IDOK, or a negative value for an unknown printer. Paper size, paper
// width and length, orientation, resolution (dmPrintQuality, dmYResolution in dots per inch) and
// colour are used by CreateDC; copies go with a CUPS job, a file printer writes one file.
LONG DocumentProperties(HWND wnd, HANDLE printer, LPCSTR device, LPDEVMODE out, const DEVMODE* in,
                        DWORD mode);
int StartDoc(HDC hdc, const DOCINFO* di);  // a job id > 0, or SP_ERROR
int StartPage(HDC hdc);
int EndPage(HDC hdc);
int EndDoc(HDC hdc);
int AbortDoc(HDC hdc);
