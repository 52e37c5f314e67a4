// CClientContext: the record of one UDT connection (to the server, from a client or to a peer),
// with its buffers, locks, events and state. The server allocates the two frame buffers when it
// takes a context into use and releases them when it frees it; the destructor releases members only.
#pragma once

#include <base/Map.h>
#include <base/Sync.h>
#include <udt/NDKMessage.h>
#include <udt/NetUserInfo.h>

class CUDTWork;

class CClientContext {
 public:
  // The kind of a connection.
  enum eContextType {
    eAccepted = 1,  // accepted by this program's UDT server
    ePeer = 2,      // outgoing connection to a peer, owned by a CUDTWork
    eServer = 3,    // connection to the server
  };
  // The type field of a UDT frame.
  enum eUDTMsgType {
    eCommand = 1000,
    eGetInfo = 1500,
    eGetInfoReply = 1510,
    eNDKMessage = 2000,
    eRelay = 3000,
    eRawData = 4000,
  };
  enum { kBufferSize = 65536 };  // bytes of the receive and send buffers

  CClientContext();
  CClientContext(const CClientContext&) = delete;
  CClientContext& operator=(const CClientContext&) = delete;
  ~CClientContext() = default;

  int m_nKey = 0;             // key in the server's connection table
  int m_nSocket = 0;          // the UDT socket
  CCriticalSection m_csBusy;  // with m_bReceiving: keeps the context alive while a thread reads it
  int m_bReceiving = 0;
  CCriticalSection m_csRecv;      // guards m_pRecvBuffer and m_nRecvLength
  char* m_pRecvBuffer = nullptr;  // kBufferSize bytes while in use
  int m_nRecvLength = 0;          // bytes of the current frame
  CCriticalSection m_csSend;      // held while a frame is built in m_pSendBuffer and written
  char* m_pSendBuffer = nullptr;  // kBufferSize bytes while in use
  CUDTWork* m_pWork = nullptr;    // the peer session owning the connection, if any
  eContextType m_eType;
  CNDKMessage m_msgRecv;         // refilled for every message frame
  NetAddrInfo m_addrInfo;        // to the server: this user's addresses as the server reported them
  CCriticalSection m_csGetInfo;  // with the two events: one information request waits for its reply
  int m_nGetInfoId = -1;         // -1 when no request waits
  CEvent m_evtReplyArrived;      // automatic reset, not signalled
  CEvent m_evtReplyConsumed;     // automatic reset, not signalled
  CNDKMessage* m_pReplyMsg = nullptr;
  // Guards m_nGetInfoId and m_pReplyMsg between the waiting requester and the receiving thread,
  // so a reply is never parsed into a message whose requester has given up.
  CCriticalSection m_csReply;
  NetUserInfo m_user;
  int m_bLogon = 0;
  int m_nKeepAliveTimer = 0;                                           // 0 when no keep-alive timer runs
  CMap<CUDTWork*, CUDTWork*, CUDTWork*, CUDTWork*> m_mapWaitingWorks;  // set-ups in progress here
  int m_bForwardBound = 0;  // the server forwards this connection's bytes to its partner
  // The main connection a relay request (81370) on this connection asked the server to reach;
  // only that connection's user may bind this one into a relay pair.
  int m_nForwardTarget = 0;
  int m_bNoCallback = 0;    // a close this side asked for: no OnDisconnect
  int m_bFileTransfer = 0;  // a file is on the way; framed message sends are refused
  int m_bPooled = 0;        // read by the server's receiving pool (non-blocking), not a thread of its own
};
