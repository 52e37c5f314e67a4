// CUDPSocket: a plain UDP endpoint with its own receiving thread, used for address discovery and
// hole punching, for relay ports at the server and as the carrier of a UDP peer session.
//
// Peer datagrams start with a kind letter: 'd' message (u32 id + elements, at most 1053 bytes),
// 'g' raw, 'h' raw without control, 'k' DICOM buffer, 'i' end (sent three times), 'j' keep-alive
// probe, 'l' keep-alive answer.
//
// Life: the receiving thread hands every datagram to the callback. Shutdown wakes the thread; the
// thread itself closes the system handle as it ends (so no other socket can take the handle's
// number while the thread still reads it) and deletes the object when the delete-on-exit flag is
// set. Close waits for the thread and must not be called from it.
#pragma once

#include <base/Clock.h>
#include <base/Sync.h>
#include <base/Thread.h>
#include <udt/NDKMessage.h>

#include <netinet/in.h>

#include <atomic>
#include <string>
#include <vector>

class CUDTServer;
class CUDTWork;

typedef void (*UDPReceiveFun)(char* data, int length, sockaddr_in* sender, void* userData);

class CUDPSocket {
 public:
  enum { kBufferSize = 2048, kMaxDatagram = 1053, kSilenceMs = 20000 };

  CUDPSocket();
  CUDPSocket(const CUDPSocket&) = delete;
  CUDPSocket& operator=(const CUDPSocket&) = delete;
  virtual ~CUDPSocket();

  // Opens an IPv4 socket of the type (SOCK_DGRAM), bound to any address and port (0: the system
  // chooses), starts the receiving thread. Returns the local port, 0 on failure or when open.
  int Create(int port, int socketType);
  // Wakes the punch event, shuts down, waits for the receiving thread, releases the buffers.
  void Close();
  // Stops the keep-alive timer and gives a held relay port back (with an owning server), restores
  // the default callback, ends the receiving thread (which then closes the handle).
  void Shutdown();

  int SendTo(const char* data, int length, const sockaddr_in* to);
  int SendToRepeat(const char* data, int length, const sockaddr_in* to, int count);
  // 'd' datagram of the message to `to` (null: the peer address). 0 for a null message or when
  // the elements do not all fit into the maximum datagram; nothing is sent then.
  int SendMsg(CNDKMessage* msg, const sockaddr_in* to = nullptr);
  // The message to the socket's own loop-back address: delivered by its own receiving thread.
  int SendMsgToSelf(CNDKMessage* msg);
  // The caller's buffer with its first byte replaced by 'g' / 'k', to the peer.
  int SendBuffer(char* data, int length);
  int SendDicomBuffer(char* data, int length);
  // 'h' followed by a copy of the bytes; refused (0) above kBufferSize - 1 bytes.
  int SendBufferWithOutCtrl(const char* data, int length);
  // Three 'i' datagrams to the peer.
  void SendDisconnect();
  // 'l' (answer non-zero) or 'j' to the peer, then the silence rule: a session silent for more
  // than 20 s ends (the work is told OnDisconnect(null), the socket deletes itself).
  void SendActive(int answer);
  // A datagram has arrived before and none for more than 20000 ms on the process clock.
  BOOL IsTimeOut() const { return IsTimeOut(GetTickCount()); }
  // The silence rule at a given tick (a probe's own time).
  BOOL IsTimeOut(DWORD now) const;
  int GetLocalPort() const;
  // Waits (real time, at most ms) until the datagrams already received have been handed to the
  // callback, so a close does not drop them.
  void WaitUntilDrained(int ms);

  void ResetPunchEvent() { m_evPunch.ResetEvent(); }
  void SetPunchEvent() { m_evPunch.SetEvent(); }
  DWORD WaitPunchEvent(DWORD ms) { return WaitForSingleObject(m_evPunch.m_hObject, ms); }

  // Opens a datagram socket that is safe beside UDT4, or -1. UDT4 closes a multiplexer's UDP
  // socket before it stops the thread that reads it, so for a moment that thread reads whatever
  // socket next gets the same number; a blocking one would hold it (and with it every UDT call
  // of the process) for good. These sockets are non-blocking, from the start, and numbered
  // above the range UDT's own sockets use; wait for them with WaitReadable.
  static int OpenDatagramSocket(int socketType = SOCK_DGRAM);
  // Waits until the handle has a datagram, an error or a shutdown: TRUE, or FALSE after ms
  // milliseconds of real time (-1: no limit).
  static BOOL WaitReadable(int handle, int ms);

  static void MakeAddr(sockaddr_in& addr, const char* ip, int port, int family = AF_INET);
  static void MakeAddrFromHost(sockaddr_in& addr, unsigned int hostOrderIp, int port, int family = AF_INET);
  static BOOL IsSameAddr(const sockaddr_in& a, const sockaddr_in& b);
  // A session's datagrams come only from the address its set-up agreed on (the peer, or the
  // relay port that carries the session) or from the socket itself (SendMsgToSelf). A peer on
  // this host speaks from whichever of the host's addresses the route gives (the one a datagram
  // was sent to): its port on any of them is the peer's, since its socket holds the port on all.
  BOOL IsFromSessionPeer(const sockaddr_in& from) const;
  // Fixes the sources the session accepts, from m_addrPeer, when the session begins.
  void AgreeOnSessionPeer();

  // Installs the callback and its user data together, so the receiving thread never sees one
  // without the other.
  void SetReceiver(UDPReceiveFun fun, void* userData);
  // Ends the session once: the first caller gets TRUE, later ones FALSE.
  BOOL MarkEnded() { return !m_bEnded.exchange(1); }
  // Takes the session out of its work (or, without a work, marks it ended): TRUE for the one
  // caller that then ends it. The socket stays alive until that caller shuts it down.
  BOOL Claim();
  BOOL IsEnded() const { return m_bEnded.load() != 0; }

  // Fields in the order of the record.
  int m_nPunchState = 0;
  unsigned int m_nPublicIP = 0;
  int m_nPublicPort = 0;
  unsigned int m_nPeerSeenIP = 0;
  int m_nPeerSeenPort = 0;
  CEvent m_evPunch;
  sockaddr_in m_addrRelayA{};
  sockaddr_in m_addrRelayB{};
  sockaddr_in m_addrPeer{};
  sockaddr_in m_addrLoopback{};
  int m_nRelayPort = 0;
  CUDTServer* m_pServer = nullptr;
  void* m_pUserData = nullptr;
  UDPReceiveFun m_pfnReceive = nullptr;
  int m_bDeleteOnExit = 0;
  std::atomic<DWORD> m_dwLastReceived{0};
  int m_nMaxDatagram = kMaxDatagram;
  CCriticalSection m_csSend;
  int m_hSocket = -1;
  int m_nLocalPort = 0;
  CWinThread* m_pThread = nullptr;
  std::atomic<int> m_bRunning{0};
  char* m_pRecvBuffer = nullptr;
  char* m_pSendBuffer = nullptr;
  CNDKMessage* m_pRecvMsg = nullptr;

  // Held while the callback runs and while the receiver changes, so a work that lets go of the
  // socket is never called afterwards.
  CCriticalSection m_csCallback;
  UINT_PTR m_nTimerId = 0;  // keep-alive timer, 0 when none
  // Set by the server's stop: the set-up this socket serves gives up at once.
  std::atomic<int> m_bSetupAbort{0};
  // Session datagrams that arrive while the socket is still being set up (the peer finished
  // first), with their senders, kept under m_csCallback for the session to take in order; at
  // most kMaxEarly.
  enum { kMaxEarly = 16 };
  struct EarlyDatagram {
    sockaddr_in from;
    std::string bytes;
  };
  std::vector<EarlyDatagram> m_arrEarly;
  // With a peer on this host: the host's addresses (network order), from which its port speaks.
  std::vector<in_addr_t> m_arrPeerHostAddrs;

  static void EmptyReceive(char*, int, sockaddr_in*, void*) {}

 private:
  static UINT ThreadReceive(LPVOID self);
  void EndByThread();

  CEvent m_evThreadEnded;    // manual reset: the receiving thread has finished with the object
  int m_hThreadSocket = -1;  // the handle the receiving thread reads and finally closes
  std::atomic<int> m_bEnded{0};
};
