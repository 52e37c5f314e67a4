// CDXCapture on the test devices (ffmpeg's test source as a camera, a sine as a microphone): the
// pictures that reach OnVideoSample on the capture thread, the state machine, names that match
// nothing, a second and third Start; a real camera when the machine has one.
#include <camlet/DXCapture.h>

#include "MediaTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A capture that keeps what its callbacks were given.
class RecordingCapture : public CDXCapture {
 public:
  // Runs on the capture thread. The counter is raised last, after the header and the bytes are
  // stored, so a test that has seen the count can take the lock and find a whole picture.
  int OnVideoSample(BITMAPINFOHEADER* header, double, BYTE* bits, long length) override {
    std::lock_guard<std::mutex> g(m_lock);
    m_header = *header;
    m_lastPicture.assign(bits, bits + length);
    m_videoThread = std::this_thread::get_id();
    ++m_pictures;
    return 0;
  }
  // Sound is joined into one run for the frequency check, and the block lengths are kept apart,
  // since the joined bytes no longer show where one block ended.
  int OnAudioSample(WAVEFORMATEX* format, double, BYTE* samples, long length) override {
    std::lock_guard<std::mutex> g(m_lock);
    m_format = *format;
    m_sound.insert(m_sound.end(), samples, samples + length);
    m_blockLengths.push_back(length);
    return 0;
  }
  // Waits (at most 10 s) until `count` pictures or sound blocks have come.
  bool WaitFor(const std::atomic<int>& counter, int count) {
    // The time limit turns a capture that delivers nothing into a failed test rather than one that
    // hangs.
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (counter < count && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Looks at the counter once more, so a picture that came during the last sleep still counts.
    return counter >= count;
  }
  // Sound has no atomic counter, so tests poll this under the lock instead of calling WaitFor.
  int Blocks() {
    std::lock_guard<std::mutex> g(m_lock);
    return (int)m_blockLengths.size();
  }

  // Guards the members below except `m_pictures`, which is atomic so that it can be polled without
  // holding up a callback.
  std::mutex m_lock;
  std::atomic<int> m_pictures{0};
  BITMAPINFOHEADER m_header{};
  std::vector<uint8_t> m_lastPicture;
  std::thread::id m_videoThread;
  WAVEFORMATEX m_format{};
  std::vector<uint8_t> m_sound;
  std::vector<long> m_blockLengths;
};

class CaptureTest : public ::testing::Test {
 protected:
  // Has to be set before a capture is constructed: one made after the variable is cleared does not
  // list the test devices.
  void SetUp() override { setenv("SUITE_MEDIA_TEST_DEVICES", "1", 1); }
  void TearDown() override { unsetenv("SUITE_MEDIA_TEST_DEVICES"); }
  static bool Listed(const CStringArray& names, const char* name) {
    for (INT_PTR i = 0; i < names.GetSize(); ++i)
      if (names[i] == name) return true;
    return false;
  }
  // Pictures that come during `ms` milliseconds.
  static int PicturesDuring(RecordingCapture& capture, int ms) {
    // Compares two readings of a counter that is not reset, so pictures from earlier steps do not
    // matter.
    const int before = capture.m_pictures;
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return capture.m_pictures - before;
  }
};

TEST_F(CaptureTest, TestDevicesJoinTheLists) {
  RecordingCapture capture;
  EXPECT_TRUE(Listed(capture.m_arrVideoDevices, "Test Camera"));
  EXPECT_TRUE(Listed(capture.m_arrAudioDevices, "Test Microphone"));
  unsetenv("SUITE_MEDIA_TEST_DEVICES");
  RecordingCapture plain;
  EXPECT_FALSE(Listed(plain.m_arrVideoDevices, "Test Camera"));
  EXPECT_FALSE(Listed(plain.m_arrAudioDevices, "Test Microphone"));
}

TEST_F(CaptureTest, TestCameraPicturesArriveBottomUpAt176x144OnACaptureThread) {
  RecordingCapture capture;
  capture.m_strVideoDevice = "Test Camera";
  capture.m_bUseAudio = 0;
  ASSERT_EQ(capture.StartPreview(), 1);
  ASSERT_TRUE(capture.WaitFor(capture.m_pictures, 3));
  std::vector<uint8_t> picture;
  {
    // The block lets go of the lock before ClearGraphs, so a callback waiting for it is not held
    // up while the graph is taken down.
    std::lock_guard<std::mutex> g(capture.m_lock);
    EXPECT_EQ(capture.m_header.biWidth, 176);
    EXPECT_EQ(capture.m_header.biHeight, 144);
    EXPECT_EQ(capture.m_header.biBitCount, 24);
    // A row is 176 * 3 = 528 bytes, already a multiple of 4, so rows have no padding and the
    // picture is 528 * 144 = 76032 bytes.
    EXPECT_EQ(capture.m_header.biSizeImage, 176u * 3 * 144);
    EXPECT_NE(capture.m_videoThread, std::this_thread::get_id());
    picture = capture.m_lastPicture;
  }
  capture.ClearGraphs();
  ASSERT_EQ(picture.size(), 176u * 3 * 144);
  // ffmpeg's own scaling of the same source (320 x 240): the picture matches one of its first frames
  // the right way up (bottom-up rows) and none upside down.
  const std::vector<mediatest::Dib> reference = mediatest::TestsrcFrames(15, 176, 144, 320, 240);
  ASSERT_EQ(reference.size(), 15u);
  double upright = 0, upsideDown = 0;
  // Which source frame was caught is not known, so the best match over all 15 counts in each
  // direction.
  for (const mediatest::Dib& r : reference) {
    upright = std::max(upright, mediatest::Psnr(picture.data(), r.bytes.data(), picture.size()));
    // The reference is already bottom-up; treating its bytes as top-down turns the rows over and
    // gives the upside-down candidate.
    const mediatest::Dib flipped =
        mediatest::DibFromTopDown(std::string((const char*)r.bytes.data(), r.bytes.size()), 176, 144);
    upsideDown = std::max(upsideDown, mediatest::Psnr(picture.data(), flipped.bytes.data(), picture.size()));
  }
  // The two limits lie 10 dB apart, so a picture that resembles both directions about equally
  // cannot pass.
  EXPECT_GT(upright, 30.0);
  EXPECT_LT(upsideDown, 20.0);
}

TEST_F(CaptureTest, StateMachineOfTheTestCamera) {
  RecordingCapture capture;
  capture.m_strVideoDevice = "Test Camera";
  capture.m_bUseAudio = 0;
  // Control codes, as used below: 0 runs, 1 stops and 2 pauses. Without a graph the answer is 0.
  EXPECT_EQ(capture.OnCapCtrl(0), 0) << "no graph yet";
  EXPECT_EQ(capture.Pause(), 0);
  ASSERT_EQ(capture.StartPreview(), 1);
  EXPECT_TRUE(capture.HasGraph());
  EXPECT_EQ(capture.m_bUseVideo, 1);
  EXPECT_EQ(capture.m_bUseAudio, 0);
  ASSERT_TRUE(capture.WaitFor(capture.m_pictures, 2));

  EXPECT_EQ(capture.OnCapCtrl(2), 1);  // paused: nothing arrives
  EXPECT_FALSE(capture.IsGraphRunning());
  // The count is dropped on purpose: a picture already on its way when the pause took effect may
  // still land in these 100 ms. Only the 400 ms after them must be silent.
  PicturesDuring(capture, 100);
  EXPECT_EQ(PicturesDuring(capture, 400), 0);
  EXPECT_EQ(capture.OnCapCtrl(0), 1);  // running again
  EXPECT_GT(PicturesDuring(capture, 600), 0);
  EXPECT_EQ(capture.OnCapCtrl(1), 1);  // stopped, the graph kept
  EXPECT_TRUE(capture.HasGraph());
  PicturesDuring(capture, 100);
  EXPECT_EQ(PicturesDuring(capture, 400), 0);

  // A second Start runs the existing graph again; a third returns at once, even when paused.
  EXPECT_EQ(capture.Start(0), 1);
  // Marks that the kept graph has been started again, which is what makes the next Start return 1
  // without touching a paused graph.
  EXPECT_EQ(capture.m_bResumed, 1);
  EXPECT_TRUE(capture.IsGraphRunning());
  EXPECT_GT(PicturesDuring(capture, 600), 0);
  EXPECT_EQ(capture.Pause(), 1);
  EXPECT_EQ(capture.Start(0), 1);
  EXPECT_FALSE(capture.IsGraphRunning());

  capture.ClearGraphs();
  EXPECT_FALSE(capture.HasGraph());
  // Back at 0, so the next start builds a graph instead of taking the early return.
  EXPECT_EQ(capture.m_bResumed, 0);
  PicturesDuring(capture, 50);
  EXPECT_EQ(PicturesDuring(capture, 300), 0);
  // And from no graph, Start builds a new one.
  EXPECT_EQ(capture.StartPreview(), 1);
  EXPECT_TRUE(capture.IsGraphRunning());
}

TEST_F(CaptureTest, NamesThatMatchNothingClearTheirUseFlags) {
  RecordingCapture capture;
  capture.m_strVideoDevice = "No Such Camera";
  capture.m_bUseAudio = 0;
  EXPECT_EQ(capture.Start(0), 0);
  // The failed search switches video off in the capture itself, and audio was off already, so the
  // second Start has nothing to open.
  EXPECT_EQ(capture.m_bUseVideo, 0);
  EXPECT_FALSE(capture.HasGraph());
  EXPECT_EQ(capture.Start(0), 0) << "neither device is wanted now";

  // A camera that is found keeps the start going when the microphone is not.
  RecordingCapture both;
  both.m_strVideoDevice = "Test Camera";
  both.m_strAudioDevice = "test camera";  // names match byte for byte, case included
  ASSERT_EQ(both.StartPreview(), 1);
  // The start succeeds with one device, so a caller has to read the flags to learn which one it
  // got.
  EXPECT_EQ(both.m_bUseVideo, 1);
  EXPECT_EQ(both.m_bUseAudio, 0);
  EXPECT_TRUE(both.WaitFor(both.m_pictures, 2));
}

TEST_F(CaptureTest, TestMicrophoneGivesPcmOfTheCapturesFormat) {
  RecordingCapture capture;
  capture.m_strAudioDevice = "Test Microphone";
  capture.m_bUseVideo = 0;
  ASSERT_EQ(capture.StartPreview(), 1);
  const auto end = Clock::now() + std::chrono::seconds(10);
  // 25 blocks of 20 ms are half a second of sound, enough to measure the pitch.
  while (capture.Blocks() < 25 && Clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Stops delivery first; the lock is then taken for the rest of the test.
  capture.ClearGraphs();
  std::lock_guard<std::mutex> g(capture.m_lock);
  ASSERT_GE(capture.m_blockLengths.size(), 25u);
  EXPECT_EQ(capture.m_format.wFormatTag, WAVE_FORMAT_PCM);
  EXPECT_EQ(capture.m_format.nChannels, 1);
  EXPECT_EQ(capture.m_format.nSamplesPerSec, 8000u);
  EXPECT_EQ(capture.m_format.wBitsPerSample, 16);
  // One channel of 16 bits makes 2 bytes a sample, and 8000 of them a second make 16000 bytes.
  EXPECT_EQ(capture.m_format.nBlockAlign, 2);
  EXPECT_EQ(capture.m_format.nAvgBytesPerSec, 16000u);
  for (long length : capture.m_blockLengths) EXPECT_EQ(length, 320);  // 20 ms blocks
  // The sine: 440 Hz crosses zero 880 times a second.
  const std::vector<int16_t> samples =
      mediatest::SamplesFromBytes(std::string((const char*)capture.m_sound.data(), capture.m_sound.size()));
  int crossings = 0;
  // Adds 1 for each pair of neighbours whose signs differ; a sample of exactly 0 counts as
  // positive.
  for (size_t i = 1; i < samples.size(); ++i) crossings += (samples[i - 1] < 0) != (samples[i] < 0);
  const double seconds = samples.size() / 8000.0;
  // With 4000 samples that is about 440 crossings in 0.5 s. The margin of 30 allows for a crossing
  // lost or gained at the ends.
  EXPECT_NEAR(crossings / seconds, 880, 30);
}

TEST_F(CaptureTest, CameraAndMicrophoneTogetherBothDeliver) {
  RecordingCapture capture;
  capture.m_strVideoDevice = "Test Camera";
  capture.m_strAudioDevice = "Test Microphone";
  ASSERT_EQ(capture.StartPreview(), 1);
  EXPECT_TRUE(capture.WaitFor(capture.m_pictures, 5));
  const auto end = Clock::now() + std::chrono::seconds(10);
  // Sound gets its own 10 s, counted from after the wait for pictures.
  while (capture.Blocks() < 10 && Clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GE(capture.Blocks(), 10);
}

TEST_F(CaptureTest, WithoutAnyCameraStartFailsAndLeavesNoGraph) {
  unsetenv("SUITE_MEDIA_TEST_DEVICES");
  RecordingCapture capture;
  // A real camera could let Start succeed, so the failure can only be tested on a machine without
  // one.
  if (capture.m_arrVideoDevices.GetSize() > 0)
    GTEST_SKIP() << "this machine has a camera: " << (const char*)capture.m_arrVideoDevices[0];
  capture.m_bUseAudio = 0;
  EXPECT_EQ(capture.Start(0), 0);
  EXPECT_FALSE(capture.HasGraph());
}

TEST_F(CaptureTest, RealCameraGivesPicturesOfTheCapturesSize) {
  unsetenv("SUITE_MEDIA_TEST_DEVICES");
  RecordingCapture capture;
  if (capture.m_arrVideoDevices.GetSize() == 0)
    GTEST_SKIP() << "no V4L2 video capture device (/dev/video*) on this machine";
  capture.m_strVideoDevice = capture.m_arrVideoDevices[0];
  capture.m_bUseAudio = 0;
  ASSERT_EQ(capture.StartPreview(), 1);
  ASSERT_TRUE(capture.WaitFor(capture.m_pictures, 3));
  // The graph is still running, so the lock keeps the capture thread from replacing the picture
  // during the checks. Declared after `capture`, it is released before the capture is destroyed.
  std::lock_guard<std::mutex> g(capture.m_lock);
  EXPECT_EQ(capture.m_header.biWidth, 176);
  EXPECT_EQ(capture.m_header.biHeight, 144);
  EXPECT_EQ(capture.m_lastPicture.size(), 176u * 3 * 144);
}

}  // namespace
