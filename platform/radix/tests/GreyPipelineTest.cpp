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
