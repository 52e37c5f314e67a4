// Attributes: the members filled on opening, lookups by tag (nested ones too), sequences, the
// dump, series opening, frames and pixel unloading, images built from raw samples.
#include <radix/CDicomImage.h>

#include <gtest/gtest.h>

#include <cstring>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <testing/SyntheticStudies.h>

using namespace radix_test;

namespace {

// Each test gets a fresh setup: a synthetic CT slice is written, reopened through DCMTK, given
// sequences and private elements, and saved as ct.dcm, the file the tests open. The expected
// values below come partly from CtSlice and partly from the insertions here.
class Attributes : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = NewFolder("info");
    ImageSpec ct = CtSlice(7, 64);
    WriteNative(m_dir + "/plain.dcm", ct);
    DcmFileFormat file;
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
    // half-built ct.dcm.
    ASSERT_TRUE(file.loadFile((m_dir + "/plain.dcm").c_str()).good());
    DcmDataset* ds = file.getDataset();
    // A PET dose inside its sequence, a private reference object and referenced images.
    DcmItem* dose = nullptr;
    // Item number -2 makes DCMTK append a new item instead of looking for an existing one.
    ASSERT_TRUE(ds->findOrCreateSequenceItem(DCM_RadiopharmaceuticalInformationSequence, dose, -2).good());
    dose->putAndInsertString(DCM_RadionuclideTotalDose, "370000000");
    dose->putAndInsertString(DCM_RadionuclideHalfLife, "6586.2");
    ds->putAndInsertString(DCM_PatientWeight, "72.5");
    DcmItem* priv = nullptr;
    ds->putAndInsertString(DcmTag(0x2005, 0x0010, EVR_LO), "Maker Private");
    // The VR is spelled out so that the element is a sequence whatever DCMTK's dictionary holds
    // for this private tag.
    ASSERT_TRUE(ds->findOrCreateSequenceItem(DcmTag(0x2005, 0x1491, EVR_SQ), priv, -2).good());
    priv->putAndInsertString(DCM_RescaleIntercept, "-7");
    priv->putAndInsertString(DCM_RescaleSlope, "2.5");
    priv->putAndInsertString(DCM_RescaleType, "US");
    // The UIDs are in descending order on purpose of the lookup test: file order and sorted order
    // differ, so a sorted result would show. Each pass appends its own item.
    for (const char* uid : {"1.2.3.4.2", "1.2.3.4.1"}) {
      DcmItem* ref = nullptr;
      ASSERT_TRUE(priv->findOrCreateSequenceItem(DCM_ReferencedImageSequence, ref, -2).good());
      ref->putAndInsertString(DCM_ReferencedSOPInstanceUID, uid);
    }
    // Explicit little endian stores each element's VR in the file; its UID, 1.2.840.10008.1.2.1,
    // is what the lookup of 0002,0010 expects.
    ASSERT_TRUE(file.saveFile((m_dir + "/ct.dcm").c_str(), EXS_LittleEndianExplicit).good());
  }
  std::string m_dir;
};

TEST_F(Attributes, MembersAreFilledOnOpening) {
  CDicomImage image;
  ASSERT_TRUE(image.OpenFile((m_dir + "/ct.dcm").c_str()));
  CDicomInfo* info = image.GetDicomInfo();
  EXPECT_TRUE(info->m_bHeaderValues);
  EXPECT_STREQ("Test^Patient", info->m_strPatientName.GetString());
  EXPECT_STREQ("P-0001", info->m_strPatientID.GetString());
  EXPECT_STREQ("CT", info->m_strModality.GetString());
  EXPECT_EQ(3, info->m_nSeriesNumber);
  // The instance number counts from one, so slice 7 is image 8.
  EXPECT_EQ(8, info->m_nImageNumber);
  EXPECT_STREQ("General Hospital", info->GetHospital().GetString());
  // The private item holds -7 and 2.5 under the same two tags; the members must keep the values of
  // the image itself.
  EXPECT_DOUBLE_EQ(-1024, info->m_dRescaleIntercept);
  EXPECT_DOUBLE_EQ(1, info->m_dRescaleSlope);
  // The attribute has two values, 40\400; the single members take the first pair, 40 and 400,
  // while the arrays keep both.
  EXPECT_EQ(40, info->m_nWindowCenter);
  EXPECT_EQ(400, info->m_nWindowWidth);
  ASSERT_EQ(2u, info->m_arrWindowCenter.size());
  EXPECT_DOUBLE_EQ(1500, info->m_arrWindowWidth[1]);
  EXPECT_DOUBLE_EQ(0.488, info->m_dPixelSpacing[0]);
  EXPECT_DOUBLE_EQ(17.5, info->m_dSlicePosition);  // slice 7 at 2.5 mm, axial
  EXPECT_DOUBLE_EQ(2.5, info->m_dSliceThickness);
  EXPECT_STREQ("1\\0\\0\\0\\1\\0", info->m_strImageOrientationPatient.GetString());
  EXPECT_EQ(16, info->m_nBitsAllocated);
  EXPECT_EQ(1, info->m_nNumberOfFrames);
  EXPECT_EQ(64, image.GetRows());
  // Pixel values are in modality units.
  const auto* stored = static_cast<const int16_t*>(image.GetCurrentDcmPixels());
  ASSERT_NE(nullptr, stored);
  // With slope 1 and intercept -1024, a stored 100 would read as -924.
  EXPECT_EQ(stored[0] - 1024, image.GetPixelValue(0, 0));
  // Positions outside the image read as 0, which is also a possible pixel value, so the result
  // alone doesn't tell them apart. Valid indices here end at 63.
  EXPECT_EQ(0, image.GetPixelValue(-1, 0));
  EXPECT_EQ(0, image.GetPixelValue(64, 0));
  EXPECT_LT(image.GetMinPixelValue(), image.GetMaxPixelValue());
}

TEST_F(Attributes, ValuesByTagTextAndNumberIncludingNestedOnes) {
  CDicomImage image;
  ASSERT_TRUE(image.OpenFile((m_dir + "/ct.dcm").c_str()));
  CDicomInfo* info = image.GetDicomInfo();
  // The dose and half-life exist only inside a sequence item, so those lookups must descend.
  // 0002,0010 sits in the file meta header, outside the data set. Pixel data is present but gives
  // an empty text, as do malformed tags, while blanks around a tag are ignored.
  struct Case {
    const char* tag;
    const char* value;
  } cases[] = {
      {"0010,0010", "Test^Patient"},
      {"0028,1050", "40\\400"},
      {"0018,1074", "370000000"},
      {"0018,1075", "6586.2"},
      {"0010,1030", "72.5"},
      {"0002,0010", "1.2.840.10008.1.2.1"},
      {"0008,1030", ""},
      {"7FE0,0010", ""},
      {"zzzz,0010", ""},
      {"0010", ""},
      {" 0010,0020 ", "P-0001"},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.value, info->GetDicomValue(c.tag).GetString()) << c.tag;
  EXPECT_STREQ("P-0001", info->GetDicomValue(0x0010, 0x0020, 0).GetString());
  // A group number has 16 bits, so 0x10000 cannot exist; the answer is an empty text.
  EXPECT_STREQ("", info->GetDicomValue(0x10000, 0x0020, 0).GetString());
  // Without the data set the lookups give nothing, and it loads again from the file.
  info->ClearDcmDataset();
  EXPECT_STREQ("", info->GetDicomValue("0010,0010").GetString());
  ASSERT_TRUE(info->LoadDcmDataset(0));
  EXPECT_STREQ("Test^Patient", info->GetDicomValue("0010,0010").GetString());
}

TEST_F(Attributes, SequenceLookupsGiveEachItemsValues) {
  CDicomImage image;
  ASSERT_TRUE(image.OpenFile((m_dir + "/ct.dcm").c_str()));
  std::vector<CDicomSequenceItem> items;
  // The values of an item stand in the order of the requested tags, so values[0] belongs to
  // 0028,1052.
  ASSERT_EQ(
      1, image.GetDicomInfo()->GetSequenceItems("2005,1491", {"0028,1052", "0028,1053", "0028,1054"}, items));
  EXPECT_STREQ("-7", items[0].values[0].GetString());
  EXPECT_STREQ("2.5", items[0].values[1].GetString());
  EXPECT_STREQ("US", items[0].values[2].GetString());
  // This sequence was put inside the private item, so the search reaches nested sequences. The
  // vector is reused, and its earlier content is replaced.
  ASSERT_EQ(2, image.GetDicomInfo()->GetSequenceItems("0008,1140", {"0008,1155", "0008,0000"}, items));
  EXPECT_STREQ("1.2.3.4.2", items[0].values[0].GetString());
  EXPECT_STREQ("1.2.3.4.1", items[1].values[0].GetString());
  // A tag that the item lacks keeps its place with an empty text, so the indices still match the
  // request.
  EXPECT_STREQ("", items[1].values[1].GetString());
  EXPECT_EQ(0, image.GetDicomInfo()->GetSequenceItems("0040,0275", {"0008,1155"}, items));
}

TEST_F(Attributes, DumpGivesOneTextPerAttribute) {
  CDicomImage image;
  ASSERT_TRUE(image.OpenFile((m_dir + "/ct.dcm").c_str()));
  CStringList lines;
  image.GetDicomInfo()->Dump(lines);
  ASSERT_GT(lines.GetCount(), 30);
  bool name = false, dose = false, pixels = false;
  for (POSITION pos = lines.GetHeadPosition(); pos;) {
    const CString line = lines.GetNext(pos);
    // One attribute must stay on one line, since a list entry stands for one attribute.
    EXPECT_EQ(-1, line.Find('\n'));
    if (line.Find("(0010,0010) PN [Test^Patient]") >= 0) name = true;
    // The dose is nested, so finding it shows that the dump goes into sequence items. Find gives
    // -1 for no match, hence the test for 0 or more.
    if (line.Find("(0018,1074)") >= 0) dose = true;
    if (line.Find("(7fe0,0010)") >= 0) pixels = true;
  }
  EXPECT_TRUE(name);
  EXPECT_TRUE(dose);
  EXPECT_TRUE(pixels);
}

TEST(Frames, MultiFrameClipsDecodeEachFrameAndUnload) {
  const std::string dir = NewFolder("frames");
  ImageSpec clip = UltrasoundClip(30, 64, 80);
  WriteNative(dir + "/native.dcm", clip);
  std::string why;
  ASSERT_TRUE(Convert(dir + "/native.dcm", dir + "/clip.dcm", "jpeg-baseline", why)) << why;
  CDicomImage image;
  ASSERT_TRUE(image.OpenFile((dir + "/clip.dcm").c_str())) << image.GetErrorText().GetString();
  EXPECT_EQ(30, image.GetFrameCount());
  EXPECT_EQ(30, image.GetDicomInfo()->m_nNumberOfFrames);
  EXPECT_EQ(0, image.GetCurrentFrame());
  ASSERT_TRUE(image.SetCurrentFrame(29));
  EXPECT_EQ(29, image.GetCurrentFrame());
  // Frames count from zero, so 30 is one past the end. A refused index leaves the current frame at
  // 29.
  EXPECT_FALSE(image.SetCurrentFrame(30));
  EXPECT_FALSE(image.SetCurrentFrame(-1));
  EXPECT_EQ(29, image.GetCurrentFrame());
  // Frame 29's pixels (RGB) are near the original frame 29 and not frame 0.
  const auto* p = static_cast<const uint8_t*>(image.GetCurrentDcmPixels());
  ASSERT_NE(nullptr, p);
  // One frame is 64 x 80 pixels of three samples, 15360 values, so frame 29 starts at value 445440
  // of the clip.
  const size_t n = 64 * 80 * 3;
  double near29 = 0, near0 = 0;
  for (size_t i = 0; i < n; ++i) {
    near29 += std::abs(p[i] - clip.values[29 * n + i]);
    near0 += std::abs(p[i] - clip.values[i]);
  }
  // Baseline JPEG is lossy, so the mean difference per sample is bounded instead of required to be
  // zero.
  EXPECT_LT(near29 / n, 4);
  EXPECT_LT(near29, near0);
  // With 1 the current pixels stay loaded; with 0 they go, and the pointer becomes null.
  image.PixelUnload(1);
  EXPECT_NE(nullptr, image.GetCurrentDcmPixels());
  image.PixelUnload(0);
  EXPECT_EQ(nullptr, image.GetCurrentDcmPixels());
  EXPECT_FALSE(image.IsPixelLoaded());
  // The data set is dropped as well, so the reload has to work without one in memory.
  image.GetDicomInfo()->ClearDcmDataset();
  ASSERT_TRUE(image.PixelReload(-1));
  EXPECT_NE(nullptr, image.GetCurrentDcmPixels());
  image.PixelUnloadByID(29);
  EXPECT_EQ(nullptr, image.GetCurrentDcmPixels());
}

TEST(Series, ASeriesOpensOnTheWorkerThreadsInOrder) {
  const std::string dir = NewFolder("series");
  std::vector<CString> paths;
  std::string studyUid, seriesUid;
  for (int i = 0; i < 40; ++i) {
    ImageSpec s = CtSlice(i, 512);
    // The first pass hands over empty UIDs; later passes reuse what the spec held after writing,
    // which puts all slices in one series.
    s.studyUid = studyUid, s.seriesUid = seriesUid;
    const std::string path = dir + "/ct" + std::to_string(i) + ".dcm";
    WriteNative(path, s);
    studyUid = s.studyUid, seriesUid = s.seriesUid;
    paths.push_back(path.c_str());
  }
  paths.push_back((dir + "/missing.dcm").c_str());
  std::vector<std::unique_ptr<CDicomImage>> images;
  // The result counts the images that opened, while the vector has one entry per path, including
  // the missing file.
  EXPECT_EQ(40, CDicomImage::OpenSeries(paths, images));
  ASSERT_EQ(41u, images.size());
  for (int i = 0; i < 40; ++i) {
    // Results follow the order of the paths, whichever thread finishes first: entry 39 is image 40
    // at 97.5 mm.
    EXPECT_EQ(i + 1, images[size_t(i)]->GetDicomInfo()->m_nImageNumber);
    EXPECT_DOUBLE_EQ(i * 2.5, images[size_t(i)]->GetDicomInfo()->m_dSlicePosition);
    EXPECT_STREQ(seriesUid.c_str(), images[size_t(i)]->GetDicomInfo()->m_strSeriesInstanceUID.GetString());
  }
  // A failed path still yields an object, which carries the reason.
  EXPECT_STREQ("file not found", images[40]->GetErrorText().GetString());
}

TEST(RawSamples, LoadImageTakesTheTemplatesAttributes) {
  const std::string dir = NewFolder("raw");
  ImageSpec ct = CtSlice(2, 64);
  WriteNative(dir + "/ct.dcm", ct);
  CDicomImage source;
  ASSERT_TRUE(source.OpenFile((dir + "/ct.dcm").c_str()));
  // Only the member changes, not the file, so the built image must take its orientation from the
  // template's members.
  source.GetDicomInfo()->m_strImageOrientationPatient = "0\\1\\0\\0\\0\\-1";
  // This buffer goes in with a last argument of 1 and is not deleted here; the vector further
  // down, which frees its own memory, goes in with 0.
  auto* pixels = new BYTE[32 * 48 * 2];
  for (int i = 0; i < 32 * 48; ++i) {
    // The samples repeat from -50 to 149, so negative values test the signed reading.
    const int16_t v = int16_t(i % 200 - 50);
    std::memcpy(pixels + i * 2, &v, 2);
  }
  CDicomImage built;
  // Width comes before height; the two differ so that a swap would show.
  ASSERT_TRUE(built.LoadImageA(pixels, 32, 48, 16, &source, 1)) << built.GetErrorText().GetString();
  EXPECT_EQ(48, built.GetRows());
  EXPECT_EQ(32, built.GetColumns());
  CDicomInfo* info = built.GetDicomInfo();
  EXPECT_STREQ("0\\1\\0\\0\\0\\-1", info->m_strImageOrientationPatient.GetString());
  EXPECT_STREQ("Test^Patient", info->m_strPatientName.GetString());
  EXPECT_DOUBLE_EQ(-1024, info->m_dRescaleIntercept);
  // The built image is a new instance and needs its own UID, though the patient data is copied.
  EXPECT_STRNE(source.GetDicomInfo()->m_strSOPInstanceUID.GetString(), info->m_strSOPInstanceUID.GetString());
  EXPECT_EQ(-50 - 1024, built.GetPixelValue(0, 0));
  // Sample 199 is the first 149; at 32 columns it lies in column 7, row 6, and the template's
  // intercept makes it -875.
  EXPECT_EQ(149 - 1024, built.GetPixelValue(199 % 32, 199 / 32));
  EXPECT_EQ(source.GetWindowCenter(), built.GetWindowCenter());
  EXPECT_FALSE(built.LoadImageA(nullptr, 32, 48, 16, &source, 0));
  std::vector<BYTE> odd(10);
  // A depth of 12 is refused. The ten bytes would not hold ten two-byte samples, so the refusal
  // must come before any such copy.
  EXPECT_FALSE(built.LoadImageA(odd.data(), 2, 5, 12, &source, 0));
}

}  // namespace
