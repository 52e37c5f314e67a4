// The broadcast control recording the test camera and the test tone (the capture listing's test
// devices: ffmpeg's testsrc and sine) for BEACON_BENCH_SECONDS (30) as WMV 8 and WMA 2 at the
// built-in profile (800 x 600, 500 kbit/s, 15 frames per second; 44100 Hz stereo at 64 kbit/s),
// archived and broadcast to one viewer, beside ffmpeg coding the same sources with the same
// codecs, size and rates into a file, in the same run. Figures: the CPU time of each (goal: the
// control within 1.1 times ffmpeg's), and the time from the StartEncoder call to the first byte
// a viewer gets at the broadcast port, and to the first byte of coded media after the stream's
// header. Build it without the sanitizers to judge it.
#include "BenchSupport.h"

#include <camlet/CaptureDevices.h>

#include <com/ControlContainer.h>
#include <com/DispatchDriver.h>
#include <com/Server.h>

#include <base/Library.h>
#include <ui/MessageLoop.h>
#include <ui/WindowApi.h>

#include <testing/TempFolder.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

const UINT kCtrlId = 1;

double CpuSeconds(const rusage& usage) {
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The viewer: connects to the broadcast port and records when its first bytes come.
struct Viewer {
  int fd = -1;
  std::string received;
  bench::Clock::time_point firstByte{}, firstMedia{};
  size_t mediaAt = 0;  // where coded media begins in `received` (0: not known yet)

  bool Connect(int port) {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons((uint16_t)port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, (sockaddr*)&address, sizeof address) != 0) return false;
    const char request[] = "GET / HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    return send(fd, request, sizeof request - 1, MSG_NOSIGNAL) == (ssize_t)(sizeof request - 1);
  }
  // Reads what is there; keeps only the beginning.
  void Drain() {
    char chunk[65536];
    for (;;) {
      pollfd wait{fd, POLLIN, 0};
      if (fd < 0 || poll(&wait, 1, 0) <= 0) return;
      const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
      if (got <= 0) return;
      const auto now = bench::Clock::now();
      if (received.empty()) firstByte = now;
      if (received.size() < (1u << 20)) received.append(chunk, (size_t)got);
      // After the answer's head: the ASF header object (its size at bytes 16..23), then the data
      // object's own 50 bytes.
      const size_t head = received.find("\r\n\r\n");
      if (!mediaAt && head != std::string::npos && received.size() >= head + 4 + 24) {
        uint64_t size = 0;
        std::memcpy(&size, received.data() + head + 4 + 16, 8);
        mediaAt = head + 4 + (size_t)size + 50;
      }
      if (mediaAt && firstMedia == bench::Clock::time_point{} && received.size() > mediaAt) firstMedia = now;
    }
  }
};

class CHost : public CWnd {
 public:
  DECLARE_EVENTSINK_MAP()
  void OnEncodeStatus(LPCTSTR text) {
    // The start's last step: the port is known and listens; the viewer connects now.
    if (std::string(text) == "启动服务... " && driver) {
      CString url;
      driver->InvokeHelper(6, DISPATCH_METHOD, VT_BSTR, &url, (const BYTE*)VTS_NONE);
      const std::string text = url.GetString();
      viewer.Connect(std::atoi(text.substr(text.rfind(':') + 1).c_str()));
    }
  }
  COleDispatchDriver* driver = nullptr;
  Viewer viewer;
};

BEGIN_EVENTSINK_MAP(CHost, CWnd)
ON_EVENT(CHost, kCtrlId, 1, OnEncodeStatus, VTS_BSTR)
END_EVENTSINK_MAP()

}  // namespace

int main() {
  const int seconds = bench::EnvInt("BEACON_BENCH_SECONDS", 30);
  suitetest::TempFolder scratch("beacon-bench");
  setenv("SUITE_REGISTRY_FILE", (scratch / "registry.reg").c_str(), 1);
  setenv("TMPDIR", scratch.path().c_str(), 1);
  setenv("SUITE_MEDIA_TEST_DEVICES", "1", 1);
  unsetenv("SUITE_BEACON_ENCODER");
  HMODULE library = LoadLibrary(BEACON_LIBRARY);
  auto reg = library ? (DllRegisterServerFn)GetProcAddress(library, "DllRegisterServer") : nullptr;
  if (!reg || reg() != S_OK) {
    std::fprintf(stderr, "beacon_bench: the control cannot be registered\n");
    return 1;
  }

  // The reference first: ffmpeg with the test devices' own sources.
  std::string camera, microphone;
  for (const auto& device : camlet::ListVideoCaptureDevices())
    if (device.name == camlet::kTestCameraName) camera = device.url;
  for (const auto& device : camlet::ListAudioCaptureDevices())
    if (device.name == camlet::kTestMicrophoneName) microphone = device.url;
  const std::string reference = scratch / "reference.wmv";
  const pid_t ffmpeg = fork();
  if (ffmpeg == 0) {
    const std::string length = std::to_string(seconds);
    execlp("ffmpeg", "ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", camera.c_str(), "-f", "lavfi",
           "-i", microphone.c_str(), "-t", length.c_str(), "-vf", "scale=800:600:flags=bilinear", "-r", "15",
           "-c:v", "wmv2", "-b:v", "500k", "-g", "15", "-c:a", "wmav2", "-ar", "44100", "-ac", "2", "-b:a",
           "64k", "-f", "asf", "-y", reference.c_str(), (char*)nullptr);
    _exit(127);
  }
  int status = 0;
  rusage ffmpegUsage{};
  wait4(ffmpeg, &status, 0, &ffmpegUsage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "beacon_bench: ffmpeg failed\n");
    return 1;
  }

  CoInitialize(nullptr);
  AfxEnableControlContainer();
  CHost host;
  host.CreateEx(0, AfxRegisterWndClass(0), "beacon bench", WS_POPUP, CRect(0, 0, 320, 240), nullptr, 0);
  CWnd control;
  if (!control.CreateControl("BEACON.BeaconCtrl.1", "Beacon", WS_CHILD | WS_VISIBLE, CRect(0, 0, 320, 240),
                             &host, kCtrlId)) {
    std::fprintf(stderr, "beacon_bench: the control cannot be created\n");
    return 1;
  }
  IDispatch* dispatch = nullptr;
  control.GetControlUnknown()->QueryInterface(IID_IDispatch, (void**)&dispatch);
  COleDispatchDriver driver;
  driver.AttachDispatch(dispatch, TRUE);
  host.driver = &driver;
  driver.InvokeHelper(16, DISPATCH_METHOD, VT_EMPTY, nullptr, (const BYTE*)VTS_BSTR, camlet::kTestCameraName);
  driver.InvokeHelper(15, DISPATCH_METHOD, VT_EMPTY, nullptr, (const BYTE*)VTS_BSTR,
                      camlet::kTestMicrophoneName);
  driver.SetProperty(1, VT_BSTR, "bench");

  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  const auto start = bench::Clock::now();
  BOOL started = FALSE;
  driver.InvokeHelper(2, DISPATCH_METHOD, VT_BOOL, &started, (const BYTE*)VTS_NONE);
  if (!started) {
    std::fprintf(stderr, "beacon_bench: StartEncoder failed\n");
    return 1;
  }
  while (bench::SecondsSince(start) < seconds) {
    ui::PumpPendingMessages();
    host.viewer.Drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  driver.InvokeHelper(4, DISPATCH_METHOD, VT_EMPTY, nullptr, (const BYTE*)VTS_NONE);
  getrusage(RUSAGE_SELF, &after);
  host.driver = nullptr;
  if (host.viewer.fd >= 0) close(host.viewer.fd);
  control.DestroyWindow();
  host.DestroyWindow();

  const double ours = CpuSeconds(after) - CpuSeconds(before);
  const double theirs = CpuSeconds(ffmpegUsage);
  std::printf("%d s of test camera (scaled to 800x600) and test tone, wmv2 500 kbit/s + wmav2 64 kbit/s:\n",
              seconds);
  std::printf("  control (archive and one viewer): %.2f s CPU\n", ours);
  std::printf("  ffmpeg (file)                   : %.2f s CPU\n", theirs);
  std::printf("  ratio %.2f (goal <= 1.10)\n", theirs > 0 ? ours / theirs : 0.0);
  const auto none = bench::Clock::time_point{};
  auto ms = [&](bench::Clock::time_point t) {
    return t == none ? -1.0 : std::chrono::duration<double, std::milli>(t - start).count();
  };
  std::printf("  StartEncoder to the viewer's first byte: %.1f ms, to its first coded media: %.1f ms\n",
              ms(host.viewer.firstByte), ms(host.viewer.firstMedia));
  CoUninitialize();
  return 0;
}
