// The local named pipe through which programs of the same machine push messages into the viewer
// hosts: eight listening instances at any time, connected instances queued and served one after
// the other by the pipe thread (CVqCmd). On this platform the pipe is the base layer's local
// socket in the user's private runtime folder, and clients of other users are refused by their
// socket credentials.
#pragma once

#include <base/CString.h>
#include <base/NamedPipe.h>
#include <base/Sync.h>

#include <atomic>
#include <deque>
#include <memory>
#include <vector>

// The pipe name of the viewer control and the stand-alone viewer.
constexpr const char* kVqPipeName = "GFUEZL_WQYPVPVRY_3989G";

// One connected instance; destroying it disconnects and closes it.
class CPipeConnection {
 public:
  explicit CPipeConnection(HANDLE hPipe) : m_hPipe(hPipe) {}
  virtual ~CPipeConnection() { Close(); }
  CPipeConnection(const CPipeConnection&) = delete;
  CPipeConnection& operator=(const CPipeConnection&) = delete;

  BOOL HasData() { return Peek() > 0; }
  // Bytes waiting; -1 once the pipe is broken.
  int Peek();
  // Polls every 10 ms until a byte waits (TRUE); FALSE for a broken pipe, after more than
  // `tries` polls (-1: no limit), or once *pStopping is set.
  BOOL WaitForData(int tries, const std::atomic<int>* pStopping = nullptr);
  // Reads every byte waiting, 1024 at a time, into the zeroed buffer, which grows (2, 3, ...
  // times its size) when they do not fit. Bytes read; -1 without a pipe, -2 without a buffer,
  // -3 for size 0.
  int Read(char*& pBuffer, int& nSize);
  void Close();

 private:
  HANDLE m_hPipe;
};

class CNamedPipeServer {
 public:
  CNamedPipeServer();
  ~CNamedPipeServer();
  CNamedPipeServer(const CNamedPipeServer&) = delete;
  CNamedPipeServer& operator=(const CNamedPipeServer&) = delete;

  // Eight listening instances of "\\.\pipe\<name>". Once started: whether the name is the same.
  BOOL Start(CString strName);
  BOOL CreateInstance();
  // 0 stopped (or never started), 1 a connect came (OnConnect ran) or any other wake-up, -1 time-out.
  int Wait(DWORD dwMilliseconds);
  // Moves connected instances to the queue, each replaced by a fresh listener.
  void OnConnect();
  // The oldest connected instance (the caller owns it), NULL when none waits.
  CPipeConnection* PopConnection();
  void Stop();
  BOOL IsStarted() const { return m_bStarted; }
  BOOL IsStopping() const { return m_bStopping != 0; }
  const std::atomic<int>* StoppingFlag() const { return &m_bStopping; }

 private:
  struct stPending {
    HANDLE hPipe = INVALID_HANDLE_VALUE;
    OVERLAPPED ov{};
    int bConnectedAtOnce = 0;
  };

  int m_bStarted = 0;
  HANDLE m_hConnectEvent = nullptr;
  HANDLE m_hStopEvent = nullptr;
  std::atomic<int> m_bStopping{0};
  CString m_strName;
  // Records stay where they are: an overlapped connect holds its OVERLAPPED.
  std::vector<std::unique_ptr<stPending>> m_pending;
  std::deque<CPipeConnection*> m_queue;
  std::vector<std::unique_ptr<stPending>> m_retired;
};
