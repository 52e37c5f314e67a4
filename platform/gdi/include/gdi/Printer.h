// Printers: a setting that lists named printers writing PDF or PNG pages into a folder, and the
// spooler functions the system uses on them.
//
// The list is read from the file named by $SUITE_PRINTERS, else from
// $XDG_CONFIG_HOME/imaging-suite/printers.conf (~/.config/... without XDG_CONFIG_HOME):
//   default=Office PDF
//   printer=Office PDF|pdf|/home/me/Printed|300|9|color
//   printer=Film|png|/tmp/film|150|8|mono
// fields: name (ANSI code page), kind (pdf or png), output folder, dots per inch (default 300),
// paper (DMPAPER_ number, default 9 = A4), color or mono (default color). Without the file there is
// one printer, "PDF", writing PDF files into ~/Printed.
// A document goes to "<folder>/<document name>.pdf", or "<folder>/<document name>-<page>.png" per
// page; an existing file is never replaced: " (2)", " (3)", ... is added to the name.
#pragma once

#include <gdi/GdiTypes.h>

#include <string>
#include <vector>

namespace gdi {

enum class PrinterKind { Pdf, Png };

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
};

// The printers in use (read from the setting on first use).
std::vector<PrinterConfig> Printers();
std::string DefaultPrinterName();
// Replaces the list (tests, or a program's own setting); defaultName empty: the first printer.
void SetPrinters(const std::vector<PrinterConfig>& printers, const std::string& defaultName);
// Reads a settings file as described above; false when it cannot be read (the list is unchanged).
bool LoadPrinterSettings(const std::string& path);
std::string PrinterSettingsPath();
// The next `count` default-printer queries fail, as a busy spooler does (for tests of fallbacks).
void FailDefaultPrinterQueries(int count);
// The files written by the last document that ended (EndDoc) on any printer DC.
std::vector<std::string> LastPrintedFiles();
// Prints a document that is a PDF file already (made by another program, such as the HTML
// engine): on a PDF printer the file becomes the document's output file, named as StartDoc
// names it, and LastPrintedFiles tells it. False for an unknown printer, a PNG printer (PDF
// pages are not rasterised here), a file that is not PDF, or a write error (nothing is left).
bool PrintPdfFile(const char* printerName, const char* docName, const std::string& pdf);
// Paper size in tenths of a millimetre for a DMPAPER_ number; false for unknown numbers.
bool PaperSize(int paper, int& width, int& length);

}  // namespace gdi

// ---- spooler functions ----
BOOL OpenPrinter(LPCSTR name, LPHANDLE printer, LPPRINTER_DEFAULTS defaults);
BOOL ClosePrinter(HANDLE printer);
// Levels 1, 2 and 4; strings and the DEVMODE of level 2 follow the record inside the buffer.
// pPortName of level 2 is the printer's output folder.
BOOL GetPrinter(HANDLE printer, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed);
// All printers, or only the default one with PRINTER_ENUM_DEFAULT.
BOOL EnumPrinters(DWORD flags, LPSTR name, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed,
                  LPDWORD returned);
// size in/out: the buffer size, and the length needed including the terminating zero.
BOOL GetDefaultPrinter(LPSTR buffer, LPDWORD size);
// mode 0: the DEVMODE size; DM_OUT_BUFFER: the printer's settings (merged with `in` under
// DM_IN_BUFFER) into `out`; IDOK, or a negative value for an unknown printer. Paper size, paper
// width and length, orientation and colour are used by CreateDC; copies are kept but one file is
// written.
LONG DocumentProperties(HWND wnd, HANDLE printer, LPCSTR device, LPDEVMODE out, const DEVMODE* in,
                        DWORD mode);
int StartDoc(HDC hdc, const DOCINFO* di);  // a job id > 0, or SP_ERROR
int StartPage(HDC hdc);
int EndPage(HDC hdc);
int EndDoc(HDC hdc);
int AbortDoc(HDC hdc);
