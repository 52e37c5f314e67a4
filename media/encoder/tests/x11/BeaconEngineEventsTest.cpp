// The encoder on libavformat driven directly, as the wrapper drives it: the events it fires while
// it records the screen of an X server of the test's own with the test tone and publishes to
// ffmpeg's HTTP listener (and that listener going away), the wrapper's last states on it, and its HTTP
// broadcast's viewers: at most 64 at a time, and one that stops reading dropped while the others go on.
#include <gtest/gtest.h>

#include "../BeaconTestSupport.h"

#include <beacon/AvEngine.h>
#include <beacon/MediaEncoder.h>

#include <testing/Files.h>
#include <testing/LoopbackServer.h>
#include <testing/TempFolder.h>
#include <testing/XvfbServer.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using beacon::IEncoderEngine;
using Lines = std::vector<std::string>;

const char* SourceName(long type) {
  return type == beacon::kVideoSource ? "video" : type == beacon::kAudioSource ? "audio" : "script";
}

// Every event, one line each ("state 2", "source video 1 SG_1", "viewer+ 127.0.0.1:40000").
class CEventLog : public beacon::IEncoderEvents {
 public:
  void OnStateChange(long state) override { lines.push_back("state " + std::to_string(state)); }
  void OnError(long code) override {
    lines.push_back("error");
    errors.push_back(code);
  }
  void OnViewerConnect(long protocol, const CString& address) override {
    lines.push_back("viewer+ " + std::to_string(protocol) + " " + address.GetString());
  }
  void OnViewerDisconnect(long protocol, const CString& address) override {
    lines.push_back("viewer- " + std::to_string(protocol) + " " + address.GetString());
  }
  void OnSourceStateChange(long state, long type, short index, const CString& group) override {
    lines.push_back(std::string("source ") + SourceName(type) + " " + std::to_string(state) + " " +
                    std::to_string(index) + " " + group.GetString());
  }
  void OnAcquireCredentials(const CString&, const CString&, CString&, CString&) override {}

  bool Has(const std::string& line) const {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // Where the line is (lines.size() when it is not there).
  size_t At(const std::string& line) const {
    return (size_t)(std::find(lines.begin(), lines.end(), line) - lines.begin());
  }
  Lines lines;
  std::vector<long> errors;
};

// Delivers the engine's events until `done` holds (at most ms); whether it came to hold.
bool DeliverUntil(IEncoderEngine& engine, const std::function<bool()>& done, int ms = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    engine.DeliverEvents();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The group as the wrapper sets it up: a video source of that input, the test tone, the script
// source, the profile (a file, or the built-in one), an archive when given, the broadcast.
void SetUpGroup(IEncoderEngine& engine, beacon::IEncoderEvents& events, const char* video,
                const std::string& profile, const std::string& archive) {
  ASSERT_TRUE(engine.Create());
  ASSERT_TRUE(engine.ConnectEvents(&events));
  ASSERT_TRUE(engine.AddSourceGroup("SG_1"));
  ASSERT_TRUE(engine.AddSource(beacon::kVideoSource));
  ASSERT_TRUE(engine.SetSourceInput(beacon::kVideoSource, video));
  if (CString(video) == beacon::kScreenSource) ASSERT_TRUE(engine.SetVideoProperty("Screen", true));
  ASSERT_TRUE(engine.AddSource(beacon::kAudioSource));
  ASSERT_TRUE(engine.SetSourceInput(beacon::kAudioSource, "Device://Test Microphone"));
  ASSERT_TRUE(engine.AddSource(beacon::kScriptSource));
  ASSERT_TRUE(engine.SetSourceInput(beacon::kScriptSource, "UserScript://"));
  if (profile.empty())
    ASSERT_TRUE(engine.LoadNamedProfile(beacon::kFallbackProfileName));
  else
    ASSERT_TRUE(engine.LoadProfileFile(profile.c_str()));
  ASSERT_TRUE(engine.ApplyProfile());
  if (!archive.empty()) ASSERT_TRUE(engine.SetArchiveFile(archive.c_str()));
  ASSERT_TRUE(engine.SetBroadcastPort(0));
  ASSERT_TRUE(engine.EnableBroadcast());
}

// A viewer of the broadcast on loopback: its request sent, `receiveBuffer` bytes of socket
// buffer when given (before it connects, so that the window stays that small).
struct Viewer {
  int fd = -1;
  std::string address;  // its own, as the engine sees it
  std::string received;
  bool ended = false;

  bool Connect(int port, int receiveBuffer = 0) {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (receiveBuffer) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons((uint16_t)port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, (sockaddr*)&to, sizeof to) != 0) return false;
    sockaddr_in self{};
    socklen_t length = sizeof self;
    getsockname(fd, (sockaddr*)&self, &length);
    address = "127.0.0.1:" + std::to_string(ntohs(self.sin_port));
    const char request[] = "GET / HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    return send(fd, request, sizeof request - 1, MSG_NOSIGNAL) == (ssize_t)(sizeof request - 1);
  }
  // Reads what comes within ms; the number of bytes read.
  size_t Read(int ms) {
    size_t total = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!ended && std::chrono::steady_clock::now() < end) {
      pollfd wait{fd, POLLIN, 0};
      if (poll(&wait, 1, 20) <= 0) continue;
      char chunk[65536];
      const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
      if (got <= 0) {
        ended = true;
        break;
      }
      total += (size_t)got;
      if (received.size() < 4096) received.append(chunk, (size_t)got);
    }
    return total;
  }
  ~Viewer() {
    if (fd >= 0) close(fd);
  }
};

TEST(BeaconEngineEventsTest, TheEngineTellsItsStatesAsTheWorkReachesThem) {
  suitetest::XvfbServer xvfb;
  ASSERT_TRUE(xvfb.Start("800x600x24")) << xvfb.Error();
  suitetest::TempFolder folder("beacon-events");
  beacontest::ScopedEnvironment environment(
      {{"DISPLAY", xvfb.Name().c_str()}, {"SUITE_MEDIA_TEST_DEVICES", "1"}});
  CEventLog log;
  std::unique_ptr<IEncoderEngine> engine = beacon::CreateAvEngine();
  const std::string archive = folder / "lesson.wmv";
  ASSERT_NO_FATAL_FAILURE(SetUpGroup(*engine, log, beacon::kScreenSource, std::string(), archive));
  const uint16_t pushPort = suitetest::FreeLoopbackPort();
  const pid_t listener = suitetest::SpawnQuiet(
      {"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-listen", "1", "-method", "PUT", "-i",
       "http://127.0.0.1:" + std::to_string(pushPort) + "/live", "-c", "copy", "-f", "null", "-"});
  ASSERT_GT(listener, 0);
  for (int i = 0; i < 100 && !beacontest::ListeningOn(pushPort); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(engine->SetPushServerName("127.0.0.1", false));
  ASSERT_TRUE(engine->SetPushPort(pushPort));
  ASSERT_TRUE(engine->SetPushPoint("live"));
  ASSERT_TRUE(log.lines.empty());

  ASSERT_TRUE(engine->PrepareToEncode());
  EXPECT_EQ(log.lines, (Lines{"source video 1 0 SG_1", "source audio 1 0 SG_1", "source script 1 0 SG_1"}));
  log.lines.clear();

  // Starting at once; running and the capture sources started once pictures and sound come.
  ASSERT_TRUE(engine->Start());
  ASSERT_GE(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[0], "state 1");
  EXPECT_EQ(log.lines[1], "source script 2 0 SG_1");
  ASSERT_TRUE(DeliverUntil(*engine, [&] {
    return log.Has("state 2") && log.Has("source video 2 0 SG_1") && log.Has("source audio 2 0 SG_1");
  })) << testing::PrintToString(log.lines);

  // A viewer connects, and is told gone when it has left.
  {
    Viewer viewer;
    ASSERT_TRUE(viewer.Connect(engine->GetBroadcastPort()));
    EXPECT_GT(viewer.Read(1500), 0u);
    EXPECT_EQ(viewer.received.rfind("HTTP/1.0 200 OK\r\n", 0), 0u);
    ASSERT_TRUE(DeliverUntil(*engine, [&] { return log.Has("viewer+ 1 " + viewer.address); }));
    close(viewer.fd);
    viewer.fd = -1;
    ASSERT_TRUE(DeliverUntil(*engine, [&] { return log.Has("viewer- 1 " + viewer.address); }))
        << testing::PrintToString(log.lines);
  }

  // The publishing server goes away: one error, and the recording goes on.
  suitetest::EndChild(listener, 1000);
  ASSERT_TRUE(DeliverUntil(*engine, [&] { return !log.errors.empty(); }))
      << testing::PrintToString(log.lines);
  EXPECT_LT(log.errors[0], 0);
  EXPECT_FALSE(log.Has("state 3"));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  engine->DeliverEvents();
  EXPECT_EQ(log.errors.size(), 1u);

  log.lines.clear();
  ASSERT_TRUE(engine->Stop());
  // The capture sources end on their threads, in either order.
  if (log.lines.size() > 2) std::sort(log.lines.begin() + 1, log.lines.begin() + 3, std::greater<>());
  EXPECT_EQ(log.lines,
            (Lines{"state 3", "source video 3 0 SG_1", "source audio 3 0 SG_1", "source script 3 0 SG_1",
                   "state 4", "source video 4 0 SG_1", "source audio 4 0 SG_1", "source script 4 0 SG_1"}));
  EXPECT_GT(suitetest::ReadFile(archive).size(), 1000u);
  // Nothing more, and nothing after the events are disconnected.
  log.lines.clear();
  engine->DeliverEvents();
  engine->DisconnectEvents();
  EXPECT_TRUE(engine->Stop());
  EXPECT_TRUE(log.lines.empty());
}

TEST(BeaconEngineEventsTest, TheWrapperKeepsTheLastStatesOfTheEngine) {
  beacontest::ScopedEnvironment environment({{"SUITE_MEDIA_TEST_DEVICES", "1"}});
  beacon::CMediaEncoder encoder([] { return beacon::CreateAvEngine(); });
  encoder.m_strVideoSource = "Device://Test Camera";
  encoder.m_strAudioSource = "Device://Test Microphone";
  ASSERT_EQ(encoder.Init(), 1);
  ASSERT_EQ(encoder.ApplyVideoSource(), 1);
  ASSERT_EQ(encoder.ApplyAudioSource(), 1);
  ASSERT_EQ(encoder.ApplyScriptSource(), 1);
  ASSERT_EQ(encoder.SetProfile(), 1);
  ASSERT_EQ(encoder.SetBroadcastPort(0), 1);
  EXPECT_EQ(encoder.m_nLastState, 0);
  ASSERT_EQ(encoder.Start(), 1);
  EXPECT_EQ(encoder.m_nLastState, beacon::kEncoderStarting);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (encoder.m_nLastState != beacon::kEncoderRunning && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    encoder.DeliverEvents();
  }
  EXPECT_EQ(encoder.m_nLastState, beacon::kEncoderRunning);
  EXPECT_EQ(encoder.m_nLastSourceState, beacon::kSourceStarted);
  ASSERT_EQ(encoder.Stop(), 1);
  EXPECT_EQ(encoder.m_nLastState, beacon::kEncoderStopped);
  EXPECT_EQ(encoder.m_nLastSourceState, beacon::kSourceUnprepared);
}

TEST(BeaconEngineEventsTest, TheBroadcastDropsAViewerThatStopsReading) {
  suitetest::TempFolder folder("beacon-viewers");
  // A fast stream, so that a viewer that does not read falls behind within seconds.
  const std::string profile = folder / "fast.prx";
  suitetest::WriteFile(profile, "name=Fast\nvideo_bitrate=20000000\nwidth=1280\nheight=960\nframe_rate=30\n");
  beacontest::ScopedEnvironment environment({{"SUITE_MEDIA_TEST_DEVICES", "1"}});
  CEventLog log;
  std::unique_ptr<IEncoderEngine> engine = beacon::CreateAvEngine();
  ASSERT_NO_FATAL_FAILURE(SetUpGroup(*engine, log, "Device://Test Camera", profile, std::string()));
  ASSERT_TRUE(engine->PrepareToEncode());
  ASSERT_TRUE(engine->Start());
  const int port = engine->GetBroadcastPort();

  // One that stops reading after the answer's head, with a small window, and one that reads.
  Viewer slow, reader;
  ASSERT_TRUE(slow.Connect(port, 4096));
  ASSERT_TRUE(reader.Connect(port));
  slow.Read(500);
  ASSERT_EQ(slow.received.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << slow.received;
  bool dropped = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!dropped && std::chrono::steady_clock::now() < end) {
    reader.Read(100);
    engine->DeliverEvents();
    dropped = log.Has("viewer- 1 " + slow.address);
  }
  ASSERT_TRUE(dropped) << testing::PrintToString(log.lines);
  EXPECT_FALSE(log.Has("viewer- 1 " + reader.address));
  // The slow one gets what was on its way, then the end; the other one goes on.
  for (int i = 0; i < 100 && !slow.ended; ++i) slow.Read(200);
  EXPECT_TRUE(slow.ended);
  EXPECT_GT(reader.Read(1000), 0u);
  EXPECT_FALSE(reader.ended);
  ASSERT_TRUE(engine->Stop());
  EXPECT_TRUE(log.Has("viewer- 1 " + reader.address));
}

TEST(BeaconEngineEventsTest, TheBroadcastTakes64ViewersAtATime) {
  beacontest::ScopedEnvironment environment({{"SUITE_MEDIA_TEST_DEVICES", "1"}});
  CEventLog log;
  std::unique_ptr<IEncoderEngine> engine = beacon::CreateAvEngine();
  ASSERT_NO_FATAL_FAILURE(SetUpGroup(*engine, log, "Device://Test Camera", std::string(), std::string()));
  ASSERT_TRUE(engine->PrepareToEncode());
  ASSERT_TRUE(engine->Start());
  const int port = engine->GetBroadcastPort();
  std::vector<Viewer> viewers(65);
  for (int i = 0; i < 64; ++i) {
    ASSERT_TRUE(viewers[i].Connect(port)) << i;
    ASSERT_TRUE(DeliverUntil(
        *engine, [&] { return log.Has("viewer+ 1 " + viewers[i].address); }, 5000))
        << i;
  }
  // The 65th is turned away.
  ASSERT_TRUE(viewers[64].Connect(port));
  viewers[64].Read(3000);
  EXPECT_TRUE(viewers[64].ended);
  EXPECT_EQ(viewers[64].received.rfind("HTTP/1.0 503 Service Unavailable\r\n", 0), 0u)
      << viewers[64].received;
  engine->DeliverEvents();
  EXPECT_FALSE(log.Has("viewer+ 1 " + viewers[64].address));
  for (int i = 0; i < 64; ++i) {
    viewers[i].Read(20);
    EXPECT_EQ(viewers[i].received.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << i;
    EXPECT_FALSE(viewers[i].ended) << i;
  }
  // When one leaves, a new one is taken in its place.
  close(viewers[0].fd);
  viewers[0].fd = -1;
  ASSERT_TRUE(DeliverUntil(*engine, [&] { return log.Has("viewer- 1 " + viewers[0].address); }));
  Viewer next;
  ASSERT_TRUE(next.Connect(port));
  next.Read(1000);
  EXPECT_EQ(next.received.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << next.received;
  ASSERT_TRUE(engine->Stop());
}

}  // namespace
