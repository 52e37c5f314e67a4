// The receiving pool: a few threads that take turns over the connections, one frame per turn,
// instead of one thread per connection. Peers on 127.0.0.1 write frames of their own making.
#include "UdtTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <thread>

using udttest::Frame;
using udttest::RawUdtClient;
using udttest::TestServer;
using udttest::U16;
using udttest::U32;

namespace {

class PoolServer : public TestServer {
 public:
  using CUDTServer::CreateReceivingThread;
  using CUDTServer::m_nReceivingThreads;
};

class PoolClient : public TestServer {
 public:
  CClientContext* Main() { return m_pMainContext; }
};

// A message frame: id, then one int element.
std::string IntMessage(unsigned int id, unsigned int value) {
  return Frame(U16(2000) + U32(id) + std::string(1, '\x05') + U32(value));
}

TEST(ReceivingPool, OnlyARunningServerStartsItAndOnlyOnce) {
  PoolServer s;
  EXPECT_FALSE(s.CreateReceivingThread());
  ASSERT_TRUE(s.StartServer(0, 0));
  const int before = s.GetOwnThreadCount();
  s.m_nReceivingThreads = 2;
  EXPECT_TRUE(s.CreateReceivingThread());
  EXPECT_EQ(s.GetOwnThreadCount(), before + 2);
  EXPECT_FALSE(s.CreateReceivingThread());
  EXPECT_EQ(s.GetOwnThreadCount(), before + 2);
  EXPECT_TRUE(s.StopServer());
  EXPECT_EQ(s.GetOwnThreadCount(), 0);
  // A new start has no pool until it is asked for again.
  ASSERT_TRUE(s.StartServer(0, 0));
  EXPECT_EQ(s.GetOwnThreadCount(), before);
  EXPECT_TRUE(s.CreateReceivingThread());
  EXPECT_TRUE(s.StopServer());
}

class ReceivingPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.StartServer(0, 0));
    server.m_nReceivingThreads = 2;
    ASSERT_TRUE(server.CreateReceivingThread());
    threadsWithPool = server.GetOwnThreadCount();
  }
  RawUdtClient& Connect() {
    raws.push_back(std::make_unique<RawUdtClient>());
    const size_t before = server.Connects();
    EXPECT_TRUE(raws.back()->Connect(server.GetServerPort()));
    EXPECT_TRUE(server.WaitUntil([&] { return server.connects.size() > before; }));
    return *raws.back();
  }
  PoolServer server;
  int threadsWithPool = 0;
  std::vector<std::unique_ptr<RawUdtClient>> raws;
};

TEST_F(ReceivingPoolTest, FramesOfManyConnectionsArriveInOrder) {
  const int kClients = 4, kFrames = 25;
  for (int c = 0; c < kClients; ++c) Connect();
  EXPECT_EQ(server.GetOwnThreadCount(), threadsWithPool);  // no thread per connection
  std::vector<std::thread> writers;
  for (int c = 0; c < kClients; ++c)
    writers.emplace_back([&, c] {
      for (int i = 0; i < kFrames; ++i) ASSERT_TRUE(raws[(size_t)c]->Send(IntMessage(7000 + c, (unsigned)i)));
    });
  for (auto& w : writers) w.join();
  ASSERT_TRUE(server.WaitUntil([&] { return server.messages.size() == (size_t)(kClients * kFrames); }));
  std::map<long, int> next;  // per connection the values come in the order they were sent
  std::lock_guard<std::mutex> lock(server.m_lock);
  for (auto& m : server.messages) {
    int v = -1;
    m.GetAt(0, v);
    EXPECT_EQ(v, next[m.GetId()]++) << m.GetId();
  }
  EXPECT_EQ(next.size(), (size_t)kClients);
}

// A frame that arrives in pieces is read whole; a connection that sends nothing holds no turn.
TEST_F(ReceivingPoolTest, FrameInPiecesIsWaitedFor) {
  RawUdtClient& idle = Connect();
  (void)idle;
  RawUdtClient& slow = Connect();
  const std::string frame = IntMessage(7100, 42);
  ASSERT_TRUE(slow.Send(frame.substr(0, 3)));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(slow.Send(frame.substr(3, 5)));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(slow.Send(frame.substr(8)));
  ASSERT_TRUE(server.WaitUntil([&] { return server.messages.size() == 1; }));
  int v = 0;
  server.messages[0].GetAt(0, v);
  EXPECT_EQ(v, 42);
  EXPECT_TRUE(server.disconnects.empty());
}

// Every buffer is checked before use: each bad frame closes its own connection only.
TEST_F(ReceivingPoolTest, HostileFramesCloseOnlyTheirConnection) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"length beyond the limit", U32(65537)},
      {"shorter than the type", Frame(std::string(1, '\x01'))},
      {"message without its id", Frame(U16(2000) + "abc")},
      {"element count beyond the frame", Frame(U16(2000) + U32(5) + "\x0A\xFF\xFF\x00\x00\x00\x00")},
      {"element cut short", Frame(U16(2000) + U32(5) + "\x05\x01")},
      {"unknown type", Frame(U16(1234) + U32(1))},
      {"relay to an unknown id", Frame(U16(3000) + U32(0x7FFF0001) + U16(2000) + U32(1))},
  };
  RawUdtClient& good = Connect();
  size_t closed = 0;
  for (const Case& c : cases) {
    RawUdtClient& bad = Connect();
    ASSERT_TRUE(bad.Send(c.bytes)) << c.name;
    ++closed;
    EXPECT_TRUE(server.WaitUntil([&] { return server.disconnects.size() == closed; })) << c.name;
    ASSERT_TRUE(good.Send(IntMessage(7200, (unsigned)closed))) << c.name;
    EXPECT_TRUE(server.WaitUntil([&] { return server.messages.size() == closed; })) << c.name;
  }
  EXPECT_TRUE(server.HasLog("recv:The packet size error!"));
  // The largest frame still passes, and a message of exactly its id is an empty message.
  ASSERT_TRUE(good.Send(Frame(U16(4000) + std::string(65534, 'r'))));
  ASSERT_TRUE(good.Send(Frame(U16(2000) + U32(7300))));
  ASSERT_TRUE(server.WaitUntil([&] { return server.messages.size() == closed + 1; }));
  EXPECT_EQ(server.raws.size(), 1u);
  EXPECT_EQ(server.raws[0].size(), 65534u);
  EXPECT_EQ(server.messages.back().GetNbElements(), 0);
}

// A whole client program over pooled connections: address exchange, login, get-info requests,
// the send queue, and the stop freeing every pooled connection.
TEST_F(ReceivingPoolTest, ClientProgramIsServed) {
  PoolClient client;
  ASSERT_TRUE(client.StartServer(0, 0));
  ASSERT_TRUE(client.ConnectToServer("127.0.0.1", server.GetServerPort()));
  CString info;
  ASSERT_TRUE(client.DoLogin("pooled", "", &info)) << info.GetString();
  EXPECT_EQ(client.GetConnectionCount(), 1);
  CNDKMessage broadcast(7400);
  ASSERT_TRUE(server.ThreadSendMsgToAll(&broadcast));
  EXPECT_TRUE(client.WaitUntil([&] { return client.messages.size() == 1; }));
  client.StopServer();
  EXPECT_TRUE(server.WaitUntil([&] { return server.disconnects.size() == 1; }));
  Connect();
  EXPECT_TRUE(server.StopServer());
  EXPECT_EQ(server.GetOwnThreadCount(), 0);
}

}  // namespace
