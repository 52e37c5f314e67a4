// The engine's sound threads on a PulseAudio server of the test's own: the microphone is the
// monitor of a null sink that paplay feeds with a sox tone, the speaker a null sink that parec
// records. Recording goes on far past its eight blocks, also when blocks come back empty; what
// the play thread is given reaches the speaker; Destroy ends both threads.
#include "ComponentTestSupport.h"
#include "EngineTestSupport.h"

#include <camlet/AudioThreads.h>

#include <ui/WindowApi.h>

#include <testing/Files.h>
#include <testing/LoopbackServer.h>
#include <testing/PulseServer.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace {

using enginetest::KeepingEngine;
using enginetest::Packet;

class SoundThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_components.Registered());
    if (!m_server.Start({"speaker", "microphone"})) GTEST_SKIP() << m_server.Error();
    m_server.UseInThisProcess();
    setenv("PULSE_SINK", "speaker", 1);
    setenv("PULSE_SOURCE", "microphone.monitor", 1);
    base::WriteProfileInt("DXSetting", "AudioCodecType", AUDIO_PCM);
    base::WriteProfileInt("DXSetting", "VideoCodecType", VIDEO_JPEG);
  }
  void TearDown() override {
    unsetenv("PULSE_SINK");
    unsetenv("PULSE_SOURCE");
  }
  std::string Tone(int hz, double seconds) {
    const std::string path = m_folder / ("tone" + std::to_string(hz) + ".wav");
    EXPECT_TRUE(suitetest::WriteTone(path, hz, seconds));
    return path;
  }
  enginetest::TestProfile m_profile;
  mediatest::RegisteredComponents m_components;
  suitetest::PulseServer m_server;
  suitetest::TempFolder m_folder{"camlet-sound"};
};

TEST_F(SoundThreadTest, RecordingGoesOnAndDestroyEndsBothThreads) {
  KeepingEngine engine;
  engine.SetSendVideo(0);
  ASSERT_EQ(engine.Init(), 1);
  ASSERT_EQ(engine.StartPreview(), 1);
  const std::string tone = Tone(600, 3);
  std::thread player([&] { m_server.Play("microphone", tone); });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (engine.Sent().size() < 120 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  player.join();
  const std::vector<std::string> sent = engine.Sent();
  ASSERT_GE(sent.size(), 120u) << "blocks are requeued: far more than eight come";
  std::vector<int16_t> heard;
  for (const std::string& p : sent) {
    ASSERT_EQ(p.size(), 332u);
    const int16_t* s = (const int16_t*)(p.data() + 12);
    heard.insert(heard.end(), s, s + 160);
  }
  const size_t start = suitetest::FirstLoud(heard.data(), heard.size(), 1000);
  ASSERT_LT(start + 4000, heard.size()) << "the tone was recorded";
  EXPECT_NEAR(suitetest::ToneFrequency(heard.data() + start, 4000, 8000), 600.0, 15.0);

  const auto before = std::chrono::steady_clock::now();
  engine.Destroy();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
  EXPECT_EQ(engine.GetRecordThread(), nullptr);
  EXPECT_EQ(engine.GetPlayThread(), nullptr);
}

TEST_F(SoundThreadTest, BlocksThatComeBackEmptyAreRequeued) {
  // The record thread's handlers, run on this thread: the device's messages come here.
  CAudioRec rec(nullptr, 320);
  rec.OnStartRecording();
  ASSERT_EQ(rec.m_bRecording, 1);
  // A reset gives back all eight, those not yet filled empty; the handler puts every one of them
  // back into the queue.
  ASSERT_EQ(waveInReset(rec.m_hWaveIn), (MMRESULT)MMSYSERR_NOERROR);
  MSG msg;
  int returned = 0, empty = 0;
  while (PeekMessage(&msg, nullptr, MM_WIM_DATA, MM_WIM_DATA, PM_REMOVE)) {
    if (((WAVEHDR*)msg.lParam)->dwBytesRecorded == 0) ++empty;
    rec.OnSoundData((WAVEHDR*)msg.lParam);
    ++returned;
  }
  EXPECT_EQ(returned, 8);
  EXPECT_GE(empty, 1);
  EXPECT_EQ(rec.m_bBusy, 0);
  for (WAVEHDR* h : rec.m_pHeaders) EXPECT_TRUE(h->dwFlags & WHDR_INQUEUE) << "queued again";
  // Recording again fills the requeued blocks, over and over.
  ASSERT_EQ(waveInStart(rec.m_hWaveIn), (MMRESULT)MMSYSERR_NOERROR);
  int full = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (full < 24 && std::chrono::steady_clock::now() < until) {
    if (!PeekMessage(&msg, nullptr, MM_WIM_DATA, MM_WIM_DATA, PM_REMOVE)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    if (((WAVEHDR*)msg.lParam)->dwBytesRecorded == 320) ++full;
    rec.OnSoundData((WAVEHDR*)msg.lParam);
  }
  EXPECT_EQ(full, 24);
  rec.OnStopRecording();
  EXPECT_EQ(rec.m_hWaveIn, nullptr);
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == MM_WIM_CLOSE) rec.OnWIMClose();
  }
  EXPECT_EQ(rec.m_bRecording, 0);
}

TEST_F(SoundThreadTest, WhatThePlayThreadIsGivenReachesTheSpeaker) {
  KeepingEngine engine;
  engine.SetSendVideo(0);
  ASSERT_EQ(engine.Init(), 1);
  const std::string raw = m_folder / "speaker.raw";
  const pid_t recorder = m_server.Record("speaker.monitor", raw);
  ASSERT_GT(recorder, 0);
  ASSERT_EQ(engine.StartPreview(), 1);
  // PCM is played only 2000 ms after the preview started.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  for (int b = 0; b < 75; ++b) {
    std::string block(320, '\0');
    int16_t* s = (int16_t*)&block[0];
    for (int i = 0; i < 160; ++i) s[i] = (int16_t)(12000 * std::sin(2 * M_PI * 440 * (b * 160 + i) / 8000.0));
    const std::string packet = Packet(MEDIA_AUDIO, AUDIO_PCM, 320, 0, block);
    ASSERT_EQ(engine.DoReceive(packet.data(), (int)packet.size()), 320);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(2200));
  suitetest::EndChild(recorder, 2000);
  const std::string bytes = suitetest::ReadFile(raw);
  const std::vector<int16_t> heard((const int16_t*)bytes.data(),
                                   (const int16_t*)bytes.data() + bytes.size() / 2);
  const size_t start = suitetest::FirstLoud(heard.data(), heard.size(), 3000);
  ASSERT_LT(start + 8000, heard.size()) << "the speaker heard the blocks";
  EXPECT_NEAR(suitetest::ToneFrequency(heard.data() + start + 400, 8000, 8000), 440.0, 10.0);
  engine.Destroy();
}

}  // namespace
