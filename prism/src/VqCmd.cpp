#include <prism/VqCmd.h>

#include <prism/BookUpload.h>
#include <prism/OutsidePrograms.h>

#include <base/Clock.h>
#include <base/Sync.h>
#include <shell/ShellUtil.h>

namespace {
constexpr int kPipeBuffer = 102400;
constexpr DWORD kCloseWaitMs = 5000;
}  // namespace

CVqCmd::CVqCmd() = default;

CVqCmd::~CVqCmd() {
  m_printer.reset();
  WaitClosePipe();
  // The thread reads this object: it must be gone before the object is.
  if (m_pPipeThreadObject) {
    WaitForSingleObject(m_pPipeThreadObject->m_hThread, INFINITE);
    delete m_pPipeThreadObject;
  }
}

int CVqCmd::OnPipeData(const char*, int) { return 0; }

int CVqCmd::StartPipeListener(CString strName) {
  // The name is fixed by the first start (the thread may not have opened the server yet).
  if (m_pipeServer.IsStarted() || m_pPipeThreadObject) return strName == m_pipeName ? 1 : 0;
  if (strName.IsEmpty()) return 0;
  m_pipeName = strName;
  CWinThread* thread = AfxBeginThread(PipeThreadProc, this, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  if (!thread) return 0;
  thread->m_bAutoDelete = FALSE;
  m_pPipeThreadObject = thread;
  m_pipeThread = thread;
  thread->ResumeThread();
  return 1;
}

UINT CVqCmd::PipeThreadProc(LPVOID pHandler) {
  auto* self = static_cast<CVqCmd*>(pHandler);
  self->PipeThread();
  self->m_pipeThread = nullptr;
  return 0;
}

void CVqCmd::PipeThread() {
  int size = kPipeBuffer;
  char* buffer = new char[size]();
  m_nPipeBufferSize = size;
  m_pipeServer.Start(m_pipeName);
  const std::atomic<int>* stopping = m_pipeServer.StoppingFlag();
  while (!*stopping && m_pipeServer.Wait(INFINITE) != 0) {
    while (CPipeConnection* connection = m_pipeServer.PopConnection()) {
      int last = -1;
      do {
        connection->WaitForData(-1, stopping);
        last = connection->Read(buffer, size);
        m_nPipeBufferSize = size;
        OnPipeData(buffer, last < 0 ? 0 : last);
      } while (connection->Peek() != -1 && !*stopping);
      // A client that went away gets its closing call of length 0.
      if (last > 0 && !*stopping) OnPipeData(buffer, 0);
      delete connection;
      if (*stopping) break;
    }
  }
  delete[] buffer;
}

void CVqCmd::WaitClosePipe() {
  m_pipeServer.Stop();
  const DWORD start = GetTickCount();
  while (m_pipeThread.load() && GetTickCount() - start < kCloseWaitMs) {
    PumpMessagesOneSecond();
    ::Sleep(1);
  }
}
