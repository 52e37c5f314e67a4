// Every transfer syntax decodes to the pixels of the uncompressed original: exactly for the
// lossless ones, within a bound for the lossy ones.
#include <radix/CDicomImage.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sys/stat.h>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmimage/diregist.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include <testing/SyntheticStudies.h>

using namespace radix_test;

namespace {

struct Difference {
  double maxAbs = 0, meanAbs = 0;
};

// The current frame against the spec's frame: stored values, or for lossy grey-scale
// compression (whose encoder may rescale the stored values) modality values.
Difference Compare(CDicomImage& image, const ImageSpec& spec, int frame, bool modality) {
  // Walks the frame sample by sample. spec.values holds the frames one after another, n samples
  // each, so sample i of the frame is at frame * n + i.
  Difference d;
  const size_t n = size_t(spec.rows) * spec.columns * spec.samples;
  const auto* p = static_cast<const uint8_t*>(image.GetCurrentDcmPixels());
  EXPECT_NE(nullptr, p);
  // Without pixels the result exceeds every bound in the table, so the caller's checks fail too
  // and nothing is read through the null pointer.
  if (!p) return Difference{1e9, 1e9};
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    double got, want = spec.values[size_t(frame) * n + i];
    // Only single-sample images take this way; colour is compared by stored samples even when
    // lossy. Sample 130 of a picture 128 columns wide is x = 2, y = 1.
    if (modality && spec.samples == 1) {
      const int x = int(i % spec.columns), y = int(i / spec.columns);
      got = image.GetPixelValue(x, y);
      // Rounded because GetPixelValue is compared as a whole number: a stored 3 with slope 1.5 and
      // intercept 0 is 4.5 and becomes 5.
      want = std::lround(want * spec.slope + spec.intercept);
    } else if (spec.bitsAllocated == 8) {
      // The cast gives the byte its sign back: 0xFF is -1 in a signed image and 255 otherwise.
      got = spec.isSigned ? int8_t(p[i]) : p[i];
    } else {
      uint16_t v;
      // Copied rather than read through a cast pointer, which would need the buffer to be aligned
      // for 16-bit access. The two bytes are taken in the machine's own order.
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

// One row of the table below. The bounds also choose the comparison: a maxAbs of 0 demands equal
// stored values, one above 0 lets Compare use modality values for grey-scale images.
struct Case {
  const char* image;
  const char* how;  // conversion of the native file; "" keeps it
  bool tool;        // with DCMTK's command-line tool instead of its API
  double maxAbs, meanAbs;
};

// Builds the image a table row names. A name not listed here throws, so a misspelt row fails
// instead of testing some default picture.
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

// Writes the native file, converts it if the row asks for it, then opens the result and compares
// each frame with the spec the native file was written from. The expected values thus come from
// the spec and not from a second decoder.
TEST_P(TransferSyntaxes, DecodeToTheOriginalPixels) {
  const Case c = GetParam();
  const std::string dir = NewFolder("decode");
  ImageSpec spec = SpecFor(c.image);
  const std::string native = dir + "/native.dcm", converted = dir + "/converted.dcm";
  WriteNative(native, spec);
  std::string path = native, why;
  if (*c.how) {
    // Both converters leave their reason in why, which is printed when the conversion fails.
    ASSERT_TRUE(c.tool ? ConvertWithTool(native, converted, c.how, why)
                       : Convert(native, converted, c.how, why))
        << why;
    path = converted;
  }
  CDicomImage image;
  ASSERT_TRUE(image.OpenFile(path.c_str())) << image.GetErrorText().GetString();
  EXPECT_EQ(spec.rows, image.GetRows());
  EXPECT_EQ(spec.columns, image.GetColumns());
  // Fatal, unlike the size checks above, because the loop below selects frames by the spec's
  // count.
  ASSERT_EQ(spec.frames, image.GetFrameCount());
  for (int f = 0; f < spec.frames; ++f) {
    ASSERT_TRUE(image.SetCurrentFrame(f)) << image.GetErrorText().GetString();
    const Difference d = Compare(image, spec, f, c.maxAbs > 0);
    EXPECT_LE(d.maxAbs, c.maxAbs) << c.image << " " << c.how << " frame " << f;
    EXPECT_LE(d.meanAbs, c.meanAbs) << c.image << " " << c.how << " frame " << f;
  }
}

// Columns are image, conversion, tool, largest and mean difference. The lossy rows have a mean
// bound as well, so that a picture wrong all over by less than maxAbs still fails: 24 and 3 allow
// a few strong errors but not 10 everywhere. A new row needs its own combination of the first
// three, since CaseName makes the test's name from them and GoogleTest wants names unique.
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

// GoogleTest accepts only letters, digits and underscores in these names, so {"ct",
// "jpeg-lossless", true} becomes ct_jpeg_lossless_tool, and an empty conversion reads "native".
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string s = std::string(info.param.image) + "_" + (*info.param.how ? info.param.how : "native") +
                  (info.param.tool ? "_tool" : "");
  for (char& ch : s)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return s;
}

INSTANTIATE_TEST_SUITE_P(All, TransferSyntaxes, ::testing::ValuesIn(kCases), CaseName);

// The RGB triples of the current frame.
std::vector<uint8_t> Rgb(CDicomImage& image) {
  // Reads three bytes a pixel, so the image must be a colour one. The result is a copy and stays
  // valid when another frame is selected; it is empty when there are no pixels.
  const auto* p = static_cast<const uint8_t*>(image.GetCurrentDcmPixels());
  if (!p) return {};
  return std::vector<uint8_t>(p, p + size_t(image.GetRows()) * image.GetColumns() * 3);
}

// The largest difference of two pictures of the same size, 999 when the sizes differ.
int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // Two empty pictures count as different too, or two failed decodes would pass as equal. 999 is
  // out of reach for bytes, which differ by 255 at most.
  if (a.size() != b.size() || a.empty()) return 999;
  int most = 0;
  for (size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(int(a[i]) - int(b[i])));
  return most;
}

// Y Y Cb Cr of pixel pairs stored as they are (YBR_FULL_422 uncompressed) become the colours the
// standard's YBR_FULL formulas give.
TEST(ColourModels, UncompressedSubsampledYbrDecodes) {
  const std::string dir = NewFolder("ybr422");
  const int columns = 40, rows = 30;
  ImageSpec s = UltrasoundClip(1, rows, columns);
  const std::string path = dir + "/ybr422.dcm";
  WriteNative(path, s);
  // A pair of pixels takes four bytes, two a pixel: 2400 here, where RGB would take 3600.
  std::vector<uint8_t> bytes(size_t(columns) * rows * 2);
  // 80 is the length of a row in bytes (40 columns of two), so the pattern shifts by a further 11
  // with each row. Neighbouring bytes differ, and samples taken from the wrong place show up.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t((i * 37 + i / 80 * 11) % 256);
  {
    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile(path.c_str()).good());
    DcmDataset* ds = file.getDataset();
    // Only the colour model and the pixels are replaced; the other attributes stay as WriteNative
    // wrote them.
    ds->putAndInsertString(DCM_PhotometricInterpretation, "YBR_FULL_422");
    ds->putAndInsertUint8Array(DCM_PixelData, bytes.data(), bytes.size());
    ASSERT_TRUE(file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good());
  }
  CDicomImage image;
  ASSERT_TRUE(image.OpenFile(path.c_str())) << image.GetErrorText().GetString();
  const std::vector<uint8_t> got = Rgb(image);
  ASSERT_EQ(size_t(columns) * rows * 3, got.size());
  const auto clamp = [](double v) { return int(std::lround(std::min(255.0, std::max(0.0, v)))); };
  int most = 0;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < columns; ++x) {
      // Finds the pixel's group of four bytes. For x = 5 in row 0 it starts at byte 8: Y is byte
      // 9, the second of the pair, Cb byte 10 and Cr byte 11, both shared with x = 4.
      const uint8_t* q = &bytes[size_t(y) * columns * 2 + size_t(x / 2) * 4];
      // Chroma is stored around 128; with both at 128 the three formulas below give plain grey, R
      // = G = B = Y.
      const double Y = q[x % 2], cb = q[2] - 128.0, cr = q[3] - 128.0;
      const int want[3] = {clamp(Y + 1.402 * cr), clamp(Y - 0.344136 * cb - 0.714136 * cr),
                           clamp(Y + 1.772 * cb)};
      for (int c = 0; c < 3; ++c)
        most = std::max(most, std::abs(want[c] - got[(size_t(y) * columns + size_t(x)) * 3 + size_t(c)]));
    }
  // One step is allowed for a decoder that rounds differently from the floating-point formulas
  // here.
  EXPECT_LE(most, 1);
}

// Colour of 16 bits a sample, uncompressed and RLE (DCMTK's codec and tool, GDCM's tool): the top
// eight of the stored bits.
TEST(ColourModels, SixteenBitColourDecodes) {
  const std::string dir = NewFolder("rgb16");
  ImageSpec s = UltrasoundClip(2, 24, 32);
  s.bitsAllocated = s.bitsStored = 16;
  const std::string native = dir + "/rgb16.dcm";
  WriteNative(native, s);
  struct Way {
    const char* how;
    bool tool;
  } ways[] = {{"", false}, {"rle", false}, {"rle", true}, {"big", false}, {"gdcm", true}};
  for (const Way& w : ways) {
    SCOPED_TRACE(std::string(w.how) + (w.tool ? " tool" : ""));
    std::string path = native, why;
    // Handled before the general branch, because this way runs gdcmconv itself; its tool flag only
    // shows in the trace.
    if (std::string(w.how) == "gdcm") {
      // GDCM's RLE encoder.
      path = dir + "/gdcm-rle.dcm";
      int status = -1;
      const std::string out = CommandOutput("gdcmconv --rle '" + native + "' '" + path + "' 2>&1", &status);
      // 127 is the shell's status for a command it can't find. The skip leaves the whole test, so
      // this way has to stay last in the list for the others to be checked first.
      if (status == 127) GTEST_SKIP() << "gdcmconv is not installed (libgdcm-tools)";
      ASSERT_EQ(0, status) << out;
    } else if (*w.how) {
      path = dir + "/" + w.how + (w.tool ? "-tool" : "") + ".dcm";
      ASSERT_TRUE(w.tool ? ConvertWithTool(native, path, w.how, why) : Convert(native, path, w.how, why))
          << why;
    }
    CDicomImage image;
    ASSERT_TRUE(image.OpenFile(path.c_str())) << image.GetErrorText().GetString();
    EXPECT_EQ(2, image.GetImageType());
    for (int f = 0; f < s.frames; ++f) {
      ASSERT_TRUE(image.SetCurrentFrame(f));
      const std::vector<uint8_t> got = Rgb(image);
      // Takes its size from the decoded picture, which is also the stride between frames in
      // s.values. An empty picture still fails, as MaxDifference gives 999 for it.
      std::vector<uint8_t> want(got.size());
      // The high byte alone, without rounding: 0x12FF becomes 0x12.
      for (size_t i = 0; i < want.size(); ++i) want[i] = uint8_t(s.values[size_t(f) * want.size() + i] >> 8);
      EXPECT_EQ(0, MaxDifference(want, got)) << "frame " << f;
    }
  }
}

// Files other programs wrote (python3-pydicom's samples): the uncompressed YBR_FULL_422 picture
// as DCMTK's own renderer shows it and as GDCM transcodes it, and 16-bit RLE colour as the same
// picture in 8 bits.
TEST(ColourModels, SampleFilesOfOtherPrograms) {
  const std::string folder = "/usr/lib/python3/dist-packages/pydicom/data/test_files";
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) GTEST_SKIP() << folder << " is not there (python3-pydicom)";
  // The reference picture from DCMTK's renderer. A file it can't render, or a monochrome one,
  // gives an empty vector, which MaxDifference reports as 999.
  const auto rendered = [](const std::string& path) {
    DicomImage image(path.c_str(), CIF_DecompressCompletePixelData);
    if (image.getStatus() != EIS_Normal || image.isMonochrome()) return std::vector<uint8_t>();
    const auto* out = static_cast<const uint8_t*>(image.getOutputData(8));
    // The output buffer belongs to the DicomImage, which ends with this function, so the bytes are
    // copied out.
    return out ? std::vector<uint8_t>(out, out + image.getWidth() * image.getHeight() * 3)
               : std::vector<uint8_t>();
  };
  {
    const std::string path = folder + "/SC_ybr_full_422_uncompressed.dcm";
    CDicomImage image;
    ASSERT_TRUE(image.OpenFile(path.c_str())) << image.GetErrorText().GetString();
    EXPECT_LE(MaxDifference(rendered(path), Rgb(image)), 2);
    // GDCM's transcoder makes it RLE in YBR_FULL, each pixel with its pair's chroma.
    const std::string rle = NewFolder("gdcm") + "/ybr-rle.dcm";
    int status = -1;
    const std::string out = CommandOutput("gdcmconv --rle '" + path + "' '" + rle + "' 2>&1", &status);
    if (status == 127) GTEST_SKIP() << "gdcmconv is not installed (libgdcm-tools)";
    ASSERT_EQ(0, status) << out;
    CDicomImage again;
    ASSERT_TRUE(again.OpenFile(rle.c_str())) << again.GetErrorText().GetString();
    // No tolerance here: RLE loses nothing, and both pixels of a pair have the same chroma in
    // either file, so the colours must come out identical.
    EXPECT_EQ(0, MaxDifference(Rgb(image), Rgb(again)));
  }
  const struct {
    const char* sixteen;
    const char* eight;
    int frames;
  } pairs[] = {{"SC_rgb_rle_16bit.dcm", "SC_rgb_rle.dcm", 1},
               {"SC_rgb_rle_16bit_2frame.dcm", "SC_rgb_rle_2frame.dcm", 2}};
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.sixteen);
    CDicomImage sixteen, eight;
    ASSERT_TRUE(sixteen.OpenFile((folder + "/" + p.sixteen).c_str())) << sixteen.GetErrorText().GetString();
    ASSERT_TRUE(eight.OpenFile((folder + "/" + p.eight).c_str()));
    ASSERT_EQ(p.frames, sixteen.GetFrameCount());
    for (int f = 0; f < p.frames; ++f) {
      // Both files move to the same frame before their pictures are compared.
      ASSERT_TRUE(sixteen.SetCurrentFrame(f) && eight.SetCurrentFrame(f));
      EXPECT_EQ(0, MaxDifference(Rgb(eight), Rgb(sixteen))) << "frame " << f;
    }
  }
}

}  // namespace
