// Fuzz target: the text form of an operation as another page hands it to OperationInString,
// decoded, read back and replayed into windows registered as every mirroring source, whose
// handler reads each element by the kind it has.
#include <aula/OperationRelay.h>

#include <udt/NDKMessage.h>

#include <ui/WindowApi.h>

#include <string>

namespace {

LRESULT CALLBACK SourceProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg >= 5000 && msg < 5300 && lParam) {
    const CNDKMessage& message = *reinterpret_cast<const CNDKMessage*>(lParam);
    for (long i = 0; i < message.GetNbElements(); ++i) {
      CString text;
      double d = 0;
      long l = 0;
      char* data = nullptr;
      unsigned int size = 0;
      message.GetAt(i, text);
      message.GetAt(i, d);
      message.GetAt(i, l);
      message.GetAt(i, data, size);
      for (unsigned int k = 0; k < size; ++k) l += data[k];
    }
    return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

struct Sources {
  Sources() {
    WNDCLASS wc{};
    wc.lpszClassName = "AulaFuzzSource";
    wc.lpfnWndProc = SourceProc;
    RegisterClass(&wc);
    for (int i = 0; i < 7; ++i) {
      HWND h =
          CreateWindowEx(0, "AulaFuzzSource", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
      relay.SetMsgSourceHWND(i, h);
    }
    relay.SetReceiveMessage(1);
  }
  COperationRelay relay;
  COperationInput input{relay};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Sources* sources = new Sources;
  const CString text(reinterpret_cast<const char*>(data), static_cast<int>(size));
  sources->input.OperationInString(text);
  return 0;
}
