#include "PeerTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

using udttest::Flag;
using udttest::PeerProgram;
using udttest::RawPeer;
using udttest::RecordingWork;
using udttest::Shape;
using udttest::ShapingServer;
using udttest::TestServer;

namespace {

class ConnectToPeerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(central.StartServer(0, 0)); }
  void Join(PeerProgram& p, const char* uid) { udttest::JoinAs(central, p, uid); }
  // A asks for a session with B; returns A's result, checks B's side and the traffic both ways.
  int Run(int expectB) {
    Join(a, "a");
    Join(b, "b");
    NetAddrInfo peer;
    EXPECT_TRUE(a.GetNetAddrInfoByUID("b", peer));
    int r = a.ConnectToPeer(peer, work);
    if (r == 0) return r;
    // The session carries data as soon as it is reported made, whatever the peer still does.
    CNDKMessage hello(4242);
    EXPECT_GT(work.SendToPeer(hello), 0) << work.m_strLastError.GetString();
    EXPECT_TRUE(b.WaitForWork());
    RecordingWork* other = b.Work(0);
    if (!other) return r;
    EXPECT_TRUE(other->connected.Wait());
    EXPECT_EQ(other->connectedAs.load(), expectB);
    EXPECT_TRUE(other->messages.Wait());
    EXPECT_EQ(other->lastId.load(), 4242);
    CNDKMessage back(4343);
    EXPECT_GT(other->SendToPeer(back), 0);
    EXPECT_TRUE(work.messages.Wait());
    EXPECT_EQ(work.lastId.load(), 4343);
    return r;
  }

  ShapingServer central;
  PeerProgram a, b;
  RawPeer blackHole;  // a UDP port on loopback that never answers
  RecordingWork work;
};

TEST_F(ConnectToPeerTest, DirectWhenThePeerIsReachable) {
  central.shapes["b"].netType = 1;
  EXPECT_EQ(Run(10), 10);
}

TEST_F(ConnectToPeerTest, ReverseWhenOnlyTheRequesterIsReachable) {
  central.shapes["a"].netType = 1;
  central.shapes["b"].netType = 2;
  EXPECT_EQ(Run(20), 20);
}

TEST_F(ConnectToPeerTest, LocalNetworkWhenThePeersNameServerAnswers) {
  central.shapes["a"].netType = 2;
  central.shapes["b"].netType = 2;
  EXPECT_EQ(Run(10), 31);
}

TEST_F(ConnectToPeerTest, PeerConnectsToTheRequestersLocalAddress) {
  central.shapes["a"].netType = 2;
  central.shapes["b"] = Shape{2, blackHole.Port(), 0};
  EXPECT_EQ(Run(30), 32);
}

TEST_F(ConnectToPeerTest, PunchedRendezvousWhenNeitherLocalProbeAnswers) {
  central.shapes["a"] = Shape{2, blackHole.Port(), 0};
  central.shapes["b"] = Shape{2, blackHole.Port(), 0};
  EXPECT_EQ(Run(40), 40);
}

TEST_F(ConnectToPeerTest, RelayWhenAReachablePeerCannotBeReached) {
  central.shapes["b"] = Shape{1, 0, blackHole.Port()};
  EXPECT_EQ(Run(50), 50);
}

TEST_F(ConnectToPeerTest, RefusingPeerEndsAtOnce) {
  central.shapes["b"].netType = 1;
  b.onRequestWork = [](NetUserInfo&, int) { return (CUDTWork*)nullptr; };
  Join(a, "a");
  Join(b, "b");
  NetAddrInfo peer;
  ASSERT_TRUE(a.GetNetAddrInfoByUID("b", peer));
  EXPECT_EQ(a.ConnectToPeer(peer, work), 0);
  EXPECT_EQ(a.GetLastErrorDesc(), "ConnetToPeer:用户拒绝连接");
}

// The peer answers the local probe but then has no work for the session: that is no connection,
// so the request must not end as if the peer had connected (32).
TEST_F(ConnectToPeerTest, AnsweredProbeWithoutASessionIsNotAConnection) {
  central.shapes["a"].netType = 2;
  central.shapes["b"] = Shape{2, blackHole.Port(), 0};
  b.onRequestWork = [](NetUserInfo&, int) { return (CUDTWork*)nullptr; };
  Join(a, "a");
  Join(b, "b");
  NetAddrInfo peer;
  ASSERT_TRUE(a.GetNetAddrInfoByUID("b", peer));
  EXPECT_EQ(a.ConnectToPeer(peer, work), 0);
  EXPECT_EQ(work.m_pUDTContext, nullptr);
}

TEST_F(ConnectToPeerTest, RelayToAnUnknownPeerFails) {
  central.shapes["b"] = Shape{1, 0, blackHole.Port()};
  Join(a, "a");
  Join(b, "b");
  NetAddrInfo peer;
  ASSERT_TRUE(a.GetNetAddrInfoByUID("b", peer));
  peer.m_user.m_nSocket = 0x7FFF0004;  // no such connection at the server
  EXPECT_EQ(a.ConnectToPeer(peer, work), 0);
  EXPECT_EQ(work.m_nConnectState, 10);  // refused by the server at once, not timed out
  EXPECT_EQ(a.GetLastErrorDesc(), "ConnectToPeer:");
}

// A status report of an earlier method that comes late (the peer's punching failed after this
// side had gone on to the relay) does not end the relay's wait; the relay's own answers do.
TEST(WorkStatus, LateReportOfAnEarlierMethodIsIgnored) {
  struct StatusServer : TestServer {
    using CUDTServer::EnterWaitingWork;
    using CUDTServer::LeaveWaitingWork;
  };
  StatusServer s;
  CClientContext ctx;  // the connection the report came on; nothing is sent on it
  RecordingWork work;
  auto report = [&](int status, bool text) {
    CNDKMessage m(UDT_CMD_WORK_STATUS);
    m.Add((unsigned long)work.GetRequestKey());
    m.Add(status);
    if (text)
      m.Add(CString("UDP Punching失败"));
    else
      m.Add(0x1234);
    s.OnCmd(m, &ctx);
  };
  auto woken = [&] { return WaitForSingleObject(work.m_evConnect.m_hObject, 0) == WAIT_OBJECT_0; };
  work.m_nConnectState = 7;
  s.EnterWaitingWork(&work);
  report(-1, true);
  EXPECT_EQ(work.m_nConnectState, 7);
  EXPECT_FALSE(woken());
  report(9, false);
  EXPECT_EQ(work.m_nConnectState, 9);
  EXPECT_EQ(work.m_nRelayTarget, 0x1234);
  EXPECT_TRUE(woken());
  // A UDP set-up ends on the peer's failure, and takes no relay status.
  work.m_nConnectState = 11;
  report(9, false);
  EXPECT_EQ(work.m_nConnectState, 11);
  report(-1, true);
  EXPECT_EQ(work.m_nConnectState, -1);
  EXPECT_EQ(work.m_strLastError, "UDP Punching失败");
  EXPECT_TRUE(woken());
  // The peer's failure to connect back (81325) ends only the wait for that connection.
  auto connectFailed = [&](const char* text) {
    CNDKMessage m(UDT_CMD_CONNECT_FAILED);
    m.Add(CString(text));
    m.Add((unsigned long)work.GetRequestKey());
    s.OnCmd(m, &ctx);
  };
  work.m_nConnectState = 7;
  connectFailed("连接失败");
  EXPECT_EQ(work.m_nConnectState, 7);
  EXPECT_EQ(work.m_strLastError, "UDP Punching失败");
  EXPECT_FALSE(woken());
  work.m_nConnectState = CUDTWork::kWaitingReverseConnect;
  report(-1, true);  // status reports do not answer the reverse connection
  EXPECT_EQ(work.m_nConnectState, CUDTWork::kWaitingReverseConnect);
  EXPECT_FALSE(woken());
  connectFailed("用户拒绝连接");
  EXPECT_EQ(work.m_strLastError, "用户拒绝连接");
  EXPECT_TRUE(woken());
  s.LeaveWaitingWork(&work);
}

TEST_F(ConnectToPeerTest, WithoutTheServerNothingIsTried) {
  NetAddrInfo peer;
  EXPECT_EQ(a.ConnectToPeer(peer, work), 0);
  ASSERT_TRUE(a.StartServer(0, 0));
  ASSERT_TRUE(a.ConnectToServer("127.0.0.1", central.GetServerPort()));
  EXPECT_TRUE(a.ConnectToServer("127.0.0.1", central.GetServerPort()));  // already: 1, nothing sent
  EXPECT_EQ(central.Connects(), 1u);
  EXPECT_EQ(a.ConnectToPeer(0x7FFF0005, work), 0);
}

}  // namespace
