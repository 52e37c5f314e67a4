// Fuzz target: a report in the attribute form, loaded from outside text onto a canvas and saved.
#include "ReportFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CString text;
  if (!reportfuzz::ReportText(data, size, text)) return 0;
  CReportCtrl& canvas = reportfuzz::Canvas();
  if (canvas.LoadReportXMS(text)) reportfuzz::SaveBoth(canvas);
  ui::test::ResetModal();
  return 0;
}
