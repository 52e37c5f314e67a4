// The radix-probe program: dump, render and deidentify from the command line.
#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <png.h>

#include "DrawingHelpers.h"
#include <testing/SyntheticStudies.h>

using namespace radix_test;

namespace {

// The red channel of a PNG file, row after row; empty when it cannot be read.
std::vector<uint8_t> ReadPngRed(const std::string& path, int& width, int& height) {
  png_image image{};
  // libpng's simplified API rejects an image whose version is not set, and wants the other fields
  // zeroed, hence the braces above.
  image.version = PNG_IMAGE_VERSION;
  std::vector<uint8_t> rgb;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  // Set between the two calls: the first fills in the file's own format, and this replaces it with
  // three bytes a pixel, which PNG_IMAGE_SIZE then counts.
  image.format = PNG_FORMAT_RGB;
  rgb.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means packed rows, so pixel i starts at byte 3 * i.
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  width = int(image.width), height = int(image.height);
  std::vector<uint8_t> red(size_t(width) * size_t(height));
  for (size_t i = 0; i < red.size(); ++i) red[i] = rgb[i * 3];
  return red;
}

// At scale 1 the picture is the image pixel for pixel; at 2 and 3 each pixel is the centre of
// its block (the blocks between blend their neighbours), the last ones drawn too.
TEST(Probe, RendersAtIntegralScalesPixelForPixel) {
  const std::string dir = NewFolder("probe-scale");
  for (uint16_t size : {uint16_t(64), uint16_t(63)}) {
    ImageSpec ct = CtSlice(0, size);
    const std::string file = dir + "/ct" + std::to_string(size) + ".dcm";
    WriteNative(file, ct);
    for (int scale = 1; scale <= 3; ++scale) {
      SCOPED_TRACE(std::to_string(size) + " at " + std::to_string(scale));
      const std::string png = dir + "/ct" + std::to_string(size) + "-" + std::to_string(scale) + ".png";
      int status = -1;
      CommandOutput(std::string(RADIX_PROBE) + " render '" + file + "' '" + png +
                        "' --window 40 400 --scale " + std::to_string(scale),
                    &status);
      ASSERT_EQ(0, status);
      int w = 0, h = 0;
      const std::vector<uint8_t> red = ReadPngRed(png, w, h);
      // These must stop the test: the index below trusts w and the size, and a picture that could
      // not be read leaves both at 0.
      ASSERT_EQ(size * scale, w);
      ASSERT_EQ(size * scale, h);
      int wrong = 0;
      for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
          // The offset scale / 2 is 0 at scale 1, and 1 at scales 2 and 3. For size 64 at scale 3,
          // pixel (2, 1) is read at (1 * 3 + 1) * 192 + 2 * 3 + 1 = 775.
          const int at = (y * scale + scale / 2) * w + x * scale + scale / 2;
          // The window applies to the stored value less 1024, so a stored 1064 lies at the centre,
          // 40. Mismatches are counted to give one failure a picture, not thousands.
          wrong += red[size_t(at)] != ExpectedGrey(ct.values[size_t(y) * size + size_t(x)] - 1024.0, 40, 400);
        }
      EXPECT_EQ(0, wrong) << "of " << size * size;
    }
  }
}

TEST(Probe, DumpsRendersAndDeidentifies) {
  const std::string dir = NewFolder("probe");
  ImageSpec clip = UltrasoundClip(3, 40, 60);
  WriteNative(dir + "/clip.dcm", clip);
  ImageSpec ct = CtSlice(0, 128);
  WriteNative(dir + "/ct.dcm", ct);
  const std::string probe = RADIX_PROBE;
  int status = -1;
  const std::string dump = CommandOutput(probe + " dump '" + dir + "/ct.dcm'", &status);
  EXPECT_EQ(0, status);
  EXPECT_NE(std::string::npos, dump.find("(0010,0010) PN [Test^Patient]")) << dump;

  const std::string out = CommandOutput(
      probe + " render '" + dir + "/ct.dcm' '" + dir + "/ct.png' --window 40 400 --scale 2", &status);
  EXPECT_EQ(0, status) << out;
  EXPECT_NE(std::string::npos, out.find("128x128 frame 1 of 1, window 40/400")) << out;
  const std::vector<uint8_t> png = ReadBytes(dir + "/ct.png");
  // The signature, the header chunk's length and type, and the width and height fill the first 24
  // bytes.
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(0x89, png[0]);
  // PNG stores numbers high byte first: 0, 0, 1, 0 is 256.
  EXPECT_EQ(256u, uint32_t(png[16]) << 24 | png[17] << 16 | png[18] << 8 | png[19]);  // width 128 x 2

  CommandOutput(probe + " render '" + dir + "/clip.dcm' '" + dir + "/clip.png' --frame 2", &status);
  EXPECT_EQ(0, status);
  // Frames count from 0 on the command line, so 2 is the last of three and 3 is refused.
  CommandOutput(probe + " render '" + dir + "/clip.dcm' '" + dir + "/clip.png' --frame 3 2>&1", &status);
  EXPECT_EQ(1, status);
  // A file that is no image still gives a picture with the reason, and a failing status.
  WriteBytes(dir + "/junk.dcm", std::vector<uint8_t>(400, 1));
  const std::string refused =
      CommandOutput(probe + " render '" + dir + "/junk.dcm' '" + dir + "/junk.png' 2>&1", &status);
  EXPECT_EQ(1, status);
  EXPECT_NE(std::string::npos, refused.find("not a readable DICOM file")) << refused;
  EXPECT_FALSE(ReadBytes(dir + "/junk.png").empty());
  // A bad argument ends with 2, a file or frame that cannot be rendered with 1.
  CommandOutput(probe + " render '" + dir + "/ct.dcm' '" + dir + "/x.png' --scale 0 2>&1", &status);
  EXPECT_EQ(2, status);

  CommandOutput(probe + " deidentify '" + dir + "/ct.dcm' '" + dir + "/anon.dcm'", &status);
  EXPECT_EQ(0, status);
  const std::string anon = CommandOutput("dcmdump '" + dir + "/anon.dcm'");
  EXPECT_EQ(std::string::npos, anon.find("Test^Patient"));
  // This needs a real listing, so an empty dump cannot pass for a removed name.
  EXPECT_NE(std::string::npos, anon.find("(0012,0062) CS [YES]"));
}

// The worker threads follow the CPUs the process may run on, as taskset sets them, not the
// machine's count.
TEST(Probe, WorkerThreadsFollowTheCpuAffinity) {
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(0, sched_getaffinity(0, sizeof set, &set));
  std::vector<int> cpus;
  // The numbers are kept, not just their count, since the allowed CPUs may have gaps and taskset
  // below must name allowed ones.
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &set)) cpus.push_back(c);
  if (cpus.size() < 2) GTEST_SKIP() << "this process may run on one CPU only: nothing to tell apart";
  // Output without a number gives 0, which matches none of the expected counts.
  auto threads = [](const std::string& prefix) {
    int status = -1;
    const std::string out = CommandOutput(prefix + std::string(RADIX_PROBE) + " threads", &status);
    EXPECT_EQ(0, status) << out;
    return std::atoi(out.c_str());
  };
  // The probe inherits this process's affinity and stops at 16 threads: 6 CPUs give 6, 64 give 16.
  EXPECT_EQ(int(std::min<size_t>(cpus.size(), 16)), threads(""));
  EXPECT_EQ(1, threads("taskset -c " + std::to_string(cpus[0]) + " "));
  EXPECT_EQ(2, threads("taskset -c " + std::to_string(cpus[0]) + "," + std::to_string(cpus[1]) + " "));
}

}  // namespace
