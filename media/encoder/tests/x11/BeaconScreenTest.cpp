// The control on the encoder of libavformat, driven by comhost as a page drives it, recording the
// screen of an X server of the test's own (a known picture drawn on its root window) with the
// test tone: the archive read back by ffprobe and ffmpeg (codecs, size, duration, the script
// command as a chapter, a decoded frame's PSNR against the picture, the tone's pitch), and ffmpeg
// pulling the broadcast from the control's port while it records.
#include <gtest/gtest.h>

#include "../BeaconTestSupport.h"

#include <testing/Command.h>
#include <testing/Files.h>
#include <testing/PipedProcess.h>
#include <testing/TempFolder.h>
#include <testing/XvfbServer.h>

#include <X11/Xlib.h>
#include <poll.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The first test's server size "800x600x24" and the "wmv2,800,600" expected from ffprobe are
// literals, so they have to change together with these two.
constexpr int kWidth = 800, kHeight = 600;

// The picture: four quadrants of known colours.
unsigned long QuadrantColour(int x, int y) {
  // Packed as 0xRRGGBB in the order top left, top right, bottom left, bottom right. The point
  // (500, 400) gives index 2 + 1 = 3, so 0xE0D040.
  static const unsigned long colours[4] = {0xC03020, 0x20A040, 0x2040C0, 0xE0D040};
  return colours[(y >= kHeight / 2 ? 2 : 0) + (x >= kWidth / 2 ? 1 : 0)];
}

void DrawPicture(Display* display) {
  const Window root = DefaultRootWindow(display);
  GC gc = XCreateGC(display, root, 0, nullptr);
  for (int q = 0; q < 4; ++q) {
    // The corner of each quadrant: q = 3 gives x = 400, y = 300. QuadrantColour compares with >=,
    // so the corner already has its own quadrant's colour.
    const int x = (q % 2) * kWidth / 2, y = (q / 2) * kHeight / 2;
    XSetForeground(display, gc, QuadrantColour(x, y));
    XFillRectangle(display, root, gc, x, y, kWidth / 2, kHeight / 2);
  }
  XFreeGC(display, gc);
  // Waits until the server has carried out the drawing, so the picture is on the root window
  // before comhost starts to record it.
  XSync(display, False);
}

// The peak signal-to-noise ratio in dB over all three channels. An error of 8 in every byte gives
// a mean square of 64 and 10 * log10(65025 / 64), about 30.1, just above the 30 the test asks for.
double PsnrAgainstPicture(const std::string& rgb) {
  // A missing or cut-off frame scores 0 and fails the test's threshold; the check also keeps the
  // loop below inside the buffer.
  if (rgb.size() != (size_t)kWidth * kHeight * 3) return 0;
  double squared = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const unsigned long c = QuadrantColour(x, y);
      const unsigned char* p = (const unsigned char*)rgb.data() + ((size_t)y * kWidth + x) * 3;
      const int want[3] = {(int)(c >> 16) & 255, (int)(c >> 8) & 255, (int)c & 255};
      for (int k = 0; k < 3; ++k) squared += (p[k] - want[k]) * (p[k] - want[k]);
    }
  const double mse = squared / ((double)kWidth * kHeight * 3);
  // Identical pictures would divide by zero, so they get a fixed high score.
  return mse <= 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The power of one frequency in 16-bit mono samples (Goertzel).
double PowerAt(const std::string& pcm, int rate, double frequency) {
  // The samples are read in the host's byte order, so the s16le data needs a little-endian
  // machine. An odd last byte is ignored.
  const int16_t* s = (const int16_t*)pcm.data();
  const size_t n = pcm.size() / 2;
  const double w = 2 * M_PI * frequency / rate, coefficient = 2 * std::cos(w);
  double a = 0, b = 0;
  for (size_t i = 0; i < n; ++i) {
    const double next = s[i] + coefficient * a - b;
    b = a;
    a = next;
  }
  // The squared magnitude from the last two states. It isn't divided by the sample count, so
  // compare results only over the same samples.
  return a * a + b * b - coefficient * a * b;
}

std::string Probe(const std::string& arguments) {
  // Error text is merged into the result, so a failed probe shows up in the comparison that fails.
  return suitetest::CommandOutput("ffprobe -v error " + arguments + " 2>&1");
}

TEST(BeaconScreenTest, RecordsTheScreenWithTheToneAndBroadcastsIt) {
  suitetest::XvfbServer xvfb;
  ASSERT_TRUE(xvfb.Start("800x600x24")) << xvfb.Error();
  Display* display = XOpenDisplay(xvfb.Name().c_str());
  ASSERT_NE(display, nullptr);
  DrawPicture(display);

  suitetest::TempFolder folder("beacon-screen");
  const std::string script = folder / "page.txt";
  // The two pumps record for about 2.5 + 3.5 = 6 seconds with the script command between them; the
  // duration and chapter limits below follow from these numbers. SavePath is read last, so its
  // answer tells that StopEncoder has returned.
  std::ofstream(script) << u8"call SetVideoDeviceName \"电脑屏幕\"\n"
                        << "call SetAudioDeviceName \"Test Microphone\"\n"
                        << "set SavePath \"Lesson\"\n"
                        << "call StartEncoder\n"
                        << "call GetOutURL\n"
                        << "pump 2500\n"
                        << "call SendScript \"TEXT\" \"slide two\"\n"
                        << "pump 3500\n"
                        << "call StopEncoder\n"
                        << "get SavePath\n";
  const std::string registry = folder / "registry.reg";
  // Set before comhost is started, so that it inherits them. The archive is later looked for in
  // the folder given as TMPDIR.
  beacontest::ScopedEnvironment environment({{"DISPLAY", xvfb.Name().c_str()},
                                             {"SUITE_MEDIA_TEST_DEVICES", "1"},
                                             {"SUITE_DISPLAY", "headless"},
                                             {"TMPDIR", folder.path().c_str()},
                                             {"SUITE_REGISTRY_FILE", registry.c_str()}});
  std::string out;
  {
    suitetest::PipedProcess comhost(
        {COMHOST_PATH, "--register", BEACON_LIBRARY, "--progid", "BEACON.BeaconCtrl.1", script});
    comhost.SetEndWait(20000);
    out = beacontest::ReadUntil(comhost.Output(), "= BSTR \"http://", 20000);
    out += beacontest::ReadUntil(comhost.Output(), "\"\n", 2000);
    const size_t at = out.find("= BSTR \"http://");
    ASSERT_NE(at, std::string::npos) << out;
    // Skips the 8 characters of = BSTR and its opening quote, then takes all up to the closing
    // quote. The last colon comes before the port; in a URL without one it is the colon of
    // "http:", atoi gives 0 and the assertion below stops the test.
    const std::string url = out.substr(at + 8, out.find('"', at + 8) - at - 8);
    const std::string port = url.substr(url.rfind(':') + 1);
    ASSERT_GT(std::atoi(port.c_str()), 0) << url;
    // A viewer on this machine pulls two seconds of the broadcast.
    const std::string pulled = folder / "pulled.asf";
    // Runs while comhost is still in its pumps, so the two seconds must fit into what is left of
    // the recording. Copying the streams lets the probe see the broadcast's own codecs.
    const std::string pull =
        suitetest::CommandOutput("timeout 20 ffmpeg -nostdin -v error -i http://127.0.0.1:" + port +
                                 " -t 2 -c copy -f asf -y '" + pulled + "' 2>&1");
    EXPECT_EQ(Probe("-show_entries stream=codec_name,width,height -of csv=p=0 '" + pulled + "'"),
              "wmv2,800,600\nwmav2\n")
        << pull;
    out += beacontest::ReadUntil(comhost.Output(), "lesson.wmv\"\n", 30000);
  }
  XCloseDisplay(display);
  const std::string archive = folder / "lesson.wmv";
  ASSERT_TRUE(std::filesystem::exists(archive)) << out;
  // Once StopEncoder has returned, no partial file may remain beside the finished one.
  EXPECT_FALSE(std::filesystem::exists(archive + ".part"));

  EXPECT_EQ(Probe("-show_entries stream=codec_name,width,height,sample_rate -of csv=p=0 '" + archive + "'"),
            "wmv2,800,600\nwmav2,44100\n");
  const double duration =
      std::atof(Probe("-show_entries format=duration -of csv=p=0 '" + archive + "'").c_str());
  EXPECT_GT(duration, 4.5);
  EXPECT_LT(duration, 8.0);
  const std::string chapters = Probe("-show_chapters -of csv=p=0 '" + archive + "'");
  EXPECT_NE(chapters.find("TEXT:slide two"), std::string::npos) << chapters;
  const double marker =
      std::atof(Probe("-show_entries chapter=start_time -of csv=p=0 '" + archive + "'").c_str());
  // The command is sent after the first pump, so its chapter is due near 2.5 seconds. atof reads
  // only the first start time printed.
  EXPECT_GT(marker, 1.5);
  EXPECT_LT(marker, 4.5);

  const std::string frame = folder / "frame.rgb";
  // The picture never changes, so the exact frame doesn't matter. Raw rgb24 gives the 800 * 600 *
  // 3 = 1440000 bytes that PsnrAgainstPicture requires.
  suitetest::CommandOutput("ffmpeg -nostdin -v error -ss 3 -i '" + archive +
                           "' -frames:v 1 -f rawvideo -pix_fmt rgb24 -y '" + frame + "' 2>&1");
  EXPECT_GT(PsnrAgainstPicture(suitetest::ReadFile(frame)), 30.0);

  const std::string pcm = folder / "tone.pcm";
  suitetest::CommandOutput("ffmpeg -nostdin -v error -ss 1 -t 2 -i '" + archive +
                           "' -ac 1 -ar 44100 -f s16le -y '" + pcm + "' 2>&1");
  const std::string samples = suitetest::ReadFile(pcm);
  // More than one second of 16-bit mono sound, out of the two asked for.
  ASSERT_GT(samples.size(), 44100u * 2);
  // A ratio of powers doesn't depend on loudness, and silence fails because 0 is not greater than
  // 0.
  EXPECT_GT(PowerAt(samples, 44100, 440), 100 * PowerAt(samples, 44100, 1000));
}

// The control's window on the display: black with "视频窗口" before the start, the camera's
// picture (the test camera's colour bars) while it records.
TEST(BeaconScreenTest, ShowsItsCaptionThenThePreview) {
  suitetest::XvfbServer xvfb;
  ASSERT_TRUE(xvfb.Start("1024x768x24")) << xvfb.Error();
  Display* display = XOpenDisplay(xvfb.Name().c_str());
  ASSERT_NE(display, nullptr);
  suitetest::TempFolder folder("beacon-preview");
  const std::string script = folder / "page.txt";
  std::ofstream(script) << "call SetVideoDeviceName \"Test Camera\"\n"
                        << "call SetAudioDeviceName \"Test Microphone\"\n"
                        << "pump 1500\n"
                        << "call StartEncoder\n"
                        << "pump 3000\n"
                        << "call StopEncoder\n"
                        << "call GetVersion\n";
  const std::string registry = folder / "registry.reg";
  beacontest::ScopedEnvironment environment({{"DISPLAY", xvfb.Name().c_str()},
                                             {"SUITE_MEDIA_TEST_DEVICES", "1"},
                                             {"SUITE_DISPLAY", nullptr},
                                             {"TMPDIR", folder.path().c_str()},
                                             {"SUITE_REGISTRY_FILE", registry.c_str()}});
  suitetest::PipedProcess comhost(
      {COMHOST_PATH, "--register", BEACON_LIBRARY, "--progid", "BEACON.BeaconCtrl.1", script});
  unsigned long window = 0;
  for (int i = 0; i < 100 && !window; ++i) {
    window = suitetest::FindWindowByTitle(display, "comhost - BEACON.BeaconCtrl.1");
    if (!window) usleep(100000);
  }
  ASSERT_NE(window, 0u);
  // A window still being drawn could be grabbed without its caption.
  ASSERT_TRUE(suitetest::WaitUntilStill(display, window));
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, window, &attributes);
  const int w = attributes.width, h = attributes.height;
  // The caller owns the returned image and must free it with XDestroyImage; it is null when the
  // grab fails. A PNG copy is written only when BEACON_TEST_PNG_FOLDER is set.
  auto grab = [&](const char* png) {
    XImage* image = XGetImage(display, window, 0, 0, w, h, AllPlanes, ZPixmap);
    if (image && std::getenv("BEACON_TEST_PNG_FOLDER"))
      suitetest::WriteImagePng(image,
                               (std::string(std::getenv("BEACON_TEST_PNG_FOLDER")) + "/" + png).c_str());
    return image;
  };
  XImage* idle = grab("idle.png");
  ASSERT_NE(idle, nullptr);
  const int all = w * h;
  EXPECT_GT(suitetest::CountPixelsNear(idle, 0, 0, w, h, 0x000000, 10), all * 9 / 10);
  // The caption: white text in the middle, nowhere near the edges.
  EXPECT_GT(suitetest::CountPixelsNear(idle, w / 3, h / 3, w * 2 / 3, h * 2 / 3, 0xFFFFFF, 60), 20);
  EXPECT_EQ(suitetest::CountPixelsNear(idle, 0, 0, w, h / 4, 0xFFFFFF, 60), 0);
  XDestroyImage(idle);

  const std::string out = beacontest::ReadUntil(comhost.Output(), "= BOOL", 20000);
  // COM's true is -1, not 1.
  ASSERT_NE(out.find("= BOOL -1"), std::string::npos) << out;
  // About halfway through the 3000 ms pump, so the preview has had time to appear and recording
  // hasn't stopped yet.
  usleep(1500000);
  XImage* live = grab("preview.png");
  ASSERT_NE(live, nullptr);
  // Colour bars, yellow and cyan among them; hardly any black left.
  EXPECT_GT(suitetest::CountPixelsNear(live, 0, 0, w, h, 0xFFFF00, 60), all / 50);
  EXPECT_GT(suitetest::CountPixelsNear(live, 0, 0, w, h, 0x00FFFF, 60), all / 50);
  EXPECT_LT(suitetest::CountPixelsNear(live, 0, 0, w, h, 0x000000, 10), all / 2);
  XDestroyImage(live);
  // Waits for the answer of GetVersion, the script's last call, so the window is closed only after
  // StopEncoder has returned.
  beacontest::ReadUntil(comhost.Output(), "= I4 5", 20000);
  suitetest::SendCloseRequest(display, window);
  XFlush(display);
  XCloseDisplay(display);
}

}  // namespace
