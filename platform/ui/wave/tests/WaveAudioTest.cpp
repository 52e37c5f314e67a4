// The wave devices against a PulseAudio server of the test's own: sound recorded from a null
// sink's monitor that paplay feeds with a sox tone, and sound played into a null sink that parec
// records, the callbacks arriving on this thread's queue as a waveIn/waveOut user expects them.
#include <wave/WaveAudio.h>

#include <base/Thread.h>
#include <ui/WindowApi.h>

#include <testing/Command.h>
#include <testing/LoopbackServer.h>
#include <testing/PulseServer.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

namespace {

WAVEFORMATEX Mono16(DWORD rate = 8000) {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = 1;
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = 16;
  f.nBlockAlign = 2;
  f.nAvgBytesPerSec = rate * 2;
  return f;
}

// Waits (bounded) for one posted message of the kind on this thread's queue.
bool WaitForMessage(UINT kind, MSG* out, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    if (PeekMessage(out, nullptr, kind, kind, PM_REMOVE)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

class WaveAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server.Start({"speaker", "microphone"})) GTEST_SKIP() << server.Error();
    server.UseInThisProcess();
    setenv("PULSE_SINK", "speaker", 1);
    setenv("PULSE_SOURCE", "microphone.monitor", 1);
    MSG m;
    PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);  // this thread's queue
  }
  void TearDown() override {
    unsetenv("PULSE_SINK");
    unsetenv("PULSE_SOURCE");
  }
  suitetest::PulseServer server;
  suitetest::TempFolder folder{"wave-test"};
};

TEST_F(WaveAudioTest, ListsPulseDevicesAndRefusesBadRequests) {
  // The ALSA plugin's "pulse" device is among both lists; the default device is listed as well.
  bool found = false;
  for (UINT i = 0; i < waveInGetNumDevs(); ++i) {
    WAVEINCAPS caps;
    ASSERT_EQ(waveInGetDevCaps(i, &caps, sizeof caps), (MMRESULT)MMSYSERR_NOERROR);
    if (std::strstr(caps.szPname, "PulseAudio")) found = true;
  }
  EXPECT_TRUE(found);
  WAVEOUTCAPS outCaps;
  EXPECT_EQ(waveOutGetDevCaps(WAVE_MAPPER, &outCaps, sizeof outCaps), (MMRESULT)MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutGetDevCaps(waveOutGetNumDevs(), &outCaps, sizeof outCaps), (MMRESULT)MMSYSERR_BADDEVICEID);

  HWAVEIN in = nullptr;
  WAVEFORMATEX bad = Mono16();
  bad.wBitsPerSample = 24;
  EXPECT_EQ(waveInOpen(&in, WAVE_MAPPER, &bad, 0, 0, CALLBACK_NULL), (MMRESULT)WAVERR_BADFORMAT);
  bad = Mono16();
  bad.wFormatTag = 3;
  EXPECT_EQ(waveInOpen(&in, WAVE_MAPPER, &bad, 0, 0, CALLBACK_NULL), (MMRESULT)WAVERR_BADFORMAT);
  const WAVEFORMATEX good = Mono16();
  EXPECT_EQ(waveInOpen(&in, waveInGetNumDevs() + 5, &good, 0, 0, CALLBACK_NULL),
            (MMRESULT)MMSYSERR_BADDEVICEID);
  // Handles that were never opened, or closed, are refused.
  WAVEHDR h{};
  char data[320];
  h.lpData = data;
  h.dwBufferLength = sizeof data;
  EXPECT_EQ(waveInAddBuffer((HWAVEIN)0x1234, &h, sizeof h), (MMRESULT)MMSYSERR_INVALHANDLE);
  ASSERT_EQ(waveInOpen(&in, WAVE_MAPPER, &good, GetCurrentThreadId(), 0, CALLBACK_THREAD),
            (MMRESULT)MMSYSERR_NOERROR);
  // A header must be prepared before it is queued.
  EXPECT_EQ(waveInAddBuffer(in, &h, sizeof h), (MMRESULT)WAVERR_UNPREPARED);
  EXPECT_EQ(waveInClose(in), (MMRESULT)MMSYSERR_NOERROR);
  EXPECT_EQ(waveInStart(in), (MMRESULT)MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveInPrepareHeader(in, &h, sizeof h), (MMRESULT)MMSYSERR_INVALHANDLE);
  MSG m;
  EXPECT_TRUE(WaitForMessage(MM_WIM_OPEN, &m, 1000));
  EXPECT_TRUE(WaitForMessage(MM_WIM_CLOSE, &m, 1000));
}

TEST_F(WaveAudioTest, RecordsATonePlayedIntoTheMicrophoneInWholeBlocks) {
  const std::string tone = folder / "tone.wav";
  ASSERT_EQ(std::system(("sox -n -r 8000 -c 1 -b 16 " + tone + " synth 3 sine 600 vol 0.5").c_str()), 0);

  HWAVEIN in = nullptr;
  const WAVEFORMATEX format = Mono16();
  ASSERT_EQ(waveInOpen(&in, WAVE_MAPPER, &format, GetCurrentThreadId(), 0, CALLBACK_THREAD),
            (MMRESULT)MMSYSERR_NOERROR);
  std::vector<std::vector<char>> buffers(8, std::vector<char>(320));
  std::vector<WAVEHDR> headers(8);
  for (int i = 0; i < 8; ++i) {
    headers[i] = WAVEHDR{};
    headers[i].lpData = buffers[i].data();
    headers[i].dwBufferLength = 320;
    ASSERT_EQ(waveInPrepareHeader(in, &headers[i], sizeof(WAVEHDR)), (MMRESULT)MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(in, &headers[i], sizeof(WAVEHDR)), (MMRESULT)MMSYSERR_NOERROR);
  }
  ASSERT_EQ(waveInStart(in), (MMRESULT)MMSYSERR_NOERROR);
  std::thread player([&] { server.Play("microphone", tone); });

  // Requeued blocks keep coming for as long as the tone plays: far more than eight.
  std::vector<int16_t> recorded;
  int blocks = 0;
  MSG m;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  while (recorded.size() < 8000 * 2 && std::chrono::steady_clock::now() < until) {
    if (!WaitForMessage(MM_WIM_DATA, &m, 2000)) break;
    WAVEHDR* h = (WAVEHDR*)m.lParam;
    ASSERT_EQ((HWAVEIN)m.wParam, in);
    ASSERT_EQ(h->dwBytesRecorded, 320u);
    EXPECT_TRUE(h->dwFlags & WHDR_DONE);
    ++blocks;
    const int16_t* s = (const int16_t*)h->lpData;
    recorded.insert(recorded.end(), s, s + 160);
    ASSERT_EQ(waveInAddBuffer(in, h, sizeof(WAVEHDR)), (MMRESULT)MMSYSERR_NOERROR);
  }
  player.join();
  EXPECT_GT(blocks, 16);
  // The tone is somewhere in what was recorded: find a loud second of it.
  const size_t start = suitetest::FirstLoud(recorded.data(), recorded.size(), 1000);
  ASSERT_LT(start + 4000, recorded.size()) << "no tone arrived";
  EXPECT_NEAR(suitetest::ToneFrequency(recorded.data() + start, 4000, 8000), 600.0, 15.0);

  // Reset gives back every queued block; then the device closes.
  ASSERT_EQ(waveInReset(in), (MMRESULT)MMSYSERR_NOERROR);
  int back = 0;
  while (PeekMessage(&m, nullptr, MM_WIM_DATA, MM_WIM_DATA, PM_REMOVE)) ++back;
  EXPECT_EQ(back, 8);
  for (WAVEHDR& h : headers) EXPECT_EQ(waveInUnprepareHeader(in, &h, sizeof h), (MMRESULT)MMSYSERR_NOERROR);
  EXPECT_EQ(waveInClose(in), (MMRESULT)MMSYSERR_NOERROR);
}

TEST_F(WaveAudioTest, PlaysBlocksIntoTheSpeakerAndGivesEachBack) {
  const std::string raw = folder / "heard.raw";
  const pid_t recorder = server.Record("speaker.monitor", raw);
  ASSERT_GT(recorder, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  HWAVEOUT out = nullptr;
  const WAVEFORMATEX format = Mono16();
  ASSERT_EQ(waveOutOpen(&out, WAVE_MAPPER, &format, GetCurrentThreadId(), 0, CALLBACK_THREAD),
            (MMRESULT)MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutSetVolume(out, 0xFFFFFFFF), (MMRESULT)MMSYSERR_NOERROR);
  // Two seconds of a 440 Hz tone in 100 blocks of 20 ms, all queued at once.
  const int kBlocks = 100;
  std::vector<std::vector<int16_t>> data(kBlocks, std::vector<int16_t>(160));
  std::vector<WAVEHDR> headers(kBlocks);
  for (int b = 0; b < kBlocks; ++b) {
    for (int i = 0; i < 160; ++i)
      data[b][i] = (int16_t)(12000 * std::sin(2 * M_PI * 440 * (b * 160 + i) / 8000.0));
    headers[b] = WAVEHDR{};
    headers[b].lpData = (LPSTR)data[b].data();
    headers[b].dwBufferLength = 320;
    ASSERT_EQ(waveOutPrepareHeader(out, &headers[b], sizeof(WAVEHDR)), (MMRESULT)MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(out, &headers[b], sizeof(WAVEHDR)), (MMRESULT)MMSYSERR_NOERROR);
  }
  // A queued header cannot be closed away or unprepared.
  EXPECT_EQ(waveOutClose(out), (MMRESULT)WAVERR_STILLPLAYING);
  int done = 0;
  MSG m;
  while (done < kBlocks && WaitForMessage(MM_WOM_DONE, &m, 3000)) {
    EXPECT_EQ(m.lParam, (LPARAM)&headers[done]) << "blocks come back in order";
    ++done;
  }
  EXPECT_EQ(done, kBlocks);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  suitetest::EndChild(recorder, 2000);

  std::ifstream file(raw, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<int16_t> heard(bytes.size() / 2);
  std::memcpy(heard.data(), bytes.data(), heard.size() * 2);
  const size_t start = suitetest::FirstLoud(heard.data(), heard.size(), 3000);
  ASSERT_LT(start + 8000, heard.size()) << "the speaker heard no tone";
  EXPECT_NEAR(suitetest::ToneFrequency(heard.data() + start + 400, 8000, 8000), 440.0, 10.0);

  // Reset returns what is still queued; then the device closes.
  for (int b = 0; b < 10; ++b)
    ASSERT_EQ(waveOutWrite(out, &headers[b], sizeof(WAVEHDR)), (MMRESULT)MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutReset(out), (MMRESULT)MMSYSERR_NOERROR);
  int back = 0;
  while (WaitForMessage(MM_WOM_DONE, &m, 200)) ++back;
  EXPECT_EQ(back, 10);
  EXPECT_EQ(waveOutClose(out), (MMRESULT)MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutWrite(out, &headers[0], sizeof(WAVEHDR)), (MMRESULT)MMSYSERR_INVALHANDLE);
}

}  // namespace
