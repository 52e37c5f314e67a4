#include <aula/OperationRelay.h>

#include <aula/OperationShapes.h>
#include <aula/OperationText.h>

#include <ui/MessageBox.h>
#include <ui/WindowApi.h>

#include <atomic>
#include <cstring>
#include <new>

namespace {

// The relay's own buffer is token 1; input buffers count up from 2.
constexpr long kRelayToken = 1;
std::atomic<long> g_nextToken{kRelayToken + 1};

// The decoder writes whole groups: the digits' group and the fill of the longest text land after
// the 10240 bytes of the longest buffer, so the input buffer has room for them.
int InputRoom() { return LongestOperationText() / 4 * 3; }

void PutId(char* p, long id) {
  const unsigned long v = (unsigned long)id;
  for (int i = 0; i < 4; ++i) p[i] = (char)((v >> (8 * i)) & 0xFF);
}

long GetId(const char* p) {
  unsigned long v = 0;
  for (int i = 0; i < 4; ++i) v |= (unsigned long)(unsigned char)p[i] << (8 * i);
  return (long)(int32_t)v;
}

}  // namespace

COperationRelay::COperationRelay()
    : m_pBuffer(new (std::nothrow) char[kBufferSize]()), m_nBufferToken(kRelayToken) {
  if (!m_pBuffer) AfxMessageBox("Get VIEW_BUFFER Error", MB_OK);
}

COperationRelay::~COperationRelay() = default;

COperationRelay& COperationRelay::Instance() {
  static COperationRelay* relay = new COperationRelay;
  return *relay;
}

long COperationRelay::NewBufferToken() { return g_nextToken++; }

int COperationRelay::SendMessageToServer(CNDKMessage& message) {
  if (!GetSendMessageOut() || !m_pBuffer) return 1;
  char* buffer = m_pBuffer.get();
  PutId(buffer, message.GetId());
  int element = 0;
  unsigned int offset = 0;
  const int written = message.DataToBuffer(buffer + 4, element, offset, kElementLimit);
  // An element split (offset) or one left out whole (element) means the message did not fit.
  if (offset != 0 || element < message.GetNbElements()) return 0;
  if (m_hTargetWnd)
    ::SendMessage(m_hTargetWnd, kOperationOutMessage, (WPARAM)buffer, (LPARAM)(short)(written + 4));
  return 1;
}

void COperationRelay::ReplayOperation(long source, CNDKMessage& message) {
  if (!GetReceiveMessage() || !IsKnownOperationShape(message)) return;
  DoUserOperation(source, message);
}

BOOL COperationRelay::ReplayBuffer(const char* buffer, int length) {
  if (!buffer || length < 4 || length > kBufferSize) return FALSE;
  CNDKMessage message(GetId(buffer));
  if (length > 4 && message.BufferToData(buffer + 4, length - 4, 0) != length - 4) return FALSE;
  ReplayOperation(0, message);
  return TRUE;
}

COperationInput::COperationInput(COperationRelay& relay)
    : m_relay(relay), m_buffer(new char[InputRoom()]()), m_nToken(COperationRelay::NewBufferToken()) {}

BOOL COperationInput::OperationIn(long token, int length) {
  if (length < 4 || length > COperationRelay::kBufferSize) return FALSE;
  const char* buffer = nullptr;
  if (token == m_nToken)
    buffer = m_buffer.get();
  else if (token == m_relay.GetBufferToken())
    buffer = m_relay.GetBuffer();
  if (!buffer) return FALSE;
  return m_relay.ReplayBuffer(buffer, length);
}

BOOL COperationInput::OperationInString(const CString& text) {
  if (text.GetLength() > LongestOperationText()) return FALSE;
  const int length = OperationTextLength(text);
  int decoded = InputRoom();
  if (!Base64DecodeRaw((BYTE*)m_buffer.get(), decoded, text)) return FALSE;
  // The bytes before the digits' group are this text's; a length beyond them would replay what
  // an earlier text left in the buffer.
  const int digits = text.GetLength() % 4 + 4;
  const int carried = (text.GetLength() - digits) / 4 * 3;
  if (length > carried) return FALSE;
  return OperationIn(m_nToken, length);
}
