// folio-convert IN OUT: opens a report or template as the template editor does (design mode,
// either form) and saves it in the form OUT's name asks for: the element form for ".xml", the
// attribute form with its check text otherwise. Exit status 0 on success, 1 when IN cannot be
// read or OUT cannot be written, 2 for a wrong command line.
#include <cstdio>

#include "HiddenCanvas.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: folio-convert IN OUT\n");
    return 2;
  }
  CHiddenCanvas window(1000, 800, TRUE);
  if (!window.IsReady()) {
    std::fprintf(stderr, "folio-convert: cannot make the report window\n");
    return 1;
  }
  CReportCtrl& canvas = window.Canvas();
  if (!canvas.LoadReport(argv[1], 1)) {
    std::fprintf(stderr, "folio-convert: cannot read the report %s\n", argv[1]);
    return 1;
  }
  if (!canvas.SaveReport(argv[2], nullptr)) {
    std::fprintf(stderr, "folio-convert: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
