/*
 * Answers a common dialog either from a script or by running a separate helper process that shows
 * it on the display. AnswerCommonDialog picks the route; on the display route the request goes to
 * the helper over a socket pair, while a nested modal loop keeps this thread dispatching messages
 * until a watcher thread sees activity on the socket. Then the reply is read, the helper reaped
 * and the owner enabled again, in that order. A failure on the display route becomes a cancel,
 * with its reason logged to stderr.
 */
#include "CommonDialog.h"

#include <base/CodePage.h>
#include <ui/CWnd.h>
#include <ui/Display.h>
#include <ui/MessageLoop.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

extern char** environ;

namespace ui {
namespace detail {

namespace {

// The environment variable wins over the built-in path, even when set to an empty string; an empty
// result makes ShowOnDisplay give up before starting anything.
std::string HostProgram() {
  if (const char* path = getenv("SUITE_DIALOG_HOST")) return path;
#ifdef SUITE_DIALOG_HOST_PATH
  return SUITE_DIALOG_HOST_PATH;
#else
  return std::string();
#endif
}

void Log(const test::ShownDialog& shown, const char* what) {
  fprintf(stderr, "common dialog: %s: %s\n", shown.kind.GetString(), what);
}

// The helper process of one dialog and the socket to it.
struct Helper {
  pid_t pid = -1;
  int fd = -1;

  // 0, or the error that kept the program from starting.
  int Start(const std::string& program, const std::string& display) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return errno;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (strncmp(*e, "DISPLAY=", 8) != 0) env.push_back(*e);
    // The loop above skipped the inherited DISPLAY, so this is the only one. The vector must be
    // complete before pointers into its strings are taken, as growth could move them.
    env.push_back("DISPLAY=" + display);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    std::string arg0 = program, fdFlag = "--fd", fdNumber = "3";
    char* argv[] = {&arg0[0], &fdFlag[0], &fdNumber[0], nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate at descriptor 3 survives the exec, unlike the close-on-exec originals, and
    // matches the number passed after --fd.
    posix_spawn_file_actions_adddup2(&actions, pair[1], 3);
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The helper must hold the only copy of its end, or its exit would never show up as a hangup
    // on ours.
    close(pair[1]);
    if (rc != 0) {
      close(pair[0]);
      pid = -1;
      return rc;
    }
    fd = pair[0];
    return 0;
  }

  // Closes the socket, which ends a helper still showing its dialog; one that does not end
  // within a second is killed. Returns its exit status as waitpid gives it.
  int Stop() {
    if (fd >= 0) close(fd);
    fd = -1;
    int status = 0;
    // Passing -1 on would make waitpid take any child and kill signal every process it may.
    if (pid <= 0) return status;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid = -1;
    return status;
  }
};

// A helper that Stop had to kill gives "killed by signal 9".
std::string StatusText(int status) {
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  return "status " + std::to_string(status);
}

// Shows the dialog and waits for its answer in a nested modal loop. False (with `why`) when
// there is no answer: the dialog is then cancelled.
bool ShowOnDisplay(HWND top, dialogwire::Message request, dialogwire::Message& reply, std::string& why) {
  const std::string program = HostProgram();
  if (program.empty()) return why = "no dialog helper was built (GTK 3 was missing)", false;
  if (const unsigned long xid = top ? display::XWindowOf(top) : 0) request.Add("owner", (long)xid);
  const std::string bytes = dialogwire::Encode(request);
  if (bytes.empty()) return why = "the request is too large", false;
  Helper helper;
  if (const int error = helper.Start(program, display::Name()))
    return why = "cannot start " + program + ": " + strerror(error), false;
  if (!dialogwire::WriteAll(helper.fd, bytes)) {
    why = "the helper took no request (" + StatusText(helper.Stop()) + ")";
    return false;
  }

  // A watcher wakes this thread's loop once the helper answers or ends.
  int wake[2];
  if (pipe2(wake, O_CLOEXEC) != 0) {
    helper.Stop();
    return why = "no pipe", false;
  }
  std::atomic<bool> readable{false};
  const DWORD thread = GetCurrentThreadId();
  std::thread watcher([&] {
    pollfd fds[2] = {{helper.fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
    while (poll(fds, 2, -1) < 0 && errno == EINTR) {
    }
    // Any event counts, including a hangup, so a helper that dies without answering also ends the
    // wait. The flag is set before the post, so the woken loop finds it true.
    if (fds[0].revents) {
      readable = true;
      PostThreadMessage(thread, WM_NULL, 0, 0);
    }
  });
  // An owner that was already disabled, say by an outer modal dialog, must stay disabled
  // afterwards.
  const bool wasEnabled = top && IsWindowEnabled(top);
  if (wasEnabled) EnableWindow(top, FALSE);
  bool ownerGone = false;
  // The helper's window is another process's: nothing of ours needs the application's filter.
  const bool ended = RunModalLoop(nullptr, [&] {
    ownerGone = top && !IsWindow(top);
    return ownerGone || readable.load();
  }, [](MSG* msg) {
    TranslateMessage(msg);
    DispatchMessage(msg);
    return true;
  }) == ModalEnd::kDone;
  // If the loop ended for another reason, the watcher is still blocked in poll; this byte releases
  // it so that join can return. Its descriptors may be closed only after that.
  if (write(wake[1], "x", 1) < 0) {
  }
  watcher.join();
  close(wake[0]);
  close(wake[1]);
  int got = -1;
  if (readable) got = dialogwire::ReadMessage(helper.fd, reply, 2000);
  const int status = helper.Stop();
  if (wasEnabled && IsWindow(top)) EnableWindow(top, TRUE);
  // A lost owner or a quit takes precedence, so even a reply that was read is dropped.
  if (ownerGone) return why = "its owner window was destroyed", false;
  if (!ended) return why = "the message loop was told to quit", false;
  if (got != 1) {
    why = (got == 0 ? "the helper ended without an answer (" : "the helper's answer is malformed (") +
          StatusText(status) + ")";
    return false;
  }
  const std::string result = reply.Text("result");
  if (result != "ok" && result != "cancel") return why = "the helper's answer has no result", false;
  return true;
}

}  // namespace

std::string ToUtf8(const CString& gbk) { return base::AnsiToUtf8(gbk); }
CString FromUtf8(const std::string& utf8) { return base::Utf8ToAnsi(utf8); }

CommonDialogAnswer AnswerCommonDialog(const test::ShownDialog& shown, HWND owner,
                                      dialogwire::Message request) {
  CommonDialogAnswer answer;
  bool scripted;
  {
    // Held only for the check: the modal loop dispatches messages that may open another dialog,
    // which would need this non-recursive lock.
    std::lock_guard<std::mutex> lock(Script().lock);
    scripted = !Script().dialogAnswers.empty();
  }
  if (scripted || !ModalShowsOnDisplay()) {
    answer.scripted = ShowCommonDialog(shown);
    if (!scripted) LogUnansweredModal((shown.kind + " dialog").GetString(), shown.text, "cancel");
    return answer;
  }
  // A child control is replaced by its top-level window, the one to disable and to name as owner.
  HWND top = owner && IsWindow(owner) ? GetAncestor(owner, GA_ROOT) : nullptr;
  if (!top) top = GetActiveWindow();
  if (!top && GetMainWnd()) top = GetMainWnd()->GetSafeHwnd();
  std::string why;
  answer.shown = ShowOnDisplay(top, std::move(request), answer.reply, why);
  if (!answer.shown) {
    Log(shown, ("cancelled, " + why).c_str());
    // Callers see an ordinary cancelled dialog. Clearing the fields drops whatever a rejected
    // reply left behind.
    answer.shown = true;
    answer.reply.fields.clear();
    answer.reply.Add("result", "cancel");
  }
  std::lock_guard<std::mutex> lock(Script().lock);
  Script().shownDialogs.push_back(shown);
  Script().shownDialogs.back().result = answer.Ok() ? IDOK : IDCANCEL;
  return answer;
}

}  // namespace detail
}  // namespace ui
