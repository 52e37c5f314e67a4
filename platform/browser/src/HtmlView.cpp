// The program's side of the HTML view: the helper process shared by the thread's views, its
// socket and those of the pages, the events, the bridge calls of the page, its dialogs and the
// pictures.
#include <browser/HtmlView.h>

#include "BrowserWire.h"
#include <browser/PageOrigins.h>
#include "PagePrompt.h"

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
#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

extern char** environ;

using base::AnsiToUtf8;
using base::Utf8ToAnsi;
using base::Utf8ToWide;
using browserwire::Message;
using browserwire::OriginAllowed;
using com::BstrToUtf8;
using com::Utf8ToBstr;

namespace {

// Posted by the watcher thread when the helper's socket has something to read.
const UINT kMsgEngineReadable = WM_APP + 0x3F10;
// The start of the folder name the helper makes for its pages' socket.
const char kHelperFolderStart[] = "/tmp/browser-host-";
// After answering a page's call, how long the page's next call is waited for before the message
// loop goes on, and how long one round of reading may serve calls that way.
const long kLingerMicroseconds = 300;
const int kLingerBudgetMs = 20;

std::string Utf8(LPCTSTR text) { return text ? AnsiToUtf8(CString(text)) : std::string(); }
CString Ansi(const std::string& utf8) { return Utf8ToAnsi(utf8); }

std::string ValueField(const VARIANT& v) {
  using namespace browserwire;
  char text[64];
  switch (v.vt) {
    case VT_EMPTY:
      return std::string(1, kEmpty);
    case VT_NULL:
      return std::string(1, kNull);
    case VT_BOOL:
      return std::string(1, kBool) + (v.boolVal ? "1" : "0");
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_INT:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UINT: {
      VARIANT n;
      VariantInit(&n);
      VariantChangeType(&n, &v, 0, VT_I4);
      snprintf(text, sizeof text, "%c%ld", kInt, (long)n.lVal);
      return text;
    }
    case VT_R4:
    case VT_R8: {
      double d = v.vt == VT_R4 ? v.fltVal : v.dblVal;
      snprintf(text, sizeof text, "%c%.17g", kDouble, d);
      return text;
    }
    case VT_BSTR:
      return std::string(1, kText) + BstrToUtf8(v.bstrVal);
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
    case kNull:
      v.vt = VT_NULL;
      break;
    case kBool:
      v.vt = VT_BOOL;
      v.boolVal = atoi(text.c_str()) ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    case kInt:
      v.vt = VT_I4;
      v.lVal = atol(text.c_str());
      break;
    case kDouble:
      v.vt = VT_R8;
      v.dblVal = strtod(text.c_str(), nullptr);
      break;
    case kText:
      v.vt = VT_BSTR;
      v.bstrVal = Utf8ToBstr(text);
      break;
    case kDate: {
      int part[6] = {0, 0, 0, 0, 0, 0};
      if (sscanf(text.c_str(), "%d %d %d %d %d %d", &part[0], &part[1], &part[2], &part[3], &part[4],
                 &part[5]) != 6)
        break;
      COleDateTime date(part[0], part[1], part[2], part[3], part[4], part[5]);
      if (date.GetStatus() != COleDateTime::valid) break;  // outside the years a DATE holds
      v.vt = VT_DATE;
      v.date = date.m_dt;
      break;
    }
    default:
      break;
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
    case VK_BACK:
      return 0xff08;
    case VK_TAB:
      return 0xff09;
    case VK_RETURN:
      return 0xff0d;
    case VK_ESCAPE:
      return 0xff1b;
    case VK_DELETE:
      return 0xffff;
    case VK_HOME:
      return 0xff50;
    case VK_LEFT:
      return 0xff51;
    case VK_UP:
      return 0xff52;
    case VK_RIGHT:
      return 0xff53;
    case VK_DOWN:
      return 0xff54;
    case VK_PRIOR:
      return 0xff55;
    case VK_NEXT:
      return 0xff56;
    case VK_END:
      return 0xff57;
    default:
      return 0;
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
      {"back", "后退"},
      {"forward", "前进"},
      {"stop", "停止"},
      {"reload", "刷新"},
      {"openlink", "打开"},
      {"openlinknew", "在新窗口中打开"},
      {"openimagenew", "显示图片"},
      {"cut", "剪切"},
      {"copy", "复制"},
      {"paste", "粘贴"},
      {"delete", "删除"},
      {"selectall", "全选"},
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

// ---- the helper process, shared by the views of a thread ----

// One helper process for all the views of the thread that shows them, the sockets of their
// pages, and a thread that watches them all and posts a view of the thread a message when one
// has something to read; that view's thread reads and dispatches. A view's own waits (its
// requests) read the sockets themselves.
struct CHtmlView::Engine : std::enable_shared_from_this<CHtmlView::Engine> {
  pid_t pid = -1;
  std::string helperFolder;  // of the helper's socket for the pages, which a killed helper leaves
  int fd = -1;               // the helper's socket
  std::string buffer;
  std::deque<int> passed;  // page sockets that came along, for their kPageConnected
  bool dead = true;
  bool stopped = false;
  struct Page {
    unsigned view = 0;
    DWORD pid = 0;
    std::string buffer;
  };
  std::map<int, Page> pages;  // the pages' sockets
  std::map<unsigned, CHtmlView*> views;
  unsigned nextView = 1;
  // Answers of requests, by view and request id, and the requests waiting for theirs.
  std::map<std::pair<unsigned, std::string>, Message> replies;
  std::set<std::pair<unsigned, std::string>> awaited;

  int epoll = -1;
  int wake[2] = {-1, -1};
  std::thread watcher;
  std::mutex mutex;
  std::condition_variable handled;
  bool posted = false;
  bool stop = false;
  HWND target = nullptr;

  static std::shared_ptr<Engine> OfThisThread() {
    static std::mutex lock;
    static std::map<DWORD, std::weak_ptr<Engine>> engines;
    std::lock_guard<std::mutex> guard(lock);
    std::shared_ptr<Engine> e = engines[GetCurrentThreadId()].lock();
    if (!e) {
      e = std::make_shared<Engine>();
      engines[GetCurrentThreadId()] = e;
    }
    return e;
  }

  ~Engine() { Stop(); }

  // Starts the helper and the watcher; the views registered so far are made in it again.
  bool Start() {
    Stop();
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
    std::string program = HostProgram();
    std::vector<std::string> args = {program, "--fd", "3", "--extensions", ExtensionFolder()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The engine's display, which is not necessarily the program's.
    std::vector<std::string> env;
    const char* display = getenv("SUITE_BROWSER_DISPLAY");
    if (!display) display = getenv("DISPLAY");
    for (char** e = environ; *e; ++e)
      if (strncmp(*e, "DISPLAY=", 8) != 0) env.push_back(*e);
    if (display) env.push_back(std::string("DISPLAY=") + display);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], 3);
    pid_t child = -1;
    int rc = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pair[1]);
    if (rc != 0) {
      close(pair[0]);
      return false;
    }
    pid = child;
    fd = pair[0];
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    epoll = epoll_create1(EPOLL_CLOEXEC);
    if (pipe2(wake, O_CLOEXEC) != 0) wake[0] = wake[1] = -1;
    Watch(fd);
    dead = false;
    stopped = false;
    stop = false;
    posted = false;
    watcher = std::thread([this] { WatchLoop(); });
    for (auto& v : views) v.second->m_reportedEnd = FALSE;
    for (auto& v : views) CreateInHelper(*v.second);
    return true;
  }

  void CreateInHelper(CHtmlView& view) {
    CRect client(0, 0, 1, 1);
    if (view.m_hWnd) view.GetClientRect(&client);
    std::string origins;
    for (const std::string& o : view.m_origins) origins += o + "\n";
    view.m_navigations = 0;
    SendHost(Message{browserwire::kCreateView,
                     {std::to_string(view.m_viewId), std::to_string(std::max(1, client.Width())),
                      std::to_string(std::max(1, client.Height())), origins}});
  }

  bool SendHost(const Message& m) {
    if (dead || fd < 0) return false;
    if (browserwire::Send(fd, m)) return true;
    dead = true;
    return false;
  }

  // Ends the helper (it quits when asked; the socket's end ends one that does not; a few seconds
  // later it is killed) and the watcher; the pages' sockets close.
  void Stop() {
    if (stopped || fd < 0) return;
    stopped = true;
    if (!dead) browserwire::Send(fd, Message{browserwire::kQuit, {}});
    dead = true;
    {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
      handled.notify_all();
    }
    if (wake[1] >= 0 && write(wake[1], "x", 1) < 0) {
    }
    if (watcher.joinable()) watcher.join();
    for (auto& p : pages) close(p.first);
    pages.clear();
    for (int f : passed) close(f);
    passed.clear();
    for (auto& v : views) v.second->m_page = -1;
    close(fd);
    fd = -1;
    buffer.clear();
    if (pid > 0) {
      int status = 0;
      bool ended = false;
      for (int i = 0; i < 300 && !ended; ++i) {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
      }
      pid = -1;
    }
    if (!helperFolder.empty()) {
      unlink((helperFolder + "/bridge").c_str());
      rmdir(helperFolder.c_str());
      helperFolder.clear();
    }
    if (epoll >= 0) close(epoll);
    epoll = -1;
    for (int& w : wake) {
      if (w >= 0) close(w);
      w = -1;
    }
  }

  void Watch(int socket) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = socket;
    epoll_ctl(epoll, EPOLL_CTL_ADD, socket, &ev);
  }
  void Unwatch(int socket) { epoll_ctl(epoll, EPOLL_CTL_DEL, socket, nullptr); }

  void WatchLoop() {
    for (;;) {
      pollfd fds[2] = {{epoll, POLLIN, 0}, {wake[0], POLLIN, 0}};
      if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
      std::unique_lock<std::mutex> lock(mutex);
      if (stop) return;
      if (!(fds[0].revents & POLLIN)) continue;
      if (!target) {
        handled.wait_for(lock, std::chrono::milliseconds(50));
        continue;
      }
      posted = ::PostMessage(target, kMsgEngineReadable, 0, 0) != FALSE;
      handled.wait(lock, [this] { return !posted || stop; });
    }
  }

  // Posted messages go to a window of the thread: a view's.
  void Retarget() {
    std::lock_guard<std::mutex> lock(mutex);
    target = nullptr;
    for (auto& v : views)
      if (v.second->m_hWnd) target = v.second->m_hWnd;
    posted = false;  // a message posted to a window that goes away is not handled
    handled.notify_all();
  }

  void Handled() {
    std::lock_guard<std::mutex> lock(mutex);
    posted = false;
    handled.notify_all();
  }

  void Register(CHtmlView& view) {
    view.m_viewId = nextView++;
    views[view.m_viewId] = &view;
    Retarget();
    if (!dead) CreateInHelper(view);
  }

  void Unregister(CHtmlView& view) {
    SendHost(Message{browserwire::kCloseView, {std::to_string(view.m_viewId)}});
    for (auto it = pages.begin(); it != pages.end();) {
      if (it->second.view == view.m_viewId) {
        Unwatch(it->first);
        close(it->first);
        it = pages.erase(it);
      } else {
        ++it;
      }
    }
    views.erase(view.m_viewId);
    for (auto it = replies.begin(); it != replies.end();)
      it = it->first.first == view.m_viewId ? replies.erase(it) : std::next(it);
    view.m_page = -1;
    Retarget();
  }

  CHtmlView* ViewOf(const std::string& id) {
    auto it = views.find((unsigned)strtoul(id.c_str(), nullptr, 10));
    return it == views.end() ? nullptr : it->second;
  }

  // Reads what the helper and the pages sent and dispatches it (fromPost: the watcher's message,
  // which it waits for until the sockets were read).
  void Service(bool fromPost) {
    std::shared_ptr<Engine> self = shared_from_this();  // a dispatched call may end the last view
    bool helperGone = !dead && !ReadAll(fd, buffer, &passed);
    std::vector<int> gone;
    for (auto& p : pages)
      if (!ReadAll(p.first, p.second.buffer, nullptr)) gone.push_back(p.first);
    if (fromPost) Handled();
    Message m;
    int got = 0;
    while (!stopped && fd >= 0 && (got = browserwire::Decode(buffer, &m)) > 0) DispatchHost(m);
    if (stopped) return;
    if (got < 0) helperGone = true;
    if (helperGone && !dead) {
      dead = true;
      Unwatch(fd);
      std::vector<unsigned> ids;
      for (auto& v : views) ids.push_back(v.first);
      for (unsigned id : ids)
        if (CHtmlView* v = ViewOf(std::to_string(id))) v->EngineEnded();
    }
    std::vector<int> sockets;
    for (auto& p : pages) sockets.push_back(p.first);
    const auto lingerEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLingerBudgetMs);
    for (int s : sockets) {
      auto it = pages.find(s);
      if (it == pages.end()) continue;
      if (std::find(gone.begin(), gone.end(), s) == gone.end() && !ReadAll(s, it->second.buffer, nullptr))
        gone.push_back(s);
      bool answeredCall = false;
      for (;;) {
        it = pages.find(s);
        if (it == pages.end() || stopped) break;
        got = browserwire::Decode(it->second.buffer, &m);
        if (got < 0) gone.push_back(s);
        if (got == 0 && answeredCall && std::chrono::steady_clock::now() < lingerEnd) {
          // A page that has just had its answer often calls again at once (a script making
          // calls in a row): that call is taken here, not after a round of the message loop.
          answeredCall = false;
          pollfd next{s, POLLIN, 0};
          const timespec linger{0, kLingerMicroseconds * 1000};
          if (ppoll(&next, 1, &linger, nullptr) == 1) {
            if (!ReadAll(s, it->second.buffer, nullptr)) gone.push_back(s);
            continue;
          }
        }
        if (got <= 0) break;
        answeredCall = m.type == browserwire::kBridgeCall;
        CHtmlView* v = ViewOf(std::to_string(it->second.view));
        if (v) v->DispatchPageMessage(s, m);
      }
      if (stopped) return;
    }
    for (int s : gone) ClosePage(s);
  }

  // What a socket holds now (a few pictures' worth at most); false when its peer is gone.
  static bool ReadAll(int socket, std::string& into, std::deque<int>* fds) {
    for (int i = 0; i < 512; ++i) {
      const size_t before = into.size();
      if (!browserwire::ReadSome(socket, into, fds)) return false;
      if (into.size() == before) break;
    }
    return true;
  }

  void ClosePage(int s) {
    auto it = pages.find(s);
    if (it == pages.end()) return;
    CHtmlView* v = ViewOf(std::to_string(it->second.view));
    Unwatch(s);
    close(s);
    pages.erase(it);
    if (v && v->m_page == s) v->m_page = -1;
  }

  void DispatchHost(const Message& m) {
    using namespace browserwire;
    if (m.type == kReady) {
      const std::string& folder = m.Field(0);
      if (folder.rfind(kHelperFolderStart, 0) == 0 &&
          folder.find('/', sizeof kHelperFolderStart - 1) == std::string::npos)
        helperFolder = folder;
      return;
    }
    CHtmlView* v = ViewOf(m.Field(0));
    if (m.type == kPageConnected) {
      if (passed.empty()) return;
      int s = passed.front();
      passed.pop_front();
      if (!v) {
        close(s);
        return;
      }
      fcntl(s, F_SETFL, fcntl(s, F_GETFL) | O_NONBLOCK);
      pages[s] = Page{v->m_viewId, (DWORD)strtoul(m.Field(1).c_str(), nullptr, 10), std::string()};
      Watch(s);
      if (v->m_page < 0) {
        v->m_page = s;
        v->m_pagePid = pages[s].pid;
      }
      return;
    }
    if (v) v->DispatchMessage(m);
  }

  // A view's request: sent, then its answer awaited, everything else that arrives meanwhile
  // dispatched. Only the time spent waiting for the sockets counts against `timeoutMs`.
  bool Await(CHtmlView& view, const std::string& id, int socket, DWORD timeoutMs, Message* reply) {
    const auto key = std::make_pair(view.m_viewId, id);
    std::shared_ptr<Engine> self = shared_from_this();
    std::shared_ptr<bool> alive = view.m_alive;
    awaited.insert(key);
    auto waited = std::chrono::steady_clock::duration::zero();
    bool answered = false;
    for (;;) {
      Service(false);
      if (!*alive || stopped) break;
      auto found = replies.find(key);
      if (found != replies.end()) {
        *reply = std::move(found->second);
        replies.erase(found);
        answered = true;
        break;
      }
      if (dead || (socket != fd && !pages.count(socket))) break;
      if (waited >= std::chrono::milliseconds(timeoutMs)) {
        if (socket != fd) view.m_pageUnanswered = TRUE;
        break;
      }
      auto left = std::chrono::milliseconds(timeoutMs) - waited;
      int ms = (int)std::min<long long>(
          100, std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1);
      auto before = std::chrono::steady_clock::now();
      pollfd p{epoll, POLLIN, 0};
      poll(&p, 1, ms);
      waited += std::chrono::steady_clock::now() - before;
    }
    awaited.erase(key);
    return answered;
  }

  // An answer for a request of a view: kept when the request waits for it.
  void Answer(unsigned view, const std::string& id, const Message& m) {
    const auto key = std::make_pair(view, id);
    if (awaited.count(key)) replies[key] = m;
  }
};

CHtmlView::CHtmlView() = default;

CHtmlView::~CHtmlView() {
  *m_alive = false;
  if (m_dropTarget) m_dropTarget->Revoke();
  StopEngine();
  SetExternalDispatch(nullptr);
}

void CHtmlView::SetBridgeOrigins(const std::vector<CString>& origins) {
  m_origins.clear();
  for (const CString& o : origins) m_origins.push_back(AnsiToUtf8(o));
  if (!m_engine || m_engine->dead) return;
  // A view already made: its helper and its page take them for the documents to come.
  std::string joined;
  for (const std::string& o : m_origins) joined += o + "\n";
  SendToHost(Message{browserwire::kSetOrigins, {joined}});
  if (m_page >= 0) browserwire::Send(m_page, Message{browserwire::kPageOrigins, {joined}});
}

void CHtmlView::SetExternalDispatch(IDispatch* external) {
  if (external) external->AddRef();
  if (m_external) m_external->Release();
  m_external = external;
}

BOOL CHtmlView::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                       UINT id, void* context) {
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
DWORD CHtmlView::GetEngineProcessId() const {
  return m_engine && !m_engine->dead && m_engine->pid > 0 ? (DWORD)m_engine->pid : 0;
}
DWORD CHtmlView::GetPageProcessId() const { return m_page >= 0 ? m_pagePid : 0; }

void CHtmlView::StartEngine(int, int) {
  if (m_engine) return;
  m_engine = Engine::OfThisThread();
  m_engine->Register(*this);
  if (m_engine->dead) m_engine->Start();
}

void CHtmlView::StopEngine() {
  if (!m_engine) return;
  m_engine->Unregister(*this);
  m_engine.reset();  // the last view's going ends the helper
}

bool CHtmlView::SendToHost(Message m) {
  if (!m_engine) return false;
  m.fields.insert(m.fields.begin(), std::to_string(m_viewId));
  return m_engine->SendHost(m);
}

BOOL CHtmlView::OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == kMsgEngineReadable) {
    if (m_engine) m_engine->Service(true);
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

// The helper or the page's web process is gone: the page in hand failed; the program goes on
// without it, and the next navigation starts another.
void CHtmlView::EngineEnded() {
  m_page = -1;
  BOOL wasBusy = m_busy;
  m_busy = FALSE;
  if (m_reportedEnd) return;
  m_reportedEnd = TRUE;
  BOOL cancel = FALSE;
  CString url = wasBusy && !m_requestedUrl.IsEmpty() ? m_requestedUrl : m_url;
  OnNavigateError(url, nullptr, HTMLVIEW_ENGINE_ENDED, &cancel);
}

// Sends a request (to the page, or to the helper) and waits for its answer, handling meanwhile
// what else arrives (events, and the page's own bridge calls, which a script call may well make).
// A page that waits in a dialog, or that did not answer before, gets no request.
bool CHtmlView::Request(Message& m, Message* reply, bool toPage) {
  if (!m_engine || m_engine->dead) return false;
  if (toPage && (m_page < 0 || m_pageUnanswered || m_dialogsOpen > 0)) return false;
  const std::string id = std::to_string(m_nextRequest++);
  m.fields.insert(m.fields.begin(), id);
  if (!toPage) m.fields.insert(m.fields.begin(), std::to_string(m_viewId));
  const int socket = toPage ? m_page : m_engine->fd;
  if (!browserwire::Send(socket, m)) return false;
  std::shared_ptr<Engine> engine = m_engine;
  return engine->Await(*this, id, socket,
                       toPage ? m_replyTimeoutMs : std::max<DWORD>(m_replyTimeoutMs, 60000), reply);
}

void CHtmlView::DispatchMessage(const Message& m) {
  using namespace browserwire;
  switch (m.type) {
    case kEvent: {
      const std::string& kind = m.Field(1);
      CString url = Ansi(m.Field(3));
      if (kind == kBeforeNavigate) {
        BOOL cancel = FALSE;
        CString posted = Ansi(m_pendingPost);
        CString headers(m_pendingHeaders.c_str());
        m_pendingPost.clear();
        m_pendingHeaders.clear();
        std::shared_ptr<bool> alive = m_alive;
        OnBeforeNavigate2(url, 0, nullptr, posted, headers, &cancel);
        if (*alive) SendToHost(Message{kPolicyReply, {m.Field(2), cancel ? "0" : "1"}});
      } else if (kind == kLoadStarted) {
        m_busy = TRUE;  // the main frame's load (a frame's navigation starts none)
      } else if (kind == kNavigateComplete) {
        m_url = url;
        OnNavigateComplete2(url);
      } else if (kind == kDownloadComplete) {
        OnDownloadComplete();
      } else if (kind == kDocumentComplete) {
        m_url = url;
        m_title = Ansi(m.Field(4));
        m_busy = FALSE;
        // The engine may not have the page's title yet when the load ends: the page has it.
        if (m_title.IsEmpty()) DomQuery("title", nullptr, nullptr, nullptr, &m_title);
        OnDocumentComplete(url);
      } else if (kind == kNewWindow) {
        BOOL cancel = FALSE;
        OnNewWindow2(url, &cancel);
      }
      break;
    }
    case kFrame: {
      int width = atoi(m.Field(1).c_str()), height = atoi(m.Field(2).c_str()),
          stride = atoi(m.Field(3).c_str());
      const std::string& pixels = m.Field(4);
      if (width > 0 && height > 0 && stride >= width * 4 && pixels.size() >= (size_t)stride * height) {
        m_picture.resize((size_t)width * height);
        for (int y = 0; y < height; ++y)
          memcpy(&m_picture[(size_t)y * width], pixels.data() + (size_t)y * stride, (size_t)width * 4);
        m_pictureWidth = width;
        m_pictureHeight = height;
        ++m_pictureCount;
        if (m_hWnd) Invalidate(FALSE);
      }
      SendToHost(Message{kFrameAck, {}});
      break;
    }
    case kPrintResult:
      m_engine->Answer(m_viewId, m.Field(1), Message{kPrintResult, {m.Field(1), m.Field(2), m.Field(3)}});
      break;
    case kContextMenu:
      ShowContextMenu(m);
      break;
    case kDialog:
      ShowPageDialog(m);
      break;
    case kPageEnded:
      // The page's web process crashed: this view's page alone failed, unless the program has
      // asked for another page since (the helper had not had that request yet, and shows it).
      if (m_page >= 0 && m_engine) m_engine->ClosePage(m_page);
      if (strtoul(m.Field(1).c_str(), nullptr, 10) >= m_navigations) EngineEnded();
      break;
    default:
      break;
  }
}

void CHtmlView::DispatchPageMessage(int page, const Message& m) {
  using namespace browserwire;
  switch (m.type) {
    case kActive:
      // A document went into this page: it is the view's page from now on, and the elements
      // found in the one before are no longer there.
      m_page = page;
      ++m_document;
      if (m_engine && m_engine->pages.count(page)) m_pagePid = m_engine->pages[page].pid;
      m_pageUnanswered = FALSE;
      break;
    case kBridgeCall:
      AnswerBridgeCall(page, m);
      break;
    case kBridgeName:
      AnswerBridgeName(page, m);
      break;
    case kScriptResult:
      if (page == m_page) m_pageUnanswered = FALSE;  // a late answer: the page is back
      if (m_engine) m_engine->Answer(m_viewId, m.Field(0), m);
      break;
    default:
      break;
  }
}

// window.external.<method>(...) of the page: the external object's method of that name. A null
// argument counts as empty, as for the command texts the program's methods take.
void CHtmlView::AnswerBridgeCall(int page, const Message& m) {
  using namespace browserwire;
  Message reply{kBridgeReply,
                {m.Field(0), kFailed, std::string(1, kText) + "window.external refused the call"}};
  const std::string& method = m.Field(3);
  std::shared_ptr<bool> alive = m_alive;
  ++m_bridgeCalls;
  if (m_external && OriginAllowed(m.Field(1), m_origins) &&
      AllowBridgeCall(Ansi(m.Field(1)), m.Field(2) == "body")) {
    std::u16string name = Utf8ToWide(method);
    LPOLESTR names[1] = {(LPOLESTR)name.c_str()};
    DISPID id = DISPID_UNKNOWN;
    IDispatch* external = m_external;
    external->AddRef();
    if (SUCCEEDED(external->GetIDsOfNames(IID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &id))) {
      std::vector<VARIANT> args;
      for (size_t i = m.fields.size(); i > 4; --i) {  // last first
        VARIANT a = FieldValue(m.fields[i - 1]);
        if (a.vt == VT_NULL) a.vt = VT_EMPTY;
        args.push_back(a);
      }
      DISPPARAMS params{args.data(), nullptr, (UINT)args.size(), 0};
      VARIANT result;
      VariantInit(&result);
      EXCEPINFO info{};
      UINT argErr = 0;
      HRESULT hr = external->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result,
                                    &info, &argErr);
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
    external->Release();
  }
  if (!*alive) return;
  --m_bridgeCalls;
  if (m_engine && m_engine->pages.count(page)) Send(page, reply);
}

// Whether window.external has a member of that name for the page: a method of the external
// object, for a page that may call it.
void CHtmlView::AnswerBridgeName(int page, const Message& m) {
  using namespace browserwire;
  bool has = false;
  std::shared_ptr<bool> alive = m_alive;
  if (m_external && OriginAllowed(m.Field(1), m_origins) &&
      AllowBridgeCall(Ansi(m.Field(1)), m.Field(2) == "body")) {
    std::u16string name = Utf8ToWide(m.Field(3));
    LPOLESTR names[1] = {(LPOLESTR)name.c_str()};
    DISPID id = DISPID_UNKNOWN;
    has = SUCCEEDED(m_external->GetIDsOfNames(IID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &id));
  }
  if (*alive && m_engine && m_engine->pages.count(page))
    Send(page, Message{kBridgeReply, {m.Field(0), kOk, has ? "b1" : "b0"}});
}

BOOL CHtmlView::AllowBridgeCall(const CString& pageUrl, BOOL) {
  return browserwire::OriginAllowed(AnsiToUtf8(pageUrl), m_origins);
}

// ---- the page's dialogs ----

// alert, confirm and prompt of the page as the program's message box and input dialog, over the
// view's window; the page waits until they are answered.
void CHtmlView::ShowPageDialog(const Message& m) {
  using namespace browserwire;
  const std::string id = m.Field(1), kind = m.Field(2);
  const CString message = Ansi(m.Field(3));
  const char* caption = DefaultMessageCaption();
  std::shared_ptr<bool> alive = m_alive;
  CWnd* owner = m_hWnd ? GetTopLevelParent() : nullptr;
  HWND ownerWnd = owner ? owner->m_hWnd : m_hWnd;
  bool ok = true;
  std::string text;
  ++m_dialogsOpen;
  if (kind == kAlert || kind == kConfirm) {
    const UINT type = kind == kAlert ? MB_OK | MB_ICONWARNING : MB_OKCANCEL | MB_ICONQUESTION;
    LRESULT answer = IDCANCEL;
    if (OnShowMessage(ownerWnd, message, caption, type, &answer) != S_OK) {
      if (!*alive) return;
      answer = ::MessageBox(ownerWnd, message, caption, type);
    }
    ok = kind == kAlert || answer == IDOK;
  } else if (kind == kLeave) {
    CString ask = "确实要离开此页吗?";
    if (!message.IsEmpty()) ask += "\n\n" + message;
    ok = ::MessageBox(ownerWnd, ask, caption, MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
  } else {
    CPagePromptDialog prompt(owner ? owner : this, caption, message, Ansi(m.Field(4)));
    ok = prompt.DoModal() == IDOK;
    if (ok) text = AnsiToUtf8(prompt.m_strText);
  }
  if (!*alive) return;
  --m_dialogsOpen;
  SendToHost(Message{kDialogReply, {id, ok ? "1" : "0", text}});
}

const char* CHtmlView::DefaultMessageCaption() { return "来自网页的消息"; }

HRESULT CHtmlView::OnShowMessage(HWND, LPCTSTR, LPCTSTR, UINT, LRESULT*) { return S_FALSE; }

void CHtmlView::NavigateTo(LPCTSTR url, DWORD flags, LPCTSTR headers, const void* postData,
                           DWORD postLength) {
  if (!m_engine && m_hWnd) StartEngine(1, 1);
  if (m_engine && m_engine->dead && m_hWnd) m_engine->Start();
  if (!m_engine || m_engine->dead) return;
  // The page that stopped answering is left in a new web process; one that waits inside a call
  // to the program is not asked whether it answers.
  const char* pageState = m_pageUnanswered ? "stale" : m_bridgeCalls > 0 ? "waits" : "";
  m_reportedEnd = FALSE;
  m_pageUnanswered = FALSE;
  m_requestedUrl = url ? url : "";
  std::string address = Utf8(url);
  // A file path, in the program's spelling or this system's.
  if (address.find("://") == std::string::npos && address.rfind("about:", 0) != 0) {
    std::string mapped = base::MapPath(url);
    address = AnsiToUtf8(CString(mapped.c_str()));
  }
  std::string post = postData ? std::string((const char*)postData, postLength) : std::string();
  m_pendingPost = post;
  // Header lines go out as the caller's bytes, as the body does.
  m_pendingHeaders = headers ? headers : "";
  m_busy = TRUE;
  ++m_navigations;
  SendToHost(
      Message{browserwire::kNavigate, {address, m_pendingHeaders, post, pageState, std::to_string(flags)}});
}

void CHtmlView::Navigate(LPCTSTR url, DWORD flags, LPCTSTR, LPCTSTR headers, const void* postData,
                         DWORD postLength) {
  NavigateTo(url, flags, headers, postData, postLength);
}

void CHtmlView::Navigate2(LPCTSTR url, DWORD flags, LPCTSTR, LPCTSTR headers, const void* postData,
                          DWORD postLength) {
  NavigateTo(url, flags, headers, postData, postLength);
}

CString CHtmlView::GetLocationURL() const { return m_url; }

BOOL CHtmlView::WaitForDocumentComplete(DWORD maxMs) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
  std::shared_ptr<bool> alive = m_alive;
  std::shared_ptr<Engine> engine = m_engine;
  while (*alive && m_busy && IsEngineRunning() && std::chrono::steady_clock::now() < until) {
    pollfd fd = {engine->epoll, POLLIN, 0};
    poll(&fd, 1, 50);
    engine->Service(false);
  }
  return *alive && !m_busy;
}

HRESULT CHtmlView::CallScriptFunction(LPCTSTR name, const std::vector<VARIANT>& args, VARIANT* result) {
  Message m{browserwire::kScriptCall, {Utf8(name)}};
  for (const VARIANT& a : args) m.fields.push_back(ValueField(a));
  Message reply;
  if (!Request(m, &reply, true)) return E_FAIL;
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
  if (!Request(m, &reply, true) || reply.Field(1) != browserwire::kOk) return FALSE;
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
BOOL CHtmlView::GetElementValue(LPCTSTR id, CString& value) {
  return DomQuery("value", id, nullptr, nullptr, &value);
}
BOOL CHtmlView::SetElementValue(LPCTSTR id, LPCTSTR value) {
  return DomQuery("setvalue", id, nullptr, value, nullptr);
}
BOOL CHtmlView::GetElementHtml(LPCTSTR id, CString& html) {
  return DomQuery("html", id, nullptr, nullptr, &html);
}
BOOL CHtmlView::GetElementText(LPCTSTR id, CString& text) {
  return DomQuery("text", id, nullptr, nullptr, &text);
}
BOOL CHtmlView::ExecCommand(LPCTSTR command) { return DomQuery("exec", nullptr, command, nullptr, nullptr); }

// ---- searches of the document and the elements they found ----

// The page answers a position as the HTML before it (its length in GBK is the position), an
// element search the element's handle first, or a code.
int CHtmlView::SearchDocument(const char* op, LPCTSTR name, LPCTSTR text, CHtmlElement* element) {
  const unsigned document = m_document;
  Message m{browserwire::kDomQuery, {op, std::string(), Utf8(name), Utf8(text)}};
  Message reply;
  if (!Request(m, &reply, true) || reply.Field(1) != browserwire::kOk || m_document != document)
    return HTMLVIEW_NO_DOCUMENT;
  const std::string& field = reply.Field(2);
  if (field.size() > 1 && field[0] == browserwire::kInt) return atoi(field.c_str() + 1);
  if (field.empty() || field[0] != browserwire::kText) return HTMLVIEW_NO_DOCUMENT;
  std::string before = field.substr(1);
  if (element) {
    const size_t cut = before.find('\n');
    if (cut == std::string::npos) return HTMLVIEW_NO_DOCUMENT;
    element->document = document;
    element->handle = atoi(before.substr(0, cut).c_str());
    before.erase(0, cut + 1);
  }
  return Ansi(before).GetLength();
}

int CHtmlView::FindInBodyHtml(LPCTSTR text) { return SearchDocument("bodyfind", text, nullptr, nullptr); }

int CHtmlView::FindElementByInnerHtml(LPCTSTR tag, LPCTSTR text, CHtmlElement& element) {
  return SearchDocument("findinner", tag, text, &element);
}

int CHtmlView::FindElementByOuterHtml(LPCTSTR tag, LPCTSTR text, CHtmlElement& element) {
  return SearchDocument("findouter", tag, text, &element);
}

BOOL CHtmlView::GetElementValue(const CHtmlElement& element, CString& value) {
  if (!element.IsValid() || element.document != m_document) return FALSE;
  return DomQuery("evalue", std::to_string(element.handle).c_str(), nullptr, nullptr, &value);
}

std::unique_ptr<CHtmlStyle> CHtmlView::GetElementStyle(LPCTSTR name) {
  const unsigned document = m_document;
  CString handle;
  if (!DomQuery("byname", nullptr, name, nullptr, &handle) || m_document != document) return nullptr;
  CHtmlElement element;
  element.document = document;
  element.handle = atoi(handle);
  return GetElementStyle(element);
}

std::unique_ptr<CHtmlStyle> CHtmlView::GetElementStyle(const CHtmlElement& element) {
  if (!element.IsValid() || element.document != m_document) return nullptr;
  return std::unique_ptr<CHtmlStyle>(new CHtmlStyle(this, element));
}

CHtmlStyle::CHtmlStyle(CHtmlView* view, const CHtmlElement& element)
    : m_view(view), m_alive(view->m_alive), m_element(element) {}

BOOL CHtmlStyle::Get(const char* property, CString& value) const {
  if (!*m_alive || m_element.document != m_view->m_document) return FALSE;
  CString text;
  if (!m_view->DomQuery("estyle", std::to_string(m_element.handle).c_str(), property, nullptr, &text))
    return FALSE;
  value = text;
  return TRUE;
}

BOOL CHtmlStyle::Put(const char* property, LPCTSTR value) {
  if (!*m_alive || m_element.document != m_view->m_document) return FALSE;
  return m_view->DomQuery("setestyle", std::to_string(m_element.handle).c_str(), property, value ? value : "",
                          nullptr);
}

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
  for (size_t i = 4; i < m.fields.size(); ++i) {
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
  std::shared_ptr<bool> alive = m_alive;
  int chosen = OnShowContextMenu(CPoint(atoi(m.Field(2).c_str()), atoi(m.Field(3).c_str())), items);
  if (!*alive) return;
  std::string action;
  if (chosen >= 0 && chosen < (int)items.size() && !items[chosen].separator)
    action = items[chosen].action.GetString();
  if (action == "print") {
    SendToHost(Message{browserwire::kMenuChoice, {m.Field(1), ""}});
    PrintPage();
    return;
  }
  SendToHost(Message{browserwire::kMenuChoice, {m.Field(1), action}});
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
  return Request(m, &reply, false) && reply.Field(1) == browserwire::kOk;
}

BOOL CHtmlView::PrintPage(LPCTSTR printerName, LPCTSTR documentName) {
  std::string name = printerName && *printerName ? printerName : gdi::DefaultPrinterName();
  const gdi::PrinterConfig* printer = nullptr;
  std::vector<gdi::PrinterConfig> printers = gdi::Printers();
  for (const gdi::PrinterConfig& p : printers)
    if (strcasecmp(p.name.c_str(), name.c_str()) == 0) printer = &p;
  if (!printer || !gdi::TakesPdfFiles(*printer)) return FALSE;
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
  BOOL ok =
      PrintToPdf(Ansi(temp), (width + 5) / 10, (length + 5) / 10, std::max(10, (printer->margin + 9) / 10)) &&
      gdi::PrintPdfFile(printer->name.c_str(),
                        documentName && *documentName ? documentName : title.GetString(), temp);
  unlink(temp.c_str());
  return ok;
}

// ---- drops and text input ----

BOOL CHtmlView::SendDrop(CPoint point, const std::vector<std::string>& fields) {
  if (!IsEngineRunning() || m_url.IsEmpty()) return FALSE;
  Message m{browserwire::kDrop, {std::to_string(point.x), std::to_string(point.y)}};
  m.fields.insert(m.fields.end(), fields.begin(), fields.end());
  return SendToHost(m);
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
  if (!IsEngineRunning() || !text || !*text) return FALSE;
  SendInput("text", CPoint(0, 0), 0, 0, 0, Utf8(text));
  return TRUE;
}

// ---- window ----

void CHtmlView::OnSize(UINT type, int cx, int cy) {
  CView::OnSize(type, cx, cy);
  if (cx > 0 && cy > 0) SendToHost(Message{browserwire::kResize, {std::to_string(cx), std::to_string(cy)}});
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
  SendToHost(Message{browserwire::kInput,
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
  for (int n = std::max(1, std::abs(delta) / WHEEL_DELTA); n > 0; --n)
    SendMouse("wheel", pt, delta > 0 ? 4 : 5, flags);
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
