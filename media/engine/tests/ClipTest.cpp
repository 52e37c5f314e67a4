// CAudioRecord's clips and CWaveFile: clip files written and read back (short, damaged and missing
// ones too), the clip's sound as a WAVE file that sox reads, WAVE files that sox wrote read by
// CWaveFile, and the layout of a WAVE file with no sound.
#include "ComponentTestSupport.h"
#include "EngineTestSupport.h"
#include "MediaTestSupport.h"

#include <camlet/AudioRecord.h>
#include <camlet/AudioThreads.h>
#include <camlet/WaveFile.h>

#include <base/Error.h>
#include <ui/WindowApi.h>

#include <testing/Command.h>
#include <testing/Files.h>
#include <testing/TempFolder.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using enginetest::Block;
using enginetest::Packet;

class ClipTest : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so no test runs without its components.
  void SetUp() override { ASSERT_TRUE(m_components.Registered()); }
  // A running clip engine with the sound codec given, pictures as JPEG.
  static void Start(CAudioRecord& clip, AudioCodecType audio) {
    // The codecs are chosen through the profile, so both values are written before Init starts the
    // engine.
    base::WriteProfileInt("DXSetting", "VideoCodecType", VIDEO_JPEG);
    base::WriteProfileInt("DXSetting", "AudioCodecType", audio);
    // ASSERT_EQ leaves only this helper; the calling test goes on after a failed start.
    ASSERT_EQ(clip.Init(), 1);
  }
  // Records n blocks of a rising tone, a control packet and a picture.
  static std::string RecordSome(CAudioRecord& clip, int blocks) {
    // DoRec is a switch that returns the new state. It is turned on here and left on, so a caller
    // that wants recording to end must call it again.
    EXPECT_EQ(clip.DoRec(), 1);
    std::string sound;
    for (int b = 0; b < blocks; ++b) {
      // Each block gets a different value (500, 600, 700 and so on), so blocks that are lost or
      // swapped change the result. 160 samples of 2 bytes are the 320 bytes passed on.
      std::vector<short> block = Block(160, (short)(500 + 100 * b));
      sound += std::string((const char*)block.data(), 320);
      clip.OnAudioSample(nullptr, 0, (BYTE*)block.data(), 320);
      // Puts the control packet in the middle of the sound; with fewer than two blocks none is
      // sent.
      if (b == 1) clip.SetRemoteSendAudio(1);
    }
    std::vector<BYTE> picture(176 * 3 * 144, 0x80);
    clip.OnVideoSample(&clip.m_bihCapture, 0, picture.data(), (long)picture.size());
    // Only the sound is returned, as the bytes that a saved WAVE file should hold.
    return sound;
  }
  enginetest::TestProfile m_profile;
  mediatest::RegisteredComponents m_components;
  suitetest::TempFolder m_folder{"camlet-clip"};
};

TEST_F(ClipTest, ClipFilesRoundTripAndDamagedOnesStopLoading) {
  CAudioRecord clip;
  EXPECT_EQ(clip.DoRec(), 0) << "not running";
  Start(clip, AUDIO_PCM);
  RecordSome(clip, 5);
  EXPECT_EQ(clip.DoRec(), 0) << "recording off";
  clip.OnAudioSample(nullptr, 0, (BYTE*)Block(160, 9).data(), 320);
  // The block sent after recording was switched off is not among them.
  ASSERT_EQ(clip.GetRecordCount(), 7) << "five blocks, a control packet, a picture";

  const std::string path = m_folder / "clip.dat";
  const int written = clip.SaveData(path.c_str());
  const std::string file = suitetest::ReadFile(path);
  // SaveData's result leaves out the 4-byte length in front of each record, so the file is 7 * 4 =
  // 28 bytes longer than it says.
  EXPECT_EQ((int)file.size(), written + 7 * 4);
  // 320 bytes of sound with 12 bytes in front of them.
  EXPECT_EQ(camlet::GetInt32((const BYTE*)file.data()), 332) << "the first record's length";
  // The length is given because the literal holds zero bytes, at which a plain conversion to a
  // string would stop.
  EXPECT_EQ(file.substr(4, 4), std::string("\0\x0a\x02\0", 4));

  CAudioRecord loaded;
  // Unlike SaveData, LoadData counts the length fields too, so a whole file gives its full size.
  EXPECT_EQ(loaded.LoadData(path.c_str()), (int)file.size());
  EXPECT_EQ(loaded.GetRecordCount(), 7);
  const std::string again = m_folder / "again.dat";
  EXPECT_EQ(loaded.SaveData(again.c_str()), written);
  EXPECT_EQ(suitetest::ReadFile(again), file);

  struct Case {
    const char* what;
    std::string bytes;
    int consumed;
    int records;
  };
  // One intact record, 336 bytes with its length field. The damaged cases that begin with it must
  // keep this record and stop right behind it.
  const std::string first = file.substr(0, 4 + 332);
  // The four bytes are -2 in little-endian order. The 40 bytes behind them make sure the record is
  // refused for its sign and not for a lack of data.
  std::string negative = first + std::string("\xfe\xff\xff\xff", 4) + std::string(40, 'x');
  const Case cases[] = {
      {"three bytes", "abc", 0, 0},
      {"only a length", std::string("\x0c\0\0\0", 4), 0, 0},
      {"a record that ends early", first + file.substr(4 + 332, 4 + 100), 336, 1},
      {"a negative length", negative, 336, 1},
      {"a length beyond the file", first + std::string("\xff\xff\xff\x7f", 4) + "abcdef", 336, 1},
  };
  for (const Case& c : cases) {
    const std::string damaged = m_folder.Write("damaged.dat", c.bytes);
    // A new reader for each case, so records kept from one cannot add to the count of the next.
    CAudioRecord reader;
    EXPECT_EQ(reader.LoadData(damaged.c_str()), c.consumed) << c.what;
    EXPECT_EQ(reader.GetRecordCount(), c.records) << c.what;
  }
  CAudioRecord reader;
  // A file that cannot be opened gives -1, which sets it apart from the 0 of a file without one
  // whole record.
  EXPECT_EQ(reader.LoadData((m_folder / "missing.dat").c_str()), -1);
  EXPECT_EQ(reader.SaveData((m_folder / "no/such/folder.dat").c_str()), -1);
}

TEST_F(ClipTest, ThePcmSoundOfAClipIsAWaveFileThatSoxReads) {
  CAudioRecord clip;
  Start(clip, AUDIO_PCM);
  const std::string sound = RecordSome(clip, 6);
  // A stored packet whose length field says more than it holds is not read beyond its end.
  clip.DoRec();
  std::string lying = Packet(MEDIA_AUDIO, AUDIO_PCM, 5000, 0, std::string(20, 'z'));
  clip.SendTo(lying.data(), (int)lying.size());
  clip.DoRec();
  const std::string path = m_folder / "clip.wav";
  // Six blocks of 320 bytes make 1920.
  EXPECT_EQ(clip.Save(path.c_str()), (int)sound.size()) << "the control packet and the picture are not sound";

  std::string described;
  // Each soxi call prints one property on its own line, so the joined text is checked in the order
  // of the options.
  for (const char* what : {"-t", "-r", "-c", "-b", "-e"})
    described += suitetest::CommandOutput("soxi " + std::string(what) + " " + path);
  EXPECT_EQ(described, "wav\n8000\n1\n16\nSigned Integer PCM\n");
  // soxi counts samples, not bytes: 1920 / 2 = 960.
  EXPECT_EQ(suitetest::CommandOutput("soxi -s " + path), std::to_string(sound.size() / 2) + "\n");
  EXPECT_EQ(suitetest::CommandOutput("sox " + path + " -t raw -"), sound);

  // Our own reader gives the same.
  CWaveFile wave;
  ASSERT_EQ(wave.Open(path.c_str(), nullptr, WAVEFILE_READ), S_OK);
  EXPECT_EQ(wave.GetFormat()->nSamplesPerSec, 8000u);
  EXPECT_EQ(wave.GetSize(), (DWORD)sound.size());
  // Ten bytes more than the sound, so the read has to stop at the end of the data chunk by itself.
  std::string read(sound.size() + 10, '\0');
  DWORD n = 0;
  ASSERT_EQ(wave.Read((BYTE*)&read[0], (DWORD)read.size(), &n), S_OK);
  EXPECT_EQ(read.substr(0, n), sound);

  // Speex and G.729 clips are not saved as WAVE.
  for (AudioCodecType coded : {AUDIO_SPEEX, AUDIO_G729}) {
    CAudioRecord other;
    Start(other, coded);
    const std::string otherPath = m_folder / "coded.wav";
    EXPECT_EQ(other.Save(otherPath.c_str()), 0);
    // access gives a value other than 0 when the path does not exist, so this checks that the
    // refused save left no file behind.
    EXPECT_NE(access(otherPath.c_str(), F_OK), 0);
  }
}

TEST_F(ClipTest, WaveFilesOfSoxAreRead) {
  const std::string pcm = m_folder / "tone.wav", ulaw = m_folder / "tone-ulaw.wav";
  // Half a second at 8000 samples of 2 bytes makes the 8000 bytes expected below; the u-law file
  // has 0.25 s at 1 byte a sample, so 2000.
  ASSERT_EQ(std::system(("sox -n -r 8000 -c 1 -b 16 " + pcm + " synth 0.5 sine 440").c_str()), 0);
  ASSERT_EQ(std::system(("sox -n -r 8000 -c 1 -e u-law " + ulaw + " synth 0.25 sine 440").c_str()), 0);
  CWaveFile wave;
  ASSERT_EQ(wave.Open(pcm.c_str(), nullptr, WAVEFILE_READ), S_OK);
  // Points at the format held by `wave`, so it is good only until that object opens something else
  // or is destroyed.
  const WAVEFORMATEX* f = wave.GetFormat();
  EXPECT_EQ(f->wFormatTag, WAVE_FORMAT_PCM);
  EXPECT_EQ(f->nChannels, 1);
  EXPECT_EQ(f->wBitsPerSample, 16);
  EXPECT_EQ(f->cbSize, 0);
  EXPECT_EQ(wave.GetSize(), 8000u);
  std::string samples(9000, '\0');
  DWORD n = 0;
  ASSERT_EQ(wave.Read((BYTE*)&samples[0], 9000, &n), S_OK);
  EXPECT_EQ(samples.substr(0, n), suitetest::CommandOutput("sox " + pcm + " -t raw -"));
  // Reading on at the end is not an error: the result stays S_OK and the count is 0.
  EXPECT_EQ(wave.Read((BYTE*)&samples[0], 100, &n), S_OK);
  EXPECT_EQ(n, 0u) << "at the end";
  // Finds the data chunk again and sets the read count to 0, so the file can be read a second time
  // without opening it anew.
  ASSERT_EQ(wave.ResetFile(), S_OK);
  EXPECT_EQ(wave.Read((BYTE*)&samples[0], 100, &n), S_OK);
  EXPECT_EQ(n, 100u);

  CWaveFile law;
  ASSERT_EQ(law.Open(ulaw.c_str(), nullptr, WAVEFILE_READ), S_OK);
  EXPECT_EQ(law.GetFormat()->wFormatTag, 7) << "mu-law";
  EXPECT_EQ(law.GetSize(), 2000u);

  // What is not a WAVE file with a whole "fmt " chunk fails.
  std::string shortFmt = suitetest::ReadFile(pcm);
  // Offset 16 is the low byte of the chunk's size, behind the 12-byte RIFF header and the 4-byte
  // tag. ReadMMIO needs at least 16 bytes there.
  shortFmt[16] = 14;  // "fmt " declares 14 bytes
  const std::string cases[] = {shortFmt, "RIFF\x04\0\0\0WAVE", "not a wave file at all", ""};
  for (const std::string& bytes : cases) {
    CWaveFile bad;
    EXPECT_EQ(bad.Open(m_folder.Write("bad.wav", bytes).c_str(), nullptr, WAVEFILE_READ), E_FAIL);
    // Open drops the old format before parsing, and a parse that fails leaves none in its place.
    EXPECT_EQ(bad.GetFormat(), nullptr);
  }
  CWaveFile missing;
  EXPECT_EQ(missing.Open((m_folder / "missing.wav").c_str(), nullptr, WAVEFILE_READ), E_FAIL);
  EXPECT_EQ(missing.Open(nullptr, nullptr, WAVEFILE_READ), E_INVALIDARG);
  DWORD got = 0;
  // The failed opens left no file, and both calls report that instead of touching a null handle.
  EXPECT_EQ(missing.ResetFile(), CO_E_NOTINITIALIZED);
  EXPECT_EQ(missing.Read((BYTE*)&samples[0], 10, &got), CO_E_NOTINITIALIZED);
}

TEST_F(ClipTest, AWaveFileWithNoSoundHoldsItsFourChunks) {
  WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
  const std::string path = m_folder / "empty.wav";
  {
    CWaveFile wave;
    ASSERT_EQ(wave.Open(path.c_str(), &format, WAVEFILE_WRITE), S_OK);
    // While open, "fact" holds 0xFFFFFFFF.
    fflush(nullptr);
    // Closed by hand so that the result can be checked; the destructor's own Close then finds no
    // file and does nothing.
    EXPECT_EQ(wave.Close(), S_OK);
  }
  const std::string bytes = suitetest::ReadFile(path);
  // 12 bytes of RIFF header, 8 + 16 for "fmt ", 8 + 4 for "fact" and 8 for a "data" header with
  // nothing behind it.
  ASSERT_EQ(bytes.size(), 56u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  // The whole file less the first 8 bytes: 56 - 8.
  EXPECT_EQ(camlet::GetInt32((const BYTE*)bytes.data() + 4), 48);
  EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(camlet::GetInt32((const BYTE*)bytes.data() + 16), 16);
  EXPECT_EQ(bytes.substr(36, 4), "fact");
  EXPECT_EQ(camlet::GetInt32((const BYTE*)bytes.data() + 40), 4);
  EXPECT_EQ(camlet::GetInt32((const BYTE*)bytes.data() + 44), 0) << "fact written as 0 at the close";
  EXPECT_EQ(bytes.substr(48, 4), "data");
  EXPECT_EQ(camlet::GetInt32((const BYTE*)bytes.data() + 52), 0);
  EXPECT_EQ(suitetest::CommandOutput("soxi -s " + path + " 2>/dev/null"), "0\n");

  // A format with extra bytes is written as 18 + extra.
  struct {
    WAVEFORMATEX f;
    // Must follow the format directly, because WriteMMIO reads the extra bytes from right behind
    // it. With `cbSize` 2 the chunk is 18 + 2 = 20 bytes.
    BYTE extra[2];
  } adpcm = {{2, 1, 8000, 4096, 256, 4, 2}, {0xF4, 0x01}};
  const std::string withExtra = m_folder / "extra.wav";
  {
    CWaveFile wave;
    ASSERT_EQ(wave.Open(withExtra.c_str(), &adpcm.f, WAVEFILE_WRITE), S_OK);
    UINT wrote = 0;
    BYTE sound[256] = {};
    // There is no Close in this block: the destructor fills in the sizes when the block ends,
    // before `back` opens the file.
    EXPECT_EQ(wave.Write(sizeof sound, sound, &wrote), S_OK);
    EXPECT_EQ(wrote, 256u);
  }
  CWaveFile back;
  ASSERT_EQ(back.Open(withExtra.c_str(), nullptr, WAVEFILE_READ), S_OK);
  EXPECT_EQ(back.GetFormat()->wFormatTag, 2);
  ASSERT_EQ(back.GetFormat()->cbSize, 2);
  EXPECT_EQ(((BYTE*)back.GetFormat())[sizeof(WAVEFORMATEX)], 0xF4);
  EXPECT_EQ(back.GetSize(), 256u);

  // Memory sources are read only.
  BYTE memory[6] = {1, 2, 3, 4, 5, 6};
  CWaveFile mem;
  EXPECT_EQ(mem.OpenFromMemory(memory, 6, &format, WAVEFILE_READ), S_OK);
  BYTE out[10];
  DWORD n = 0;
  EXPECT_EQ(mem.Read(out, 4, &n), S_OK);
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(mem.Read(out, 4, &n), S_OK);
  // Only 2 of the 6 bytes were left. They overwrite the start of `out` with 5 and 6, which is why
  // `out[1]` is 6.
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(out[1], 6);
  UINT wrote = 0;
  EXPECT_EQ(mem.Write(1, out, &wrote), E_NOTIMPL);
  CWaveFile memWrite;
  EXPECT_EQ(memWrite.OpenFromMemory(memory, 6, &format, WAVEFILE_WRITE), E_NOTIMPL);
}

// Atomic because the hook counts on the play thread while the test polls from its own.
std::atomic<int> g_played{0};
LRESULT CALLBACK CountPlayed(int code, WPARAM wParam, LPARAM lParam) {
  if (((const MSG*)lParam)->message == WM_PLAY_DATA) ++g_played;
  // Passes the message on, so that counting does not keep other hooks from seeing it.
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(ClipTest, PlayingAClipGivesEveryPacketToDoReceive) {
  CAudioRecord clip;
  EXPECT_EQ(clip.DoPlay(0), 0) << "not running";
  Start(clip, AUDIO_PCM);
  const std::string sound = RecordSome(clip, 4);
  g_played = 0;
  // Bound to the play thread alone, and set before DoPlay so that the first queued block is not
  // missed.
  HHOOK hook = SetWindowsHookEx(WH_GETMESSAGE, CountPlayed, nullptr, clip.GetPlayThread()->m_nThreadID);
  // Four sound blocks (320 each), a control packet (0) and a picture (its decoded size).
  EXPECT_EQ(clip.DoPlay(1), 4 * 320 + 176 * 3 * 144);
  // RecordSome left recording on, so it is playing that switched it off.
  EXPECT_EQ(clip.IsRecording(), 0);
  // The blocks are taken up on another thread after DoPlay has returned, so the count is awaited
  // for up to 5 s.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (g_played < 4 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(g_played, 4) << "every sound block queued at once";
  UnhookWindowsHookEx(hook);
  clip.Reset();
  EXPECT_EQ(clip.GetRecordCount(), 0);
}

}  // namespace
