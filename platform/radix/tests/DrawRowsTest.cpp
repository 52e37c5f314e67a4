// The drawing's vector kernels against the scalar ones, and drawing row by row against drawing
// each pixel from its four samples: the same pixels, to the bit.
#include <radix/CDicomImage.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "DrawRows.h"
#include "DrawingHelpers.h"
#include <testing/SyntheticStudies.h>

using namespace radix_test;

namespace {

TEST(DrawRows, VectorKernelsEqualTheScalarOnes) {
  if (!radix::RowKernelAvailable(radix::RowKernel::Sse2)) GTEST_SKIP() << "the processor has no SSE2";
  std::mt19937 random(7);
  std::uniform_int_distribution<int> byte(0, 255);
  const size_t longest = 77;
  std::vector<uint8_t> a(longest), b(longest), s(longest + 1);
  for (uint32_t w = 0; w <= 256; ++w) {
    for (size_t n = 0; n <= longest; n += (n < 40 ? 1 : 9)) {
      SCOPED_TRACE("weight " + std::to_string(w) + ", " + std::to_string(n) + " values");
      for (auto* v : {&a, &b, &s})
        for (auto& x : *v) x = uint8_t(byte(random));
      // The extremes on the first values, where overflow would show.
      if (n >= 2) a[0] = b[0] = 255, a[1] = 0, b[1] = 255;
      std::vector<uint8_t> want(n), got(n);
      radix::BlendBytes(radix::RowKernel::Scalar, a.data(), b.data(), w, want.data(), n);
      radix::BlendBytes(radix::RowKernel::Sse2, a.data(), b.data(), w, got.data(), n);
      ASSERT_EQ(want, got);
      for (size_t i = 0; i < n; ++i) ASSERT_EQ((a[i] * (256 - w) + b[i] * w + 128) >> 8, want[i]);

      std::vector<uint32_t> wantPixels(n), gotPixels(n);
      radix::BlendGreyPixels(radix::RowKernel::Scalar, a.data(), b.data(), w, wantPixels.data(), n);
      radix::BlendGreyPixels(radix::RowKernel::Sse2, a.data(), b.data(), w, gotPixels.data(), n);
      ASSERT_EQ(wantPixels, gotPixels);
      for (size_t i = 0; i < n; ++i) ASSERT_EQ(0xFF000000u | 0x010101u * want[i], wantPixels[i]);

      // Pairs at any offsets, each with its own weight.
      std::vector<int32_t> at(n);
      std::vector<uint16_t> weights(n);
      for (size_t i = 0; i < n; ++i) {
        at[i] = int32_t(random() % longest);
        weights[i] = uint16_t((w + i * 37) % 257);
      }
      radix::BlendPairs(radix::RowKernel::Scalar, s.data(), at.data(), weights.data(), want.data(), n);
      radix::BlendPairs(radix::RowKernel::Sse2, s.data(), at.data(), weights.data(), got.data(), n);
      ASSERT_EQ(want, got);
      for (size_t i = 0; i < n; ++i)
        ASSERT_EQ((s[size_t(at[i])] * (256u - weights[i]) + s[size_t(at[i]) + 1] * weights[i] + 128) >> 8,
                  want[i]);
    }
  }
}

// Draws `image` with `p` into a w x h picture both ways; the number of pixels that differ.
int Differences(CDicomImage& image, CImageParam p, int w, int h) {
  const CRect rect(0, 0, w, h);
  Canvas perPixel(w, h), rows(w, h);
  radix::SetDrawPath(radix::DrawPath::PerPixel);
  const BOOL a = image.ShowImage(&perPixel.dc, &rect, &p);
  radix::SetDrawPath(radix::DrawPath::Rows);
  const BOOL b = image.ShowImage(&rows.dc, &rect, &p);
  EXPECT_TRUE(a && b);
  int differ = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) differ += perPixel.surface.GetPixel(x, y) != rows.surface.GetPixel(x, y);
  return differ;
}

TEST(DrawRows, RowByRowEqualsEachPixelOnItsOwn) {
  const std::string dir = NewFolder("draw-rows");
  ImageSpec odd = MrSlice(0);
  odd.columns = 63, odd.rows = 47;
  std::pair<std::string, ImageSpec> images[] = {
      {"ct", CtSlice(3, 64)}, {"odd", odd}, {"us", UltrasoundClip(1, 40, 52)}, {"palette", PaletteImage()}};
  for (auto& [name, spec] : images) {
    const std::string path = dir + "/" + name + ".dcm";
    WriteNative(path, spec);
    CDicomImage image;
    ASSERT_TRUE(image.OpenFile(path.c_str())) << name;
    for (const float scale : {0.f, 0.37f, 0.75f, 1.f, 1.5f, 2.f, 2.6f, 3.f, 7.3f})
      for (int turn = 0; turn < 4; ++turn)
        for (int mirror = 0; mirror < 4; ++mirror)
          for (const int smooth : {1, 0}) {
            SCOPED_TRACE(name + " at " + std::to_string(scale) + ", turn " + std::to_string(turn) +
                         ", mirror " + std::to_string(mirror) + ", smoothing " + std::to_string(smooth));
            CImageParam p;
            p.m_fScale = scale;
            p.m_nRotate = turn;
            p.m_nFlip = mirror & 1;
            p.m_nReverse = mirror >> 1;
            p.m_nInterpolate = smooth;
            // Off the middle, so the picture runs over an edge of the view.
            p.m_nCenterX = 61, p.m_nCenterY = 37;
            ASSERT_EQ(0, Differences(image, p, 150, 110));
          }
  }
  radix::SetDrawPath(radix::DrawPath::Rows);
}

// A view of the size a screen gives, split over the worker threads, the same both ways.
TEST(DrawRows, LargeViewsEqualEachPixelOnItsOwn) {
  const std::string dir = NewFolder("draw-rows-large");
  ImageSpec ct = CtSlice(1, 512);
  WriteNative(dir + "/ct.dcm", ct);
  CDicomImage image;
  ASSERT_TRUE(image.OpenFile((dir + "/ct.dcm").c_str()));
  for (const float scale : {1.f, 1.5f, 1.83f}) {
    CImageParam p;
    p.m_fScale = scale;
    p.m_nCenterX = 640, p.m_nCenterY = 400;
    p.m_nWindowCenter = 40, p.m_nWindowWidth = 400;
    EXPECT_EQ(0, Differences(image, p, 1280, 800)) << scale;
  }
  radix::SetDrawPath(radix::DrawPath::Rows);
}

}  // namespace
