// Drawing into a memory DC: grey levels by the DICOM window formula, the placement of scale,
// pan, rotation, flip and reverse, interpolation, colour and palette images, saving.
#include <radix/CDicomImage.h>
#include <radix/PixelCore.h>

#include <gdi/Gdi.h>
#include <gdi/SurfaceDC.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "CornerInfo.h"
#include "DrawingHelpers.h"
#include <testing/SmallDisk.h>
#include <testing/SyntheticStudies.h>

#include <sys/stat.h>

using namespace radix_test;

namespace {

// Every test in this suite opens the one CT file written here, so none may change it; s_ct keeps
// the stored samples that file was made from, and expected grey levels are computed from them.
// Files that tests save go into the same folder, so their names must stay distinct.
class Drawing : public ::testing::Test {
 protected:
  // gtest runs this once, before the first test of the suite. The folder must exist before
  // WriteNative puts the file into it.
  static void SetUpTestSuite() {
    s_dir = new std::string(NewFolder("show"));
    s_ct = new ImageSpec(CtSlice(0, 256));
    WriteNative(*s_dir + "/ct.dcm", *s_ct);
  }
  static void TearDownTestSuite() {
    delete s_dir;
    delete s_ct;
  }
  static std::string* s_dir;
  static ImageSpec* s_ct;
};
std::string* Drawing::s_dir = nullptr;
ImageSpec* Drawing::s_ct = nullptr;

TEST_F(Drawing, WindowsFollowTheDicomFormula) {
  CDicomImage image;
  ASSERT_TRUE(image.OpenFile((*s_dir + "/ct.dcm").c_str()));
  // The file's first preset is the image's own window.
  EXPECT_EQ(40, image.GetWindowCenter());
  EXPECT_EQ(400, image.GetWindowWidth());
  const int n = 256;
  struct Window {
    // The narrow windows are the edge cases. The linear formula divides by width - 1, so 1000/2
    // ramps only between 999 and 1000, and 0/1 has no ramp at all: it is a plain threshold at
    // -0.5.
    int center, width;
  } windows[] = {{40, 400}, {400, 1500}, {-600, 1200}, {1000, 2}, {0, 1}};
  for (const Window& win : windows) {
    Canvas canvas(n, n);
    CImageParam param;
    param.m_fScale = 1;
    // For 256 pixels this is 127 in whole numbers, half a pixel off the image's middle at 127.5,
    // so client points along an edge can map just past the image.
    param.m_nCenterX = param.m_nCenterY = (n - 1) / 2;
    param.m_nWindowCenter = win.center;
    param.m_nWindowWidth = win.width;
    param.m_nInterpolate = 0;
    const CRect rect(0, 0, n, n);
    ASSERT_TRUE(image.ShowImage(&canvas.dc, &rect, &param));
    // Each client pixel shows the sample the library maps it to, at the formula's grey level.
    int wrong = 0;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const CPoint p = image.ClientPtToImagePt(CPoint(x, y), &param, &rect);
        // Points that map outside the image have no sample; without this check the lookup below
        // would read a wrong row or run off the array.
        if (p.x < 0 || p.y < 0 || p.x >= n || p.y >= n) continue;
        // The file holds stored samples, while the window is given in values 1024 lower: a stored
        // 1064 counts as 40, the centre of the first window.
        const double hu = s_ct->values[size_t(p.y) * n + size_t(p.x)] - 1024.0;
        // Mismatches are counted instead of asserted one by one, so a broken window gives one
        // failure with its total. No tolerance is allowed: one grey level off counts as wrong.
        wrong += std::abs(canvas.Grey(x, y) - ExpectedGrey(hu, win.center, win.width)) > 0;
      }
    EXPECT_EQ(0, wrong) << "window " << win.center << "/" << win.width;
  }
}

// The image's own window is 40/400, so the offsets 60 and -200 must give 100/200, the window that
// the absolute parameters name outright.
TEST_F(Drawing, RelativeWindowModeAddsOffsetsToTheImagesWindow) {
  CDicomImage image;
  ASSERT_TRUE(image.OpenFile((*s_dir + "/ct.dcm").c_str()));
  const CRect rect(0, 0, 256, 256);
  CImageParam relative;
  relative.m_nWindowMode = 1;
  relative.m_nOffsetCenter = 60;
  relative.m_nOffsetWidth = -200;
  relative.m_nInterpolate = 0;
  // The copy keeps the offsets 60 and -200, so the two pictures can agree only if mode 0 ignores
  // them.
  CImageParam absolute = relative;
  absolute.m_nWindowMode = 0;
  absolute.m_nWindowCenter = 100;
  absolute.m_nWindowWidth = 200;
  Canvas a(256, 256), b(256, 256);
  ASSERT_TRUE(image.ShowImage(&a.dc, &rect, &relative));
  ASSERT_TRUE(image.ShowImage(&b.dc, &rect, &absolute));
  // The steps of 7 and 5 sample 37 rows by 52 columns, 1924 points spread over the picture,
  // instead of all 65536.
  for (int y = 0; y < 256; y += 7)
    for (int x = 0; x < 256; x += 5)
      ASSERT_EQ(b.surface.GetPixel(x, y), a.surface.GetPixel(x, y)) << x << "," << y;
  // The inverse switch turns the grey levels over.
  absolute.m_nInverse = 1;
  // Canvas b was drawn before the switch was set, so it still holds the upright picture of the
  // same window to compare with.
  Canvas c(256, 256);
  ASSERT_TRUE(image.ShowImage(&c.dc, &rect, &absolute));
  for (int y = 0; y < 256; y += 7)
    for (int x = 0; x < 256; x += 5) ASSERT_EQ(255 - b.Grey(x, y), c.Grey(x, y)) << x << "," << y;
}

// A 5 x 3 image whose pixels all differ, to find where each one lands.
class Geometry : public ::testing::Test {
 protected:
  // Runs before each test, so each gets a freshly opened image. If the ASSERT here fails, gtest
  // skips the test body, and no test draws from an unopened image.
  void SetUp() override {
    const std::string dir = NewFolder("geometry");
    ImageSpec s;
    s.columns = 5, s.rows = 3;
    s.bitsAllocated = s.bitsStored = 8;
    // Values run from 10 to 220 in steps of 15: all different, all within 8 bits and none 0, so a
    // black client pixel can only be background. By the linear formula the 128/256 window set
    // below leaves 0 to 255 unchanged.
    for (int i = 0; i < 15; ++i) s.values.push_back(10 + i * 15);
    s.windowCenters = {128};
    s.windowWidths = {256};
    WriteNative(dir + "/small.dcm", s);
    ASSERT_TRUE(m_image.OpenFile((dir + "/small.dcm").c_str())) << m_image.GetErrorText().GetString();
    m_values = s.values;
  }
  CDicomImage m_image;
  // The samples row by row: image pixel (x, y) is at y * 5 + x.
  std::vector<int32_t> m_values;
};

TEST_F(Geometry, KnownPointsUnderScalePanRotationAndMirrors) {
  // The image's middle, (2, 1), sits on the centre, and offsets from it are mirrored first, then
  // turned, then scaled. Pixel (0, 0) is 2 left and 1 up: at scale 10 that is (100 - 20, 100 - 10)
  // = (80, 90). One clockwise turn makes the offset 1 right and 2 up, hence (110, 80). In the last
  // case the row falls on 20 - 2.5 = 17.5 and is rounded to 18.
  struct Case {
    int rotate, flip, reverse;
    float scale;
    int cx, cy;
    CPoint image, client;  // an image point and where it must land
  } cases[] = {
      {0, 0, 0, 10, 100, 100, {0, 0}, {80, 90}},   {0, 0, 0, 10, 100, 100, {4, 2}, {120, 110}},
      {0, 0, 0, 4, 30, 40, {2, 1}, {30, 40}},      // the middle sits on the centre
      {1, 0, 0, 10, 100, 100, {0, 0}, {110, 80}},  // clockwise: top-left goes top-right
      {2, 0, 0, 10, 100, 100, {0, 0}, {120, 110}}, {3, 0, 0, 10, 100, 100, {0, 0}, {90, 120}},
      {0, 1, 0, 10, 100, 100, {0, 0}, {120, 90}},   // flip: left-right
      {0, 0, 1, 10, 100, 100, {0, 0}, {80, 110}},   // reverse: top-bottom
      {1, 1, 0, 10, 100, 100, {0, 0}, {110, 120}},  // mirrored, then turned
      {0, 0, 0, 2.5f, 10, 20, {4, 0}, {15, 18}},
  };
  const CRect rect(0, 0, 240, 220);
  for (const Case& c : cases) {
    CImageParam p;
    p.m_nRotate = c.rotate, p.m_nFlip = c.flip, p.m_nReverse = c.reverse;
    p.m_fScale = c.scale, p.m_nCenterX = c.cx, p.m_nCenterY = c.cy;
    p.m_nInterpolate = 0;
    const CPoint got = m_image.ImagePtToClientPt(c.image, &p, &rect);
    EXPECT_EQ(c.client.x, got.x) << "rotate " << c.rotate << " flip " << c.flip << " reverse " << c.reverse;
    EXPECT_EQ(c.client.y, got.y) << "rotate " << c.rotate << " flip " << c.flip << " reverse " << c.reverse;
    // The way back starts from the rounded client point and must still find the same pixel. In the
    // last case (18 - 20) / 2.5 + 1 = 0.2, which rounds to row 0.
    const CPoint back = m_image.ClientPtToImagePt(got, &p, &rect);
    EXPECT_EQ(c.image.x, back.x);
    EXPECT_EQ(c.image.y, back.y);
    // The pixel drawn there is that image pixel (through a window of 128/256 without smoothing).
    Canvas canvas(240, 220);
    ASSERT_TRUE(m_image.ShowImage(&canvas.dc, &rect, &p));
    const int v = m_values[size_t(c.image.y) * 5 + size_t(c.image.x)];
    EXPECT_EQ(ExpectedGrey(v, 128, 256), canvas.Grey(got.x, got.y)) << "rotate " << c.rotate;
  }
}

TEST_F(Geometry, EveryDrawnPixelShowsTheImagePixelItMapsTo) {
  const CRect rect(0, 0, 90, 70);
  for (int rotate = 0; rotate < 4; ++rotate)
    for (int mirror = 0; mirror < 4; ++mirror) {
      CImageParam p;
      // The two bits of mirror give the four combinations: 1 is flip, 2 is reverse, 3 is both.
      // With four rotations that makes 16 pictures.
      p.m_nRotate = rotate, p.m_nFlip = mirror & 1, p.m_nReverse = mirror >> 1;
      // At scale 7 the image covers 35 x 21 client pixels, or 21 x 35 when turned. Around (41, 33)
      // both stay inside the 90 x 70 view, so the whole image is checked with background on every
      // side.
      p.m_fScale = 7, p.m_nCenterX = 41, p.m_nCenterY = 33;
      p.m_nInterpolate = 0;
      Canvas canvas(90, 70);
      ASSERT_TRUE(m_image.ShowImage(&canvas.dc, &rect, &p));
      int inside = 0;
      for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 90; ++x) {
          double ix, iy;
          // The unrounded position is needed here, to tell points near a boundary between samples
          // and to find the picture's outer edge.
          ASSERT_TRUE(m_image.ClientToImage(x, y, p, rect, ix, iy));
          const int px = int(std::floor(ix + 0.5)), py = int(std::floor(iy + 0.5));
          // Pixels on a boundary between two samples may go either way.
          if (std::fabs(ix - std::floor(ix) - 0.5) < 1e-6 || std::fabs(iy - std::floor(iy) - 0.5) < 1e-6)
            continue;
          // A pixel reaches half a unit to each side of its centre, so five columns span -0.5 to
          // 4.5 and three rows -0.5 to 2.5. Everything beyond must stay black.
          if (ix < -0.5 || iy < -0.5 || ix >= 4.5 || iy >= 2.5) {
            ASSERT_EQ(0, canvas.Grey(x, y)) << x << "," << y;
            continue;
          }
          ++inside;
          ASSERT_EQ(ExpectedGrey(m_values[size_t(py) * 5 + size_t(px)], 128, 256), canvas.Grey(x, y))
              << "rotate " << rotate << " mirror " << mirror << " at " << x << "," << y;
        }
      // Guards against a pass in which nearly every point was skipped: the image covers 35 x 21 =
      // 735 client pixels, and more than 450 of them must have been compared.
      EXPECT_GT(inside, 15 * 30);
    }
}

TEST_F(Geometry, TheRelativeWindowModeKeepsTheViewersScaleAndAddsItsOffset) {
  // A view keeps the relative window mode and zooms through the scale: the picture is that of
  // the absolute mode at the scale, grown by the scale offset, and at the fit without a scale.
  const CRect rect(0, 0, 120, 90);
  struct Case {
    float scale, offset, shown;
  } cases[] = {{10, 0, 10}, {14.5f, 0, 14.5f}, {10, 2.5f, 12.5f}};
  for (const Case& c : cases) {
    CImageParam relative;
    relative.m_nWindowMode = 1;
    relative.m_fScale = c.scale, relative.m_fOffsetScale = c.offset;
    relative.m_nCenterX = 60, relative.m_nCenterY = 45;
    relative.m_nInterpolate = 0;
    CImageParam absolute = relative;
    // The offset is cleared and put into the scale instead: 10 with an offset of 2.5 must look
    // like a plain 12.5.
    absolute.m_nWindowMode = 0, absolute.m_fOffsetScale = 0, absolute.m_fScale = c.shown;
    for (CPoint corner : {CPoint(0, 0), CPoint(4, 2)})
      EXPECT_EQ(m_image.ImagePtToClientPt(corner, &absolute, &rect),
                m_image.ImagePtToClientPt(corner, &relative, &rect))
          << c.scale << " + " << c.offset;
  }
  // Both keep the default scale, which is the fit to the rectangle, so only the window mode
  // differs between them.
  CImageParam fitted, fittedRelative;
  fittedRelative.m_nWindowMode = 1;
  EXPECT_EQ(m_image.ImagePtToClientPt(CPoint(4, 2), &fitted, &rect),
            m_image.ImagePtToClientPt(CPoint(4, 2), &fittedRelative, &rect));
}

TEST_F(Geometry, RotateTurnsTheShownPictureAndScaleZeroFits) {
  CImageParam p;
  p.Rotate();
  EXPECT_EQ(1, p.m_nRotate);
  p.RotateAnti();
  p.RotateAnti();
  // From 1 the two turns back go to 0 and then wrap round to 3, so the value stays within 0 to 3
  // and never becomes -1.
  EXPECT_EQ(3, p.m_nRotate);
  // Clone hands over a new object that the caller must delete; the unique_ptr does so.
  std::unique_ptr<CImageParam> copy(p.Clone());
  EXPECT_EQ(3, copy->m_nRotate);
  // Scale 0 fits: the image's pixel centres span the rectangle's smaller side.
  CImageParam fit;
  // Five columns over 41 pixels allow a scale of (41 - 1) / (5 - 1) = 10, three rows over 61 allow
  // (61 - 1) / (3 - 1) = 30. The smaller one holds, so columns 0 and 4 land on 0 and 40, and the
  // middle row on 30.
  const CRect rect(0, 0, 41, 61);
  const CPoint a = m_image.ImagePtToClientPt(CPoint(0, 1), &fit, &rect);
  const CPoint b = m_image.ImagePtToClientPt(CPoint(4, 1), &fit, &rect);
  EXPECT_EQ(0, a.x);
  EXPECT_EQ(40, b.x);
  EXPECT_EQ(30, a.y);
}

TEST_F(Geometry, InterpolationBlendsNeighbours) {
  const CRect rect(0, 0, 200, 120);
  CImageParam p;
  // At this scale neighbours are 40 client pixels apart: image pixels (0, 1) and (1, 1) land on x
  // = 20 and x = 60, both at y = 60.
  p.m_fScale = 40, p.m_nCenterX = 100, p.m_nCenterY = 60;
  p.m_nInterpolate = 1;
  Canvas canvas(200, 120);
  ASSERT_TRUE(m_image.ShowImage(&canvas.dc, &rect, &p));
  // Halfway between image pixels (0, 1) and (1, 1): the mean of their grey levels.
  const CPoint a = m_image.ImagePtToClientPt(CPoint(0, 1), &p, &rect);
  const CPoint b = m_image.ImagePtToClientPt(CPoint(1, 1), &p, &rect);
  // The two samples are 85 and 100, so the point halfway, x = 40, should show about 92.5; the
  // tolerance of 1.5 leaves room for rounding.
  const int ga = ExpectedGrey(m_values[5], 128, 256), gb = ExpectedGrey(m_values[6], 128, 256);
  EXPECT_NEAR((ga + gb) / 2.0, canvas.Grey((a.x + b.x) / 2, a.y), 1.5);
  // Right on a pixel's centre its neighbours must have no weight, so the level is exact even with
  // smoothing.
  EXPECT_EQ(ga, canvas.Grey(a.x, a.y));
  // Without interpolation the pixels are blocks.
  CImageParam blocks = p;
  blocks.m_nInterpolate = 0;
  Canvas c2(200, 120);
  ASSERT_TRUE(m_image.ShowImage(&c2.dc, &rect, &blocks));
  // The blocks meet at the midpoint, x = 40, where either pixel could win. One to the left, (39 -
  // 100) / 40 + 2 = 0.475 still rounds to column 0.
  EXPECT_EQ(ga, c2.Grey((a.x + b.x) / 2 - 1, a.y));
}

// At an integral zoom the image's pixels land on client pixels, with smoothing on as users draw:
// the client pixel under each image pixel shows its grey level exactly, and the image covers
// zoom x columns by zoom x rows client pixels, whatever the sizes' parity.
TEST(IntegralZoom, PixelsLandExactlyWithSmoothingOn) {
  const std::string dir = NewFolder("zoom");
  struct Size {
    // An even size has its middle between two pixels (31.5 for 64), an odd one on a pixel (31 for
    // 63), and 64 x 33 mixes the two. 512 x 512 outgrows the 600 x 560 view from zoom 2 on, which
    // brings in clipping.
    uint16_t columns, rows;
  } sizes[] = {{64, 64}, {512, 512}, {63, 47}, {64, 33}, {5, 3}};
  for (const Size& size : sizes) {
    ImageSpec s = MrSlice(0);
    s.columns = size.columns, s.rows = size.rows;
    const std::string path =
        dir + "/" + std::to_string(size.columns) + "x" + std::to_string(size.rows) + ".dcm";
    WriteNative(path, s);
    CDicomImage image;
    ASSERT_TRUE(image.OpenFile(path.c_str()));
    const int cols = size.columns, rows = size.rows;
    // The window 2000/3000 is fixed here, so every picture compared through this function must be
    // drawn with the same one.
    auto expected = [&](int x, int y) {
      return ExpectedGrey(s.values[size_t(y) * cols + size_t(x)], 2000, 3000);
    };
    for (int zoom = 1; zoom <= 3; ++zoom) {
      SCOPED_TRACE(std::to_string(cols) + "x" + std::to_string(rows) + " at " + std::to_string(zoom) + "x");
      // A view as the viewer makes it: its centre is the middle of its rectangle, in whole pixels.
      const CRect rect(0, 0, 600, 560);
      CImageParam p;
      p.m_fScale = float(zoom);
      p.m_nCenterX = (rect.left + rect.right) / 2, p.m_nCenterY = (rect.top + rect.bottom) / 2;
      p.m_nWindowCenter = 2000, p.m_nWindowWidth = 3000;
      // Smoothing is never set in this test but relied on as the default; were the default to
      // change, the test would no longer check what its name says.
      ASSERT_EQ(1, p.m_nInterpolate);
      Canvas canvas(rect.Width(), rect.Height());
      ASSERT_TRUE(image.ShowImage(&canvas.dc, &rect, &p));
      int wrong = 0, checked = 0;
      for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
          double cx, cy;
          ASSERT_TRUE(image.ImageToClient(x, y, p, rect, cx, cy));
          // The position must be whole before it is cut to int for the lookup below, or the cut
          // would hide an offset of part of a pixel.
          ASSERT_DOUBLE_EQ(std::floor(cx), cx) << x << "," << y;
          ASSERT_DOUBLE_EQ(std::floor(cy), cy) << x << "," << y;
          // At zoom 2 the 512 columns need 1024 client pixels, so many land outside the view and
          // have no pixel to read.
          if (cx < 0 || cy < 0 || cx >= rect.right || cy >= rect.bottom) continue;
          ++checked;
          wrong += canvas.Grey(int(cx), int(cy)) != expected(x, y);
        }
      EXPECT_GT(checked, 0);
      EXPECT_EQ(0, wrong) << "of " << checked;
      // The picture's extent along the middle row and column: zoom pixels per image pixel, the
      // last ones included (drawn through a window that leaves no pixel of the image black).
      p.m_nWindowCenter = 2048, p.m_nWindowWidth = 8192;
      Canvas bright(rect.Width(), rect.Height());
      ASSERT_TRUE(image.ShowImage(&bright.dc, &rect, &p));
      int across = 0, down = 0;
      for (int x = 0; x < rect.right; ++x) across += bright.Grey(x, p.m_nCenterY) != 0;
      for (int y = 0; y < rect.bottom; ++y) down += bright.Grey(p.m_nCenterX, y) != 0;
      // An image larger than the view fills it and no more: 512 columns at zoom 2 count as 600,
      // while 63 columns at zoom 3 must count as exactly 189.
      EXPECT_EQ(std::min(cols * zoom, rect.Width()), across);
      EXPECT_EQ(std::min(rows * zoom, rect.Height()), down);
    }
    // Original size in a view of the image's own size is the image itself, pixel for pixel.
    const CRect own(0, 0, cols, rows);
    CImageParam p;
    p.m_fScale = 1;
    p.m_nCenterX = (own.left + own.right) / 2, p.m_nCenterY = (own.top + own.bottom) / 2;
    p.m_nWindowCenter = 2000, p.m_nWindowWidth = 3000;
    Canvas canvas(cols, rows);
    ASSERT_TRUE(image.ShowImage(&canvas.dc, &own, &p));
    int wrong = 0;
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < cols; ++x) wrong += canvas.Grey(x, y) != expected(x, y);
    EXPECT_EQ(0, wrong) << cols << "x" << rows << " of " << cols * rows;
    // Saved at the image's own size (no rectangle, the image's parameters), and with scale 1
    // centred on the inclusive rectangle's middle as the study store saves.
    for (int how = 0; how < 2; ++how) {
      const std::string bmp = dir + "/own" + std::to_string(how) + ".bmp";
      CImageParam saved = p;
      // This rectangle ends on the last pixel, not one past it. The + 1 below makes up for that
      // and gives the centre used above: (0 + 63 + 1) / 2 = 32 for 64 columns.
      CRect inclusive(0, 0, cols - 1, rows - 1);
      saved.m_nCenterX = (inclusive.left + inclusive.right + 1) / 2;
      saved.m_nCenterY = (inclusive.top + inclusive.bottom + 1) / 2;
      // With no parameters passed, SaveFile takes the image's own, so the window that expected()
      // assumes has to be set there.
      image.GetImageParam()->m_nWindowCenter = 2000, image.GetImageParam()->m_nWindowWidth = 3000;
      ASSERT_EQ(
          1, image.SaveFile(bmp.c_str(), IMAGE_TYPE_BMP, how ? &inclusive : nullptr, how ? &saved : nullptr));
      const std::vector<uint8_t> b = ReadBytes(bmp);
      // BMP rows are padded to a multiple of four bytes: 63 pixels take 189 bytes, stored as 192.
      // The 54 bytes before them are the two headers.
      const size_t stride = (size_t(cols) * 3 + 3) / 4 * 4;
      ASSERT_EQ(54 + stride * rows, b.size());
      int off = 0;
      // The rows are stored bottom up, so picture row y is file row rows - 1 - y. The picture is
      // grey, and one byte of each pixel's three is compared.
      for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
          off += b[54 + size_t(rows - 1 - y) * stride + size_t(x) * 3] != expected(x, y);
      EXPECT_EQ(0, off) << "saved " << how << " " << cols << "x" << rows;
    }
  }
}

TEST(ColourDrawing, RgbAndPaletteImagesShowTheirColours) {
  const std::string dir = NewFolder("colour");
  // Odd sizes put the image's middle on a client pixel at scale 1.
  ImageSpec us = UltrasoundClip(2, 21, 31);
  WriteNative(dir + "/us.dcm", us);
  ImageSpec pal = PaletteImage();
  pal.rows = 47, pal.columns = 63;
  WriteNative(dir + "/pal.dcm", pal);
  struct Item {
    std::string path;
    ImageSpec* spec;
  } items[] = {{dir + "/us.dcm", &us}, {dir + "/pal.dcm", &pal}};
  for (const Item& it : items) {
    CDicomImage image;
    ASSERT_TRUE(image.OpenFile(it.path.c_str())) << image.GetErrorText().GetString();
    const ImageSpec& s = *it.spec;
    // Frames count from 0, so this is the last one. For a clip with several frames it shows that
    // drawing follows the current frame and does not stay on the first.
    ASSERT_TRUE(image.SetCurrentFrame(s.frames - 1));
    CImageParam p;
    p.m_fScale = 1, p.m_nCenterX = (s.columns - 1) / 2, p.m_nCenterY = (s.rows - 1) / 2;
    p.m_nInterpolate = 0;
    const CRect rect(0, 0, s.columns, s.rows);
    Canvas canvas(s.columns, s.rows);
    ASSERT_TRUE(image.ShowImage(&canvas.dc, &rect, &p));
    const size_t n = size_t(s.rows) * s.columns;
    for (int y = 0; y < s.rows; y += 3)
      for (int x = 0; x < s.columns; x += 3) {
        const CPoint ip = image.ClientPtToImagePt(CPoint(x, y), &p, &rect);
        const size_t i = size_t(ip.y) * s.columns + size_t(ip.x);
        const COLORREF got = canvas.surface.GetPixel(x, y);
        int r, g, b;
        if (s.samples == 3) {
          // Three samples lie together for each pixel, and whole frames of n pixels follow one
          // another, so the frames before the current one are stepped over first.
          const size_t at = (size_t(s.frames - 1) * n + i) * 3;
          r = s.values[at], g = s.values[at + 1], b = s.values[at + 2];
        } else {
          // The sample is an index into the three palette tables. No frame offset is added, so
          // this branch holds for a single-frame image.
          const int v = s.values[i];
          // Palette entries are 16 bits wide and the screen takes the high byte: 0x8000 becomes
          // 128.
          r = s.red[size_t(v)] >> 8, g = s.green[size_t(v)] >> 8, b = s.blue[size_t(v)] >> 8;
        }
        ASSERT_EQ(RGB(r, g, b), got) << it.path << " at " << x << "," << y;
      }
    EXPECT_EQ(s.samples == 3 ? 2 : 1, image.GetImageType());
  }
}

TEST_F(Drawing, SavedPicturesAreBmpOrJpegOfTheRectangle) {
  CDicomImage image;
  ASSERT_TRUE(image.OpenFile((*s_dir + "/ct.dcm").c_str()));
  const std::string bmp = *s_dir + "/saved.bmp", jpg = *s_dir + "/saved.jpg";
  // SaveFile counts the right and bottom edges as part of the picture, unlike the rectangles given
  // to ShowImage: 0 to 127 is 128 pixels wide, and 0 to 99 is 100 high.
  CRect rect(0, 0, 127, 99);
  ASSERT_EQ(1, image.SaveFile(bmp.c_str(), IMAGE_TYPE_BMP, &rect, nullptr));
  ASSERT_EQ(1, image.SaveFile(jpg.c_str(), IMAGE_TYPE_JPEG, nullptr, nullptr));
  const std::vector<uint8_t> b = ReadBytes(bmp), j = ReadBytes(jpg);
  ASSERT_GT(b.size(), 54u);
  EXPECT_EQ('B', b[0]);
  // BMP numbers are little-endian, with the width at byte 18 and the height at byte 22. The low
  // two bytes are enough for sizes this small.
  EXPECT_EQ(128, b[18] | b[19] << 8);  // width: right - left + 1
  EXPECT_EQ(100, b[22] | b[23] << 8);
  ASSERT_GT(j.size(), 4u);
  // FF D8 is the marker that opens every JPEG stream.
  EXPECT_EQ(0xFF, j[0]);
  EXPECT_EQ(0xD8, j[1]);
  // A type other than BMP and JPEG is refused with 0.
  EXPECT_EQ(0, image.SaveFile((*s_dir + "/x.png").c_str(), 3, nullptr, nullptr));
}

TEST_F(Drawing, CornerInformationShowsOnlyInTheCornersSwitchedOn) {
  CDicomImage image;
  ASSERT_TRUE(image.OpenFile((*s_dir + "/ct.dcm").c_str()));
  const int n = 512;  // wide enough for each corner's lines to stay in its quarter
  const CRect rect(0, 0, n, n);
  CImageParam plain;
  plain.m_nInterpolate = 0;
  // The picture without any text is the reference: whatever differs from it later was drawn by the
  // corner switch.
  Canvas bare(n, n);
  ASSERT_TRUE(image.ShowImage(&bare.dc, &rect, &plain));
  // The order must match the quadrant numbers below (0 top left, 1 top right, 2 bottom left, 3
  // bottom right), because one index serves both.
  int CImageParam::*switches[4] = {&CImageParam::m_nShowInfoTopLeft, &CImageParam::m_nShowInfoTopRight,
                                   &CImageParam::m_nShowInfoBottomLeft, &CImageParam::m_nShowInfoBottomRight};
  for (int corner = 0; corner < 4; ++corner) {
    CImageParam param = plain;
    param.*switches[corner] = 1;
    Canvas canvas(n, n);
    ASSERT_TRUE(image.ShowImage(&canvas.dc, &rect, &param));
    // Changed pixels, and white letters among them, by quadrant (top left, top right, ...).
    int changed[4] = {}, letters[4] = {};
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const COLORREF got = canvas.surface.GetPixel(x, y);
        if (got == bare.surface.GetPixel(x, y)) continue;
        const int quadrant = (y >= n / 2 ? 2 : 0) + (x >= n / 2 ? 1 : 0);
        ++changed[quadrant];
        // A bright pixel counts only if it differs from the bare picture, so white parts of the
        // image itself are not taken for letters.
        letters[quadrant] += GetRValue(got) > 200 && GetGValue(got) > 200 && GetBValue(got) > 200;
      }
    for (int q = 0; q < 4; ++q) {
      if (q == corner) {
        EXPECT_GT(letters[q], 30) << "corner " << corner;
      } else {
        // Not a single pixel may change elsewhere, which also catches a line of text running over
        // into the next quarter.
        EXPECT_EQ(0, changed[q]) << "corner " << corner << " changed quadrant " << q;
      }
    }
  }
}

TEST_F(Drawing, CornerLinesComeFromTheFileAndTheWayItIsShown) {
  CDicomImage image;
  ASSERT_TRUE(image.OpenFile((*s_dir + "/ct.dcm").c_str()));
  // The lines are made from the file's data and this state alone, without drawing, so their text
  // can be checked exactly.
  radix::ShownState shown;
  shown.center = 40;
  shown.width = 400;
  shown.scale = 0.5;
  const radix::CornerLines lines = radix::MakeCornerLines(*image.GetDicomInfo(), shown);
  // Each line is closed with a bar, so a missing, extra or empty line shows up in the comparison.
  auto joined = [&](int corner) {
    std::string text;
    for (const CString& line : lines[size_t(corner)]) text += std::string(line.GetString()) + "|";
    return text;
  };
  // The first 20 characters are exactly the first two lines with their bars; lines after them are
  // left unchecked here.
  EXPECT_EQ("Test^Patient|P-0001|", joined(radix::kTopLeft).substr(0, 20));
  EXPECT_NE(std::string::npos, joined(radix::kTopRight).find("General Hospital|2026-01-01"));
  EXPECT_EQ("Se: 3|Im: 1|", joined(radix::kBottomLeft));
  EXPECT_EQ("W: 400 L: 40|Zoom: 0.50|T: 2.5mm|", joined(radix::kBottomRight));
}

TEST_F(Drawing, APictureThatDoesNotFitTheDiskLeavesNoFile) {
  SUITE_RUN_WITH_PRIVATE_MOUNTS();
  const std::string folder = *s_dir + "/full";
  suitetest::SmallDisk disk(folder, 64 * 1024);
  ASSERT_TRUE(disk.Mounted()) << disk.Reason();
  // The disk must be full before saving. At its own size the image makes a BMP of 54 + 768 x 256 =
  // 196662 bytes, too big for 65536 even when empty, but a JPEG might have fitted.
  disk.Fill();
  CDicomImage image;
  ASSERT_TRUE(image.OpenFile((*s_dir + "/ct.dcm").c_str()));
  for (int type : {IMAGE_TYPE_JPEG, IMAGE_TYPE_BMP}) {
    const std::string target = folder + (type == IMAGE_TYPE_JPEG ? "/big.jpg" : "/big.bmp");
    EXPECT_EQ(0, image.SaveFile(target.c_str(), type, nullptr, nullptr));
    struct stat st;
    // lstat also sees a link that leads nowhere, so its failure means that nothing is left under
    // that name.
    EXPECT_NE(0, lstat(target.c_str(), &st)) << target << " was left behind";
  }
}

// The buffer is static, one for the whole process, so the test releases it at the end and does not
// leave it to tests that run later. A size of 0 is refused.
TEST(DisplayBuffer, AllocatedFromStartToEnd) {
  EXPECT_FALSE(CDicomImage::AllocDisplayBuffer(0));
  ASSERT_TRUE(CDicomImage::AllocDisplayBuffer(0x2800000));
  EXPECT_EQ(0x2800000, CDicomImage::GetDisplayBufferSize());
  CDicomImage::ReleaseDisplayBuffer();
  EXPECT_EQ(0, CDicomImage::GetDisplayBufferSize());
}

}  // namespace
