// CUDTServer, the core: threads, start and stop, the connection table, frames, dispatch, sending,
// file transfer, the log.
//
// Sections: [threads] [start-stop] [table] [receiving] [dispatch] [sending] [files] [misc]
#include <udt/UDTServer.h>

#include <base/Clock.h>
#include <ui/WindowApi.h>

#include <udt/udt.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <thread>
#include <cstdlib>
#include <cstring>

namespace {

// Frames carry numbers low byte first, written one byte at a time so the host's own byte order
// doesn't matter. For example, 258 (0x102) becomes the bytes 02 01 00 00.
void PutU32(char* p, unsigned int v) {
  for (int i = 0; i < 4; ++i) p[i] = (char)((v >> (8 * i)) & 0xFF);
}
// The cast through unsigned char matters where char is signed: a byte of 0x80 or more would
// otherwise be sign-extended and set all the bits above it.
unsigned int GetU32(const char* p) {
  unsigned int v = 0;
  for (int i = 0; i < 4; ++i) v |= (unsigned int)(unsigned char)p[i] << (8 * i);
  return v;
}
// Bits above the low 16 are dropped, so the value must be below 65536 to come back unchanged from
// GetU16.
void PutU16(char* p, unsigned int v) {
  p[0] = (char)(v & 0xFF);
  p[1] = (char)((v >> 8) & 0xFF);
}
unsigned int GetU16(const char* p) {
  return (unsigned int)(unsigned char)p[0] | (unsigned int)(unsigned char)p[1] << 8;
}

// Every thread Conduit starts, in the whole process.
std::mutex g_threadsLock;
int g_threads = 0;

// Allocated by BeginConduitThread and freed by ThreadEntry, or by BeginConduitThread itself if the
// thread can't be started. The owner may be null; the thread is then counted only for the process.
struct ThreadStart {
  AFX_THREADPROC fn;
  LPVOID param;
  CUDTServer* owner;
};

// Allocated when a connection gets its own receiving thread. That thread copies the fields and
// deletes it first thing; if the thread never starts, the creator deletes it.
struct SThreadReceiveParam {
  CUDTServer* server;
  CClientContext* ctx;
};

// The CUDTServer constructor holds one as a function-local static, so the library is started once,
// when the first server is built, however many follow.
struct UdtStartup {
  // UDT's collector thread must be stopped before the library's own statics go at exit, or it
  // runs on into freed memory.
  UdtStartup() {
    UDT::startup();
    std::atexit([] { UDT::cleanup(); });
  }
};

}  // namespace

CMap<UINT, UINT, CClientContext*, CClientContext*> CUDTServer::m_sTimeMap;
CMap<UINT, UINT, CUDPSocket*, CUDPSocket*> CUDTServer::m_sTimeMapUDP;

// One send waiting for the send thread. The key is kept beside the pointer because the connection
// may be freed before its turn comes: the pointer may only be compared with what the table holds
// under the key, not followed, until the two are found equal.
struct CUDTServer::SendItem {
  eThreadSendMsgType kind;
  CClientContext* ctx;
  int key;
  CNDKMessage msg;
};

// ==== [threads] ====

CWinThread* CUDTServer::BeginConduitThread(AFX_THREADPROC fn, LPVOID param, CUDTServer* owner) {
  // Both counts go up before the thread starts. Otherwise a thread that ended at once could count
  // itself down first, and WaitForThreads could see zero while a thread was about to run. If the
  // start fails, CountThreadEnd takes the counts back.
  ThreadStart* start = new ThreadStart{fn, param, owner};
  {
    std::lock_guard<std::mutex> lock(g_threadsLock);
    ++g_threads;
  }
  if (owner) {
    std::lock_guard<std::mutex> lock(owner->m_threadsLock);
    ++owner->m_nThreads;
  }
  CWinThread* t = AfxBeginThread(&CUDTServer::ThreadEntry, start);
  if (!t) {
    delete start;
    CountThreadEnd(owner);
  }
  return t;
}

void CUDTServer::CountThreadEnd(CUDTServer* owner) {
  if (owner) {
    // The last touch of the server: StopServer (and so the destructor) waits for this.
    std::lock_guard<std::mutex> lock(owner->m_threadsLock);
    --owner->m_nThreads;
    // Notified with the lock still held: once it is released with the count at zero, the waiter
    // may go on and destroy the server together with this condition variable.
    owner->m_threadsEnded.notify_all();
  }
  // Only process-wide data is touched from here on, since the owner may already be gone. So
  // GetRunningThreadCount may still include a thread for a moment after its server's
  // WaitForThreads has returned.
  std::lock_guard<std::mutex> lock(g_threadsLock);
  --g_threads;
}

// Every thread begun through BeginConduitThread runs inside this wrapper, so its count goes down
// however fn returns, and fn's result becomes the thread's exit code.
UINT CUDTServer::ThreadEntry(LPVOID param) {
  ThreadStart* start = (ThreadStart*)param;
  AFX_THREADPROC fn = start->fn;
  LPVOID arg = start->param;
  CUDTServer* owner = start->owner;
  delete start;
  UINT r = fn(arg);
  CountThreadEnd(owner);
  return r;
}

CWinThread* CUDTServer::BeginThread(AFX_THREADPROC fn, LPVOID param) {
  return BeginConduitThread(fn, param, this);
}

int CUDTServer::GetRunningThreadCount() {
  std::lock_guard<std::mutex> lock(g_threadsLock);
  return g_threads;
}

int CUDTServer::GetOwnThreadCount() {
  std::lock_guard<std::mutex> lock(m_threadsLock);
  return m_nThreads;
}

// Waits without limit, writing a log line after each 8 seconds. It must not be called on one of
// this server's own threads: that thread is itself counted, so the count could not reach zero.
void CUDTServer::WaitForThreads() {
  std::unique_lock<std::mutex> lock(m_threadsLock);
  // Real time, not the process clock: a test's driven clock must not make the stop give up.
  for (int waited = 0; m_nThreads > 0; ++waited) {
    if (m_threadsEnded.wait_for(lock, std::chrono::seconds(8), [&] { return m_nThreads == 0; })) break;
    // The lock is dropped while logging so that ending threads can count themselves down
    // meanwhile. The loop condition then tests the count again under the lock.
    lock.unlock();
    CString text;
    text.Format("等待线程结束:%d", waited);
    AppendLog(text);
    lock.lock();
  }
}

// ==== [start-stop] ====

CUDTServer::CUDTServer() : m_evSendQueue(FALSE, FALSE), m_evReceive(FALSE, FALSE) {
  static UdtStartup startup;
  m_mapContexts.InitHashTable(1024);
}

CUDTServer::~CUDTServer() {
  StopServer();
  StopKeepAlive();   // a session's keep-alive may run on a server never started
  WaitForThreads();  // a thread started while stopped (a disconnect) still runs
}

// Does nothing without a log file. Each line is flushed, so what was logged last has left the
// program's buffer even if the process then dies.
void CUDTServer::AppendLog(CString text) {
  if (!m_pLogFile) return;
  std::fputs(text.GetString(), m_pLogFile);
  std::fputs("\n", m_pLogFile);
  std::fflush(m_pLogFile);
}

// The state lock covers only the stored text and is released before the file write, so readers of
// the state don't wait for the disk.
void CUDTServer::SetError(const CString& text) {
  {
    CSingleLock lock(&m_csState, TRUE);
    m_strLastError = text;
  }
  AppendLog(text);
}

CString CUDTServer::GetLastErrorDesc() {
  CSingleLock lock(&m_csState, TRUE);
  return m_strLastError;
}

// A second start on a running server returns 1 yet also sets the error text, so callers should go
// by the result and not by GetLastErrorDesc. On the normal path the table is emptied first, then
// the name server, the listening socket and the threads are brought up; a failure in the name
// server, bind, listen or the listening thread returns 0.
BOOL CUDTServer::StartServer(int udtPort, int nameServerPort) {
  if (m_hListenSocket && m_bRunning) {
    SetError("服务器正在运行中");
    return 1;
  }
  {
    CSingleLock lock(&m_csContexts, TRUE);
    m_mapContexts.RemoveAll();
    // The hash table may be sized only while the map is empty, so the clearing comes first. A
    // limit of zero or less falls back to 17 buckets.
    m_mapContexts.InitHashTable((UINT)(m_nMaxConnections > 0 ? m_nMaxConnections : 17));
    m_nContextCount = 0;
    m_posReceive = nullptr;
  }
  {
    std::lock_guard<std::mutex> lock(m_setupLock);
    m_bSetupsAbort = false;
  }
  // Raised before any thread starts, because the thread loops run only while it is set.
  m_bThreadsRun = 1;
  m_evReceive.ResetEvent();
  if (!StartNameServer(nameServerPort)) {
    m_bThreadsRun = 0;
    SetError("启动地址服务器失败");
    return 0;
  }
  // Undoes a half-finished start. The flag goes down first so that woken threads leave their
  // loops, the sockets are then closed or shut down to wake them, and the error is set last so
  // that it is the text the caller finds. It returns 0 so that a failing step can simply return
  // its result.
  auto fail = [&](const CString& text) {
    m_bThreadsRun = 0;
    if (m_hListenSocket) UDT::close(m_hListenSocket);
    m_hListenSocket = 0;
    if (m_hNameServerSocket) ::shutdown(m_hNameServerSocket, SHUT_RDWR);
    m_hNameServerSocket = 0;
    WaitForThreads();
    SetError(text);
    return 0;
  };
  m_hListenSocket = UDT::socket(AF_INET, SOCK_STREAM, 0);
  // UDT accepts the packet size and address reuse only before the socket is bound, so both are set
  // here.
  int mss = m_nMSS;
  bool reuse = true;
  UDT::setsockopt(m_hListenSocket, 0, UDT_MSS, &mss, sizeof(mss));
  UDT::setsockopt(m_hListenSocket, 0, UDT_REUSEADDR, &reuse, sizeof(reuse));
  sockaddr_in addr{};
  CUDPSocket::MakeAddr(addr, nullptr, udtPort);
  CString text;
  if (UDT::bind(m_hListenSocket, (sockaddr*)&addr, sizeof(addr)) == UDT::ERROR) {
    text.Format("服务器绑定地址失败:%s", UDT::getlasterror_desc());
    return fail(text);
  }
  if (UDT::listen(m_hListenSocket, m_nBacklog) == UDT::ERROR) {
    text.Format("服务器启动侦听失败:%s", UDT::getlasterror_desc());
    return fail(text);
  }
  // The bound address is read back because with udtPort 0 the system picks the port; m_nListenPort
  // then holds the real one, in host byte order.
  int len = sizeof(m_addrListen);
  UDT::getsockname(m_hListenSocket, (sockaddr*)&m_addrListen, &len);
  m_nListenPort = ntohs(m_addrListen.sin_port);
  // Set before the listening thread starts, since its loop would end at once if it found this
  // still 0. It is put back if the thread can't be started.
  m_bRunning = 1;
  m_pListenThread = BeginThread(&CUDTServer::ThreadListening, this);
  if (!m_pListenThread) {
    m_bRunning = 0;
    return fail("服务器线程启动失败");
  }
  m_evSendQueue.ResetEvent();
  m_pSendThread = BeginThread(&CUDTServer::ThreadSendMsg, this);
  AppendLog("服务启动成功！");
  return 1;
}

// Stops in a fixed order: set-ups, then the connections and their receiving threads, then the
// listening socket and name server, and at last every thread still counted. It returns 1 at once
// if nothing runs. Because it ends in WaitForThreads, it must not be called from a handler that
// runs on one of the server's threads.
BOOL CUDTServer::StopServer() {
  if (!m_bRunning) return 1;
  // UDP set-ups in progress (a caller's, or one blocking a receiving thread) end first: their
  // waits would otherwise hold the stop for up to a minute, and they use the connections.
  AbortSetups();
  {
    CSingleLock lock(&m_csState, TRUE);
    if (m_pMainContext) m_pMainContext->m_bNoCallback = 1;
  }
  // Lowered before the two events are set: a thread woken while this was still 1 would go back to
  // waiting and have used up its wake-up.
  m_bThreadsRun = 0;
  m_evReceive.SetEvent();
  m_evSendQueue.SetEvent();
  RemoveAllUDPTurningSocket();
  RemoveAllContext();
  AppendLog("等待关闭消息接收线程");
  // Each receiving thread removes and frees its own connection; wait for them all.
  {
    std::unique_lock<std::mutex> lock(m_threadsLock);
    // This wait gives up after 8 seconds, but WaitForThreads below has no limit, so a slow
    // receiving thread is still waited for there.
    m_threadsEnded.wait_for(lock, std::chrono::seconds(8), [&] { return m_nReceivingCount.load() == 0; });
  }
  if (m_bPoolRunning) {
    // The pool's connections have no thread of their own to free them.
    CArray<CClientContext*, CClientContext*> pooled;
    {
      // The pooled connections are collected first and removed afterwards. RemoveContext changes
      // the table being walked, and it takes the queue lock before the table lock, so calling it
      // with the table lock held would turn that order round and could deadlock with the send
      // thread.
      CSingleLock lock(&m_csContexts, TRUE);
      POSITION pos = m_mapContexts.GetStartPosition();
      while (pos) {
        int key = 0;
        CClientContext* ctx = nullptr;
        m_mapContexts.GetNextAssoc(pos, key, ctx);
        if (ctx && ctx->m_bPooled) pooled.Add(ctx);
      }
    }
    // The 1 says the socket needs no closing: RemoveAllContext has already closed it.
    for (INT_PTR i = 0; i < pooled.GetSize(); ++i) RemoveContext(pooled[i], 1);
    if (m_nPoolEpoll >= 0) UDT::epoll_release(m_nPoolEpoll);
    m_nPoolEpoll = -1;
    m_bPoolRunning = 0;
  }
  AppendLog("消息接收线程关闭成功");
  // Lowered before the listening socket is closed, so the listening thread, woken from accept,
  // finds the server no longer running.
  m_bRunning = 0;
  if (m_hListenSocket) UDT::close(m_hListenSocket);
  m_hListenSocket = 0;
  // The name-server thread closes its handle itself once woken.
  if (m_hNameServerSocket) ::shutdown(m_hNameServerSocket, SHUT_RDWR);
  m_hNameServerSocket = 0;
  {
    CSingleLock lock(&m_csState, TRUE);
    m_bConnected = 0;
    m_pMainContext = nullptr;
  }
  AppendLog("等待关闭服务线程");
  StopKeepAlive();
  WaitForThreads();
  m_pListenThread = nullptr;
  m_pNameServerThread = nullptr;
  m_pSendThread = nullptr;
  m_nListenPort = 0;
  m_nMyNameServerPort = 0;
  AppendLog("关闭服务成功");
  return 1;
}

UINT CUDTServer::ThreadListening(LPVOID param) {
  CUDTServer* self = (CUDTServer*)param;
  // A copy is kept because StopServer sets the member to 0 while this thread may still be in
  // accept. Closing the socket there is what ends a blocked accept.
  const int listen = self->m_hListenSocket;
  while (self->m_bRunning && self->m_bThreadsRun) {
    sockaddr_in addr{};
    int len = sizeof(addr);
    int s = UDT::accept(listen, (sockaddr*)&addr, &len);
    if (s == UDT::INVALID_SOCK) break;
    // Tested again after accept: a connection that arrived while the stop was under way is closed
    // here instead of entering a table that is being emptied.
    if (!self->m_bRunning || !self->m_bThreadsRun) {
      UDT::close(s);
      break;
    }
    self->AssociateIncomingClientWithContext(s, addr, len, CClientContext::eAccepted, nullptr);
  }
  self->m_pListenThread = nullptr;
  return kThreadExitCode;
}

// ==== [table] ====

CClientContext* CUDTServer::AllocateContext() {
  // Each connection owns two buffers of kBufferSize bytes, released by FreeContext. The receiving
  // code checks a frame's length against the same constant before reading it into the first one.
  CClientContext* ctx = new CClientContext;
  ctx->m_pRecvBuffer = new char[CClientContext::kBufferSize];
  ctx->m_pSendBuffer = new char[CClientContext::kBufferSize];
  return ctx;
}

// Turns a connected socket into a listed connection with something to read it: a thread of its own
// or, once the pool runs, the pool. The table lock is held from the connection limit check to the
// end, so the limit can't be passed by two callers at once. OnNewConnect runs under that lock too,
// so a handler must not wait there for another thread that needs the table.
CClientContext* CUDTServer::AssociateIncomingClientWithContext(int& socket, sockaddr_in& address,
                                                               int& addressLength,
                                                               CClientContext::eContextType type,
                                                               CUDTWork* work) {
  (void)addressLength;
  if (!m_bThreadsRun || socket == 0 || socket == UDT::INVALID_SOCK) return nullptr;
  CSingleLock tableLock(&m_csContexts, TRUE);
  // The lock is released before the close, which may linger, so other users of the table aren't
  // held up. The caller's socket variable is set to INVALID_SOCK so that it won't close the same
  // number again.
  auto refuse = [&](const CString& text, CClientContext* ctx) -> CClientContext* {
    tableLock.Unlock();
    AppendLog(text);
    UDT::close(socket);
    socket = UDT::INVALID_SOCK;
    if (ctx) FreeContext(ctx);
    return nullptr;
  };
  if (m_nContextCount >= m_nMaxConnections) {
    // A linger of 0 seconds lets the close of a surplus connection return without waiting for
    // unsent data.
    linger lg{1, 0};
    UDT::setsockopt(socket, 0, UDT_LINGER, &lg, sizeof(lg));
    return refuse("已经达到了最大了连接数. ", nullptr);
  }
  CClientContext* ctx = AllocateContext();
  ctx->m_bPooled = m_bPoolRunning.load();
  int timeout = m_nRecvTimeout;
  // The pool takes turns: its reads must come back at once when nothing has arrived.
  bool syn = !ctx->m_bPooled;
  UDT::setsockopt(socket, 0, UDT_RCVTIMEO, &timeout, sizeof(timeout));
  UDT::setsockopt(socket, 0, UDT_RCVSYN, &syn, sizeof(syn));
  // A close lets what is already queued go out (a refusal's reply), but never waits long.
  linger bounded{1, 3};
  UDT::setsockopt(socket, 0, UDT_LINGER, &bounded, sizeof(bounded));
  ctx->m_nSocket = socket;
  ctx->m_eType = type;
  ctx->m_pWork = work;
  // The work and the connection point at each other. This half of the link is changed under the
  // work's carrier lock, as RemoveContext does when it takes the link apart.
  if (work) {
    CSingleLock carrier(&work->m_csCarrier, TRUE);
    work->m_pServer = this;
    work->m_pUDTContext = ctx;
  }
  if (type == CClientContext::eAccepted) {
    char ip[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, ip, sizeof(ip));
    CString seen = ip;
    if (seen == "127.0.0.1") {
      CString first = GetLocalIP(nullptr);
      if (!first.IsEmpty()) seen = first;
    }
    ctx->m_addrInfo.m_strServerIP = seen;
    ctx->m_addrInfo.m_nServerPort = ntohs(address.sin_port);
  }
  if (ctx->m_bPooled) {
    // A pooled connection gets no thread; being in the poll set lets an idle pool thread wake when
    // data arrives for it.
    if (m_nPoolEpoll >= 0) UDT::epoll_add_usock(m_nPoolEpoll, socket);
  } else {
    SThreadReceiveParam* param = new SThreadReceiveParam{this, ctx};
    // The thread takes itself off this list; holding the lock while it starts keeps it from
    // doing so before it is on it.
    CSingleLock list(&m_csReceivingThreads, TRUE);
    // Counted before the start because the thread counts itself down as its last step, and
    // StopServer takes zero to mean that no receiving thread is left.
    ++m_nReceivingCount;
    CWinThread* t = BeginThread(&CUDTServer::ThreadReceivingSingle, param);
    if (!t) {
      --m_nReceivingCount;
      delete param;
      if (work) {
        CSingleLock carrier(&work->m_csCarrier, TRUE);
        work->m_pUDTContext = nullptr;
      }
      list.Unlock();
      return refuse("创建接收线程失败. ", ctx);
    }
    m_arrReceivingThreads.Add((void*)(uintptr_t)t->m_nThreadID);
  }
  // From here the receiving thread owns the context: on failure it frees it when the socket closes.
  if (!AddClientContext(ctx)) {
    tableLock.Unlock();
    AppendLog("加入消息接受队列失败. ");
    if (ctx->m_bPooled) FreeContext(ctx);  // no thread of its own will
    return nullptr;
  }
  // A connection of type eServer becomes the main one, over which SendOnMain sends.
  if (type == CClientContext::eServer) {
    CSingleLock state(&m_csState, TRUE);
    m_pMainContext = ctx;
    m_bConnected = 1;
  }
  // Still under the table lock: the receiving thread reads (and so can lose and free the
  // connection) only once the new connection has been announced.
  OnNewConnect(ctx, type);
  CString text;
  text.Format("关联Context成功,类型:%d,Socket:%d", (int)type, socket);
  AppendLog(text);
  return ctx;
}

// The socket number is the table key. It is copied into m_nKey because AbortiveClose overwrites
// m_nSocket, and the later removal still has to find the entry. If the number is already listed,
// the existing entry stays and the new connection is closed.
BOOL CUDTServer::AddClientContext(CClientContext* ctx) {
  CSingleLock lock(&m_csContexts, TRUE);
  CClientContext* existing = nullptr;
  if (m_mapContexts.Lookup(ctx->m_nSocket, existing)) {
    lock.Unlock();
    AppendLog("Dublicate Key! Disconnecting incoming client.");
    AbortiveClose(ctx);
    return 0;
  }
  ctx->m_nKey = ctx->m_nSocket;
  m_mapContexts.SetAt(ctx->m_nKey, ctx);
  ++m_nContextCount;
  // Wakes a pool thread that found nothing to serve, so the new connection needn't wait for the
  // end of its 2-second sleep.
  m_evReceive.SetEvent();
  return 1;
}

// The table lock is let go on return. A caller that needs the connection to stay must hold
// m_csContexts itself around both the call and the use.
CClientContext* CUDTServer::FindClient(int socket) {
  if (socket == 0) return nullptr;
  CSingleLock lock(&m_csContexts, TRUE);
  CClientContext* ctx = nullptr;
  return m_mapContexts.Lookup(socket, ctx) ? ctx : nullptr;
}

// Closes only the socket; the entry and the memory stay. The failing read then sends the
// connection's receiving thread into RemoveContext, which frees them. A later call finds
// INVALID_SOCK and closes nothing.
void CUDTServer::AbortiveClose(CClientContext* ctx) {
  if (!ctx) return;
  int s = ctx->m_nSocket;
  // No socket option here: UDT4's setsockopt takes the receive lock, which the connection's
  // receiving thread holds while it waits in recv, so it would wait for the next frame. The
  // linger was bounded when the connection was taken in.
  if (s != 0 && s != UDT::INVALID_SOCK) UDT::close(s);
  ctx->m_nSocket = UDT::INVALID_SOCK;
}

// The one way out for a listed connection: close it, take it off the table, undo its links, tell
// the handler, free it. The pointer is dead on return. Locks are taken in the order send queue,
// table, then those of the connection or work, and code that needs several of them must keep that
// order. A nonzero alreadyFailed skips the close.
void CUDTServer::RemoveContext(CClientContext* ctx, int alreadyFailed) {
  if (!ctx) return;
  CUDTWork* work = nullptr;
  bool listed = false, notify = false, wasMain = false;
  {
    CSingleLock queueLock(&m_csSendQueue, TRUE);
    CSingleLock tableLock(&m_csContexts, TRUE);
    CClientContext* found = nullptr;
    // The pointer is compared as well as the key, so a connection that was never listed, such as a
    // duplicate, can't remove another one's entry.
    listed = m_mapContexts.Lookup(ctx->m_nKey, found) && found == ctx;
    if (!alreadyFailed) {
      CSingleLock recv(&ctx->m_csBusy, TRUE);
      AbortiveClose(ctx);
    }
    if (listed) {
      m_mapContexts.RemoveKey(ctx->m_nKey);
      --m_nContextCount;
      // The pool's place may be the entry just removed: it starts from the front again.
      m_posReceive = nullptr;
      if (m_mapContexts.IsEmpty()) m_evReceive.ResetEvent();
      CString text;
      text.Format("Removed Client=%d.", ctx->m_nKey);
      AppendLog(text);
    }
    StopSendActive(ctx);
    // Only a connection that was listed, and so announced, is reported as gone, and none with
    // m_bNoCallback set, as during a stop.
    notify = listed && !ctx->m_bNoCallback;
    work = ctx->m_pWork;
    ctx->m_pWork = nullptr;
    if (work) {
      // Pinned before the locks are released because OnDisconnect is called on the work after
      // that. The matching Unpin follows the call.
      work->Pin();
      CSingleLock carrier(&work->m_csCarrier, TRUE);
      if (work->m_pUDTContext == ctx) work->m_pUDTContext = nullptr;
    } else {
      // When one side of a relay pair goes, the other is closed too. Its partner number is cleared
      // first so that its own removal doesn't come back here. Say 5 and 9 are bound: removing 5
      // sets 9's partner to 0 and closes 9, and when 9 is removed in turn it finds 0 and stops.
      if (ctx->m_bForwardBound && ctx->m_user.m_nPartnerSocket) {
        CClientContext* partner = nullptr;
        if (m_mapContexts.Lookup(ctx->m_user.m_nPartnerSocket, partner) && partner) {
          partner->m_user.m_nPartnerSocket = 0;
          AbortiveClose(partner);
        }
      }
    }
  }
  {
    // Taking m_csMainUse waits for a SendOnMain that is still writing on this connection. With the
    // pointer cleared under it, a later one can't pick the connection up, so it may be freed
    // below.
    CSingleLock use(&m_csMainUse, TRUE);
    CSingleLock state(&m_csState, TRUE);
    if (m_pMainContext == ctx) {
      wasMain = true;
      m_bConnected = 0;
      m_pMainContext = nullptr;
    }
  }
  (void)wasMain;
  // What the connection asked of this server goes with it.
  if (listed) RemoveTurningSocketsOf(ctx->m_nKey);
  // Handlers run without the table locks, so they may send and look connections up.
  if (notify) {
    if (work)
      work->OnDisconnect(ctx);
    else
      OnDisconnect(ctx);
  }
  if (work) work->Unpin();
  FreeContext(ctx);
}

// Closes every socket but leaves the entries and the count alone; both change as each connection
// passes through RemoveContext. The queue lock comes before the table lock, as there.
void CUDTServer::RemoveAllContext() {
  CSingleLock queueLock(&m_csSendQueue, TRUE);
  CSingleLock tableLock(&m_csContexts, TRUE);
  // Closing wakes each receiving thread, which removes and frees its own connection without
  // telling anyone (the server is stopping).
  POSITION pos = m_mapContexts.GetStartPosition();
  while (pos) {
    int key = 0;
    CClientContext* ctx = nullptr;
    m_mapContexts.GetNextAssoc(pos, key, ctx);
    ctx->m_bNoCallback = 1;
    AbortiveClose(ctx);
    CString text;
    text.Format("Removed Client=%d.", key);
    AppendLog(text);
  }
}

// The connection must be off the table before this call, or a lookup could return freed memory.
// The caller's own pointer is set to null through the reference.
void CUDTServer::FreeContext(CClientContext*& ctx) {
  if (!ctx) return;
  // A requester waiting for a reply on this connection gives up now; its lock is then free.
  ctx->m_evtReplyArrived.SetEvent();
  { CSingleLock getInfo(&ctx->m_csGetInfo, TRUE); }
  // Only the connection's own receiving thread frees it (after it stopped reading), or the
  // table code before that thread ever started: nobody is reading it any more.
  delete[] ctx->m_pRecvBuffer;
  delete[] ctx->m_pSendBuffer;
  delete ctx;
  ctx = nullptr;
}

void CUDTServer::FreeReceivingThread(unsigned long threadId) {
  CSingleLock lock(&m_csReceivingThreads, TRUE);
  // Walks from the end so that RemoveAt doesn't shift entries not yet looked at. Empty entries are
  // dropped on the way.
  for (INT_PTR i = m_arrReceivingThreads.GetSize() - 1; i >= 0; --i)
    if ((unsigned long)(uintptr_t)m_arrReceivingThreads[i] == threadId || m_arrReceivingThreads[i] == nullptr)
      m_arrReceivingThreads.RemoveAt(i);
}

// Cuts the link from every connection to this work. PinWorkOf reads the link under the same lock,
// so once the loop is done it can't hand this work out for another frame. LeaveWaitingWork is
// called after the table lock is released.
void CUDTServer::ForgetWork(CUDTWork* work) {
  {
    CSingleLock lock(&m_csContexts, TRUE);
    POSITION pos = m_mapContexts.GetStartPosition();
    while (pos) {
      int key = 0;
      CClientContext* ctx = nullptr;
      m_mapContexts.GetNextAssoc(pos, key, ctx);
      if (ctx->m_pWork == work) ctx->m_pWork = nullptr;
    }
  }
  LeaveWaitingWork(work);
}

void CUDTServer::Disconnect(CClientContext* ctx) { AbortiveClose(ctx); }

UINT CUDTServer::ThreadDisconnect(LPVOID param) {
  AbortiveClose((CClientContext*)param);
  return kThreadExitCode;
}

// A close may linger for up to the 3 seconds set when the connection was taken in; on a thread of
// its own it doesn't hold up the caller.
void CUDTServer::DisconnectByThread(CClientContext* ctx) { BeginThread(&CUDTServer::ThreadDisconnect, ctx); }

// ==== [receiving] ====

int CUDTServer::RecvAll(int socket, char* data, int length, const std::atomic<int>* run) {
  int got = 0;
  while (got < length) {
    int n = UDT::recv(socket, data + got, length - got, 0);
    if (n == UDT::ERROR) return UDT::ERROR;
    if (n == 0 && got == 0) return 0;
    got += n;
    // Tested after each piece, so a stop also ends a frame that is only half received.
    if (run && !*run) return UDT::ERROR;
  }
  return got;
}

// Serves one connection for its whole life. A frame is a 4-byte length followed by that many
// bytes, which OnReceiveReady interprets. A failed read, a bad length or a frame answered with 0
// leaves the loop, and the thread then removes and frees its connection.
UINT CUDTServer::ThreadReceivingSingle(LPVOID p) {
  SThreadReceiveParam* param = (SThreadReceiveParam*)p;
  CUDTServer* self = param->server;
  CClientContext* ctx = param->ctx;
  delete param;
  {
    CSingleLock busy(&ctx->m_csBusy, TRUE);
    ctx->m_bReceiving = 1;
  }
  {
    // Associate registers the connection under this lock: read nothing before it is listed.
    CSingleLock gate(&self->m_csContexts, TRUE);
  }
  CString error;
  while (self->m_bThreadsRun) {
    char lenField[4];
    int n = RecvAll(ctx->m_nSocket, lenField, 4, &self->m_bThreadsRun);
    // Nothing has arrived yet: go round again, which also tests whether the server is stopping.
    if (n == 0) continue;
    if (n == UDT::ERROR) {
      error.Format("recv:%s", UDT::getlasterror_desc());
      break;
    }
    unsigned int length = GetU32(lenField);
    // Compared as unsigned, before anything is read into the buffer: a length field of FF FF FF FF
    // is about 4 billion and is refused, where as an int it would be -1 and pass.
    if (length > (unsigned int)self->m_nMaxFrameLength ||
        length > (unsigned int)CClientContext::kBufferSize) {
      error = "recv:The packet size error!";
      break;
    }
    int handled;
    {
      // Held until the frame is handled, because the handlers work on the bytes in m_pRecvBuffer
      // itself.
      CSingleLock recvLock(&ctx->m_csRecv, TRUE);
      // A length of 0 skips the read, which would otherwise look like no data. OnReceiveReady then
      // refuses the frame for being under 2 bytes, and the connection ends.
      if (length > 0 &&
          RecvAll(ctx->m_nSocket, ctx->m_pRecvBuffer, (int)length, &self->m_bThreadsRun) != (int)length) {
        error.Format("recv:%s", UDT::getlasterror_desc());
        break;
      }
      ctx->m_nRecvLength = (int)length;
      handled = self->OnReceiveReady(ctx);
    }
    if (handled == 0) break;
    if (ctx->m_bForwardBound) {
      // A bound relay pair: from now on pipe the bytes to the partner unchanged.
      char* buf = ctx->m_pRecvBuffer;
      for (;;) {
        int got = UDT::recv(ctx->m_nSocket, buf, CClientContext::kBufferSize, 0);
        if (got == UDT::ERROR || got <= 0) {
          error.Format("recv forwarding in:%s", UDT::getlasterror_desc());
          break;
        }
        // Held through the send: the partner can be taken off the table and freed only under this
        // lock, so the pointer stays good until the bytes are written.
        CSingleLock tableLock(&self->m_csContexts, TRUE);
        CClientContext* partner = nullptr;
        if (!ctx->m_user.m_nPartnerSocket ||
            !self->m_mapContexts.Lookup(ctx->m_user.m_nPartnerSocket, partner) || !partner) {
          error = "recv forwarding out:partner gone";
          break;
        }
        CSingleLock send(&partner->m_csSend, TRUE);
        if (SendAll(partner->m_nSocket, buf, got) == UDT::ERROR) {
          error.Format("recv forwarding out:%s", UDT::getlasterror_desc());
          break;
        }
      }
      // Piping ends only on failure, and frames can't be picked up again after it, so the
      // connection ends too.
      break;
    }
  }
  if (!error.IsEmpty()) self->AppendLog(error);
  self->FreeReceivingThread(GetCurrentThreadId());
  {
    CSingleLock busy(&ctx->m_csBusy, TRUE);
    ctx->m_bReceiving = 0;
  }
  // Comes before the count goes down: when StopServer sees zero receivers, their connections have
  // already been freed.
  self->RemoveContext(ctx, 0);
  --self->m_nReceivingCount;
  return kThreadExitCode;
}

// ---- the receiving pool ----

BOOL CUDTServer::CreateReceivingThread() {
  // Switches the server to the pool. Connections taken in from now on are shared among the pool's
  // threads, while those already there keep their own. It returns 0 if the server isn't running or
  // the pool already is.
  if (!m_bRunning || !m_bThreadsRun || m_bPoolRunning) return 0;
  m_nPoolEpoll = UDT::epoll_create();
  m_bPoolRunning = 1;
  const int count = m_nReceivingThreads > 0 ? m_nReceivingThreads : 1;
  for (int i = 0; i < count; ++i) {
    CSingleLock list(&m_csReceivingThreads, TRUE);
    ++m_nReceivingCount;
    CWinThread* t = BeginThread(&CUDTServer::ThreadReceiving, this);
    if (!t) {
      --m_nReceivingCount;
      AppendLog("创建接收线程失败. ");
      break;
    }
    m_arrReceivingThreads.Add((void*)(uintptr_t)t->m_nThreadID);
  }
  return 1;
}

// Gives the caller the next free pooled connection, in turn. With A, B and C in table order and B
// served last, the search goes C, A, B. The connection comes back marked with m_bReceiving, so no
// second pool thread reads from it; the caller must clear the mark or remove the connection.
CClientContext* CUDTServer::TakePoolTurn() {
  CSingleLock tableLock(&m_csContexts, TRUE);
  const INT_PTR n = m_mapContexts.GetCount();
  if (n == 0) return nullptr;
  POSITION pos = m_posReceive;
  for (INT_PTR i = 0; i <= n; ++i) {
    // A null position means the end was reached, or the remembered place was dropped by a removal;
    // either way the walk goes on from the front.
    if (!pos) pos = m_mapContexts.GetStartPosition();
    int key = 0;
    CClientContext* ctx = nullptr;
    m_mapContexts.GetNextAssoc(pos, key, ctx);
    if (!ctx || !ctx->m_bPooled) continue;
    CSingleLock busy(&ctx->m_csBusy, TRUE);
    if (ctx->m_bReceiving) continue;
    ctx->m_bReceiving = 1;
    m_posReceive = pos;
    return ctx;
  }
  return nullptr;
}

// Finishes a read that has begun, where got is the number of bytes already in data. If only 1 byte
// of a 4-byte length field had come, it is called with got 1 and reads the other 3 behind it. The
// socket doesn't block, so it sleeps 1 ms between tries.
int CUDTServer::RecvPooled(CClientContext* ctx, char* data, int length, int got) {
  // A frame whose rest stops coming for this long is taken for a broken connection.
  const auto kStall = std::chrono::seconds(10);
  auto last = std::chrono::steady_clock::now();
  while (got < length) {
    int n = UDT::recv(ctx->m_nSocket, data + got, length - got, 0);
    if (n > 0) {
      got += n;
      // Any progress restarts the 10 seconds, so a slow but steady frame isn't cut off.
      last = std::chrono::steady_clock::now();
      continue;
    }
    // EASYNCRCV only means that nothing is there at the moment; any other error ends the
    // connection.
    if (n == UDT::ERROR && UDT::getlasterror().getErrorCode() != CUDTException::EASYNCRCV) return UDT::ERROR;
    if (!m_bThreadsRun || std::chrono::steady_clock::now() - last > kStall) return UDT::ERROR;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return got;
}

// Serves one frame, or one piece of relayed data, and returns, so that a busy connection can't
// keep the others waiting. It returns 1 if something was handled, 0 if nothing had arrived, and -1
// if the caller must remove the connection. The error text stays empty when OnReceiveReady turned
// the frame down.
int CUDTServer::PoolTurn(CClientContext* ctx, CString& error) {
  char* buf = ctx->m_pRecvBuffer;
  if (ctx->m_bForwardBound) {
    // A bound relay pair: whatever has arrived goes to the partner unchanged.
    int got = UDT::recv(ctx->m_nSocket, buf, CClientContext::kBufferSize, 0);
    if (got == UDT::ERROR && UDT::getlasterror().getErrorCode() == CUDTException::EASYNCRCV) return 0;
    if (got <= 0) {
      error.Format("recv forwarding in:%s", UDT::getlasterror_desc());
      return -1;
    }
    CSingleLock tableLock(&m_csContexts, TRUE);
    CClientContext* partner = nullptr;
    if (!ctx->m_user.m_nPartnerSocket || !m_mapContexts.Lookup(ctx->m_user.m_nPartnerSocket, partner) ||
        !partner) {
      error = "recv forwarding out:partner gone";
      return -1;
    }
    CSingleLock send(&partner->m_csSend, TRUE);
    if (SendAll(partner->m_nSocket, buf, got) == UDT::ERROR) {
      error.Format("recv forwarding out:%s", UDT::getlasterror_desc());
      return -1;
    }
    return 1;
  }
  char lenField[4];
  int n = UDT::recv(ctx->m_nSocket, lenField, 4, 0);
  if (n == UDT::ERROR && UDT::getlasterror().getErrorCode() == CUDTException::EASYNCRCV) return 0;
  if (n <= 0 || RecvPooled(ctx, lenField, 4, n) != 4) {
    error.Format("recv:%s", UDT::getlasterror_desc());
    return -1;
  }
  const unsigned int length = GetU32(lenField);
  if (length > (unsigned int)m_nMaxFrameLength || length > (unsigned int)CClientContext::kBufferSize) {
    error = "recv:The packet size error!";
    return -1;
  }
  CSingleLock recvLock(&ctx->m_csRecv, TRUE);
  if (length > 0 && RecvPooled(ctx, buf, (int)length, 0) != (int)length) {
    error.Format("recv:%s", UDT::getlasterror_desc());
    return -1;
  }
  ctx->m_nRecvLength = (int)length;
  return OnReceiveReady(ctx) ? 1 : -1;
}

// The loop each pool thread runs: take a connection, give it one turn, put it back. Several
// threads may do this at once, because TakePoolTurn hands out a connection to one of them at a
// time.
UINT CUDTServer::ThreadReceiving(LPVOID param) {
  CUDTServer* self = (CUDTServer*)param;
  int idleTurns = 0;
  while (self->m_bThreadsRun) {
    CClientContext* ctx = self->TakePoolTurn();
    if (!ctx) {
      // Nothing to serve (or every connection is served by another pool thread).
      WaitForSingleObject(self->m_evReceive.m_hObject, 2000);
      continue;
    }
    CString error;
    const int r = self->PoolTurn(ctx, error);
    if (r < 0) {
      if (!error.IsEmpty()) self->AppendLog(error);
      // Removed while still marked as served: no other pool thread can take it meanwhile.
      self->RemoveContext(ctx, 0);
      idleTurns = 0;
      continue;
    }
    {
      CSingleLock busy(&ctx->m_csBusy, TRUE);
      // Cleared only after the turn is over, so frames of one connection are handled one after
      // another, in order.
      ctx->m_bReceiving = 0;
    }
    if (r > 0) {
      idleTurns = 0;
      // The event wakes one waiter, so a thread that has just found work passes the signal on:
      // there may be more to serve.
      self->m_evReceive.SetEvent();
      continue;
    }
    // A whole round without data: wait until a pooled connection has something.
    int pooled;
    {
      CSingleLock tableLock(&self->m_csContexts, TRUE);
      // This counts all connections, pooled or not, so it is at least the length of a full round.
      // With 3 connections, the third turn in a row without data leads to the wait below.
      pooled = (int)self->m_mapContexts.GetCount();
    }
    if (++idleTurns >= pooled) {
      idleTurns = 0;
      std::set<UDTSOCKET> readable;
      // The wait is kept to 50 ms so that a stop is noticed soon. Without a poll set, or when the
      // wait returns an error, the short sleep keeps the loop from spinning.
      if (self->m_nPoolEpoll < 0 || UDT::epoll_wait(self->m_nPoolEpoll, &readable, nullptr, 50) < 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  self->m_evReceive.SetEvent();  // the stop's one wake-up goes on to the next pool thread
  self->FreeReceivingThread(GetCurrentThreadId());
  --self->m_nReceivingCount;
  return kThreadExitCode;
}

// ==== [dispatch] ====

CUDTWork* CUDTServer::PinWorkOf(CClientContext* ctx) {
  CSingleLock lock(&m_csContexts, TRUE);
  CUDTWork* work = ctx->m_pWork;
  if (work) work->Pin();
  return work;
}

// Reads one frame from the receive buffer and calls the handler for its type. Bytes 0-1 are the
// type; in a message frame bytes 2-5 are the id and the data starts at 6, while raw data starts
// right after the type. It returns the type, or 0 for a frame that is malformed or refused, on
// which the receiving code drops the connection.
int CUDTServer::OnReceiveReady(CClientContext* ctx) {
  const int len = ctx->m_nRecvLength;
  char* buf = ctx->m_pRecvBuffer;
  if (len < 2) return 0;
  const int type = (int)GetU16(buf);
  CNDKMessage* target = nullptr;
  switch (type) {
    case CClientContext::eCommand:
    case CClientContext::eGetInfo:
    case CClientContext::eNDKMessage:
      target = &ctx->m_msgRecv;
      break;
    case CClientContext::eGetInfoReply: {
      // Parsed under the reply lock: the requester cannot give up half way through.
      if (len < 6) return 0;
      {
        CSingleLock reply(&ctx->m_csReply, TRUE);
        target = ctx->m_pReplyMsg;
        if (!target) return 0;  // nobody waits (any more): a late or unasked reply
        target->RemoveAll();
        target->SetId((long)(int)GetU32(buf + 2));
        if (len > 6 && target->BufferToData(buf + 6, len - 6, 0) != len - 6) return 0;
        target->ResetCurrentIndex();
      }
      OnSetInfo(*target, ctx);
      return CClientContext::eGetInfoReply;
    }
    case CClientContext::eRelay:
      return RelayFrame(ctx);
    case CClientContext::eRawData: {
      CUDTWork* work = PinWorkOf(ctx);
      if (work) {
        work->OnMessage(buf + 2, len - 2, ctx);
        work->Unpin();
      } else {
        OnMessage(buf + 2, len - 2, ctx);
      }
      return CClientContext::eRawData;
    }
    default:
      return 0;
  }
  if (len < 6) return 0;
  target->RemoveAll();
  // Going through int keeps the sign where long has 64 bits: FF FF FF FF is read as -1, not as
  // 4294967295.
  target->SetId((long)(int)GetU32(buf + 2));
  // The message must use up the data to the last byte; anything left over or cut short makes the
  // frame malformed.
  if (len > 6 && target->BufferToData(buf + 6, len - 6, 0) != len - 6) return 0;
  target->ResetCurrentIndex();
  // A connection with a work attached has its frames handled by the work, the others by the
  // server's own handlers.
  CUDTWork* work = PinWorkOf(ctx);
  int result = type;
  switch (type) {
    case CClientContext::eNDKMessage:
      if (work)
        work->OnNDKMessage(*target, ctx);
      else
        OnNDKMessage(*target, ctx);
      break;
    case CClientContext::eCommand:
      if (work)
        work->OnCmd(*target, ctx);
      else
        OnCmd(*target, ctx);
      break;
    case CClientContext::eGetInfo: {
      // The reply takes the request's id and is sent even when the handler refuses with a negative
      // result. The 0 returned then ends the connection, and the linger set when it was taken in
      // gives the reply time to go out.
      CNDKMessage reply(target->GetId());
      int r = work ? work->OnGetInfo(*target, reply, ctx) : OnGetInfo(*target, reply, ctx);
      SendMsg(ctx, &reply, CClientContext::eGetInfoReply, 0);
      if (r < 0) result = 0;
      break;
    }
  }
  if (work) work->Unpin();
  return result;
}

namespace {

// Relayed commands that carry their sender's address record, and where the record begins.
int SenderRecordIndex(long id) {
  switch (id) {
    case UDT_CMD_UDP_PUNCHING:
      return 4;
    case UDT_CMD_UDP_PUNCHING_UDP_SOCKET:
      return 6;
    case UDT_CMD_TRY_LOCAL:
      return 2;
    default:
      return -1;
  }
}

}  // namespace

// Passes a frame on to another connection. Bytes 0-1 are the relay type, 2-5 the target's key, and
// from 6 on comes the inner frame with its own 2-byte type. The table lock is held to the end, so
// the target can't be freed while it is written to.
int CUDTServer::RelayFrame(CClientContext* ctx) {
  const int len = ctx->m_nRecvLength;
  char* buf = ctx->m_pRecvBuffer;
  if (len < 8) return 0;  // the target id and at least the inner type
  const int id = (int)GetU32(buf + 2);
  CSingleLock tableLock(&m_csContexts, TRUE);
  // A connection relays only once its user has logged on; a bound relay pair reaches only its
  // own partner (its first frame passes here before the pair pipes).
  const bool partner = ctx->m_bForwardBound && id != 0 && id == ctx->m_user.m_nPartnerSocket;
  if (!ctx->m_bLogon && !partner) {
    CString text;
    text.Format("Relay refused:%d", ctx->m_nKey);
    AppendLog(text);
    return 0;
  }
  CClientContext* to = nullptr;
  if (!m_mapContexts.Lookup(id, to) || !to || !to->m_pSendBuffer) return 0;
  // A command that names its sender names the one this server knows: its user record is the
  // logged-on connection's own, whatever the frame said.
  if (ctx->m_bLogon && len >= 12 && (int)GetU16(buf + 6) == CClientContext::eCommand) {
    const int at = SenderRecordIndex((long)(int)GetU32(buf + 8));
    if (at >= 0) {
      CNDKMessage cmd((long)(int)GetU32(buf + 8));
      if (len > 12 && cmd.BufferToData(buf + 12, len - 12, 0) != len - 12) return 0;
      // The record covers 11 elements from its start, so the sets below stay inside the message.
      // For UDT_CMD_TRY_LOCAL, which starts at 2, at least 13 elements are needed.
      if (cmd.GetNbElements() >= at + 11) {
        cmd.SetAt(at + 0, ctx->m_user.m_nValue);
        cmd.SetAt(at + 1, ctx->m_user.m_strUserId);
        cmd.SetAt(at + 2, ctx->m_user.m_strText);
        cmd.SetAt(at + 3, ctx->m_nKey);
        cmd.SetAt(at + 4, 0);
      }
      // Encoded anew, because the replaced texts may differ in length from those that came in.
      int r = SendMsg(to, &cmd, CClientContext::eCommand, 0);
      // A failed write is the target's trouble, so the sender keeps its connection, except in a
      // bound pair, where one side is no use without the other.
      return r == UDT::ERROR && ctx->m_bForwardBound ? 0 : CClientContext::eRelay;
    }
  }
  // The target id isn't needed any more, so its 4 bytes are reused for the new length and the
  // frame goes out without being copied. With len 20, the inner frame is the 14 bytes from 6 on;
  // 14 is written at 2, and 18 bytes are sent from there.
  PutU32(buf + 2, (unsigned int)(len - 6));
  // Keeps the frame in one piece: other senders to this connection hold the same lock while they
  // write.
  CSingleLock send(&to->m_csSend, TRUE);
  int r = SendAll(to->m_nSocket, buf + 2, len - 2);
  if (r == UDT::ERROR && ctx->m_bForwardBound) return 0;
  return CClientContext::eRelay;
}

// ==== [sending] ====

int CUDTServer::SendAll(int socket, const char* data, int length) {
  int sent = 0;
  while (sent < length) {
    int n = UDT::send(socket, data + sent, length - sent, 0);
    if (n == UDT::ERROR) return UDT::ERROR;
    if (n <= 0) return UDT::ERROR;
    sent += n;
  }
  return sent;
}

// Builds the frame in the connection's send buffer and writes it, both under m_csSend since the
// buffer is shared. It returns the bytes written, UDT::ERROR if the socket failed, or 0 if nothing
// was sent. While a file transfer is marked it refuses, because the file's bytes travel on the
// same socket without frames.
int CUDTServer::SendMsg(CClientContext* ctx, CNDKMessage* msg, CClientContext::eUDTMsgType type, int target) {
  if (!msg || !ctx || !ctx->m_pSendBuffer || ctx->m_bFileTransfer) return 0;
  CSingleLock lock(&ctx->m_csSend, TRUE);
  char* b = ctx->m_pSendBuffer;
  int header = 4;
  // For a target other than 0 a relay header goes in front: the start of the data moves from 10 to
  // 16, and RelayFrame at the server strips it off again.
  if (target != 0) {
    PutU16(b + header, CClientContext::eRelay);
    PutU32(b + header + 2, (unsigned int)target);
    header += 6;
  }
  PutU16(b + header, (unsigned int)type);
  PutU32(b + header + 2, (unsigned int)msg->GetId());
  header += 6;
  int index = 0;
  unsigned int partial = 0;
  int n = msg->DataToBuffer(b + header, index, partial, CClientContext::kBufferSize - header);
  // A message that doesn't fit whole is not sent at all: the index falls short of the element
  // count, or an element is only partly written.
  if (index != msg->GetNbElements() || partial != 0) return 0;
  // The length leaves out its own 4 bytes. With 20 bytes of data it is 10 - 4 + 20 = 26, or 16 - 4
  // + 20 = 32 with a relay header.
  PutU32(b, (unsigned int)(header - 4 + n));
  return SendBuffer(ctx, b);
}

// The buffer must begin with its length field, as SendMsg leaves it. The result counts those 4
// bytes too.
int CUDTServer::SendBuffer(CClientContext* ctx, char* buffer) {
  if (!ctx || !buffer || ctx->m_nSocket == 0 || ctx->m_nSocket == UDT::INVALID_SOCK) return 0;
  int length = (int)GetU32(buffer);
  if (length <= 0) return 0;
  int r = SendAll(ctx->m_nSocket, buffer, length + 4);
  return r == UDT::ERROR ? UDT::ERROR : length + 4;
}

// Here the length field is written separately from the data, and the result counts the data only.
int CUDTServer::SendBuffer(CClientContext* ctx, const char* data, int length) {
  if (!ctx || !data || length <= 0 || ctx->m_nSocket == 0 || ctx->m_nSocket == UDT::INVALID_SOCK) return 0;
  char field[4];
  PutU32(field, (unsigned int)length);
  if (SendAll(ctx->m_nSocket, field, 4) == UDT::ERROR) return UDT::ERROR;
  return SendAll(ctx->m_nSocket, data, length) == UDT::ERROR ? UDT::ERROR : length;
}

int CUDTServer::SendMsg(CClientContext* ctx, CNDKMessage* msg) {
  if (!ctx || !msg || !ctx->m_pSendBuffer) return 0;
  return SendMsg(ctx, msg, CClientContext::eNDKMessage, 0);
}
int CUDTServer::SendMsg(CClientContext* ctx, CNDKMessage* msg, int target) {
  if (!ctx || !msg || !ctx->m_pSendBuffer) return 0;
  return SendMsg(ctx, msg, CClientContext::eNDKMessage, target);
}
int CUDTServer::SendCmd(CClientContext* ctx, CNDKMessage* msg) {
  if (!ctx || !msg || !ctx->m_pSendBuffer) return 0;
  return SendMsg(ctx, msg, CClientContext::eCommand, 0);
}
int CUDTServer::SendCmd(CClientContext* ctx, CNDKMessage* msg, int target) {
  if (!ctx || !msg || !ctx->m_pSendBuffer) return 0;
  return SendMsg(ctx, msg, CClientContext::eCommand, target);
}

// Sends raw bytes. Only the header is built in the send buffer; the data goes straight from the
// caller's memory, so it isn't copied. Both writes are made under one hold of m_csSend, so no
// other frame can fall between them.
int CUDTServer::SendMsg(CClientContext* ctx, char* data, int length, int target) {
  if (!ctx || !data || length <= 0 || !ctx->m_pSendBuffer || ctx->m_bFileTransfer) return 0;
  if (ctx->m_nSocket == 0 || ctx->m_nSocket == UDT::INVALID_SOCK) return 0;
  CSingleLock lock(&ctx->m_csSend, TRUE);
  char* b = ctx->m_pSendBuffer;
  int header;
  if (target != 0) {
    // The 8 is what follows the length field before the data: relay type 2, target 4, raw type 2.
    // For 100 bytes the length is 108, and without a target it is 102.
    PutU32(b, (unsigned int)(8 + length));
    PutU16(b + 4, CClientContext::eRelay);
    PutU32(b + 6, (unsigned int)target);
    PutU16(b + 10, CClientContext::eRawData);
    header = 12;
  } else {
    PutU32(b, (unsigned int)(2 + length));
    PutU16(b + 4, CClientContext::eRawData);
    header = 6;
  }
  if (SendAll(ctx->m_nSocket, b, header) == UDT::ERROR) return UDT::ERROR;
  return SendAll(ctx->m_nSocket, data, length) == UDT::ERROR ? UDT::ERROR : length;
}

// The result 1 means queued, not sent; a later failure isn't reported back. For a send to all, ctx
// is null and the key 0.
BOOL CUDTServer::SendMsgByThread(CClientContext* ctx, CNDKMessage* msg, eThreadSendMsgType kind) {
  SendItem* item = new SendItem{kind, ctx, ctx ? ctx->m_nKey : 0, CNDKMessage()};
  item->msg = *msg;
  {
    CSingleLock lock(&m_csSendQueue, TRUE);
    m_arrSendQueue.Add(item);
  }
  m_evSendQueue.SetEvent();
  return 1;
}

BOOL CUDTServer::ThreadSendMsg(CClientContext* ctx, CNDKMessage* msg) {
  if (!msg || !ctx) return 0;
  return SendMsgByThread(ctx, msg, eSendOne);
}
BOOL CUDTServer::ThreadSendMsgToAll(CNDKMessage* msg) {
  if (!msg) return 0;
  return SendMsgByThread(nullptr, msg, eSendAll);
}
BOOL CUDTServer::ThreadSendMsgToAllExcept(CClientContext* ctx, CNDKMessage* msg) {
  if (!msg || !ctx) return 0;
  return SendMsgByThread(ctx, msg, eSendAllExcept);
}

// The send thread. Each wake-up empties the whole queue, because several items queued close
// together may leave only one signal. It takes the queue lock before the table lock, the order
// RemoveContext uses, and holds both while sending, so a connection can't be freed during its
// send.
UINT CUDTServer::ThreadSendMsg(LPVOID param) {
  CUDTServer* self = (CUDTServer*)param;
  for (;;) {
    WaitForSingleObject(self->m_evSendQueue.m_hObject, INFINITE);
    self->m_evSendQueue.ResetEvent();
    // StopServer sets the event after lowering the flag, so this wake-up is the one that ends the
    // thread.
    if (!self->m_bThreadsRun) break;
    CSingleLock queueLock(&self->m_csSendQueue, TRUE);
    while (self->m_arrSendQueue.GetSize() > 0 && self->m_bThreadsRun) {
      SendItem* item = (SendItem*)self->m_arrSendQueue[0];
      self->m_arrSendQueue.RemoveAt(0);
      CSingleLock tableLock(&self->m_csContexts, TRUE);
      if (item->kind == eSendOne) {
        // The connection may have gone since the item was queued: send only to a listed one.
        CClientContext* ctx = nullptr;
        // The key alone wouldn't do: the socket number might by then belong to a newer connection.
        if (self->m_mapContexts.Lookup(item->key, ctx) && ctx == item->ctx) SendMsg(ctx, &item->msg);
      } else {
        POSITION pos = self->m_mapContexts.GetStartPosition();
        while (pos) {
          int key = 0;
          CClientContext* ctx = nullptr;
          self->m_mapContexts.GetNextAssoc(pos, key, ctx);
          // Sends to all reach only connections whose user has logged on.
          if (!ctx->m_bLogon) continue;
          if (item->kind == eSendAllExcept && ctx == item->ctx) continue;
          SendMsg(ctx, &item->msg);
        }
      }
      delete item;
    }
  }
  // Items still queued at the stop are freed without being sent.
  CSingleLock queueLock(&self->m_csSendQueue, TRUE);
  for (INT_PTR i = 0; i < self->m_arrSendQueue.GetSize(); ++i) delete (SendItem*)self->m_arrSendQueue[i];
  self->m_arrSendQueue.RemoveAll();
  self->m_pSendThread = nullptr;
  return kThreadExitCode;
}

int CUDTServer::SendOnMain(CNDKMessage* msg, CClientContext::eUDTMsgType type, int target) {
  // Held while writing: the main connection's removal waits for it before freeing.
  CSingleLock use(&m_csMainUse, TRUE);
  CClientContext* main = MainIfUp();
  if (!main || !msg) return 0;
  return SendMsg(main, msg, type, target);
}

int CUDTServer::SendMsgToServer(CNDKMessage* msg) { return SendOnMain(msg, CClientContext::eNDKMessage, 0); }

// The server passes the message on to the connection with that key. A target of 0 leaves out the
// relay header, so the message is then for the server itself.
int CUDTServer::SendMsgToPeerByServer(CNDKMessage* msg, int target) {
  return SendOnMain(msg, CClientContext::eNDKMessage, target);
}

// ==== [files] ====

int CUDTServer::SendFile(CClientContext* ctx, CString path, long long offset, long long size) {
  if (!ctx) return 0;
  FILE* f = std::fopen(path.GetString(), "rb");
  if (!f) return 0;
  {
    CSingleLock lock(&ctx->m_csSend, TRUE);
    // Set under the send lock, so a frame being written is finished before the mark goes up.
    ctx->m_bFileTransfer = 1;
  }
  if (size == 0) {
    std::fseek(f, 0, SEEK_END);
    size = (long long)std::ftell(f) - offset;
  }
  // This handle served only to check that the file opens and to measure it; UDT::sendfile2 opens
  // the path itself.
  std::fclose(f);
  int64_t off = offset;
  int64_t r = size > 0 ? UDT::sendfile2(ctx->m_nSocket, path.GetString(), &off, size, 364000) : 0;
  {
    CSingleLock lock(&ctx->m_csSend, TRUE);
    ctx->m_bFileTransfer = 0;
  }
  return r < 0 ? 0 : (int)(r & 0xFFFFFFFF);
}

// The size must be agreed beforehand, since the bytes carry no length; 0 returns at once. While it
// runs, the mark makes SendMsg refuse on this connection.
int CUDTServer::ReceiveFile(CClientContext* ctx, CString path, long long offset, long long size) {
  if (!ctx || size == 0) return 0;
  ctx->m_bFileTransfer = 1;
  int64_t off = offset;
  int64_t r = UDT::recvfile2(ctx->m_nSocket, path.GetString(), &off, size, 7280000);
  ctx->m_bFileTransfer = 0;
  return r < 0 ? 0 : (int)(r & 0xFFFFFFFF);
}

// ==== [misc] ====

DWORD CUDTServer::MsgWaitForSingleObject(HANDLE h, DWORD ms) { return MsgWaitForMultiObject(&h, 1, ms); }

// Waits while still serving the calling thread's windows: queued messages are dispatched first,
// then the wait goes on in short slices until the handle is signalled or the time is up.
DWORD CUDTServer::MsgWaitForMultiObject(HANDLE* handles, int count, DWORD ms) {
  if (!handles || count < 1) return WAIT_FAILED;
  const DWORD start = GetTickCount();
  HANDLE last = handles[count - 1];
  for (;;) {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
      // Tested after every message, so a long run of messages can't delay the return once the
      // handle is signalled.
      if (WaitForSingleObject(last, 0) == WAIT_OBJECT_0) return (DWORD)(count - 1);
    }
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 gives
    // 32 ms.
    const DWORD elapsed = GetTickCount() - start;
    if (ms != INFINITE && elapsed >= ms)
      return WaitForSingleObject(last, 0) == WAIT_OBJECT_0 ? (DWORD)(count - 1) : WAIT_TIMEOUT;
    // The handle wakes the wait at once; messages posted meanwhile wait at most one slice.
    DWORD slice = ms == INFINITE ? 10 : ms - elapsed;
    // A limit of 25 ms is thus waited in slices of about 10, 10 and 5.
    if (slice > 10) slice = 10;
    if (WaitForSingleObject(last, slice) == WAIT_OBJECT_0) return (DWORD)(count - 1);
  }
}

// The handlers from here on are the plain defaults, called for connections without a work.
// OnReceiveReady doesn't look at the results of OnNDKMessage and OnMessage, so their 0 doesn't end
// the connection.
void CUDTServer::OnDisconnect(CClientContext*) {}
void CUDTServer::OnNewConnect(CClientContext*, CClientContext::eContextType) {}
int CUDTServer::OnNDKMessage(CNDKMessage&, CClientContext*) { return 0; }
int CUDTServer::OnMessage(char*, int, CClientContext*) { return 0; }
int CUDTServer::GetSocketIDByUID(CString) { return 0; }
CUDTWork* CUDTServer::OnRequestUDTWork(NetUserInfo&, int) { return nullptr; }
