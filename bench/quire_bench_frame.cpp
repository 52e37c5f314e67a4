// The report program's side of quire_bench: its frame making the report view (document, frame
// window, view with the report dialog) to the first painted view, one round per "round" line on
// its input, the time in milliseconds printed per round; "quit" ends it. Headless.
#include "BenchSupport.h"
#include "PaintedView.h"

#include "MainFrameWnd.h"
#include "ScrivoApp.h"
#include "ScrivoDoc.h"
#include "ScrivoView.h"

#include <report/ReportItemKinds.h>

#include <ui/MessageLoop.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) return fprintf(stderr, "usage: quire_bench_frame FOLDER\n"), 2;
  const std::string folder = argv[1];
  InstallReportItemKinds();
  CScrivoApp app;
  // Started by a host with an examination number, as the control's settings are.
  app.m_strModuleFile = (folder + "/scrivo").c_str();
  app.m_cmdInfo.bExamNo = TRUE;
  app.m_cmdInfo.strExamNo = "0000000";
  app.m_cmdInfo.bShowTemplate = FALSE;
  app.LoadPaths();
  app.m_nSetTopmost = 0;
  app.FillReportProgram();
  CSingleDocTemplate doc(
      128, [] { return (CDocument*)new CScrivoDoc; }, [] { return (CFrameWnd*)new CMainFrameWnd; },
      [] { return (CView*)new CScrivoView; });
  std::string line;
  while (std::getline(std::cin, line) && line == "round") {
    const auto start = bench::Clock::now();
    CMainFrameWnd* frame = (CMainFrameWnd*)doc.OpenNewDocument("frame");
    if (!frame) return fprintf(stderr, "no frame\n"), 1;
    app.m_pMainWnd = frame;
    frame->MoveWindow(0, 0, 1200, 900);
    frame->ShowWindow(SW_SHOW);
    HWND view = frame->GetReportView() ? frame->GetReportView()->m_hWnd : nullptr;
    while (!bench::Painted(view)) ui::PumpPendingMessages();
    const double ms = bench::MsSince(start);
    app.m_pMainWnd = nullptr;
    frame->DestroyWindow();
    ui::PumpPendingMessages();
    std::cout << ms << std::endl;
  }
  return 0;
}
