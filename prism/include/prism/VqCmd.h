// CVqCmd, the viewer hosts' command handler: here its named pipe listener. The pipe thread
// serves one connected client at a time and hands every batch it reads to OnPipeData; the last
// call for a client that went away has length 0.
#pragma once

#include <prism/NamedPipeServer.h>

#include <base/CString.h>
#include <base/Thread.h>

#include <atomic>

class CVqCmd {
 public:
  CVqCmd();
  virtual ~CVqCmd();
  CVqCmd(const CVqCmd&) = delete;
  CVqCmd& operator=(const CVqCmd&) = delete;

  // Starts the pipe thread for `name`; 1 when it runs (or already runs) under that name, 0 for
  // an empty name or once another name was started.
  int StartPipeListener(CString strName);
  static UINT PipeThreadProc(LPVOID pHandler);
  void PipeThread();
  // Stops the pipe thread, pumping window messages for at most 5000 ms while it ends.
  void WaitClosePipe();
  // Every batch read from the pipe, on the pipe thread; the result is not read.
  virtual int OnPipeData(const char* pData, int nLength);

  BOOL IsPipeThreadRunning() const { return m_pipeThread.load() != nullptr; }
  // Size of the pipe thread's read buffer (102400, grown by larger batches).
  int GetPipeBufferSize() const { return m_nPipeBufferSize; }

  CNamedPipeServer m_pipeServer;
  CString m_pipeName;

 private:
  std::atomic<CWinThread*> m_pipeThread{nullptr};
  CWinThread* m_pPipeThreadObject = nullptr;  // joined and deleted by the destructor
  std::atomic<int> m_nPipeBufferSize{0};
};
