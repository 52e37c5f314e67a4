// Windows of other processes: a real second process (desktop_peer) shows a window "host"; this
// process finds it, sends to it, is called back during the wait, and sees what happens when the
// peer dies, hangs, sends garbage or belongs to another user.
#include "TestSupport.h"

#include <base/FileSystem.h>
#include <base/Process.h>
#include <ui/Desktop.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <testing/Files.h>
#include <testing/TempFolder.h>

using namespace uitest;

namespace {

// Every process of this test program gets a runtime folder of its own (its peers inherit it),
// so windows of tests running side by side never meet. Never destroyed: the clean-up at exit
// still needs it.
const std::string& TestRuntimeFolder() {
  static const suitetest::TempFolder* folder = [] {
    auto* made = new suitetest::TempFolder("desktop-test");
    setenv("SUITE_RUNTIME_DIR", made->path().c_str(), 1);
    return made;
  }();
  return folder->path();
}

// Gone with the test program (its peers are gone by then).
struct FolderCleanup {
  ~FolderCleanup() { suitetest::RemoveTree(TestRuntimeFolder()); }
} g_cleanup;
const bool g_folderSet = !TestRuntimeFolder().empty();

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// A running desktop_peer with its stdout read line by line, each read bounded in time.
struct Peer {
  pid_t pid = -1;
  int out = -1;
  std::string buffered;
  HWND hwnd = nullptr;

  // uid >= 0: the child becomes that user (and group) before it starts the program.
  bool Start(const std::string& title, const std::string& prop, int uid = -1,
             const std::string& folder = "") {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid = fork();
    if (pid == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      close(fds[1]);
      if (!folder.empty()) {
        setenv("SUITE_RUNTIME_DIR", folder.c_str(), 1);
        setenv("XDG_CACHE_HOME", folder.c_str(), 1);
      }
      if (uid >= 0 && (setgroups(0, nullptr) != 0 || setgid((gid_t)uid) != 0 || setuid((uid_t)uid) != 0))
        _exit(126);
      execl(DESKTOP_PEER_PATH, DESKTOP_PEER_PATH, "host", title.c_str(), prop.c_str(), (char*)nullptr);
      _exit(127);
    }
    close(fds[1]);
    out = fds[0];
    if (pid < 0) return false;
    std::string ready = ReadLine(10000);
    if (ready.compare(0, 6, "ready ") != 0) return false;
    hwnd = (HWND)(intptr_t)atoi(ready.c_str() + 6);
    return hwnd != nullptr;
  }

  // The next line, or "" when none came within the time.
  std::string ReadLine(int timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      size_t nl = buffered.find('\n');
      if (nl != std::string::npos) {
        std::string line = buffered.substr(0, nl);
        buffered.erase(0, nl + 1);
        return line;
      }
      long long left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return "";
      pollfd p{out, POLLIN, 0};
      if (poll(&p, 1, (int)left) <= 0) continue;
      char buf[4096];
      ssize_t n = read(out, buf, sizeof buf);
      if (n <= 0) return "";
      buffered.append(buf, (size_t)n);
    }
  }

  // Lines until `want` arrives (or the time is up); true when it did.
  bool WaitFor(const std::string& want, int timeoutMs, std::vector<std::string>* seen = nullptr) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
      std::string line = ReadLine((int)std::max<long long>(
          1, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
      if (line.empty()) continue;
      if (seen) seen->push_back(line);
      if (line == want) return true;
    }
    return false;
  }

  void Kill() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      pid = -1;
    }
  }

  // Waits (bounded) for a peer that was asked to close; kills it when it does not end.
  bool Reap(int timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (pid > 0 && Clock::now() < deadline) {
      if (waitpid(pid, nullptr, WNOHANG) == pid) {
        pid = -1;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Kill();
    return false;
  }

  ~Peer() {
    Kill();
    if (out >= 0) close(out);
  }
};

std::string Text(HWND h) {
  char buf[256];
  int n = GetWindowText(h, buf, sizeof buf);
  return std::string(buf, (size_t)std::max(n, 0));
}

struct FindByProp {
  const char* name;
  HWND found;
};

BOOL CALLBACK LookForProp(HWND h, LPARAM lp) {
  auto* f = (FindByProp*)lp;
  if (GetProp(h, f->name) == (HANDLE)1) {
    f->found = h;
    return FALSE;
  }
  return TRUE;
}

LRESULT SendCopy(HWND to, HWND from, ULONG_PTR code, const std::string& text) {
  COPYDATASTRUCT cds{code, (DWORD)text.size(), (PVOID)text.data()};
  return SendMessage(to, WM_COPYDATA, (WPARAM)from, (LPARAM)&cds);
}

// The window of a desktop_peer started by this process (not through Peer) once it answers from
// its message loop, so past its first ShowWindow; NULL when none came in time.
HWND WaitForPeerWindow(const std::string& title) {
  const auto start = Clock::now();
  while (MsSince(start) < 10000) {
    if (HWND h = FindWindow(nullptr, title.c_str()))
      return SendMessage(h, WM_USER + 1, 1, 2) == 3 ? h : nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return nullptr;
}

std::string PeerCommandLine(const std::string& title) {
  return std::string("\"") + DESKTOP_PEER_PATH + "\" host " + title + " prop";
}

// A desktop_peer started the way programs start one another (its lines go to this process's
// output): its window, or NULL.
HWND StartPeerWithWinExec(const std::string& title, UINT show) {
  if (WinExec(PeerCommandLine(title).c_str(), show) <= 31) return nullptr;
  return WaitForPeerWindow(title);
}

// Asks a peer started without Peer to close; kills it when its window stays.
void ClosePeer(HWND h) {
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  PostMessage(h, WM_CLOSE, 0, 0);
  const auto start = Clock::now();
  while (IsWindow(h) && MsSince(start) < 5000) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (IsWindow(h) && pid) kill((pid_t)pid, SIGKILL);
}

class Desktop : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ASSERT_TRUE(g_folderSet);
    ASSERT_EQ(base::RuntimeFolder(), TestRuntimeFolder());
    ui::SetCrossProcessSendTimeout(30000);
  }
  void TearDown() override {
    ui::SetCrossProcessSendTimeout(30000);
    UiTest::TearDown();
  }
};

}  // namespace

TEST_F(Desktop, HostWindowIsFoundByTitleClassAndPropertyAndItsHandleSurvivesText) {
  Peer host;
  ASSERT_TRUE(host.Start("host", "Scrivo.exe"));
  EXPECT_EQ(FindWindow(nullptr, "host"), host.hwnd);
  EXPECT_EQ(FindWindow("desktoppeerhost", nullptr), host.hwnd);  // class names ignore case
  EXPECT_EQ(FindWindow("DesktopPeerHost", "host"), host.hwnd);
  EXPECT_EQ(FindWindow("Other", "host"), nullptr);
  EXPECT_EQ(FindWindow(nullptr, "hos"), nullptr);
  FindByProp byProp{"Scrivo.exe", nullptr};
  EnumWindows(LookForProp, (LPARAM)&byProp);
  EXPECT_EQ(byProp.found, host.hwnd);
  EXPECT_EQ(GetProp(host.hwnd, "SCRIVO.EXE"), (HANDLE)1);
  EXPECT_EQ(GetProp(host.hwnd, "Optic.exe"), nullptr);

  EXPECT_TRUE(IsWindow(host.hwnd));
  EXPECT_TRUE(IsWindowVisible(host.hwnd));
  EXPECT_EQ(Text(host.hwnd), "host");
  EXPECT_EQ(GetWindowTextLength(host.hwnd), 4);
  char cls[64];
  EXPECT_EQ(GetClassName(host.hwnd, cls, sizeof cls), 15);
  EXPECT_STREQ(cls, "DesktopPeerHost");
  DWORD pid = 0;
  EXPECT_NE(GetWindowThreadProcessId(host.hwnd, &pid), 0u);
  EXPECT_EQ(pid, (DWORD)host.pid);

  // The handle as programs pass it to each other: "%d" in a text, read back.
  char text[32];
  snprintf(text, sizeof text, "%d", (int)(intptr_t)host.hwnd);
  HWND back = (HWND)(intptr_t)atoi(text);
  EXPECT_EQ(back, host.hwnd);
  EXPECT_TRUE(IsWindow(back));

  // Handles of this process come from the same counter: never the host's.
  Recorder mine;
  ASSERT_TRUE(mine.CreateTop(CRect(0, 0, 10, 10)));
  EXPECT_NE(mine.m_hWnd, host.hwnd);
  EXPECT_LT((uintptr_t)mine.m_hWnd, 0x80000000u);
  // Both are on the desktop's z-order walk.
  std::vector<HWND> walk;
  for (HWND h = GetWindow(GetDesktopWindow(), GW_CHILD); h && walk.size() < 100;
       h = GetWindow(h, GW_HWNDNEXT))
    walk.push_back(h);
  EXPECT_NE(std::find(walk.begin(), walk.end(), host.hwnd), walk.end());
  EXPECT_NE(std::find(walk.begin(), walk.end(), mine.m_hWnd), walk.end());
}

TEST_F(Desktop, SharedChildIsFoundUnderItsParentAndTakesMessages) {
  Peer host;
  ASSERT_TRUE(host.Start("host", "prop"));
  HWND shared = FindWindowEx(host.hwnd, nullptr, nullptr, "Shared");
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(FindWindowEx(host.hwnd, nullptr, "DesktopPeerHost", nullptr), shared);
  EXPECT_EQ(FindWindowEx(host.hwnd, shared, nullptr, nullptr), nullptr);
  EXPECT_EQ(FindWindowEx(host.hwnd, nullptr, nullptr, "Private"), nullptr);
  // Not a top-level window: the walks of the desktop do not meet it.
  EXPECT_EQ(FindWindow(nullptr, "Shared"), nullptr);
  for (HWND h = GetWindow(GetDesktopWindow(), GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
    EXPECT_NE(h, shared);
  const char text[] = "abc";
  COPYDATASTRUCT cds{9, 3, (PVOID)text};
  EXPECT_EQ(SendMessage(shared, WM_COPYDATA, 0, (LPARAM)&cds), 3);
  EXPECT_TRUE(host.WaitFor("got 9 abc", 5000));
  // By its control id, and its text read as the listing shows it.
  EXPECT_EQ(GetDlgItem(host.hwnd, 7), shared);
  EXPECT_EQ(GetDlgItem(host.hwnd, 8), nullptr);
  char got[16] = "xxxxxxxxxxxxxxx";
  EXPECT_EQ(SendMessage(shared, WM_GETTEXT, sizeof got, (LPARAM)got), 6);
  EXPECT_STREQ(got, "Shared");
  EXPECT_EQ(SendMessage(shared, WM_GETTEXT, 4, (LPARAM)got), 3);
  EXPECT_STREQ(got, "Sha");
  // A top-level window of this process cannot be shared as a child.
  Recorder mine;
  ASSERT_TRUE(mine.CreateTop(CRect(0, 0, 10, 10)));
  EXPECT_FALSE(ui::ShareChildWindow(mine.m_hWnd));
}

TEST_F(Desktop, ForegroundWindowAndZOrderAreSharedByTheProcesses) {
  Peer host;
  ASSERT_TRUE(host.Start("host", "Scrivo.exe"));
  Recorder mine;
  ASSERT_TRUE(mine.CreateTop(CRect(0, 0, 10, 10), WS_POPUP | WS_VISIBLE));
  mine.SetActiveWindow();
  EXPECT_EQ(GetForegroundWindow(), mine.m_hWnd);
  EXPECT_EQ(GetWindow(GetDesktopWindow(), GW_CHILD), mine.m_hWnd);
  // The host's own thread activates its window; it comes to the top for everyone.
  EXPECT_TRUE(SetForegroundWindow(host.hwnd));
  EXPECT_EQ(GetForegroundWindow(), host.hwnd);
  EXPECT_EQ(GetWindow(GetDesktopWindow(), GW_CHILD), host.hwnd);
  EXPECT_EQ(GetWindow(host.hwnd, GW_HWNDNEXT), mine.m_hWnd);
  EXPECT_EQ(GetWindow(mine.m_hWnd, GW_HWNDPREV), host.hwnd);
  EXPECT_TRUE(SetForegroundWindow(mine.m_hWnd));
  EXPECT_EQ(GetForegroundWindow(), mine.m_hWnd);
  EXPECT_EQ(GetWindow(GetDesktopWindow(), GW_CHILD), mine.m_hWnd);
}

TEST_F(Desktop, CopyDataReachesTheHostWhichCallsBackDuringTheWait) {
  Peer host;
  ASSERT_TRUE(host.Start("host", "Scrivo.exe"));
  Recorder me;
  ASSERT_TRUE(me.CreateTop(CRect(0, 0, 50, 50)));
  std::string echoed;
  me.hooks[WM_USER + 5] = [](WPARAM wp, LPARAM, LRESULT& r) { return r = (LRESULT)wp * 10, true; };
  me.hooks[WM_COPYDATA] = [&](WPARAM, LPARAM lp, LRESULT& r) {
    auto* cds = (const COPYDATASTRUCT*)lp;
    echoed.assign((const char*)cds->lpData, cds->cbData);
    return r = (LRESULT)cds->dwData, true;
  };
  HWND target = FindWindow(nullptr, "host");
  ASSERT_EQ(target, host.hwnd);
  const std::string xml = "<exam><report_image ImageDir=\"D:\\img\" file_path=\"1.jpg\" new=\"1\"/></exam>";
  // 100 + (cbData * 10 from WM_USER+5) + (6 from the echoed WM_COPYDATA).
  EXPECT_EQ(SendCopy(target, me.m_hWnd, 5, xml), (LRESULT)(100 + xml.size() * 10 + 6));
  EXPECT_EQ(Count(me.m_hWnd, WM_USER + 5), 1);
  EXPECT_EQ(echoed, xml);
  EXPECT_TRUE(host.WaitFor("got 5 " + xml, 5000));

  // Texts end at the first zero inside cbData; a handle may travel in cbData with no bytes.
  std::string withZero("abc\0def", 7);
  EXPECT_EQ(SendCopy(target, nullptr, 1, withZero), 7);
  EXPECT_TRUE(host.WaitFor("got 1 abc", 5000));
  COPYDATASTRUCT handleOnly{2, (DWORD)(uintptr_t)me.m_hWnd, nullptr};
  EXPECT_EQ(SendMessage(target, WM_COPYDATA, 0, (LPARAM)&handleOnly), (LRESULT)(uintptr_t)me.m_hWnd + 1);
  EXPECT_EQ(SendCopy(target, nullptr, 9, ""), 0);
}

TEST_F(Desktop, PlainAndRegisteredMessagesGoAcrossButPointersDoNot) {
  Peer host;
  ASSERT_TRUE(host.Start("host", "Scrivo.exe"));
  EXPECT_EQ(SendMessage(host.hwnd, WM_USER + 1, 30, 12), 42);
  // The framework's view of the same window: one object per handle, calls go across.
  CWnd* wnd = CWnd::FindWindow(nullptr, "host");
  ASSERT_NE(wnd, nullptr);
  EXPECT_EQ(wnd->m_hWnd, host.hwnd);
  EXPECT_EQ(CWnd::FromHandle(host.hwnd), wnd);
  EXPECT_EQ(wnd->SendMessage(WM_USER + 1, 2, 3), 5);
  CString title;
  wnd->GetWindowText(title);
  EXPECT_STREQ((LPCTSTR)title, "host");
  UINT ping = RegisterWindowMessage("SuiteDesktopPing");
  EXPECT_GE(ping, 0xC000u);
  EXPECT_EQ(RegisterWindowMessage("suitedesktopping"), ping);
  EXPECT_NE(RegisterWindowMessage("SuiteDesktopOther"), ping);
  EXPECT_EQ(SendMessage(host.hwnd, ping, 21, 0), 42);
  DWORD_PTR result = 0;
  EXPECT_NE(SendMessageTimeout(host.hwnd, WM_USER + 1, 1, 2, SMTO_ABORTIFHUNG, 5000, &result), 0);
  EXPECT_EQ(result, 3u);

  EXPECT_TRUE(PostMessage(host.hwnd, WM_USER + 2, 9, -10));
  EXPECT_TRUE(host.WaitFor("posted 9 -10", 5000));
  // WM_SETTEXT carries a pointer: it is not sent to another process at all.
  SetLastError(0);
  EXPECT_FALSE(PostMessage(host.hwnd, WM_SETTEXT, 0, (LPARAM) "x"));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_MESSAGE_SYNC_ONLY);
  EXPECT_EQ(SendMessage(host.hwnd, WM_SETTEXT, 0, (LPARAM) "x"), 0);
  EXPECT_FALSE(SetWindowText(host.hwnd, "x"));
  EXPECT_EQ(Text(host.hwnd), "host");

  // Closing ends the host; its window is gone for everyone.
  EXPECT_TRUE(PostMessage(host.hwnd, WM_CLOSE, 0, 0));
  EXPECT_TRUE(host.WaitFor("bye", 5000));
  // A sanitized program's exit checks can take seconds on a loaded machine.
  EXPECT_TRUE(host.Reap(30000));
  EXPECT_FALSE(IsWindow(host.hwnd));
  EXPECT_EQ(FindWindow(nullptr, "host"), nullptr);
  EXPECT_FALSE(PostMessage(host.hwnd, WM_USER + 2, 0, 0));
}

// A handler can tell another process's numbers from this process's own messages, whose
// parameters may be pointers: sent or posted, and across a send the handler makes meanwhile.
TEST_F(Desktop, HandlersSeeWhetherTheirMessageCameFromAnotherProcess) {
  Peer host;
  ASSERT_TRUE(host.Start("host", "Scrivo.exe"));
  EXPECT_EQ(SendMessage(host.hwnd, WM_USER + 10, 0, 0), 1);  // from us; its own send to itself is not
  EXPECT_TRUE(PostMessage(host.hwnd, WM_USER + 6, 0, 0));
  EXPECT_TRUE(host.WaitFor("origin 1", 5000));
  EXPECT_EQ(SendMessage(host.hwnd, WM_USER + 7, 0, 0), 1);
  EXPECT_TRUE(host.WaitFor("origin 0", 5000));

  // This side: the peer's call back during our send came from there; our own messages did not.
  Recorder me;
  ASSERT_TRUE(me.CreateTop(CRect(0, 0, 50, 50)));
  std::vector<BOOL> origins;
  me.hooks[WM_USER + 5] = [&](WPARAM, LPARAM, LRESULT& r) {
    origins.push_back(ui::MessageFromOtherProcess());
    return r = 0, true;
  };
  me.hooks[WM_USER + 8] = [&](WPARAM, LPARAM, LRESULT& r) {
    origins.push_back(ui::MessageFromOtherProcess());
    return r = 0, true;
  };
  EXPECT_EQ(SendCopy(host.hwnd, me.m_hWnd, 5, "x"), 100);
  me.SendMessage(WM_USER + 8, 0, 0);
  ASSERT_TRUE(me.PostMessage(WM_USER + 8, 0, 0));
  ui::PumpPendingMessages();
  EXPECT_EQ(origins, (std::vector<BOOL>{TRUE, FALSE, FALSE}));
  EXPECT_FALSE(ui::MessageFromOtherProcess());
}

TEST_F(Desktop, ReceiverKilledMidSendAnswersZeroAtOnceAndLeavesNoEntry) {
  Peer host;
  ASSERT_TRUE(host.Start("doomed", "Scrivo.exe"));
  DWORD tid = GetWindowThreadProcessId(host.hwnd, nullptr);
  ui::SetCrossProcessSendTimeout(20000);
  std::thread killer([&host] {
    if (host.WaitFor("busy", 10000)) kill(host.pid, SIGKILL);
  });
  auto start = Clock::now();
  EXPECT_EQ(SendCopy(host.hwnd, nullptr, 7, "<exam/>"), 0);
  EXPECT_LT(MsSince(start), 10000);  // the death ends the wait, not the bound
  killer.join();
  EXPECT_FALSE(IsWindow(host.hwnd));
  pid_t pid = host.pid;
  host.Kill();  // reaped: the process is gone for good
  EXPECT_EQ(FindWindow(nullptr, "doomed"), nullptr);
  struct stat st;
  EXPECT_NE(stat((TestRuntimeFolder() + "/windows/w" + std::to_string((uintptr_t)host.hwnd)).c_str(), &st),
            0);
  EXPECT_NE(
      lstat((TestRuntimeFolder() + "/q" + std::to_string(pid) + "-" + std::to_string(tid)).c_str(), &st),
      0);  // nor its socket
}

TEST_F(Desktop, HungReceiverGivesZeroAfterTheBoundAndLosesItsEntry) {
  Peer host;
  ASSERT_TRUE(host.Start("hung", "Scrivo.exe"));
  ui::SetCrossProcessSendTimeout(400);
  auto start = Clock::now();
  SetLastError(0);
  EXPECT_EQ(SendCopy(host.hwnd, nullptr, 7, "x"), 0);  // the host takes it and never answers
  long long took = MsSince(start);
  EXPECT_GE(took, 390);
  EXPECT_LT(took, 5000);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_TIMEOUT);
  EXPECT_TRUE(host.WaitFor("busy", 5000));
  EXPECT_EQ(FindWindow(nullptr, "hung"), nullptr);  // the next sender does not wait again
}

TEST_F(Desktop, SendMessageTimeoutGivesUpWithoutForgettingTheWindow) {
  Peer host;
  ASSERT_TRUE(host.Start("slow", "Scrivo.exe"));
  // The hung send must outlast the measured one even on a loaded machine, else the hung window
  // is rightly forgotten first; killing the host ends it.
  ui::SetCrossProcessSendTimeout(60000);
  std::thread hang([&] { SendCopy(host.hwnd, nullptr, 7, "x"); });
  ASSERT_TRUE(host.WaitFor("busy", 10000));
  auto start = Clock::now();
  DWORD_PTR result = 77;
  SetLastError(0);
  EXPECT_EQ(SendMessageTimeout(host.hwnd, WM_USER + 1, 1, 2, SMTO_NORMAL, 100, &result), 0);
  long long took = MsSince(start);
  EXPECT_GE(took, 90);
  EXPECT_LT(took, 900);
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_TIMEOUT);
  EXPECT_TRUE(IsWindow(host.hwnd));  // a time-out of the caller's choosing is not a dead window
  host.Kill();
  hang.join();
}

namespace {

// Frames as the desktop's sockets carry them, for hostile inputs.
void Put(std::string& b, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b += (char)(uint8_t)(v >> (8 * i));
}
std::string Header(uint16_t kind, uint32_t length, uint32_t magic = 0x31574453) {
  std::string h;
  Put(h, magic, 4);
  Put(h, kind, 2);
  Put(h, 0, 2);
  Put(h, length, 4);
  return h;
}
std::string Request(uint32_t hwnd, uint32_t msg, int64_t wp, int64_t lp, uint8_t payload,
                    const std::string& tail = "") {
  std::string b;
  Put(b, hwnd, 4);
  Put(b, msg, 4);
  Put(b, (uint64_t)wp, 8);
  Put(b, (uint64_t)lp, 8);
  Put(b, payload, 1);
  return b + tail;
}
std::string CopyTail(uint64_t dwData, uint32_t cbData, const std::string& bytes) {
  std::string b;
  Put(b, dwData, 8);
  Put(b, cbData, 4);
  return b + bytes;
}

// Sends raw bytes to a queue socket; returns what came back before the socket closed.
bool SendRaw(const std::string& path, const std::string& bytes, std::string& reply) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  if (connect(fd, (sockaddr*)&addr, sizeof addr) != 0) {
    close(fd);
    return false;
  }
  (void)!send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  shutdown(fd, SHUT_WR);
  reply.clear();
  auto deadline = Clock::now() + std::chrono::seconds(5);
  bool closed = false;
  while (Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[256];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) {
      closed = true;
      break;
    }
    reply.append(buf, (size_t)n);
  }
  close(fd);
  return closed;
}

}  // namespace

TEST_F(Desktop, MalformedFramesCloseTheirConnectionAndChangeNothingElse) {
  Peer host;
  ASSERT_TRUE(host.Start("host", "Scrivo.exe"));
  DWORD pid = 0;
  DWORD tid = GetWindowThreadProcessId(host.hwnd, &pid);
  std::string sock = TestRuntimeFolder() + "/q" + std::to_string(pid) + "-" + std::to_string(tid);
  uint32_t h = (uint32_t)(uintptr_t)host.hwnd;
  std::string ok = Request(h, WM_USER + 1, 1, 2, 0);
  std::string copy = Request(h, WM_COPYDATA, 0, 0, 1, CopyTail(1, 3, "abc"));
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"wrong magic", Header(1, (uint32_t)ok.size(), 0x12345678) + ok},
      {"a reply sent as a request", Header(0x81, 9) + std::string(9, '\0')},
      {"unknown kind", Header(9, (uint32_t)ok.size()) + ok},
      {"length beyond the bound", Header(1, (64u << 20) + 4096)},
      {"short body", Header(1, (uint32_t)ok.size()) + ok.substr(0, 10)},
      {"body shorter than its fields", Header(1, 10) + ok.substr(0, 10)},
      {"bytes after the frame", Header(1, (uint32_t)ok.size()) + ok + "zz"},
      {"copy data on another message",
       Header(1, (uint32_t)(ok.size() + 15)) + Request(h, WM_USER + 1, 0, 0, 1, CopyTail(1, 3, "abc"))},
      {"cbData larger than the bytes",
       Header(1, (uint32_t)copy.size()) + Request(h, WM_COPYDATA, 0, 0, 1, CopyTail(1, 9, "abc"))},
      {"cbData beyond the bound",
       Header(1, 25 + 12) + Request(h, WM_COPYDATA, 0, 0, 1, CopyTail(1, (64u << 20) + 1, ""))},
      {"unknown payload",
       Header(1, (uint32_t)copy.size()) + Request(h, WM_COPYDATA, 0, 0, 3, CopyTail(1, 3, "abc"))},
  };
  for (const auto& c : cases) {
    std::string reply;
    EXPECT_TRUE(SendRaw(sock, c.bytes, reply)) << c.what;
    EXPECT_EQ(reply, "") << c.what;
  }
  // A well-formed frame for a pointer message is answered "refused" and not delivered.
  std::string settext = Request(h, WM_SETTEXT, 0, 0x1000, 0);
  std::string reply;
  EXPECT_TRUE(SendRaw(sock, Header(1, (uint32_t)settext.size()) + settext, reply));
  ASSERT_EQ(reply.size(), 12u + 9u);
  EXPECT_EQ(reply[12], 2);
  // The host and its window are as they were.
  EXPECT_TRUE(SendRaw(sock, Header(1, (uint32_t)ok.size()) + ok, reply));
  ASSERT_EQ(reply.size(), 12u + 9u);
  EXPECT_EQ(reply[12], 0);
  EXPECT_EQ(reply[13], 3);
  EXPECT_EQ(SendCopy(host.hwnd, nullptr, 1, "after"), 5);
  std::vector<std::string> seen;
  EXPECT_TRUE(host.WaitFor("got 1 after", 5000, &seen));
  EXPECT_EQ(seen.size(), 1u);  // nothing malformed reached the window
  EXPECT_EQ(Text(host.hwnd), "host");
}

TEST_F(Desktop, WindowsOfAnotherUserAreRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the peer as another user (uid 65534)";
  suitetest::TempFolder theirFolder("desktop-nobody");
  const std::string& theirs = theirFolder.path();
  ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
  Peer foreign;
  if (!foreign.Start("foreign", "Scrivo.exe", 65534, theirs + "/rt")) {
    foreign.Kill();
    GTEST_SKIP() << "uid 65534 cannot run " << DESKTOP_PEER_PATH << " (folder permissions)";
  }
  // Its desktop is its own folder: nothing of it is in ours.
  EXPECT_EQ(FindWindow(nullptr, "foreign"), nullptr);

  // An entry of the foreign window put into our folder is not believed: its process is not ours.
  const std::string entry =
      suitetest::ReadFile(theirs + "/rt/windows/w" + std::to_string((uintptr_t)foreign.hwnd));
  ASSERT_FALSE(entry.empty());
  const uint32_t planted = 0x7FFFFF00;
  std::string plantedPath = TestRuntimeFolder() + "/windows/w" + std::to_string(planted);
  suitetest::WriteFile(plantedPath, entry);
  EXPECT_EQ(FindWindow(nullptr, "foreign"), nullptr);
  EXPECT_FALSE(IsWindow((HWND)(uintptr_t)planted));
  struct stat st;
  EXPECT_NE(stat(plantedPath.c_str(), &st), 0);  // and it is removed

  // An entry of a live process of ours whose socket leads to the other user's process: the
  // connection's peer credentials refuse it before a byte is sent.
  Peer mine;
  ASSERT_TRUE(mine.Start("mine", "Scrivo.exe"));
  DWORD myPid = 0, foreignTid = 0;
  GetWindowThreadProcessId(mine.hwnd, &myPid);
  std::string foreignSocket;
  {
    std::string line;
    std::istringstream lines(entry);
    while (std::getline(lines, line)) {
      if (line.compare(0, 7, "socket ") == 0) foreignSocket = line.substr(7);
      if (line.compare(0, 4, "tid ") == 0) foreignTid = (DWORD)atol(line.c_str() + 4);
    }
  }
  ASSERT_FALSE(foreignSocket.empty());
  (void)foreignTid;
  std::string link = TestRuntimeFolder() + "/qforeign";
  ASSERT_EQ(symlink(foreignSocket.c_str(), link.c_str()), 0);
  const std::string mineEntry =
      suitetest::ReadFile(TestRuntimeFolder() + "/windows/w" + std::to_string((uintptr_t)mine.hwnd));
  std::string forged, line;
  std::istringstream mineLines(mineEntry);
  while (std::getline(mineLines, line)) {
    if (line.compare(0, 7, "socket ") == 0) line = "socket " + link;
    if (line.compare(0, 6, "title ") == 0) line = "title forged";
    forged += line + "\n";
  }
  const uint32_t planted2 = 0x7FFFFF01;
  suitetest::WriteFile(TestRuntimeFolder() + "/windows/w" + std::to_string(planted2), forged);
  HWND forgedWnd = FindWindow(nullptr, "forged");
  ASSERT_EQ(forgedWnd, (HWND)(uintptr_t)planted2);  // the entry itself looks like ours
  EXPECT_EQ(SendCopy(forgedWnd, nullptr, 1, "secret"), 0);
  EXPECT_EQ(SendMessage(forgedWnd, WM_USER + 1, 1, 2), 0);
  EXPECT_FALSE(PostMessage(forgedWnd, WM_USER + 2, 1, 2));
  EXPECT_EQ(foreign.ReadLine(300), "");                     // the other user's window received nothing
  EXPECT_EQ(SendMessage(mine.hwnd, WM_USER + 1, 1, 2), 3);  // ours still answers

  foreign.Kill();
  unlink(link.c_str());
}

TEST_F(Desktop, AProgramStartedHiddenKeepsItsFirstWindowHiddenUntilItShowsItAgain) {
  HWND hidden = StartPeerWithWinExec("started-hidden", SW_HIDE);
  ASSERT_NE(hidden, nullptr);
  EXPECT_FALSE(IsWindowVisible(hidden));  // its ShowWindow(SW_SHOW) took the starter's SW_HIDE
  EXPECT_EQ(SendMessage(hidden, WM_USER + 3, SW_SHOW, 0), 1);
  EXPECT_TRUE(IsWindowVisible(hidden));
  ClosePeer(hidden);

  HWND shown = StartPeerWithWinExec("started-shown", SW_SHOWNORMAL);
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(IsWindowVisible(shown));
  ClosePeer(shown);
}

TEST_F(Desktop, CreateProcessCarriesTheShowCommandOnlyWhenItsFlagIsSet) {
  // Without the flag wShowWindow means nothing: the window shows as the program asks.
  const struct {
    const char* title;
    DWORD flags;
    bool visible;
  } cases[] = {{"flagged-hidden", STARTF_USESHOWWINDOW, false}, {"unflagged", 0, true}};
  for (const auto& c : cases) {
    std::string command = PeerCommandLine(c.title);
    STARTUPINFO si{};
    si.cb = sizeof si;
    si.dwFlags = c.flags;
    si.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcess(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    HWND peer = WaitForPeerWindow(c.title);
    ASSERT_NE(peer, nullptr) << c.title;
    EXPECT_EQ(IsWindowVisible(peer) != FALSE, c.visible) << c.title;
    ClosePeer(peer);
  }
}

TEST_F(Desktop, TheShowCommandAProgramWasGivenIsNotPassedToTheProgramsItStarts) {
  // As if this process had been started hidden: a program it starts without a show command of
  // its own shows its window.
  const char* before = getenv("SUITE_START_SHOW");
  const std::string saved = before ? before : "";
  setenv("SUITE_START_SHOW", "0", 1);
  DWORD pid = 0;
  HANDLE process = base::StartProcess({DESKTOP_PEER_PATH, "host", "not-inherited", "prop"}, nullptr, &pid);
  if (before)
    setenv("SUITE_START_SHOW", saved.c_str(), 1);
  else
    unsetenv("SUITE_START_SHOW");
  ASSERT_NE(process, nullptr);
  CloseHandle(process);
  HWND started = WaitForPeerWindow("not-inherited");
  ASSERT_NE(started, nullptr);
  EXPECT_TRUE(IsWindowVisible(started));
  ClosePeer(started);
}
