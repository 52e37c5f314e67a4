// The report program's side of quire_bench and quire_dispatch_bench, one command per line on its
// input, the time in milliseconds printed for each; anything else ends it. Headless.
//   round              its frame making the report view (document, frame window, view with the
//                      report dialog) to the first painted view
//   host               makes the kept frame ("frame"), then waits for report-host's code 2 (its
//                      host window); "ready"
//   open FILE          the kept frame opens the examination text of FILE from a host message
//                      (code 4) of a host window of this process that answers at once, to the
//                      filled report painted
//   save FILE          the kept frame opens FILE, then saves the report to report-host (code 4
//                      to its window, until its answer)
#include "BenchSupport.h"
#include "PaintedView.h"

#include "MainFrameWnd.h"
#include "ScrivoApp.h"
#include "ScrivoDoc.h"
#include "ScrivoView.h"

#include <report/ReportItemKinds.h>

#include <ui/MessageLoop.h>

#include <testing/Files.h>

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
  // The kept frame of the open and save rounds, with a host window of this process that answers
  // every message at once and report-host's window once it announced itself.
  CMainFrameWnd* kept = nullptr;
  CWnd inProcessHost;
  HWND reportHost = nullptr;
  auto keep = [&]() {
    if (kept) return kept;
    kept = (CMainFrameWnd*)doc.OpenNewDocument("frame");
    if (kept) {
      app.m_pMainWnd = kept;
      kept->MoveWindow(0, 0, 1200, 900);
      kept->ShowWindow(SW_SHOW);
      kept->SetProp("quire_bench_frame", (HANDLE)1);  // what report-host looks for
      inProcessHost.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0);
    }
    return kept;
  };
  std::string line;
  while (std::getline(std::cin, line)) {
    std::string word = line.substr(0, line.find(' '));
    const std::string arg = line.size() > word.size() ? line.substr(word.size() + 1) : std::string();
    if (word == "host") {
      CMainFrameWnd* frame = keep();
      if (!frame) return fprintf(stderr, "no frame\n"), 1;
      frame->m_hHostWnd = nullptr;
      std::cout << "frame" << std::endl;
      const auto until = bench::Clock::now() + std::chrono::seconds(20);
      while (!frame->m_hHostWnd && bench::Clock::now() < until) ui::PumpPendingMessages();
      reportHost = frame->m_hHostWnd;
      std::cout << (reportHost ? "ready" : "no host") << std::endl;
      continue;
    }
    if (word == "open" || word == "save") {
      CMainFrameWnd* frame = keep();
      if (!frame) return fprintf(stderr, "no frame\n"), 1;
      const CString text = suitetest::ReadFile(arg).c_str();
      CDlgReport* page = &frame->GetReportView()->m_dlgReport;
      frame->m_hHostWnd = inProcessHost.m_hWnd;
      double ms = -1;
      if (word == "open") {
        COPYDATASTRUCT cds{4, (DWORD)text.GetLength(), (PVOID)(LPCTSTR)text};
        const auto start = bench::Clock::now();
        const LRESULT opened =
            ::SendMessage(frame->m_hWnd, WM_COPYDATA, (WPARAM)inProcessHost.m_hWnd, (LPARAM)&cds);
        while (!bench::Painted(frame->m_hWnd)) ui::PumpPendingMessages();
        if (opened == 1) ms = bench::MsSince(start);
      } else if (reportHost && frame->OpenExam(text, 1)) {
        ui::PumpPendingMessages();
        frame->m_hHostWnd = reportHost;
        const auto start = bench::Clock::now();
        if (frame->SaveExam(page) == 2) ms = bench::MsSince(start);
      }
      std::cout << ms << std::endl;
      continue;
    }
    if (word != "round") break;
    const auto start = bench::Clock::now();
    CMainFrameWnd* frame = (CMainFrameWnd*)doc.OpenNewDocument("frame");
    if (!frame) return fprintf(stderr, "no frame\n"), 1;
    app.m_pMainWnd = frame;
    frame->MoveWindow(0, 0, 1200, 900);
    frame->ShowWindow(SW_SHOW);
    HWND view = frame->GetReportView() ? frame->GetReportView()->m_hWnd : nullptr;
    while (!bench::Painted(view)) ui::PumpPendingMessages();
    const double ms = bench::MsSince(start);
    app.m_pMainWnd = kept;
    frame->DestroyWindow();
    ui::PumpPendingMessages();
    std::cout << ms << std::endl;
  }
  if (kept) kept->DestroyWindow();
  return 0;
}
