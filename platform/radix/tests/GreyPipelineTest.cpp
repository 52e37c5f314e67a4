// The grey-scale pipeline: modality LUT, VOI LUT, MONOCHROME1, the window table's rebuilds, and
// the 12-bit mammogram (made once for the program).
#include <radix/CDicomImage.h>
#include <radix/PixelCore.h>

#include <gdi/Gdi.h>
#include <gdi/SurfaceDC.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include "DrawingHelpers.h"
#include "GreyRamp.h"
#include <testing/SyntheticStudies.h>

using namespace radix_test;

namespace {

// Draws the image at scale 1 (odd sizes: pixel centres on client pixels) and gives the grey
// level drawn for image pixel (x, y).
int Drawn(CDicomImage& image, CImageParam p, int x, int y) {
  const int w = image.GetColumns(), h = image.GetRows();
  p.m_fScale = 1, p.m_nCenterX = (w - 1) / 2, p.m_nCenterY = (h - 1) / 2, p.m_nInterpolate = 0;
  Canvas canvas(w, h);
  const CRect rect(0, 0, w, h);
  image.ShowImage(&canvas.dc, &rect, &p);
  return canvas.Grey(x, y);
}

TEST(GreyLutTable, IsRebuiltOnlyWhenTheWindowChanges) {
  radix::DecodedFrame f;
  f.rows = 1, f.columns = 4, f.bytesPerSample = 2, f.isSigned = true;
  const int16_t v[4] = {-1000, 0, 40, 3000};
  f.samples.resize(8);
  std::memcpy(f.samples.data(), v, 8);
  f.minValue = -1000, f.maxValue = 3000;
  radix::GreyLut lut;
  radix::GreyPipeline p;
  p.intercept = -1024;
  p.center = 40, p.width = 400;
  EXPECT_TRUE(lut.Prepare(p, f.minValue, f.maxValue));
  EXPECT_FALSE(lut.Prepare(p, f.minValue, f.maxValue));
  uint8_t out[4];
  lut.Apply(f, out);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ExpectedGrey(v[i] - 1024.0, 40, 400), out[i]) << i;
  p.center = 41;
  EXPECT_TRUE(lut.Prepare(p, f.minValue, f.maxValue));
  p.invert = true;
  EXPECT_TRUE(lut.Prepare(p, f.minValue, f.maxValue));
  EXPECT_EQ(3u, lut.Builds());
  EXPECT_EQ(255 - ExpectedGrey(3000 - 1024.0, 41, 400), lut.Lookup(3000));
  // Values outside the table's range take its ends.
  EXPECT_EQ(lut.Lookup(3000), lut.Lookup(32000));
}

TEST(LookupTables, ModalityAndVoiTablesOfTheFileAreApplied) {
  const std::string dir = NewFolder("luts");
  ImageSpec s;
  s.rows = 9, s.columns = 11;
  s.bitsAllocated = 16, s.bitsStored = 10;
  WriteNative(dir + "/plain.dcm", s);
  DcmFileFormat file;
  ASSERT_TRUE(file.loadFile((dir + "/plain.dcm").c_str()).good());
  DcmDataset* ds = file.getDataset();
  // Modality table: output = 2 * input + 100 over the 1024 stored values.
  DcmItem* mod = nullptr;
  ASSERT_TRUE(ds->findOrCreateSequenceItem(DCM_ModalityLUTSequence, mod, -2).good());
  const Uint16 mdesc[3] = {1024, 0, 16};
  mod->putAndInsertUint16Array(DCM_LUTDescriptor, mdesc, 3);
  std::vector<Uint16> mdata(1024);
  for (int i = 0; i < 1024; ++i) mdata[size_t(i)] = Uint16(2 * i + 100);
  mod->putAndInsertUint16Array(DCM_LUTData, mdata.data(), mdata.size());
  mod->putAndInsertString(DCM_ModalityLUTType, "US");
  // VOI table over modality values 100 .. 2147: a 12-bit ramp reversed.
  DcmItem* voi = nullptr;
  ASSERT_TRUE(ds->findOrCreateSequenceItem(DCM_VOILUTSequence, voi, -2).good());
  const Uint16 vdesc[3] = {2048, 100, 12};
  voi->putAndInsertUint16Array(DCM_LUTDescriptor, vdesc, 3);
  std::vector<Uint16> vdata(2048);
  for (int i = 0; i < 2048; ++i) vdata[size_t(i)] = Uint16(4095 - i * 2);
  voi->putAndInsertUint16Array(DCM_LUTData, vdata.data(), vdata.size());
  voi->putAndInsertString(DCM_LUTExplanation, "REVERSED");
  ASSERT_TRUE(file.saveFile((dir + "/luts.dcm").c_str(), EXS_LittleEndianExplicit).good());

  CDicomImage image;
  ASSERT_TRUE(image.OpenFile((dir + "/luts.dcm").c_str())) << image.GetErrorText().GetString();
  const int stored = s.values[size_t(4) * 11 + 5];
  EXPECT_EQ(2 * stored + 100, image.GetPixelValue(5, 4));
  CDicomInfo* info = image.GetDicomInfo();
  EXPECT_EQ(1, info->m_nLUTCount);
  // The window first; the VOI table once chosen.
  CImageParam p;
  p.m_nWindowCenter = 1000, p.m_nWindowWidth = 800;
  EXPECT_EQ(ExpectedGrey(2 * stored + 100, 1000, 800), Drawn(image, p, 5, 4));
  info->m_nCurrentLUT = 1;
  info->ReadMembers();
  EXPECT_STREQ("REVERSED", info->m_strLUTName.GetString());
  const int entry = 4095 - (2 * stored + 100 - 100) * 2;
  EXPECT_NEAR(entry * 255.0 / 4095, Drawn(image, p, 5, 4), 0.6);
}

// The 12-bit 2000 x 2500 MONOCHROME1 mammogram, written and compressed once for the program.
const std::string& Mammogram(ImageSpec*& spec) {
  static ImageSpec s = radix_test::Mammogram();
  static const std::string path = [] {
    const std::string dir = NewFolder("mammo");
    WriteNative(dir + "/native.dcm", s);
    std::string why;
    if (!Convert(dir + "/native.dcm", dir + "/ls.dcm", "jpegls", why)) ADD_FAILURE() << why;
    return dir + "/ls.dcm";
  }();
  spec = &s;
  return path;
}

TEST(Mammography, TwelveBitMonochrome1IsExactAndShownTurnedOver) {
  ImageSpec* s = nullptr;
  const std::string& path = Mammogram(s);
  CDicomImage image;
  ASSERT_TRUE(image.OpenFile(path.c_str())) << image.GetErrorText().GetString();
  EXPECT_EQ(2500, image.GetRows());
  EXPECT_EQ(2000, image.GetColumns());
  const auto* p = static_cast<const uint16_t*>(image.GetCurrentDcmPixels());
  ASSERT_NE(nullptr, p);
  size_t wrong = 0;
  for (size_t i = 0; i < s->values.size(); ++i) wrong += p[i] != uint16_t(s->values[i]);
  EXPECT_EQ(0u, wrong);
  // MONOCHROME1: low values white.
  CImageParam param;
  param.m_nWindowCenter = 2048, param.m_nWindowWidth = 4096, param.m_nInterpolate = 0;
  Canvas canvas(101, 125);
  const CRect rect(0, 0, 101, 125);
  ASSERT_TRUE(image.ShowImage(&canvas.dc, &rect, &param));  // scale 0: fitted
  const CPoint ip = image.ClientPtToImagePt(CPoint(50, 62), &param, &rect);
  const int v = s->values[size_t(ip.y) * 2000 + size_t(ip.x)];
  EXPECT_EQ(255 - ExpectedGrey(v, 2048, 4096), canvas.Grey(50, 62));
  EXPECT_GT(canvas.Grey(2, 2), 200);  // the dark ramp outside the disc shows light
}

}  // namespace

namespace {

// A one-row frame holding every value of [lo, hi] (in a scrambled order, `repeat` times, plus
// `extra` more so that the length is odd) in 8 or 16 bits, signed or not.
radix::DecodedFrame EveryValue(int32_t lo, int32_t hi, bool wide, bool isSigned, int repeat, int extra) {
  radix::DecodedFrame f;
  const size_t range = size_t(hi - lo + 1), n = range * size_t(repeat) + size_t(extra);
  f.rows = 1, f.columns = uint32_t(n), f.bytesPerSample = wide ? 2 : 1, f.isSigned = isSigned;
  f.samples.resize(n * f.bytesPerSample);
  for (size_t i = 0; i < n; ++i) {
    const int32_t v = lo + int32_t((i * 7919) % range);  // 7919 is prime: every value comes up
    if (wide) {
      const uint16_t u = uint16_t(v);
      std::memcpy(&f.samples[i * 2], &u, 2);
    } else {
      f.samples[i] = uint8_t(v);
    }
  }
  f.minValue = lo, f.maxValue = hi;
  return f;
}

}  // namespace

// The window level of 16-bit frames runs as vector arithmetic where it reproduces the table; it
// gives the scalar formula's level for every stored value, for a table of windows, rescales and
// flips, 8, 12 and 16 bits, signed and unsigned, and lengths that leave a vector's tail.
TEST(GreyLutTable, VectorWindowLevelGivesTheScalarFormulasLevels) {
  struct Range {
    const char* what;
    int32_t lo, hi;
    bool wide, isSigned;
  };
  const Range ranges[] = {
      {"8-bit unsigned", 0, 255, false, false},     {"8-bit signed", -128, 127, false, true},
      {"12-bit unsigned", 0, 4095, true, false},    {"12-bit signed", -2048, 2047, true, true},
      {"CT stored values", -100, 3995, true, true}, {"16-bit unsigned", 0, 65535, true, false},
      {"16-bit signed", -32768, 32767, true, true},
  };
  struct Window {
    double slope, intercept, center, width;
    bool integral;  // whole numbers: the vector path must be taken for 16-bit frames
  };
  const Window windows[] = {
      {1, -1024, 40, 400, true},    {1, -1024, 400, 1500, true}, {1, -1024, -600, 1200, true},
      {1, 0, 2047, 4096, true},     {1, 0, 100, 2, true},        {1, 0, 30000, 3, true},
      {1, -1024, 40.5, 400, false}, {2.5, -10, 300, 777, false}, {0.25, 3, 7.75, 19.5, false},
      {-1, 500, 200, 301, true},    {1, 0, 0, 1, true},          {1, 0, 5, 0.5, false},
      {1, 0, 32768, 65536, true},   {3, -32768, 0, 120000, true}};
  int vectorised = 0;
  for (const Range& r : ranges)
    for (const Window& w : windows)
      for (int flip = 0; flip < 4; ++flip) {
        // The scalar formula once for every value.
        std::vector<uint8_t> levels;
        for (int32_t v = r.lo; v <= r.hi; ++v) {
          const uint8_t y = radix::WindowLevel(v * w.slope + w.intercept, w.center, w.width);
          levels.push_back((flip & 1) != ((flip & 2) != 0) ? uint8_t(255 - y) : y);
        }
        const bool full = r.hi - r.lo > 10000;  // whole 16-bit ranges: one odd length is enough
        for (int extra : {0, 1, 31}) {
          if (full && extra != 31) continue;
          // Once in a while long enough to be split between threads.
          const int repeat = full && flip == 0 ? 9 : 1;
          const radix::DecodedFrame f = EveryValue(r.lo, r.hi, r.wide, r.isSigned, repeat, extra);
          radix::GreyPipeline p;
          p.slope = w.slope, p.intercept = w.intercept, p.center = w.center, p.width = w.width;
          p.monochrome1 = flip & 1;
          p.invert = (flip & 2) != 0;
          radix::GreyLut lut;
          lut.Prepare(p, f.minValue, f.maxValue);
          const bool integralWindow = w.integral && w.width > 1 && w.width <= 4096;
          if (r.wide && integralWindow) {
            EXPECT_TRUE(lut.Linear()) << r.what << " c " << w.center << " w " << w.width;
          }
          vectorised += lut.Linear() && r.wide;
          std::vector<uint8_t> out(f.PixelCount());
          lut.Apply(f, out.data());
          int wrong = 0;
          for (size_t i = 0; i < out.size(); ++i) {
            const int32_t v = f.ValueAt(i);
            const uint8_t want = levels[size_t(v - r.lo)];
            if (out[i] != want && wrong++ < 3)
              ADD_FAILURE() << r.what << ", c " << w.center << " w " << w.width << " slope " << w.slope
                            << " flip " << flip << ": value " << v << " gives " << int(out[i]) << ", not "
                            << int(want);
          }
        }
      }
  EXPECT_GT(vectorised, 100);
}

// Each vector kernel the processor has gives the scalar kernel's levels, lane for lane, for
// values across the whole 16-bit range and ramps of either direction, flipped or not, from any
// start and length (tails and unaligned starts).
TEST(GreyLutTable, VectorKernelsAgreeWithTheScalarKernel) {
  std::vector<int16_t> signedValues(70000);
  std::vector<uint16_t> unsignedValues(signedValues.size());
  std::vector<int32_t> wideValues(signedValues.size());
  for (size_t i = 0; i < signedValues.size(); ++i) {
    const uint16_t u = uint16_t(i * 40503u + (i >> 3));
    unsignedValues[i] = u;
    signedValues[i] = int16_t(u);
    wideValues[i] = int32_t(u) - 40000;
  }
  const radix::GreyRamp ramps[] = {{40, 0.6375f, 127.9f, 0},
                                   {-300, -1.25f, 90.5f, 0xFF},
                                   {30000, 0.0039f, 128.0f, 0},
                                   {0, 3.0f, -0.49f, 0xFF}};
  using radix::RampInput;
  using radix::RampKernel;
  const std::pair<RampInput, const void*> inputs[] = {{RampInput::Int16, signedValues.data()},
                                                      {RampInput::Uint16, unsignedValues.data()},
                                                      {RampInput::Int32, wideValues.data()}};
  int kernels = 0;
  for (const radix::GreyRamp& ramp : ramps)
    for (const auto& input : inputs)
      for (const std::pair<size_t, size_t>& span :
           {std::pair<size_t, size_t>{0, 70000}, {3, 69998}, {5, 36}}) {
        std::vector<uint8_t> want(signedValues.size()), got(signedValues.size());
        ASSERT_TRUE(radix::GreyRampApplyWith(RampKernel::Scalar, ramp, input.first, input.second, want.data(),
                                             span.first, span.second));
        for (RampKernel k : {RampKernel::Sse2, RampKernel::Avx2, RampKernel::Avx512}) {
          std::fill(got.begin(), got.end(), 0);
          if (!radix::GreyRampApplyWith(k, ramp, input.first, input.second, got.data(), span.first,
                                        span.second))
            continue;
          ++kernels;
          EXPECT_EQ(got, want) << "kernel " << int(k) << ", input " << int(input.first) << ", from "
                               << span.first << " to " << span.second;
        }
      }
#if defined(__x86_64__)
  EXPECT_GT(kernels, 0);  // SSE2 at least
#endif
}
