/*
 * Starts and controls child programs behind the Win32 process calls. CreateProcess, WinExec and
 * ShellExecute split their text into arguments and meet in StartProcess, which finds the program,
 * builds the child's environment and spawns it. A detached thread per child waits for its end and
 * records the exit code in a ProcessObject, which the handle functions read and change under
 * KernelMutex. The show command travels in an environment variable that the started program
 * collects with TakeStartupShowCommand. What ShellExecute cannot run itself goes to the installed
 * handler or, without one, to xdg-open.
 */
#include <base/Path.h>
#include <base/Process.h>
#include <base/Profile.h>
#include <base/Thread.h>

#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "KernelObject.h"

extern char** environ;

namespace {

// Shared by the handles to a child and its reaper thread, so it outlives whichever goes first.
// Take leaves finished set: an ended process stays signaled however many waits it satisfies. All
// fields but pid change under KernelMutex.
class ProcessObject : public base::KernelObject {
 public:
  bool IsSignaled() override { return finished; }
  bool Take() override { return finished; }
  pid_t pid = 0;
  bool finished = false;
  // Set by TerminateProcess so that the reaper reports terminateCode instead of a code made from
  // SIGKILL.
  bool terminated = false;
  DWORD exitCode = STILL_ACTIVE;
  DWORD terminateCode = 0;
};

// Guards g_shellOpen, which one thread may replace while another is in ShellExecute.
std::mutex g_shellMutex;
std::function<bool(const CString&, const CString&, const CString&)> g_shellOpen;

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  // The regular-file test is needed because folders usually carry the execute permission too and
  // would pass access alone.
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

bool EndsWithExe(const std::string& s) {
  // The length must exceed four, so a name that is just ".exe" is not cut down to nothing.
  return s.size() > 4 && strcasecmp(s.c_str() + s.size() - 4, ".exe") == 0;
}

// The mapped path, or the same without ".exe".
std::string ExecutableAt(const std::string& mapped) {
  if (IsExecutableFile(mapped)) return mapped;
  if (EndsWithExe(mapped)) {
    const std::string bare = base::MapPath(mapped.substr(0, mapped.size() - 4).c_str());
    if (IsExecutableFile(bare)) return bare;
  }
  return std::string();
}

std::shared_ptr<ProcessObject> ProcessOf(HANDLE h) { return base::FindHandleAs<ProcessObject>(h); }

// Where a started program finds the show command of its first top-level window.
const char kStartupShowVariable[] = "SUITE_START_SHOW";

// This process's environment for a program it starts: its own start-up show command stays here,
// and the one asked for goes in its place.
std::vector<std::string> ChildEnvironment(int startShow) {
  const size_t nameLength = sizeof kStartupShowVariable - 1;
  std::vector<std::string> env;
  // Only an exact name is dropped: the character after the compared length must be "=", so a
  // longer variable name with the same beginning is passed on.
  for (char** e = environ; e && *e; ++e)
    if (strncmp(*e, kStartupShowVariable, nameLength) != 0 || (*e)[nameLength] != '=') env.emplace_back(*e);
  // A negative startShow means no show command was asked for, and the child then gets no such
  // variable at all.
  if (startShow >= 0) env.push_back(std::string(kStartupShowVariable) + "=" + std::to_string(startShow));
  return env;
}

}  // namespace

namespace base {

// Splits by the Windows quoting rules: blanks separate arguments except inside quotes, and a
// quoted empty string gives an empty argument. For example, "a b" c gives the two arguments a b
// and c. A null or blank line gives an empty list.
std::vector<std::string> SplitCommandLine(const char* commandLine) {
  std::vector<std::string> args;
  if (!commandLine) return args;
  const char* p = commandLine;
  for (;;) {
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) break;
    std::string arg;
    bool quoted = false;
    while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
      if (*p == '\\') {
        size_t slashes = 0;
        while (*p == '\\') ++slashes, ++p;
        // Backslashes are special only in front of a quote, so C:\dir\x keeps its own. Before a
        // quote each pair gives one backslash, and an odd one left over makes the quote literal:
        // three backslashes and a quote give one backslash and a quote. After an even count the
        // quote stays unread, and the next pass takes it as opening or closing.
        if (*p == '"') {
          arg.append(slashes / 2, '\\');
          if (slashes % 2) {
            arg += '"';
            ++p;
          }
        } else {
          arg.append(slashes, '\\');
        }
      } else if (*p == '"') {
        if (quoted && p[1] == '"') {  // "" inside quotes is a literal quote
          arg += '"';
          p += 2;
        } else {
          // A quote may open in the middle of an argument, and one that is not closed runs to the
          // end of the line.
          quoted = !quoted;
          ++p;
        }
      } else {
        arg += *p++;
      }
    }
    args.push_back(arg);
  }
  return args;
}

std::string FindProgram(const std::string& name) {
  if (name.empty()) return std::string();
  const std::string mapped = MapPath(name.c_str());
  // A name with a separator or a colon is a path and is tried as it stands, with no search.
  if (name.find_first_of("\\/:") != std::string::npos) return ExecutableAt(mapped);
  // The program's folder and PATH, never the working folder, where a planted program could wait.
  std::vector<std::string> folders = {ProgramFolder()};
  const char* path = getenv("PATH");
  for (const char* p = path ? path : ""; *p;) {
    const char* end = strchr(p, ':');
    const std::string folder = end ? std::string(p, (size_t)(end - p)) : std::string(p);
    if (!folder.empty() && folder[0] == '/')
      folders.push_back(folder);  // "." and relative ones: the working folder
    if (!end) break;
    p = end + 1;
  }
  for (const std::string& folder : folders) {
    const std::string found = ExecutableAt(folder + "/" + mapped);
    if (!found.empty()) return found;
  }
  return std::string();
}

// Returns a handle the caller must close, or null with the last error set. Closing it does not end
// the child or its reaper.
HANDLE StartProcess(const std::vector<std::string>& argv, const char* folder, DWORD* pid, int startShow) {
  // The program may read the settings this process has changed.
  FlushProfileWrites();
  const std::string program = argv.empty() ? std::string() : FindProgram(argv[0]);
  if (program.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  std::vector<char*> args;
  // The pointers refer to the strings in argv and env, which must stay unchanged until posix_spawn
  // returns.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string dir = folder && *folder ? MapPath(folder) : std::string();
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  std::vector<std::string> env = ChildEnvironment(startShow);
  std::vector<char*> envp;
  for (std::string& item : env) envp.push_back(&item[0]);
  envp.push_back(nullptr);
  pid_t child = 0;
  const int err = posix_spawn(&child, program.c_str(), &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number, so err is translated and not errno.
  if (err != 0) {
    SetLastError(ErrnoToWin32(err));
    return nullptr;
  }
  auto process = std::make_shared<ProcessObject>();
  // Set before the reaper thread starts and not changed afterwards, so pid can be read without the
  // lock.
  process->pid = child;
  // One reaper per child collects its status, so no zombie stays behind even if the handle is closed.
  std::thread([process] {
    int status = 0;
    while (waitpid(process->pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::lock_guard<std::mutex> lock(KernelMutex());
    // An exit by signal is reported as 128 plus its number, so signal 11 gives 139. The code given
    // to TerminateProcess comes before either form of status.
    process->exitCode = process->terminated ? process->terminateCode
                        : WIFEXITED(status) ? (DWORD)WEXITSTATUS(status)
                                            : (DWORD)(128 + WTERMSIG(status));
    // The code is stored before finished is set, both under the lock, so whoever sees the process
    // finished under that lock also sees its final code.
    process->finished = true;
    KernelCondition().notify_all();
  }).detach();
  if (pid) *pid = (DWORD)child;
  return AddHandle(process);
}

int TakeStartupShowCommand() {
  // The variable is read once, on the first call. The exchange hands the value to one caller even
  // when several threads ask, and later calls get -1.
  static std::atomic<int> pending{[] {
    const char* value = getenv(kStartupShowVariable);
    return value && *value >= '0' && *value <= '9' ? atoi(value) : -1;
  }()};
  return pending.exchange(-1);
}

void SetShellOpenHandler(std::function<bool(const CString&, const CString&, const CString&)> handler) {
  std::lock_guard<std::mutex> lock(g_shellMutex);
  g_shellOpen = std::move(handler);
}

}  // namespace base

BOOL CreateProcess(LPCTSTR appName, LPTSTR commandLine, LPSECURITY_ATTRIBUTES processSa,
                   LPSECURITY_ATTRIBUTES threadSa, BOOL inheritHandles, DWORD flags, LPVOID environment,
                   LPCTSTR currentDirectory, LPSTARTUPINFO startupInfo, LPPROCESS_INFORMATION info) {
  (void)processSa, (void)threadSa, (void)inheritHandles, (void)flags, (void)environment;
  std::vector<std::string> argv = base::SplitCommandLine(commandLine);
  // The application name replaces the first argument and keeps the rest: name x with command line
  // "y -a" runs x with -a.
  if (appName && *appName) {
    if (argv.empty())
      argv.push_back(appName);
    else
      argv[0] = appName;
  }
  if (argv.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const int startShow =
      startupInfo && (startupInfo->dwFlags & STARTF_USESHOWWINDOW) ? (int)startupInfo->wShowWindow : -1;
  DWORD pid = 0;
  HANDLE h = base::StartProcess(argv, currentDirectory, &pid, startShow);
  if (!h) return FALSE;
  if (info) {
    info->hProcess = h;
    // The child's main thread is represented by a second handle to the same process object, so the
    // caller has two handles to close, and the thread id repeats the pid.
    info->hThread = base::AddHandle(base::FindHandle(h));
    info->dwProcessId = pid;
    info->dwThreadId = pid;
  } else {
    CloseHandle(h);
  }
  return TRUE;
}

// Gives STILL_ACTIVE until the reaper has stored the final code.
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
  auto p = ProcessOf(process);
  if (!p || !exitCode) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(base::KernelMutex());
  *exitCode = p->exitCode;
  return TRUE;
}

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
  auto p = ProcessOf(process);
  if (!p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(base::KernelMutex());
  if (p->finished) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Recorded before the kill and under the lock the reaper needs, so the reaper finds the
  // requested code when it stores the result.
  p->terminated = true;
  p->terminateCode = exitCode;
  // The reaper has not collected the child yet, so the pid still names it.
  return kill(p->pid, SIGKILL) == 0 ? TRUE : base::FailFromErrno();
}

DWORD GetProcessId(HANDLE process) {
  auto p = ProcessOf(process);
  return p ? (DWORD)p->pid : 0;
}

UINT WinExec(LPCSTR commandLine, UINT show) {
  HANDLE h = base::StartProcess(base::SplitCommandLine(commandLine), nullptr, nullptr, (int)show);
  if (!h) return ERROR_FILE_NOT_FOUND;
  CloseHandle(h);
  // Win32 callers take a WinExec result above 31 as success.
  return 33;
}

HINSTANCE ShellExecute(HWND hwnd, LPCTSTR verb, LPCTSTR file, LPCTSTR parameters, LPCTSTR directory,
                       INT show) {
  (void)hwnd, (void)show;
  if (!file || !*file) return reinterpret_cast<HINSTANCE>((INT_PTR)ERROR_FILE_NOT_FOUND);
  const bool isUrl = strstr(file, "://") != nullptr || strncasecmp(file, "mailto:", 7) == 0;
  const bool openVerb = !verb || !*verb || strcasecmp(verb, "open") == 0;
  // A file that is itself a program is started directly with the split parameters; URLs, other
  // verbs and documents go on to the handler or xdg-open.
  if (!isUrl && openVerb && !base::FindProgram(file).empty()) {
    std::vector<std::string> argv = {file};
    for (std::string& a : base::SplitCommandLine(parameters)) argv.push_back(a);
    HANDLE h = base::StartProcess(argv, directory, nullptr);
    if (!h) return reinterpret_cast<HINSTANCE>((INT_PTR)ERROR_FILE_NOT_FOUND);
    CloseHandle(h);
    return reinterpret_cast<HINSTANCE>((INT_PTR)33);
  }
  if (!isUrl && !PathFileExists(file)) return reinterpret_cast<HINSTANCE>((INT_PTR)ERROR_FILE_NOT_FOUND);
  // The handler is copied under the lock and called outside it, so it may take its time or install
  // another handler without a deadlock.
  std::function<bool(const CString&, const CString&, const CString&)> handler;
  {
    std::lock_guard<std::mutex> lock(g_shellMutex);
    handler = g_shellOpen;
  }
  bool opened = false;
  if (handler) {
    opened = handler(CString(verb), CString(file), CString(parameters));
  } else if (!base::FindProgram("xdg-open").empty()) {
    // A URL must reach xdg-open as it was given; only file names are mapped.
    const std::string target = isUrl ? std::string(file) : base::MapPath(file);
    HANDLE h = base::StartProcess({"xdg-open", target}, directory, nullptr);
    opened = h != nullptr;
    if (h) CloseHandle(h);
  }
  // Callers compare the result with 32: above it is success, so 42 reports an opened target and 31
  // a failure.
  return reinterpret_cast<HINSTANCE>((INT_PTR)(opened ? 42 : 31));
}
