// Fuzz target: operation messages from a peer (the id as 4 bytes little-endian, then the
// elements' wire form, as the UDT server frames them) replayed by CMsgManager into the windows
// registered as their sources, which read every element as a replaying window does. A message
// must never reach a window as one of the system's own messages (a peer could close the window
// or have its lParam read as a text), and every window must outlive the replay.
#include <base/LittleEndian.h>
#include <udt/MsgManager.h>

#include <ui/WindowApi.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

const CNDKMessage* g_replaying = nullptr;

void ReadEveryElement(const CNDKMessage& m) {
  for (long i = -1; i <= m.GetNbElements(); ++i) {
    unsigned char uc = 0;
    char c = 0;
    int n = 0;
    unsigned int u = 0;
    long l = 0;
    unsigned long ul = 0;
    double d = 0;
    CString text;
    m.GetAt(i, uc);
    m.GetAt(i, c);
    m.GetAt(i, n);
    m.GetAt(i, u);
    m.GetAt(i, l);
    m.GetAt(i, ul);
    m.GetAt(i, d);
    m.GetAt(i, text);
    unsigned char block[64];
    m.GetAt(i, block, sizeof block);
    char* data = nullptr;
    unsigned int size = 0;
    m.GetAt(i, data, size);
    volatile unsigned char sink = 0;
    for (unsigned int k = 0; data && k < size; ++k) sink ^= static_cast<unsigned char>(data[k]);
  }
}

LRESULT CALLBACK SourceProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (g_replaying && lp == reinterpret_cast<LPARAM>(g_replaying)) {
    if (msg < WM_USER) {
      std::fprintf(stderr, "system message %u replayed from a peer\n", msg);
      std::abort();
    }
    ReadEveryElement(*g_replaying);
    return 0;
  }
  return DefWindowProc(wnd, msg, wp, lp);
}

struct Sources {
  HWND windows[CMsgManager::kSourceCount] = {};
  Sources() {
    WNDCLASS wc{};
    wc.lpszClassName = "MsgManagerFuzzSource";
    wc.lpfnWndProc = SourceProc;
    RegisterClass(&wc);
    for (HWND& w : windows)
      w = CreateWindowEx(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Sources sources;
  if (size < 4) return 0;
  CNDKMessage message;
  message.SetId(long(int(base::GetU32LE(reinterpret_cast<const char*>(data)))));
  const char* at = reinterpret_cast<const char*>(data + 4);
  int left = static_cast<int>(size - 4);
  bool continuing = false;
  while (left > 0) {
    const int used = message.BufferToData(at, left, continuing);
    if (used <= 0) break;
    at += used;
    left -= used;
    continuing = true;
  }
  CMsgManager manager;
  for (int i = 0; i < CMsgManager::kSourceCount; ++i) manager.SetMsgSourceHWND(i, sources.windows[i]);
  g_replaying = &message;
  manager.OnServerMessage(0, message);
  g_replaying = nullptr;
  for (HWND w : sources.windows)
    if (!IsWindow(w)) {
      std::fprintf(stderr, "a source window did not outlive the replay\n");
      std::abort();
    }
  return 0;
}
