// A call between two engines of this process over UDP on 127.0.0.1, on a PulseAudio server of the
// bench's own (each microphone the monitor of a null sink, each speaker a null sink):
//   - mouth to ear: clicks written into A's microphone (pacat) and found again in B's speaker
//     (parec), once through both engines (A's packets to B's DoReceive and B's play thread) and
//     once as the same packets echoed raw over UDP and written straight to the speaker, taking
//     turns click by click. Both recordings share the two streams, so their common offset cancels
//     in the difference; goal: the engines within 2 sound blocks (40 ms) of the raw echo.
//   - pictures: from A's capture (the test camera) to B's decoded picture handed to its window,
//     beside the same pictures coded and decoded by CH264Codec alone in the same run.
//     A process captures from one camera at a time, so only A captures: pictures go A to B.
//   - CPU: the process's CPU time for one second of the call (sound both ways, A's pictures),
//     beside the CPU time of coding and decoding one second of those pictures and sound directly.
// CAMLET_CALL_BENCH_CLICKS (10) sets the clicks of each kind.
#include "BenchSupport.h"

#include "ComponentTestSupport.h"

#include <camlet/DXManager.h>

#include <base/AppProfile.h>
#include <base/Thread.h>
#include <ui/MessageLoop.h>
#include <ui/WindowApi.h>
#include <wave/WaveAudio.h>

#include <testing/Files.h>
#include <testing/LoopbackServer.h>
#include <testing/PulseServer.h>
#include <testing/TempFolder.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRate = 8000;
constexpr int kClickEvery = 8000;  // samples between clicks (1 s)

int UdpSocket(sockaddr_in* bound) {
  const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  std::memset(bound, 0, sizeof *bound);
  bound->sin_family = AF_INET;
  bound->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, (sockaddr*)bound, sizeof *bound);
  socklen_t n = sizeof *bound;
  getsockname(s, (sockaddr*)bound, &n);
  return s;
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A side of the call: its packets go to `to`; the times of its captured pictures are kept until
// their last packet has left.
class Side : public CDXManager {
 public:
  int SendTo(const char* packet, int length) override {
    const BYTE* p = (const BYTE*)packet;
    if (p[1] == MEDIA_AUDIO && rawEcho && *rawEcho) {
      sendto(socket, packet, (size_t)length, 0, (const sockaddr*)&echo, sizeof echo);
      return length;
    }
    if (p[1] == MEDIA_VIDEO && (p[8] == 0 || p[8] == 3)) {
      std::lock_guard<std::mutex> lock(mutex);
      captured.push_back(captureTime);
    }
    sendto(socket, packet, (size_t)length, 0, (const sockaddr*)&to, sizeof to);
    return length;
  }
  int OnVideoSample(BITMAPINFOHEADER* h, double t, BYTE* bits, long length) override {
    captureTime = bench::Clock::now();
    return CDXManager::OnVideoSample(h, t, bits, length);
  }
  int socket = -1;
  sockaddr_in to{}, echo{};
  std::atomic<bool>* rawEcho = nullptr;
  bench::Clock::time_point captureTime;
  std::mutex mutex;
  std::deque<bench::Clock::time_point> captured;
};

int FindDevice(bool capture, const char* name) {
  const UINT n = capture ? waveInGetNumDevs() : waveOutGetNumDevs();
  for (UINT i = 0; i < n; ++i) {
    WAVEINCAPS in;
    WAVEOUTCAPS out;
    const char* found = nullptr;
    if (capture && waveInGetDevCaps(i, &in, sizeof in) == MMSYSERR_NOERROR) found = in.szPname;
    if (!capture && waveOutGetDevCaps(i, &out, sizeof out) == MMSYSERR_NOERROR) found = out.szPname;
    if (found && std::strcmp(found, name) == 0) return (int)i;
  }
  return -2;
}

}  // namespace

int main() {
  const int clicks = bench::EnvInt("CAMLET_CALL_BENCH_CLICKS", 10);
  suitetest::TempFolder folder("camlet-call-bench");
  // ALSA devices on the server's sinks, named for the two sides; ALSA reads them from HOME.
  std::string asoundrc;
  for (const char* d : {"micA.monitor:Bench microphone A", "spkA:Bench speaker A",
                        "micB.monitor:Bench microphone B", "spkB:Bench speaker B"}) {
    const std::string s = d;
    const std::string device = s.substr(0, s.find(':')), description = s.substr(s.find(':') + 1);
    std::string id = description;
    id.erase(std::remove(id.begin(), id.end(), ' '), id.end());
    asoundrc += "pcm." + id + " { type pulse device \"" + device + "\" hint { show on description \"" +
                description + "\" } }\n";
  }
  folder.Write(".asoundrc", asoundrc);
  setenv("HOME", folder.path().c_str(), 1);
  setenv("SUITE_MEDIA_TEST_DEVICES", "1", 1);
  setenv("SUITE_PROFILE_DIR", (folder / "profile").c_str(), 1);
  suitetest::PulseServer pulse;
  if (!pulse.Start({"micA", "spkA", "micB", "spkB"})) {
    std::printf("camlet_call_bench: %s\n", pulse.Error().c_str());
    return 1;
  }
  pulse.UseInThisProcess();
  mediatest::RegisteredComponents components;
  if (!components.Registered()) {
    std::printf("camlet_call_bench: the codec components did not register\n");
    return 1;
  }
  base::AppProfile profile("Camlet", "camlet-call-bench");
  base::SetCurrentAppProfile(&profile);
  base::WriteProfileInt("DXSetting", "AudioCodecType", AUDIO_PCM);
  base::WriteProfileInt("DXSetting", "VideoCodecType", VIDEO_H264);

  std::atomic<bool> rawEcho{false};
  sockaddr_in addrA, addrB, addrEcho, addrRaw;
  Side a, b;
  a.socket = UdpSocket(&addrA);
  b.socket = UdpSocket(&addrB);
  const int echoSocket = UdpSocket(&addrEcho), rawSocket = UdpSocket(&addrRaw);
  a.to = addrB;
  b.to = addrA;
  a.echo = addrEcho;
  a.rawEcho = &rawEcho;
  // B's remote picture goes to a window of this thread.
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "CamletBenchPicture";
  RegisterClass(&wc);
  HWND remote = CreateWindowEx(0, "CamletBenchPicture", "", WS_POPUP | WS_VISIBLE, 0, 0, 352, 288, nullptr,
                               nullptr, nullptr, nullptr);
  b.SetRemoteDisplay(remote);
  if (!a.Init() || !b.Init()) {
    std::printf("camlet_call_bench: the engines did not start\n");
    return 1;
  }
  b.SetSendVideo(0);  // B decodes A's pictures but captures none
  a.m_nRecDeviceID = FindDevice(true, "Bench microphone A");
  a.m_nPlayDeviceID = FindDevice(false, "Bench speaker A");
  b.m_nRecDeviceID = FindDevice(true, "Bench microphone B");
  b.m_nPlayDeviceID = FindDevice(false, "Bench speaker B");
  const int speakerB = b.m_nPlayDeviceID;
  if (a.m_nRecDeviceID < 0 || speakerB < 0) {
    std::printf("camlet_call_bench: the bench's ALSA devices are not listed\n");
    return 1;
  }

  // The raw path: A's sound packets echoed back over UDP and written straight to B's speaker.
  HWAVEOUT raw = nullptr;
  WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, kRate, kRate * 2, 2, 16, 0};
  waveOutOpen(&raw, (UINT)speakerB, &format, 0, 0, CALLBACK_NULL);
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  std::vector<WAVEHDR*> rawBlocks;
  std::mutex rawMutex;
  // Each socket has a thread that hands its datagrams to `take` until the bench stops.
  auto receiver = [&](int socket, std::function<void(char*, ssize_t)> take) {
    threads.emplace_back([&stop, socket, take] {
      char buf[65536];
      while (!stop) {
        pollfd p{socket, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = recv(socket, buf, sizeof buf, 0);
        if (n > 0) take(buf, n);
      }
    });
  };
  receiver(echoSocket, [&](char* buf, ssize_t n) {  // the echo
    sendto(echoSocket, buf, (size_t)n, 0, (const sockaddr*)&addrRaw, sizeof addrRaw);
  });
  receiver(rawSocket, [&](char* buf, ssize_t n) {  // the raw receiver
    if (n <= 12) return;
    auto* h = new WAVEHDR{};
    h->dwBufferLength = (DWORD)(n - 12);
    h->lpData = new char[h->dwBufferLength];
    std::memcpy(h->lpData, buf + 12, h->dwBufferLength);
    waveOutPrepareHeader(raw, h, sizeof *h);
    waveOutWrite(raw, h, sizeof *h);
    std::lock_guard<std::mutex> lock(rawMutex);
    rawBlocks.push_back(h);
  });
  std::vector<double> pictureMs;
  receiver(b.socket, [&](char* buf, ssize_t n) {  // B's network side
    const bool frameEnd = buf[1] == MEDIA_VIDEO && (buf[8] == 0 || buf[8] == 3);
    const int decoded = b.DoReceive(buf, (int)n);
    if (!frameEnd) return;
    std::lock_guard<std::mutex> lock(a.mutex);
    if (!a.captured.empty()) {
      if (decoded > 0) pictureMs.push_back(bench::MsSince(a.captured.front()));
      a.captured.pop_front();
    }
  });
  receiver(a.socket, [&](char* buf, ssize_t n) { a.DoReceive(buf, (int)n); });  // A's network side

  // The speaker is recorded from the start; the microphone is fed by one stream from the start.
  const std::string heardPath = folder / "heard.raw";
  const pid_t recorder = pulse.Record("spkB.monitor", heardPath);
  std::string mouth;
  const int leadIn = 3 * kRate;  // past the 2000 ms in which PCM is not played
  mouth.assign((size_t)(leadIn + 2 * clicks * kClickEvery + kRate) * 2, '\0');
  std::vector<int> clickAt;
  for (int k = 0; k < 2 * clicks; ++k) {
    const int at = leadIn + k * kClickEvery;
    clickAt.push_back(at);
    int16_t* s = (int16_t*)&mouth[(size_t)at * 2];
    for (int i = 0; i < 40; ++i) s[i] = (int16_t)(i % 2 ? -20000 : 20000);
  }
  const std::string mouthPath = folder.Write("mouth.raw", mouth);
  a.StartPreview();
  b.StartPreview();
  const auto started = bench::Clock::now();
  std::string feed = "env";
  for (const std::string& e : pulse.Environment()) feed += " '" + e + "'";
  feed += " pacat --playback --device=micA --format=s16le --rate=8000 --channels=1 --raw --latency-msec=20 " +
          mouthPath + " >/dev/null 2>&1";
  std::thread feeder([&] { std::system(feed.c_str()); });

  // Clicks take turns: even ones through the engines, odd ones through the raw echo. The path is
  // switched half-way between clicks.
  double cpuCall = 0;
  for (int k = 0; k < 2 * clicks; ++k) {
    const double switchAt = (clickAt[k] - kClickEvery / 2) / (double)kRate;
    while (bench::SecondsSince(started) < switchAt) ui::PumpPendingMessages(), usleep(2000);
    rawEcho = (k % 2) == 1;
    if (k == 2) {
      // One second of the call, both ways, sound and pictures, pumping as a host would.
      const double before = CpuSeconds();
      const auto t = bench::Clock::now();
      while (bench::SecondsSince(t) < 1.0) ui::PumpPendingMessages(), usleep(2000);
      cpuCall = CpuSeconds() - before;
    }
  }
  feeder.join();
  while (bench::SecondsSince(started) < (leadIn + 2 * clicks * kClickEvery + kRate) / (double)kRate + 1.0)
    ui::PumpPendingMessages(), usleep(2000);
  suitetest::EndChild(recorder, 2000);
  stop = true;
  for (std::thread& t : threads) t.join();
  a.Destroy();
  b.Destroy();
  waveOutReset(raw);
  waveOutClose(raw);
  for (WAVEHDR* h : rawBlocks) {
    delete[] h->lpData;
    delete h;
  }

  // Finds each click in the recording, in order.
  const std::string heardBytes = suitetest::ReadFile(heardPath);
  const int16_t* heard = (const int16_t*)heardBytes.data();
  const size_t heardCount = heardBytes.size() / 2;
  std::vector<double> engineMs, rawMs;
  size_t at = 0;
  for (int k = 0; k < 2 * clicks; ++k) {
    at = suitetest::FirstLoud(heard, heardCount, 8000, at);
    if (at >= heardCount) break;
    // The click in the recording against the click in the fed stream: the streams' common
    // offset is in both kinds alike.
    const double ms = ((double)at - clickAt[k]) * 1000.0 / kRate;
    (k % 2 ? rawMs : engineMs).push_back(ms);
    at += kClickEvery / 2;
  }

  // The reference for pictures and CPU: the same coding without engines, devices or network.
  CH264Codec coder, decoder;
  coder.SetSize(176, 144, 26);
  decoder.SetSize(176, 144, 26);
  coder.Init();
  decoder.Init();
  std::vector<BYTE> picture(176 * 3 * 144), frame(176 * 3 * 144 + 100), back(176 * 3 * 144 + 100);
  std::vector<double> codecMs;
  const double cpuBefore = CpuSeconds();
  for (int i = 0; i < 15; ++i) {
    for (size_t j = 0; j < picture.size(); ++j) picture[j] = (BYTE)((j * 7 + i * 13) & 0xFF);
    const auto t = bench::Clock::now();
    const int n = coder.Encode(picture.data(), (int)picture.size(), frame.data(), (int)frame.size());
    decoder.Decode(frame.data(), n, back.data(), (int)back.size());
    codecMs.push_back(bench::MsSince(t));
  }
  const double cpuCoders = CpuSeconds() - cpuBefore;

  std::printf("camlet_call_bench: %zu engine clicks, %zu raw clicks, %zu pictures\n", engineMs.size(),
              rawMs.size(), pictureMs.size());
  if (engineMs.empty() || rawMs.empty()) {
    std::printf("camlet_call_bench: the clicks were not heard\n");
    return 1;
  }
  const double engine = bench::Median(engineMs), echo = bench::Median(rawMs);
  std::printf(
      "mouth to ear (median, common offset included)  engines %7.1f ms  raw UDP echo %7.1f ms  "
      "difference %+6.1f ms (goal <= +40.0 ms, 2 blocks: %s)\n",
      engine, echo, engine - echo, engine - echo <= 40.0 ? "met" : "NOT met");
  std::printf("picture, capture to remote hand-over (median)  engines %7.1f ms  coding alone   %7.1f ms\n",
              bench::Median(pictureMs), bench::Median(codecMs));
  std::printf(
      "CPU for one second of call                     engines %7.1f ms  coding alone   %7.1f ms "
      "(15 pictures)\n",
      cpuCall * 1000, cpuCoders * 1000);
  DestroyWindow(remote);
  base::SetCurrentAppProfile(nullptr);
  return 0;
}
