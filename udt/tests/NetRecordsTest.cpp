/*
 * Checks the plain records that programs exchange inside messages, and the starting state of a
 * connection context. Sample builds a filled address record, AddNetAddrInfo appends it to a
 * message as a run of elements, and ReadNetAddrInfo rebuilds it from a given start element. The
 * tests then shorten that run or change elements in it, to pin down what the reader accepts and
 * which fields it leaves alone.
 */
#include <udt/ClientContext.h>
#include <udt/NetUserInfo.h>
#include <gtest/gtest.h>

namespace {

// All int values differ, so two numbers swapped between writer and reader show up. The second list
// entry tells a list that was really read from the fallback, which holds the local address alone.
NetAddrInfo Sample() {
  NetAddrInfo a;
  a.m_user.m_nValue = 4;
  a.m_user.m_strUserId = "doctor";
  a.m_user.m_strText = "放射科";
  a.m_user.m_nSocket = 11;
  a.m_user.m_nPartnerSocket = 12;
  a.m_nUDTServerPort = 9000;
  a.m_nNameServerPort = 9001;
  a.m_nServerPort = 40000;
  a.m_strServerIP = "127.0.0.1";
  a.m_nLocalPort = 5000;
  a.m_strLocalIP = "127.0.0.1";
  a.m_nNetType = 1;
  a.m_arrLocalIP.Add("127.0.0.1");
  a.m_arrLocalIP.Add("127.0.0.2");
  return a;
}

TEST(NetAddrInfo, MessageFormRoundTripsAfterOtherElements) {
  CNDKMessage m(81200);
  m.Add(CString("before"));
  AddNetAddrInfo(m, Sample());
  // One string in front, 13 fixed elements ending with the address count, then the two addresses:
  // 16.
  EXPECT_EQ(m.GetNbElements(), 1 + 13 + 2);
  // 5 marks an int and 10 a string. The first five belong to the user, and the 5 at index 12 is
  // the address count.
  const int types[] = {5, 10, 10, 5, 5, 5, 5, 5, 10, 5, 10, 5, 5, 10, 10};
  for (int i = 0; i < 15; ++i) EXPECT_EQ(m.GetDataTypeAt(1 + i), types[i]) << i;
  NetAddrInfo r;
  ASSERT_TRUE(ReadNetAddrInfo(m, 1, r));
  EXPECT_EQ(r.m_user.m_strUserId, "doctor");
  EXPECT_EQ(r.m_user.m_strText, "放射科");
  EXPECT_EQ(r.m_user.m_nPartnerSocket, 12);
  EXPECT_EQ(r.m_nUDTServerPort, 9000);
  EXPECT_EQ(r.m_nNameServerPort, 9001);
  EXPECT_EQ(r.m_nServerPort, 40000);
  EXPECT_EQ(r.m_strServerIP, "127.0.0.1");
  EXPECT_EQ(r.m_nLocalPort, 5000);
  EXPECT_EQ(r.m_nNetType, 1);
  ASSERT_EQ(r.m_arrLocalIP.GetSize(), 2);
  EXPECT_EQ(r.m_arrLocalIP[1], "127.0.0.2");
}

// The read rules for short and lying address messages, keyed by the element count after start.
TEST(NetAddrInfo, ReadRules) {
  struct Case {
    const char* name;
    int keep;     // elements of the full form kept (13 + IPs)
    int ipCount;  // the count element written (when kept)
    bool ok;
    int netType;
    int ips;
  };
  // Eleven elements end at index 10, the local address, which then serves as the only list entry.
  // With 14 kept, one address follows the count, so a claimed 1000000 still yields one.
  const Case cases[] = {
      {"10 elements: refused", 10, 2, false, 0, 0},
      {"11 elements: no network type, local address as only IP", 11, 2, true, 0, 1},
      {"12 elements: local address as only IP", 12, 2, true, 1, 1},
      {"13 elements, count 0", 13, 0, true, 1, 0},
      {"count larger than the IPs there", 14, 1000000, true, 1, 1},
      {"negative count", 15, -5, true, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CNDKMessage full;
    AddNetAddrInfo(full, Sample());
    full.SetAt(12, c.ipCount);
    CNDKMessage m;
    // Two elements in front make the start 2, so the length must be counted from there: 10 kept
    // elements give 12 in all and are still refused.
    m.Add(1);
    m.Add(2);
    for (int i = 0; i < c.keep; ++i) {
      if (full.GetDataTypeAt(i) == NDKDataString) {
        CString s;
        full.GetAt(i, s);
        m.Add(s);
      } else {
        int v = 0;
        full.GetAt(i, v);
        m.Add(v);
      }
    }
    NetAddrInfo r;
    // Old values show what the reader touches: a refusal must leave -7 in place, a success must
    // replace "stale" instead of adding to it.
    r.m_nLocalPort = -7;
    r.m_arrLocalIP.Add("stale");
    EXPECT_EQ(ReadNetAddrInfo(m, 2, r), c.ok ? TRUE : FALSE);
    if (!c.ok) {
      EXPECT_EQ(r.m_nLocalPort, -7);
      continue;
    }
    EXPECT_EQ(r.m_nLocalPort, 5000);
    EXPECT_EQ(r.m_nNetType, c.netType);
    ASSERT_EQ(r.m_arrLocalIP.GetSize(), c.ips);
    if (c.ips) {
      EXPECT_EQ(r.m_arrLocalIP[0], "127.0.0.1");
    }
  }
}

TEST(NetAddrInfo, FieldsOfAnotherTypeKeepTheirValues) {
  CNDKMessage m;
  AddNetAddrInfo(m, Sample());
  m.SetAt(7, CString("not a port"));
  m.SetAt(11, CString("not a type"));
  NetAddrInfo r;
  r.m_nServerPort = 123;
  r.m_nNetType = 2;
  ASSERT_TRUE(ReadNetAddrInfo(m, 0, r));
  EXPECT_EQ(r.m_nServerPort, 123);
  // Unlike the port, a network type that cannot be read becomes 0, not the earlier 2.
  EXPECT_EQ(r.m_nNetType, 0);
}

TEST(NetUserInfo, CopyAndSelfAssignment) {
  NetUserInfo u;
  EXPECT_EQ(u.m_nSocket, 0);
  EXPECT_TRUE(u.m_strUserId.IsEmpty());
  u.m_strUserId = "a";
  u.m_nPartnerSocket = 3;
  NetUserInfo& same = u;
  u = same;
  EXPECT_EQ(u.m_strUserId, "a");
  NetUserInfo copy(u);
  EXPECT_EQ(copy.m_nPartnerSocket, 3);
}

TEST(ClientContext, StartsEmpty) {
  CClientContext c;
  EXPECT_EQ(c.m_nGetInfoId, -1);
  EXPECT_EQ(c.m_pRecvBuffer, nullptr);
  EXPECT_EQ(c.m_pSendBuffer, nullptr);
  EXPECT_EQ(c.m_pWork, nullptr);
  EXPECT_EQ(c.m_pReplyMsg, nullptr);
  EXPECT_EQ(c.m_bLogon, 0);
  EXPECT_EQ(c.m_nKeepAliveTimer, 0);
  EXPECT_EQ((int)c.m_eType, 0);
  EXPECT_EQ(c.m_msgRecv.GetNbElements(), 0);
  EXPECT_TRUE(c.m_addrInfo.m_arrLocalIP.IsEmpty());
  EXPECT_TRUE(c.m_mapWaitingWorks.IsEmpty());
  // Both events reset themselves and start unsignalled.
  EXPECT_EQ(WaitForSingleObject(c.m_evtReplyArrived, 0), (DWORD)WAIT_TIMEOUT);
  c.m_evtReplyArrived.SetEvent();
  EXPECT_EQ(WaitForSingleObject(c.m_evtReplyArrived, 0), (DWORD)WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(c.m_evtReplyArrived, 0), (DWORD)WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(c.m_evtReplyConsumed, 0), (DWORD)WAIT_TIMEOUT);
  // This value is seen on the wire, as the two-byte type at the head of a reply frame.
  EXPECT_EQ((int)CClientContext::eGetInfoReply, 1510);
  EXPECT_EQ((int)CClientContext::ePeer, 2);
}

}  // namespace
