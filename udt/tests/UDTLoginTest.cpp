/*
 * Runs client programs against a central server on loopback, through login, address records,
 * connection counts and relay ports. A client call sends a request and blocks; the server fills a
 * reply in OnGetInfo, and the reply ends the wait. CentralServer overrides single steps of that
 * path so that a test can refuse, delay or empty an answer. Raw clients write their frames by hand
 * where the exact bytes matter. Connections are numbered in the order they are made, so
 * KeyOfConnect(0) belongs to the first one and the order of AddClient calls matters.
 */
#include "UdtTestSupport.h"

#include <base/Clock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <thread>

using udttest::Flag;
using udttest::Frame;
using udttest::RawUdtClient;
using udttest::TestServer;
using udttest::U16;
using udttest::U32;

namespace {

// The central server of these tests: it knows its users by id, can refuse a login, hold back a
// reply, or leave the own-address reply empty.
class CentralServer : public TestServer {
 public:
  // A refusal returns before the base class runs and before the user is recorded, so a refused
  // user cannot be found by id.
  int OnLogin(CString user, CString password, CClientContext* ctx, CString* error) override {
    if (password == "wrong") {
      *error = "密码错误";
      return 0;
    }
    int r = CUDTServer::OnLogin(user, password, ctx, error);
    std::lock_guard<std::mutex> lock(m_lock);
    // A second login under the same id replaces the key, so lookups lead to the latest connection.
    users[user.GetString()] = ctx->m_nKey;
    return r;
  }
  int GetSocketIDByUID(CString uid) override {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = users.find(uid.GetString());
    // 0 stands for an unknown user.
    return it == users.end() ? 0 : it->second;
  }
  int OnGetInfo(CNDKMessage& request, CNDKMessage& reply, CClientContext* ctx) override {
    if (request.GetId() == 81000 && holdCount) {
      // Tells the test that the request has arrived, then keeps this server thread here until the
      // test sets release.
      held.Set();
      release.Wait();
    }
    // Without elements the request asks for the requester's own record. Only that form is cut off,
    // so lookups of other users still work.
    if (request.GetId() == 81200 && emptySelf && request.GetNbElements() == 0) return 0;
    return CUDTServer::OnGetInfo(request, reply, ctx);
  }
  using CUDTServer::FindUDPTurningSocket;
  std::map<std::string, int> users;
  // Atomic because the test thread changes them while server threads read them.
  std::atomic<bool> holdCount{false}, emptySelf{false};
  Flag held, release;
};

class Client : public TestServer {
 public:
  // Gives the connection even before login, whereas GetMainContext stays null until the login has
  // succeeded.
  CClientContext* Main() { return m_pMainContext; }
};

class LoginTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.StartServer(0, 0)); }
  Client& AddClient() { return udttest::AddClientTo(server, clients); }
  // Members are destroyed in reverse order, so the clients go first, while the server they talk to
  // still exists.
  CentralServer server;
  std::vector<std::unique_ptr<Client>> clients;
};

TEST_F(LoginTest, LoginTexts) {
  Client loose;
  CString info;
  EXPECT_FALSE(loose.DoLogin("doctor", "x", &info));
  EXPECT_EQ(info, "没有连接到服务器");
  EXPECT_EQ(loose.GetLastErrorDesc(), "没有连接到服务器");

  Client& c = AddClient();
  EXPECT_FALSE(c.DoLogin("doctor", "wrong", &info));
  EXPECT_EQ(info, "密码错误");
  EXPECT_EQ(c.GetLastErrorDesc(), "密码错误");
  EXPECT_FALSE(c.GetIsLogin());
  // A refused login leaves the connection open, as the second attempt below uses it again, but it
  // is not handed out as the main one.
  EXPECT_EQ(c.GetMainContext(), nullptr);

  ASSERT_TRUE(c.DoLogin("doctor", "right", &info));
  const NetAddrInfo& self = c.Main()->m_addrInfo;
  CString expected;
  // The ports are not known beforehand, so the expected text is built from the record the login
  // stored. The line break at its end is part of the text.
  expected.Format("doctor登陆成功,AddrAtServer[127.0.0.1:%d] AddrAtLocal[127.0.0.1:%d]\n", self.m_nServerPort,
                  self.m_nLocalPort);
  EXPECT_EQ(info, expected);
  // Nothing translates addresses on loopback, so the port the server sees is the client's own.
  EXPECT_EQ(self.m_nServerPort, self.m_nLocalPort);
  EXPECT_TRUE(c.GetIsLogin());
  EXPECT_EQ(c.GetMainContext(), c.Main());
  EXPECT_EQ(c.Main()->m_user.m_strUserId, "doctor");
  EXPECT_EQ(c.Main()->m_user.m_nSocket, server.KeyOfConnect(0));
}

TEST_F(LoginTest, MainConnectionUpWithoutLoginAndClosedOnRequest) {
  Client loose;
  EXPECT_FALSE(loose.IsConnectedToServer());
  loose.DisconnectFromServer();  // nothing to close
  Client& c = AddClient();
  EXPECT_TRUE(c.IsConnectedToServer()) << "connected, not logged on";
  EXPECT_EQ(c.GetMainContext(), nullptr);
  // Taken before the close, so the wait below looks for one more disconnect than there was,
  // whatever came earlier.
  const size_t gone = server.disconnects.size();
  c.DisconnectFromServer();
  ASSERT_TRUE(server.WaitUntil([&] { return server.disconnects.size() > gone; }));
  // The client is told after the connection has left its place as the main one.
  ASSERT_TRUE(c.WaitUntil([&] { return !c.disconnects.empty(); }));
  EXPECT_FALSE(c.IsConnectedToServer());
  // A new connection can be made afterwards.
  ASSERT_TRUE(c.ConnectToServer("127.0.0.1", server.GetServerPort())) << c.GetLastErrorDesc().GetString();
  EXPECT_TRUE(c.IsConnectedToServer());
}

TEST_F(LoginTest, AcceptedLoginWhoseOwnRecordFailsIsAFailure) {
  Client& c = AddClient();
  server.emptySelf = true;
  CString info;
  // DoLogin takes two steps, the login and then the fetch of the own record. The server accepts
  // the first, but the empty second reply makes the whole call fail.
  EXPECT_FALSE(c.DoLogin("nurse", "", &info));
  EXPECT_EQ(info, "获取信息失败");
  EXPECT_EQ(c.GetLastErrorDesc(), "获取信息失败");
}

TEST_F(LoginTest, AddressRecordsByUserIdAndByHandle) {
  Client& a = AddClient();
  Client& b = AddClient();
  // The order of connecting gives alice key 0, bob key 1 and this one key 2 in the lookups by
  // handle below.
  Client& stranger = AddClient();  // connected, never logged on
  ASSERT_TRUE(a.DoLogin("alice", "", nullptr));
  ASSERT_TRUE(b.DoLogin("bob", "", nullptr));
  NetAddrInfo info;
  EXPECT_FALSE(b.GetNetAddrInfoByUID("", info));
  EXPECT_FALSE(b.GetNetAddrInfoByUID("nobody", info));
  ASSERT_TRUE(b.GetNetAddrInfoByUID("alice", info));
  EXPECT_EQ(info.m_user.m_strUserId, "alice");
  EXPECT_EQ(info.m_strServerIP, "127.0.0.1");
  EXPECT_EQ(info.m_nUDTServerPort, a.GetServerPort());
  EXPECT_EQ(info.m_nNameServerPort, a.GetMyNamServerPort());
  EXPECT_EQ(info.m_nNetType, 1);
  NetAddrInfo byHandle;
  ASSERT_TRUE(b.GetNetAddrInfoByPointer(server.KeyOfConnect(0), byHandle));
  EXPECT_EQ(byHandle.m_user.m_strUserId, "alice");
  EXPECT_FALSE(b.GetNetAddrInfoByPointer(0x7FFF0003, byHandle));
  // The key belongs to a live connection, but without a login there is no record to give.
  EXPECT_FALSE(b.GetNetAddrInfoByPointer(server.KeyOfConnect(2), byHandle));  // not logged on
  // Connections are counted, not logins, so the stranger is included.
  EXPECT_EQ(b.GetConnectionCount(), 3);
  (void)stranger;
}

// The address-translation type: the server must see the reported local port and address.
TEST_F(LoginTest, AddressTypeFollowsThePortSeen) {
  // Type 1 needs both the port and the address to match what the server sees; a difference in
  // either one gives 2.
  struct Case {
    const char* name;
    bool samePort;
    const char* address;
    int type;
  } cases[] = {
      {"own address and port", true, "127.0.0.1", 1},
      {"own address, other port", false, "127.0.0.1", 2},
      {"another address", true, "192.0.2.1", 2},
  };
  for (const Case& c : cases) {
    RawUdtClient raw;
    // Also the index of the connection about to be made: with 0 connects so far, KeyOfConnect(0)
    // is the new one.
    const size_t before = server.Connects();
    ASSERT_TRUE(raw.Connect(server.GetServerPort()));
    ASSERT_TRUE(server.WaitUntil([&] { return server.connects.size() > before; }));
    CClientContext* ctx = server.FindClient(server.KeyOfConnect(before));
    ASSERT_NE(ctx, nullptr);
    const int seen = ctx->m_addrInfo.m_nServerPort;
    CNDKMessage request(80900);
    request.Add(7000);
    request.Add(7001);
    // One above the port the server saw is enough to look like a translated port.
    request.Add(c.samePort ? seen : seen + 1);
    request.Add(1);
    request.Add(CString(c.address));
    char body[512];
    int index = 0;
    unsigned int partial = 0;
    int n = request.DataToBuffer(body, index, partial, sizeof(body));
    ASSERT_TRUE(raw.Send(Frame(U16(1500) + U32(80900) + std::string(body, (size_t)n))));
    std::string len = raw.Receive(4);
    ASSERT_EQ(len.size(), 4u) << c.name;
    // The length comes low byte first. The reply is short, so the two upper bytes can be left out.
    unsigned int size = (unsigned char)len[0] | (unsigned char)len[1] << 8;
    std::string frame = raw.Receive((int)size);
    ASSERT_EQ(frame.substr(0, 6), U16(1510) + U32(80900)) << c.name;
    CNDKMessage reply;
    // Skips the 6 bytes of type and id, so that only the elements are parsed.
    reply.BufferToData(frame.data() + 6, (int)frame.size() - 6, 0);
    ASSERT_EQ(reply.GetNbElements(), 4) << c.name;
    int port = 0, type = 0, ns = 0;
    CString ip;
    reply.GetAt(0, port);
    reply.GetAt(1, ip);
    reply.GetAt(2, type);
    reply.GetAt(3, ns);
    EXPECT_EQ(port, seen) << c.name;
    EXPECT_EQ(ip, "127.0.0.1") << c.name;
    EXPECT_EQ(type, c.type) << c.name;
    EXPECT_EQ(ns, server.GetMyNamServerPort()) << c.name;
    EXPECT_EQ(ctx->m_addrInfo.m_nUDTServerPort, 7000) << c.name;
  }
}

// A reply that comes after the requester gave up (5000 ms on the driven clock) closes the
// connection it arrives on.
TEST_F(LoginTest, LateReplyClosesTheConnection) {
  Client& c = AddClient();
  server.holdCount = true;
  // Set before the request starts, so the requester's waiting time runs on the driven clock from
  // its beginning.
  base::ScopedTestClock clock(100000);
  // -2 is no result of the call, so the -1 checked below must have come from it.
  std::atomic<int> count{-2};
  Flag done;
  std::thread requester([&] {
    count = c.GetConnectionCount();
    done.Set();
  });
  ASSERT_TRUE(server.held.Wait());
  // The requester may not be waiting yet: move the clock until it gives up.
  for (int i = 0; i < 200 && !done.Wait(1, 50); ++i) base::TestClock::Advance(1000);
  // The requester must have returned before the reply is released, or the reply would not be late.
  requester.join();
  EXPECT_EQ(count.load(), -1);
  // Cleared before the release, so that no later count request is held back too.
  server.holdCount = false;
  server.release.Set();
  EXPECT_TRUE(c.WaitUntil([&] { return c.disconnects.size() == 1; }));
  EXPECT_EQ(c.Main(), nullptr);
  EXPECT_EQ(c.GetConnectionCount(), -1);
}

TEST_F(LoginTest, RelayPortsAreForLoggedOnUsersLimitedAndGoWithTheirConnection) {
  Client& c = AddClient();
  // Starts at -1 so that the 0 checked below shows that a failed call sets the port.
  int port = -1;
  EXPECT_FALSE(c.GetCreateUDPTurningPort(port)) << "not logged on";
  EXPECT_EQ(port, 0);
  ASSERT_TRUE(c.DoLogin("doctor", "right", nullptr));
  ASSERT_TRUE(c.GetCreateUDPTurningPort(port));
  EXPECT_NE(server.FindUDPTurningSocket(port), nullptr);
  EXPECT_TRUE(c.GetDestroyUDPTurningPort(port));
  EXPECT_EQ(server.FindUDPTurningSocket(port), nullptr);
  // Port 0 stands for no relay, and giving it back counts as a success.
  EXPECT_TRUE(c.GetDestroyUDPTurningPort(0));
  // A user asking again and again, over two connections, gets a few ports in all, then none.
  Client& again = AddClient();
  // The same user on a second connection, which shows that the limit goes by user and not by
  // connection.
  ASSERT_TRUE(again.DoLogin("doctor", "right", nullptr));
  std::vector<int> ports;
  for (int i = 0; i < 20; ++i) {
    Client& asker = i % 2 ? again : c;
    if (asker.GetCreateUDPTurningPort(port)) ports.push_back(port);
  }
  // The two connections take turns, so the 8 ports are split 4 and 4. The other 12 requests fail,
  // and the last failure leaves port at 0.
  EXPECT_EQ(ports.size(), 8u);
  EXPECT_EQ(port, 0);
  Client& other = AddClient();
  ASSERT_TRUE(other.DoLogin("nurse", "right", nullptr));
  int others = 0;
  EXPECT_TRUE(other.GetCreateUDPTurningPort(others)) << "another user is not held back";
  // A connection that closes gives back what it asked for, and only that.
  c.DisconnectFromServer();
  ASSERT_TRUE(c.WaitUntil([&] { return !c.disconnects.empty(); }));
  // Counts how many of the 8 ports still have a relay on the server. Once c has closed, only the 4
  // that the other connection asked for may be left.
  auto held = [&] {
    int n = 0;
    for (int p : ports) n += server.FindUDPTurningSocket(p) != nullptr;
    return n;
  };
  // The relays may go a little after the client is told of its close, so the count is polled up to
  // a deadline.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(udttest::kWaitMs);
  while (held() != 4 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(held(), 4);
  EXPECT_NE(server.FindUDPTurningSocket(others), nullptr);
  CNDKMessage m(1);
  EXPECT_GT(again.SendMsgToServer(&m), 0);  // still served
  EXPECT_TRUE(server.WaitUntil([&] { return server.messages.size() == 1; }));
}

// Many login requests from several connections at once: each is answered, and another user
// is served meanwhile.
TEST_F(LoginTest, LoginFloodLeavesOthersServed) {
  std::vector<std::unique_ptr<RawUdtClient>> flood;
  CNDKMessage login(81100);
  login.Add(CString("x"));
  // This password makes OnLogin refuse, so the flood asks for 800 logins and gets none.
  login.Add(CString("wrong"));
  char body[128];
  int index = 0;
  unsigned int partial = 0;
  int n = login.DataToBuffer(body, index, partial, sizeof(body));
  std::string frame = Frame(U16(1500) + U32(81100) + std::string(body, (size_t)n));
  std::string burst;
  for (int i = 0; i < 200; ++i) burst += frame;
  for (int i = 0; i < 4; ++i) {
    flood.push_back(std::make_unique<RawUdtClient>());
    const size_t before = server.Connects();
    ASSERT_TRUE(flood.back()->Connect(server.GetServerPort()));
    ASSERT_TRUE(server.WaitUntil([&] { return server.connects.size() > before; }));
    // All 200 requests leave in one piece, so the server has a backlog for each of the four
    // connections.
    ASSERT_TRUE(flood.back()->Send(burst));
  }
  Client& c = AddClient();
  CString info;
  EXPECT_TRUE(c.DoLogin("calm", "", &info)) << info.GetString();
  // Every flooded request got its refusal.
  std::string replies = flood[0]->Receive((int)(200 * (4 + 6 + 5 + 7 + 8)));
  EXPECT_EQ(replies.size(), 200u * (4 + 6 + 5 + 7 + 8));
}

TEST_F(LoginTest, UnknownRequestsAndCommands) {
  Client& c = AddClient();
  RawUdtClient raw;
  const size_t before = server.Connects();
  ASSERT_TRUE(raw.Connect(server.GetServerPort()));
  ASSERT_TRUE(server.WaitUntil([&] { return server.connects.size() > before; }));
  ASSERT_TRUE(raw.Send(Frame(U16(1000) + U32(99999))));  // unknown command: ignored
  ASSERT_TRUE(raw.Send(Frame(U16(1500) + U32(99998))));  // unknown request: empty reply
  // The first bytes to come back belong to 99998, which also shows that the unknown command before
  // it got no answer.
  EXPECT_EQ(raw.Receive(10), Frame(U16(1510) + U32(99998)));
  ASSERT_TRUE(raw.Send(Frame(U16(1500) + U32(81300))));  // introduction without elements: refused
  // As long as a login refusal: an int and a text of 8 bytes.
  std::string refusal = raw.Receive(4 + 6 + 5 + 7 + 8);
  EXPECT_EQ(refusal.substr(4, 6), U16(1510) + U32(81300));
  EXPECT_TRUE(server.WaitUntil([&] { return server.disconnects.size() == 1; }));
  // Only the raw connection was closed; the client beside it is still connected and served.
  EXPECT_EQ(c.GetConnectionCount(), 1);
}

}  // namespace
