// CUDTServer: reliable messaging over UDT. One object listens for UDT connections, may hold one
// main connection to a central server, runs a small UDP name server, and sets up peer sessions
// over UDT (ConnectToPeer); UDP peer sessions are carried by CUDPSocket. Programs derive from it and override
// the virtual operations.
//
// Frame on a UDT connection (little-endian): u32 length of what follows (at most 65536), u16 type
// (1000 command, 1500 get-info, 1510 its reply, 2000 message, 3000 relay, 4000 raw), then for the
// message types the u32 message id and the elements; a relay frame carries the target socket id
// and a whole inner frame without its length field; a raw frame the bytes after the type.
//
// Threads: listening, one receiving thread per connection (every handler of a connection runs on
// it), the send queue, the name server, punching clients and the UDP sockets' own threads.
// StopServer returns only when every thread the server started has ended.
// Locks: m_csSendQueue before m_csContexts before a connection's send lock.
#pragma once

#include <base/Array.h>
#include <base/CString.h>
#include <base/Map.h>
#include <base/Sync.h>
#include <base/Thread.h>
#include <udt/ClientContext.h>
#include <udt/NDKMessage.h>
#include <udt/NetUserInfo.h>
#include <udt/UDPSocket.h>
#include <udt/UDTWork.h>

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

typedef int UDTSOCKET_ID;

// Message ids of the base class.
enum eUDTServerMsgId {
  UDT_CMD_KEEPALIVE = 80800,
  UDT_INFO_ADDR_AT_SERVER = 80900,
  UDT_INFO_CONNECTION_COUNT = 81000,
  UDT_INFO_LOGIN = 81100,
  UDT_INFO_ADDR_RECORD = 81200,
  UDT_INFO_PEER_HELLO = 81300,
  UDT_INFO_REVERSE_CONNECT = 81310,
  UDT_CMD_CONNECT_FROM_SERVER = 81320,
  UDT_CMD_CONNECT_FAILED = 81325,
  UDT_CMD_UDP_PUNCHING = 81350,
  UDT_CMD_UDP_PUNCHING_UDP_SOCKET = 81352,
  UDT_CMD_WORK_STATUS = 81355,
  UDT_CMD_TRY_LOCAL = 81360,
  UDT_CMD_FORWARD_TO_SERVER = 81370,
  UDT_CMD_FORWARD_FROM_SERVER = 81375,
  UDT_CMD_FORWARD_BIND = 81380,
  UDT_MSG_FORWARD_BIND_OK = 81385,
  UDT_INFO_CREATE_TURNING_PORT = 81390,
  UDT_INFO_DESTROY_TURNING_PORT = 81392,
};

class CUDTServer {
 public:
  enum eThreadSendMsgType { eSendOne = 0, eSendAll = 1, eSendAllExcept = 2 };
  enum { kThreadExitCode = 0xDEAD, kGetInfoTimeoutMs = 5000 };

  CUDTServer();
  CUDTServer(const CUDTServer&) = delete;
  CUDTServer& operator=(const CUDTServer&) = delete;
  virtual ~CUDTServer();

  // ---- virtual operations (slot order) ----
  // Writes the text and a line end to m_pLogFile when one is set.
  virtual void AppendLog(CString text);
  // Non-zero accepts; the base accepts everybody and marks the connection logged on.
  virtual int OnLogin(CString user, CString password, CClientContext* ctx, CString* error);
  virtual int GetSocketIDByUID(CString uid);
  virtual void OnDisconnect(CClientContext* ctx);
  virtual void OnNewConnect(CClientContext* ctx, CClientContext::eContextType type);
  // Frame dispatch: the frame type when handled, 0 when the connection is to be dropped.
  virtual int OnReceiveReady(CClientContext* ctx);
  virtual int OnNDKMessage(CNDKMessage& msg, CClientContext* ctx);
  virtual int OnMessage(char* data, int length, CClientContext* ctx);
  virtual int OnCmd(CNDKMessage& msg, CClientContext* ctx);
  // Fills the reply; negative closes the connection after the reply is sent.
  virtual int OnGetInfo(CNDKMessage& request, CNDKMessage& reply, CClientContext* ctx);
  // A work for a peer that asks for a session; the base refuses every one (null).
  virtual CUDTWork* OnRequestUDTWork(NetUserInfo& user, int workId);

  // ---- start and stop ----
  BOOL StartServer(int udtPort, int nameServerPort);
  BOOL StopServer();
  BOOL IsServerRunning() const { return m_bRunning; }
  int GetServerPort() const { return m_nListenPort; }
  int GetMyNamServerPort() const { return m_nMyNameServerPort; }
  CString GetLastErrorDesc();

  // ---- sending (act on the connection given) ----
  static int SendMsg(CClientContext* ctx, CNDKMessage* msg);
  static int SendMsg(CClientContext* ctx, CNDKMessage* msg, int target);
  static int SendCmd(CClientContext* ctx, CNDKMessage* msg);
  static int SendCmd(CClientContext* ctx, CNDKMessage* msg, int target);
  // A raw frame; returns the data bytes written, 0, or UDT's error value.
  static int SendMsg(CClientContext* ctx, char* data, int length, int target);
  BOOL ThreadSendMsg(CClientContext* ctx, CNDKMessage* msg);
  BOOL ThreadSendMsgToAll(CNDKMessage* msg);
  BOOL ThreadSendMsgToAllExcept(CClientContext* ctx, CNDKMessage* msg);
  int SendMsgToServer(CNDKMessage* msg);
  int SendMsgToPeerByServer(CNDKMessage* msg, int target);
  // Low 32 bits of the bytes UDT moved, 0 when nothing was done.
  int SendFile(CClientContext* ctx, CString path, long long offset, long long size);
  int ReceiveFile(CClientContext* ctx, CString path, long long offset, long long size);

  // ---- connections ----
  void Disconnect(CClientContext* ctx);
  void DisconnectByThread(CClientContext* ctx);

  // ---- client side ----
  BOOL ConnectToServer(const CString& address, int port);
  BOOL Connect(const CString& address, int port, CUDTWork* work, unsigned int udpSocket);
  int ConnectAndBind(CClientContext* mainContext, NetAddrInfo& peer, CUDTWork& work, int mode,
                     unsigned long requestKey, unsigned int udpSocket);
  int ConnectToPeer(NetAddrInfo& peer, CUDTWork& work);
  int ConnectToPeer(long handle, CUDTWork& work);
  // A UDP peer session through a relay port of the server: 10 (the peer's punch came through
  // first), 40 (punched and confirmed), 50 (relayed), 0 failed. Blocks the caller up to about a
  // minute. The work must end (Disconnect, or its destructor) before this server is destroyed.
  int ConnectToPeerUDP(NetAddrInfo& peer, CUDTWork& work);
  int ConnectToPeerUDP(CString uid, CUDTWork& work);
  int ConnectToPeerUDP(long handle, CUDTWork& work);
  BOOL GetAddrAtServer();
  CString GetLocalIP(CStringArray* list);
  int GetConnectionCount();
  BOOL DoLogin(CString user, CString password, CString* info);
  BOOL GetIsLogin();
  // The main connection to the server is up (logged on or not).
  BOOL IsConnectedToServer() { return MainIfUp() != nullptr; }
  // Closes the main connection (logged on or not); its receiving thread then removes it.
  void DisconnectFromServer();
  CClientContext* GetMainContext();
  BOOL GetNetAddrInfoByUID(CString uid, NetAddrInfo& info);
  // handle: the socket id by which the server knows a connection.
  BOOL GetNetAddrInfoByPointer(long handle, NetAddrInfo& info);
  BOOL GetSelfNetAddrInfo(CClientContext* ctx, NetAddrInfo& info);
  BOOL GetCreateUDPTurningPort(int& port);
  BOOL GetDestroyUDPTurningPort(int port);

  // Tells a UDP peer session that it ends, waits 100 ms, closes and deletes the socket.
  static UINT ThreadCloseUDPSocket(LPVOID socket);

  // Waits for the handle (the last of the handles) while dispatching the calling thread's
  // messages; WAIT_OBJECT_0 / the index of the last handle, or WAIT_TIMEOUT.
  static DWORD MsgWaitForSingleObject(HANDLE h, DWORD ms);
  static DWORD MsgWaitForMultiObject(HANDLE* handles, int count, DWORD ms);

  // Threads started by Conduit that have not ended yet, in the whole process.
  static int GetRunningThreadCount();
  // Starts fn(param) as a counted Conduit thread (also counted for owner when given).
  static CWinThread* BeginConduitThread(AFX_THREADPROC fn, LPVOID param, CUDTServer* owner = nullptr);

 protected:
  BOOL StartNameServer(int port);
  // Threads this server started that are still running.
  int GetOwnThreadCount();
  CClientContext* AllocateContext();
  CClientContext* AssociateIncomingClientWithContext(int& socket, sockaddr_in& address, int& addressLength,
                                                     CClientContext::eContextType type, CUDTWork* work);
  BOOL AddClientContext(CClientContext* ctx);
  CClientContext* FindClient(int socket);
  void RemoveContext(CClientContext* ctx, int alreadyFailed);
  void RemoveAllContext();
  void FreeContext(CClientContext*& ctx);
  static void AbortiveClose(CClientContext* ctx);
  void FreeReceivingThread(unsigned long threadId);
  // Starts m_nReceivingThreads pool threads; connections taken in from then on are read by the
  // pool (one frame per turn) instead of a thread of their own. 0 when not running or started.
  BOOL CreateReceivingThread();

  static int SendGetInfo(CNDKMessage* request, CClientContext* ctx, CNDKMessage& reply);
  static int OnSetInfo(CNDKMessage& reply, CClientContext* ctx);

  // UDP receive handlers (user data as described on each). OnUDPReceive: a session socket during
  // set-up (user data: the socket).
  static void OnUDPReceive(char* data, int length, sockaddr_in* from, void* socket);
  static void OnUDPReceiveWork(char* data, int length, sockaddr_in* from, void* work);
  static void OnUDPNameServer(char* data, int length, sockaddr_in* from, void* socket);
  static void OnUDPTurning(char* data, int length, sockaddr_in* from, void* socket);
  // Keep-alive: every 1800 ms command 80800 on the connection (a timer without a window on the
  // calling thread, which fires while that thread dispatches messages), or 'j' on the session
  // socket and the 20 s silence rule. The sessions' probes are timed by the server's own
  // keep-alive thread (started with the first session, ended by StopServer), because a session
  // is often set up on a thread that dispatches no messages (a connection's receiving thread).
  void StartSendActive(CClientContext* ctx);
  static void StopSendActive(CClientContext* ctx);
  void StartSendActive(CUDPSocket* socket);
  static void StopSendActive(CUDPSocket* socket);

  // Pending requests of the main connection (works waiting for a peer), by request key.
  void EnterWaitingWork(CUDTWork* work);
  void LeaveWaitingWork(CUDTWork* work);

  BOOL AddUDPTurningSocket(CUDPSocket* socket);
  CUDPSocket* FindUDPTurningSocket(int port);
  void RemoveUDPTurningSocket(int port);
  void RemoveAllUDPTurningSocket();

  // Members in the order of the record.
  BOOL m_bRunning = 0;
  CWinThread* m_pListenThread = nullptr;
  std::atomic<int> m_bThreadsRun{0};
  CWinThread* m_pNameServerThread = nullptr;
  CWinThread* m_pSendThread = nullptr;
  CPtrArray m_arrSendQueue;
  CCriticalSection m_csSendQueue;
  CEvent m_evSendQueue;
  CMap<int, int, CClientContext*, CClientContext*> m_mapContexts;
  CCriticalSection m_csContexts;
  int m_nContextCount = 0;
  POSITION m_posReceive = nullptr;
  CPtrArray m_arrReceivingThreads;
  CCriticalSection m_csReceivingThreads;
  CEvent m_evReceive;
  CMap<int, int, CUDPSocket*, CUDPSocket*> m_mapTurningSockets;
  int m_nMaxConnections = 1024;
  int m_nReceivingThreads = 1;
  int m_hListenSocket = 0;
  sockaddr_in m_addrListen{};
  int m_nListenPort = 0;
  CString m_strLastError;
  CClientContext* m_pMainContext = nullptr;
  BOOL m_bConnected = 0;
  int m_hNameServerSocket = 0;
  int m_nMyNameServerPort = 0;
  int m_nServerNameServerPort = 0;
  int m_nServerUDTPort = 0;
  CString m_strServerAddress;
  int m_nMSS = 1052;
  int m_nBacklog = 1;
  int m_nRecvTimeout = -1;
  CStringArray m_arrLocalIPCache;
  FILE* m_pLogFile = nullptr;

  // The largest frame length a receiver accepts (at most the 65536-byte buffer).
  int m_nMaxFrameLength = CClientContext::kBufferSize;
  // Relay UDP sockets one logged-on user may hold at once over all its connections; a flood of
  // 81390 gets port 0, and so does every connection that has not logged on.
  int m_nMaxTurningSocketsPerUser = 8;

 private:
  friend class CUDTWork;
  friend class CUDPSocket;
  struct SendItem;
  struct PunchClient;

  // Thread bookkeeping: every thread the server starts is counted until its function returns.
  CWinThread* BeginThread(AFX_THREADPROC fn, LPVOID param);
  static UINT ThreadEntry(LPVOID start);
  static void CountThreadEnd(CUDTServer* owner);
  void WaitForThreads();

  static UINT ThreadListening(LPVOID self);
  static UINT ThreadReceivingSingle(LPVOID param);
  static UINT ThreadReceiving(LPVOID self);
  // One turn of the pool on a connection: 1 a frame was handled (or bytes piped), 0 nothing had
  // arrived, -1 the connection is to go (error text in error, empty when the dispatch refused).
  int PoolTurn(CClientContext* ctx, CString& error);
  // The next pooled connection after m_posReceive that no thread serves, marked as served.
  CClientContext* TakePoolTurn();
  // Reads exactly length bytes from a non-blocking connection, waiting while they come.
  int RecvPooled(CClientContext* ctx, char* data, int length, int already);
  static UINT ThreadSendMsg(LPVOID self);
  static UINT ThreadDisconnect(LPVOID param);
  static UINT ThreadUDPPunching(LPVOID self);
  static UINT ThreadUDPPunchingClient(LPVOID client);

  static int SendMsg(CClientContext* ctx, CNDKMessage* msg, CClientContext::eUDTMsgType type, int target);
  static int SendBuffer(CClientContext* ctx, char* buffer);
  static int SendBuffer(CClientContext* ctx, const char* data, int length);
  static int SendAll(int socket, const char* data, int length);
  static int RecvAll(int socket, char* data, int length, const std::atomic<int>* run);
  BOOL SendMsgByThread(CClientContext* ctx, CNDKMessage* msg, eThreadSendMsgType kind);
  void SetError(const CString& text);

  // Get-info helpers of the serving side.
  void OnGetInfoAddrAtServer(CNDKMessage& request, CNDKMessage& reply, CClientContext* ctx);
  int OnGetInfoPeerHello(CNDKMessage& request, CNDKMessage& reply, CClientContext* ctx);
  void NetAddrInfoToMsg(NetAddrInfo& info, CNDKMessage& msg);
  BOOL NetAddrInfoFromMsg(NetAddrInfo& info, CNDKMessage& msg, int k);

  // Commands.
  void OnCmdRequestConnectFromServer(CNDKMessage& msg, CClientContext* ctx);
  void OnCmdConnectFailed(CNDKMessage& msg, CClientContext* ctx);
  void OnCmdRequestUDPPunching(CNDKMessage& msg, CClientContext* ctx);
  void OnCmdRequestUDPWorkStatus(CNDKMessage& msg, CClientContext* ctx);
  void OnCmdRequestUDPTryLocal(CNDKMessage& msg, CClientContext* ctx);
  void OnCmdRequestConnectForwardingToServer(CNDKMessage& msg, CClientContext* ctx);
  void OnCmdRequestConnectForwardingFromServer(CNDKMessage& msg, CClientContext* ctx);
  void OnCmdRequestConnectForwardingBind(CNDKMessage& msg, CClientContext* ctx);
  void OnCmdRequestConnectForwardingBindOk(CNDKMessage& msg, CClientContext* ctx);
  void OnCmdRequestUDPPunchingUDPSocket(CNDKMessage& msg, CClientContext* ctx);
  // A finished UDP set-up: the work takes the socket, keep-alive runs, the work is told the
  // result (when not 0), then datagrams go to the work, those that came early first.
  void AdoptUDPSession(CUDPSocket* socket, CUDTWork& work, int relayTarget, int notifyResult);

  CUDTWork* FindWaitingWork(unsigned int key);
  int SendRelayedCmd(CNDKMessage& msg, int target);
  CClientContext* MainIfUp();
  // A frame on the main connection, which cannot be freed meanwhile.
  int SendOnMain(CNDKMessage* msg, CClientContext::eUDTMsgType type, int target);
  void ShareListeningPort(int udtSocket);
  // The connection's work, pinned for a handler call (Unpin after), or null.
  CUDTWork* PinWorkOf(CClientContext* ctx);
  int CreateTurningSocketFor(CClientContext* ctx);
  void RemoveTurningSocketOf(CClientContext* ctx, int port);
  // The relay sockets a connection asked for go with it.
  void RemoveTurningSocketsOf(int key);
  // A relay frame (type 3000) from ctx to its target: only a logged-on connection relays, or a
  // bound relay pair to its own partner; commands that name their sender carry the sender's
  // record as this server knows it. 0 when the frame is refused (the sender is dropped).
  int RelayFrame(CClientContext* ctx);
  // Clears a work that goes away from every connection that names it.
  void ForgetWork(CUDTWork* work);

  // Punching clients.
  PunchClient* StartPunchClient();
  void StopPunchClient(PunchClient* client, bool closeSocket);
  // One's public address from the server's name server (three tries of 500 ms).
  BOOL AskOwnAddress(PunchClient* c, const sockaddr_in& nameServer, unsigned int localIp, unsigned int& ip,
                     int& port);
  // Up to five passes of introduce (3) and punch (4), 200 ms each; TRUE with the hole's address
  // when the peer's punch came through (answered twice more).
  BOOL PunchPasses(PunchClient* c, const sockaddr_in& nameServer, unsigned int peerIp, int peerPort,
                   unsigned int ownIp, int ownPort, sockaddr_in& hole);
  // Probes (5, twice) each of the peer's local addresses at its name-server port and waits up to
  // 500 ms; TRUE when a probe was answered (6): both sides share a local network.
  BOOL ProbeLocalNetwork(PunchClient* c, const NetAddrInfo& peer);

  static void CALLBACK SendActiveTimerProc(HWND, UINT, UINT_PTR id, DWORD);
  static void CALLBACK SendActiveTimerProcUDP(HWND, UINT, UINT_PTR id, DWORD);
  // Runs the due probes of this server's sessions until StopKeepAlive.
  static UINT ThreadKeepAliveUDP(LPVOID self);
  void StopKeepAlive();

  // UDP set-ups in progress: StopServer ends their waits and waits for them to return.
  struct SetupScope;
  bool EnterSetup();
  void LeaveSetup();
  void RegisterSetupSocket(CUDPSocket* socket, bool add);
  void AbortSetups();

  static CMap<UINT, UINT, CClientContext*, CClientContext*> m_sTimeMap;
  static CMap<UINT, UINT, CUDPSocket*, CUDPSocket*> m_sTimeMapUDP;

  std::mutex m_threadsLock;
  std::condition_variable m_threadsEnded;
  int m_nThreads = 0;  // threads of this server still running
  std::atomic<int> m_nReceivingCount{0};
  std::atomic<int> m_bPoolRunning{0};  // CreateReceivingThread has started the pool
  int m_nPoolEpoll = -1;               // UDT epoll of the pooled connections, for idle waits
  CCriticalSection m_csTurning;
  CCriticalSection m_csWaitingWorks;
  // Works waiting for a peer, by request key (kept by the server, not by the main connection,
  // so a late status finds nothing once the main connection is gone).
  CMap<unsigned int, unsigned int, CUDTWork*, CUDTWork*> m_mapWaitingWorks;
  struct TurningOwner {
    int key = 0;   // socket id of the connection that asked
    CString user;  // its user
  };
  std::map<int, TurningOwner> m_mapTurningOwners;  // relay port -> who asked for it
  CCriticalSection m_csState;                      // m_strLastError, m_pMainContext, m_bConnected
  // Keep-alive thread of the sessions (its state under the process's keep-alive table lock).
  bool m_bKeepAliveRun = false;
  bool m_bKeepAliveChanged = false;
  std::condition_variable m_cvKeepAlive;
  // UDP set-ups in progress and their sockets; m_bSetupsAbort while StopServer ends them.
  std::mutex m_setupLock;
  std::condition_variable m_setupsEnded;
  int m_nSetups = 0;
  bool m_bSetupsAbort = false;
  std::vector<CUDPSocket*> m_setupSockets;
  CCriticalSection m_csMainUse;  // held while a frame is written on the main connection
};
