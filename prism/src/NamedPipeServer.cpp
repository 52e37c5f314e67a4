#include <prism/NamedPipeServer.h>

#include <base/Clock.h>
#include <base/Error.h>
#include <base/FileHandle.h>

#include <cstring>

namespace {
constexpr int kListening = 8;
constexpr DWORD kReadPiece = 1024;
}  // namespace

// ---- CPipeConnection ----

int CPipeConnection::Peek() {
  if (m_hPipe == INVALID_HANDLE_VALUE) return -1;
  DWORD available = 0;
  if (!PeekNamedPipe(m_hPipe, nullptr, 0, nullptr, &available, nullptr)) return -1;
  return int(available);
}

BOOL CPipeConnection::WaitForData(int tries, const std::atomic<int>* pStopping) {
  int tried = 0;
  while (Peek() != -1) {
    if (HasData()) return TRUE;
    if (pStopping && *pStopping) return FALSE;
    ::Sleep(10);
    ++tried;
    if (tries != -1 && tried > tries) return FALSE;
  }
  return FALSE;
}

int CPipeConnection::Read(char*& pBuffer, int& nSize) {
  if (m_hPipe == INVALID_HANDLE_VALUE) return -1;
  if (!pBuffer) return -2;
  if (nSize <= 0) return -3;
  std::memset(pBuffer, 0, size_t(nSize));
  char piece[kReadPiece];
  int total = 0;
  while (HasData()) {
    DWORD got = 0;
    if (!ReadFile(m_hPipe, piece, kReadPiece, &got, nullptr) || got == 0) break;
    if (total + int(got) > nSize) {
      int factor = 2;
      while (int64_t(nSize) * factor < total + int64_t(got)) ++factor;
      const int grown = nSize * factor;
      char* bigger = new char[size_t(grown)]();
      std::memcpy(bigger, pBuffer, size_t(total));
      delete[] pBuffer;
      pBuffer = bigger;
      nSize = grown;
    }
    std::memcpy(pBuffer + total, piece, got);
    total += int(got);
  }
  return total;
}

void CPipeConnection::Close() {
  if (m_hPipe == INVALID_HANDLE_VALUE) return;
  DisconnectNamedPipe(m_hPipe);
  CloseHandle(m_hPipe);
  m_hPipe = INVALID_HANDLE_VALUE;
}

// ---- CNamedPipeServer ----

CNamedPipeServer::CNamedPipeServer() {
  m_pending.reserve(1000);
}

CNamedPipeServer::~CNamedPipeServer() {
  for (auto& p : m_pending)
    if (p->hPipe != INVALID_HANDLE_VALUE) CloseHandle(p->hPipe);
  m_pending.clear();
  for (CPipeConnection* c : m_queue) delete c;
  m_queue.clear();
  m_retired.clear();
  if (m_hConnectEvent) CloseHandle(m_hConnectEvent);
  if (m_hStopEvent) CloseHandle(m_hStopEvent);
}

BOOL CNamedPipeServer::Start(CString strName) {
  if (m_bStarted) return strName == m_strName;
  m_strName = strName;
  if (!m_hConnectEvent) m_hConnectEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  if (!m_hStopEvent) m_hStopEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  if (!m_hConnectEvent || !m_hStopEvent) return FALSE;
  for (int i = 0; i < kListening; ++i)
    if (!CreateInstance()) return FALSE;
  m_bStarted = 1;
  // Every connect resets the shared event: a client taken while the later instances were being
  // made would be missed without one scan now.
  SetEvent(m_hConnectEvent);
  return TRUE;
}

BOOL CNamedPipeServer::CreateInstance() {
  // The access list of the original (user, group, everyone) has no meaning for the base layer's
  // sockets: they live in the user's private folder and take only the same user's clients.
  CString full = "\\\\.\\pipe\\" + m_strName;
  auto record = std::make_unique<stPending>();
  record->hPipe = CreateNamedPipe(full, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                  PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES, 0,
                                  0, 1000, nullptr);
  if (record->hPipe == INVALID_HANDLE_VALUE) return FALSE;
  record->ov.hEvent = m_hConnectEvent;
  if (ConnectNamedPipe(record->hPipe, &record->ov)) {
    SetEvent(m_hConnectEvent);
  } else {
    const DWORD error = GetLastError();
    if (error == ERROR_PIPE_CONNECTED) {
      record->bConnectedAtOnce = 1;
      SetEvent(m_hConnectEvent);
    } else if (error != ERROR_IO_PENDING) {
      CloseHandle(record->hPipe);
      return FALSE;
    }
  }
  m_pending.push_back(std::move(record));
  return TRUE;
}

int CNamedPipeServer::Wait(DWORD dwMilliseconds) {
  // Without its events (they could not be made) there is nothing to wait for.
  if (!m_hStopEvent || !m_hConnectEvent) return 0;
  HANDLE events[2] = {m_hStopEvent, m_hConnectEvent};
  const DWORD r = WaitForMultipleObjects(2, events, FALSE, dwMilliseconds);
  if (r == WAIT_OBJECT_0) return 0;
  if (r == WAIT_TIMEOUT) return -1;
  if (r == WAIT_OBJECT_0 + 1) OnConnect();
  return 1;
}

void CNamedPipeServer::OnConnect() {
  ResetEvent(m_hConnectEvent);
  bool created = false;
  for (size_t i = 0; i < m_pending.size();) {
    stPending& p = *m_pending[i];
    DWORD transferred = 0;
    if (GetOverlappedResult(p.hPipe, &p.ov, &transferred, FALSE) || p.bConnectedAtOnce) {
      HANDLE connected = p.hPipe;
      // The layer's connect may still be reading the record as it signals: the record stays.
      m_retired.push_back(std::move(m_pending[i]));
      m_pending.erase(m_pending.begin() + long(i));
      CreateInstance();
      created = true;
      m_queue.push_back(new CPipeConnection(connected));
      continue;
    }
    if (GetLastError() != ERROR_IO_INCOMPLETE) break;
    ++i;
  }
  // The fresh instance's connect reset the event, perhaps after another client came.
  if (created) SetEvent(m_hConnectEvent);
}

CPipeConnection* CNamedPipeServer::PopConnection() {
  if (m_queue.empty()) return nullptr;
  CPipeConnection* c = m_queue.front();
  m_queue.pop_front();
  return c;
}

void CNamedPipeServer::Stop() {
  m_bStopping = 1;
  if (m_hStopEvent) SetEvent(m_hStopEvent);
}
