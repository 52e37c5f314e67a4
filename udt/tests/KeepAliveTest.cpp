#include "UdtTestSupport.h"

#include <base/Clock.h>
#include <ui/MessageLoop.h>

#include <gtest/gtest.h>

using udttest::Flag;
using udttest::RawPeer;
using udttest::TestServer;

namespace {

class KeepAliveServer : public TestServer {
 public:
  using CUDTServer::OnUDPReceiveWork;
  using CUDTServer::StartSendActive;
  CClientContext* Main() { return m_pMainContext; }
};

// Counts the keep-alive commands that reach the central server.
class CountingServer : public TestServer {
 public:
  int OnCmd(CNDKMessage& msg, CClientContext* ctx) override {
    if (msg.GetId() == UDT_CMD_KEEPALIVE) alive.Set();
    return CUDTServer::OnCmd(msg, ctx);
  }
  Flag alive;
};

class SessionWork : public CUDTWork {
 public:
  void OnDisconnect(CClientContext* ctx) override {
    (void)ctx;
    ended.Set();
  }
  int OnMessage(char*, int, CClientContext*) override {
    raw.Set();
    return 1;
  }
  Flag ended, raw;
};

// Moves the driven clock and lets this thread's timers fire.
void Tick(ULONGLONG ms) {
  base::TestClock::Advance(ms);
  ui::PumpPendingMessages();
}

TEST(KeepAlive, ConnectionGetsACommandEvery1800Ms) {
  base::ScopedTestClock clock(1000);
  CountingServer central;
  ASSERT_TRUE(central.StartServer(0, 0));
  KeepAliveServer client;
  ASSERT_TRUE(client.StartServer(0, 0));
  ASSERT_TRUE(client.ConnectToServer("127.0.0.1", central.GetServerPort()));
  client.StartSendActive(client.Main());
  Tick(1799);
  Tick(0);
  for (int i = 1; i <= 3; ++i) {
    Tick(1);
    EXPECT_TRUE(central.alive.Wait(i)) << i;
    Tick(1799);
  }
  EXPECT_EQ(central.alive.Count(), 3);
  EXPECT_NE(client.Main()->m_nKeepAliveTimer, 0);
  client.StopServer();  // the removal kills the timer
  Tick(3600);
  EXPECT_EQ(central.alive.Count(), 3);
}

// A UDP session probes every 1800 ms and ends at the first tick after 20 s of silence.
TEST(KeepAlive, SilentUdpSessionEndsAtTheNextTick) {
  base::ScopedTestClock clock(1000);
  KeepAliveServer server;
  RawPeer peer;
  SessionWork work;
  CUDPSocket* s = udttest::OpenSession(&KeepAliveServer::OnUDPReceiveWork, work, peer);
  server.StartSendActive(s);
  Tick(1800);
  EXPECT_EQ(peer.Receive(), "j");
  // The peer answers once: the silence is counted from here.
  peer.SendTo("l", s->m_nLocalPort);
  peer.SendTo("gsync", s->m_nLocalPort);
  ASSERT_TRUE(work.raw.Wait());
  ASSERT_EQ(s->m_dwLastReceived.load(), GetTickCount());
  for (int k = 1; k <= 11; ++k) {  // 19800 ms of silence: still alive
    Tick(1800);
    EXPECT_EQ(peer.Receive(), "j") << k;
  }
  EXPECT_TRUE(work.GetIsConnect());
  EXPECT_EQ(work.ended.Count(), 0);
  Tick(1800);  // 21600 ms: the rule holds at this probe
  EXPECT_EQ(peer.Receive(), "j");
  EXPECT_TRUE(work.ended.Wait());
  EXPECT_EQ(work.m_pUDPSocket, nullptr);
  Tick(1800);  // the timer is gone with the session
  RawPeer marker;
  marker.SendTo("m", peer.Port());
  EXPECT_EQ(peer.Receive(), "m");
}

}  // namespace
