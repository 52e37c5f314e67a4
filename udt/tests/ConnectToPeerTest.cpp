#include "UdtTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

using udttest::Flag;
using udttest::RawPeer;
using udttest::TestServer;

namespace {

// A session that records how it was made and what it received.
class RecordingWork : public CUDTWork {
 public:
  void OnConnected(int status) override {
    connectedAs = status;
    connected.Set();
  }
  int OnNDKMessage(CNDKMessage& msg, CClientContext*) override {
    if (msg.GetId() == UDT_MSG_FORWARD_BIND_OK) return 1;
    lastId = msg.GetId();
    messages.Set();
    return 1;
  }
  void OnDisconnect(CClientContext*) override { disconnected.Set(); }
  std::atomic<int> connectedAs{0};
  std::atomic<long> lastId{0};
  Flag connected, messages, disconnected;
};

// How the central server presents a user to the others: the network type it reports and, to
// make a path fail on loopback, ports that lead into a socket that never answers.
struct Shape {
  int netType = 0;  // 0: as measured
  int nameServerPort = 0;
  int udtPort = 0;
};

class ShapingServer : public TestServer {
 public:
  int OnLogin(CString user, CString password, CClientContext* ctx, CString* error) override {
    int r = CUDTServer::OnLogin(user, password, ctx, error);
    std::lock_guard<std::mutex> lock(m_lock);
    users[user.GetString()] = ctx->m_nKey;
    auto it = shapes.find(user.GetString());
    if (it != shapes.end()) {
      if (it->second.netType) ctx->m_addrInfo.m_nNetType = it->second.netType;
      if (it->second.nameServerPort) ctx->m_addrInfo.m_nNameServerPort = it->second.nameServerPort;
      if (it->second.udtPort) ctx->m_addrInfo.m_nUDTServerPort = it->second.udtPort;
    }
    return r;
  }
  int GetSocketIDByUID(CString uid) override {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = users.find(uid.GetString());
    return it == users.end() ? 0 : it->second;
  }
  std::map<std::string, Shape> shapes;
  std::map<std::string, int> users;
};

// A user's program: its own server, which hands every peer that asks a new recording work.
class PeerProgram : public TestServer {
 public:
  PeerProgram() {
    onRequestWork = [this](NetUserInfo&, int) {
      std::lock_guard<std::mutex> lock(worksLock);
      works.push_back(std::make_unique<RecordingWork>());
      return works.back().get();
    };
  }
  ~PeerProgram() override { StopServer(); }
  RecordingWork* Work(size_t i) {
    std::lock_guard<std::mutex> lock(worksLock);
    return i < works.size() ? works[i].get() : nullptr;
  }
  bool WaitForWork() {
    return WaitUntil([&] {
      std::lock_guard<std::mutex> lock(worksLock);
      return !works.empty();
    });
  }
  std::mutex worksLock;
  std::vector<std::unique_ptr<RecordingWork>> works;
};

class ConnectToPeerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(central.StartServer(0, 0)); }
  void Join(PeerProgram& p, const char* uid) {
    ASSERT_TRUE(p.StartServer(0, 0));
    ASSERT_TRUE(p.ConnectToServer("127.0.0.1", central.GetServerPort()));
    CString info;
    ASSERT_TRUE(p.DoLogin(uid, "", &info)) << info.GetString();
  }
  // A asks for a session with B; returns A's result, checks B's side and the traffic both ways.
  int Run(int expectB) {
    Join(a, "a");
    Join(b, "b");
    NetAddrInfo peer;
    EXPECT_TRUE(a.GetNetAddrInfoByUID("b", peer));
    int r = a.ConnectToPeer(peer, work);
    if (r == 0) return r;
    EXPECT_TRUE(b.WaitForWork());
    RecordingWork* other = b.Work(0);
    if (!other) return r;
    EXPECT_TRUE(other->connected.Wait());
    EXPECT_EQ(other->connectedAs.load(), expectB);
    CNDKMessage hello(4242);
    EXPECT_GT(work.SendToPeer(hello), 0) << work.m_strLastError.GetString();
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
