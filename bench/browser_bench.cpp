// The HTML view's calls and memory beside the engine used directly (browser_bench_bare, a small
// C program with the helper's settings, run in the same run on the same X server):
//   1. a page's window.external call to the program: in a row from a page loop the program
//      started with a script call, in a row from a page event while the program waits in its
//      message loop, and one at a time 5 ms apart (the program idle in between); the reference
//      is the engine's script message handler with a reply, awaited by the page;
//   2. a program's call to a page function (CallScriptFunction), beside evaluate_javascript;
//   3. memory: the proportional set size of the process and everything it started (helper,
//      network and web processes), after each of five views has loaded a page, beside the
//      reference's views in one context; and the median a view adds.
// The program's windows show on the bench's own X server, as the program's do. Times are wall
// clock per call (the calls cross processes), each the best of three runs.
// Usage: browser_bench [calls]   (calls in a row, default 2000)
#include <browser/HtmlView.h>

#include <com/DispatchMap.h>
#include <ui/MessageLoop.h>
#include <ui/WindowApi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <testing/TempFolder.h>
#include <testing/XvfbServer.h>

namespace {

const int kSpacedCalls = 200;
// How long the views are left to settle after loading before their memory is taken.
const int kSettleMs = 2000;

void Fail(const std::string& what) {
  fprintf(stderr, "browser_bench: %s\n", what.c_str());
  exit(1);
}

// The page of both programs: each calls its own bridge in a loop and measures itself.
const char kPage[] =
    "<!DOCTYPE html><html><head><script>"
    "function add(a, b) { return a + b; }"
    "function ourCalls(n) { var t = performance.now();"
    "  for (var i = 0; i < n; ++i) if (window.external.Echo('x') !== 'x') return -1;"
    "  return (performance.now() - t) * 1000 / n; }"
    "function ourCallsLater(n) { setTimeout(function() { window.external.Done(ourCalls(n)); }, 0); }"
    "function ourSpaced(n) { var total = 0, i = 0;"
    "  function one() { var t = performance.now();"
    "    if (window.external.Echo('x') !== 'x') { window.external.Done(-1); return; }"
    "    total += performance.now() - t;"
    "    if (++i < n) setTimeout(one, 5); else window.external.Done(total * 1000 / n); }"
    "  setTimeout(one, 5); }"
    "async function bareSpaced(n) { var total = 0;"
    "  for (var i = 0; i < n; ++i) { await new Promise(function(r) { setTimeout(r, 5); });"
    "    var t = performance.now();"
    "    if (await window.webkit.messageHandlers.echo.postMessage('x') !== 'x') return -1;"
    "    total += performance.now() - t; }"
    "  return total * 1000 / n; }"
    "async function bareCalls(n) { var t = performance.now();"
    "  for (var i = 0; i < n; ++i) if (await window.webkit.messageHandlers.echo.postMessage('x') !== 'x') "
    "return -1;"
    "  return (performance.now() - t) * 1000 / n; }"
    "</script></head><body><p>检查报告 report page</p><input value='text'></body></html>";

class CBenchExternal : public CDispatchTarget {
  DECLARE_DISPATCH_MAP()
 public:
  double done = 0;
  CString Echo(LPCTSTR text) { return text; }
  void Done(double perCall) { done = perCall; }
};

BEGIN_DISPATCH_MAP(CBenchExternal, CDispatchTarget)
DISP_FUNCTION_ID(CBenchExternal, "Echo", 1, Echo, VT_BSTR, VTS_BSTR)
DISP_FUNCTION_ID(CBenchExternal, "Done", 2, Done, VT_EMPTY, VTS_R8)
END_DISPATCH_MAP()

VARIANT Number(double n) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_R8;
  v.dblVal = n;
  return v;
}

double ResultNumber(const VARIANT& v) {
  if (v.vt == VT_R8) return v.dblVal;
  if (v.vt == VT_I4) return v.lVal;
  return -1;
}

// ---- memory of a process tree ----

std::map<pid_t, pid_t> Parents() {
  std::map<pid_t, pid_t> parents;
  DIR* proc = opendir("/proc");
  if (!proc) return parents;
  while (dirent* e = readdir(proc)) {
    const pid_t pid = (pid_t)atoi(e->d_name);
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    if (sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) == 2) parents[pid] = parent;
  }
  closedir(proc);
  return parents;
}

long PssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("Pss:", 0) == 0) return atol(line.c_str() + 4);
  return 0;
}

// The process and all its descendants.
long TreePssKb(pid_t root) {
  const std::map<pid_t, pid_t> parents = Parents();
  std::vector<pid_t> tree = {root};
  for (size_t i = 0; i < tree.size(); ++i)
    for (const auto& p : parents)
      if (p.second == tree[i]) tree.push_back(p.first);
  long total = 0;
  for (pid_t pid : tree) total += PssKb(pid);
  return total;
}

// ---- the reference program ----

struct BareFigures {
  double callUs = 0, spacedUs = 0, scriptUs = 0;
  std::vector<long> treeKb;  // after 1, 2, ... views
};

BareFigures RunBare(const std::string& uri, int calls, int views) {
  int toChild[2], fromChild[2];
  if (pipe(toChild) != 0 || pipe(fromChild) != 0) Fail("no pipe");
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(toChild[0], 0);
    dup2(fromChild[1], 1);
    close(toChild[1]);
    close(fromChild[0]);
    execl(BROWSER_BENCH_BARE, BROWSER_BENCH_BARE, uri.c_str(), std::to_string(calls).c_str(),
          std::to_string(kSpacedCalls).c_str(), std::to_string(views).c_str(), (char*)nullptr);
    _exit(127);
  }
  close(toChild[0]);
  close(fromChild[1]);
  FILE* out = fdopen(fromChild[0], "r");
  BareFigures f;
  char line[128];
  while (fgets(line, sizeof line, out)) {
    double value = 0;
    int n = 0;
    if (sscanf(line, "call_us %lf", &value) == 1) f.callUs = value;
    if (sscanf(line, "spaced_us %lf", &value) == 1) f.spacedUs = value;
    if (sscanf(line, "script_us %lf", &value) == 1) f.scriptUs = value;
    if (sscanf(line, "views %d", &n) == 1) {
      f.treeKb.push_back(TreePssKb(pid));
      if (write(toChild[1], "\n", 1) != 1) break;
    }
  }
  fclose(out);
  close(toChild[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || f.treeKb.size() != (size_t)views)
    Fail("the reference program failed");
  return f;
}

// ---- the HTML view ----

// Handles the program's messages for a while (the views' pictures, the engine's events).
void Settle(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    ui::PumpPendingMessages();
    usleep(2000);
  }
}

CHtmlView* NewView(CWnd& frame, CBenchExternal& external, const std::string& folder, const std::string& page,
                   int index) {
  auto* view = new CHtmlView;  // deletes itself with its window
  view->SetBridgeOrigins({CString(("file://" + folder + "/").c_str())});
  view->SetExternalDispatch(&external);
  if (!view->Create(nullptr, "html", WS_CHILD | WS_VISIBLE, CRect(0, 0, 640, 480), &frame, 0xe900 + index))
    Fail("no view");
  view->Navigate2(page.c_str());
  if (!view->WaitForDocumentComplete(30000)) Fail("the page did not load");
  return view;
}

template <class Work>
double Best(Work work) {
  double best = work();
  for (int i = 1; i < 3; ++i) best = std::min(best, work());
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int calls = argc > 1 ? std::max(10, atoi(argv[1])) : 2000;
  const int views = 5;
  suitetest::XvfbServer server;
  if (!server.Start("1024x768x24")) Fail("no X server: " + server.Error());
  setenv("SUITE_BROWSER_DISPLAY", server.Name().c_str(), 1);
  setenv("DISPLAY", server.Name().c_str(), 1);
  suitetest::TempFolder folder("browser-bench");
  const std::string page = folder / "page.htm";
  std::ofstream(page) << kPage;

  // The reference first, alone on the machine's engine processes.
  const BareFigures bare = RunBare("file://" + page, calls, views);

  // The program's windows show on the same X server, as the program's do.
  CWnd frame;
  if (!frame.CreateEx(0, nullptr, "bench", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr))
    Fail("no frame");
  CBenchExternal external;
  std::vector<CHtmlView*> shown = {NewView(frame, external, folder.path(), page, 0)};
  CHtmlView& view = *shown[0];
  // A page function's number (the page's own figure), S_OK or the bench ends.
  auto call = [&](LPCTSTR name, std::vector<VARIANT> args) {
    VARIANT result;
    VariantInit(&result);
    if (view.CallScriptFunction(name, args, &result) != S_OK) Fail(std::string(name) + " failed");
    const double number = ResultNumber(result);
    VariantClear(&result);
    return number;
  };
  // The page's figure that it reports through Done, while the program waits in its message loop.
  auto reported = [&](LPCTSTR name, int n) {
    external.done = 0;
    call(name, {Number(n)});
    MSG msg;
    while (external.done == 0 && GetMessage(&msg, nullptr, 0, 0)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
    return external.done;
  };
  auto pageLoop = [&](int n) { return call("ourCalls", {Number(n)}); };
  auto eventLoop = [&](int n) { return reported("ourCallsLater", n); };
  auto spaced = [&](int n) { return reported("ourSpaced", n); };
  auto scriptCalls = [&](int n) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i)
      if (call("add", {Number(1), Number(2)}) != 3) Fail("add answered wrong");
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / n;
  };
  // Warm up, then the best of three.
  pageLoop(calls / 10 + 1);
  eventLoop(calls / 10 + 1);
  scriptCalls(calls / 10 + 1);
  const double ourPageLoop = Best([&] { return pageLoop(calls); });
  const double ourEventLoop = Best([&] { return eventLoop(calls); });
  const double ourSpaced = Best([&] { return spaced(kSpacedCalls); });
  const double ourScript = Best([&] { return scriptCalls(calls); });
  if (ourPageLoop < 0 || ourEventLoop < 0 || ourSpaced < 0) Fail("a bridge call answered wrong");

  std::vector<long> ourKb;
  Settle(kSettleMs);
  ourKb.push_back(TreePssKb(getpid()));
  for (int n = 2; n <= views; ++n) {
    shown.push_back(NewView(frame, external, folder.path(), page, n - 1));
    Settle(kSettleMs);
    ourKb.push_back(TreePssKb(getpid()));
  }

  printf("browser_bench: wall clock per call, best of 3 (%d calls in a row, %d calls 5 ms apart)\n", calls,
         kSpacedCalls);
  printf("  page to program:    HTML view     engine's message handler\n");
  printf("    in a row, the page called by the program  %8.1f us   %8.1f us   ratio %.2f\n", ourPageLoop,
         bare.callUs, ourPageLoop / bare.callUs);
  printf("    in a row, from a page event               %8.1f us   %8.1f us   ratio %.2f\n", ourEventLoop,
         bare.callUs, ourEventLoop / bare.callUs);
  printf("    one at a time, 5 ms apart                 %8.1f us   %8.1f us   ratio %.2f\n", ourSpaced,
         bare.spacedUs, ourSpaced / bare.spacedUs);
  printf(
      "  program to page function: CallScriptFunction %8.1f us   evaluate_javascript %8.1f us   ratio %.2f\n",
      ourScript, bare.scriptUs, ourScript / bare.scriptUs);
  printf("memory (PSS of the process and all it started, MiB):\n");
  printf("  views  HTML view  engine alone\n");
  for (int n = 0; n < views; ++n)
    printf("  %5d  %9.1f  %12.1f\n", n + 1, ourKb[n] / 1024.0, bare.treeKb[n] / 1024.0);
  std::vector<long> ourAdded, bareAdded;
  for (int n = 1; n < views; ++n) {
    ourAdded.push_back(ourKb[n] - ourKb[n - 1]);
    bareAdded.push_back(bare.treeKb[n] - bare.treeKb[n - 1]);
  }
  // The median: the engine's processes come and go a little (a web process made ready ahead).
  std::sort(ourAdded.begin(), ourAdded.end());
  std::sort(bareAdded.begin(), bareAdded.end());
  auto median = [](const std::vector<long>& v) { return (v[(v.size() - 1) / 2] + v[v.size() / 2]) / 2; };
  const long ours = median(ourAdded), theirs = median(bareAdded);
  printf("  a view added (median): %.1f MiB, the engine's view %.1f MiB   ratio %.2f\n", ours / 1024.0,
         theirs / 1024.0, theirs > 0 ? (double)ours / theirs : 0.0);
  for (CHtmlView* v : shown) v->DestroyWindow();
  frame.DestroyWindow();
  return 0;
}
