// Files that lie: each gives a clear error text, drawn on the image, and nothing is allocated for
// what the file only claims.
#include <radix/CDicomImage.h>

#include <gdi/Gdi.h>
#include <gdi/SurfaceDC.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include "DrawingHelpers.h"
#include <testing/SyntheticStudies.h>

using namespace radix_test;

namespace {

// Position of the first occurrence of `needle` in `bytes` after `from`.
size_t Find(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& needle, size_t from = 0) {
  auto it = std::search(bytes.begin() + long(from), bytes.end(), needle.begin(), needle.end());
  return size_t(it - bytes.begin());
}

// Loads a file, lets `edit` change its data set and saves it again.
void Edit(const std::string& from, const std::string& to, const std::function<void(DcmDataset&)>& edit,
          E_TransferSyntax xfer = EXS_Unknown) {
  DcmFileFormat file;
  ASSERT_TRUE(file.loadFile(from.c_str()).good());
  edit(*file.getDataset());
  ASSERT_TRUE(
      file.saveFile(to.c_str(), xfer == EXS_Unknown ? file.getDataset()->getOriginalXfer() : xfer).good());
}

class HostileFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = NewFolder("hostile");
    ImageSpec ct = CtSlice(0, 128);
    WriteNative(m_dir + "/ct.dcm", ct);
    m_good = ReadBytes(m_dir + "/ct.dcm");
  }
  // Opens the file, which must fail with a text containing `expect`, and checks that drawing
  // shows that text (white on black) rather than a picture.
  void ExpectRefused(const std::string& path, const std::string& expect) {
    CDicomImage image;
    EXPECT_FALSE(image.OpenFile(path.c_str())) << path;
    const std::string error = image.GetErrorText().GetString();
    EXPECT_NE(std::string::npos, error.find(expect)) << "error was: " << error;
    Canvas canvas(320, 120);
    const CRect rect(0, 0, 320, 120);
    EXPECT_TRUE(image.ShowImage(&canvas.dc, &rect, nullptr));
    int white = 0, black = 0;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 320; ++x) {
        const COLORREF c = canvas.surface.GetPixel(x, y);
        white += GetRValue(c) > 200;
        black += c == RGB(0, 0, 0);
      }
    EXPECT_GT(white, 20) << "no error text drawn for " << path;
    EXPECT_GT(black, 320 * 60);
  }
  std::string m_dir;
  std::vector<uint8_t> m_good;
};

TEST_F(HostileFiles, TruncatedFilesAreRefused) {
  for (size_t keep : {m_good.size() / 2, m_good.size() - 1000, size_t(200)}) {
    std::vector<uint8_t> cut(m_good.begin(), m_good.begin() + long(keep));
    const std::string path = m_dir + "/cut" + std::to_string(keep) + ".dcm";
    WriteBytes(path, cut);
    CDicomImage image;
    EXPECT_FALSE(image.OpenFile(path.c_str())) << keep;
    EXPECT_FALSE(image.GetErrorText().IsEmpty()) << keep;
  }
  ExpectRefused(m_dir + "/cut" + std::to_string(m_good.size() / 2) + ".dcm", "");
}

TEST_F(HostileFiles, APixelDataLengthBeyondTheFileIsRefusedBeforeAllocating) {
  // (7FE0,0010) OW 00 00 then the 4-byte length.
  const size_t at = Find(m_good, {0xE0, 0x7F, 0x10, 0x00, 'O', 'W', 0, 0});
  ASSERT_LT(at, m_good.size());
  std::vector<uint8_t> bytes = m_good;
  bytes[at + 8] = 0xF0, bytes[at + 9] = 0xFF, bytes[at + 10] = 0xFF, bytes[at + 11] = 0x7F;
  WriteBytes(m_dir + "/lying.dcm", bytes);
  CDicomImage image;
  EXPECT_FALSE(image.OpenFile((m_dir + "/lying.dcm").c_str()));
  EXPECT_FALSE(image.GetErrorText().IsEmpty());
}

TEST_F(HostileFiles, PixelDataShorterThanTheImageIsRefused) {
  Edit(m_dir + "/ct.dcm", m_dir + "/short.dcm",
       [](DcmDataset& ds) { ds.putAndInsertUint16(DCM_Rows, 4000); });
  ExpectRefused(m_dir + "/short.dcm", "pixel data holds 32768 bytes, the image needs 1024000");
  Edit(m_dir + "/ct.dcm", m_dir + "/frames.dcm",
       [](DcmDataset& ds) { ds.putAndInsertString(DCM_NumberOfFrames, "3"); });
  ExpectRefused(m_dir + "/frames.dcm", "pixel data holds");
}

TEST_F(HostileFiles, HugeOrMalformedFrameCountsAreRefused) {
  for (const char* count : {"2147483648", "4294967296", "99999999999999999999", "-1", "12x"}) {
    const std::string path = m_dir + "/count.dcm";
    Edit(m_dir + "/ct.dcm", path, [&](DcmDataset& ds) { ds.putAndInsertString(DCM_NumberOfFrames, count); });
    ExpectRefused(path, "number of frames");
  }
  // The same count on compressed data: one fragment cannot hold them.
  std::string why;
  ASSERT_TRUE(Convert(m_dir + "/ct.dcm", m_dir + "/rle.dcm", "rle", why)) << why;
  Edit(m_dir + "/rle.dcm", m_dir + "/rle_count.dcm",
       [](DcmDataset& ds) { ds.putAndInsertString(DCM_NumberOfFrames, "65536"); });
  ExpectRefused(m_dir + "/rle_count.dcm", "fragments for 65536 frames");
}

TEST_F(HostileFiles, UnsupportedLayoutsAreNamed) {
  Edit(m_dir + "/ct.dcm", m_dir + "/bits.dcm",
       [](DcmDataset& ds) { ds.putAndInsertUint16(DCM_BitsAllocated, 32); });
  ExpectRefused(m_dir + "/bits.dcm", "bits allocated 32 not supported");
  Edit(m_dir + "/ct.dcm", m_dir + "/stored.dcm",
       [](DcmDataset& ds) { ds.putAndInsertUint16(DCM_BitsStored, 17); });
  ExpectRefused(m_dir + "/stored.dcm", "bits stored");
  Edit(m_dir + "/ct.dcm", m_dir + "/nopixels.dcm",
       [](DcmDataset& ds) { ds.findAndDeleteElement(DCM_PixelData); });
  ExpectRefused(m_dir + "/nopixels.dcm", "no pixel data");
  WriteBytes(m_dir + "/text.dcm", std::vector<uint8_t>(300, 'A'));
  ExpectRefused(m_dir + "/text.dcm", "not a readable DICOM file");
}

TEST_F(HostileFiles, FailingCompressedStreamsGiveTheDecodersReason) {
  struct Case {
    const char* how;
    const char* expect;
  } cases[] = {{"j2k", "JPEG 2000 data"},
               {"jpegls", "compressed pixel data not decoded"},
               {"jpeg-lossless", "JPEG data"},
               {"rle", "RLE"}};
  for (const Case& c : cases) {
    const std::string packed = m_dir + "/" + c.how + ".dcm";
    std::string why;
    ASSERT_TRUE(Convert(m_dir + "/ct.dcm", packed, c.how, why)) << why;
    std::vector<uint8_t> bytes = ReadBytes(packed);
    // The first fragment after the (empty or short) offset table: FE FF 00 E0 items.
    size_t item = Find(bytes, {0xFE, 0xFF, 0x00, 0xE0});
    item = Find(bytes, {0xFE, 0xFF, 0x00, 0xE0}, item + 4);
    ASSERT_LT(item + 64, bytes.size()) << c.how;
    // Its stream header is wiped past the first bytes, so its markers or offsets mean nothing.
    std::fill(bytes.begin() + long(item) + 8 + 2, bytes.begin() + long(item) + 8 + 40, 0x00);
    const std::string bad = m_dir + "/bad_" + c.how + ".dcm";
    WriteBytes(bad, bytes);
    ExpectRefused(bad, c.expect);
  }
}

}  // namespace
