// camlet-call: a host of the conferencing engine, as a hospital's program would be. It derives the
// engine, sends its packets over UDP to one peer, gives what that peer sends to DoReceive, and
// shows the camera's picture and the peer's side by side. Keys in its window: S the settings
// dialog (C its compact form), R starts or stops recording a clip, M asks the peer to stop sending
// sound and U to send it again, V and N the same for pictures.
//
//   camlet-call --port PORT --peer ADDRESS:PORT [--audio pcm|g729|speex] [--video h264|jpeg|vfw]
//               [--title TEXT] [--profile NAME] [--clip PATH] [--quit-after MS] [--position X,Y]
//
// Once running it prints where its two pictures are on the screen:
//   camlet-call: local X,Y WxH remote X,Y WxH
//
// Packets from any other address than the peer's are dropped. --clip records from the start and
// writes the clip (PATH) and, for PCM, its sound as PATH.wav when the program ends.
#include <camlet/AudioRecord.h>

#include <base/AppProfile.h>
#include <base/Profile.h>
#include <gdi/GdiApi.h>
#include <ui/MessageLoop.h>
#include <ui/WindowApi.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

struct Options {
  int port = 0;
  sockaddr_in peer{};
  int audio = -1, video = -1;
  std::string title = "Camlet";
  std::string profile = "camlet-call";
  std::string clip;
  int quitAfterMs = 0;
  int x = 40, y = 40;
};

bool ParseAddress(const std::string& text, sockaddr_in* out) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  std::memset(out, 0, sizeof *out);
  out->sin_family = AF_INET;
  const int port = std::atoi(text.c_str() + colon + 1);
  if (port <= 0 || port > 65535 || inet_pton(AF_INET, text.substr(0, colon).c_str(), &out->sin_addr) != 1)
    return false;
  out->sin_port = htons((uint16_t)port);
  return true;
}

int CodecOf(const std::string& name, std::initializer_list<std::pair<const char*, int>> names) {
  for (const auto& n : names)
    if (name == n.first) return n.second;
  return -2;
}

bool Parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (!value) return false;
    ++i;
    if (a == "--port")
      o.port = std::atoi(value);
    else if (a == "--peer") {
      if (!ParseAddress(value, &o.peer)) return false;
    } else if (a == "--audio")
      o.audio = CodecOf(value, {{"g729", AUDIO_G729}, {"speex", AUDIO_SPEEX}, {"pcm", AUDIO_PCM}});
    else if (a == "--video")
      o.video = CodecOf(value, {{"vfw", VIDEO_VFW}, {"h264", VIDEO_H264}, {"jpeg", VIDEO_JPEG}});
    else if (a == "--title")
      o.title = value;
    else if (a == "--profile")
      o.profile = value;
    else if (a == "--clip")
      o.clip = value;
    else if (a == "--quit-after")
      o.quitAfterMs = std::atoi(value);
    else if (a == "--position") {
      if (std::sscanf(value, "%d,%d", &o.x, &o.y) != 2) return false;
    } else
      return false;
  }
  return o.port > 0 && o.port <= 65535 && o.peer.sin_port != 0 && o.audio != -2 && o.video != -2;
}

// The engine of this host: every packet goes to the peer (and into the clip while recording).
class CallEngine : public CAudioRecord {
 public:
  CallEngine(int socket, const sockaddr_in& peer) : m_socket(socket), m_peer(peer) {}
  int SendTo(const char* packet, int length) override {
    CAudioRecord::SendTo(packet, length);
    const ssize_t n = sendto(m_socket, packet, (size_t)length, 0, (const sockaddr*)&m_peer, sizeof m_peer);
    if (n == length) ++m_sent;
    return n < 0 ? 0 : (int)n;
  }
  std::atomic<long> m_sent{0};
  std::atomic<long> m_received{0};

 private:
  int m_socket;
  sockaddr_in m_peer;
};

CallEngine* g_engine = nullptr;
HWND g_local = nullptr, g_remote = nullptr;
constexpr UINT_PTR kQuitTimer = 1;

LRESULT CALLBACK FrameProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_KEYDOWN:
      if (!g_engine) break;
      switch (wParam) {
        case 'S':
          g_engine->ShowSetting(0);
          return 0;
        case 'C':
          g_engine->ShowSetting(1);
          return 0;
        case 'R':
          std::printf("camlet-call: recording %s\n", g_engine->DoRec() ? "on" : "off");
          std::fflush(stdout);
          return 0;
        case 'M':
        case 'U':
          g_engine->SetRemoteSendAudio(wParam == 'U');
          std::printf("camlet-call: peer sound %s\n", wParam == 'U' ? "on" : "off");
          std::fflush(stdout);
          return 0;
        case 'V':
        case 'N':
          g_engine->SetRemoteSendVideo(wParam == 'V');
          return 0;
        default:
          break;
      }
      break;
    case WM_SIZE: {
      // The camera's picture at its own size on the left, the peer's at twice it on the right.
      MoveWindow(g_local, 8, 8, 176, 144, TRUE);
      MoveWindow(g_remote, 192, 8, 352, 288, TRUE);
      return 0;
    }
    case WM_TIMER:
      if (wParam == kQuitTimer) {
        KillTimer(wnd, kQuitTimer);
        PostMessage(wnd, WM_CLOSE, 0, 0);
        return 0;
      }
      break;
    case WM_CLOSE:
      DestroyWindow(wnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProc(wnd, msg, wParam, lParam);
}

HWND MakeWindows(const std::string& title, int x, int y) {
  WNDCLASS frame{};
  frame.lpfnWndProc = FrameProc;
  frame.lpszClassName = "CamletCallFrame";
  frame.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
  RegisterClass(&frame);
  WNDCLASS picture{};
  picture.lpfnWndProc = DefWindowProc;
  picture.lpszClassName = "CamletCallPicture";
  picture.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
  RegisterClass(&picture);
  HWND wnd = CreateWindowEx(0, "CamletCallFrame", title.c_str(), WS_OVERLAPPEDWINDOW, x, y, 566, 340, nullptr,
                            nullptr, nullptr, nullptr);
  if (!wnd) return nullptr;
  g_local = CreateWindowEx(0, "CamletCallPicture", "", WS_CHILD | WS_VISIBLE, 8, 8, 176, 144, wnd, nullptr,
                           nullptr, nullptr);
  g_remote = CreateWindowEx(0, "CamletCallPicture", "", WS_CHILD | WS_VISIBLE, 192, 8, 352, 288, wnd, nullptr,
                            nullptr, nullptr);
  ShowWindow(wnd, SW_SHOW);
  UpdateWindow(wnd);
  return wnd;
}

bool SamePeer(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!Parse(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: camlet-call --port PORT --peer ADDRESS:PORT [--audio pcm|g729|speex] "
                 "[--video h264|jpeg|vfw] [--title TEXT] [--profile NAME] [--clip PATH] [--quit-after MS] "
                 "[--position X,Y]\n");
    return 2;
  }
  base::AppProfile profile("Camlet", options.profile.c_str());
  base::SetCurrentAppProfile(&profile);
  // The engine reads its codecs from its settings when it starts.
  if (options.audio >= 0) base::WriteProfileInt("DXSetting", "AudioCodecType", options.audio);
  if (options.video >= 0) base::WriteProfileInt("DXSetting", "VideoCodecType", options.video);

  const int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  local.sin_port = htons((uint16_t)options.port);
  if (sock < 0 || bind(sock, (const sockaddr*)&local, sizeof local) != 0) {
    std::fprintf(stderr, "camlet-call: cannot use port %d on 127.0.0.1\n", options.port);
    return 1;
  }

  int result = 0;
  {
    CallEngine engine(sock, options.peer);
    g_engine = &engine;
    HWND frame = MakeWindows(options.title, options.x, options.y);
    engine.SetLocalDisplay(g_local);
    engine.SetRemoteDisplay(g_remote);
    if (!frame || !engine.Init()) {
      std::fprintf(stderr, "camlet-call: the engine did not start: %s\n", (const char*)engine.m_strLastError);
      g_engine = nullptr;
      return 1;
    }
    engine.StartPreview();
    if (!options.clip.empty()) engine.DoRec();
    if (options.quitAfterMs > 0) SetTimer(frame, kQuitTimer, (UINT)options.quitAfterMs, nullptr);

    std::atomic<bool> stop{false};
    std::thread receiver([&] {
      static char buffer[65536];
      while (!stop) {
        pollfd p{sock, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n = recvfrom(sock, buffer, sizeof buffer, 0, (sockaddr*)&from, &fromLength);
        if (n <= 0 || !SamePeer(from, options.peer)) continue;
        ++engine.m_received;
        engine.DoReceive(buffer, (int)n);
      }
    });
    POINT local = {0, 0}, remote = {0, 0};
    ClientToScreen(g_local, &local);
    ClientToScreen(g_remote, &remote);
    std::printf("camlet-call: local %ld,%ld 176x144 remote %ld,%ld 352x288\n", (long)local.x, (long)local.y,
                (long)remote.x, (long)remote.y);
    std::printf("camlet-call: running on port %d\n", options.port);
    std::fflush(stdout);
    ui::RunMessageLoop();
    stop = true;
    receiver.join();
    engine.Destroy();
    if (!options.clip.empty()) {
      const int clipBytes = engine.SaveData(options.clip.c_str());
      const int soundBytes = engine.Save((options.clip + ".wav").c_str());
      std::printf("camlet-call: clip %d bytes, sound %d bytes\n", clipBytes, soundBytes);
    }
    std::printf("camlet-call: sent %ld received %ld\n", engine.m_sent.load(), engine.m_received.load());
    std::fflush(stdout);
    g_engine = nullptr;
  }
  base::FlushProfileWrites();
  base::SetCurrentAppProfile(nullptr);
  close(sock);
  return result;
}
