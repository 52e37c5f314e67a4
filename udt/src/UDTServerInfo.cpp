// CUDTServer: get-info requests and their replies, login, the address exchange and the command
// dispatch.
#include <udt/UDTServer.h>

#include <udt/udt.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

// ---- request and reply ----

int CUDTServer::SendGetInfo(CNDKMessage* request, CClientContext* ctx, CNDKMessage& reply) {
  // Returns 1 when the matching answer has been stored in reply, UDT::ERROR when the send failed,
  // and 0 for a null argument, a send that took nothing or a wait that ran out. The callers in
  // this file compare with 1, so the other two count as the same failure to them.
  if (!request || !ctx) return 0;
  // Held for the whole exchange. The context has a single slot for a pending request, m_nGetInfoId
  // and m_pReplyMsg, so a second request on the same connection has to wait until the first is
  // answered or has timed out.
  CSingleLock one(&ctx->m_csGetInfo, TRUE);
  {
    // The slot is armed before the send, because the answer can be handled on another thread
    // before SendMsg has returned.
    CSingleLock lock(&ctx->m_csReply, TRUE);
    ctx->m_nGetInfoId = (int)request->GetId();
    ctx->m_pReplyMsg = &reply;
    ctx->m_evtReplyArrived.ResetEvent();
    // Not the reply-consumed event: the previous reply's handshake may not have taken it yet,
    // and clearing it would hold the receiving thread (and this reply) for a whole second.
  }
  int r = SendMsg(ctx, request, CClientContext::eGetInfo, 0);
  int result = r == UDT::ERROR ? UDT::ERROR : 0;
  // The result of the wait is not used. Whether the answer came is read from m_nGetInfoId under
  // the lock, so an answer that arrives just as the time runs out still counts.
  if (r > 0) WaitForSingleObject(ctx->m_evtReplyArrived.m_hObject, kGetInfoTimeoutMs);
  {
    CSingleLock lock(&ctx->m_csReply, TRUE);
    // OnSetInfo puts -1 here when it accepts the answer. After a timeout the request's own id is
    // still in place and the result stays 0.
    if (r > 0 && ctx->m_nGetInfoId == -1) {
      result = 1;
      ctx->m_evtReplyConsumed.SetEvent();
    }
    // Disarmed on every outcome, since reply belongs to the caller and is usually a local variable
    // there; the pointer must not outlive this call.
    ctx->m_nGetInfoId = -1;
    ctx->m_pReplyMsg = nullptr;
  }
  return result;
}

// Receiving half of SendGetInfo. Returns the id still waited for, or -1 when nothing is pending or
// this reply has just settled the request.
int CUDTServer::OnSetInfo(CNDKMessage& reply, CClientContext* ctx) {
  bool matched = false;
  int pending;
  {
    CSingleLock lock(&ctx->m_csReply, TRUE);
    // Compares addresses, not contents: the message must have been read into the very object the
    // requester registered. Anything else is no answer to the pending request and leaves the slot
    // alone.
    if (ctx->m_pReplyMsg != &reply) return ctx->m_nGetInfoId;
    // A reply with another id leaves the request pending, and the requester goes on waiting for
    // the rest of its time.
    if (ctx->m_nGetInfoId != -1 && ctx->m_nGetInfoId == (int)reply.GetId()) {
      ctx->m_nGetInfoId = -1;
      ctx->m_evtReplyArrived.SetEvent();
      matched = true;
    }
    pending = ctx->m_nGetInfoId;
  }
  // The requester reads the reply before this connection may receive the next one. A signal
  // left over from an earlier request only shortens this wait: the reply target is cleared under
  // the reply lock before the requester reads, so a later reply can never land in it.
  if (matched) WaitForSingleObject(ctx->m_evtReplyConsumed.m_hObject, 1000);
  // The copy taken under the lock is returned, because the requester may have armed the slot for
  // its next request by now.
  return pending;
}

void CUDTServer::NetAddrInfoToMsg(NetAddrInfo& info, CNDKMessage& msg) { AddNetAddrInfo(msg, info); }

// k is the index at which the address record starts. It is 0 in a reply to UDT_INFO_ADDR_RECORD, 2
// in a try-local command behind the work id and the key, and 4 in a punching command.
BOOL CUDTServer::NetAddrInfoFromMsg(NetAddrInfo& info, CNDKMessage& msg, int k) {
  return ReadNetAddrInfo(msg, k, info);
}

// ---- serving side ----

int CUDTServer::OnLogin(CString user, CString password, CClientContext* ctx, CString* error) {
  (void)password;
  (void)error;
  if (!ctx) return 0;
  // The logon flag and the user record are read for other connections under this same lock, for
  // instance when a reverse connection looks up its target.
  CSingleLock lock(&m_csContexts, TRUE);
  ctx->m_bLogon = 1;
  ctx->m_user.m_strUserId = user;
  // The user's socket number is the context's key in m_mapContexts. Peers send it back as the
  // target of their commands, so it has to be the key and not the UDT socket.
  ctx->m_user.m_nSocket = ctx->m_nKey;
  // The address record carries its own copy of the user. DoLogin fetches that record right after
  // the login and learns its socket number from it.
  ctx->m_addrInfo.m_user = ctx->m_user;
  return 1;
}

// The request holds the UDT port, the name server port, the local port, a count and then that many
// local addresses, as GetAddrAtServer builds it. m_strServerIP and m_nServerPort are read here but
// not set, so they must be filled in before.
void CUDTServer::OnGetInfoAddrAtServer(CNDKMessage& request, CNDKMessage& reply, CClientContext* ctx) {
  NetAddrInfo& info = ctx->m_addrInfo;
  // Five elements are the four fixed ones and at least one address. A shorter request changes
  // nothing in the record but still gets the reply below.
  if (request.GetNbElements() >= 5) {
    request.GetAt(0, info.m_nUDTServerPort);
    request.GetAt(1, info.m_nNameServerPort);
    request.GetAt(2, info.m_nLocalPort);
    int n = 0;
    request.GetAt(3, n);
    // The count comes from the peer: only the elements that are there.
    if (n < 0) n = 0;
    // With 6 elements and a claimed count of 10, n becomes 2 and the loop reads elements 4 and 5.
    if (n > request.GetNbElements() - 4) n = (int)request.GetNbElements() - 4;
    CString joined;
    bool match = false;
    // Emptied first, so that a repeated request replaces the list instead of adding to it.
    info.m_arrLocalIP.RemoveAll();
    for (int i = 0; i < n; ++i) {
      CString ip;
      request.GetAt(4 + i, ip);
      info.m_arrLocalIP.Add(ip);
      joined += ip + ";";
      if (!info.m_strServerIP.IsEmpty() && ip == info.m_strServerIP) match = true;
    }
    // Type 1 means the peer's own address and port are the ones recorded for it here, so nothing
    // translates between them. A local port 4000 recorded here as 4000 with a matching address
    // gives 1; recorded as 31022 it stays 2. ConnectToPeer chooses its method by this number.
    int type = 2;
    if (match && info.m_nLocalPort == info.m_nServerPort) {
      type = 1;
      info.m_strLocalIP = info.m_strServerIP;
    }
    info.m_nNetType = type;
    // With several addresses and no match there is no telling which one to use, so only a sole
    // address is taken, and an address set earlier is kept.
    if (info.m_strLocalIP.IsEmpty() && n == 1) info.m_strLocalIP = info.m_arrLocalIP[0];
    CString text;
    text.Format("Receive Local IP:%s Port:%d NetType:%d IPS:%s\n", joined, info.m_nLocalPort, type, joined);
    AppendLog(text);
  }
  // Without a known address the reply stays empty. GetAddrAtServer asks for at least two elements
  // and therefore reports failure.
  if (!info.m_strServerIP.IsEmpty() && info.m_nServerPort != 0) {
    reply.Add(info.m_nServerPort);
    reply.Add(info.m_strServerIP);
    reply.Add(info.m_nNetType);
    reply.Add(GetMyNamServerPort());
  }
}

// Binds a fresh peer connection to a work. Element 0 of the reply is 1 for accepted or 0 for
// refused, and ConnectAndBind reads the text behind it only after a 0.
int CUDTServer::OnGetInfoPeerHello(CNDKMessage& request, CNDKMessage& reply, CClientContext* ctx) {
  if (request.GetNbElements() < 7) {
    reply.Add(0);
    reply.Add(CString("参数错误"));
    return -1;
  }
  int workId = 0;
  unsigned long key = 0;
  NetUserInfo user;
  request.GetAt(0, workId);
  request.GetAt(1, key);
  request.GetAt(2, user.m_nValue);
  request.GetAt(3, user.m_strUserId);
  request.GetAt(4, user.m_strText);
  request.GetAt(5, user.m_nSocket);
  request.GetAt(6, user.m_nPartnerSocket);
  CUDTWork* work = nullptr;
  bool isNew = false, pinned = false;
  // A key names a work that waits on this side, as when the peer connects back or tries the local
  // addresses. Key 0 comes from a peer that connected on its own account, so the application is
  // asked for a work.
  if (key != 0) {
    work = FindWaitingWork((unsigned int)key);
    pinned = work != nullptr;
  } else {
    work = OnRequestUDTWork(user, workId);
    isNew = work != nullptr;
  }
  if (!work) {
    reply.Add(0);
    reply.Add(CString("用户拒绝连接"));
    return -1;
  }
  // State 4 is the wait for the local try. It has to become 5 before the event is set below, since
  // ConnectToPeer checks the state as soon as it wakes.
  if (work->m_nConnectState == 4) work->m_nConnectState = 5;
  {
    // The table lock is taken before the carrier lock, the same order as in the relay step of
    // ConnectToPeer. Taking them the other way round could deadlock.
    CSingleLock tableLock(&m_csContexts, TRUE);
    CSingleLock carrier(&work->m_csCarrier, TRUE);
    work->m_pServer = this;
    work->m_pUDTContext = ctx;
    ctx->m_pWork = work;
    ctx->m_user = user;
  }
  // Set after the link is complete, because the woken ConnectToPeer looks at m_pUDTContext to
  // decide whether it is connected.
  work->m_evConnect.SetEvent();
  reply.Add(1);
  reply.Add(CString("参数错误"));
  // Only a work just supplied by the application is told here. A waiting work belongs to a running
  // ConnectToPeer, which reports the success through its return value.
  if (isNew) work->OnConnected(10);
  // Balances the pin from FindWaitingWork. It comes last, as the application may destroy the work
  // once it is unpinned.
  if (pinned) work->Unpin();
  return 1;
}

// Answers one request by filling reply. An unknown id leaves the reply empty, and only the peer
// hello can return something other than 0.
int CUDTServer::OnGetInfo(CNDKMessage& request, CNDKMessage& reply, CClientContext* ctx) {
  if (!ctx) return 0;
  switch (request.GetId()) {
    case UDT_INFO_ADDR_AT_SERVER:
      OnGetInfoAddrAtServer(request, reply, ctx);
      return 0;
    case UDT_INFO_CONNECTION_COUNT: {
      CSingleLock lock(&m_csContexts, TRUE);
      reply.Add((int)m_mapContexts.GetCount());
      return 0;
    }
    case UDT_INFO_LOGIN: {
      if (request.GetNbElements() < 2) return 0;
      CString user, password, error;
      request.GetAt(0, user);
      request.GetAt(1, password);
      int r = OnLogin(user, password, ctx, &error);
      reply.Add(r);
      if (r == 0) reply.Add(error);
      return 0;
    }
    // The number of elements chooses the record: none asks for the requester's own, one gives a
    // user id, two or more give a context key in element 1. When nobody is found the reply stays
    // empty.
    case UDT_INFO_ADDR_RECORD: {
      CClientContext* other = ctx;
      CSingleLock lock(&m_csContexts, TRUE);
      if (request.GetNbElements() == 1) {
        CString uid;
        request.GetAt(0, uid);
        // The lock is released for the search by name, which yields a key and not a pointer. The
        // connection may go in between, so the key is looked up again under the lock.
        lock.Unlock();
        int socket = GetSocketIDByUID(uid);
        lock.Lock();
        other = nullptr;
        if (socket != 0) m_mapContexts.Lookup(socket, other);
      } else if (request.GetNbElements() >= 2) {
        long handle = 0;
        request.GetAt(1, handle);
        other = nullptr;
        // A context whose user has no socket number yet counts as not found, even when its key is
        // in the table.
        if (handle == 0 || !m_mapContexts.Lookup((int)handle, other) || !other || !other->m_user.m_nSocket)
          other = nullptr;
      }
      if (other) NetAddrInfoToMsg(other->m_addrInfo, reply);
      return 0;
    }
    case UDT_INFO_PEER_HELLO:
      return OnGetInfoPeerHello(request, reply, ctx);
    case UDT_INFO_REVERSE_CONNECT: {
      if (request.GetNbElements() < 3) {
        reply.Add(0);
        reply.Add(CString("参数错误"));
        return 0;
      }
      int workId = 0, target = 0;
      unsigned long key = 0;
      request.GetAt(0, workId);
      request.GetAt(1, key);
      request.GetAt(2, target);
      // Held until the command is sent, so that the target found in the table stays there while it
      // is used.
      CSingleLock lock(&m_csContexts, TRUE);
      CClientContext* to = nullptr;
      // Only a logged-on user asks another to connect back to it.
      if (!ctx->m_bLogon || !target || !m_mapContexts.Lookup(target, to) || !to) {
        reply.Add(0);
        reply.Add(CString("找不到对方的连接"));
        return 0;
      }
      CNDKMessage cmd(UDT_CMD_CONNECT_FROM_SERVER);
      cmd.Add(workId);
      // The key travels to the target and comes back in its hello, where it leads to the work
      // waiting at the requester.
      cmd.Add(key);
      NetAddrInfoToMsg(ctx->m_addrInfo, cmd);
      int r = SendCmd(to, &cmd);
      // 1 says that the command went out, not that the target will connect. The requester goes on
      // waiting for the connection itself.
      reply.Add(r > 0 ? 1 : 0);
      reply.Add(CString(r > 0 ? "参数错误" : "发送请求失败"));
      return 0;
    }
    case UDT_INFO_CREATE_TURNING_PORT:
      reply.Add(CreateTurningSocketFor(ctx));
      return 0;
    // The reply stays empty. GetDestroyUDPTurningPort is content with any matching reply and does
    // not look into it.
    case UDT_INFO_DESTROY_TURNING_PORT: {
      int port = 0;
      request.GetAt(0, port);
      RemoveTurningSocketOf(ctx, port);
      return 0;
    }
  }
  return 0;
}

// ---- requesting side ----

CClientContext* CUDTServer::MainIfUp() {
  // The flag and the pointer are read under one lock, so a main context whose connection is not up
  // yet gives null.
  CSingleLock state(&m_csState, TRUE);
  return m_bConnected ? m_pMainContext : nullptr;
}

CString CUDTServer::GetLocalIP(CStringArray* list) {
  CSingleLock state(&m_csState, TRUE);
  // The interfaces are listed only while the cache is empty; later calls return the cached
  // addresses, even if the interfaces have changed since.
  if (m_arrLocalIPCache.GetSize() == 0) {
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) == 0) {
      for (ifaddrs* a = all; a; a = a->ifa_next) {
        // getifaddrs may list an interface without an address, so the pointer is tested before the
        // family.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP) ||
            (a->ifa_flags & IFF_LOOPBACK))
          continue;
        const sockaddr_in* in = (const sockaddr_in*)a->ifa_addr;
        if ((ntohl(in->sin_addr.s_addr) >> 24) == 0) continue;
        char ip[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &in->sin_addr, ip, sizeof(ip));
        m_arrLocalIPCache.Add(CString(ip));
      }
      freeifaddrs(all);
    }
    // A host with no other interface is known by its loop-back address, as Windows reports it.
    if (m_arrLocalIPCache.GetSize() == 0) m_arrLocalIPCache.Add(CString("127.0.0.1"));
  }
  if (list) list->Copy(m_arrLocalIPCache);
  return m_arrLocalIPCache.GetSize() ? m_arrLocalIPCache[0] : CString();
}

BOOL CUDTServer::GetAddrAtServer() {
  CClientContext* main = MainIfUp();
  if (!main) return 0;
  GetLocalIP(&main->m_addrInfo.m_arrLocalIP);
  sockaddr_in own{};
  int len = sizeof(own);
  // The port this end really uses goes into the request. The server compares it with the port it
  // has recorded to tell whether the connection is translated.
  UDT::getsockname(main->m_nSocket, (sockaddr*)&own, &len);
  CNDKMessage request(UDT_INFO_ADDR_AT_SERVER);
  request.Add(m_nListenPort);
  request.Add(m_nMyNameServerPort);
  request.Add((int)ntohs(own.sin_port));
  request.Add((int)main->m_addrInfo.m_arrLocalIP.GetSize());
  for (INT_PTR i = 0; i < main->m_addrInfo.m_arrLocalIP.GetSize(); ++i)
    request.Add(main->m_addrInfo.m_arrLocalIP[i]);
  CNDKMessage reply;
  if (SendGetInfo(&request, main, reply) != 1 || reply.GetNbElements() < 2) return 0;
  NetAddrInfo& info = main->m_addrInfo;
  reply.GetAt(0, info.m_nServerPort);
  reply.GetAt(1, info.m_strServerIP);
  // The last two elements are optional; without them the type and the name server port keep their
  // former values.
  if (reply.GetNbElements() >= 3) reply.GetAt(2, info.m_nNetType);
  if (reply.GetNbElements() >= 4) reply.GetAt(3, m_nServerNameServerPort);
  info.m_nLocalPort = ntohs(own.sin_port);
  CString text;
  text.Format("Receive Remote IP %s Port:%d NatType:%d", info.m_strServerIP, info.m_nServerPort,
              info.m_nNetType);
  AppendLog(text);
  // Type 2 is a connection behind address translation, whose mapping lapses when nothing is sent
  // for a while, so the keep-alive starts at once.
  if (info.m_nNetType == 2) StartSendActive(main);
  return 1;
}

// Returns -1 when there is no answer, which keeps a failure apart from a count of 0.
int CUDTServer::GetConnectionCount() {
  CClientContext* main = MainIfUp();
  if (!main) return -1;
  CNDKMessage request(UDT_INFO_CONNECTION_COUNT), reply;
  if (SendGetInfo(&request, main, reply) != 1 || reply.GetNbElements() < 1) return -1;
  int n = -1;
  reply.GetAt(0, n);
  return n;
}

BOOL CUDTServer::DoLogin(CString user, CString password, CString* info) {
  CString text;
  BOOL result = 0;
  CClientContext* main = MainIfUp();
  if (!main) {
    text = "没有连接到服务器";
  } else {
    CNDKMessage request(UDT_INFO_LOGIN), reply;
    request.Add(user);
    request.Add(password);
    if (SendGetInfo(&request, main, reply) != 1) {
      text = "发送登陆消息失败";
    } else if (reply.GetNbElements() < 1) {
      text = "返回参数错误";
    } else {
      int r = 0;
      reply.GetAt(0, r);
      result = r != 0;
      if (result) {
        NetAddrInfo self;
        // A login counts only when the server's record of this connection can be fetched as well.
        // ConnectToPeer passes that record and its user on to peers, who need the socket number in
        // it to answer.
        if (!GetSelfNetAddrInfo(main, self)) {
          text = "获取信息失败";
          result = 0;
        } else {
          main->m_addrInfo = self;
          main->m_user = self.m_user;
          main->m_bLogon = 1;
          text.Format("%s登陆成功,AddrAtServer[%s:%d] AddrAtLocal[%s:%d]\n", self.m_user.m_strUserId,
                      self.m_strServerIP, self.m_nServerPort, self.m_strLocalIP, self.m_nLocalPort);
          AppendLog(text);
        }
      } else if (reply.GetNbElements() >= 2) {
        reply.GetAt(1, text);
      }
    }
  }
  // The caller gets the text in both cases: the login line after a success, the reason after a
  // failure.
  if (info) *info = text;
  if (!result) SetError(text);
  return result;
}

BOOL CUDTServer::GetIsLogin() {
  CClientContext* main = MainIfUp();
  return main && main->m_bLogon;
}

CClientContext* CUDTServer::GetMainContext() {
  CClientContext* main = MainIfUp();
  return main && main->m_bLogon ? main : nullptr;
}

BOOL CUDTServer::GetNetAddrInfoByUID(CString uid, NetAddrInfo& info) {
  if (uid.IsEmpty()) return 0;
  CClientContext* main = MainIfUp();
  if (!main) return 0;
  CNDKMessage request(UDT_INFO_ADDR_RECORD), reply;
  request.Add(uid);
  return SendGetInfo(&request, main, reply) == 1 && NetAddrInfoFromMsg(info, reply, 0);
}

BOOL CUDTServer::GetNetAddrInfoByPointer(long handle, NetAddrInfo& info) {
  CClientContext* main = MainIfUp();
  if (!main) return 0;
  CNDKMessage request(UDT_INFO_ADDR_RECORD), reply;
  // The empty user id only fills element 0, so that the server sees two elements and searches by
  // the key in element 1.
  request.Add(CString());
  request.Add(handle);
  return SendGetInfo(&request, main, reply) == 1 && NetAddrInfoFromMsg(info, reply, 0);
}

BOOL CUDTServer::GetSelfNetAddrInfo(CClientContext* ctx, NetAddrInfo& info) {
  if (!ctx) return 0;
  // A request without elements asks for the record of the connection it is sent on.
  CNDKMessage request(UDT_INFO_ADDR_RECORD), reply;
  return SendGetInfo(&request, ctx, reply) == 1 && NetAddrInfoFromMsg(info, reply, 0);
}

BOOL CUDTServer::GetCreateUDPTurningPort(int& port) {
  port = 0;
  CClientContext* main = MainIfUp();
  if (!main) return 0;
  CNDKMessage request(UDT_INFO_CREATE_TURNING_PORT), reply;
  if (SendGetInfo(&request, main, reply) == 1) reply.GetAt(0, port);
  return port != 0;
}

BOOL CUDTServer::GetDestroyUDPTurningPort(int port) {
  // Port 0 means that none was created, so there is nothing to remove and this succeeds even
  // without a connection.
  if (port == 0) return 1;
  CClientContext* main = MainIfUp();
  if (!main) return 0;
  CNDKMessage request(UDT_INFO_DESTROY_TURNING_PORT), reply;
  request.Add(port);
  return SendGetInfo(&request, main, reply) == 1;
}

// ---- commands ----

int CUDTServer::OnCmd(CNDKMessage& msg, CClientContext* ctx) {
  // One dispatcher serves both ends: the server side handles the forward to the server and the
  // forward bind, a client the rest. The handlers answer with commands of their own, so the result
  // is 0 throughout.
  if (!ctx) return 0;
  switch (msg.GetId()) {
    case UDT_CMD_KEEPALIVE:
      break;
    case UDT_CMD_CONNECT_FROM_SERVER:
      OnCmdRequestConnectFromServer(msg, ctx);
      break;
    case UDT_CMD_CONNECT_FAILED:
      OnCmdConnectFailed(msg, ctx);
      break;
    case UDT_CMD_UDP_PUNCHING:
      OnCmdRequestUDPPunching(msg, ctx);
      break;
    case UDT_CMD_UDP_PUNCHING_UDP_SOCKET:
      OnCmdRequestUDPPunchingUDPSocket(msg, ctx);
      break;
    case UDT_CMD_WORK_STATUS:
      OnCmdRequestUDPWorkStatus(msg, ctx);
      break;
    case UDT_CMD_TRY_LOCAL:
      OnCmdRequestUDPTryLocal(msg, ctx);
      break;
    case UDT_CMD_FORWARD_TO_SERVER:
      OnCmdRequestConnectForwardingToServer(msg, ctx);
      break;
    case UDT_CMD_FORWARD_FROM_SERVER:
      OnCmdRequestConnectForwardingFromServer(msg, ctx);
      break;
    case UDT_CMD_FORWARD_BIND:
      OnCmdRequestConnectForwardingBind(msg, ctx);
      break;
    case UDT_MSG_FORWARD_BIND_OK:
      OnCmdRequestConnectForwardingBindOk(msg, ctx);
      break;
  }
  return 0;
}

namespace {

// Whether a status report answers the request a work waits on (its state says which). One
// method's answer can come after the requester has gone on to the next method with the same
// key: a late failure of the punching must not end the wait for the relay.
bool StatusFits(int waiting, int status) {
  // In state 7 a late -1 from the punching is refused, while 8 passes and becomes the new state,
  // in which 9 and 10 are still accepted.
  switch (waiting) {
    case 4:  // local try
      return status == 5 || status == 6 || status == -1;
    case 1:  // UDT punching
      return status == 2 || status == -1;
    case 7:  // relay through the server
    case 8:
      return status == 8 || status == 9 || status == 10;
    case 11:  // UDP session
      return status == 12 || status == -1;
    case CUDTWork::kWaitingReverseConnect:  // answered by a connection or by 81325 only
      return false;
    case 12:
      return status == -1;
    default:
      return true;
  }
}

}  // namespace

// The report carries the key, the status and then what the status calls for: address and port for
// 2 and 12, the relay target for 9, an error text for -1.
void CUDTServer::OnCmdRequestUDPWorkStatus(CNDKMessage& msg, CClientContext*) {
  if (msg.GetNbElements() < 3) return;
  unsigned long key = 0;
  int status = 0;
  msg.GetAt(0, key);
  msg.GetAt(1, status);
  CUDTWork* work = FindWaitingWork((unsigned int)key);
  if (!work) return;
  {
    // Under the carrier lock: a UDP set-up reads these while it waits.
    CSingleLock carrier(&work->m_csCarrier, TRUE);
    if (!StatusFits(work->m_nConnectState, status)) {
      // The lock is a member of the work, so it is released before Unpin, after which the work may
      // be destroyed.
      carrier.Unlock();
      work->Unpin();
      return;
    }
    if ((status == 2 || status == 12) && msg.GetNbElements() >= 4) {
      unsigned int ip = 0;
      unsigned short port = 0;
      msg.GetAt(2, ip);
      msg.GetAt(3, port);
      work->m_nPeerIP = ip;
      work->m_nPeerPort = port;
      if (msg.GetNbElements() >= 5) msg.GetAt(4, work->m_nPeerLocalPort);
    } else if (status == 9) {
      msg.GetAt(2, work->m_nRelayTarget);
    } else if (status == -1) {
      msg.GetAt(2, work->m_strLastError);
    }
    // Set after the values that belong to it and before the event, since the woken thread goes by
    // the state and then reads those values.
    work->m_nConnectState = status;
    // Status 8 only says that the server has passed the request on. The requester sleeps on in the
    // same wait until 9 or 10 arrives.
    if (status != 8) work->m_evConnect.SetEvent();
    if (work->m_pUDPSocket) work->m_pUDPSocket->SetPunchEvent();
  }
  work->Unpin();
}

void CUDTServer::OnCmdConnectFailed(CNDKMessage& msg, CClientContext*) {
  // Here the text comes first and the key second, the reverse of a status report.
  if (msg.GetNbElements() < 2) return;
  unsigned long key = 0;
  msg.GetAt(1, key);
  CUDTWork* work = FindWaitingWork((unsigned int)key);
  if (!work) return;
  {
    // Only the wait for the reverse connection takes it: one that comes after that wait has
    // ended must not end the next method's wait under the same key.
    CSingleLock carrier(&work->m_csCarrier, TRUE);
    if (work->m_nConnectState == CUDTWork::kWaitingReverseConnect) {
      msg.GetAt(0, work->m_strLastError);
      // State 0 without a connection sends ConnectToPeer on to the relay instead of waiting out
      // its time.
      work->m_nConnectState = 0;
      work->m_evConnect.SetEvent();
    }
  }
  work->Unpin();
}

// ---- pending requests ----

void CUDTServer::EnterWaitingWork(CUDTWork* work) {
  // Call this before the request goes out, or a quick answer finds no work under its key. An entry
  // already there under the same key is replaced.
  CSingleLock lock(&m_csWaitingWorks, TRUE);
  m_mapWaitingWorks.SetAt(work->GetRequestKey(), work);
}

void CUDTServer::LeaveWaitingWork(CUDTWork* work) {
  CSingleLock lock(&m_csWaitingWorks, TRUE);
  CUDTWork* found = nullptr;
  // The entry is removed only while it still names this work, so that leaving does not take away
  // another work entered under the same key.
  if (m_mapWaitingWorks.Lookup(work->GetRequestKey(), found) && found == work)
    m_mapWaitingWorks.RemoveKey(work->GetRequestKey());
}

CUDTWork* CUDTServer::FindWaitingWork(unsigned int key) {
  // Key 0 stands for no waiting work. A work that is returned has been pinned, and the caller must
  // Unpin it on every path.
  if (key == 0) return nullptr;
  CSingleLock lock(&m_csWaitingWorks, TRUE);
  CUDTWork* work = nullptr;
  if (!m_mapWaitingWorks.Lookup(key, work)) return nullptr;
  work->Pin();  // the application may end its wait and destroy the work meanwhile
  return work;
}
