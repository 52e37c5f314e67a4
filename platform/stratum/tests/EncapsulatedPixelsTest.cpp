// The checks that guard DCMTK's JPEG and RLE decoders: the walk over JPEG marker segments and the
// RLE header check, on streams built here and on compressed DICOM files damaged after writing.
#include <stratum/CDcmImage.h>
#include <radix/EncapsulatedPixels.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcrleerg.h>

#include <testing/DicomWriter.h>
#include "TestImages.h"

using namespace stratum_test;
using radix::ByteRange;
using radix::CheckJpegFragments;
using radix::CheckRleFragments;
using suitetest::DicomSpec;
using suitetest::WriteDicom;

namespace {

// A marker segment: FF, the marker, the length (payload + 2) and the payload.
Bytes Seg(uint8_t marker, const Bytes& payload) {
  // The length goes high byte first and counts its own two bytes: a 5-byte payload gives 00 07. A
  // payload over 65533 bytes would not fit in the 16 bits and would wrap.
  Bytes out = {0xFF, marker, uint8_t((payload.size() + 2) >> 8), uint8_t((payload.size() + 2) & 0xFF)};
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
const Bytes kSoi = {0xFF, 0xD8}, kEoi = {0xFF, 0xD9};
// Entropy-coded bytes with a stuffed zero, a restart marker and fill bytes before the EOI.
const Bytes kScanData = {0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56, 0xFF, 0xFF};

// One image: SOI, APP0, a frame header, a scan and EOI.
Bytes Image(const Bytes& app = {'J', 'F', 'I', 'F', 0}) {
  // With the default payload this is 45 bytes, and the cases below index into it: APP0's marker is
  // at 2, its length at 4 and 5, its payload from 6, and the last 11 bytes are the scan data and
  // EOI.
  return Cat({kSoi, Seg(0xE0, app), Seg(0xC0, {8, 0, 2, 0, 2, 1, 1, 0x11, 0}),
              Seg(0xDA, {1, 1, 0, 0, 0x3F, 0}), kScanData, kEoi});
}

// Runs the walk over the pieces and also checks that a reason is given exactly when the stream is
// refused. The ranges point into the caller's vectors, which must live until the call returns.
bool Check(const std::vector<Bytes>& pieces, std::string* why = nullptr) {
  std::vector<ByteRange> ranges;
  for (const Bytes& p : pieces) ranges.push_back(ByteRange{p.data(), p.size()});
  std::string reason;
  const bool ok = CheckJpegFragments(ranges, reason);
  if (why) *why = reason;
  EXPECT_EQ(ok, reason.empty()) << reason;
  return ok;
}

TEST(JpegStream, WellFormedStreamsPass) {
  const Bytes one = Image();
  // The odd 45 bytes of `one` plus a zero make an even fragment, as DICOM requires. The split 6
  // bytes before the end falls between FF and D0 of the restart marker, so the second fragment
  // starts with D0 and the scan has to carry on across the boundary.
  struct Case {
    const char* what;
    std::vector<Bytes> pieces;
  } cases[] = {
      {"one image in one fragment", {one}},
      {"padded to an even length", {Cat({one, {0}})}},
      {"split inside the scan", {Bytes(one.begin(), one.end() - 6), Bytes(one.end() - 6, one.end())}},
      {"two images, one per fragment", {Cat({one, {0}}), one}},
      {"a segment of the largest length", {Image(Bytes(65533 - 2, 'x'))}},
  };
  for (const Case& c : cases) EXPECT_TRUE(Check(c.pieces)) << c.what;
}

TEST(JpegStream, StreamsWhoseSegmentsDoNotChainAreRefused) {
  const Bytes one = Image();
  Bytes lengthOne = one;
  // The length counts itself, so 2 is the smallest valid value; 1 would lead back into the length
  // field.
  lengthOne[5] = 1;  // APP0's length
  Bytes pastEnd = one;
  pastEnd[4] = 0x40;
  // APP0 holding FF 01 where the second fragment begins: the whole chains, the piece does not.
  const Bytes app = {'a', 'b', 0xFF, 0x01, 'c', 'd', 'e', 'f'};
  // The payload starts at byte 6, so FF 01 sits at 8 and 9, and the cut at 8 makes the second
  // fragment begin with it.
  const Bytes withTem = Image(app);
  struct Case {
    const char* what;
    std::vector<Bytes> pieces;
  } cases[] = {
      {"no fragments", {}},
      {"only padding", {{0, 0}}},
      {"no start of image", {Bytes(one.begin() + 2, one.end())}},
      {"a TEM marker", {Cat({kSoi, {0xFF, 0x01}, Bytes(one.begin() + 2, one.end())})}},
      {"a reserved marker", {Cat({kSoi, Seg(0x02, {1, 2}), Bytes(one.begin() + 2, one.end())})}},
      {"a stuffed zero between segments", {Cat({kSoi, {0xFF, 0x00}, Bytes(one.begin() + 2, one.end())})}},
      {"a segment length of 1", {lengthOne}},
      {"a segment past the end", {pastEnd}},
      {"no end of image", {Bytes(one.begin(), one.end() - 2)}},
      {"cut inside a length", {Bytes(one.begin(), one.begin() + 5)}},
      {"bytes after the end of image", {Cat({one, {0, 7}})}},
      {"a fragment starting on TEM",
       {Bytes(withTem.begin(), withTem.begin() + 8), Bytes(withTem.begin() + 8, withTem.end())}},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_FALSE(Check(c.pieces, &why)) << c.what;
    EXPECT_EQ(0u, why.find("JPEG ")) << c.what << ": " << why;
  }
}

// An RLE header for the segment offsets given, then `body` bytes.
Bytes Rle(std::vector<uint32_t> offsets, size_t body, uint32_t count = 0) {
  // The header is 16 little-endian 32-bit numbers, the count and 15 offsets. Rle({64, 70, 80}, 30)
  // makes 94 bytes whose segments are 6, 10 and 14 bytes long.
  Bytes out(64 + body, 0x11);
  // Taken before the resize below, which would make the count 15. A nonzero `count` lets the
  // header claim more segments than it has offsets for.
  const uint32_t n = count ? count : uint32_t(offsets.size());
  offsets.resize(15, 0);
  for (int i = 0; i < 16; ++i) {
    const uint32_t v = i == 0 ? n : offsets[size_t(i - 1)];
    for (int b = 0; b < 4; ++b) out[size_t(4 * i + b)] = uint8_t(v >> (8 * b));
  }
  return out;
}

TEST(RleFragments, HeadersMustPointInsideTheirFragment) {
  // 0xFFFFF840 is -1984 as a signed 32-bit number, so a signed comparison with the fragment's size
  // would miss it. In the last case 74 is both the second offset and the fragment's size, which
  // leaves that segment no bytes.
  struct Case {
    const char* what;
    std::vector<Bytes> pieces;
    bool ok;
  } cases[] = {
      {"one segment", {Rle({64}, 10)}, true},
      {"three segments, two frames", {Rle({64, 70, 80}, 30), Rle({64, 70, 80}, 30)}, true},
      {"no fragments", {}, false},
      {"header cut short", {Bytes(40, 0)}, false},
      {"no segments", {Rle({}, 10)}, false},
      {"sixteen segments", {Rle({64}, 10, 16)}, false},
      {"first offset not 64", {Rle({60}, 10)}, false},
      {"offset past the fragment", {Rle({0xFFFFF840u}, 10)}, false},
      {"offsets going back", {Rle({64, 80, 70}, 30)}, false},
      {"an empty last segment", {Rle({64, 74}, 10)}, false},
  };
  for (const Case& c : cases) {
    std::vector<ByteRange> ranges;
    for (const Bytes& p : c.pieces) ranges.push_back(ByteRange{p.data(), p.size()});
    std::string why;
    EXPECT_EQ(c.ok, CheckRleFragments(ranges, why)) << c.what;
    EXPECT_EQ(c.ok, why.empty()) << c.what << ": " << why;
    if (!c.ok) {
      EXPECT_EQ(0u, why.find("RLE ")) << c.what << ": " << why;
    }
  }
}

class CompressedDicom : public ::testing::Test {
 protected:
  // A JPEG-compressed DICOM file, its bytes and where its JPEG stream starts.
  void SetUp() override {
    DicomSpec s;
    s.rows = 8;
    s.columns = 8;
    s.bitsAllocated = 8;
    for (int i = 0; i < 64; ++i) s.values.push_back(i * 4);
    s.jpeg = true;
    WriteDicom(m_dir / "good.dcm", s);
    m_bytes = ReadFile(m_dir / "good.dcm");
    // The third FF starts the marker after SOI and makes a chance match elsewhere less likely.
    // With no match m_soi equals the file size, the assertion fails and gtest skips the test body.
    const Bytes soi = {0xFF, 0xD8, 0xFF};
    m_soi = size_t(std::search(m_bytes.begin(), m_bytes.end(), soi.begin(), soi.end()) - m_bytes.begin());
    ASSERT_LT(m_soi, m_bytes.size());
  }
  // Overwrites bytes in place, so the file keeps its size and the DICOM lengths around the JPEG
  // stream still hold. `at` plus the length of `with` must stay within the file. A later call
  // replaces the same bad.dcm.
  std::string Damaged(size_t at, const Bytes& with) {
    Bytes bytes = m_bytes;
    std::copy(with.begin(), with.end(), bytes.begin() + long(at));
    const std::string path = m_dir / "bad.dcm";
    WriteFile(path, bytes);
    return path;
  }
  TempFolder m_dir;
  Bytes m_bytes;
  size_t m_soi = 0;
};

TEST_F(CompressedDicom, DamagedMarkerStreamsAreRefusedWithAReason) {
  CDcmImage good;
  ASSERT_TRUE(good.OpenFile((m_dir / "good.dcm").c_str()));
  EXPECT_TRUE(good.GetErrorText().IsEmpty());
  // Where the JPEG stream ends: the last EOI of the file.
  size_t eoi = m_bytes.size() - 2;
  while (eoi > m_soi && !(m_bytes[eoi] == 0xFF && m_bytes[eoi + 1] == 0xD9)) --eoi;
  // The backward search stops at m_soi when it finds no FF D9, and this catches that.
  ASSERT_GT(eoi, m_soi);
  struct Case {
    const char* what;
    size_t at;
    Bytes with;
  } cases[] = {
      // DCMTK's scan for the frame header never ends on this one.
      {"a TEM marker after SOI", m_soi + 2, {0xFF, 0x01}},
      {"a reserved marker after SOI", m_soi + 2, {0xFF, 0x30}},
      {"a segment length of 0", m_soi + 4, {0x00, 0x00}},
      {"no end of image", eoi, {0x00, 0x00}},
  };
  for (const Case& c : cases) {
    CDcmImage img;
    EXPECT_FALSE(img.OpenFile(Damaged(c.at, c.with).c_str())) << c.what;
    EXPECT_FALSE(img.IsValid()) << c.what;
    EXPECT_EQ(0, img.GetErrorText().Find("JPEG ")) << c.what << ": " << img.GetErrorText().GetString();
  }
}

TEST_F(CompressedDicom, RleSegmentOffsetsOutsideTheFragmentAreRefused) {
  DicomSpec s;
  s.rows = 8;
  s.columns = 8;
  s.bitsAllocated = 8;
  for (int i = 0; i < 64; ++i) s.values.push_back(i);
  WriteDicom(m_dir / "plain.dcm", s);
  // DCMTK needs the RLE encoder registered before chooseRepresentation can compress, and the
  // dataset needs its RLE form before saveFile can write it.
  DcmRLEEncoderRegistration::registerCodecs();
  DcmFileFormat file;
  ASSERT_TRUE(file.loadFile((m_dir / "plain.dcm").c_str()).good());
  ASSERT_TRUE(file.getDataset()->chooseRepresentation(EXS_RLELossless, nullptr).good());
  ASSERT_TRUE(file.saveFile((m_dir / "rle.dcm").c_str(), EXS_RLELossless).good());
  CDcmImage good;
  ASSERT_TRUE(good.OpenFile((m_dir / "rle.dcm").c_str()));
  // The RLE header of the one fragment: one segment at offset 64.
  Bytes bytes = ReadFile(m_dir / "rle.dcm");
  // Count 1 and first offset 64, both little-endian: 8-bit pixels with one sample each take a
  // single RLE segment.
  const Bytes header = {1, 0, 0, 0, 64, 0, 0, 0};
  const auto at = std::search(bytes.begin(), bytes.end(), header.begin(), header.end());
  ASSERT_NE(at, bytes.end());
  // Little-endian 0xFFFFF840, the same offset as in the header test above; the count stays 1.
  at[4] = 0x40, at[5] = 0xF8, at[6] = 0xFF, at[7] = 0xFF;  // far past the fragment
  WriteFile(m_dir / "bad_rle.dcm", bytes);
  CDcmImage img;
  EXPECT_FALSE(img.OpenFile((m_dir / "bad_rle.dcm").c_str()));
  EXPECT_EQ(0, img.GetErrorText().Find("RLE ")) << img.GetErrorText().GetString();
}

}  // namespace
