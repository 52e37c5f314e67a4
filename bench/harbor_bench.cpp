// The web client's page view beside the plain HTML view in the same run, on the bench's own X
// server and the same engine helper:
//   1. a page's window.external.VqRun in a row (the page measures itself), through the page
//      view's bridge and sink (CTarnHtmlView, CWebEvent) beside a plain CHtmlView whose
//      window.external is a dispatch object with the same method;
//   2. the program's call of a page function with two text arguments and its result as text
//      (CallPageFunction) beside CallScriptFunction with the same BSTR arguments.
// Times are wall clock per call (the calls cross processes), each the best of three runs, the two
// views taking turns. Goal: the page view within 1.2 times the plain view.
// Usage: harbor_bench [calls]   (calls in a row, default 1000)
#include <harbor/TarnHtmlView.h>

#include <base/AppProfile.h>
#include <com/Bstr.h>
#include <com/DispatchMap.h>
#include <com/OleVariant.h>
#include <ui/MessageLoop.h>
#include <ui/WindowApi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include <testing/TempFolder.h>
#include <testing/XvfbServer.h>

namespace {

void Fail(const std::string& what) {
  fprintf(stderr, "harbor_bench: %s\n", what.c_str());
  exit(1);
}

const char kPage[] =
    "<!DOCTYPE html><html><head><meta charset='gbk'><script>"
    "function add(a, b) { return a + b; }"
    "function bridgeCalls(n) { var t = performance.now();"
    "  for (var i = 0; i < n; ++i) if (window.external.VqRun('echo', '检查') !== '检查') return -1;"
    "  return (performance.now() - t) * 1000 / n; }"
    "</script></head><body><p>检查报告</p></body></html>";

// The page view's owner: VqRun answers its argument.
class CEchoSink : public CWebEvent {
 public:
  CString VqRun(LPCTSTR, LPCTSTR argument) override { return argument; }
};

// The plain view's window.external with the same method.
class CEchoExternal : public CDispatchTarget {
  DECLARE_DISPATCH_MAP()
 public:
  CString VqRun(LPCTSTR, LPCTSTR argument) { return argument; }
};

BEGIN_DISPATCH_MAP(CEchoExternal, CDispatchTarget)
DISP_FUNCTION_ID(CEchoExternal, "VqRun", 4, VqRun, VT_BSTR, VTS_BSTR VTS_BSTR)
END_DISPATCH_MAP()

VARIANT Text(LPCTSTR text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = com::AnsiToBstr(text);
  return v;
}

// The page's own figure: microseconds per bridge call.
double BridgeCalls(CHtmlView& view, int n) {
  VARIANT result;
  VariantInit(&result);
  if (view.CallScriptFunction("bridgeCalls", {COleVariant((double)n)}, &result) != S_OK)
    Fail("bridgeCalls failed");
  const double perCall = result.vt == VT_R8 ? result.dblVal : result.vt == VT_I4 ? result.lVal : -1;
  VariantClear(&result);
  if (perCall < 0) Fail("a bridge call answered wrong");
  return perCall;
}

double PageFunctionCalls(CTarnHtmlView& view, int n) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) {
    CString result;
    if (!view.CallPageFunction("add", "1", "2", &result) || result != "12")
      Fail("CallPageFunction answered wrong");
  }
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / n;
}

double ScriptFunctionCalls(CHtmlView& view, int n) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) {
    std::vector<VARIANT> args = {Text("1"), Text("2")};
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr = view.CallScriptFunction("add", args, &result);
    for (VARIANT& a : args) VariantClear(&a);
    const bool right =
        hr == S_OK && result.vt == VT_BSTR && std::string(com::BstrToAnsi(result.bstrVal)) == "12";
    VariantClear(&result);
    if (!right) Fail("CallScriptFunction answered wrong");
  }
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / n;
}

}  // namespace

int main(int argc, char** argv) {
  const int calls = argc > 1 ? std::max(10, atoi(argv[1])) : 1000;
  suitetest::XvfbServer server;
  if (!server.Start("1024x768x24")) Fail("no X server: " + server.Error());
  setenv("SUITE_BROWSER_DISPLAY", server.Name().c_str(), 1);
  suitetest::TempFolder folder("harbor-bench");
  const std::string page = folder / "index.htm";
  std::ofstream(page) << kPage;
  // The web application's address, whose origin gets the page view's bridge.
  suitetest::TempFolder profileFolder("harbor-bench-profile");
  setenv("SUITE_PROFILE_DIR", profileFolder.path().c_str(), 1);
  auto profile = std::make_unique<base::AppProfile>("VqPacs", "HarborBench");
  base::SetCurrentAppProfile(profile.get());
  profile->WriteProfileString("Config", "URL", page.c_str());

  CWnd frame;
  if (!frame.CreateEx(0, nullptr, "bench", WS_POPUP | WS_VISIBLE, 0, 0, 1280, 480, nullptr, nullptr))
    Fail("no frame");
  CEchoSink sink;
  CTarnHtmlView pageView;
  pageView.m_pSink = &sink;
  if (!pageView.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 640, 480), &frame, 4000))
    Fail("no page view");
  pageView.m_bFrameMode = FALSE;
  CEchoExternal external;
  CHtmlView& plainView = *new CHtmlView;  // deletes itself with its window
  plainView.SetBridgeOrigins({CString(("file://" + folder.path() + "/").c_str())});
  plainView.SetExternalDispatch(&external);
  if (!plainView.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(640, 0, 1280, 480), &frame, 4001))
    Fail("no plain view");
  for (CHtmlView* view : {(CHtmlView*)&pageView, &plainView}) {
    view->Navigate2(page.c_str());
    if (!view->WaitForDocumentComplete(30000)) Fail("the page did not load");
  }

  // Warm up, then the best of three, taking turns.
  BridgeCalls(pageView, calls / 10 + 1);
  BridgeCalls(plainView, calls / 10 + 1);
  PageFunctionCalls(pageView, calls / 10 + 1);
  ScriptFunctionCalls(plainView, calls / 10 + 1);
  double ourBridge = 1e300, plainBridge = 1e300, ourCall = 1e300, plainCall = 1e300;
  for (int round = 0; round < 3; ++round) {
    ourBridge = std::min(ourBridge, BridgeCalls(pageView, calls));
    plainBridge = std::min(plainBridge, BridgeCalls(plainView, calls));
    ourCall = std::min(ourCall, PageFunctionCalls(pageView, calls));
    plainCall = std::min(plainCall, ScriptFunctionCalls(plainView, calls));
  }

  printf("harbor_bench: wall clock per call, best of 3 (%d calls in a row; goal: ratio 1.20 or less)\n",
         calls);
  printf("                                     page view    plain CHtmlView\n");
  printf("  window.external.VqRun from a page  %8.1f us   %8.1f us   ratio %.2f\n", ourBridge, plainBridge,
         ourBridge / plainBridge);
  printf("  a page function, two texts         %8.1f us   %8.1f us   ratio %.2f\n", ourCall, plainCall,
         ourCall / plainCall);
  pageView.DestroyWindow();
  plainView.DestroyWindow();
  frame.DestroyWindow();
  base::SetCurrentAppProfile(nullptr);
  return 0;
}
