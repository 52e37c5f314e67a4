/*
 * Holds the one CReportProgram that callers share, built on first use.
 */
#include <editor/ReportProgram.h>

CReportProgram& GetReportProgram() {
  static CReportProgram program;
  return program;
}
