// The program's side of the HTML view: the helper process, its socket, the events, the bridge
// calls of the page and the pictures.
#include <browser/HtmlView.h>

#include "BrowserWire.h"

#include <base/CodePage.h>
#include <base/Path.h>
#include <com/Bstr.h>
#include <controls/DropFiles.h>
#include <controls/Ime.h>
#include <controls/OleDataTransfer.h>
#include <gdi/GdiApi.h>
#include <gdi/Printer.h>
#include <ui/CMenu.h>
#include <ui/CPaintDC.h>
#include <ui/WindowApi.h>

#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/stat.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

extern char** environ;

using browserwire::Message;
using base::AnsiToUtf8;
using base::Utf8ToAnsi;
using base::Utf8ToWide;
using com::BstrToUtf8;
using com::Utf8ToBstr;

namespace {

// Posted by the watcher thread when the helper's socket has something to read.
const UINT kMsgEngineReadable = WM_APP + 0x3F10;

std::string Utf8(LPCTSTR text) { return text ? AnsiToUtf8(CString(text)) : std::string(); }
CString Ansi(const std::string& utf8) { return Utf8ToAnsi(utf8); }

std::string ValueField(const VARIANT& v) {
  using namespace browserwire;
  char text[64];
  switch (v.vt) {
    case VT_EMPTY: return std::string(1, kEmpty);
    case VT_NULL: return std::string(1, kNull);
    case VT_BOOL: return std::string(1, kBool) + (v.boolVal ? "1" : "0");
    case VT_I1: case VT_I2: case VT_I4: case VT_INT: case VT_UI1: case VT_UI2: case VT_UI4: case VT_UINT: {
      VARIANT n;
      VariantInit(&n);
      VariantChangeType(&n, &v, 0, VT_I4);
      snprintf(text, sizeof text, "%c%ld", kInt, (long)n.lVal);
      return text;
    }
    case VT_R4: case VT_R8: {
      double d = v.vt == VT_R4 ? v.fltVal : v.dblVal;
      snprintf(text, sizeof text, "%c%.17g", kDouble, d);
      return text;
    }
    case VT_BSTR: return std::string(1, kText) + BstrToUtf8(v.bstrVal);
    default: {
      VARIANT s;
      VariantInit(&s);
      if (VariantChangeType(&s, &v, 0, VT_BSTR) != S_OK) return std::string(1, kEmpty);
      std::string out = std::string(1, kText) + BstrToUtf8(s.bstrVal);
      VariantClear(&s);
      return out;
    }
  }
}

VARIANT FieldValue(const std::string& field) {
  using namespace browserwire;
  VARIANT v;
  VariantInit(&v);
  std::string text = field.empty() ? std::string() : field.substr(1);
  switch (field.empty() ? kEmpty : field[0]) {
    case kNull: v.vt = VT_NULL; break;
    case kBool: v.vt = VT_BOOL; v.boolVal = atoi(text.c_str()) ? VARIANT_TRUE : VARIANT_FALSE; break;
    case kInt: v.vt = VT_I4; v.lVal = atol(text.c_str()); break;
    case kDouble: v.vt = VT_R8; v.dblVal = strtod(text.c_str(), nullptr); break;
    case kText: v.vt = VT_BSTR; v.bstrVal = Utf8ToBstr(text); break;
    default: break;
  }
  return v;
}

std::string HostProgram() {
  if (const char* path = getenv("SUITE_BROWSER_HOST")) return path;
  return SUITE_BROWSER_HOST_PATH;
}

std::string ExtensionFolder() {
  if (const char* path = getenv("SUITE_BROWSER_EXTENSIONS")) return path;
  return SUITE_BROWSER_EXTENSION_DIR;
}

// GDK's key values of the keys that make no character.
unsigned KeyvalOfVirtualKey(UINT vk) {
  switch (vk) {
    case VK_BACK: return 0xff08;
    case VK_TAB: return 0xff09;
    case VK_RETURN: return 0xff0d;
    case VK_ESCAPE: return 0xff1b;
    case VK_DELETE: return 0xffff;
    case VK_HOME: return 0xff50;
    case VK_LEFT: return 0xff51;
    case VK_UP: return 0xff52;
    case VK_RIGHT: return 0xff53;
    case VK_DOWN: return 0xff54;
    case VK_PRIOR: return 0xff55;
    case VK_NEXT: return 0xff56;
    case VK_END: return 0xff57;
    default: return 0;
  }
}

unsigned ModifierState(UINT mouseFlags) {
  unsigned state = 0;
  if ((mouseFlags & MK_SHIFT) || (GetKeyState(VK_SHIFT) & 0x8000)) state |= 1;      // shift
  if ((mouseFlags & MK_CONTROL) || (GetKeyState(VK_CONTROL) & 0x8000)) state |= 4;  // control
  if (mouseFlags & MK_LBUTTON) state |= 1u << 8;
  if (mouseFlags & MK_RBUTTON) state |= 1u << 10;
  return state;
}

// The context menu's texts, as the system's browser shows them.
const char* MenuLabel(const std::string& action) {
  static const struct {
    const char* action;
    const char* label;
  } kLabels[] = {
      {"back", "后退"},        {"forward", "前进"},          {"stop", "停止"},
      {"reload", "刷新"},      {"openlink", "打开"},         {"openlinknew", "在新窗口中打开"},
      {"openimagenew", "显示图片"}, {"cut", "剪切"},          {"copy", "复制"},
      {"paste", "粘贴"},       {"delete", "删除"},           {"selectall", "全选"},
      {"print", "打印"},
  };
  for (const auto& l : kLabels)
    if (action == l.action) return l.label;
  return nullptr;
}

// A GBK character of the window layer's messages (a lead byte in the high half) as UTF-8.
std::string DbcsToUtf8(WPARAM ch) {
  std::string bytes;
  if (ch > 0xff) bytes += (char)((ch >> 8) & 0xff);
  bytes += (char)(ch & 0xff);
  return AnsiToUtf8(bytes.data(), bytes.size());
}

}  // namespace

// Drops of the window layer's OLE drag and drop: files (CF_HDROP) and text (CF_TEXT).
struct CHtmlView::DropTarget : COleDropTarget {
  CHtmlView* view = nullptr;
  static bool Offers(COleDataObject* data) {
    return data && (data->IsDataAvailable(CF_HDROP) || data->IsDataAvailable(CF_TEXT));
  }
  DROPEFFECT OnDragEnter(CWnd*, COleDataObject* data, DWORD, CPoint) override {
    return Offers(data) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  }
  DROPEFFECT OnDragOver(CWnd*, COleDataObject* data, DWORD, CPoint) override {
    return Offers(data) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  }
  BOOL OnDrop(CWnd*, COleDataObject* data, DROPEFFECT, CPoint point) override {
    if (!data) return FALSE;
    if (HGLOBAL files = data->GetGlobalData(CF_HDROP)) {
      std::vector<CString> paths;
      UINT count = DragQueryFile((HDROP)files, 0xFFFFFFFF, nullptr, 0);
      for (UINT i = 0; i < count; ++i) {
        std::string path(DragQueryFile((HDROP)files, i, nullptr, 0) + 1, '\0');
        DragQueryFile((HDROP)files, i, path.data(), (UINT)path.size());
        paths.push_back(CString(path.c_str()));
      }
      GlobalFree(files);
      return view->DropFiles(point, paths);
    }
    if (HGLOBAL text = data->GetGlobalData(CF_TEXT)) {
      const char* p = (const char*)GlobalLock(text);
      CString value = p ? CString(std::string(p, strnlen(p, GlobalSize(text))).c_str()) : CString();
      GlobalUnlock(text);
      GlobalFree(text);
      return view->DropText(point, value);
    }
    return FALSE;
  }
};

// The helper process and the thread that watches its socket.
struct CHtmlView::Engine {
  pid_t pid = -1;
  int fd = -1;
  int wake[2] = {-1, -1};
  std::string buffer;
  bool dead = false;
  std::thread watcher;
  std::mutex mutex;
  std::condition_variable handled;
  bool posted = false;
  bool stop = false;

  void Watch(HWND hwnd) {
    for (;;) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
      if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
      std::unique_lock<std::mutex> lock(mutex);
      if (stop) return;
      if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      posted = true;
      ::PostMessage(hwnd, kMsgEngineReadable, 0, 0);
      handled.wait(lock, [this] { return !posted || stop; });
      if (stop || dead) return;
    }
  }
  void Handled() {
    std::lock_guard<std::mutex> lock(mutex);
    posted = false;
    handled.notify_all();
  }
};

CHtmlView::CHtmlView() = default;

CHtmlView::~CHtmlView() {
  if (m_dropTarget) m_dropTarget->Revoke();
  StopEngine();
  SetExternalDispatch(nullptr);
}

void CHtmlView::SetBridgeOrigins(const std::vector<CString>& origins) {
  m_origins.clear();
  for (const CString& o : origins) m_origins.push_back(AnsiToUtf8(o));
}

void CHtmlView::SetExternalDispatch(IDispatch* external) {
  if (external) external->AddRef();
  if (m_external) m_external->Release();
  m_external = external;
}

BOOL CHtmlView::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                       void* context) {
  return CView::Create(className, windowName, style | WS_CHILD, rect, parent, id, context);
}

int CHtmlView::OnCreate(LPCREATESTRUCT cs) {
  if (CView::OnCreate(cs) == -1) return -1;
  StartEngine(std::max(1, cs->cx), std::max(1, cs->cy));
  // Files and text dropped on the page, by either of the window layer's drops.
  DragAcceptFiles(m_hWnd, TRUE);
  m_dropTarget = std::make_unique<DropTarget>();
  m_dropTarget->view = this;
  m_dropTarget->Register(this);
  return 0;
}

void CHtmlView::OnDestroy() {
  if (m_dropTarget) m_dropTarget->Revoke();
  StopEngine();
  CView::OnDestroy();
}

BOOL CHtmlView::IsEngineRunning() const { return m_engine && !m_engine->dead; }
DWORD CHtmlView::GetEngineProcessId() const { return m_engine && m_engine->pid > 0 ? (DWORD)m_engine->pid : 0; }

void CHtmlView::StartEngine(int width, int height) {
  auto engine = std::make_unique<Engine>();
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
  if (pipe2(engine->wake, O_CLOEXEC) != 0) {
    close(pair[0]);
    close(pair[1]);
    return;
  }
  std::string origins;
  for (const std::string& o : m_origins) origins += o + "\n";
  std::string size = std::to_string(width) + "x" + std::to_string(height);
  std::string program = HostProgram();
  std::vector<std::string> args = {program, "--fd", "3", "--extensions", ExtensionFolder(), "--origins", origins,
                                   "--size", size};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The engine's display, which is not necessarily the program's.
  std::vector<std::string> env;
  const char* display = getenv("SUITE_BROWSER_DISPLAY");
  if (!display) display = getenv("DISPLAY");
  for (char** e = environ; *e; ++e) {
    if (strncmp(*e, "DISPLAY=", 8) != 0) env.push_back(*e);
  }
  if (display) env.push_back(std::string("DISPLAY=") + display);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pair[1], 3);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pair[1]);
  if (rc != 0) {
    close(pair[0]);
    close(engine->wake[0]);
    close(engine->wake[1]);
    return;
  }
  engine->pid = pid;
  engine->fd = pair[0];
  fcntl(engine->fd, F_SETFL, fcntl(engine->fd, F_GETFL) | O_NONBLOCK);
  HWND hwnd = m_hWnd;
  Engine* raw = engine.get();
  engine->watcher = std::thread([raw, hwnd] { raw->Watch(hwnd); });
  m_engine = std::move(engine);
}

void CHtmlView::StopEngine() {
  if (!m_engine) return;
  Engine& e = *m_engine;
  if (!e.dead) browserwire::Send(e.fd, Message{browserwire::kQuit, {}});
  {
    std::lock_guard<std::mutex> lock(e.mutex);
    e.stop = true;
    e.handled.notify_all();
  }
  if (write(e.wake[1], "x", 1) < 0) {
  }
  if (e.watcher.joinable()) e.watcher.join();
  // Closing the socket ends a helper that did not take the quit; it gets a few seconds.
  close(e.fd);
  if (e.pid > 0) {
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 300 && !ended; ++i) {
      ended = waitpid(e.pid, &status, WNOHANG) == e.pid;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
      kill(e.pid, SIGKILL);
      waitpid(e.pid, &status, 0);
    }
  }
  close(e.wake[0]);
  close(e.wake[1]);
  m_engine.reset();
}

BOOL CHtmlView::OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == kMsgEngineReadable) {
    if (m_engine) {
      ReadAvailable();
      m_engine->Handled();
    }
    if (result) *result = 0;
    return TRUE;
  }
  if (msg == WM_IME_COMPOSITION && (lParam & GCS_RESULTSTR)) {
    // The input method's result goes in whole, as one input of the page.
    HIMC imc = ImmGetContext(m_hWnd);
    LONG size = imc ? ImmGetCompositionString(imc, GCS_RESULTSTR, nullptr, 0) : 0;
    if (size > 0) {
      std::string text((size_t)size, '\0');
      size = ImmGetCompositionString(imc, GCS_RESULTSTR, text.data(), (DWORD)text.size());
      text.resize(size > 0 ? (size_t)size : 0);
      InsertText(CString(text.c_str()));
    }
    if (imc) ImmReleaseContext(m_hWnd, imc);
    if (result) *result = 0;
    return TRUE;
  }
  if (msg == WM_IME_CHAR) {
    // A character of an input method's result, whole: the page takes it as text input.
    std::string utf8 = DbcsToUtf8(wParam);
    if (!utf8.empty() && (unsigned char)utf8[0] >= 0x20) InsertText(Utf8ToAnsi(utf8));
    if (result) *result = 0;
    return TRUE;
  }
  if (msg == WM_DROPFILES) {
    HDROP drop = (HDROP)wParam;
    std::vector<CString> paths;
    UINT count = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
      std::string path(DragQueryFile(drop, i, nullptr, 0) + 1, '\0');
      DragQueryFile(drop, i, path.data(), (UINT)path.size());
      paths.push_back(CString(path.c_str()));
    }
    POINT at{0, 0};
    DragQueryPoint(drop, &at);
    DragFinish(drop);
    DropFiles(CPoint(at.x, at.y), paths);
    if (result) *result = 0;
    return TRUE;
  }
  return CView::OnWndMsg(msg, wParam, lParam, result);
}

void CHtmlView::ReadAvailable() {
  if (!m_engine || m_engine->dead) return;
  if (!browserwire::ReadSome(m_engine->fd, m_engine->buffer)) m_engine->dead = true;
  Message m;
  int got = 0;
  while (m_engine && (got = browserwire::Decode(m_engine->buffer, &m)) > 0) DispatchMessage(m);
  if (m_engine && got < 0) m_engine->dead = true;
  if (m_engine && m_engine->dead) EngineEnded();
}

// The helper is gone: the page in hand failed; the program goes on without it, and the next
// navigation starts another helper.
void CHtmlView::EngineEnded() {
  if (!m_engine || m_engine->pid <= 0) return;
  int status = 0;
  if (waitpid(m_engine->pid, &status, WNOHANG) == m_engine->pid) m_engine->pid = -1;
  BOOL wasBusy = m_busy;
  m_busy = FALSE;
  if (m_reportedEnd) return;
  m_reportedEnd = TRUE;
  BOOL cancel = FALSE;
  CString url = wasBusy && !m_requestedUrl.IsEmpty() ? m_requestedUrl : m_url;
  OnNavigateError(url, nullptr, HTMLVIEW_ENGINE_ENDED, &cancel);
}

// Sends a request and waits for its answer, handling meanwhile what else arrives (events, and
// the page's own bridge calls, which a script call may well make).
bool CHtmlView::Request(Message& m, Message* reply) {
  if (!m_engine || m_engine->dead) return false;
  std::string id = std::to_string(m_nextRequest++);
  m.fields.insert(m.fields.begin(), id);
  if (!browserwire::Send(m_engine->fd, m)) {
    m_engine->dead = true;
    return false;
  }
  auto quietSince = std::chrono::steady_clock::now();
  while (m_engine && !m_engine->dead) {
    Message in;
    int got = browserwire::Decode(m_engine->buffer, &in);
    if (got < 0) {
      m_engine->dead = true;
      break;
    }
    if (got > 0) {
      quietSince = std::chrono::steady_clock::now();
      if (in.type == browserwire::kScriptResult && in.Field(0) == id) {
        *reply = std::move(in);
        return true;
      }
      DispatchMessage(in);
      continue;
    }
    auto waited = std::chrono::steady_clock::now() - quietSince;
    if (waited > std::chrono::milliseconds(HTMLVIEW_REPLY_TIMEOUT_MS)) return false;
    pollfd fd = {m_engine->fd, POLLIN, 0};
    if (poll(&fd, 1, 100) > 0 && !browserwire::ReadSome(m_engine->fd, m_engine->buffer)) m_engine->dead = true;
  }
  if (m_engine && m_engine->dead) EngineEnded();
  return false;
}

void CHtmlView::DispatchMessage(const Message& m) {
  using namespace browserwire;
  switch (m.type) {
    case kEvent: {
      const std::string& kind = m.Field(0);
      CString url = Ansi(m.Field(2));
      if (kind == kBeforeNavigate) {
        BOOL cancel = FALSE;
        m_busy = TRUE;
        CString posted = Ansi(m_pendingPost);
        CString headers = Ansi(m_pendingHeaders);
        m_pendingPost.clear();
        m_pendingHeaders.clear();
        OnBeforeNavigate2(url, 0, nullptr, posted, headers, &cancel);
        if (m_engine) Send(m_engine->fd, Message{kPolicyReply, {m.Field(1), cancel ? "0" : "1"}});
      } else if (kind == kNavigateComplete) {
        m_url = url;
        OnNavigateComplete2(url);
      } else if (kind == kDownloadComplete) {
        OnDownloadComplete();
      } else if (kind == kDocumentComplete) {
        m_url = url;
        m_busy = FALSE;
        OnDocumentComplete(url);
      } else if (kind == kNewWindow) {
        BOOL cancel = FALSE;
        OnNewWindow2(url, &cancel);
      }
      break;
    }
    case kFrame: {
      int width = atoi(m.Field(0).c_str()), height = atoi(m.Field(1).c_str()), stride = atoi(m.Field(2).c_str());
      const std::string& pixels = m.Field(3);
      if (width > 0 && height > 0 && stride >= width * 4 && pixels.size() >= (size_t)stride * height) {
        m_picture.resize((size_t)width * height);
        for (int y = 0; y < height; ++y)
          memcpy(&m_picture[(size_t)y * width], pixels.data() + (size_t)y * stride, (size_t)width * 4);
        m_pictureWidth = width;
        m_pictureHeight = height;
        ++m_pictureCount;
        if (m_hWnd) Invalidate(FALSE);
      }
      if (m_engine) Send(m_engine->fd, Message{kFrameAck, {}});
      break;
    }
    case kBridgeCall: AnswerBridgeCall(m); break;
    case kContextMenu: ShowContextMenu(m); break;
    default: break;  // late answers of requests that timed out, and the ready notice
  }
}

// window.external.<method>(...) of the page: the external object's method of that name.
void CHtmlView::AnswerBridgeCall(const Message& m) {
  using namespace browserwire;
  Message reply{kBridgeReply, {m.Field(0), kFailed, std::string(1, kText) + "window.external refused the call"}};
  CString page = Ansi(m.Field(1));
  const std::string& method = m.Field(3);
  if (m_external && AllowBridgeCall(page, m.Field(2) == "body")) {
    std::u16string name = Utf8ToWide(method);
    LPOLESTR names[1] = {(LPOLESTR)name.c_str()};
    DISPID id = DISPID_UNKNOWN;
    if (SUCCEEDED(m_external->GetIDsOfNames(IID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &id))) {
      std::vector<VARIANT> args;
      for (size_t i = m.fields.size(); i > 4; --i) args.push_back(FieldValue(m.fields[i - 1]));  // last first
      DISPPARAMS params{args.data(), nullptr, (UINT)args.size(), 0};
      VARIANT result;
      VariantInit(&result);
      EXCEPINFO info{};
      UINT argErr = 0;
      HRESULT hr = m_external->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, &info,
                                      &argErr);
      if (SUCCEEDED(hr)) {
        reply.fields[1] = kOk;
        reply.fields[2] = ValueField(result);
      } else {
        reply.fields[2] = std::string(1, kText) + "window.external." + method + " failed";
      }
      if (info.bstrSource) SysFreeString(info.bstrSource);
      if (info.bstrDescription) SysFreeString(info.bstrDescription);
      if (info.bstrHelpFile) SysFreeString(info.bstrHelpFile);
      VariantClear(&result);
      for (VARIANT& a : args) VariantClear(&a);
    } else {
      reply.fields[2] = std::string(1, kText) + "window.external has no method " + method;
    }
  }
  if (m_engine && !m_engine->dead) Send(m_engine->fd, reply);
}

BOOL CHtmlView::AllowBridgeCall(const CString& pageUrl, BOOL) {
  return browserwire::OriginAllowed(AnsiToUtf8(pageUrl), m_origins);
}

void CHtmlView::NavigateTo(LPCTSTR url, LPCTSTR headers, const void* postData, DWORD postLength) {
  if (m_engine && m_engine->dead && m_hWnd) {
    StopEngine();
    CRect client;
    GetClientRect(&client);
    StartEngine(std::max(1, client.Width()), std::max(1, client.Height()));
  }
  if (!m_engine || m_engine->dead) return;
  m_reportedEnd = FALSE;
  m_requestedUrl = url ? url : "";
  std::string address = Utf8(url);
  // A file path, in the program's spelling or this system's.
  if (address.find("://") == std::string::npos && address.rfind("about:", 0) != 0) {
    std::string mapped = base::MapPath(url);
    address = AnsiToUtf8(CString(mapped.c_str()));
  }
  std::string post = postData ? std::string((const char*)postData, postLength) : std::string();
  m_pendingPost = post;
  m_pendingHeaders = Utf8(headers);
  m_busy = TRUE;
  browserwire::Send(m_engine->fd, Message{browserwire::kNavigate, {address, m_pendingHeaders, post}});
}

void CHtmlView::Navigate(LPCTSTR url, DWORD, LPCTSTR, LPCTSTR headers, const void* postData, DWORD postLength) {
  NavigateTo(url, headers, postData, postLength);
}

void CHtmlView::Navigate2(LPCTSTR url, DWORD, LPCTSTR, LPCTSTR headers, const void* postData, DWORD postLength) {
  NavigateTo(url, headers, postData, postLength);
}

CString CHtmlView::GetLocationURL() const { return m_url; }

BOOL CHtmlView::WaitForDocumentComplete(DWORD maxMs) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
  while (m_busy && IsEngineRunning() && std::chrono::steady_clock::now() < until) {
    pollfd fd = {m_engine->fd, POLLIN, 0};
    if (poll(&fd, 1, 50) > 0) ReadAvailable();
  }
  return !m_busy;
}

HRESULT CHtmlView::CallScriptFunction(LPCTSTR name, const std::vector<VARIANT>& args, VARIANT* result) {
  Message m{browserwire::kScriptCall, {Utf8(name)}};
  for (const VARIANT& a : args) m.fields.push_back(ValueField(a));
  Message reply;
  if (!Request(m, &reply)) return E_FAIL;
  if (reply.Field(1) == browserwire::kNoName) return DISP_E_UNKNOWNNAME;
  if (reply.Field(1) != browserwire::kOk) return E_FAIL;
  if (result) {
    VariantClear(result);
    *result = FieldValue(reply.Field(2));
  }
  return S_OK;
}

BOOL CHtmlView::DomQuery(const char* op, LPCTSTR id, LPCTSTR name, LPCTSTR value, CString* answer) {
  Message m{browserwire::kDomQuery, {op, Utf8(id), Utf8(name), Utf8(value)}};
  Message reply;
  if (!Request(m, &reply) || reply.Field(1) != browserwire::kOk) return FALSE;
  const std::string& field = reply.Field(2);
  if (field.empty() || field[0] == browserwire::kNull || field[0] == browserwire::kEmpty) return FALSE;
  if (field[0] == browserwire::kBool) return field == "b1";
  if (answer) *answer = Ansi(field.substr(1));
  return TRUE;
}

BOOL CHtmlView::GetElementAttribute(LPCTSTR id, LPCTSTR name, CString& value) {
  return DomQuery("attr", id, name, nullptr, &value);
}
BOOL CHtmlView::SetElementAttribute(LPCTSTR id, LPCTSTR name, LPCTSTR value) {
  return DomQuery("setattr", id, name, value, nullptr);
}
BOOL CHtmlView::GetElementValue(LPCTSTR id, CString& value) { return DomQuery("value", id, nullptr, nullptr, &value); }
BOOL CHtmlView::SetElementValue(LPCTSTR id, LPCTSTR value) { return DomQuery("setvalue", id, nullptr, value, nullptr); }
BOOL CHtmlView::GetElementHtml(LPCTSTR id, CString& html) { return DomQuery("html", id, nullptr, nullptr, &html); }
BOOL CHtmlView::GetElementText(LPCTSTR id, CString& text) { return DomQuery("text", id, nullptr, nullptr, &text); }
BOOL CHtmlView::ExecCommand(LPCTSTR command) { return DomQuery("exec", nullptr, command, nullptr, nullptr); }

void CHtmlView::OnBeforeNavigate2(LPCTSTR, DWORD, LPCTSTR, const CString&, LPCTSTR, BOOL*) {}
void CHtmlView::OnNavigateComplete2(LPCTSTR) {}
void CHtmlView::OnDownloadComplete() {}
void CHtmlView::OnNewWindow2(LPCTSTR url, BOOL* cancel) {
  if (!*cancel) Navigate2(url);
}
void CHtmlView::OnDocumentComplete(LPCTSTR) {}
void CHtmlView::OnNavigateError(LPCTSTR, LPCTSTR, DWORD, BOOL*) {}

// ---- the context menu ----

void CHtmlView::ShowContextMenu(const Message& m) {
  std::vector<CHtmlMenuItem> items;
  for (size_t i = 3; i < m.fields.size(); ++i) {
    CHtmlMenuItem item;
    if (m.fields[i] == "-") {
      item.separator = TRUE;
    } else {
      const char* label = MenuLabel(m.fields[i]);
      if (!label) continue;
      item.action = m.fields[i].c_str();
      item.label = label;  // the literals are GBK already
    }
    items.push_back(item);
  }
  int chosen = OnShowContextMenu(CPoint(atoi(m.Field(1).c_str()), atoi(m.Field(2).c_str())), items);
  std::string action;
  if (chosen >= 0 && chosen < (int)items.size() && !items[chosen].separator) action = items[chosen].action.GetString();
  if (action == "print") {
    if (m_engine && !m_engine->dead) browserwire::Send(m_engine->fd, Message{browserwire::kMenuChoice, {m.Field(0), ""}});
    PrintPage();
    return;
  }
  if (m_engine && !m_engine->dead) browserwire::Send(m_engine->fd, Message{browserwire::kMenuChoice, {m.Field(0), action}});
}

int CHtmlView::OnShowContextMenu(CPoint point, const std::vector<CHtmlMenuItem>& items) {
  if (items.empty() || !m_hWnd) return -1;
  CMenu menu;
  if (!menu.CreatePopupMenu()) return -1;
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].separator)
      menu.AppendMenu(MF_SEPARATOR, 0, nullptr);
    else
      menu.AppendMenu(MF_STRING, i + 1, items[i].label);
  }
  ClientToScreen(&point);
  UINT id = (UINT)menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, point.x,
                                      point.y, this);
  return id >= 1 && id <= items.size() ? (int)id - 1 : -1;
}

// ---- printing ----

BOOL CHtmlView::PrintToPdf(LPCTSTR path, int paperWidthMm, int paperHeightMm, int marginMm) {
  if (!path || !*path) return FALSE;
  std::string file = AnsiToUtf8(CString(base::MapPath(path).c_str()));
  Message m{browserwire::kPrint,
            {file, std::to_string(paperWidthMm), std::to_string(paperHeightMm), std::to_string(marginMm)}};
  Message reply;
  return Request(m, &reply) && reply.Field(1) == browserwire::kOk;
}

BOOL CHtmlView::PrintPage(LPCTSTR printerName, LPCTSTR documentName) {
  std::string name = printerName && *printerName ? printerName : gdi::DefaultPrinterName();
  const gdi::PrinterConfig* printer = nullptr;
  std::vector<gdi::PrinterConfig> printers = gdi::Printers();
  for (const gdi::PrinterConfig& p : printers)
    if (strcasecmp(p.name.c_str(), name.c_str()) == 0) printer = &p;
  if (!printer || printer->kind != gdi::PrinterKind::Pdf) return FALSE;
  int width = printer->paperWidth, length = printer->paperLength;  // tenths of a millimetre
  gdi::PaperSize(printer->paper, width, length);
  CString title;
  if (!documentName || !*documentName) DomQuery("title", nullptr, nullptr, nullptr, &title);
  // The engine writes into a file of its own first; the printer then takes it under its name.
  const char* tmp = getenv("TMPDIR");
  std::string temp = std::string(tmp && *tmp ? tmp : "/tmp") + "/html-print-XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return FALSE;
  close(fd);
  BOOL ok = PrintToPdf(Ansi(temp), (width + 5) / 10, (length + 5) / 10, std::max(10, (printer->margin + 9) / 10)) &&
            gdi::PrintPdfFile(printer->name.c_str(), documentName && *documentName ? documentName : title.GetString(),
                              temp);
  unlink(temp.c_str());
  return ok;
}

// ---- drops and text input ----

BOOL CHtmlView::SendDrop(CPoint point, const std::vector<std::string>& fields) {
  if (!m_engine || m_engine->dead || m_url.IsEmpty()) return FALSE;
  Message m{browserwire::kDrop, {std::to_string(point.x), std::to_string(point.y)}};
  m.fields.insert(m.fields.end(), fields.begin(), fields.end());
  return browserwire::Send(m_engine->fd, m);
}

BOOL CHtmlView::DropFiles(CPoint point, const std::vector<CString>& paths) {
  std::vector<std::string> fields = {"files"};
  size_t total = 0;
  for (const CString& path : paths) {
    std::string local = base::MapPath(path);
    std::string contents;
    struct stat st;
    // Contents only of plain files of bounded size, and no more than a frame can carry.
    if (stat(local.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= HTMLVIEW_DROP_FILE_LIMIT &&
        total + (size_t)st.st_size < browserwire::kMaxFrame / 2) {
      std::ifstream in(local, std::ios::binary);
      contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      total += contents.size();
    }
    fields.push_back(AnsiToUtf8(CString(local.c_str())));
    fields.push_back(std::move(contents));
  }
  return SendDrop(point, fields);
}

BOOL CHtmlView::DropText(CPoint point, LPCTSTR text) { return SendDrop(point, {"text", Utf8(text)}); }

BOOL CHtmlView::InsertText(LPCTSTR text) {
  if (!m_engine || m_engine->dead || !text || !*text) return FALSE;
  SendInput("text", CPoint(0, 0), 0, 0, 0, Utf8(text));
  return TRUE;
}

// ---- window ----

void CHtmlView::OnSize(UINT type, int cx, int cy) {
  CView::OnSize(type, cx, cy);
  if (m_engine && !m_engine->dead && cx > 0 && cy > 0)
    browserwire::Send(m_engine->fd, Message{browserwire::kResize, {std::to_string(cx), std::to_string(cy)}});
}

BOOL CHtmlView::OnEraseBkgnd(CDC*) { return TRUE; }

void CHtmlView::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  if (m_picture.empty()) {
    dc.FillSolidRect(&client, RGB(255, 255, 255));
    return;
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = m_pictureWidth;
  info.bmiHeader.biHeight = -m_pictureHeight;  // rows top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  SetDIBitsToDevice(dc.GetSafeHdc(), 0, 0, m_pictureWidth, m_pictureHeight, 0, 0, 0, m_pictureHeight,
                    m_picture.data(), &info, DIB_RGB_COLORS);
  if (client.right > m_pictureWidth)
    dc.FillSolidRect(CRect(m_pictureWidth, 0, client.right, client.bottom), RGB(255, 255, 255));
  if (client.bottom > m_pictureHeight)
    dc.FillSolidRect(CRect(0, m_pictureHeight, std::min<int>(client.right, m_pictureWidth), client.bottom),
                     RGB(255, 255, 255));
}

void CHtmlView::SendInput(const char* kind, CPoint pt, int button, UINT flags, unsigned keyval,
                          const std::string& text) {
  if (!m_engine || m_engine->dead) return;
  browserwire::Send(m_engine->fd, Message{browserwire::kInput,
                                          {kind, std::to_string(pt.x), std::to_string(pt.y), std::to_string(button),
                                           std::to_string(ModifierState(flags)), std::to_string(keyval), text}});
}

void CHtmlView::SendMouse(const char* kind, CPoint pt, int button, UINT flags) {
  SendInput(kind, pt, button, flags, 0, std::string());
}

void CHtmlView::OnMouseMove(UINT flags, CPoint pt) { SendMouse("move", pt, 0, flags); }
void CHtmlView::OnLButtonDown(UINT flags, CPoint pt) {
  SetFocus();
  SetCapture();
  SendMouse("down", pt, 1, flags);
}
void CHtmlView::OnLButtonUp(UINT flags, CPoint pt) {
  if (GetCapture() == this) ReleaseCapture();
  SendMouse("up", pt, 1, flags);
}
void CHtmlView::OnLButtonDblClk(UINT flags, CPoint pt) {
  SendMouse("down", pt, 1, flags);
  SendMouse("double", pt, 1, flags);
}
void CHtmlView::OnRButtonDown(UINT flags, CPoint pt) {
  SetFocus();
  SendMouse("down", pt, 3, flags);
}
void CHtmlView::OnRButtonUp(UINT flags, CPoint pt) { SendMouse("up", pt, 3, flags); }
// A quick second right-click is a press of its own for the page (it asks for the menu again).
void CHtmlView::OnRButtonDblClk(UINT flags, CPoint pt) { OnRButtonDown(flags, pt); }
BOOL CHtmlView::OnMouseWheel(UINT flags, short delta, CPoint pt) {
  ScreenToClient(&pt);
  for (int n = std::max(1, std::abs(delta) / WHEEL_DELTA); n > 0; --n) SendMouse("wheel", pt, delta > 0 ? 4 : 5, flags);
  return TRUE;
}

void CHtmlView::OnKeyDown(UINT ch, UINT, UINT) {
  if (unsigned keyval = KeyvalOfVirtualKey(ch)) SendInput("key", CPoint(0, 0), 0, 0, keyval, std::string());
}

void CHtmlView::OnKeyUp(UINT ch, UINT, UINT) {
  if (unsigned keyval = KeyvalOfVirtualKey(ch)) SendInput("keyup", CPoint(0, 0), 0, 0, keyval, std::string());
}

void CHtmlView::OnChar(UINT ch, UINT, UINT) {
  if (ch < 0x20 || ch == 0x7f) return;  // control characters come as their keys
  std::string bytes = m_leadByte + (char)(ch & 0xff);
  if (m_leadByte.empty() && (ch & 0xff) >= 0x81 && (ch & 0xff) <= 0xfe && ch <= 0xff) {
    m_leadByte = bytes;  // the first byte of a GBK character
    return;
  }
  m_leadByte.clear();
  std::string utf8 = AnsiToUtf8(bytes.data(), bytes.size());
  std::u16string wide = Utf8ToWide(utf8);
  if (wide.empty()) return;
  unsigned cp = wide[0];
  if (cp >= 0x80) {
    // A character no key of the engine's keyboard makes: it goes in as text.
    SendInput("text", CPoint(0, 0), 0, 0, 0, utf8);
    return;
  }
  unsigned keyval = cp < 0x100 ? cp : (0x01000000u | cp);
  SendInput("key", CPoint(0, 0), 0, 0, keyval, utf8);
  SendInput("keyup", CPoint(0, 0), 0, 0, keyval, utf8);
}

UINT CHtmlView::OnGetDlgCode() { return DLGC_WANTALLKEYS | DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_WANTTAB; }
