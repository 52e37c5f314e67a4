// The viewer control's teaching panel and messaging, driven through its dispatch ids: the panel
// bar's layouts, the panel's text form, the messaging errors, and two controls in two processes
// that meet through a Conduit server of the test (conduit_peer) on loopback.
#include <com/ControlContainer.h>
#include <com/OleControl.h>
#include <com/Server.h>

#include <base/Library.h>

#include <gtest/gtest.h>
#include <ui/MessageLoop.h>
#include <ui/WindowApi.h>

#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <testing/PipedProcess.h>
#include <testing/TempFolder.h>

#include "../../control/PrismIds.h"
#include <testing/ControlLibrary.h>

namespace {

const UINT kCtrlId = 1032;
const int kWaitMs = 90000;  // a whole peer set-up on a loaded machine

struct IMEvent {
  std::string event, param;
};

class CHost : public CWnd {
 public:
  DECLARE_EVENTSINK_MAP()
  void OnOut(LPCTSTR text) { outs.push_back(text); }
  void OnIM(LPCTSTR event, LPCTSTR param) { ims.push_back({event, param}); }
  std::vector<std::string> outs;
  std::vector<IMEvent> ims;
};

BEGIN_EVENTSINK_MAP(CHost, CWnd)
ON_EVENT(CHost, kCtrlId, 2, OnOut, VTS_BSTR)
ON_EVENT(CHost, kCtrlId, 3, OnIM, VTS_BSTR VTS_BSTR)
END_EVENTSINK_MAP()

bool PumpUntil(const std::function<bool()>& done, int ms = kWaitMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    ui::PumpPendingMessages();
    poll(nullptr, 0, 5);
  }
  return true;
}

// A program of the test with its input held open (closing it ends the program) and its output
// kept line by line; while a line is awaited this process's messages are dispatched.
class Program {
 public:
  explicit Program(const std::vector<std::string>& args) : m_process(args) { m_process.SetEndWait(10000); }
  void Send(const std::string& line) {
    const std::string text = line + "\n";
    ASSERT_EQ(ssize_t(text.size()), write(m_process.Input(), text.data(), text.size()));
  }
  // The first line not taken yet that starts with prefix (without it); empty after the wait.
  std::string Take(const std::string& prefix, int ms = kWaitMs) {
    std::string found;
    PumpUntil(
        [&] {
          Read();
          for (size_t i = 0; i < m_lines.size(); ++i) {
            if (m_lines[i].compare(0, prefix.size(), prefix) == 0) {
              found = m_lines[i].substr(prefix.size());
              m_lines.erase(m_lines.begin() + long(i));
              return true;
            }
          }
          return false;
        },
        ms);
    return found;
  }
  // A command's answer.
  std::string Ask(const std::string& line, const std::string& prefix = "RESULT ") {
    Send(line);
    return Take(prefix);
  }

 private:
  void Read() {
    pollfd p{m_process.Output(), POLLIN, 0};
    while (poll(&p, 1, 0) > 0) {
      char chunk[4096];
      ssize_t n = read(m_process.Output(), chunk, sizeof chunk);
      if (n <= 0) return;
      m_buf.append(chunk, size_t(n));
      size_t nl;
      while ((nl = m_buf.find('\n')) != std::string::npos) {
        m_lines.push_back(m_buf.substr(0, nl));
        m_buf.erase(0, nl + 1);
      }
    }
  }
  suitetest::PipedProcess m_process;
  std::string m_buf;
  std::vector<std::string> m_lines;
};

// The central messaging server: conduit_peer in server mode.
class CentralServer {
 public:
  CentralServer() : m_program({CONDUIT_PEER, "server"}) { port = atoi(m_program.Take("PORT ").c_str()); }
  int port = 0;

 private:
  Program m_program;
};

// The control of a peer program, logged on to the server as user with a 400 x 300 panel open.
void LogOnWithPanel(Program& program, int port, const std::string& user) {
  ASSERT_EQ("1", program.Take("READY "));
  ASSERT_EQ("0", program.Ask("connect\t127.0.0.1\t" + std::to_string(port)));
  ASSERT_EQ("0", program.Ask("login\t" + user + "\tpw"));
  ASSERT_EQ("0", program.Ask("open\t<MTPanel PanelSize='400X300'/>"));
}

suitetest::TempFolder& Scratch() {
  static suitetest::TempFolder folder("prism-teach");
  return folder;
}

// Little-endian panel size command: opcode 9, kind, panel size, maximum size (16 bits each).
std::string PanelSizeCommand(int kind, int w, int h, int mw, int mh) {
  std::string bytes(1, char(9));
  for (int v : {kind, w, h, mw, mh}) {
    bytes += char(v & 0xFF);
    bytes += char((v >> 8) & 0xFF);
  }
  return bytes;
}

std::string Base64(const std::string& bytes) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    unsigned v = (unsigned char)bytes[i] << 16;
    if (i + 1 < bytes.size()) v |= (unsigned char)bytes[i + 1] << 8;
    if (i + 2 < bytes.size()) v |= (unsigned char)bytes[i + 2];
    out += abc[(v >> 18) & 63];
    out += abc[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? abc[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? abc[v & 63] : '=';
  }
  return out;
}

std::string TextForm(const std::string& bytes) {
  char count[16];
  snprintf(count, sizeof count, "%04d", int(bytes.size()));
  return Base64(bytes) + count;
}

class PrismTeachingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    LoadAndRegisterControl(Scratch().path(), PRISM_LIBRARY);
    if (HasFatalFailure()) return;
  }
  void SetUp() override {
    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    AfxEnableControlContainer();
    ASSERT_TRUE(m_host.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP | WS_VISIBLE,
                                CRect(0, 0, 640, 480), nullptr, 0));
    ASSERT_TRUE(m_ctrl.CreateControl(PRISM_PROGID, "Prism", WS_CHILD | WS_VISIBLE, CRect(0, 0, 640, 480),
                                     &m_host, kCtrlId));
  }
  void TearDown() override {
    m_host.DestroyWindow();
    CoUninitialize();
  }
  long Str(DISPID id, const std::string& text) {
    long result = -99;
    m_ctrl.InvokeHelper(id, DISPATCH_METHOD, VT_I4, &result, (const BYTE*)VTS_BSTR, text.c_str());
    return result;
  }
  long None(DISPID id) {
    long result = -99;
    m_ctrl.InvokeHelper(id, DISPATCH_METHOD, VT_I4, &result, (const BYTE*)VTS_NONE);
    return result;
  }
  long Connect(const std::string& ip, long port) {
    long result = -99;
    m_ctrl.InvokeHelper(17, DISPATCH_METHOD, VT_I4, &result, (const BYTE*)(VTS_BSTR VTS_I4), ip.c_str(),
                        port);
    return result;
  }
  long Login(const std::string& uid) {
    long result = -99;
    m_ctrl.InvokeHelper(19, DISPATCH_METHOD, VT_I4, &result, (const BYTE*)(VTS_BSTR VTS_BSTR), uid.c_str(),
                        "pw");
    return result;
  }
  std::string LastError() {
    CString text;
    m_ctrl.InvokeHelper(21, DISPATCH_METHOD, VT_BSTR, &text, (const BYTE*)VTS_NONE);
    return text.GetString();
  }
  long OpenPanel() { return Str(12, "<MTPanel PanelSize='400X300'/>"); }
  long In(const std::string& text) { return Str(14, text); }
  long Disconnect() { return None(18); }
  long Peer(const std::string& uid) { return Str(20, uid); }
  HWND Bar() {
    for (HWND child = ::GetWindow(m_ctrl.m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
      if (::GetDlgItem(child, 400) && ::GetDlgItem(child, 403)) return child;
    return nullptr;
  }
  static CRect Rect(HWND wnd) {
    CRect r;
    ::GetWindowRect(wnd, &r);
    return r;
  }
  bool HasIM(const std::string& event, const std::string& param = "*") {
    for (const IMEvent& e : m_host.ims)
      if (e.event == event && (param == "*" || e.param == param)) return true;
    return false;
  }

  CHost m_host;
  CWnd m_ctrl;
};

TEST_F(PrismTeachingTest, PanelBarButtonsSwitchTheLayout) {
  EXPECT_EQ(nullptr, Bar()) << "no bar before the panel is opened";
  ASSERT_EQ(0, OpenPanel());
  HWND bar = Bar();
  ASSERT_NE(nullptr, bar);
  HWND frame = ::GetDlgItem(m_ctrl.m_hWnd, 9000);
  ASSERT_NE(nullptr, frame);
  const CRect control = Rect(m_ctrl.m_hWnd);
  // The bar lies along the bottom at full width; the frame fills the rest (mode 0: no panel).
  const CRect barRect = Rect(bar);
  EXPECT_EQ(control.bottom, barRect.bottom);
  EXPECT_EQ(control.Width(), barRect.Width());
  EXPECT_GT(barRect.Height(), 0);
  EXPECT_EQ(barRect.top, Rect(frame).bottom);
  EXPECT_EQ(control.Width(), Rect(frame).Width());
  // The buttons from left to right: 400, 403, 401, 402.
  int lefts[4];
  const int ids[4] = {400, 403, 401, 402};
  for (int i = 0; i < 4; ++i) lefts[i] = Rect(::GetDlgItem(bar, ids[i])).left;
  EXPECT_TRUE(lefts[0] < lefts[1] && lefts[1] < lefts[2] && lefts[2] < lefts[3]);

  auto press = [&](int id) {
    // What a button's click sends its dialog (BN_CLICKED is 0).
    ::SendMessage(bar, WM_COMMAND, WPARAM(id), LPARAM(::GetDlgItem(bar, id)));
    ui::PumpPendingMessages();
  };
  auto panelDialog = [&]() -> HWND {
    for (HWND child = ::GetWindow(m_ctrl.m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
      char name[64] = {0};
      ::GetWindowText(child, name, sizeof name);
      if (std::string(name) == "影像讨论板") return child;
    }
    return nullptr;
  };
  HWND dialog = panelDialog();
  ASSERT_NE(nullptr, dialog) << "docked in the control";
  EXPECT_FALSE(::IsWindowVisible(dialog));

  // Split: the frame on the left half, the panel on the right; twice gives the same layout.
  for (int twice = 0; twice < 2; ++twice) {
    press(401);
    ASSERT_EQ(dialog, panelDialog());
    EXPECT_TRUE(::IsWindowVisible(dialog));
    const CRect left = Rect(frame), right = Rect(dialog);
    EXPECT_LE(left.right, right.left);
    EXPECT_NEAR(left.Width(), right.Width(), 8);
    EXPECT_GT(left.Width(), control.Width() / 3);
    EXPECT_EQ(barRect.top, right.bottom);
  }
  // Window: the panel floats, the frame has the whole area again.
  press(402);
  EXPECT_EQ(nullptr, panelDialog());
  EXPECT_TRUE(::IsWindow(dialog));
  EXPECT_TRUE(::IsWindowVisible(dialog));
  EXPECT_EQ(control.Width(), Rect(frame).Width());
  // Discussion: the panel docked over the whole area, the frame hidden.
  press(403);
  ASSERT_EQ(dialog, panelDialog());
  EXPECT_TRUE(::IsWindowVisible(dialog));
  EXPECT_FALSE(::IsWindowVisible(frame));
  EXPECT_EQ(control.Width(), Rect(dialog).Width());
  EXPECT_EQ(barRect.top, Rect(dialog).bottom);
  // Browsing: the panel hidden, the frame back.
  press(400);
  EXPECT_FALSE(::IsWindowVisible(dialog));
  EXPECT_TRUE(::IsWindowVisible(frame));
  EXPECT_EQ(control.Width(), Rect(frame).Width());
  // Closing the panel keeps the bar and the mode.
  press(401);
  EXPECT_EQ(0, None(13));
  EXPECT_EQ(bar, Bar());
  ASSERT_EQ(0, OpenPanel());
  ASSERT_NE(nullptr, panelDialog());
  EXPECT_LE(Rect(frame).right, Rect(panelDialog()).left) << "reopened in the split mode";
}

TEST_F(PrismTeachingTest, TextFormOfPanelCommands) {
  EXPECT_EQ(0, In(TextForm(PanelSizeCommand(1, 300, 200, 300, 200)))) << "no panel yet";
  ASSERT_EQ(0, OpenPanel());
  // Short, undecodable, lying and bad texts hand the panel nothing.
  EXPECT_EQ(0, In("abc"));
  EXPECT_EQ(0, In("0001"));
  EXPECT_EQ(0, In("!!!!0011"));
  EXPECT_EQ(0, In(Base64(PanelSizeCommand(1, 300, 200, 300, 200)) + "0099")) << "count beyond the bytes";
  EXPECT_EQ(0, In(Base64(PanelSizeCommand(1, 300, 200, 300, 200)) + "00x1"));
  EXPECT_EQ(0, In(std::string(4000, 'A') + "2000")) << "longer than a panel message";
  EXPECT_TRUE(m_host.outs.empty());
  EXPECT_EQ(-1, In(TextForm(std::string(3, char(77))))) << "no such command";
  // A size proposal the panel can take: it agrees, and without a peer the answer goes to the page
  // as text (the bare 11-byte command).
  ASSERT_EQ(0, In(TextForm(PanelSizeCommand(1, 300, 200, 300, 200))));
  ASSERT_TRUE(PumpUntil([&] { return !m_host.outs.empty(); }, 5000));
  EXPECT_EQ(TextForm(PanelSizeCommand(2, 300, 200, 300, 200)), m_host.outs[0]);
  EXPECT_EQ("0011", m_host.outs[0].substr(m_host.outs[0].size() - 4));
  // The event's text is taken back whole: an agreement changes nothing and needs no answer.
  m_host.outs.clear();
  EXPECT_EQ(0, In(TextForm(PanelSizeCommand(2, 300, 200, 300, 200))));
  EXPECT_TRUE(m_host.outs.empty());
  EXPECT_EQ(0, None(13));
  EXPECT_EQ(0, In(TextForm(PanelSizeCommand(2, 300, 200, 300, 200)))) << "closed";
}

TEST_F(PrismTeachingTest, MessagingErrorResults) {
  CentralServer server;
  ASSERT_GT(server.port, 0);
  // Without a client.
  EXPECT_EQ(-1, Disconnect());
  EXPECT_EQ("Client is null!", LastError());
  EXPECT_EQ(-1, Login("alice"));
  EXPECT_EQ("Client is null!", LastError());
  EXPECT_EQ(-1, Peer("bob"));
  EXPECT_EQ("Client is null!", LastError());
  // Bad parameters: the client is made, nothing is reached.
  EXPECT_EQ(-1, Connect("", 0));
  EXPECT_EQ("ConnectToServer(IP:;Port:0) failed!", LastError());
  EXPECT_EQ(-1, Connect("127.0.0.1", 70000));
  EXPECT_EQ(-1, Login("alice"));
  EXPECT_EQ("Client is not ConnectToServer()!", LastError());
  EXPECT_EQ(-1, Peer("bob"));
  EXPECT_EQ("Client is not login!", LastError());
  EXPECT_EQ(-2, Connect("no.such.host.invalid", server.port));
  EXPECT_FALSE(LastError().empty());
  // Connected and logged in; the second calls find it so.
  ASSERT_EQ(0, Connect("127.0.0.1", server.port)) << LastError();
  EXPECT_EQ(1, Connect("127.0.0.1", server.port));
  ASSERT_EQ(0, Login("alice")) << LastError();
  EXPECT_EQ(1, Login("alice"));
  EXPECT_EQ(-1, Peer("ALICE"));
  EXPECT_EQ("Can not connect to self:alice!", LastError());
  // A peer that is not there.
  EXPECT_EQ(-2, Peer("nobody"));
  EXPECT_EQ(0u, LastError().find("ConnectToPeerUser(nobody) failed:")) << LastError();
  EXPECT_EQ('!', LastError().back());
  // The connection ends, then the client goes, then there is none.
  EXPECT_EQ(0, Disconnect());
  EXPECT_EQ(-1, Peer("bob"));
  EXPECT_EQ("Client is not login!", LastError());
  EXPECT_EQ(1, Disconnect());
  EXPECT_EQ(-1, Disconnect());
  EXPECT_EQ("Client is null!", LastError());
  // The last server reached is the one a login tries again.
  EXPECT_EQ(-1, Connect("", 0));
  EXPECT_EQ("ConnectToServer(IP:127.0.0.1;Port:" + std::to_string(server.port) + ") failed!", LastError());
  EXPECT_EQ(0, Login("alice")) << LastError();
}

TEST_F(PrismTeachingTest, TwoControlsExchangePanelCommandsAndMessages) {
  CentralServer server;
  ASSERT_GT(server.port, 0);
  Program bob({PRISM_PEER_HOST});
  ASSERT_NO_FATAL_FAILURE(LogOnWithPanel(bob, server.port, "bob"));
  ASSERT_EQ("400x300", bob.Ask("panel", "PANEL "));

  ASSERT_EQ(0, Connect("127.0.0.1", server.port)) << LastError();
  ASSERT_EQ(0, Login("alice")) << LastError();
  ASSERT_EQ(0, OpenPanel());
  const long linked = Peer("bob");
  ASSERT_GT(linked, 0) << LastError();
  // Bob's control took the session and reported it.
  EXPECT_EQ("0", bob.Take("IM OnRequestUDTWork\t"));
  const std::string connected = bob.Take("IM OnConnected:");
  EXPECT_FALSE(connected.empty());

  // Alice's panel answers a size proposal; with the peer linked the answer goes to Bob's panel
  // over UDT (no text for the page), and Bob's panel takes the agreed size.
  ASSERT_EQ(0, In(TextForm(PanelSizeCommand(1, 320, 240, 320, 240))));
  std::string size;
  ASSERT_TRUE(PumpUntil([&] { return (size = bob.Ask("panel", "PANEL ")) == "320x240"; }, kWaitMs)) << size;
  EXPECT_TRUE(m_host.outs.empty());

  // Alice goes: Bob's session reports its end.
  EXPECT_EQ(0, Disconnect());
  EXPECT_EQ("\t", bob.Take("IM OnDisconnect"));

  // Without a peer the command comes to the page as text; Bob's page hands it on unchanged.
  ASSERT_EQ(0, In(TextForm(PanelSizeCommand(1, 280, 210, 280, 210))));
  ASSERT_TRUE(PumpUntil([&] { return !m_host.outs.empty(); }, 5000));
  EXPECT_EQ("0", bob.Ask("in\t" + m_host.outs.back()));
  EXPECT_EQ("280x210", bob.Ask("panel", "PANEL "));

  // An instant message from another user's program reaches Bob's page.
  Program carol(
      {CONDUIT_PEER, "client", "127.0.0.1", std::to_string(server.port), "carol", "bob", "udp", "hello"});
  EXPECT_EQ("1", carol.Take("LOGIN "));
  EXPECT_NE("0", carol.Take("RESULT "));
  EXPECT_EQ("0", bob.Take("IM OnRequestUDTWork\t"));
  EXPECT_EQ("\t", bob.Take("IM OnNDKMessage(1):hello"));

  // Bob leaves the server: a peer that is gone cannot be reached.
  EXPECT_EQ("0", bob.Ask("disconnect"));
  ASSERT_EQ(0, Connect("127.0.0.1", server.port)) << LastError();
  ASSERT_EQ(0, Login("alice")) << LastError();
  EXPECT_EQ(-2, Peer("bob"));
  EXPECT_EQ(0u, LastError().find("ConnectToPeerUser(bob) failed:")) << LastError();
}

// While Alice and Bob are linked, a third user's request for a session with Bob is refused: the
// session stays theirs and Alice's commands still reach Bob's panel. Alice herself may start it
// again.
TEST_F(PrismTeachingTest, ThirdUserCannotTakeOverALinkedSession) {
  CentralServer server;
  ASSERT_GT(server.port, 0);
  Program bob({PRISM_PEER_HOST});
  ASSERT_NO_FATAL_FAILURE(LogOnWithPanel(bob, server.port, "bob"));
  ASSERT_EQ(0, Connect("127.0.0.1", server.port)) << LastError();
  ASSERT_EQ(0, Login("alice")) << LastError();
  ASSERT_EQ(0, OpenPanel());
  ASSERT_GT(Peer("bob"), 0) << LastError();
  EXPECT_EQ("0", bob.Take("IM OnRequestUDTWork\t"));
  EXPECT_FALSE(bob.Take("IM OnConnected:").empty());

  Program carol(
      {CONDUIT_PEER, "client", "127.0.0.1", std::to_string(server.port), "carol", "bob", "udp", "hello"});
  EXPECT_EQ("1", carol.Take("LOGIN "));
  EXPECT_EQ("0", carol.Take("RESULT ")) << "refused";
  ASSERT_EQ(0, In(TextForm(PanelSizeCommand(1, 320, 240, 320, 240))));
  std::string size;
  ASSERT_TRUE(PumpUntil([&] { return (size = bob.Ask("panel", "PANEL ")) == "320x240"; }, kWaitMs)) << size;
  EXPECT_TRUE(m_host.outs.empty()) << "the command went to Bob, not to the page";
  EXPECT_EQ("", bob.Take("IM OnRequestUDTWork\t", 500)) << "no session for the third user";
  EXPECT_EQ("", bob.Take("IM OnNDKMessage(1):hello", 500));

  // The user the session is with may start it again.
  ASSERT_GT(Peer("bob"), 0) << LastError();
  EXPECT_EQ("0", bob.Take("IM OnRequestUDTWork\t"));
  ASSERT_EQ(0, In(TextForm(PanelSizeCommand(1, 300, 220, 300, 220))));
  ASSERT_TRUE(PumpUntil([&] { return (size = bob.Ask("panel", "PANEL ")) == "300x220"; }, kWaitMs)) << size;
  EXPECT_EQ(0, Disconnect());
}

}  // namespace
