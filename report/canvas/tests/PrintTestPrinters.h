// The file printers that the printing tests share, and the PDF read-back.
#pragma once

#include <gdi/Printer.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <testing/PdfText.h>

namespace printtest {

using suitetest::PdfPages;

// "Test PDF" (72 dpi, the default) writing into <dir>/pdf and "Test PNG" writing into <dir>/png.
inline void UseTestPrinters(const std::filesystem::path& dir, int pngDpi) {
  gdi::PrinterConfig pdf;
  pdf.name = "Test PDF";
  pdf.kind = gdi::PrinterKind::Pdf;
  pdf.folder = (dir / "pdf").string();
  pdf.dpi = 72;
  gdi::PrinterConfig png = pdf;
  png.name = "Test PNG";
  png.kind = gdi::PrinterKind::Png;
  png.folder = (dir / "png").string();
  png.dpi = pngDpi;
  gdi::SetPrinters({pdf, png}, "Test PDF");
}

}  // namespace printtest
