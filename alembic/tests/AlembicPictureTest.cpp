// Pictures of DICOM files written with DCMTK: the codes of ToJPG and ToJpeg2 for each kind of
// bad input, the sizes of the pictures as libjpeg reads them back, and the corner information.
#include "AlembicFixture.h"

#include <testing/Command.h>

#include <sys/stat.h>

#include <functional>

namespace alembictest {
namespace {

using suitetest::JpegPicture;

class Pictures : public AlembicTest {
 protected:
  // A DICOM file below the test's folder.
  std::string Dicom(const std::string& name, const suitetest::DicomSpec& spec) {
    const std::string path = Path(name);
    suitetest::WriteDicom(path, spec);
    return path;
  }
  // Runs one of DCMTK's dcmodify changes on a file written before.
  void Modify(const std::string& path, const std::string& change) {
    int status = -1;
    suitetest::CommandOutput("dcmodify -nb " + change + " " + Quoted(path) + " 2>&1", &status);
    ASSERT_EQ(0, status) << change;
  }
  HRESULT ToJPG(const std::string& source, const std::string& target, long width) {
    return m_dicom->ToJPG(Text(source).GetBSTR(), Text(target).GetBSTR(), width);
  }
  bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
  }
};

// One bad input each: the code of ToJpeg2, the answer of ToJPG, and no picture left behind.
TEST_F(Pictures, EachBadInputGivesItsCodeAndWritesNothing) {
  struct Case {
    const char* what;
    std::function<std::string()> source;  // the DICOM file (made here)
    std::string target;                   // "" for the test folder's out.jpg
    long code;
    HRESULT toJpg;
  };
  const std::string missingFolder = Path("no-such-folder/out.jpg");
  const std::vector<Case> cases = {
      {"missing file", [&] { return Path("missing.dcm"); }, "", -1, S_FALSE},
      {"no DICOM file", [&] { return m_folder.Write("text.dcm", "just some text, no preamble"); }, "", -1,
       S_FALSE},
      {"no pixel data",
       [&] {
         const std::string path = Dicom("nopixels.dcm", Ramp(16, 16));
         Modify(path, "-ea \"(7fe0,0010)\"");
         return path;
       },
       "", -10, S_FALSE},
      {"0 columns",
       [&] {
         const std::string path = Dicom("nocolumns.dcm", Ramp(16, 16));
         Modify(path, "-m \"(0028,0011)=0\"");
         return path;
       },
       "", -2, S_FALSE},
      {"target in a missing folder", [&] { return Dicom("good.dcm", Ramp(16, 16)); }, missingFolder, -4,
       S_FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string source = c.source();
    const std::string target = c.target.empty() ? Path("out.jpg") : c.target;
    EXPECT_EQ(c.code, ToJpeg2(source, target, 0, 0));
    EXPECT_FALSE(Exists(target));
    EXPECT_EQ(c.toJpg, ToJPG(source, target, 0));
    EXPECT_FALSE(Exists(target));
  }
  // A negative width is refused before the file is looked at; a picture too large to draw
  // (10^10 pixels) is not attempted.
  const std::string good = Dicom("good.dcm", Ramp(16, 16));
  EXPECT_EQ(-4, ToJpeg2(good, Path("out.jpg"), 100000, 0));
  EXPECT_EQ(S_FALSE, ToJPG(good, Path("out.jpg"), 100000));
  EXPECT_FALSE(Exists(Path("out.jpg")));
  EXPECT_EQ(S_FALSE, ToJPG(good, Path("out.jpg"), -1));
  EXPECT_FALSE(Exists(Path("out.jpg")));
  EXPECT_EQ(S_OK, ToJPG(good, Path("out.jpg"), 0));
  EXPECT_TRUE(Exists(Path("out.jpg")));
}

TEST_F(Pictures, ASecondPictureThatCannotBeWrittenGivesMinus40AndKeepsTheFirst) {
  const std::string source = Dicom("ct.dcm", Ramp(64, 32));
  EXPECT_EQ(-40, ToJpeg2(source, Path("first.jpg"), 32, 0, Path("gone/second.jpg"), 16, 0));
  EXPECT_EQ(32, Picture(Path("first.jpg")).width);
  EXPECT_FALSE(Exists(Path("gone/second.jpg")));
  // Both written: 0, each at its own width.
  EXPECT_EQ(0, ToJpeg2(source, Path("first.jpg"), 32, 0, Path("second.jpg"), 16, 1));
  EXPECT_EQ(16, Picture(Path("first.jpg")).height);
  const JpegPicture second = Picture(Path("second.jpg"));
  EXPECT_EQ(16, second.width);
  EXPECT_EQ(8, second.height);
}

// A width gives a picture that wide, as high as the image's shape makes it; 0 keeps the size.
TEST_F(Pictures, SizesFollowTheWidthAndTheImagesShape) {
  struct Case {
    uint16_t columns, rows;
    long width;
    int pictureWidth, pictureHeight;
  };
  const Case cases[] = {
      {1024, 768, 512, 512, 384}, {1024, 768, 0, 1024, 768}, {300, 200, 100, 100, 66},
      {64, 64, 200, 200, 200},    {1, 1, 0, 1, 1},           {1, 1, 8, 8, 8},
      {1, 40, 0, 1, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows) + " at " + std::to_string(c.width));
    const std::string source = Dicom("image.dcm", Ramp(c.columns, c.rows));
    ASSERT_EQ(0, ToJpeg2(source, Path("two.jpg"), c.width, 0));
    JpegPicture picture = Picture(Path("two.jpg"));
    EXPECT_EQ(c.pictureWidth, picture.width);
    EXPECT_EQ(c.pictureHeight, picture.height);
    ASSERT_EQ(S_OK, ToJPG(source, Path("one.jpg"), c.width));
    picture = Picture(Path("one.jpg"));
    EXPECT_EQ(c.pictureWidth, picture.width);
    EXPECT_EQ(c.pictureHeight, picture.height);
  }
}

// The picture shows the whole image: the ramp runs dark to bright from the left edge to the
// right one, also for a one-pixel-high image, whose zoom would divide by zero.
TEST_F(Pictures, TheWholeImageFillsThePicture) {
  for (uint16_t rows : {uint16_t(1), uint16_t(50)}) {
    SCOPED_TRACE(rows);
    const std::string source = Dicom("ramp.dcm", Ramp(100, rows));
    ASSERT_EQ(0, ToJpeg2(source, Path("ramp.jpg"), 200, 0));
    const JpegPicture picture = Picture(Path("ramp.jpg"));
    ASSERT_EQ(200, picture.width);
    const int y = picture.height / 2;
    EXPECT_LT(picture.Grey(2, y), 30);
    EXPECT_GT(picture.Grey(197, y), 220);
    EXPECT_NEAR(128, picture.Grey(100, y), 20);
  }
}

// The four corner switches follow nInfo: with it, the patient's name stands at the top left and
// the window at the bottom right of a black image; without it, the picture stays black.
TEST_F(Pictures, CornerInformationIsDrawnOnlyWhenAsked) {
  const std::string source = Dicom("black.dcm", Black(256, 256));
  auto brightIn = [](const JpegPicture& p, int left, int top, int right, int bottom) {
    int bright = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) bright += p.Grey(x, y) > 160;
    return bright;
  };
  ASSERT_EQ(0, ToJpeg2(source, Path("with.jpg"), 256, 1, Path("without.jpg"), 256, 0));
  const JpegPicture with = Picture(Path("with.jpg")), without = Picture(Path("without.jpg"));
  ASSERT_EQ(256, with.width);
  EXPECT_GT(brightIn(with, 0, 0, 100, 24), 20) << "patient name at the top left";
  EXPECT_GT(brightIn(with, 156, 216, 256, 256), 20) << "window and zoom at the bottom right";
  EXPECT_EQ(0, brightIn(with, 100, 100, 156, 156)) << "the middle stays the image's";
  EXPECT_EQ(0, brightIn(without, 0, 0, 256, 256));
  // ToJPG draws the image alone.
  ASSERT_EQ(S_OK, ToJPG(source, Path("plain.jpg"), 256));
  EXPECT_EQ(0, brightIn(Picture(Path("plain.jpg")), 0, 0, 256, 256));
}

// Only ToJpeg empties LastError; the other picture members leave it, and paths may use "/".
TEST_F(Pictures, OnlyToJpegClearsTheLastError) {
  EXPECT_EQ(-1, DoUnZip(Path("missing.zip"), ""));
  const std::string error = LastError();
  ASSERT_FALSE(error.empty());
  const std::string source = Dicom("ct.dcm", Ramp(32, 32));
  EXPECT_EQ(0, ToJpeg2(source, Path("a.jpg"), 0, 0));
  EXPECT_EQ(S_OK, ToJPG(source, Path("b.jpg"), 0));
  LONG value = 99;
  EXPECT_EQ(S_OK, m_dicom->get_ToJPG2(Text(source).GetBSTR(), Text(Path("c.jpg")).GetBSTR(), 16, 0,
                                      Text("").GetBSTR(), 0, 0, &value));
  EXPECT_EQ(0, value);
  EXPECT_EQ(16, Picture(Path("c.jpg")).width);
  EXPECT_EQ(error, LastError());
  EXPECT_EQ(S_OK, m_dicom->get_ToJpeg(Text(source).GetBSTR(), Text(Path("d.jpg")).GetBSTR(), 8, 0, &value));
  EXPECT_EQ(0, value);
  EXPECT_EQ(8, Picture(Path("d.jpg")).width);
  EXPECT_EQ("", LastError());
  // A failed ToJpeg sets no text either.
  EXPECT_EQ(S_OK, m_dicom->get_ToJpeg(Text(Path("missing.dcm")).GetBSTR(), Text(Path("e.jpg")).GetBSTR(), 0,
                                      0, &value));
  EXPECT_EQ(-1, value);
  EXPECT_EQ("", LastError());
}

}  // namespace
}  // namespace alembictest
