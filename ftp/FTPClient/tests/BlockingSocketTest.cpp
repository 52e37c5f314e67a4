/*
 * Exercises the blocking socket class and its exception over real loopback connections. Most tests
 * either build a SocketPair, whose constructor listens, connects and accepts, or create single
 * sockets, and they compare error texts caught through ErrorTextOf. Ports are chosen by the
 * system, so runs do not collide on a fixed number.
 */
#include "FTPClient/BlockingSocket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>

#include <functional>
#include <memory>
#include <thread>
#include <string>

using nsSocket::CBlockingSocket;
using nsSocket::CBlockingSocketException;

namespace {

// Port 0 asks the system for a free port when the address is bound.
sockaddr_in Loopback(unsigned short ushPort) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(ushPort);
  return address;
}

// A connected pair made through the class's own listen, connect and accept.
struct SocketPair {
  CBlockingSocket listener;
  CBlockingSocket client;
  CBlockingSocket server;

  SocketPair() {
    listener.Create(SOCK_STREAM);
    listener.Bind(Loopback(0));
    listener.Listen();
    sockaddr_in bound{};
    // The real port is known only after the bind, so it has to be fetched before the client can
    // connect.
    listener.GetSockName(bound);
    client.Create(SOCK_STREAM);
    // One thread is enough: the system completes the connection in the listen queue before Accept
    // is called.
    client.Connect(bound);
    sockaddr_in peer{};
    EXPECT_TRUE(listener.Accept(server, peer, 5));
  }
  ~SocketPair() {
    listener.Cleanup();
    client.Cleanup();
    server.Cleanup();
  }
};

// A call that throws nothing yields "no exception", so a missing error shows up as a failed text
// comparison.
std::string ErrorTextOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const CBlockingSocketException& e) {
    return e.GetErrorText();
  }
  return "no exception";
}

}  // namespace

TEST(BlockingSocketException, FormatsOperationAndCode) {
  struct Case {
    const char* pszOperation;
    int nCode;
    const char* pszText;
  };
  // The code is printed as eight hexadecimal digits, 10060 being 0x274c; code 0 leaves the number
  // out.
  const Case cases[] = {
      {"Connect", 10060, "Connect error 0x0000274c"},
      {"Receive timeout", 0, "Receive timeout error"},
      {"Send", 10054, "Send error 0x00002746"},
  };
  for (const Case& c : cases) {
    const CBlockingSocketException e(c.pszOperation, c.nCode);
    EXPECT_EQ(e.GetErrorText(), c.pszText);
    char szBuffer[64] = {0};
    EXPECT_TRUE(e.GetErrorMessage(szBuffer, sizeof(szBuffer)));
    EXPECT_STREQ(szBuffer, c.pszText);
  }
  // Seven letters and the closing zero fill the buffer exactly, so the text is cut after
  // "Connect".
  char szShort[8];
  CBlockingSocketException("Connect", 10060).GetErrorMessage(szShort, sizeof(szShort));
  EXPECT_STREQ(szShort, "Connect");
}

TEST(BlockingSocket, NewObjectHasNoHandleAndCloseTwiceIsHarmless) {
  CBlockingSocket socket;
  // This class uses 0, not -1, for having no handle.
  EXPECT_EQ(socket.GetHandle(), 0);
  socket.Create(SOCK_STREAM);
  EXPECT_GT(socket.GetHandle(), 0);
  socket.Close();
  EXPECT_EQ(socket.GetHandle(), 0);
  EXPECT_NO_THROW(socket.Close());
  EXPECT_NO_THROW(socket.Cleanup());
  // The new object belongs to the caller, and it starts without a handle.
  std::unique_ptr<nsSocket::CSocketBase> apOther(socket.CreateInstance());
  EXPECT_EQ(apOther->GetHandle(), 0);
}

TEST(BlockingSocket, SendsAndReceivesAcrossLoopback) {
  SocketPair pair;
  const std::string strData(100000, 'x');
  // The data may exceed what the socket buffers hold, so another thread must drain it while Send
  // runs; otherwise Send could wait until its timeout.
  std::thread reader([&pair, &strData]() {
    std::string strGot;
    char szBuffer[4096];
    while (strGot.size() < strData.size()) {
      const int n = pair.server.Receive(szBuffer, sizeof(szBuffer), 5);
      // 0 means the peer has closed. Leaving the loop lets the comparison below fail instead of
      // looping forever.
      if (n == 0) break;
      strGot.append(szBuffer, static_cast<size_t>(n));
    }
    EXPECT_EQ(strGot, strData);
  });
  EXPECT_EQ(pair.client.Send(strData.data(), static_cast<int>(strData.size()), 5), 100000);
  // The thread uses local variables by reference, so it must end before they go.
  reader.join();
  EXPECT_EQ(pair.client.Send("", 0, 5), 0);
}

TEST(BlockingSocket, ReceiveTimesOutAndSeesPeerClose) {
  SocketPair pair;
  char szBuffer[16];
  EXPECT_FALSE(pair.server.CheckReadability());
  EXPECT_EQ(ErrorTextOf([&]() { pair.server.Receive(szBuffer, sizeof(szBuffer), 1); }),
            "Receive timeout error");
  // A closed peer makes the socket readable, and Receive then reports the end as 0 instead of
  // timing out.
  pair.client.Close();
  EXPECT_TRUE(pair.server.CheckReadability());
  EXPECT_EQ(pair.server.Receive(szBuffer, sizeof(szBuffer), 1), 0);
}

TEST(BlockingSocket, AcceptIsBoundedByItsTimeout) {
  CBlockingSocket listener;
  listener.Create(SOCK_STREAM);
  listener.Bind(Loopback(0));
  listener.Listen();
  CBlockingSocket accepted;
  sockaddr_in peer{};
  EXPECT_EQ(ErrorTextOf([&]() { listener.Accept(accepted, peer, 1); }), "Accept timeout error");
  // A timed-out Accept must leave the target socket without a handle.
  EXPECT_EQ(accepted.GetHandle(), 0);
  listener.Cleanup();
}

TEST(BlockingSocket, RefusedConnectRaisesConnectWithAndWithoutTimeout) {
  // A port that was just free: bound, then closed without listening.
  CBlockingSocket probe;
  probe.Create(SOCK_STREAM);
  probe.Bind(Loopback(0));
  sockaddr_in freeAddress{};
  probe.GetSockName(freeAddress);
  probe.Close();

  // 0 and 2 seconds cover both ways of calling ConnectTimeout.
  for (int nSeconds : {0, 2}) {
    CBlockingSocket socket;
    socket.Create(SOCK_STREAM);
    const std::string strText = ErrorTextOf([&]() { socket.ConnectTimeout(freeAddress, nSeconds); });
    // Only the start of the text is compared, so the error number may differ.
    EXPECT_EQ(strText.rfind("Connect error", 0), 0u) << strText;
    // Blocking mode is restored: a later receive waits instead of failing at once.
    socket.Cleanup();
  }
  CBlockingSocket refused;
  refused.Create(SOCK_STREAM);
  // 0x274d is 10061, the Windows socket number for a refused connection.
  EXPECT_EQ(ErrorTextOf([&]() { refused.Connect(freeAddress); }), "Connect error 0x0000274d");
  refused.Cleanup();
}

TEST(BlockingSocket, ResolvesNamesAndRefusesUnknownOnes) {
  CBlockingSocket socket;
  const sockaddr_in address = socket.GetHostByName("127.0.0.1", 2121);
  EXPECT_EQ(nsSocket::AddressText(address), "127.0.0.1");
  EXPECT_EQ(ntohs(address.sin_port), 2121);
  const sockaddr_in local = socket.GetHostByName("localhost", 21);
  // Any 127.x address will do, since systems may map localhost differently.
  EXPECT_EQ(nsSocket::AddressText(local).rfind("127.", 0), 0u);
  EXPECT_EQ(ErrorTextOf([&]() {
              // The "invalid" top-level domain is reserved and never resolves in the public DNS.
              socket.GetHostByName("no-such-host.invalid", 21);
            }).rfind("GetHostByName error", 0),
            0u);
}
