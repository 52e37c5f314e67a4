// Fuzz target: a report in the element form, loaded from outside text onto a canvas and saved.
#include "ReportFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CString text;
  if (!reportfuzz::ReportText(data, size, text)) return 0;
  CReportCtrl& canvas = reportfuzz::Canvas();
  if (canvas.LoadReport(text, 0)) reportfuzz::SaveBoth(canvas);
  ui::test::ResetModal();
  return 0;
}
