// The teaching control's operation relay, per operation, beside Conduit and Codex doing the
// same work on the same messages in the same run:
//   out: the viewer's sender builds the message, the relay writes it into its buffer and hands
//        the buffer to the control's window, which makes the text of the OperationOutString
//        event                                   vs  the same sender, DataToBuffer and Codex's
//        Base64 of the buffer;
//   in:  OperationInString decodes the text into the control's input buffer, reads the message
//        back, checks its shape and replays it into the source window
//                                                vs  Codex's Base64 decoding and BufferToData.
// Operations of five kinds, as a teacher's viewer sends them: a pointer move, a command, a
// selection with its text, the 16-byte display state and a 4 KB overlay. Goal: the relay within
// 1.3 times the reference. AULA_BENCH_COUNT sets the operations per round (default 200000).
#include <aula/OperationRelay.h>
#include <aula/OperationText.h>

#include <udt/MsgManager.h>
#include <udt/NDKMessage.h>

#include <ui/WindowApi.h>

#include "Base64.h"
#include "BenchSupport.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kRounds = 5;

// What the senders of the viewer send, one operation each.
struct Kind {
  const char* name;
  std::function<void(CMsgManager&)> send;
};

unsigned char g_state[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
unsigned char g_overlay[4096];

const std::vector<Kind>& Kinds() {
  static const std::vector<Kind> kinds = {
      {"pointer move", [](CMsgManager& m) { m.SendMouseMove(2, 1, 0.25, 0.75, 1, 'a'); }},
      {"command", [](CMsgManager& m) { m.SendRunCommand(2, 5004); }},
      {"selection text", [](CMsgManager& m) { m.SendSelChange(4, 1003, "肺窗 W1500 L-600"); }},
      {"display state", [](CMsgManager& m) { m.SendSynchronize(1, 2, g_state, sizeof g_state); }},
      {"overlay 4 KB", [](CMsgManager& m) { m.SendOverlayData(1, g_overlay, sizeof g_overlay, 0, 'b'); }},
  };
  return kinds;
}

// ---- the relay's side: the control's window makes the event's text ----

CString g_eventText;
long g_replayed = 0;

LRESULT CALLBACK ControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == COperationRelay::kOperationOutMessage) {
    g_eventText = OperationTextOf(reinterpret_cast<const char*>(wParam), (int)(short)lParam);
    return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// The source window of a replay reads the message's element count, as every handler starts.
LRESULT CALLBACK SourceProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg >= 5000 && msg < 5300 && lParam) {
    g_replayed += reinterpret_cast<const CNDKMessage*>(lParam)->GetNbElements();
    return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// ---- the reference: the same message, DataToBuffer and Codex's Base64 ----

class CReference : public CMsgManager {
 public:
  using CMsgManager::SendMessageToServer;
  int SendMessageToServer(CNDKMessage& message) override {
    const long id = message.GetId();
    std::memcpy(m_buffer, &id, 4);
    int index = 0;
    unsigned int partial = 0;
    const int used = message.DataToBuffer(m_buffer + 4, index, partial, COperationRelay::kElementLimit);
    m_length = 4 + used;
    // A new text for every operation, as every event gets one.
    std::string text(Base64Length((size_t)m_length), '\0');
    Base64EncodeInto(reinterpret_cast<const uint8_t*>(m_buffer), (size_t)m_length, &text[0]);
    m_text = std::move(text);
    return 1;
  }
  // Decodes a text of the reference and reads the message back.
  long Read(const std::string& text) {
    size_t bytes = 0;
    Base64DecodeGroups(text.data(), text.size(), reinterpret_cast<uint8_t*>(m_in), &bytes);
    CNDKMessage message;
    message.BufferToData(m_in + 4, m_length - 4, 0);
    return message.GetNbElements();
  }
  const std::string& Text() const { return m_text; }

 private:
  char m_buffer[COperationRelay::kBufferSize];
  char m_in[COperationRelay::kBufferSize + 8];
  int m_length = 0;
  std::string m_text;
};

struct Result {
  double relayOut = 0, referenceOut = 0, relayIn = 0, referenceIn = 0;  // ns per operation
};

}  // namespace

int main() {
  const int count = bench::EnvInt("AULA_BENCH_COUNT", 200000);
  for (size_t i = 0; i < sizeof g_overlay; ++i) g_overlay[i] = (unsigned char)(i * 7 + 3);

  WNDCLASS wc{};
  wc.lpszClassName = "AulaBenchControl";
  wc.lpfnWndProc = ControlProc;
  RegisterClass(&wc);
  wc.lpszClassName = "AulaBenchSource";
  wc.lpfnWndProc = SourceProc;
  RegisterClass(&wc);
  COperationRelay relay;
  COperationInput input(relay);
  relay.m_hTargetWnd =
      CreateWindowEx(0, "AulaBenchControl", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  for (int i = 0; i < CMsgManager::kSourceCount; ++i)
    relay.SetMsgSourceHWND(i, CreateWindowEx(0, "AulaBenchSource", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                             nullptr, nullptr));
  relay.SetSendMessageOut(1);
  relay.SetReceiveMessage(1);
  CReference reference;

  std::printf("aula_bench: %d operations per round, median of %d rounds, ns per operation\n", count, kRounds);
  std::printf("%-16s %6s | %9s %9s %6s | %9s %9s %6s\n", "operation", "bytes", "relay out", "reference",
              "ratio", "relay in", "reference", "ratio");
  Result total;
  bool same = true;
  for (const Kind& kind : Kinds()) {
    // The texts both sides read: the relay's own and the reference's, of the same message.
    kind.send(relay);
    const CString text = g_eventText;
    kind.send(reference);
    const std::string referenceText = reference.Text();
    // The same bytes (the ticks of element 0 may differ): the same Base64 length and digits.
    const int length = OperationTextLength(text);
    same = same && length > 0 && Base64Length((size_t)length) == referenceText.size() &&
           text.GetLength() - (4 + text.GetLength() % 4) == (int)referenceText.size();

    std::vector<double> relayOut, referenceOut, relayIn, referenceIn;
    volatile long sink = 0;
    for (int round = 0; round < kRounds; ++round) {
      auto start = bench::Clock::now();
      for (int i = 0; i < count; ++i) kind.send(relay);
      relayOut.push_back(bench::SecondsSince(start) * 1e9 / count);
      sink += g_eventText.GetLength();

      start = bench::Clock::now();
      for (int i = 0; i < count; ++i) kind.send(reference);
      referenceOut.push_back(bench::SecondsSince(start) * 1e9 / count);
      sink += (long)reference.Text().size();

      start = bench::Clock::now();
      for (int i = 0; i < count; ++i) input.OperationInString(text);
      relayIn.push_back(bench::SecondsSince(start) * 1e9 / count);

      start = bench::Clock::now();
      for (int i = 0; i < count; ++i) sink += reference.Read(referenceText);
      referenceIn.push_back(bench::SecondsSince(start) * 1e9 / count);
    }
    const Result r{bench::Median(relayOut), bench::Median(referenceOut), bench::Median(relayIn),
                   bench::Median(referenceIn)};
    total.relayOut += r.relayOut;
    total.referenceOut += r.referenceOut;
    total.relayIn += r.relayIn;
    total.referenceIn += r.referenceIn;
    std::printf("%-16s %6d | %9.0f %9.0f %5.2fx | %9.0f %9.0f %5.2fx\n", kind.name, length, r.relayOut,
                r.referenceOut, r.relayOut / r.referenceOut, r.relayIn, r.referenceIn,
                r.relayIn / r.referenceIn);
  }
  std::printf("%-16s %6s | %9.0f %9.0f %5.2fx | %9.0f %9.0f %5.2fx\n", "all five", "", total.relayOut,
              total.referenceOut, total.relayOut / total.referenceOut, total.relayIn, total.referenceIn,
              total.relayIn / total.referenceIn);
  // What one window message of the layer costs on its own: the relay sends one each way (the
  // buffer to the control, the replay to the source window) where the reference sends none.
  std::vector<double> messages;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = bench::Clock::now();
    for (int i = 0; i < count; ++i) ::SendMessage(relay.m_hTargetWnd, WM_NULL, 0, 0);
    messages.push_back(bench::SecondsSince(start) * 1e9 / count);
  }
  std::printf("one window message on its own: %.0f ns\n", bench::Median(messages));
  std::printf(
      "replayed elements: %ld; the relay's texts are as long as the reference's Base64 with the length: %s\n",
      g_replayed, same ? "yes" : "NO");
  std::printf("goal: relay within 1.3x of the reference, out and in\n");
  return same ? 0 : 1;
}
