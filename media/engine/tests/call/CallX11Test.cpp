// Two camlet-call processes in a call on an Xvfb and a PulseAudio server of the test's own. Each
// one's microphone is the monitor of a null sink that paplay feeds with a sox tone, each one's
// speaker a null sink that parec records. The tone arrives at the peer with its frequency for PCM,
// G.729 and Speex; the test camera's picture reaches the peer's window (compared with the sender's
// own picture on the same screen), not in the first 2.5 s; the peer asked to stop sending sound
// (the M key, a control packet of code 1 and value 0) goes quiet. Screenshots camlet-call-a.png and
// camlet-call-b.png are written to look at.
#include "../ComponentTestSupport.h"

#include <testing/Files.h>
#include <testing/LoopbackServer.h>
#include <testing/PulseServer.h>
#include <testing/TempFolder.h>
#include <testing/XvfbServer.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// One camlet-call process with its output read through a pipe.
struct Call {
  pid_t pid = -1;
  int out = -1;
  std::string output;
  int localX = 0, localY = 0, remoteX = 0, remoteY = 0;

  bool Start(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid = fork();
    if (pid == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      std::vector<char*> argv, envp;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
      envp.push_back(nullptr);
      execve(args[0].c_str(), argv.data(), envp.data());
      _exit(127);
    }
    close(fds[1]);
    out = fds[0];
    return pid > 0;
  }
  // Reads until the text has come (at most ms).
  bool WaitFor(const std::string& text, int ms = 20000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (output.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > until) return false;
      pollfd p{out, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buf[4096];
      const ssize_t n = read(out, buf, sizeof buf);
      if (n <= 0) return false;
      output.append(buf, (size_t)n);
    }
    return true;
  }
  bool Running() {
    if (!WaitFor("running on port")) return false;
    return std::sscanf(output.c_str() + output.find("local "), "local %d,%d 176x144 remote %d,%d", &localX,
                       &localY, &remoteX, &remoteY) == 4;
  }
  // Waits for the end (bounded); the exit status.
  int Wait(int ms = 20000) {
    WaitFor("\xff", ms);  // reads to the end of its output
    int status = -1;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) {
        suitetest::EndChild(pid, 1000);
        status = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid = -1;
    if (out >= 0) close(out);
    out = -1;
    return status;
  }
  ~Call() {
    if (pid > 0) suitetest::EndChild(pid, 2000);
    if (out >= 0) close(out);
  }
};

class CallX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_components.Registered());
    if (!m_xvfb.Start("1280x800x24")) GTEST_SKIP() << m_xvfb.Error();
    if (!m_pulse.Start({"micA", "spkA", "micB", "spkB"})) GTEST_SKIP() << m_pulse.Error();
    m_display = XOpenDisplay(m_xvfb.Name().c_str());
    ASSERT_NE(m_display, nullptr);
    mkdir((m_folder / "runtime").c_str(), 0700);
  }
  void TearDown() override {
    if (m_display) XCloseDisplay(m_display);
  }

  // The environment of one side: its microphone and speaker, the test's display and servers.
  std::vector<std::string> Environment(const std::string& side) const {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string v = *e;
      if (v.rfind("SUITE_DISPLAY=", 0) == 0 || v.rfind("DISPLAY=", 0) == 0 || v.rfind("PULSE_", 0) == 0)
        continue;
      env.push_back(v);
    }
    for (const std::string& e : m_pulse.Environment()) env.push_back(e);
    env.push_back("DISPLAY=" + m_xvfb.Name());
    env.push_back("PULSE_SOURCE=mic" + side + ".monitor");
    env.push_back("PULSE_SINK=spk" + side);
    env.push_back("SUITE_MEDIA_TEST_DEVICES=1");
    env.push_back("SUITE_PROFILE_DIR=" + m_folder / "profiles");
    env.push_back("SUITE_RUNTIME_DIR=" + m_folder / "runtime");
    return env;
  }

  // Starts both sides: A at the top left, B below it.
  void StartPair(Call& a, Call& b, const std::string& audio, const std::string& video, int quitAfterMs) {
    const int portA = suitetest::FreeLoopbackUdpPort(), portB = suitetest::FreeLoopbackUdpPort();
    auto args = [&](const std::string& side, int port, int peer, const std::string& position) {
      return std::vector<std::string>{CAMLET_CALL_PATH,
                                      "--port",
                                      std::to_string(port),
                                      "--peer",
                                      "127.0.0.1:" + std::to_string(peer),
                                      "--audio",
                                      audio,
                                      "--video",
                                      video,
                                      "--title",
                                      "Camlet " + side,
                                      "--profile",
                                      "call-" + side,
                                      "--position",
                                      position,
                                      "--quit-after",
                                      std::to_string(quitAfterMs)};
    };
    ASSERT_TRUE(a.Start(args("A", portA, portB, "0,0"), Environment("A")));
    ASSERT_TRUE(b.Start(args("B", portB, portA, "0,400"), Environment("B")));
    ASSERT_TRUE(a.Running()) << a.output;
    ASSERT_TRUE(b.Running()) << b.output;
  }

  std::string Tone(int hz, double seconds) {
    const std::string path = m_folder / ("tone" + std::to_string(hz) + ".wav");
    EXPECT_TRUE(suitetest::WriteTone(path, hz, seconds));
    return path;
  }

  // sox's rough frequency of one second of the recording from the first loud sample on.
  double Frequency(const std::string& raw) {
    const std::string bytes = suitetest::ReadFile(raw);
    const int16_t* s = (const int16_t*)bytes.data();
    const size_t n = bytes.size() / 2;
    const size_t start = suitetest::FirstLoud(s, n, 2000);
    if (start + 12000 > n) return 0;
    const std::string command = "sox -t raw -r 8000 -e signed -b 16 -c 1 " + raw + " -n trim " +
                                std::to_string((start + 2000) / 8000.0) + " 1 stat 2>&1";
    FILE* p = popen(command.c_str(), "r");
    std::string text;
    char buf[512];
    while (p && std::fgets(buf, sizeof buf, p)) text += buf;
    if (p) pclose(p);
    const size_t at = text.find("Rough   frequency:");
    return at == std::string::npos ? 0 : std::atof(text.c_str() + at + 18);
  }

  XImage* Grab(int x, int y, int w, int h) {
    return XGetImage(m_display, DefaultRootWindow(m_display), x, y, (unsigned)w, (unsigned)h, AllPlanes,
                     ZPixmap);
  }

  mediatest::RegisteredComponents m_components;
  suitetest::XvfbServer m_xvfb;
  suitetest::PulseServer m_pulse;
  suitetest::TempFolder m_folder{"camlet-call"};
  Display* m_display = nullptr;
};

class CallToneTest : public CallX11Test, public ::testing::WithParamInterface<const char*> {};

TEST_P(CallToneTest, TheToneArrivesAtThePeerWithItsFrequency) {
  Call a, b;
  StartPair(a, b, GetParam(), "jpeg", 11000);
  const std::string heardByB = m_folder / "spkB.raw", heardByA = m_folder / "spkA.raw";
  const pid_t recB = m_pulse.Record("spkB.monitor", heardByB),
              recA = m_pulse.Record("spkA.monitor", heardByA);
  // After the 2 s in which PCM and G.729 are not played.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  const std::string toneA = Tone(500, 4), toneB = Tone(700, 4);
  std::thread intoA([&] { m_pulse.Play("micA", toneA); });
  std::thread intoB([&] { m_pulse.Play("micB", toneB); });
  intoA.join();
  intoB.join();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  suitetest::EndChild(recB, 2000);
  suitetest::EndChild(recA, 2000);
  EXPECT_EQ(a.Wait(), 0) << a.output;
  EXPECT_EQ(b.Wait(), 0) << b.output;
  EXPECT_NEAR(Frequency(heardByB), 500.0, 25.0) << GetParam() << ": A's tone at B";
  EXPECT_NEAR(Frequency(heardByA), 700.0, 35.0) << GetParam() << ": B's tone at A";
}

INSTANTIATE_TEST_SUITE_P(Codecs, CallToneTest, ::testing::Values("pcm", "g729", "speex"));

// Mean brightness of a picture area of an image.
double Brightness(XImage* img, int x0, int y0, int w, int h, int step = 1) {
  double sum = 0;
  int n = 0;
  for (int y = y0; y < y0 + h; y += step)
    for (int x = x0; x < x0 + w; x += step) {
      const unsigned long p = XGetPixel(img, x, y);
      sum += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
      ++n;
    }
  return n ? sum / (3.0 * n) : 0;
}

TEST_F(CallX11Test, ThePictureReachesThePeerAfterTheGateAndAMutedPeerGoesQuiet) {
  Call a, b;
  const auto started = std::chrono::steady_clock::now();
  StartPair(a, b, "pcm", "h264", 20000);
  const std::string heard = m_folder / "spkB.raw";
  const pid_t recorder = m_pulse.Record("spkB.monitor", heard);
  const std::string tone = Tone(600, 14);
  std::thread intoA([&] { m_pulse.Play("micA", tone); });

  // B's window shows nothing of A's camera in the first 2.5 s; A's own picture shows meanwhile.
  // The look is taken once A's picture shows (or at 2 s), on a clock started before A was.
  XImage* early = nullptr;
  do {
    if (early) XDestroyImage(early);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    early = Grab(0, 0, 600, 750);
    ASSERT_NE(early, nullptr);
  } while (Brightness(early, a.localX, a.localY, 176, 144, 4) < 20 &&
           std::chrono::steady_clock::now() - started < std::chrono::milliseconds(2000));
  ASSERT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2500))
      << "the calls took too long to start for a look before the gate";
  EXPECT_GT(Brightness(early, a.localX, a.localY, 176, 144, 4), 20.0) << "A's own picture shows";
  EXPECT_LT(Brightness(early, b.remoteX, b.remoteY, 352, 288, 4), 2.0) << "no picture before 2.5 s";
  XDestroyImage(early);

  // Then it comes: the sender's picture and the peer's of it, side by side on one screen.
  XImage* shot = nullptr;
  double psnr = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    if (shot) XDestroyImage(shot);
    shot = Grab(0, 0, 600, 750);
    if (Brightness(shot, b.remoteX, b.remoteY, 352, 288, 4) < 20) continue;
    // B's picture is A's at twice its size, each pixel drawn four times.
    double error = 0;
    for (int y = 0; y < 144; ++y)
      for (int x = 0; x < 176; ++x) {
        const unsigned long s = XGetPixel(shot, a.localX + x, a.localY + y);
        const unsigned long r = XGetPixel(shot, b.remoteX + 2 * x, b.remoteY + 2 * y);
        for (int c = 0; c < 24; c += 8) {
          const double d = (double)((s >> c) & 0xFF) - (double)((r >> c) & 0xFF);
          error += d * d;
        }
      }
    error /= 176.0 * 144 * 3;
    psnr = error == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / error);
    if (psnr > 24) break;
  }
  ASSERT_NE(shot, nullptr);
  EXPECT_GT(psnr, 24.0) << "A's camera at B";
  // And B's camera at A.
  bool atA = false;
  for (int i = 0; i < 40 && !atA; ++i) {
    XImage* img = Grab(0, 0, 600, 750);
    atA = Brightness(img, a.remoteX, a.remoteY, 352, 288, 4) >= 20;
    XDestroyImage(img);
    if (!atA) std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  EXPECT_TRUE(atA) << "B's camera at A";
  XImage* windowA = Grab(0, 0, 570, 370);
  XImage* windowB = Grab(0, 400, 570, 370);
  suitetest::WriteImagePng(windowA, "camlet-call-a.png");
  suitetest::WriteImagePng(windowB, "camlet-call-b.png");
  XDestroyImage(windowA);
  XDestroyImage(windowB);
  XDestroyImage(shot);

  // A person at B presses M: A stops sending its sound, and B's speaker goes quiet. There is no
  // window manager: the keyboard goes to B's window as one would give it on the click.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const unsigned long windowOfB = suitetest::FindWindowByTitle(m_display, "Camlet B");
  ASSERT_NE(windowOfB, 0u);
  XTestFakeMotionEvent(m_display, -1, b.remoteX + 100, b.remoteY + 100, CurrentTime);
  XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
  XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
  XSetInputFocus(m_display, windowOfB, RevertToParent, CurrentTime);
  XFlush(m_display);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const KeyCode m = XKeysymToKeycode(m_display, XK_m);
  XTestFakeKeyEvent(m_display, m, True, CurrentTime);
  XTestFakeKeyEvent(m_display, m, False, CurrentTime);
  XFlush(m_display);
  ASSERT_TRUE(b.WaitFor("peer sound off", 5000)) << b.output;
  const auto muted = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  suitetest::EndChild(recorder, 2000);
  const double recordedFor = std::chrono::duration<double>(std::chrono::steady_clock::now() - muted).count();
  const std::string bytes = suitetest::ReadFile(heard);
  const int16_t* s = (const int16_t*)bytes.data();
  const size_t n = bytes.size() / 2;
  // The last second of the recording is quiet; before the key it was loud.
  ASSERT_GT(n, 8000u * 4);
  const size_t quietFrom = n - 8000;
  const size_t loudFrom = n - (size_t)(recordedFor * 8000) - 8000 * 2;
  double quiet = 0, loud = 0;
  for (size_t i = quietFrom; i < n; ++i) quiet += (double)s[i] * s[i];
  for (size_t i = loudFrom; i < loudFrom + 8000; ++i) loud += (double)s[i] * s[i];
  EXPECT_GT(std::sqrt(loud / 8000), 3000.0) << "the tone was heard before";
  EXPECT_LT(std::sqrt(quiet / 8000), 50.0) << "and not after the peer was asked to stop";
  intoA.join();
  EXPECT_EQ(a.Wait(), 0) << a.output;
  EXPECT_EQ(b.Wait(), 0) << b.output;
}

}  // namespace
