/*
 * Exercises the datagram socket and the session work on top of it, over real sockets with a raw
 * peer as the other side. Each datagram starts with a one-letter kind. The tests compare the bytes
 * that leave, and check that each kind that arrives reaches its handler in the work. Handlers run
 * on the socket's own thread, so a test waits for a flag and then reads the recorded values under
 * the work's lock. A session socket deletes itself when the session ends, so its pointer must not
 * be used after that; the work's m_pUDPSocket becomes null instead.
 */
#include "UdpTestSupport.h"

#include <udt/UDPSocket.h>
#include <udt/UDTServer.h>
#include <udt/UDTWork.h>

#include <base/Clock.h>
#include <gtest/gtest.h>

using udttest::Flag;
using udttest::RawPeer;
using udttest::Sink;

namespace {

// Opens the handlers of the server class that a session socket runs.
struct SessionServer : CUDTServer {
  using CUDTServer::OnUDPReceiveWork;
};

// Each handler stores its values before it sets its flag, so a test that has waited for the flag
// finds them complete.
struct RecordingWork : CUDTWork {
  void OnDisconnect(CClientContext* ctx) override {
    disconnectCtx = ctx;
    disconnected.Set();
  }
  int OnNDKMessage(CNDKMessage& msg, CClientContext*) override {
    std::lock_guard<std::mutex> lock(m);
    lastId = msg.GetId();
    lastCount = msg.GetNbElements();
    // A message without elements leaves lastInt as it was; lastCount tells the two cases apart.
    if (lastCount > 0) msg.GetAt(0, lastInt);
    messages.Set();
    return 1;
  }
  int OnMessage(char* data, int length, CClientContext*) override { return Keep(data, length, raw); }
  int OnMessageWithOutCtrl(char* data, int length) override { return Keep(data, length, noCtrl); }
  int OnDicomMessage(char* data, int length) override { return Keep(data, length, dicom); }
  // The inner block gives the lock back before the flag is set, so the woken test does not have to
  // wait for it.
  int Keep(char* data, int length, Flag& flag) {
    {
      std::lock_guard<std::mutex> lock(m);
      lastBytes.assign(data, (size_t)length);
    }
    flag.Set();
    return 1;
  }
  std::mutex m;
  long lastId = 0;
  long lastCount = -1;
  int lastInt = 0;
  std::string lastBytes;
  // Starts as a non-null marker that must not be dereferenced. Finding null later proves that
  // OnDisconnect ran and was given null.
  CClientContext* disconnectCtx = (CClientContext*)1;
  Flag disconnected, messages, raw, noCtrl, dicom;
};

CUDPSocket* OpenSession(RecordingWork& work, const RawPeer& peer) {
  return udttest::OpenSession(&SessionServer::OnUDPReceiveWork, work, peer);
}

TEST(UDPSocket, CreateOnAnOpenSocketFailsAndChangesNothing) {
  CUDPSocket s;
  int port = s.Create(0, SOCK_DGRAM);
  ASSERT_NE(port, 0);
  EXPECT_EQ(s.GetLocalPort(), port);
  // The second Create reports failure with 0, yet the first port stays open and recorded.
  EXPECT_EQ(s.Create(0, SOCK_DGRAM), 0);
  EXPECT_EQ(s.GetLocalPort(), port);
  EXPECT_EQ(ntohs(s.m_addrLoopback.sin_port), port);
  EXPECT_EQ(ntohl(s.m_addrLoopback.sin_addr.s_addr), 0x7F000001u);
  s.Close();
  EXPECT_EQ(s.GetLocalPort(), 0);
}

// The bytes of each peer datagram kind as they leave the socket.
TEST(UDPSocket, DatagramBytesOfEachKind) {
  RawPeer peer;
  CUDPSocket s;
  ASSERT_NE(s.Create(0, SOCK_DGRAM), 0);
  s.m_addrPeer = peer.Addr();

  CNDKMessage one(0x01020304);
  one.Add(0x0A0B0C0D);
  // Kind, four bytes of id, one type byte and four bytes of value make 10; the numbers go low byte
  // first.
  EXPECT_EQ(s.SendMsg(&one), 10);
  EXPECT_EQ(peer.Receive(), std::string("d\x04\x03\x02\x01\x05\x0D\x0C\x0B\x0A", 10));

  char xyz[] = {'X', 'Y', 'Z'};
  // The kind takes the place of the first byte, so X is lost and the length stays 3. Callers must
  // leave that byte free. SendDicomBuffer does the same.
  s.SendBuffer(xyz, 3);
  EXPECT_EQ(peer.Receive(), "gYZ");
  char dicom[] = {'X', 'Y', 'Z'};
  s.SendDicomBuffer(dicom, 3);
  EXPECT_EQ(peer.Receive(), "kYZ");
  // Here the kind goes in front instead, so 2 bytes of data leave as 3.
  s.SendBufferWithOutCtrl("AB", 2);
  EXPECT_EQ(peer.Receive(), "hAB");
  s.SendActive(0);
  EXPECT_EQ(peer.Receive(), "j");
  s.SendActive(1);
  EXPECT_EQ(peer.Receive(), "l");
  s.SendDisconnect();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(peer.Receive(), "i") << i;

  CNDKMessage empty(7);
  EXPECT_EQ(s.SendMsg(&empty), 5);
  // The explicit length is needed because the literal holds zero bytes, where a plain conversion
  // would stop.
  EXPECT_EQ(peer.Receive(), std::string("d\x07\x00\x00\x00", 5));
}

TEST(UDPSocket, OversizeSendsAreRefusedWithoutSending) {
  RawPeer peer;
  CUDPSocket s;
  ASSERT_NE(s.Create(0, SOCK_DGRAM), 0);
  s.m_addrPeer = peer.Addr();
  EXPECT_EQ(s.SendMsg(nullptr), 0);
  CNDKMessage big(1);
  big.Add(CString(std::string(1043, 'a').c_str()));  // 1 + 2 + 4 + 1043 = 1050 bytes of elements
  EXPECT_EQ(s.SendMsg(&big), 0);
  CNDKMessage fits(2);
  fits.Add(CString(std::string(1041, 'a').c_str()));  // 1048 bytes: the largest that fits
  // Kind and id add 5 bytes to the 1048 of elements.
  EXPECT_EQ(s.SendMsg(&fits), 1053);
  EXPECT_EQ(peer.Receive().size(), 1053u);
  std::string many(2048, 'x');
  EXPECT_EQ(s.SendBufferWithOutCtrl(many.data(), 2048), 0);
  // The added kind byte counts towards the limit: 2047 + 1 fills the 2048 bytes, while 2048 + 1
  // does not fit.
  EXPECT_EQ(s.SendBufferWithOutCtrl(many.data(), 2047), 2048);
  EXPECT_EQ(peer.Receive().size(), 2048u);
}

TEST(UDPSocket, DatagramLongerThanTheBufferNeverReachesTheCallback) {
  RawPeer peer;
  Sink sink;
  CUDPSocket s;
  sink.Attach(s);
  int port = s.Create(0, SOCK_DGRAM);
  ASSERT_NE(port, 0);
  peer.SendTo(std::string(3000, 'o'), port);
  peer.SendTo(std::string(2048, 'b'), port);
  peer.SendTo("after", port);
  // The 3000-byte datagram was sent first, so once "after" is here it has already been passed
  // over.
  ASSERT_TRUE(sink.WaitFor(2));
  EXPECT_EQ(sink.At(0).size(), 2048u);
  EXPECT_EQ(sink.At(1), "after");
  s.Close();
  EXPECT_EQ(sink.Count(), 2u);
}

TEST(UDPSocket, MessageSentToSelfArrivesThroughTheOwnThread) {
  RecordingWork work;
  RawPeer peer;
  CUDPSocket* s = OpenSession(work, peer);
  CNDKMessage m(4321);
  m.Add(77);
  EXPECT_EQ(work.SendToSelf(m), 10);
  ASSERT_TRUE(work.messages.Wait());
  {
    std::lock_guard<std::mutex> lock(work.m);
    EXPECT_EQ(work.lastId, 4321);
    EXPECT_EQ(work.lastCount, 1);
    EXPECT_EQ(work.lastInt, 77);
  }
  work.Disconnect();
  EXPECT_EQ(work.m_pUDPSocket, nullptr);
  (void)s;  // deletes itself on its thread
}

// Every kind a session receives goes to its handler; a malformed 'd' is dropped.
TEST(UDPSocket, SessionDispatchesEachKind) {
  RecordingWork work;
  RawPeer peer;
  CUDPSocket* s = OpenSession(work, peer);
  // Copied now, because the socket is gone after the 'i' below while the port is still needed.
  const int port = s->m_nLocalPort;
  // Sent before the good message, so the arrival of id 8 with a count of 1 shows that id 9 was not
  // delivered.
  peer.SendTo(std::string("d\x09\x00\x00\x00\x05\x01", 7), port);  // the int is cut short: dropped
  peer.SendTo(std::string("d\x08\x00\x00\x00", 5), port);
  ASSERT_TRUE(work.messages.Wait());
  {
    std::lock_guard<std::mutex> lock(work.m);
    EXPECT_EQ(work.lastId, 8);
    EXPECT_EQ(work.lastCount, 0);
  }
  EXPECT_EQ(work.messages.Count(), 1);
  peer.SendTo("graw", port);
  ASSERT_TRUE(work.raw.Wait());
  peer.SendTo("hctl", port);
  ASSERT_TRUE(work.noCtrl.Wait());
  peer.SendTo("kdcm", port);
  ASSERT_TRUE(work.dicom.Wait());
  {
    std::lock_guard<std::mutex> lock(work.m);
    // The handler gets the whole datagram, its kind byte included.
    EXPECT_EQ(work.lastBytes, "kdcm");
  }
  peer.SendTo("j", port);
  // The session answers a probe by itself; the work has no part in it.
  EXPECT_EQ(peer.Receive(), "l");
  peer.SendTo("i", port);
  ASSERT_TRUE(work.disconnected.Wait());
  EXPECT_EQ(work.disconnectCtx, nullptr);
  EXPECT_EQ(work.m_pUDPSocket, nullptr);
  EXPECT_FALSE(work.GetIsConnect());
  // The socket ended by the peer deleted itself; a second 'i' finds nobody.
  peer.SendTo("i", port);
  EXPECT_EQ(work.disconnected.Count(), 1);
}

TEST(UDPSocket, DisconnectTwiceSendsTheEndOnce) {
  RecordingWork work;
  RawPeer peer;
  OpenSession(work, peer);
  work.Disconnect();
  work.Disconnect();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(peer.Receive(), "i") << i;
  // A fourth "i" would be queued before the marker, so reading "m" next proves there was none,
  // without waiting for a time-out.
  RawPeer marker;
  marker.SendTo("m", peer.Port());
  EXPECT_EQ(peer.Receive(), "m");
  EXPECT_EQ(work.disconnected.Count(), 0);  // this side's own end is not reported
}

TEST(UDPSocket, WorkWithoutCarrierSendsNothing) {
  CUDTWork work;
  CNDKMessage m(1);
  char buf[] = {0, 1};
  EXPECT_EQ(work.SendToSelf(m), 0);
  EXPECT_EQ(work.SendToPeer(m), 0);
  EXPECT_EQ(work.SendToPeer(buf, 2), 0);
  EXPECT_EQ(work.SendToPeerWithOutCtrl(buf, 2), 0);
  EXPECT_EQ(work.SendToPeerDicomMessage(buf, 2), 0);
  EXPECT_EQ(work.SendToPeerByServer(m), 0);
  EXPECT_FALSE(work.GetIsConnect());
}

// The silence rule on the driven clock: no time-out before the first datagram, however long;
// then more than 20000 ms after the last one.
TEST(UDPSocket, IsTimeOutFollowsTheDrivenClock) {
  base::ScopedTestClock clock(5000);
  RecordingWork work;
  RawPeer peer;
  CUDPSocket* s = OpenSession(work, peer);
  // Three times the limit, but the rule has nothing to measure from until a datagram has come in.
  base::TestClock::Advance(60000);
  EXPECT_FALSE(s->IsTimeOut());
  EXPECT_TRUE(work.GetIsConnect());
  peer.SendTo("graw", s->m_nLocalPort);
  // The socket's thread sets the time stamp, so the test must wait for the handler before it
  // compares.
  ASSERT_TRUE(work.raw.Wait());
  ASSERT_EQ(s->m_dwLastReceived.load(), GetTickCount());
  // Exactly 20000 ms of silence is still allowed; the extra 1 ms below crosses the limit.
  base::TestClock::Advance(20000);
  EXPECT_FALSE(s->IsTimeOut());
  base::TestClock::Advance(1);
  EXPECT_TRUE(s->IsTimeOut());
  EXPECT_FALSE(work.GetIsConnect());  // even before any keep-alive timer ends the session
  // The next probe applies the rule: the session ends and the work is told.
  s->SendActive(0);
  EXPECT_EQ(peer.Receive(), "j");
  ASSERT_TRUE(work.disconnected.Wait());
  EXPECT_EQ(work.m_pUDPSocket, nullptr);
}

TEST(UDPSocket, AddressHelpers) {
  sockaddr_in a, b;
  CUDPSocket::MakeAddr(a, "10.0.0.5", 4000);
  CUDPSocket::MakeAddrFromHost(b, 0x0A000005u, 4000);
  EXPECT_TRUE(CUDPSocket::IsSameAddr(a, b));
  CUDPSocket::MakeAddrFromHost(b, 0x0A000005u, 4001);
  EXPECT_FALSE(CUDPSocket::IsSameAddr(a, b));
  // A null address text means any local address.
  CUDPSocket::MakeAddr(a, nullptr, 1);
  EXPECT_EQ(a.sin_addr.s_addr, htonl(INADDR_ANY));
}

}  // namespace
