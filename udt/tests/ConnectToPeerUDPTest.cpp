// UDP peer sessions between two user programs and a central server, all in this process on
// 127.0.0.1. To make a punch fail on loopback, the central server's relay sockets may report a
// user's public port as one that leads into a socket that never answers, and a user may be shown
// without local addresses.
#include "PeerProcess.h"
#include "PeerTestSupport.h"

#include <base/Clock.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

using udttest::Flag;
using udttest::PeerProgram;
using udttest::RawPeer;
using udttest::RecordingWork;
using udttest::ShapingServer;
using udttest::TestServer;

namespace {

class RelayShapingServer : public ShapingServer {
 public:
  RelayShapingServer() { s_current = this; }
  ~RelayShapingServer() override {
    StopServer();
    s_current = nullptr;
  }
  int OnGetInfo(CNDKMessage& request, CNDKMessage& reply, CClientContext* ctx) override {
    int r = CUDTServer::OnGetInfo(request, reply, ctx);
    int port = 0;
    if (request.GetId() == UDT_INFO_CREATE_TURNING_PORT && reply.GetNbElements() > 0) reply.GetAt(0, port);
    if (port) {
      std::lock_guard<std::mutex> lock(m_lock);
      relayPorts.insert(port);
      if (CUDPSocket* s = FindUDPTurningSocket(port)) s->SetReceiver(&RelayShapingServer::Receive, s);
    }
    return r;
  }
  // Relay ports made for sessions that the server still holds.
  int RelaySocketsHeld() {
    std::set<int> ports;
    {
      std::lock_guard<std::mutex> lock(m_lock);
      ports = relayPorts;
    }
    int held = 0;
    for (int p : ports) held += FindUDPTurningSocket(p) != nullptr;
    return held;
  }
  bool WaitRelaySocketsHeld(int n) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(udttest::kWaitMs);
    while (RelaySocketsHeld() != n) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  std::atomic<int> hiddenRegistrants{0};  // the first n users get a public port that leads nowhere
  int blackHolePort = 0;

 private:
  static void Receive(char* data, int length, sockaddr_in* from, void* user) {
    CUDPSocket* s = (CUDPSocket*)user;
    RelayShapingServer* self = s_current;
    if (self && length >= 12 && data[0] == 1) {
      const bool first = s->m_addrRelayA.sin_port == 0;
      const bool known = first || CUDPSocket::IsSameAddr(*from, s->m_addrRelayA) ||
                         CUDPSocket::IsSameAddr(*from, s->m_addrRelayB);
      if (!known) s->m_addrRelayB = *from;
      if (first) s->m_addrRelayA = *from;
      const int rank = CUDPSocket::IsSameAddr(*from, s->m_addrRelayA) ? 0 : 1;
      if (rank < self->hiddenRegistrants) {
        char p[12] = {2};
        const unsigned int ip = ntohl(from->sin_addr.s_addr);
        for (int i = 0; i < 4; ++i) p[4 + i] = (char)((ip >> (8 * i)) & 0xFF);
        p[8] = (char)(self->blackHolePort & 0xFF);
        p[9] = (char)((self->blackHolePort >> 8) & 0xFF);
        s->SendTo(p, 12, from);
        return;
      }
    }
    OnUDPNameServer(data, length, from, user);
  }
  static RelayShapingServer* s_current;
  std::set<int> relayPorts;
};
RelayShapingServer* RelayShapingServer::s_current = nullptr;

class SessionWork : public RecordingWork {
 public:
  int OnMessage(char* data, int length, CClientContext* ctx) override {
    {
      std::lock_guard<std::mutex> lock(m);
      lastCtx = ctx;
      raw.assign(data, (size_t)length);
    }
    raws.Set();
    return 1;
  }
  void OnDisconnect(CClientContext* ctx) override {
    disconnectCtx = ctx;
    RecordingWork::OnDisconnect(ctx);
  }
  std::string Raw() {
    std::lock_guard<std::mutex> lock(m);
    return raw;
  }
  std::mutex m;
  std::string raw;
  CClientContext* lastCtx = (CClientContext*)1;
  std::atomic<CClientContext*> disconnectCtx{(CClientContext*)1};
  Flag raws;
};

class SessionProgram : public PeerProgram {
 public:
  SessionProgram() {
    onRequestWork = [this](NetUserInfo&, int) {
      std::lock_guard<std::mutex> lock(worksLock);
      sessions.push_back(std::make_unique<SessionWork>());
      return sessions.back().get();
    };
  }
  ~SessionProgram() override {
    StopServer();
    std::lock_guard<std::mutex> lock(worksLock);
    sessions.clear();  // while the server object is still whole
  }
  SessionWork* Session(size_t i) {
    std::lock_guard<std::mutex> lock(worksLock);
    return i < sessions.size() ? sessions[i].get() : nullptr;
  }
  bool WaitForSession() {
    return WaitUntil([&] {
      std::lock_guard<std::mutex> lock(worksLock);
      return !sessions.empty();
    });
  }
  std::vector<std::unique_ptr<SessionWork>> sessions;
};

class ConnectToPeerUDPTest : public ::testing::Test {
 protected:
  void SetUp() override {
    central.blackHolePort = blackHole.Port();
    ASSERT_TRUE(central.StartServer(0, 0));
  }
  void Join(PeerProgram& p, const char* uid) { udttest::JoinAs(central, p, uid); }
  // A asks for a session with B; checks B's side and datagrams of each kind both ways.
  int Run(int expectB) {
    Join(a, "a");
    Join(b, "b");
    int r = a.ConnectToPeerUDP(CString("b"), work);
    if (r == 0) return r;
    EXPECT_TRUE(b.WaitForSession());
    SessionWork* other = b.Session(0);
    if (!other) return r;
    EXPECT_TRUE(other->connected.Wait());
    EXPECT_EQ(other->connectedAs.load(), expectB);
    EXPECT_TRUE(work.GetIsConnect());
    EXPECT_TRUE(other->GetIsConnect());
    CNDKMessage hello(4242);
    hello.Add(7);
    EXPECT_GT(work.SendToPeer(hello), 0);
    EXPECT_TRUE(other->messages.Wait());
    EXPECT_EQ(other->lastId.load(), 4242);
    CNDKMessage back(4343);
    EXPECT_GT(other->SendToPeer(back), 0);
    EXPECT_TRUE(work.messages.Wait());
    EXPECT_EQ(work.lastId.load(), 4343);
    char raw[] = "?raw";
    EXPECT_GT(work.SendToPeer(raw, 4), 0);
    EXPECT_TRUE(other->raws.Wait());
    EXPECT_EQ(other->Raw(), "graw");
    EXPECT_EQ(other->lastCtx, nullptr);
    // The end from A's side reaches B as 'i': B's work is told, with no connection.
    work.Disconnect();
    EXPECT_TRUE(other->disconnected.Wait());
    EXPECT_EQ(other->disconnectCtx.load(), nullptr);
    EXPECT_FALSE(other->GetIsConnect());
    EXPECT_EQ(work.disconnected.Count(), 0);
    return r;
  }

  RelayShapingServer central;
  SessionProgram a, b;
  RawPeer blackHole;
  SessionWork work;
};

TEST_F(ConnectToPeerUDPTest, DirectWhenThePeersPunchComesThrough) {
  EXPECT_EQ(Run(10), 10);
  EXPECT_EQ(central.RelaySocketsHeld(), 0);  // given back as soon as the session was punched
}

TEST_F(ConnectToPeerUDPTest, PunchedWhenThePeersFirstPunchIsLost) {
  central.hiddenRegistrants = 1;  // the peer's punches at the requester's public port are lost
  central.shapes["a"].noLocalAddresses = true;
  EXPECT_EQ(Run(40), 40);
  EXPECT_EQ(central.RelaySocketsHeld(), 0);
}

TEST_F(ConnectToPeerUDPTest, RelayedWhenNoPunchComesThrough) {
  central.hiddenRegistrants = 2;
  central.shapes["a"].noLocalAddresses = true;
  central.shapes["b"].noLocalAddresses = true;
  Join(a, "a");
  Join(b, "b");
  EXPECT_EQ(a.ConnectToPeerUDP(CString("b"), work), 50);
  // The requester finishes first here (the peer's own punches run on for a while): what it
  // sends at once is kept by the peer's socket for the session.
  CNDKMessage hello(4242);
  EXPECT_GT(work.SendToPeer(hello), 0);
  ASSERT_TRUE(b.WaitForSession());
  SessionWork* other = b.Session(0);
  ASSERT_TRUE(other->connected.Wait());
  EXPECT_EQ(other->connectedAs.load(), 50);
  EXPECT_EQ(central.RelaySocketsHeld(), 1);  // the session runs through it
  EXPECT_TRUE(other->messages.Wait());
  EXPECT_EQ(other->lastId.load(), 4242);
  CNDKMessage back(4343);
  EXPECT_GT(other->SendToPeer(back), 0);
  EXPECT_TRUE(work.messages.Wait());
  // Closing A's session socket gives the relay port back to the server.
  work.Disconnect();
  EXPECT_TRUE(other->disconnected.Wait());
  EXPECT_TRUE(central.WaitRelaySocketsHeld(0));
}

TEST_F(ConnectToPeerUDPTest, RefusingPeerEndsTheRequestAtOnce) {
  b.onRequestWork = [](NetUserInfo&, int) { return (CUDTWork*)nullptr; };
  Join(a, "a");
  Join(b, "b");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(a.ConnectToPeerUDP(CString("b"), work), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(udttest::kWaitMs));
  EXPECT_EQ(a.GetLastErrorDesc(), "ConnectToPeerUDP:OnRequestUDTWork Failed");
  EXPECT_EQ(work.m_pUDPSocket, nullptr);
  EXPECT_FALSE(work.GetIsConnect());
  EXPECT_EQ(central.RelaySocketsHeld(), 0);
}

TEST_F(ConnectToPeerUDPTest, WithoutTheServerOrAnUnknownUserNothingIsTried) {
  NetAddrInfo peer;
  EXPECT_EQ(a.ConnectToPeerUDP(peer, work), 0);
  Join(a, "a");
  EXPECT_EQ(a.ConnectToPeerUDP(CString("nobody"), work), 0);
  EXPECT_EQ(a.ConnectToPeerUDP(0x7FFF0005L, work), 0);
  EXPECT_EQ(central.RelaySocketsHeld(), 0);
}

// ---- keep-alive and stop ----

void Deaf(char*, int, sockaddr_in*, void*) {}

struct KeepAliveAccess : CUDTServer {
  using CUDTServer::StopSendActive;
};

class SessionKeepAliveTest : public ConnectToPeerUDPTest, public ::testing::WithParamInterface<bool> {};

// Both sides probe every 1800 ms and end a session whose peer has been silent for more than 20 s,
// on the server's keep-alive thread: the responder's session was set up on its main
// connection's receiving thread, which dispatches no timers.
TEST_P(SessionKeepAliveTest, SessionSilentFor20sEnds) {
  const bool requesterFalls = GetParam();
  Join(a, "a");
  Join(b, "b");
  ASSERT_GT(a.ConnectToPeerUDP(CString("b"), work), 0);
  ASSERT_TRUE(b.WaitForSession());
  SessionWork* other = b.Session(0);
  ASSERT_TRUE(other->connected.Wait());
  // Each side has heard from the other.
  CNDKMessage hello(4242), back(4343);
  ASSERT_GT(work.SendToPeer(hello), 0);
  ASSERT_TRUE(other->messages.Wait());
  ASSERT_GT(other->SendToPeer(back), 0);
  ASSERT_TRUE(work.messages.Wait());

  SessionWork& fallen = requesterFalls ? work : *other;
  SessionWork& live = requesterFalls ? *other : work;
  CUDPSocket* quiet = fallen.m_pUDPSocket;
  ASSERT_NE(quiet, nullptr);
  KeepAliveAccess::StopSendActive(quiet);
  quiet->SetReceiver(&Deaf, nullptr);
  ASSERT_NE(live.m_pUDPSocket, nullptr);
  const DWORD heard = live.m_pUDPSocket->m_dwLastReceived.load();
  ASSERT_NE(heard, 0u);

  // The driven clock goes on from the last time the live side heard anything.
  base::ScopedTestClock clock(heard);
  for (int k = 0; k < 11; ++k) base::TestClock::Advance(1800);  // 19800 ms of silence
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(live.disconnected.Count(), 0);
  EXPECT_TRUE(live.GetIsConnect());
  base::TestClock::Advance(1800);  // 21600 ms: the next probe ends it
  EXPECT_TRUE(live.disconnected.Wait());
  EXPECT_EQ(live.disconnectCtx.load(), nullptr);
  EXPECT_EQ(live.m_pUDPSocket, nullptr);
  EXPECT_EQ(fallen.disconnected.Count(), 0);
}

INSTANTIATE_TEST_SUITE_P(EitherSide, SessionKeepAliveTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "RequesterFalls" : "ResponderFalls");
                         });

// A stop ends the set-up of each side at once: the requester's call returns 0, the responder's
// receiving thread is freed, and no thread of either server is left. On the driven clock the
// set-up's waits never run out by themselves.
TEST_F(ConnectToPeerUDPTest, StopEndsTheSetUpOfEachSide) {
  central.hiddenRegistrants = 2;
  central.shapes["a"].noLocalAddresses = true;
  central.shapes["b"].noLocalAddresses = true;
  Join(a, "a");
  Join(b, "b");
  base::ScopedTestClock clock(GetTickCount64());
  std::atomic<int> result{-1};
  std::thread requester([&] { result = a.ConnectToPeerUDP(CString("b"), work); });
  ASSERT_TRUE(b.WaitForSession());  // the responder's set-up has begun, the requester waits
  a.StopServer();
  requester.join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_EQ(work.m_pUDPSocket, nullptr);
  EXPECT_EQ(a.GetOwnThreadCount(), 0);
  b.StopServer();
  EXPECT_EQ(b.GetOwnThreadCount(), 0);
  EXPECT_EQ(b.Session(0)->m_pUDPSocket, nullptr);
  // A set-up asked for after the stop is not begun.
  EXPECT_EQ(a.ConnectToPeerUDP(CString("b"), work), 0);
}

// ---- the set-up socket's control packets ----

struct SetupServer : CUDTServer {
  using CUDTServer::OnUDPReceive;
  using CUDTServer::OnUDPReceiveWork;
};

std::string Control(int type, unsigned int ip, int port, bool answer = false) {
  std::string p(12, '\0');
  p[0] = (char)type;
  p[1] = answer ? 1 : 0;
  for (int i = 0; i < 4; ++i) p[4 + i] = (char)((ip >> (8 * i)) & 0xFF);
  p[8] = (char)(port & 0xFF);
  p[9] = (char)((port >> 8) & 0xFF);
  return p;
}

class SetupSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s.SetReceiver(&SetupServer::OnUDPReceive, &s);
    port = s.Create(0, SOCK_DGRAM);
    ASSERT_NE(port, 0);
  }
  int State() {
    CSingleLock lock(&s.m_csCallback, TRUE);
    return s.m_nPunchState;
  }
  bool WaitState(int want) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(udttest::kWaitMs);
    while (State() != want) {
      if (std::chrono::steady_clock::now() > end) return false;
      s.WaitPunchEvent(50);
    }
    return true;
  }
  CUDPSocket s;
  int port = 0;
  RawPeer peer;
};

TEST_F(SetupSocketTest, EachControlTypeAsTheSetUpExpects) {
  // Short packets are ignored; a type 2 gives the public address.
  peer.SendTo(std::string("\x02\0\0\0\x01\0\0\x7f\x34\x12", 10), port);
  peer.SendTo(Control(2, 0x7F000001, 0x1234), port);
  ASSERT_TRUE(WaitState(2));
  EXPECT_EQ(s.m_nPublicIP, 0x7F000001u);
  EXPECT_EQ(s.m_nPublicPort, 0x1234);
  // A punch is answered twice with the own public address, marked as an answer, and its source
  // is kept.
  peer.SendTo(Control(4, 0x01020304, 99), port);
  ASSERT_TRUE(WaitState(4));
  EXPECT_EQ(s.m_nPeerSeenPort, peer.Port());
  EXPECT_EQ(s.m_nPeerSeenIP, 0x7F000001u);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(peer.Receive(), Control(4, 0x7F000001, 0x1234, true)) << i;
  // A relay check is echoed once, marked; an echo is not echoed again.
  peer.SendTo(Control(10, 0, 0), port);
  EXPECT_EQ(peer.Receive(), Control(10, 0, 0, true));
  EXPECT_EQ(State(), 10);
  // A confirmation is answered with 12 and changes nothing.
  peer.SendTo(Control(11, 0, 0), port);
  EXPECT_EQ(peer.Receive(), Control(12, 0, 0));
  EXPECT_EQ(State(), 10);
  // The relay switched (9), then the hole confirmed (12): a late punch no longer counts.
  peer.SendTo(Control(9, 0, 0), port);
  ASSERT_TRUE(WaitState(9));
  peer.SendTo(Control(12, 0, 0), port);
  ASSERT_TRUE(WaitState(12));
  RawPeer other;
  other.SendTo(Control(4, 1, 1), port);
  other.SendTo(Control(11, 0, 0), port);
  EXPECT_EQ(other.Receive(), Control(12, 0, 0));  // handled in order: the punch went before
  EXPECT_EQ(State(), 12);
  EXPECT_EQ(s.m_nPeerSeenPort, peer.Port());
}

TEST_F(SetupSocketTest, AnswersAreNeverAnswered) {
  peer.SendTo(Control(4, 5, 6, true), port);
  ASSERT_TRUE(WaitState(4));
  peer.SendTo(Control(10, 0, 0, true), port);
  ASSERT_TRUE(WaitState(10));
  peer.SendTo(Control(11, 0, 0), port);  // the first thing that comes back is its answer
  EXPECT_EQ(peer.Receive(), Control(12, 0, 0));
}

// After the set-up, a late confirmation of the hole is still answered, so the peer keeps it.
TEST(SessionSocket, LateConfirmationIsAnswered) {
  RecordingWork work;
  RawPeer peer;
  CUDPSocket* s = udttest::OpenSession(&SetupServer::OnUDPReceiveWork, work, peer);
  peer.SendTo(Control(11, 0, 0), s->m_nLocalPort);
  EXPECT_EQ(peer.Receive(), Control(12, 0, 0));
  peer.SendTo(Control(10, 0, 0), s->m_nLocalPort);  // a relay check is not echoed in a session
  peer.SendTo(Control(11, 0, 0), s->m_nLocalPort);
  EXPECT_EQ(peer.Receive(), Control(12, 0, 0));
  work.Disconnect();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(peer.Receive(), "i");
}

// A relayed session between user A (this process) and user B (another process): what a
// stranger on another address sends to A's session socket or to the relay port never reaches
// A's session, and a stranger cannot register at the relay in B's place.
TEST_F(ConnectToPeerUDPTest, StrangersDatagramsDoNotReachARelayedSession) {
  central.hiddenRegistrants = 2;
  central.shapes["a"].noLocalAddresses = true;
  central.shapes["b"].noLocalAddresses = true;
  udttest::PeerProcess peer(
      {CONDUIT_PEER, "client", "127.0.0.1", std::to_string(central.GetServerPort()), "b"});
  ASSERT_EQ(peer.Line("LOGIN "), "1");
  Join(a, "a");
  ASSERT_EQ(a.ConnectToPeerUDP(CString("b"), work), 50);
  CNDKMessage hello(4242);
  ASSERT_GT(work.SendToPeer(hello), 0);
  ASSERT_TRUE(work.messages.Wait(1));
  ASSERT_EQ(work.lastId.load(), 4343);
  int session = 0, relayPort = 0;
  {
    CSingleLock carrier(&work.m_csCarrier, TRUE);
    ASSERT_NE(work.m_pUDPSocket, nullptr);
    session = work.m_pUDPSocket->m_nLocalPort;
    relayPort = work.m_pUDPSocket->m_nRelayPort;
  }
  ASSERT_NE(relayPort, 0);
  RawPeer stranger("127.0.0.55");
  for (int port : {session, relayPort}) {
    stranger.SendTo(Control(1, 0, 0), port);
    stranger.SendTo(std::string("d") + std::string("\x0F\x27\0\0", 4), port);  // message 9999
    stranger.SendTo("k\x09", port);
    stranger.SendTo("i", port);
  }
  ASSERT_GT(work.SendToPeer(hello), 0);
  ASSERT_TRUE(work.messages.Wait(2));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // what else was on its way
  EXPECT_EQ(work.messages.Count(), 2);
  EXPECT_EQ(work.lastId.load(), 4343);
  EXPECT_EQ(work.disconnected.Count(), 0);
  EXPECT_TRUE(work.GetIsConnect());
}

}  // namespace
