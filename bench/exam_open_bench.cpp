// Opening an examination in the report program: the time from the host's open message (code 4)
// to the filled report painted, and from the save to the host's answer, beside the report
// library alone filling the same template, loaded once as the program loads it once (and
// collecting it), in the same run.
//
// The program's main frame, view and report page run in this process; the host is a window of
// this process that answers every message at once, so the figures are the program's own work.
//   exam_open_bench [rounds]     (default 30; the median of the rounds is printed)
#include "MainFrameWnd.h"
#include "ScrivoApp.h"
#include "ScrivoDoc.h"
#include "ScrivoView.h"

#include <editor/ReportFill.h>
#include <report/ReportCtrl.h>
#include <report/ReportItemKinds.h>

#include <testing/TempFolder.h>

#include <ui/MessageLoop.h>
#include <ui/Ui.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COPYDATA) return 1;
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// A long report: every round fills and collects some pages of text.
CString ExamText(int round) {
  std::string finding, impression;
  for (int i = 0; i < 40; ++i) finding += "双肺纹理清晰，右肺上叶见结节影，边缘光整。";
  for (int i = 0; i < 10; ++i) impression += "右肺上叶结节，建议随访。";
  char no[32];
  snprintf(no, sizeof no, "B%d", round);
  return CString(("<exam><exam_master exam_no=\"" + std::string(no) +
                  "\" name=\"张三\" reporter=\"王医生\"/>" + "<exam_report description=\"" + finding +
                  "\" impression=\"" + impression + "\"/>" +
                  "<info CanEdit=\"1\" CanSaveFirst=\"1\" HideTemplate=\"1\"/></exam>")
                     .c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
  suitetest::TempFolder folder("exam-open-bench");
  setenv("SUITE_RUNTIME_DIR", (folder.path() + "/run").c_str(), 1);
  setenv("SUITE_PROFILE_DIR", (folder.path() + "/profiles").c_str(), 1);
  setenv("TMPDIR", folder.path().c_str(), 1);
  setenv("SUITE_DISPLAY", "headless", 1);
  const std::string tmpl = std::string(SAMPLES_DIR) + "/report-mode/CT/ct_chest_0.xml";

  InstallReportItemKinds();
  CScrivoApp app;
  app.m_strAppPath = folder.path().c_str();
  app.m_strIniPath = (folder.path() + "/Scrivo.ini").c_str();
  app.m_cmdInfo.bRPTModeDir = TRUE;
  app.m_cmdInfo.strRPTModeDir = (std::string(SAMPLES_DIR) + "/report-mode/CT").c_str();
  app.m_cmdInfo.bExamNo = TRUE;
  app.m_cmdInfo.bShowTemplate = FALSE;
  app.m_nSetTopmost = 0;
  app.FillReportProgram();
  CSingleDocTemplate doc(
      128, [] { return (CDocument*)new CScrivoDoc; }, [] { return (CFrameWnd*)new CMainFrameWnd; },
      [] { return (CView*)new CScrivoView; });
  CMainFrameWnd* frame = (CMainFrameWnd*)doc.OpenNewDocument("frame");
  if (!frame) return fprintf(stderr, "no frame\n"), 1;
  app.m_pMainWnd = frame;
  frame->MoveWindow(0, 0, 1200, 900);
  frame->ShowWindow(SW_SHOW);
  CDlgReport* page = &frame->GetReportView()->m_dlgReport;
  if (!page->GetReportCtrl()) return fprintf(stderr, "the template did not load\n"), 1;

  WNDCLASS wc{};
  wc.lpszClassName = "BenchHost";
  wc.lpfnWndProc = HostProc;
  RegisterClass(&wc);
  HWND host =
      CreateWindowEx(0, "BenchHost", "host", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  frame->m_hHostWnd = host;

  // The report library alone doing the program's share of the work: a canvas of its own with the
  // template loaded once, as the program keeps its canvas and template from one examination to
  // the next; each round fills it, paints it, and collects it.
  CWnd parent;
  parent.CreateEx(0, AfxRegisterWndClass(0), "ref", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1200, 900,
                  nullptr, nullptr);
  CReportCtrl* canvas = new CReportCtrl;
  canvas->m_bAutoDelete = TRUE;
  canvas->Create(nullptr, "ReportCtrl", WS_CHILD | WS_VISIBLE, CRect(10, 0, 1190, 880), &parent, 9920);
  if (!canvas->LoadReport(tmpl.c_str(), TRUE))
    return fprintf(stderr, "the reference template did not load\n"), 1;
  std::vector<double> refOpen, refSave, progOpen, progSave;
  for (int r = 0; r < rounds; ++r) {
    const CString text = ExamText(r);
    {
      auto t0 = Clock::now();
      folio::XML_PARSER exam;
      exam.Load_XML(text);
      CString items, error;
      FillReportFromExam(*canvas, exam, ReportFillSettings(), FALSE, items, error);
      canvas->UpdateWindow();
      ui::PumpPendingMessages();
      auto t1 = Clock::now();
      CollectReportToExam(*canvas, exam, ReportCollectOptions());
      exam.Get_XML();
      auto t2 = Clock::now();
      refOpen.push_back(Ms(t0, t1));
      refSave.push_back(Ms(t1, t2));
    }
    {
      COPYDATASTRUCT cds{4, (DWORD)text.GetLength(), (PVOID)(LPCTSTR)text};
      auto t0 = Clock::now();
      const LRESULT opened = ::SendMessage(frame->m_hWnd, WM_COPYDATA, (WPARAM)host, (LPARAM)&cds);
      frame->UpdateWindow();
      page->UpdateWindow();
      ui::PumpPendingMessages();
      auto t1 = Clock::now();
      const int saved = frame->SaveExam(page);
      auto t2 = Clock::now();
      if (opened != 1 || saved != 2)
        return fprintf(stderr, "round %d: open %ld save %d\n", r, (long)opened, saved), 1;
      progOpen.push_back(Ms(t0, t1));
      progSave.push_back(Ms(t1, t2));
    }
  }
  printf("exam_open_bench: %d rounds, the sample CT template with a report of %d bytes (median ms)\n", rounds,
         ExamText(0).GetLength());
  printf("  %-52s %10.2f\n", "open: host message to filled report painted", Median(progOpen));
  printf("  %-52s %10.2f\n", "  reference: library fills the loaded template", Median(refOpen));
  printf("  %-52s %10.2f\n", "save: collect, checks and the host's answer", Median(progSave));
  printf("  %-52s %10.2f\n", "  reference: library collects the report", Median(refSave));
  canvas->DestroyWindow();
  frame->DestroyWindow();
  DestroyWindow(host);
  return 0;
}
