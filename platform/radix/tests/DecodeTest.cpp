// Every transfer syntax decodes to the pixels of the uncompressed original: exactly for the
// lossless ones, within a bound for the lossy ones.
#include <radix/CDicomImage.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <testing/SyntheticStudies.h>

using namespace radix_test;

namespace {

struct Difference {
  double maxAbs = 0, meanAbs = 0;
};

// The current frame against the spec's frame: stored values, or for lossy grey-scale
// compression (whose encoder may rescale the stored values) modality values.
Difference Compare(CDicomImage& image, const ImageSpec& spec, int frame, bool modality) {
  Difference d;
  const size_t n = size_t(spec.rows) * spec.columns * spec.samples;
  const auto* p = static_cast<const uint8_t*>(image.GetCurrentDcmPixels());
  EXPECT_NE(nullptr, p);
  if (!p) return Difference{1e9, 1e9};
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    double got, want = spec.values[size_t(frame) * n + i];
    if (modality && spec.samples == 1) {
      const int x = int(i % spec.columns), y = int(i / spec.columns);
      got = image.GetPixelValue(x, y);
      want = std::lround(want * spec.slope + spec.intercept);
    } else if (spec.bitsAllocated == 8) {
      got = spec.isSigned ? int8_t(p[i]) : p[i];
    } else {
      uint16_t v;
      std::memcpy(&v, p + i * 2, 2);
      got = spec.isSigned ? int16_t(v) : v;
    }
    const double e = std::fabs(got - want);
    d.maxAbs = std::max(d.maxAbs, e);
    sum += e;
  }
  d.meanAbs = sum / double(n);
  return d;
}

struct Case {
  const char* image;
  const char* how;  // conversion of the native file; "" keeps it
  bool tool;        // with DCMTK's command-line tool instead of its API
  double maxAbs, meanAbs;
};

ImageSpec SpecFor(const std::string& name) {
  if (name == "ct") return CtSlice(3, 128);
  if (name == "mr") return MrSlice(1);
  if (name == "grey8") {
    ImageSpec s;
    s.bitsAllocated = s.bitsStored = 8;
    s.rows = 40, s.columns = 50;
    return s;
  }
  if (name == "us2") return UltrasoundClip(2);
  if (name == "us-planar") {
    ImageSpec s = UltrasoundClip(1, 30, 40);
    s.planar = 1;
    return s;
  }
  if (name == "palette") return PaletteImage();
  throw std::runtime_error("no image " + name);
}

class TransferSyntaxes : public ::testing::TestWithParam<Case> {};

TEST_P(TransferSyntaxes, DecodeToTheOriginalPixels) {
  const Case c = GetParam();
  const std::string dir = NewFolder("decode");
  ImageSpec spec = SpecFor(c.image);
  const std::string native = dir + "/native.dcm", converted = dir + "/converted.dcm";
  WriteNative(native, spec);
  std::string path = native, why;
  if (*c.how) {
    ASSERT_TRUE(c.tool ? ConvertWithTool(native, converted, c.how, why)
                       : Convert(native, converted, c.how, why))
        << why;
    path = converted;
  }
  CDicomImage image;
  ASSERT_TRUE(image.OpenFile(path.c_str())) << image.GetErrorText().GetString();
  EXPECT_EQ(spec.rows, image.GetRows());
  EXPECT_EQ(spec.columns, image.GetColumns());
  ASSERT_EQ(spec.frames, image.GetFrameCount());
  for (int f = 0; f < spec.frames; ++f) {
    ASSERT_TRUE(image.SetCurrentFrame(f)) << image.GetErrorText().GetString();
    const Difference d = Compare(image, spec, f, c.maxAbs > 0);
    EXPECT_LE(d.maxAbs, c.maxAbs) << c.image << " " << c.how << " frame " << f;
    EXPECT_LE(d.meanAbs, c.meanAbs) << c.image << " " << c.how << " frame " << f;
  }
}

const Case kCases[] = {
    {"ct", "", false, 0, 0},
    {"ct", "implicit", false, 0, 0},
    {"ct", "big", false, 0, 0},
    {"ct", "deflate", false, 0, 0},
    {"ct", "rle", false, 0, 0},
    {"ct", "rle", true, 0, 0},
    {"ct", "jpeg-lossless", false, 0, 0},
    {"ct", "jpeg-lossless", true, 0, 0},
    {"ct", "jpegls", false, 0, 0},
    {"ct", "jpegls", true, 0, 0},
    {"ct", "j2k", false, 0, 0},
    {"ct", "j2k-lossy", false, 400, 20},
    {"mr", "", false, 0, 0},
    {"mr", "jpeg-extended", false, 120, 12},
    {"mr", "jpeg-extended", true, 120, 12},
    {"mr", "jpeg-lossless", false, 0, 0},
    {"mr", "jpegls", false, 0, 0},
    {"mr", "jpegls-near", false, 2, 2},
    {"mr", "jpegls-near", true, 2, 2},
    {"mr", "j2k", false, 0, 0},
    {"grey8", "jpeg-baseline", false, 24, 3},
    {"grey8", "jpeg-baseline", true, 24, 3},
    {"grey8", "rle", false, 0, 0},
    {"us2", "", false, 0, 0},
    {"us2", "big", false, 0, 0},
    {"us2", "rle", false, 0, 0},
    {"us2", "jpeg-baseline", false, 40, 4},
    {"us2", "jpeg-lossless", false, 0, 0},
    {"us2", "jpegls", false, 0, 0},
    {"us2", "j2k", false, 0, 0},
    {"us2", "j2k-lossy", false, 60, 6},
    {"us-planar", "", false, 0, 0},
    {"us-planar", "rle", false, 0, 0},
    {"palette", "", false, 0, 0},
    {"palette", "rle", false, 0, 0},
};

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string s = std::string(info.param.image) + "_" + (*info.param.how ? info.param.how : "native") +
                  (info.param.tool ? "_tool" : "");
  for (char& ch : s)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return s;
}

INSTANTIATE_TEST_SUITE_P(All, TransferSyntaxes, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
