// comhost: drives a registered automation object or control from the command line or a script,
// as a page's script would, and prints its events as they arrive.
//
//   comhost [--register LIB] [--unregister LIB] [--url URL] (--progid NAME | --clsid {GUID})
//           [-e STATEMENT]... [SCRIPT]
//
// Statements, one per line (a line starting with "#" is a comment):
//   call MEMBER [ARG...]   calls a method; prints "= KIND VALUE"
//   get MEMBER [ARG...]    reads a property; prints "= KIND VALUE"
// A call or read that succeeds with a code other than S_OK prints it after the value, as
// "hresult 0x00000001 S_FALSE".
//   set MEMBER VALUE       writes a property
//   wait DISPID [COUNT [MS]]  dispatches messages until COUNT events DISPID came (1, 5000 ms)
//   pump MS                dispatches messages for MS milliseconds
// MEMBER is a name or "#" and a dispatch id. An ARG is "text" (with \" and \\), a number (I4,
// or R8 with a point), true or false (BOOL), or KIND:VALUE with KIND one of i1 i2 i4 ui1 ui2
// ui4 int uint r4 r8 cy date decimal bool bstr, or empty / null. Events print as
// "event DISPID (ARG, ...)". Texts are UTF-8 in and out. Exit code 0, or 1 after a failed
// statement (its error is printed as "error 0xHRESULT TEXT" and the script goes on), 2 for bad
// usage or an object that cannot be created.
//
// A control fills the client area of the host window "comhost - NAME". Headless the window is
// never shown and comhost ends after the statements; on a display it shows the window once the
// control is made and, after the statements, keeps it (and prints its events) until a person
// closes it.
#include <com/ControlContainer.h>
#include <com/OleControl.h>
#include <com/Server.h>

#include <base/CodePage.h>
#include <base/Library.h>
#include <ui/MessageLoop.h>
#include <ui/WindowApi.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Quoted(BSTR text) {
  std::string out = "\"";
  for (char c : com::BstrToUtf8(text)) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string Show(const VARIANT& v) {
  if (v.vt == VT_BSTR) return Quoted(v.bstrVal);
  return std::string((LPCTSTR)com::VariantText(v));
}

// The host window: prints every event of its control, which fills its client area.
class CHostWnd : public CWnd {
 public:
  std::map<DISPID, int> counts;
  void OnSize(UINT type, int cx, int cy) override {
    CWnd::OnSize(type, cx, cy);
    if (HWND control = ::GetDlgItem(m_hWnd, 1)) ::MoveWindow(control, 0, 0, cx, cy, TRUE);
  }
  // A window closed from the display goes inside the loop's wait: the loop is woken to see it.
  void OnDestroy() override {
    CWnd::OnDestroy();
    ::PostThreadMessage(GetCurrentThreadId(), WM_NULL, 0, 0);
  }
  BOOL OnEvent(UINT, AFX_EVENT* event, AFX_CMDHANDLERINFO*) override {
    std::string line = "event " + std::to_string(event->m_dispid) + " (";
    DISPPARAMS* p = event->m_pDispParams;
    for (UINT i = 0; p && i < p->cArgs; ++i) line += (i ? ", " : "") + Show(p->rgvarg[p->cArgs - 1 - i]);
    std::cout << line << ")" << std::endl;
    ++counts[event->m_dispid];
    return TRUE;
  }
};

// Splits a statement into words; quoted words keep their quotes so arguments know they are text.
bool Words(const std::string& line, std::vector<std::string>& out) {
  out.clear();
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isspace((unsigned char)line[i])) ++i;
    if (i >= line.size() || (out.empty() && line[i] == '#')) break;
    std::string w;
    bool quoted = false;
    for (; i < line.size() && (quoted || !isspace((unsigned char)line[i])); ++i) {
      if (line[i] == '"') {
        quoted = !quoted;
        w += '"';
      } else if (quoted && line[i] == '\\' && i + 1 < line.size()) {
        w += line[++i] == '"' ? '\x01' : line[i];  // an escaped quote is no delimiter
      } else {
        w += line[i];
      }
    }
    if (quoted) return false;
    out.push_back(w);
  }
  return true;
}

HRESULT ParseArg(const std::string& word, COleVariant& v) {
  v.Clear();
  if (word.size() >= 2 && word.front() == '"' && word.back() == '"') {
    std::string text;
    for (size_t i = 1; i + 1 < word.size(); ++i)
      if (word[i] != '"') text += word[i] == '\x01' ? '"' : word[i];
    v.vt = VT_BSTR;
    v.bstrVal = com::Utf8ToBstr(text);
    return S_OK;
  }
  if (word == "empty") return S_OK;
  if (word == "null") return v.vt = VT_NULL, S_OK;
  if (word == "true" || word == "false") {
    v = COleVariant((short)(word == "true"), VT_BOOL);
    return S_OK;
  }
  static const std::map<std::string, VARTYPE> kinds = {
      {"i1", VT_I1},   {"i2", VT_I2},     {"i4", VT_I4},           {"ui1", VT_UI1},   {"ui2", VT_UI2},
      {"ui4", VT_UI4}, {"int", VT_INT},   {"uint", VT_UINT},       {"r4", VT_R4},     {"r8", VT_R8},
      {"cy", VT_CY},   {"date", VT_DATE}, {"decimal", VT_DECIMAL}, {"bool", VT_BOOL}, {"bstr", VT_BSTR}};
  VARTYPE vt = word.find('.') != std::string::npos ? VT_R8 : VT_I4;
  std::string value = word;
  const size_t colon = word.find(':');
  if (colon != std::string::npos) {
    auto it = kinds.find(word.substr(0, colon));
    if (it == kinds.end()) return E_INVALIDARG;
    vt = it->second;
    value = word.substr(colon + 1);
  } else if (word.find_first_not_of("+-.0123456789") != std::string::npos) {
    vt = VT_BSTR;
  }
  COleVariant text;
  text.vt = VT_BSTR;
  text.bstrVal = com::Utf8ToBstr(value);
  return VariantChangeType(&v, &text, 0, vt);
}

class Runner {
 public:
  Runner(IDispatch* target, CHostWnd& host) : m_target(target), m_host(host) {}
  bool failed = false;

  void Run(const std::string& line) {
    std::vector<std::string> w;
    if (!Words(line, w)) return Fail(E_INVALIDARG, "unclosed quote");
    if (w.empty()) return;
    const std::string& verb = w[0];
    if (verb == "pump" && w.size() == 2) return Pump(atoi(w[1].c_str()));
    if (verb == "wait" && w.size() >= 2) {
      const DISPID id = atoi(w[1].c_str());
      const int count = w.size() > 2 ? atoi(w[2].c_str()) : 1;
      const int ms = w.size() > 3 ? atoi(w[3].c_str()) : 5000;
      const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
      while (m_host.counts[id] < count) {
        if (std::chrono::steady_clock::now() > end) return Fail(E_ABORT, "timed out waiting for the event");
        ui::PumpPendingMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      m_host.counts[id] -= count;
      return;
    }
    WORD flags = verb == "call"  ? DISPATCH_METHOD
                 : verb == "get" ? DISPATCH_PROPERTYGET
                 : verb == "set" ? DISPATCH_PROPERTYPUT
                                 : 0;
    if (!flags || w.size() < 2 || (flags == DISPATCH_PROPERTYPUT && w.size() < 3))
      return Fail(E_INVALIDARG, "unknown statement: " + line);
    DISPID id = 0;
    HRESULT hr = Resolve(w[1], id);
    if (FAILED(hr)) return Fail(hr, "");
    std::vector<COleVariant> args(w.size() - 2);
    for (size_t i = 2; i < w.size(); ++i)
      if (FAILED(hr = ParseArg(w[i], args[i - 2]))) return Fail(hr, "bad argument " + w[i]);
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params = {reversed.data(), flags == DISPATCH_PROPERTYPUT ? &put : nullptr,
                         (UINT)reversed.size(), flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
    COleVariant result;
    EXCEPINFO info{};
    UINT argErr = 0;
    hr = m_target->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &result, &info, &argErr);
    std::string detail;
    if (hr == DISP_E_EXCEPTION) detail = com::BstrToUtf8(info.bstrDescription);
    if (hr == DISP_E_TYPEMISMATCH || hr == DISP_E_OVERFLOW)
      detail = "argument " + std::to_string(args.size() - argErr);
    com::ClearExcepInfo(&info);
    if (FAILED(hr)) return Fail(hr, detail);
    if (flags != DISPATCH_PROPERTYPUT && result.vt != VT_EMPTY)
      std::cout << "= " << (LPCTSTR)com::VarTypeName(result.vt) << " " << Show(result) << std::endl;
    // A member of a dual interface may answer S_FALSE or another success code.
    if (hr != S_OK) {
      char code[16];
      snprintf(code, sizeof code, "0x%08X", (unsigned)hr);
      std::cout << "hresult " << code << (hr == S_FALSE ? " S_FALSE" : "") << std::endl;
    }
  }

 private:
  HRESULT Resolve(const std::string& member, DISPID& id) {
    if (member.size() > 1 && member[0] == '#') {
      id = atoi(member.c_str() + 1);
      return S_OK;
    }
    BSTR name = com::Utf8ToBstr(member);
    LPOLESTR names[] = {name};
    const HRESULT hr = m_target->GetIDsOfNames(IID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &id);
    SysFreeString(name);
    return hr;
  }
  void Pump(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      ui::PumpPendingMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  void Fail(HRESULT hr, const std::string& detail) {
    char code[16];
    snprintf(code, sizeof code, "0x%08X", (unsigned)hr);
    std::cout << "error " << code << " " << (LPCTSTR)com::HResultText(hr) << (detail.empty() ? "" : ": ")
              << detail << std::endl;
    failed = true;
  }
  IDispatch* m_target;
  CHostWnd& m_host;
};

HRESULT CallExport(const std::string& library, const char* name) {
  // A path typed on the command line means the working folder; LoadLibrary would take a relative
  // one from the program's folder. Links are kept: a library finds its settings beside the name
  // it was loaded by.
  std::error_code ec;
  const std::string full = std::filesystem::absolute(library, ec).string();
  HMODULE m = LoadLibrary(ec ? library.c_str() : full.c_str());
  auto fn = m ? (DllRegisterServerFn)GetProcAddress(m, name) : nullptr;
  const HRESULT hr = fn ? fn() : CO_E_DLLNOTFOUND;
  if (m) FreeLibrary(m);
  return hr;
}

int Usage() {
  std::cerr
      << "usage: comhost [--register LIB] [--unregister LIB] [--url URL] (--progid NAME | --clsid {GUID}) "
         "[-e STATEMENT]... [SCRIPT]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string progId, clsidText, url, script;
  std::vector<std::string> statements;
  std::vector<std::pair<std::string, const char*>> registrations;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--register" && hasValue)
      registrations.emplace_back(argv[++i], "DllRegisterServer");
    else if (a == "--unregister" && hasValue)
      registrations.emplace_back(argv[++i], "DllUnregisterServer");
    else if (a == "--progid" && hasValue)
      progId = argv[++i];
    else if (a == "--clsid" && hasValue)
      clsidText = argv[++i];
    else if (a == "--url" && hasValue)
      url = argv[++i];
    else if (a == "-e" && hasValue)
      statements.push_back(argv[++i]);
    else if (!a.empty() && a[0] != '-' && script.empty())
      script = a;
    else
      return Usage();
  }
  for (const auto& r : registrations) {
    const HRESULT hr = CallExport(r.first, r.second);
    if (FAILED(hr)) {
      std::cerr << r.second << " of " << r.first << " failed: " << (LPCTSTR)com::HResultText(hr) << "\n";
      return 2;
    }
  }
  if (progId.empty() == clsidText.empty()) return registrations.empty() ? Usage() : 0;
  if (!script.empty()) {
    std::ifstream in(script);
    if (!in) {
      std::cerr << "cannot read " << script << "\n";
      return 2;
    }
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      statements.push_back(line);
    }
  }

  CoInitialize(nullptr);
  AfxEnableControlContainer();
  int code = 0;
  {
    CHostWnd host;
    const std::string title = "comhost - " + (progId.empty() ? clsidText : progId);
    host.CreateEx(0, AfxRegisterWndClass(0), title.c_str(), WS_OVERLAPPEDWINDOW, CRect(40, 40, 1000, 760),
                  nullptr, 0);
    CRect client;
    host.GetClientRect(&client);
    if (!url.empty()) com::SetContainerPageUrl(host.m_hWnd, url.c_str());
    CLSID clsid{};
    HRESULT hr = S_OK;
    if (!progId.empty())
      hr = CLSIDFromProgID(base::Utf8ToWide(progId).c_str(), &clsid);
    else if (!com::GuidFromString(clsidText.c_str(), &clsid))
      hr = CO_E_CLASSSTRING;
    // A control goes into the host window; other objects are created plainly.
    CWnd control;
    IDispatch* target = nullptr;
    bool shown = false;
    if (SUCCEEDED(hr) && control.CreateControl(clsid, "comhost", WS_CHILD | WS_VISIBLE, client, &host, 1)) {
      hr = control.GetControlUnknown()->QueryInterface(IID_IDispatch, (void**)&target);
      if (ui::ModalShowsOnDisplay()) {
        host.ShowWindow(SW_SHOW);
        shown = true;
      }
    } else if (SUCCEEDED(hr)) {
      hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, (void**)&target);
    }
    if (FAILED(hr)) {
      std::cerr << "cannot create the object: " << (LPCTSTR)com::HResultText(hr) << "\n";
      code = 2;
    } else {
      Runner runner(target, host);
      for (const std::string& s : statements) runner.Run(s);
      ui::PumpPendingMessages();
      // On a display the person looks at the control until they close the window.
      if (shown && ::IsWindow(host.m_hWnd)) ui::RunModalLoop(host.m_hWnd, [] { return false; });
      target->Release();
      code = runner.failed ? 1 : 0;
    }
    if (::IsWindow(host.m_hWnd)) host.DestroyWindow();
  }
  CoUninitialize();
  return code;
}
