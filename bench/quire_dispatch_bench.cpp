// The report control's dispatch interface beside the report program, in the same run:
//   open: OpenExamDoc of the sample examination through dispatch to the filled report painted,
//         beside the report program's frame opening it from a host message in its own process
//         (exam_open_bench's program side; quire_bench_frame "open"); goal: within 1.15 times;
//   save: saving an examination with 20 report images into its 21 events (one OnSaveExam, one
//         OnSaveImage per image) to a host of this process, beside the report program saving it
//         to report-host (quire_bench_frame "save", code 4 to report-host's window until its
//         answer); goal: within 1.5 times.
// The sides take turns for QUIRE_DISPATCH_BENCH_ROUNDS rounds (15); the first round of each is
// left out (a process's first report sets up its classes, fonts and the report mode), the
// medians of the others are printed. Headless; each side has its own folders.
//   quire_dispatch_bench
#include "BenchSupport.h"
#include "PaintedView.h"
#include "QuireControlSide.h"

#include <com/ControlContainer.h>

#include <ui/MessageLoop.h>

#include <testing/Files.h>
#include <testing/PipedProcess.h>
#include <testing/TempFolder.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A program folder: the report mode "CT" and the template database beside it.
bool MakeProgramFolder(const std::string& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  fs::copy(std::string(SAMPLES_DIR) + "/report-mode/CT", folder + "/CT", fs::copy_options::recursive, ec);
  if (ec) return false;
  fs::copy_file(TEMPLATE_DB, folder + "/LemLib.Dll", ec);
  return !ec && suitetest::WriteFile(folder + "/Scrivo.ini",
                                     "[Config]\r\nLogLevel=0\r\n[Template]\r\nDB=LemLib.Dll\r\n");
}

// The sample examination (GBK) in the report mode "CT" with a finding, and `images` report images.
std::string Examination(const std::string& imageFolder, int images) {
  std::string exam = suitetest::ReadFile(std::string(SAMPLES_DIR) + "/exam/ct_chest_exam.xml");
  exam = exam.substr(exam.find("<exam>"));
  exam.replace(exam.find("<info "), 6, "<info RPTModeDir=\"CT\" ");
  const std::string finding = "双肺纹理清晰，右肺上叶见结节影，边缘光整。";
  const std::string empty = "description=\"\"";
  exam.replace(exam.find(empty), empty.size(), "description=\"" + finding + "\"");
  std::string list;
  for (int i = 0; i < images; ++i)
    list += "<report_image file_path=\"" + imageFolder + "/key" + std::to_string(i) + ".png\"/>";
  exam.insert(exam.rfind("</exam>"), list);
  return exam;
}

// One line of the helper: its time in milliseconds, negative when it gave none.
double HelperRound(suitetest::PipedProcess& helper, const std::string& command) {
  const std::string line = command + "\n";
  if (write(helper.Input(), line.data(), line.size()) != (ssize_t)line.size()) return -1;
  std::string answer;
  char c;
  while (read(helper.Output(), &c, 1) == 1 && c != '\n') answer += c;
  return answer.empty() ? -1 : atof(answer.c_str());
}

// The page: counts the control's events.
class CCountingHost : public CWnd {
 public:
  int events = 0;
  BOOL OnEvent(UINT, AFX_EVENT*, AFX_CMDHANDLERINFO*) override {
    ++events;
    return TRUE;
  }
};

// The control's last error, for a failed round.
void SayLastError(CWnd& control) {
  CString error;
  control.InvokeHelper(13, DISPATCH_METHOD, VT_BSTR, &error, (const BYTE*)VTS_NONE);
  fprintf(stderr, "the control: %s\n", (LPCTSTR)error);
}

double ControlOpen(CWnd& control, const std::string& exam) {
  BOOL opened = FALSE;
  const auto start = bench::Clock::now();
  control.InvokeHelper(17, DISPATCH_PROPERTYGET, VT_BOOL, &opened, (const BYTE*)VTS_BSTR, exam.c_str());
  while (!bench::Painted(control.m_hWnd)) ui::PumpPendingMessages();
  if (!opened) SayLastError(control);
  return opened ? bench::MsSince(start) : -1;
}

double ControlSave(CWnd& control, CCountingHost& host, const std::string& exam, int expectedEvents) {
  BOOL opened = FALSE;
  control.InvokeHelper(17, DISPATCH_PROPERTYGET, VT_BOOL, &opened, (const BYTE*)VTS_BSTR, exam.c_str());
  ui::PumpPendingMessages();
  if (!opened) return SayLastError(control), -1;
  host.events = 0;
  CString answer;
  const auto start = bench::Clock::now();
  control.InvokeHelper(23, DISPATCH_PROPERTYGET, VT_BSTR, &answer, (const BYTE*)(VTS_BSTR VTS_BSTR),
                       "SaveReport", "");
  const double ms = bench::MsSince(start);
  return host.events == expectedEvents ? ms : -1;
}

}  // namespace

int main() {
  const int rounds = std::max(2, bench::EnvInt("QUIRE_DISPATCH_BENCH_ROUNDS", 15));
  const int kImages = 20;
  suitetest::TempFolder control("quire-dispatch-bench-control"), frame("quire-dispatch-bench-frame");
  for (const suitetest::TempFolder* f : {&control, &frame}) {
    for (const char* sub : {"/run", "/tmp", "/images"}) mkdir((f->path() + sub).c_str(), 0700);
    if (!MakeProgramFolder(f->path() + "/bin"))
      return fprintf(stderr, "cannot make %s/bin\n", f->path().c_str()), 1;
    for (int i = 0; i < kImages; ++i)
      fs::copy_file(std::string(SAMPLES_DIR) + "/exam/ct_chest_key.png",
                    f->path() + "/images/key" + std::to_string(i) + ".png");
  }
  setenv("SUITE_DISPLAY", "headless", 1);

  // The report program's side: its frame in a helper, and report-host announcing itself to it.
  setenv("SUITE_RUNTIME_DIR", (frame.path() + "/run").c_str(), 1);
  setenv("TMPDIR", (frame.path() + "/tmp").c_str(), 1);
  const std::string frameOpen = frame.path() + "/open.xml", frameSave = frame.path() + "/save.xml";
  suitetest::WriteFile(frameOpen, Examination(frame.path() + "/images", 0));
  suitetest::WriteFile(frameSave, Examination(frame.path() + "/images", kImages));
  suitetest::PipedProcess helper({FRAME_HELPER, frame.path() + "/bin"});
  const std::string hostCommand = "host\n";
  if (write(helper.Input(), hostCommand.data(), hostCommand.size()) != (ssize_t)hostCommand.size()) return 1;
  auto readLine = [&helper]() {
    std::string line;
    for (char c; read(helper.Output(), &c, 1) == 1 && c != '\n';) line += c;
    return line;
  };
  if (readLine() != "frame") return fprintf(stderr, "the report program's frame was not made\n"), 1;
  suitetest::PipedProcess reportHost(
      {"sh", "-c",
       std::string("exec '") + REPORT_HOST + "' --prop quire_bench_frame host wait 3600000 >/dev/null"});
  const std::string ready = readLine();
  if (ready != "ready") return fprintf(stderr, "report-host did not reach the frame: %s\n", ready.c_str()), 1;

  // The control in a host window of this process, through a link in its own folder.
  if (!bench::LoadQuireControl(control.path(), QUIRE_LIBRARY)) return 1;
  CoInitialize(nullptr);
  AfxEnableControlContainer();
  CCountingHost host;
  host.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1200, 900), nullptr, 0);
  CWnd ctrl;
  if (!ctrl.CreateControl("QUIRE.QuireCtrl.1", "Quire", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1200, 900), &host,
                          1))
    return fprintf(stderr, "no control\n"), 1;
  const std::string controlOpen = Examination(control.path() + "/images", 0);
  const std::string controlSave = Examination(control.path() + "/images", kImages);

  std::vector<double> openControl, openFrame, saveControl, saveFrame;
  for (int i = 0; i < rounds; ++i) {
    const double oc = ControlOpen(ctrl, controlOpen);
    const double of = HelperRound(helper, "open " + frameOpen);
    const double sc = ControlSave(ctrl, host, controlSave, kImages + 1);
    const double sf = HelperRound(helper, "save " + frameSave);
    if (oc < 0 || of < 0 || sc < 0 || sf < 0)
      return fprintf(stderr, "round %d failed (open %.1f / %.1f, save %.1f / %.1f)\n", i, oc, of, sc, sf), 1;
    if (i == 0) continue;
    openControl.push_back(oc), openFrame.push_back(of), saveControl.push_back(sc), saveFrame.push_back(sf);
  }
  const double oc = bench::Median(openControl), of = bench::Median(openFrame);
  const double sc = bench::Median(saveControl), sf = bench::Median(saveFrame);
  printf("quire_dispatch_bench: median of %d rounds (ms)\n", rounds - 1);
  printf(
      "  open:  OpenExamDoc through dispatch %8.2f   report program, host message %8.2f   ratio %.2f (goal "
      "<= 1.15)\n",
      oc, of, of > 0 ? oc / of : 0.0);
  printf(
      "  save:  %d images into %d events    %8.2f   report program to report-host %8.2f   ratio %.2f (goal "
      "<= 1.50)\n",
      kImages, kImages + 1, sc, sf, sf > 0 ? sc / sf : 0.0);
  ctrl.DestroyWindow();
  host.DestroyWindow();
  CoUninitialize();
  return 0;
}
