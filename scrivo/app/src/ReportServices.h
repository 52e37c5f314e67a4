// Fills the report dialogs' settings and services for report images, printing, save as,
// signing and links from the application object and its main frame.
#pragma once

#include <editor/ReportProgram.h>

class CScrivoApp;

void FillReportServices(CScrivoApp& app, CReportProgram& program);
