// Report files dragged from another program onto the report page in stand-alone use, on an X
// server of the test's own (Xvfb): the drag source is a second X client (xdnd-source) that
// speaks XDND; the page loads the ".rpt" file it was given and leaves the other file alone. The
// page as it then shows is written to report-drop.png.
#include <editor/DlgReport.h>
#include <editor/ReportProgram.h>

#include <report/ReportCtrl.h>
#include <report/ReportItemKinds.h>
#include <ui/Display.h>
#include <ui/MessageLoop.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <testing/ReportItems.h>
#include <testing/TempFolder.h>
#include <testing/XvfbServer.h>

namespace {

bool PumpUntil(const std::function<bool()>& done, int ms = 10000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    ui::PumpPendingMessages();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Runs the drag source to the end (at most 15 s) while this program's message loop runs, since
// the two talk to each other; its exit code (-1 when killed) and what it printed.
int RunSource(const std::vector<std::string>& argv, std::string& output) {
  int out[2];
  if (pipe(out) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  int status = -1;
  auto drain = [&] {
    char buf[1024];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) output.append(buf, (size_t)n);
  };
  const bool ended = PumpUntil(
      [&] {
        drain();
        return waitpid(pid, &status, WNOHANG) == pid;
      },
      15000);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  drain();
  close(out[0]);
  return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HasItem(CReportCtrl* canvas, const char* name) {
  for (int i = 0; canvas && i < canvas->GetItemCount(); ++i) {
    CReportItem* item = nullptr;
    if (canvas->GetItemByIndex(i, item) && item && item->m_strName == name) return true;
  }
  return false;
}

TEST(ReportDropX11, ReportFileDraggedFromTheDesktopOpensInTheStandAlonePage) {
  suitetest::XvfbServer server;
  ASSERT_TRUE(server.Start("1024x768x24")) << server.Error();
  Display* peer = XOpenDisplay(server.Name().c_str());
  ASSERT_TRUE(peer);
  ASSERT_TRUE(ui::display::OpenX11(server.Name().c_str()));
  InstallReportItemKinds();
  suitetest::TempFolder temp("editor-report-drop");

  // The page's own style, and a report file with a label of its own beside a text file.
  CReportProgram& program = GetReportProgram();
  program = CReportProgram();
  {
    CReportCtrl style;
    style.AddItem(suitetest::NewReportItem("exam_report.description", itEdit, CRect(40, 40, 600, 200)), 0);
    CString text;
    style.SaveReport(CString(), &text);
    stReportMode mode;
    mode.strLocalDir = text;
    program.arrReportModes = {mode};
  }
  const std::string rpt = temp / "随访 报告.rpt";
  {
    CReportCtrl file;
    file.AddItem(suitetest::NewReportItem("dropped_label", itLabel, CRect(40, 40, 400, 80), 1, "拖入的报告"), 0);
    file.AddItem(suitetest::NewReportItem("exam_report.impression", itEdit, CRect(40, 100, 600, 300)), 0);
    ASSERT_TRUE(file.SaveReport(rpt.c_str(), nullptr));
  }
  const std::string txt = temp / "notes.txt";
  FILE* f = fopen(txt.c_str(), "w");
  ASSERT_TRUE(f);
  fputs("not a report", f);
  fclose(f);

  CWnd frame;
  ASSERT_TRUE(frame.CreateEx(0, nullptr, "报告", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 30, 30, 800, 600, nullptr, nullptr));
  CDlgReport page;
  ASSERT_TRUE(page.Create(&frame));
  CRect client;
  frame.GetClientRect(&client);
  page.MoveWindow(&client);
  page.SetView(&frame);
  page.ShowReportImage(nullptr, TRUE, FALSE);
  page.ShowWindow(SW_SHOW);
  ASSERT_TRUE(page.GetReportCtrl());
  EXPECT_FALSE(HasItem(page.GetReportCtrl(), "dropped_label"));
  ASSERT_TRUE(PumpUntil([&] {
    const unsigned long xid = ui::display::XWindowOf(frame.m_hWnd);
    XWindowAttributes a;
    return xid && XGetWindowAttributes(peer, xid, &a) && a.map_state == IsViewable;
  }));

  // Over the report canvas, a child of the page.
  CRect canvas;
  page.GetReportCtrl()->GetWindowRect(&canvas);
  auto uri = [](const std::string& path) {
    std::string out = "file://";
    for (unsigned char c : path) {
      if (c == '/' || isalnum(c) || c == '.' || c == '-' || c == '_') {
        out += (char)c;
      } else {
        char hex[4];
        snprintf(hex, sizeof hex, "%%%02X", c);
        out += hex;
      }
    }
    return out;
  };
  // A file's name goes as the file system holds it, byte for byte.
  const std::string rptUri = uri(rpt);
  std::string out;
  const int code = RunSource({XDND_SOURCE_PATH, server.Name(), std::to_string(canvas.left + 60),
                              std::to_string(canvas.top + 60), uri(txt), rptUri},
                             out);
  EXPECT_EQ(code, 0) << out;
  EXPECT_TRUE(PumpUntil([&] { return HasItem(page.GetReportCtrl(), "dropped_label"); })) << out;

  // The picture for a person to look at.
  PumpUntil([] { return false; }, 300);
  CRect fr;
  frame.GetWindowRect(&fr);
  if (XImage* img = XGetImage(peer, ui::display::XWindowOf(frame.m_hWnd), 0, 0, (unsigned)fr.Width(),
                              (unsigned)fr.Height(), AllPlanes, ZPixmap)) {
    EXPECT_TRUE(suitetest::WriteImagePng(img, "report-drop.png"));
    XDestroyImage(img);
  }

  // With an examination the page takes no report files.
  const std::string second = temp / "second.rpt";
  {
    CReportCtrl file;
    file.AddItem(suitetest::NewReportItem("second_label", itLabel, CRect(40, 40, 400, 80), 1, "second"), 0);
    ASSERT_TRUE(file.SaveReport(second.c_str(), nullptr));
  }
  program.cmdInfo.bExamNo = TRUE;
  out.clear();
  EXPECT_EQ(RunSource({XDND_SOURCE_PATH, server.Name(), std::to_string(canvas.left + 60),
                       std::to_string(canvas.top + 60), uri(second)},
                      out),
            0)
      << out;
  PumpUntil([] { return false; }, 300);
  EXPECT_FALSE(HasItem(page.GetReportCtrl(), "second_label"));
  EXPECT_TRUE(HasItem(page.GetReportCtrl(), "dropped_label"));

  page.DestroyWindow();
  frame.DestroyWindow();
  ui::display::CloseX11();
  XCloseDisplay(peer);
  program = CReportProgram();
}

}  // namespace
