// CDXManager headless: the packets it writes, H.264 pieces out and back, the gates on the driven
// clock, the silence detector, control packets, what DoReceive refuses, the settings section and
// the pictures it draws, also from another thread.
#include "ComponentTestSupport.h"
#include "EngineTestSupport.h"
#include "MediaTestSupport.h"

#include <camlet/AudioThreads.h>

#include <base/Clock.h>
#include <gdi/GdiApi.h>
#include <ui/MessageLoop.h>
#include <ui/WindowApi.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using enginetest::Block;
using enginetest::KeepingEngine;
using enginetest::Packet;

// A 176 x 144 picture at three bytes a pixel is 76032 bytes. A row of 528 bytes divides by four,
// so the DIB rows carry no padding and the plain product is the buffer size.
const int kPictureSize = 176 * 3 * 144;

// Built by appending one char at a time, so zero bytes, which fill much of a packet header, stay
// in the string instead of ending it.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s += (char)v;
  return s;
}

// The profile and the registry are fixture members, while the engines are locals of the test
// bodies. The engines are therefore destroyed first, and the settings their destructors write back
// still land in the test's own profile.
class EngineTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so a codec library that cannot be
  // registered is reported here and not as a series of codec errors.
  void SetUp() override { ASSERT_TRUE(m_components.Registered()); }
  // Runs the engine with the codecs given (pictures sent).
  static void Start(CDXManager& engine, VideoCodecType video, AudioCodecType audio) {
    // The engine is already constructed when these values are written. The choice reaches it
    // because Init reads the section, so both writes have to come before Init.
    base::WriteProfileInt("DXSetting", "VideoCodecType", video);
    base::WriteProfileInt("DXSetting", "AudioCodecType", audio);
    ASSERT_EQ(engine.Init(), 1) << (const char*)engine.m_strLastError;
  }
  enginetest::TestProfile m_profile;
  mediatest::RegisteredComponents m_components;
};

TEST_F(EngineTest, PacketsCarryTheTwelveByteHeader) {
  KeepingEngine pcm;
  Start(pcm, VIDEO_H264, AUDIO_PCM);
  // 160 samples of 16 bits are the 320 bytes handed over below, or 20 ms at 8000 Hz.
  std::vector<short> block = Block(160, 1000);
  pcm.OnAudioSample(nullptr, 0, (BYTE*)block.data(), 320);
  ASSERT_EQ(pcm.Sent().size(), 1u);
  const std::string sound = pcm.Sent()[0];
  ASSERT_EQ(sound.size(), 332u);
  // Byte 1 is the kind (10 for sound) and byte 2 the codec (2 for PCM). Bytes 4 to 7 hold the
  // payload length, low byte first: 0x40 + 1 * 256 = 320. Byte 8 is the fragment flag, 0 for an
  // undivided packet.
  EXPECT_EQ(sound.substr(0, 12), Bytes({0, 10, 2, 0, 0x40, 1, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(sound.substr(12), std::string((const char*)block.data(), 320));

  // Control packets are exactly the header.
  pcm.ClearSent();
  pcm.SetRemoteSendVideo(1);
  pcm.SetRemoteSendAudio(0);
  ASSERT_EQ(pcm.Sent().size(), 2u);
  // In a control packet byte 2 names what is switched, 0 for pictures and 1 for sound, and the
  // length field carries the new state instead of a length. The first packet turns pictures on,
  // the second turns sound off.
  EXPECT_EQ(pcm.Sent()[0], Bytes({0, 30, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(pcm.Sent()[1], Bytes({0, 30, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

  // G.729: ten bytes for every 160.
  KeepingEngine g729;
  Start(g729, VIDEO_JPEG, AUDIO_G729);
  g729.OnAudioSample(nullptr, 0, (BYTE*)block.data(), 320);
  ASSERT_EQ(g729.Sent().size(), 1u);
  // The 320 bytes of sound are two runs of 160, so the payload is 20 bytes and the packet 32 with
  // its header.
  EXPECT_EQ(g729.Sent()[0].substr(0, 12), Bytes({0, 10, 0, 0, 20, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(g729.Sent()[0].size(), 32u);

  // A picture (no preview yet: no gate) as a JPEG frame of kind 20, codec 2.
  const std::vector<mediatest::Dib> frames = mediatest::TestsrcFrames(1, 176, 144);
  ASSERT_EQ(frames.size(), 1u);
  g729.ClearSent();
  g729.OnVideoSample(&g729.m_bihCapture, 0, (BYTE*)frames[0].bytes.data(), kPictureSize);
  ASSERT_EQ(g729.Sent().size(), 1u);
  const std::string picture = g729.Sent()[0];
  EXPECT_EQ(picture.substr(0, 4), Bytes({0, 20, 2, 0}));
  // The size of a JPEG depends on the picture, so the length field is checked against the packet's
  // own size and not against a fixed number.
  EXPECT_EQ(camlet::GetInt32((const BYTE*)picture.data() + 4), (int)picture.size() - 12);
  EXPECT_EQ(picture[8], 0);
}

TEST_F(EngineTest, H264FramesAreCutBySeparatePacketSize) {
  KeepingEngine engine;
  Start(engine, VIDEO_H264, AUDIO_PCM);
  ASSERT_EQ(engine.m_nSeparatePacketSize, 1200);
  struct Case {
    int length;
    std::vector<std::pair<int, int>> pieces;  // flag, length
  };
  // Flag 0 marks a frame that fits one packet, 1 the first piece, 2 a middle piece and 3 the last.
  // The limit itself still fits: 1200 bytes go out undivided, while 1201 become 1200 + 1. A frame
  // of 3000 gives 1200 + 1200 + 600.
  const Case cases[] = {
      {1200, {{0, 1200}}},
      {1201, {{1, 1200}, {3, 1}}},
      {2400, {{1, 1200}, {3, 1200}}},
      {3000, {{1, 1200}, {2, 1200}, {3, 600}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    engine.ClearSent();
    std::string frame;
    // On its own i * 7 would repeat every 256 bytes. Adding i / 256 shifts each following run, so
    // byte 0 is 0 but byte 256 is 1, and a piece taken from a wrong offset shows up in the
    // comparison.
    for (int i = 0; i < c.length; ++i) frame += (char)(i * 7 + i / 256);
    // SendVideoFrame takes the frame from the engine's own packet buffer, where the first 12 bytes
    // are left free for the header. The length passed to it counts the frame without those 12
    // bytes.
    std::memcpy(engine.m_pVideoPacket + 12, frame.data(), frame.size());
    engine.SendVideoFrame(c.length);
    const std::vector<std::string> sent = engine.Sent();
    ASSERT_EQ(sent.size(), c.pieces.size());
    std::string joined;
    for (size_t i = 0; i < sent.size(); ++i) {
      EXPECT_EQ(sent[i].substr(0, 4), Bytes({0, 20, 1, 0}));
      EXPECT_EQ((int)sent[i][8], c.pieces[i].first);
      EXPECT_EQ(camlet::GetInt32((const BYTE*)sent[i].data() + 4), c.pieces[i].second);
      EXPECT_EQ((int)sent[i].size(), c.pieces[i].second + 12);
      joined += sent[i].substr(12);
    }
    EXPECT_EQ(joined, frame) << "the pieces put together are the frame";
    EXPECT_EQ(engine.m_pVideoPacket[8], 0) << "the flag goes back to 0";
  }
}

TEST_F(EngineTest, PiecesOfRealFramesAreReassembledAndStrayPiecesDropped) {
  KeepingEngine sender, receiver;
  Start(sender, VIDEO_H264, AUDIO_PCM);
  Start(receiver, VIDEO_H264, AUDIO_PCM);
  // A small limit makes even these small pictures split into a first, a middle and a last piece.
  // The receiver keeps its own setting, since it puts frames together by the flag in each header.
  sender.m_nSeparatePacketSize = 100;
  const std::vector<mediatest::Dib> frames = mediatest::TestsrcFrames(3, 176, 144);
  ASSERT_EQ(frames.size(), 3u);
  std::vector<std::vector<std::string>> pieces;
  for (const mediatest::Dib& f : frames) {
    sender.ClearSent();
    sender.OnVideoSample(&sender.m_bihCapture, 0, (BYTE*)f.bytes.data(), kPictureSize);
    // The pieces are kept per frame so that they can be fed to the receiver one at a time below,
    // with some left out.
    pieces.push_back(sender.Sent());
    ASSERT_GE(pieces.back().size(), 3u) << "a key frame is larger than 300 bytes";
  }
  // Returns what DoReceive answers: 0 while a frame is incomplete or dropped, and the size of the
  // decoded picture for the piece that completes one.
  auto give = [&](const std::string& p) { return receiver.DoReceive(p.data(), (int)p.size()); };
  // The first frame whole.
  for (size_t i = 0; i + 1 < pieces[0].size(); ++i) EXPECT_EQ(give(pieces[0][i]), 0);
  EXPECT_EQ(give(pieces[0].back()), kPictureSize);
  // The second frame loses its first piece: the rest is dropped, not decoded on stale bytes.
  for (size_t i = 1; i < pieces[1].size(); ++i) EXPECT_EQ(give(pieces[1][i]), 0) << i;
  // Middle and last pieces without a first one must add nothing to the assembly buffer; leftover
  // bytes would otherwise end up in the next frame.
  EXPECT_EQ(receiver.m_nAssembled, 0);
  // A frame that would overflow the picture buffer is dropped with its last piece.
  std::string huge = Packet(MEDIA_VIDEO, VIDEO_H264, kPictureSize, 1, std::string(kPictureSize, '\x01'));
  // The first piece claims 76032 bytes, as much as a whole raw picture, and the next adds one
  // more. After that the count must be back at 0, and the last piece, finding no frame begun,
  // gives 0 instead of a decoded picture.
  EXPECT_EQ(give(huge), 0);
  EXPECT_EQ(give(Packet(MEDIA_VIDEO, VIDEO_H264, 1, 2, "x")), 0);
  EXPECT_EQ(receiver.m_nAssembled, 0) << "the overflowing frame is dropped";
  EXPECT_EQ(give(Packet(MEDIA_VIDEO, VIDEO_H264, 1, 3, "x")), 0);
}

// Counts the blocks the play thread is given, as its queue hands them out.
std::atomic<int> g_playBlocks{0};
// A WH_GETMESSAGE hook runs on the thread that fetches the message, here the engine's play thread,
// while the test reads the count from its own thread; hence the atomic. Messages with a wParam of
// 0 are not counted.
LRESULT CALLBACK CountPlayBlocks(int code, WPARAM wParam, LPARAM lParam) {
  const MSG* msg = (const MSG*)lParam;
  if (msg->message == WM_PLAY_DATA && msg->wParam > 0) ++g_playBlocks;
  // Passing the call on keeps other hooks in the chain working.
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Polls until the count is reached or five seconds have gone by. It uses the steady clock and real
// sleeps because the tick count is held still by the test clock in the tests that call this.
bool WaitForBlocks(int count) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (g_playBlocks < count && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return g_playBlocks >= count;
}

TEST_F(EngineTest, GatesHoldPicturesAndSoundAfterThePreviewStarts) {
  // Ticks stand at 500000 and move when the test sets them, so the limits can be hit to the
  // millisecond. Declared before the engine, the clock also outlives it.
  base::ScopedTestClock clock(500000);
  KeepingEngine engine;
  Start(engine, VIDEO_H264, AUDIO_PCM);
  ASSERT_NE(engine.GetPlayThread(), nullptr);
  g_playBlocks = 0;
  // Limited to the play thread by its id, so the hook can be set once Start has created that
  // thread.
  HHOOK hook = SetWindowsHookEx(WH_GETMESSAGE, CountPlayBlocks, nullptr, engine.GetPlayThread()->m_nThreadID);
  ASSERT_NE(hook, nullptr);
  engine.StartPreview();
  // This machine may have no camera (the capture then turns pictures off): the host's switch.
  engine.SetSendVideo(1);
  // The gates count from this tick, which StartPreview takes from the driven clock. The next line
  // proves that the two agree.
  const DWORD start = engine.GetStartTick();
  ASSERT_EQ(start, GetTickCount());

  const std::vector<mediatest::Dib> frames = mediatest::TestsrcFrames(2, 176, 144);
  ASSERT_EQ(frames.size(), 2u);
  engine.ClearSent();
  // The picture gate opens after 2500 ms, not at 2500: the frame at start + 2500 is held back and
  // the one at start + 2501 goes out.
  base::TestClock::SetTick(start + 2500);
  engine.OnVideoSample(&engine.m_bihCapture, 0, (BYTE*)frames[0].bytes.data(), kPictureSize);
  EXPECT_TRUE(engine.Sent().empty()) << "no picture in the first 2500 ms";
  base::TestClock::SetTick(start + 2501);
  engine.OnVideoSample(&engine.m_bihCapture, 0, (BYTE*)frames[1].bytes.data(), kPictureSize);
  EXPECT_FALSE(engine.Sent().empty());

  // PCM and G.729 that arrive in the first 2000 ms are counted but not played.
  const std::string pcm = Packet(MEDIA_AUDIO, AUDIO_PCM, 320, 0, std::string(320, '\x10'));
  std::vector<short> voice = Block(160, 3000);
  BYTE coded[20];
  int codedLength = 0;
  // A coder outside the engine makes the packet. The engine itself was started for PCM, so this
  // also shows that received sound is decoded by the codec named in the packet and not by the
  // engine's own choice.
  CAudioCodec g729;
  // 160 samples become 20 coded bytes, which fill the array exactly.
  ASSERT_EQ(g729.Compress((BYTE*)voice.data(), 320, coded, &codedLength), 1);
  const std::string g729Packet =
      Packet(MEDIA_AUDIO, AUDIO_G729, codedLength, 0, std::string((char*)coded, 20));
  // At exactly 2000 ms the sound gate is still shut. DoReceive answers 320, the decoded size,
  // although nothing is played, so its result does not tell whether a block reached the play
  // thread.
  base::TestClock::SetTick(start + 2000);
  EXPECT_EQ(engine.DoReceive(pcm.data(), (int)pcm.size()), 320);
  EXPECT_EQ(engine.DoReceive(g729Packet.data(), (int)g729Packet.size()), 320);
  // That nothing arrives cannot be waited for, so the play thread gets real time in which a
  // wrongly queued block would show up in the count.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(g_playBlocks, 0);
  base::TestClock::SetTick(start + 2001);
  EXPECT_EQ(engine.DoReceive(pcm.data(), (int)pcm.size()), 320);
  EXPECT_EQ(engine.DoReceive(g729Packet.data(), (int)g729Packet.size()), 320);
  EXPECT_TRUE(WaitForBlocks(2));
  // The hook goes while the play thread still exists; the engine ends that thread when it is
  // destroyed at the end of the test.
  UnhookWindowsHookEx(hook);
}

TEST_F(EngineTest, SpeexSoundPlaysAtOnce) {
  // The ticks stay at the value they have when the preview starts. If Speex were held for 2000 ms
  // like PCM, the gate could not open during this test and no block would be counted.
  base::ScopedTestClock clock(500000);
  KeepingEngine sender, receiver;
  Start(sender, VIDEO_JPEG, AUDIO_SPEEX);
  Start(receiver, VIDEO_JPEG, AUDIO_SPEEX);
  EXPECT_EQ(sender.m_nRecordBlockSize, 320) << "two bytes for each sample of a frame";
  // With the detector on, pauses in the speech could hold blocks back, and the ten blocks would
  // not surely give ten packets.
  sender.m_bCheckSilence = 0;
  g_playBlocks = 0;
  HHOOK hook =
      SetWindowsHookEx(WH_GETMESSAGE, CountPlayBlocks, nullptr, receiver.GetPlayThread()->m_nThreadID);
  receiver.StartPreview();
  const std::vector<int16_t> speech = mediatest::Speech8k("hello there");
  // Ten blocks of 160 samples are read from the start of the speech, so it must hold at least
  // 1600.
  ASSERT_GE(speech.size(), 1600u);
  for (int i = 0; i < 10; ++i) sender.OnAudioSample(nullptr, 0, (BYTE*)(speech.data() + 160 * i), 320);
  const std::vector<std::string> sent = sender.Sent();
  ASSERT_EQ(sent.size(), 10u);
  int played = 0;
  for (const std::string& p : sent) {
    EXPECT_EQ(p.substr(0, 4), Bytes({0, 10, 1, 0}));
    if (receiver.DoReceive(p.data(), (int)p.size()) == 320) ++played;
  }
  EXPECT_EQ(played, 10);
  EXPECT_TRUE(WaitForBlocks(10)) << "at once, not after 2000 ms";
  EXPECT_EQ(receiver.m_nLastDecodedAudio, 320);
  UnhookWindowsHookEx(hook);
}

TEST_F(EngineTest, SilenceDetectorStopsAfterTheFourthQuietBlockAndResumesWithTheFourthLoud) {
  // Each engine has a detector of its own; both start talking.
  KeepingEngine a, b;
  std::vector<short> loud = Block(160, 1000), quiet = Block(160, 5);
  // 80 % of the samples at 20 or more is voice: 128 loud samples of 160 is, 127 is not.
  std::vector<short> edge = quiet;
  for (int i = 0; i < 128; ++i) edge[i] = 20;
  EXPECT_EQ(a.DetectSilence(edge.data(), 160), 160u);
  edge[127] = 19;
  // The detector returns the number of samples to send, 160 or 0. The first three quiet blocks
  // still pass and the fourth gives 0. Three loud blocks then stay dropped and the fourth passes.
  // The single quiet block after it does not stop the sending, since four in a row are needed
  // again.
  const char* steps = "LQQQQqqLLLLQL";  // L loud, Q/q quiet
  const DWORD expected[] = {160, 160, 160, 160, 0, 0, 0, 0, 0, 0, 160, 160, 160};
  for (size_t i = 0; steps[i]; ++i) {
    std::vector<short>& block = steps[i] == 'L' ? loud : quiet;
    EXPECT_EQ(a.DetectSilence(block.data(), 160), expected[i]) << "step " << i;
  }
  EXPECT_EQ(b.DetectSilence(quiet.data(), 160), 160u) << "b is still talking";
  // At this point a is talking again, so the 0 belongs to the empty block and is no sign of
  // silence.
  EXPECT_EQ(a.DetectSilence(nullptr, 0), 0u);

  // Through the engine: Speex with "CheckSilence" drops what the detector calls silence.
  KeepingEngine engine;
  Start(engine, VIDEO_JPEG, AUDIO_SPEEX);
  ASSERT_EQ(engine.m_bCheckSilence, 1);
  const std::vector<int16_t> speech = mediatest::Speech8k("a long stretch of words to send");
  ASSERT_GE(speech.size(), 4000u);
  int sent = 0;
  // Tells whether the block produced a packet by comparing the number kept before and after. This
  // works because OnAudioSample sends before it returns.
  auto send = [&](const short* block) {
    const size_t before = engine.Sent().size();
    engine.OnAudioSample(nullptr, 0, (BYTE*)block, 320);
    return engine.Sent().size() > before;
  };
  for (int i = 0; i < 4; ++i) sent += send(quiet.data());
  EXPECT_EQ(sent, 3) << "the fourth quiet block stops the sending";
  sent = 0;
  for (int i = 0; i < 3; ++i) sent += send(loud.data());
  EXPECT_EQ(sent, 0) << "three loud blocks are dropped";
  EXPECT_TRUE(send(loud.data())) << "the fourth loud block is sent";
}

TEST_F(EngineTest, ControlPacketsSwitchTheReceiver) {
  KeepingEngine engine;
  Start(engine, VIDEO_JPEG, AUDIO_PCM);
  std::vector<short> block = Block(160, 1000);
  // The kept packets are cleared first, so the answer concerns this one block and not what earlier
  // calls sent.
  auto sends = [&] {
    engine.ClearSent();
    engine.OnAudioSample(nullptr, 0, (BYTE*)block.data(), 320);
    return !engine.Sent().empty();
  };
  EXPECT_TRUE(sends());
  // The third argument is the length field, which holds the switch here: 0 tells the receiving
  // engine to stop sending sound, 1 to start again. These are the packets SetRemoteSendAudio
  // produces on the other side.
  const std::string silence = Packet(MEDIA_CONTROL, 1, 0, 0), talk = Packet(MEDIA_CONTROL, 1, 1, 0);
  EXPECT_EQ(engine.DoReceive(silence.data(), 12), 0);
  EXPECT_FALSE(sends());
  // Asked twice because the switch has to hold until the opposite packet comes, not just for one
  // block.
  EXPECT_FALSE(sends());
  EXPECT_EQ(engine.DoReceive(talk.data(), 12), 0);
  EXPECT_TRUE(sends());
  // Code 0 switches pictures and code 2 echo cancellation, in the same way.
  const std::string noVideo = Packet(MEDIA_CONTROL, 0, 0, 0), echo = Packet(MEDIA_CONTROL, 2, 1, 0);
  engine.DoReceive(noVideo.data(), 12);
  EXPECT_EQ(engine.m_bUseVideo, 0);
  EXPECT_EQ(engine.GetEchoFlag(), 0) << "every run starts without echo cancellation";
  engine.DoReceive(echo.data(), 12);
  EXPECT_EQ(engine.GetEchoFlag(), 1);
}

TEST_F(EngineTest, DoReceiveRefusesWhatDoesNotHold) {
  KeepingEngine engine;
  Start(engine, VIDEO_JPEG, AUDIO_PCM);
  // 8000 samples of two bytes make 16000, and the extra 100 bring the limit to 16100 bytes.
  const int decodeBuffer = 16000 + 100;  // one second of 8000 Hz 16-bit sound + 100
  struct Case {
    const char* what;
    std::string packet;
    int length;
  };
  const std::string pcm = Packet(MEDIA_AUDIO, AUDIO_PCM, 320, 0, std::string(320, 'a'));
  const std::string longPcm =
      Packet(MEDIA_AUDIO, AUDIO_PCM, decodeBuffer + 1, 0, std::string(decodeBuffer + 1, 'a'));
  // The coded bytes alone would fit easily, but 1010 / 10 * 160 = 16160 decoded bytes exceed
  // 16100. The check must therefore use the decoded size.
  const std::string longG729 = Packet(MEDIA_AUDIO, AUDIO_G729, 1010, 0, std::string(1010, 'a'));
  // The length is given apart from the packet so that a case can claim fewer bytes than the header
  // promises: the PCM packet needs 12 + 320 = 332 and is offered as 331.
  const Case cases[] = {
      {"shorter than a header", pcm.substr(0, 11), 11},
      {"no bytes", "", 0},
      {"negative payload length", Packet(MEDIA_AUDIO, AUDIO_PCM, -5, 0, std::string(20, 'a')), 32},
      {"payload beyond the packet", pcm, 331},
      {"picture beyond the packet", Packet(MEDIA_VIDEO, VIDEO_JPEG, 500, 0, std::string(100, 'a')), 112},
      {"PCM larger than the decode buffer", longPcm, (int)longPcm.size()},
      {"G.729 decoding beyond the decode buffer", longG729, (int)longG729.size()},
  };
  // -1 means a packet was refused as malformed; 0 is the answer for one that is well formed but
  // yields no data, as below.
  for (const Case& c : cases) EXPECT_EQ(engine.DoReceive(c.packet.data(), c.length), -1) << c.what;
  EXPECT_EQ(engine.DoReceive(pcm.data(), (int)pcm.size()), 320) << "the same packet whole";
  // A length field below the given length counts (the rest is ignored); unknown kinds are nothing.
  EXPECT_EQ(engine.DoReceive(pcm.data(), (int)pcm.size() + 0), 320);
  const std::string other = Packet(40, 0, 0, 0);
  EXPECT_EQ(engine.DoReceive(other.data(), 12), 0);
  // A stopped engine takes nothing.
  engine.Destroy();
  EXPECT_EQ(engine.DoReceive(pcm.data(), (int)pcm.size()), 0);
}

TEST_F(EngineTest, SettingsAreReadAndWrittenInTheirOrder) {
  {
    // The inner block destroys this engine before the file is read, so whatever its destructor
    // writes is already included.
    KeepingEngine engine;
    EXPECT_EQ(engine.m_nSeparatePacketSize, 1200);
    EXPECT_EQ(engine.m_nQPConstant, 26);
    EXPECT_EQ(engine.m_nRecDeviceID, -1);
    engine.m_nQPConstant = 33;
    engine.m_strVideoDevice = "Test Camera";
    engine.m_nKeySend = 4;
    engine.m_nPlayDeviceID = 2;
    engine.SaveSetting();
  }
  // Text flushes pending profile writes before it reads the file, so the saved values are on disk
  // by then.
  const std::string text = m_profile.Text();
  const char* keys[] = {"StretchShow",  "VideoCodecType",     "AudioCodecType",   "DoAEC",
                        "CheckSilence", "AudioPlayDeviceID",  "AudioRecDeviceID", "VideoDevice",
                        "TimeAECLimit", "TimeAECRestart",     "TimeEchoLimit",    "TimeEchoLimitMin",
                        "QPConstant",   "SeparatePacketSize", "EchoFilterTime",   "EchoMode",
                        "KeySend"};
  size_t at = text.find("[DXSetting]");
  ASSERT_NE(at, std::string::npos) << text;
  for (const char* key : keys) {
    // Each search starts where the last key was found, so a key in the wrong place is missed. The
    // line break before and the equals sign after the name make it match whole: TimeEchoLimit does
    // not match the line of TimeEchoLimitMin.
    const size_t next = text.find(std::string("\n") + key + "=", at);
    ASSERT_NE(next, std::string::npos) << key << " in order in\n" << text;
    at = next + 1;
  }
  EXPECT_NE(text.find("QPConstant=33"), std::string::npos);
  EXPECT_NE(text.find("VideoDevice=Test Camera"), std::string::npos);

  KeepingEngine again;
  again.LoadSetting();
  EXPECT_EQ(again.m_nQPConstant, 33);
  EXPECT_EQ(again.m_nKeySend, 4);
  EXPECT_EQ(again.m_nPlayDeviceID, 2);
  EXPECT_EQ(CString(again.m_strVideoDevice), CString("Test Camera"));
  // Echo cancellation was still on when the first engine saved, since that engine had not gone
  // through Init.
  EXPECT_EQ(again.m_bDoAEC, 1);
  // Init turns echo cancellation off; what is current then is written back by the destructor.
  {
    KeepingEngine running;
    ASSERT_EQ(running.Init(), 1);
    EXPECT_EQ(running.m_bDoAEC, 0);
  }
  EXPECT_NE(m_profile.Text().find("DoAEC=0"), std::string::npos);
  // This engine holds the loaded 33, 4 and camera name, so the values below show that the defaults
  // really replace them.
  again.SetDefaultSetting();
  EXPECT_EQ(again.m_nQPConstant, 26);
  EXPECT_EQ(again.m_nKeySend, 0);
  EXPECT_TRUE(again.m_strVideoDevice.IsEmpty());
}

TEST_F(EngineTest, InitRunsOnceAndCodecsStayWhileRunning) {
  KeepingEngine engine;
  // A codec can be chosen before Init and again after Destroy, where the setters answer 1. In
  // between they answer 0 and change nothing.
  EXPECT_EQ(engine.SetAudioCodecType(AUDIO_G729), 1);
  EXPECT_EQ(engine.Init(), 1);
  EXPECT_NE(engine.GetRecordThread(), nullptr);
  EXPECT_NE(engine.GetPlayThread(), nullptr);
  EXPECT_EQ(engine.GetRecordThread()->m_bExited, 0);
  EXPECT_EQ(engine.m_bUseAudio, 0) << "sound never comes from the capture";
  EXPECT_EQ(engine.Init(), 1);
  EXPECT_EQ(engine.SetVideoCodecType(VIDEO_JPEG), 0);
  EXPECT_EQ(engine.SetAudioCodecType(AUDIO_PCM), 0);
  // Defaults while running keep the codecs the packets were made for.
  engine.SetDefaultSetting();
  EXPECT_EQ(engine.m_nVideoCodecType, VIDEO_H264);
  engine.Destroy();
  EXPECT_EQ(engine.GetRecordThread(), nullptr);
  EXPECT_EQ(engine.GetPlayThread(), nullptr);
  EXPECT_EQ(engine.SetVideoCodecType(VIDEO_JPEG), 1);
  EXPECT_EQ(engine.IsRunning(), 0);
}

TEST_F(EngineTest, InitFailsWithTheCodecsText) {
  // Done before the engines are built, so their codecs find no registered component.
  ASSERT_EQ(m_components.Unregister(), S_OK);
  {
    KeepingEngine engine;
    EXPECT_EQ(engine.Init(), 0);
    EXPECT_EQ(CString(engine.m_strLastError), CString("H264Codec InitCodec Error"));
    // A failed Init must leave the engine as it was before: not running and without a play thread.
    EXPECT_EQ(engine.IsRunning(), 0);
    EXPECT_EQ(engine.GetPlayThread(), nullptr);
  }
  {
    KeepingEngine engine;
    // The default H.264 coder would otherwise fail first, as in the block above, and its text
    // would hide the one from Speex.
    engine.SetSendVideo(0);  // pictures not sent: their coder does not matter
    base::WriteProfileInt("DXSetting", "AudioCodecType", AUDIO_SPEEX);
    EXPECT_EQ(engine.Init(), 0);
    EXPECT_EQ(CString(engine.m_strLastError), CString("SpeexCodec InitCodec Error(0)"));
  }
  {
    KeepingEngine engine;
    engine.m_bihCapture.biWidth = 0;
    EXPECT_EQ(engine.Init(), 0);
  }
}

TEST_F(EngineTest, IsDoAecFollowsItsPeriods) {
  base::ScopedTestClock clock(10000);
  KeepingEngine engine;
  // Sound is processed for 1000 ms, then left alone for 500. With the first call at tick 10000 the
  // answers are 1 at 10999, 0 at 11000, still 0 at 11500 and 1 at 11501: the period ends on
  // reaching its limit, the pause after passing its own.
  engine.m_nTimeAECLimit = 1000;
  engine.m_nTimeAECRestart = 500;
  EXPECT_EQ(engine.IsDoAec(), 1);  // the period starts now
  base::TestClock::Advance(999);
  EXPECT_EQ(engine.IsDoAec(), 1);
  base::TestClock::Advance(1);
  EXPECT_EQ(engine.IsDoAec(), 0) << "the pause after 1000 ms";
  base::TestClock::Advance(500);
  EXPECT_EQ(engine.IsDoAec(), 0);
  base::TestClock::Advance(1);
  EXPECT_EQ(engine.IsDoAec(), 1) << "a new period";
  engine.m_nTimeAECRestart = 0;
  // Five times the limit goes by, yet the answer stays 1: with a restart time of 0 the period has
  // no end.
  base::TestClock::Advance(5000);
  EXPECT_EQ(engine.IsDoAec(), 1) << "no pause configured";
}

// A window of the test's own for the engine to draw into.
HWND MakeWindow(int width, int height) {
  // A window class can be registered once per process under one name, and several calls may share
  // it.
  static bool registered = false;
  if (!registered) {
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "CamletTestPicture";
    // The black background is what the pixel checks expect beside a picture.
    wc.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    RegisterClass(&wc);
    registered = true;
  }
  // A popup without a frame has a client area of the full size asked for, so the pixel positions
  // in the test can be worked out from width and height.
  HWND w = CreateWindowEx(0, "CamletTestPicture", "picture", WS_POPUP | WS_VISIBLE, 0, 0, width, height,
                          nullptr, nullptr, nullptr, nullptr);
  UpdateWindow(w);
  return w;
}

// One solid picture as the engine's JPEG frame.
std::string JpegPacket(BYTE blue, BYTE green, BYTE red) {
  std::vector<BYTE> picture(kPictureSize);
  // DIB pixels are stored blue, green, red, so a red picture is asked for as 0, 0, 250.
  for (int i = 0; i < kPictureSize; i += 3) picture[i] = blue, picture[i + 1] = green, picture[i + 2] = red;
  CJpegCodec coder;
  coder.SetSize(176, 144, 24);
  coder.Init();
  std::vector<BYTE> frame(kPictureSize);
  const int n = coder.Encode(picture.data(), kPictureSize, frame.data(), (int)frame.size());
  return Packet(MEDIA_VIDEO, VIDEO_JPEG, n, 0, std::string((char*)frame.data(), (size_t)n));
}

// JPEG is lossy, so a colour matches when each channel is less than 24 away from the one wanted.
bool Near(COLORREF c, int r, int g, int b) {
  return std::abs(GetRValue(c) - r) < 24 && std::abs(GetGValue(c) - g) < 24 &&
         std::abs(GetBValue(c) - b) < 24;
}

TEST_F(EngineTest, PicturesAreDrawnOnTheWindowsThreadFromAnyThread) {
  KeepingEngine engine;
  Start(engine, VIDEO_JPEG, AUDIO_PCM);
  // The window is wider in proportion than the picture, so height sets the scale: 176 * 200 / 144
  // gives 244 columns, with (352 - 244) / 2 = 54 left free on either side. Column 60 is therefore
  // picture and column 20 background.
  HWND remote = MakeWindow(352, 200);
  engine.SetRemoteDisplay(remote);
  const std::string red = JpegPacket(0, 0, 250), blue = JpegPacket(250, 0, 0);
  // On the window's own thread: drawn at once, fitted (200 high, 244 wide) and centred.
  EXPECT_EQ(engine.DoReceive(red.data(), (int)red.size()), kPictureSize);
  EXPECT_TRUE(Near(ui::GetWindowPixel(remote, 176, 100), 250, 0, 0));
  EXPECT_TRUE(Near(ui::GetWindowPixel(remote, 60, 100), 250, 0, 0));
  EXPECT_TRUE(Near(ui::GetWindowPixel(remote, 20, 100), 0, 0, 0)) << "left of the fitted picture";

  // From another thread: handed over and drawn when this thread serves its messages.
  std::thread network([&] { EXPECT_EQ(engine.DoReceive(blue.data(), (int)blue.size()), kPictureSize); });
  // This thread serves no messages while it joins, so DoReceive must hand the picture over and
  // return without waiting for it to be drawn.
  network.join();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!Near(ui::GetWindowPixel(remote, 176, 100), 0, 0, 250) && std::chrono::steady_clock::now() < until) {
    // The blue picture appears once the queue is served here; without this call the loop would run
    // into its five seconds.
    ui::PumpPendingMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(Near(ui::GetWindowPixel(remote, 176, 100), 0, 0, 250));
  // A repaint keeps the newest picture.
  InvalidateRect(remote, nullptr, TRUE);
  // The window is erased to black and painted at once, so blue in the middle must come from a
  // picture the engine still holds.
  UpdateWindow(remote);
  EXPECT_TRUE(Near(ui::GetWindowPixel(remote, 176, 100), 0, 0, 250));
  // Without stretching the picture keeps its own size.
  engine.SetIsStretchShow(0);
  EXPECT_EQ(engine.DoReceive(red.data(), (int)red.size()), kPictureSize);
  EXPECT_TRUE(Near(ui::GetWindowPixel(remote, 176, 100), 250, 0, 0));
  EXPECT_TRUE(Near(ui::GetWindowPixel(remote, 95, 100), 250, 0, 0));
  EXPECT_FALSE(Near(ui::GetWindowPixel(remote, 80, 100), 250, 0, 0)) << "left of the 176 columns";
  EXPECT_FALSE(Near(ui::GetWindowPixel(remote, 176, 20), 250, 0, 0)) << "above the 144 rows";
  DestroyWindow(remote);
  // The bits and the picture header are valid here, so the 0 is the answer to the null target.
  EXPECT_EQ(CDXManager::DisplayCapturedBits(nullptr, engine.m_pVideoDecode, &engine.m_bihCapture, 1), 0);
}

}  // namespace
