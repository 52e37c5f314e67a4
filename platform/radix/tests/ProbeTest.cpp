// The radix-probe program: dump, render and deidentify from the command line.
#include <gtest/gtest.h>

#include <testing/SyntheticStudies.h>

using namespace radix_test;

namespace {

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
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(0x89, png[0]);
  EXPECT_EQ(256u, uint32_t(png[16]) << 24 | png[17] << 16 | png[18] << 8 | png[19]);  // width 128 x 2

  CommandOutput(probe + " render '" + dir + "/clip.dcm' '" + dir + "/clip.png' --frame 2", &status);
  EXPECT_EQ(0, status);
  CommandOutput(probe + " render '" + dir + "/clip.dcm' '" + dir + "/clip.png' --frame 3 2>&1", &status);
  EXPECT_EQ(1, status);
  // A file that is no image still gives a picture with the reason, and a failing status.
  WriteBytes(dir + "/junk.dcm", std::vector<uint8_t>(400, 1));
  const std::string refused =
      CommandOutput(probe + " render '" + dir + "/junk.dcm' '" + dir + "/junk.png' 2>&1", &status);
  EXPECT_EQ(1, status);
  EXPECT_NE(std::string::npos, refused.find("not a readable DICOM file")) << refused;
  EXPECT_FALSE(ReadBytes(dir + "/junk.png").empty());
  CommandOutput(probe + " render '" + dir + "/ct.dcm' '" + dir + "/x.png' --scale 0 2>&1", &status);
  EXPECT_EQ(2, status);

  CommandOutput(probe + " deidentify '" + dir + "/ct.dcm' '" + dir + "/anon.dcm'", &status);
  EXPECT_EQ(0, status);
  const std::string anon = CommandOutput("dcmdump '" + dir + "/anon.dcm'");
  EXPECT_EQ(std::string::npos, anon.find("Test^Patient"));
  EXPECT_NE(std::string::npos, anon.find("(0012,0062) CS [YES]"));
}

}  // namespace
