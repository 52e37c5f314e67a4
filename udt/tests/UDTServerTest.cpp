/*
 * Runs real UDT servers against each other in one process: a central server, full clients that are
 * servers themselves, and raw clients that write their frames byte by byte. The servers' callbacks
 * fill the vectors of TestServer from other threads, so a test waits for a vector to reach a size
 * before it reads an entry. Clients join one after another, which keeps their positions in step
 * with the recorded connections. Refusals show as a log line, a recorded disconnect or a zero
 * result.
 */
#include "UdtTestSupport.h"

#include <testing/Files.h>
#include <testing/TempFolder.h>

#include <gtest/gtest.h>

#include <memory>

using udttest::Frame;
using udttest::RawUdtClient;
using udttest::TestServer;
using udttest::U16;
using udttest::U32;

namespace {

// Gives tests the context of the connection to the central server; it becomes null when that
// connection ends, so fetch it anew.
class ClientServer : public TestServer {
 public:
  CClientContext* Main() { return m_pMainContext; }
};

// A central server and clients of it, all on loopback, started and stopped by the test.
class UDTServerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.StartServer(0, 0)); }
  // A client with its own server, connected to the central server; waits until the central
  // server has taken the connection into its table.
  ClientServer& AddClient() { return udttest::AddClientTo(server, clients); }
  // Works because AddClient returns only after the connection is recorded, so the second client
  // added is also the second entry of connects. An index not yet recorded gives 0.
  int KeyOf(size_t client) { return server.KeyOfConnect(client); }

  // Declared before clients and so destroyed after them: each client stops while the central
  // server still exists.
  TestServer server;
  std::vector<std::unique_ptr<ClientServer>> clients;
};

TEST(UDTServerLife, StartAndStopTwiceEndsEveryThread) {
  TestServer s;
  EXPECT_TRUE(s.StopServer());  // stopped: nothing to do
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(s.StartServer(0, 0)) << s.GetLastErrorDesc().GetString();
    EXPECT_TRUE(s.IsServerRunning());
    EXPECT_NE(s.GetServerPort(), 0);
    EXPECT_NE(s.GetMyNamServerPort(), 0);
    EXPECT_GE(s.GetOwnThreadCount(), 3);  // listening, send queue, name server
    const int port = s.GetServerPort();
    // Starting a running server counts as success and keeps its port; the error text tells that it
    // was running already.
    EXPECT_TRUE(s.StartServer(0, 0));
    EXPECT_EQ(s.GetLastErrorDesc(), "服务器正在运行中");
    EXPECT_EQ(s.GetServerPort(), port);
    {
      // A connection too, so its receiving thread must end as well.
      ClientServer c;
      ASSERT_TRUE(c.StartServer(0, 0));
      ASSERT_TRUE(c.ConnectToServer("127.0.0.1", port));
      // A stop does not clear connects, so round 0 waits for one entry and round 1 for two.
      ASSERT_TRUE(s.WaitUntil([&] { return s.connects.size() == (size_t)round + 1; }));
      EXPECT_TRUE(c.StopServer());
      EXPECT_EQ(c.GetOwnThreadCount(), 0);
    }
    EXPECT_TRUE(s.StopServer());
    EXPECT_FALSE(s.IsServerRunning());
    EXPECT_EQ(s.GetOwnThreadCount(), 0);
    EXPECT_TRUE(s.HasLog("关闭服务成功"));
  }
}

TEST(UDTServerLife, ConnectBeforeStartLogsAndFails) {
  TestServer s;
  CUDTWork work;
  EXPECT_FALSE(s.Connect("127.0.0.1", 9, &work, 0));
  EXPECT_TRUE(s.HasLog("Connect:服务未启动"));
}

TEST_F(UDTServerTest, MessageReachesTheServerAndTheAddressExchangeRan) {
  ClientServer& c = AddClient();
  ASSERT_NE(c.Main(), nullptr);
  EXPECT_EQ(c.Main()->m_addrInfo.m_strServerIP, "127.0.0.1");
  EXPECT_EQ(c.Main()->m_addrInfo.m_nNetType, 1);  // loopback: the server sees the local port
  CNDKMessage m(2024);
  m.Add(CString("你好"));
  EXPECT_GT(c.SendMsgToServer(&m), 0);
  ASSERT_TRUE(server.WaitUntil([&] { return server.messages.size() == 1; }));
  CString text;
  server.messages[0].GetAt(0, text);
  EXPECT_EQ(server.messages[0].GetId(), 2024);
  EXPECT_EQ(text, "你好");
  EXPECT_EQ(c.GetConnectionCount(), 1);
}

// The largest frame passes; one byte more closes the connection; the server serves on.
TEST_F(UDTServerTest, FrameLengthLimit) {
  RawUdtClient raw;
  ASSERT_TRUE(raw.Connect(server.GetServerPort()));
  ASSERT_TRUE(server.WaitUntil([&] { return server.connects.size() == 1; }));
  // The length counts the two type bytes too: 2 + 65534 = 65536, the largest body taken. The type
  // is stripped before delivery, which leaves 65534 bytes.
  ASSERT_TRUE(raw.Send(Frame(U16(4000) + std::string(65534, 'r'))));
  ASSERT_TRUE(server.WaitUntil([&] { return server.raws.size() == 1; }));
  EXPECT_EQ(server.raws[0].size(), 65534u);
  // Just the length goes out, with no body behind it, so the announced 65537 alone causes the
  // refusal.
  ASSERT_TRUE(raw.Send(U32(65537)));
  ASSERT_TRUE(server.WaitLog("recv:The packet size error!"));
  ASSERT_TRUE(server.WaitUntil([&] { return server.disconnects.size() == 1; }));
  ClientServer& c = AddClient();
  CNDKMessage m(1);
  EXPECT_GT(c.SendMsgToServer(&m), 0);
  EXPECT_TRUE(server.WaitUntil([&] { return server.messages.size() == 1; }));
}

// Frames a peer makes up: each closes its own connection and nothing else.
TEST_F(UDTServerTest, MalformedFramesCloseOnlyTheirConnection) {
  // Frame writes the true length of each body, so these pass the length check and are refused for
  // their content.
  struct Case {
    const char* name;
    std::string frame;
  } cases[] = {
      {"shorter than the type", Frame(std::string(1, '\x01'))},
      {"message without its id", Frame(U16(2000) + "abc")},
      {"unknown type", Frame(U16(1234) + U32(1))},
      {"element that does not parse", Frame(U16(2000) + U32(5) + "\x05\x01")},
      {"element count beyond the frame", Frame(U16(2000) + U32(5) + "\x0A\xFF\xFF\x00\x00\x00\x00")},
      {"reply nobody waits for", Frame(U16(1510) + U32(80900))},
      {"relay without a target", Frame(U16(3000) + U32(1))},
      {"relay to an unknown id", Frame(U16(3000) + U32(0x7FFF0001) + U16(2000) + U32(1))},
  };
  ClientServer& good = AddClient();
  // Counts one disconnect per case. The good client must not add to it: losing that connection too
  // would break the equality in the loop.
  size_t closed = 0;
  for (const Case& c : cases) {
    RawUdtClient raw;
    const size_t before = server.Connects();
    ASSERT_TRUE(raw.Connect(server.GetServerPort())) << c.name;
    ASSERT_TRUE(server.WaitUntil([&] { return server.connects.size() > before; })) << c.name;
    ASSERT_TRUE(raw.Send(c.frame)) << c.name;
    ++closed;
    // Has to finish before raw leaves its scope: its destructor closes the socket, and a
    // disconnect after that would not show that the server closed it.
    EXPECT_TRUE(server.WaitUntil([&] { return server.disconnects.size() == closed; })) << c.name;
  }
  CNDKMessage m(77);
  EXPECT_GT(good.SendMsgToServer(&m), 0);
  EXPECT_TRUE(server.WaitUntil([&] { return server.messages.size() == 1; }));
}

TEST_F(UDTServerTest, MessageFrameOfSixBytesIsAnEmptyMessage) {
  RawUdtClient raw;
  ASSERT_TRUE(raw.Connect(server.GetServerPort()));
  // Two type bytes and four id bytes make 6, the shortest body that holds a message.
  ASSERT_TRUE(raw.Send(Frame(U16(2000) + U32(31))));
  ASSERT_TRUE(server.WaitUntil([&] { return server.messages.size() == 1; }));
  EXPECT_EQ(server.messages[0].GetId(), 31);
  EXPECT_EQ(server.messages[0].GetNbElements(), 0);
}

TEST_F(UDTServerTest, RelayToKnownAndUnknownConnection) {
  ClientServer& a = AddClient();
  ClientServer& b = AddClient();
  ASSERT_TRUE(a.DoLogin("a", "", nullptr));  // only a logged-on connection relays
  CNDKMessage m(600);
  m.Add(42);
  EXPECT_GT(a.SendMsgToPeerByServer(&m, KeyOf(1)), 0);
  ASSERT_TRUE(b.WaitUntil([&] { return b.messages.size() == 1; }));
  int v = 0;
  b.messages[0].GetAt(0, v);
  EXPECT_EQ(b.messages[0].GetId(), 600);
  EXPECT_EQ(v, 42);
  EXPECT_TRUE(server.messages.empty());  // relayed, not handled at the server

  // A raw frame relayed arrives as raw bytes.
  char bytes[] = "relay me";
  EXPECT_EQ(CUDTServer::SendMsg(a.Main(), bytes, 8, KeyOf(1)), 8);
  ASSERT_TRUE(b.WaitUntil([&] { return b.raws.size() == 1; }));
  EXPECT_EQ(b.raws[0], "relay me");

  // The send succeeds, since the unknown target is noticed at the server, which then closes a's
  // connection. From there on a's sends return 0, while b is still served.
  EXPECT_GT(a.SendMsgToPeerByServer(&m, 0x7FFF0002), 0);
  ASSERT_TRUE(a.WaitUntil([&] { return a.disconnects.size() == 1; }));
  EXPECT_EQ(a.Main(), nullptr);
  EXPECT_EQ(a.SendMsgToServer(&m), 0);
  CNDKMessage still(601);
  EXPECT_GT(b.SendMsgToServer(&still), 0);
  EXPECT_TRUE(server.WaitUntil([&] { return server.messages.size() == 1; }));
}

TEST_F(UDTServerTest, DuplicateKeyIsRefused) {
  AddClient();
  const int key = KeyOf(0);
  CClientContext fake;
  // A connection's key is its UDT socket number, so this context collides with the live one.
  fake.m_nSocket = key;
  const int before = server.m_nContextCount;
  EXPECT_FALSE(server.AddClientContext(&fake));
  EXPECT_TRUE(server.HasLog("Dublicate Key! Disconnecting incoming client."));
  // The real connection may be leaving the table just now, so the count can fall but must not
  // rise, and the lookup may find the real context or none.
  EXPECT_LE(server.m_nContextCount, before);  // never entered
  EXPECT_NE(server.FindClient(key), &fake);
  // The refused context named the same UDT socket: closing it ends that connection too.
  EXPECT_TRUE(server.WaitUntil([&] { return server.disconnects.size() == 1; }));
}

TEST(UDTServerLimit, ConnectionBeyondTheLimitIsRefused) {
  TestServer s;
  s.m_nMaxConnections = 3;
  ASSERT_TRUE(s.StartServer(0, 0));
  RawUdtClient raws[4];
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(raws[i].Connect(s.GetServerPort()));
    ASSERT_TRUE(s.WaitUntil([&] { return s.connects.size() == (size_t)i + 1; }));
  }
  // The fourth connect still succeeds at the UDT level; the refusal comes after it and shows in
  // the log and in connects staying at 3.
  ASSERT_TRUE(raws[3].Connect(s.GetServerPort()));
  ASSERT_TRUE(s.WaitLog("已经达到了最大了连接数. "));
  EXPECT_EQ(s.Connects(), 3u);
  EXPECT_EQ(s.m_nContextCount, 3);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(raws[i].Send(Frame(U16(2000) + U32(100 + i))));
  EXPECT_TRUE(s.WaitUntil([&] { return s.messages.size() == 3; }));
}

TEST_F(UDTServerTest, SendQueueKinds) {
  ClientServer& one = AddClient();
  ClientServer& two = AddClient();
  ClientServer& three = AddClient();
  EXPECT_TRUE(one.DoLogin("one", "", nullptr));
  EXPECT_TRUE(two.DoLogin("two", "", nullptr));
  CClientContext* ctxOne = server.FindClient(KeyOf(0));
  CClientContext* ctxThree = server.FindClient(KeyOf(2));
  ASSERT_TRUE(ctxOne && ctxThree);
  CNDKMessage all(1), except(2), single(3);
  EXPECT_FALSE(server.ThreadSendMsg(nullptr, &single));
  EXPECT_FALSE(server.ThreadSendMsgToAll(nullptr));
  // Queued in the order 1, 2, 3: client one gets 1, client two gets 1 and 2, client three gets
  // just 3. As 3 is queued last, a broadcast that reached three would arrive ahead of it and fail
  // the id check.
  EXPECT_TRUE(server.ThreadSendMsgToAll(&all));
  EXPECT_TRUE(server.ThreadSendMsgToAllExcept(ctxOne, &except));
  EXPECT_TRUE(server.ThreadSendMsg(ctxThree, &single));
  ASSERT_TRUE(three.WaitUntil([&] { return three.messages.size() == 1; }));
  EXPECT_EQ(three.messages[0].GetId(), 3);  // not logged on: nothing queued for everyone
  ASSERT_TRUE(two.WaitUntil([&] { return two.messages.size() == 2; }));
  EXPECT_EQ(two.messages[0].GetId(), 1);
  EXPECT_EQ(two.messages[1].GetId(), 2);
  ASSERT_TRUE(one.WaitUntil([&] { return one.messages.size() == 1; }));
  EXPECT_EQ(one.messages[0].GetId(), 1);
}

TEST_F(UDTServerTest, MessageLargerThanTheFrameIsNotSent) {
  ClientServer& c = AddClient();
  CNDKMessage big(5);
  // The text alone is as long as the largest body, so with type and id added the message cannot
  // fit.
  big.Add(CString(std::string(65536, 'z').c_str()));
  EXPECT_EQ(c.SendMsgToServer(&big), 0);
  CNDKMessage nul(6);
  EXPECT_EQ(CUDTServer::SendMsg(nullptr, &nul), 0);
  EXPECT_EQ(CUDTServer::SendMsg(c.Main(), (CNDKMessage*)nullptr), 0);
}

// 100 MB through SendFile and ReceiveFile, agreed by a message first: the receiving side takes
// the file on the connection's own receiving thread, which is the one reading the socket.
TEST_F(UDTServerTest, HundredMegabyteFileArrivesByteIdentical) {
  suitetest::TempFolder dir("conduit-file");
  const size_t size = 100u * 1024 * 1024;
  const std::string source = dir / "source.bin";
  const std::string target = dir / "target.bin";
  ASSERT_TRUE(suitetest::WriteFile(source, suitetest::PatternBytes(size, 7)));
  // Starts at -1 to tell a handler that never ran from a transfer that returned 0; two threads use
  // it, hence atomic.
  std::atomic<int> received{-1};
  udttest::Flag done;
  // Installed before the client exists, because TestServer reads it without a lock. It blocks the
  // receiving thread until ReceiveFile returns, so the file's bytes are not parsed as frames.
  server.onMessage = [&](CNDKMessage& m, CClientContext* ctx) {
    if (m.GetId() != 700) return;
    long long n = 0;
    m.GetAt(0, n);
    received = server.ReceiveFile(ctx, target.c_str(), 0, n);
    done.Set();
  };
  ClientServer& c = AddClient();
  CNDKMessage offer(700);
  offer.Add((long long)size);
  ASSERT_GT(c.SendMsgToServer(&offer), 0);
  // Follows the offer on the same connection, so the server knows the length before the file's
  // bytes come. The size, 104857600, fits the int result.
  EXPECT_EQ(c.SendFile(c.Main(), source.c_str(), 0, 0), (int)size);
  ASSERT_TRUE(done.Wait(1, 120000));
  EXPECT_EQ(received.load(), (int)size);
  EXPECT_TRUE(suitetest::ReadFile(target) == suitetest::ReadFile(source));
  EXPECT_EQ(c.SendFile(c.Main(), (dir / "missing").c_str(), 0, 0), 0);
  EXPECT_EQ(server.ReceiveFile(server.FindClient(KeyOf(0)), target.c_str(), 0, 0), 0);
}

}  // namespace
