// COperationRelay: the teaching control's operation relay, one per process. Every window of every
// control builds its operations with the base's builders (CMsgManager); the relay writes each one
// into its operation buffer and sends the buffer to the target window (the control whose viewer
// was created last) as message 0x720, which the control turns into its OperationOut events.
// Replayed operations go back through the base's DoUserOperation to the registered source windows.
//
// Operation buffer (little-endian): the message id in 4 bytes at offset 0, then the elements as
// CNDKMessage::DataToBuffer writes them, at most 10236 bytes, so a buffer is at most 10240 bytes.
//
// A dispatch argument is 32 bits wide, an address here is not: the relay's buffer and each
// control's input buffer are named to pages by a token (a small number), and only the buffers a
// token names are ever read.
//
// The base's two switches say what the relay does: the send switch (SetSendMessageOut) and the
// replay switch (SetReceiveMessage). The relay sets neither itself.
#pragma once

#include <udt/MsgManager.h>
#include <udt/NDKMessage.h>

#include <base/CString.h>
#include <base/WinTypes.h>

#include <memory>

class COperationRelay : public CMsgManager {
 public:
  enum : int { kBufferSize = 10240, kElementLimit = 10236 };
  // To the target window: wParam the buffer, lParam the length (signed 16 bits).
  enum : UINT { kOperationOutMessage = 0x720 };

  COperationRelay();
  ~COperationRelay() override;
  COperationRelay(const COperationRelay&) = delete;
  COperationRelay& operator=(const COperationRelay&) = delete;

  // The relay of the module that links this library: made on first use and kept to the
  // process's end (controls may go after the module's static objects).
  static COperationRelay& Instance();

  using CMsgManager::SendMessageToServer;
  // Send switch off, or no buffer: 1, nothing sent. A message whose elements do not fit the
  // buffer whole: 0, nothing sent. Otherwise the target window (when set) gets 0x720 with the
  // buffer, inside this call; 1.
  int SendMessageToServer(CNDKMessage& message) override;

  // Replay switch on and a message of the shape its operation code has (OperationShapes.h): the
  // registered source window of element 1 gets the message; otherwise nothing happens.
  void ReplayOperation(long source, CNDKMessage& message);

  // Reads one operation buffer of `length` bytes (4 or more) and replays it. FALSE when the
  // length is outside 4..10240 or the elements after the id are not read back exactly.
  BOOL ReplayBuffer(const char* buffer, int length);

  // The operation buffer (null when it could not be allocated) and the token that names it.
  char* GetBuffer() const { return m_pBuffer.get(); }
  long GetBufferToken() const { return m_nBufferToken; }
  // A token for another buffer (a control's input buffer); never the relay's own, never 0.
  static long NewBufferToken();

  HWND m_hTargetWnd = nullptr;

 private:
  std::unique_ptr<char[]> m_pBuffer;
  long m_nBufferToken;
};

// The input side of one control: its own input buffer (the target of the text form) and the
// checks of OperationIn and OperationInString.
class COperationInput {
 public:
  explicit COperationInput(COperationRelay& relay);
  COperationInput(const COperationInput&) = delete;
  COperationInput& operator=(const COperationInput&) = delete;

  // Replays `length` bytes of the buffer that `token` names: the relay's buffer or this input's
  // own. FALSE for a length below 4 or above 10240, any other token, or elements that are not
  // read back exactly; TRUE otherwise, also when the replay switch is off and nothing happens.
  BOOL OperationIn(long token, int length);
  // Replays an operation in its text form (OperationText.h): the text is decoded into the input
  // buffer and replayed with the length its digits give. FALSE (nothing replayed) for a text
  // longer than any operation's text, or a length beyond the bytes the text holds.
  BOOL OperationInString(const CString& text);

  long GetToken() const { return m_nToken; }
  const char* GetBuffer() const { return m_buffer.get(); }

 private:
  COperationRelay& m_relay;
  std::unique_ptr<char[]> m_buffer;
  long m_nToken;
};
