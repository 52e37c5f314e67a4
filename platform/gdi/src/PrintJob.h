// The open document of a printer DC: the file being written and the page being drawn.
#pragma once

#include <cairo.h>
#include <string>
#include <vector>

namespace gdi {

struct PrintJob {
  ~PrintJob();
  std::string docName;
  std::string basePath;  // output path without the extension
  bool pdf = true;
  bool toQueue = false;                    // a CUPS job: the PDF at basePath is a private file sent at EndDoc
  cairo_surface_t* pdfSurface = nullptr;   // PDF: the document; PNG: null
  cairo_surface_t* pageSurface = nullptr;  // PNG: the page being drawn
  bool inPage = false;
  int pages = 0;
  std::vector<std::string> files;  // files written so far
};

}  // namespace gdi
