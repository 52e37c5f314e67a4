/*
 * Drives CStoreImage through its life: status codes and their texts, numbers read from file names,
 * opening, unloading, saving, thumbnails and overlays. The fixture puts three synthetic CT files
 * into one study, gives the images one shared pool with a single worker and sets them to 100, from
 * where a view may ask for the DICOM object. The tests call GetDicomImage on their own thread and
 * poll GetStatus until the worker has brought the image to 1000, so the status code is what both
 * threads share. MemoryProbe sets the free memory seen by that request, and HoldingItem blocks the
 * worker where a test must look at a queued item.
 */
#include <store/StoreImage.h>
#include <store/StoreSeries.h>
#include <store/StoreStudy.h>
#include <store/VqNetManager.h>

#include <radix/CDicomImage.h>
#include <radix/COverLay.h>
#include <stratum/CxImage.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include <testing/Files.h>
#include <testing/SyntheticStudies.h>
#include <testing/TempFolder.h>

#include "StoreTestSupport.h"

namespace {

using storetest::MemoryProbe;
using storetest::WaitFor;

// The codes form ranges with one text each: 100 to 199 is a file on disk, 1000 to 1099 a loaded
// image, 1200 and up an unload in progress. 200 and 250 lie between disk and memory and have no
// text. Among the negative codes -100 and -1000 have a failure text, while -1 and -7 stay empty.
TEST(StoreImageStatus, TextsByCode) {
  struct Case {
    int status;
    const char* text;
  } cases[] = {
      {-1, ""},
      {0, "等待下载"},
      {37, "下载中:37%"},
      {100, "文件已经存在本地，可以用来打开"},
      {199, "文件已经存在本地，可以用来打开"},
      {200, ""},
      {250, ""},
      {1000, "已装载到内存中,可以用来显示"},
      {1099, "已装载到内存中,可以用来显示"},
      {1100, "请求从内存中卸载，只剩下一帧"},
      {1150, "请求从内存中卸载，全部不留"},
      {1200, "卸载中"},
      {5000, "卸载中"},
      {-100, "下载失败"},
      {-1000, "打开失败"},
      {-7, ""},
  };
  for (const Case& c : cases) {
    CStoreImage image;
    image.SetStatus(c.status);
    EXPECT_EQ(CString(c.text), image.GetStatusText()) << c.status;
  }
  // A known frame count changes the waiting text: at code 0 with "12" frames the text names the 12
  // frames instead of the plain wait.
  CStoreImage frames;
  frames.SetNumberOfFrames("12");
  frames.SetStatus(0);
  EXPECT_EQ(CString("待下载[12帧]"), frames.GetStatusText());
  // The speed is in bytes per second and goes on a second line after CR LF: 2.5 * 1048576 becomes
  // "2.50MB/s".
  CStoreImage speed;
  speed.SetStatus(40);
  speed.SetDownSpeed(2.5 * 1048576);
  EXPECT_EQ(CString("下载中:40%\r\n2.50MB/s"), speed.GetStatusText());
}

// The unit changes at 1024 and 1048576, and the limit itself already takes the larger unit: 512
// stays in bytes, 1024 is "1.00KB/s", 1536 / 1024 is "1.50KB/s".
TEST(StoreImageStatus, SpeedUnits) {
  struct Case {
    double speed;
    const char* text;
  } cases[] = {{512, "512.00B/s"}, {1024, "1.00KB/s"}, {1536, "1.50KB/s"}, {1048576, "1.00MB/s"}};
  for (const Case& c : cases) {
    CStoreImage image;
    image.SetDownSpeed(c.speed);
    EXPECT_EQ(CString(c.text), image.GetDownSpeed());
  }
}

// The downloading flag changes what GetStatus reports: 1000 and -100 both read as 50, while 42, a
// real percentage, passes through. With the flag cleared, 1000 reads as 1000 again.
TEST(StoreImageStatus, DownloadingShowsFiftyForCodesOutsideTheDownload) {
  CStoreImage image;
  image.SetStatus(1000);
  image.SetDownloading(1);
  EXPECT_EQ(50, image.GetStatus());
  image.SetStatus(-100);
  EXPECT_EQ(50, image.GetStatus());
  image.SetStatus(42);
  EXPECT_EQ(42, image.GetStatus());
  image.SetDownloading(0);
  image.SetStatus(1000);
  EXPECT_EQ(1000, image.GetStatus());
}

// AddFileCountDown(0) adds nothing and so serves as a read of the study's counter. The image joins
// the study before its first status, since the count is kept there.
TEST(StoreImageStatus, FinishedFilesCountDownInTheStudy) {
  CStoreStudy study;
  CStoreImage* image = new CStoreImage;
  study.AddImage(image, 0, 0);
  study.SetExpectedFileCount(10);
  image->SetStatus(100);
  image->SetStatus(100);
  EXPECT_EQ(1, study.AddFileCountDown(0)) << "100 twice counts once";
  image->SetStatus(-100);
  EXPECT_EQ(1, study.AddFileCountDown(0)) << "-100 after 100 is no new file";
  image->SetStatus(-100);
  EXPECT_EQ(2, study.AddFileCountDown(0)) << "-100 after -100 counts again";
}

// The path is cut at the question mark, except where that mark is the first character and the cut
// would leave an empty path.
TEST(StoreImagePaths, QueryPartIsCut) {
  CStoreImage image;
  image.SetLocalFilePath("C:\\a\\1.dcm?x=1");
  EXPECT_EQ(CString("C:\\a\\1.dcm"), image.GetLocalFilePath());
  image.SetLocalFilePath("?keep");
  EXPECT_EQ(CString("?keep"), image.GetLocalFilePath());
}

// The name is split at underscores into series, image and id, after the folders are dropped at
// either kind of separator. "3_12_1_0.dcm" gives 3, 12 and 1, but in "3_12_1.dcm" the third part
// is the last one and the id stays -1. Series "0000" becomes 9999, which puts it behind the other
// series in a sort. A lone number is an image of series 0; a name with a single underscore is
// refused.
TEST(StoreImageFileNames, Numbering) {
  struct Case {
    const char* name;
    // With 1 the id comes from the UID in the third part, as its last number but one:
    // "...7.1234.1.dcm" gives 1234. With 0 the same name gives -1.
    int vendor;
    int ok, series, image, id;
  } cases[] = {
      {"3_12_1_0.dcm", 0, 1, 3, 12, 1},
      {"3_12_1.dcm", 0, 1, 3, 12, -1},
      {"0000_5_1.dcm", 0, 1, 9999, 5, -1},
      {"12.dcm", 0, 1, 0, 12, -1},
      {"3_12.dcm", 0, 0, -1, -1, -1},
      {"_5.dcm", 0, 0, -1, -1, -1},
      {"a_b_c", 0, 1, 0, 0, -1},
      {"x.dcm", 0, 0, -1, -1, -1},
      {"", 0, 0, -1, -1, -1},
      {"C:/d/e\\2_7_4_x.dcm", 0, 1, 2, 7, 4},
      {"5_6_1.2.840.113619.2.55.3.604688119.7.1234.1.dcm", 1, 1, 5, 6, 1234},
      {"5_6_1.2.840.113619.2.55.3.604688119.7.1234.1.dcm", 0, 1, 5, 6, -1},
  };
  for (const Case& c : cases) {
    // The start values differ from what a refused name gives, so the -1 in all three numbers shows
    // that failure writes them too. The text must come back as it went in.
    CString text = "untouched";
    int series = 0, image = 0, id = 0;
    EXPECT_EQ(c.ok, CStoreImage::GetImageNumberByFileName(c.name, text, series, image, id, c.vendor))
        << c.name;
    EXPECT_EQ(c.series, series) << c.name;
    EXPECT_EQ(c.image, image) << c.name;
    EXPECT_EQ(c.id, id) << c.name;
    EXPECT_EQ(CString("untouched"), text);
  }
}

// A study of real files on disk with an image pool, as the store manager hands it out.
class ImageOpenTest : public ::testing::Test {
 protected:
  // The study takes over the images made here with new; nothing in the fixture deletes them one by
  // one.
  void SetUp() override {
    pool.Start(1);
    for (int i = 0; i < 3; ++i) {
      radix_test::ImageSpec spec = radix_test::CtSlice(i, 64);
      std::string path = folder / ("ct" + std::to_string(i) + ".dcm");
      radix_test::WriteNative(path, spec);
      CStoreImage* image = new CStoreImage;
      image->SetLocalFilePath(path.c_str());
      image->SetNetManagerImage(&pool);
      study.AddImage(image, 0, 0);
      // Set again after AddImage, so the image ends up with this pool whatever joining the study
      // assigned.
      image->SetNetManagerImage(&pool);
      // A new image stands at -1. 100 says that its file is on disk, the state in which
      // GetDicomImage can open it.
      image->SetStatus(100);
    }
  }
  void TearDown() override {
    // The order matters: work queued under the study's address goes first, then the images it
    // would have used, and the pool stops last because the images still point to it.
    pool.RemoveWork(reinterpret_cast<unsigned long>(&study));
    study.Clear();
    pool.Stop();
  }
  CStoreImage* At(int i) { return study.GetImageAt(i); }

  // Members are destroyed in reverse order: the study with its images, then the pool they point
  // to, then the folder with their files.
  suitetest::TempFolder folder{"lumen-open"};
  CVqNetManager pool;
  CStoreStudy study;
};

TEST_F(ImageOpenTest, FirstImageOpensAtOnceOthersOnThePool) {
  // 4 GiB free, far above the 64 MiB limit of FreeMemoryGate, so memory does not keep the second
  // image from being queued. The cast comes before the shift because 1 << 32 does not fit an int.
  MemoryProbe probe(ULONGLONG(1) << 32);
  CDicomImage* first = At(0)->GetDicomImage(0, 1);
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(1000, At(0)->GetStatus());
  EXPECT_EQ(CString("CT"), At(0)->GetModality());
  // The name "ct0.dcm" holds no numbers in the series_image form, so these values come from the
  // opened file.
  EXPECT_EQ(3, At(0)->GetSeriesNumber());
  EXPECT_EQ(1, At(0)->GetImageNumber());

  EXPECT_EQ(nullptr, At(1)->GetDicomImage(0, 1)) << "queued, the view asks again later";
  WaitFor([&] { return At(1)->GetStatus() == 1000; });
  EXPECT_EQ(1000, At(1)->GetStatus());
  EXPECT_NE(nullptr, At(1)->GetDicomImage(0, 1));
  EXPECT_NE(nullptr, At(2)->GetDicomImage(1, 1)) << "open now opens on the calling thread";
}

// The limit is strict: with exactly 64 * 1048576 = 67108864 bytes free a background open is
// refused, one byte more lets it through. A refused image keeps 100, so a later request can try
// again.
TEST_F(ImageOpenTest, FreeMemoryGate) {
  {
    MemoryProbe probe(67108864);
    EXPECT_EQ(nullptr, At(1)->GetDicomImage(0, 1));
    EXPECT_EQ(100, At(1)->GetStatus()) << "at 64 MiB free nothing is queued";
    EXPECT_NE(nullptr, At(0)->GetDicomImage(0, 1)) << "the first image opens regardless";
  }
  MemoryProbe probe(67108864 + 1);
  pool.Stop();  // keeps the queued open from running, so the code can be seen
  pool.Start(1);
  CVqNetManager idle;  // never started: the post is refused and the image stays as it was
  At(1)->SetNetManagerImage(&idle);
  EXPECT_EQ(nullptr, At(1)->GetDicomImage(0, 1));
  EXPECT_EQ(100, At(1)->GetStatus());
  At(1)->SetNetManagerImage(&pool);
  EXPECT_EQ(nullptr, At(1)->GetDicomImage(0, 1));
  // The worker runs beside this thread, so the code read here may be the queued one, the finished
  // one or the one between them.
  int status = At(1)->GetStatus();
  EXPECT_TRUE(status == 200 || status == 250 || status == 1000) << status;
  WaitFor([&] { return At(1)->GetStatus() == 1000; });
}

TEST_F(ImageOpenTest, UnloadAndReloadPixels) {
  CDicomImage* dicom = At(0)->GetDicomImage(1, 1);
  ASSERT_NE(nullptr, dicom);
  ASSERT_NE(nullptr, dicom->GetCurrentDcmPixels());
  // The unload runs on the pool and ends at 1000 again, because the DICOM object stays and just
  // its pixels go. That is why `dicom` can still be used at the end of the test.
  At(0)->PixelUnload(0);
  WaitFor([&] { return At(0)->GetStatus() == 1000; });
  EXPECT_EQ(1000, At(0)->GetStatus());
  EXPECT_NE(nullptr, At(0)->GetDicomImage(0, 1)) << "pixels come back on the next request";
  EXPECT_NE(nullptr, dicom->GetCurrentDcmPixels());
}

TEST_F(ImageOpenTest, GetDicomImageCancelsAQueuedUnload) {
  ASSERT_NE(nullptr, At(0)->GetDicomImage(1, 1));
  pool.Stop();
  pool.Start(1);
  // Hold the pool's worker so the unload stays queued.
  HANDLE gate = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  // The event is manual-reset and starts unset, so the holder keeps the single worker busy until
  // SetEvent below.
  storetest::HoldingItem holder(gate);
  pool.AddWork(&holder, 1, 0);
  At(0)->PixelUnload(1);
  // 1100 is the request that leaves one frame in memory. It is still a request here, and the next
  // GetDicomImage takes it back by returning the code to 1000.
  EXPECT_EQ(1100, At(0)->GetStatus());
  EXPECT_NE(nullptr, At(0)->GetDicomImage(0, 1));
  EXPECT_EQ(1000, At(0)->GetStatus());
  SetEvent(gate);
  // The holder lives on this stack and waits on the event, so the queue must be empty before the
  // handle is closed and the function returns.
  WaitFor([&] { return pool.GetPendingCount() == 0; });
  EXPECT_EQ(1000, At(0)->GetStatus());
  EXPECT_NE(nullptr, At(0)->GetDicomImage(0, 1)->GetCurrentDcmPixels()) << "the queued unload did nothing";
  CloseHandle(gate);
}

TEST_F(ImageOpenTest, DeletingAnImageWhoseOpenIsQueued) {
  // Enough memory for the open to be queued at all; the image asked for is not the first, so it
  // goes to the pool.
  MemoryProbe probe(ULONGLONG(1) << 32);
  HANDLE gate = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  storetest::HoldingItem holder(gate);
  pool.AddWork(&holder, 1, 0);
  EXPECT_EQ(nullptr, At(1)->GetDicomImage(0, 1));
  EXPECT_EQ(200, At(1)->GetStatus());
  // The queued open goes with its image: the pool never runs it on freed memory.
  study.RemoveAllImage();
  // The holder still counts as pending, so 1 means that the open behind it has left the queue;
  // with both there it would be 2.
  EXPECT_EQ(1, pool.GetPendingCount());
  SetEvent(gate);
  WaitFor([&] { return pool.GetPendingCount() == 0; });
  CloseHandle(gate);
}

TEST_F(ImageOpenTest, ImageUnloadTellsTheViewers) {
  ASSERT_NE(nullptr, At(0)->GetDicomImage(1, 1));
  // A lambda without captures is needed to pass as a plain function pointer, so the list has
  // static storage. It is cleared because it would outlive a repeated run.
  static std::vector<int> events;
  events.clear();
  // The address serves as a key for registering and removing. No window stands behind it, so the
  // callback must not use its CWnd argument.
  CWnd* window = reinterpret_cast<CWnd*>(0x10);
  At(0)->AddViewerFun(window, [](int event, void*, CWnd*) {
    events.push_back(event);
    return 0;
  });
  At(0)->AddViewerFun(window, nullptr);  // already registered: ignored
  At(0)->ImageUnload();
  EXPECT_EQ((std::vector<int>{10, 11}), events);
  EXPECT_EQ(100, At(0)->GetStatus());
  At(0)->DelViewerFun(window);
  At(0)->ImageUnload();
  EXPECT_EQ(2u, events.size());
}

TEST_F(ImageOpenTest, NotDicomFailsWithoutTouchingTheFile) {
  std::string path = folder / "notes.dcm";
  // These 24 bytes end before the place of the "DICM" mark, which follows a preamble of 128 bytes.
  suitetest::WriteFile(path, "this is not a DICOM file");
  CStoreImage* image = new CStoreImage;
  image->SetLocalFilePath(path.c_str());
  study.AddImage(image, 0, 0);
  image->SetStatus(100);
  // The first argument 1 opens on this thread, so the failure code can be read at once.
  EXPECT_EQ(nullptr, image->GetDicomImage(1, 1));
  EXPECT_EQ(-1000, image->GetStatus());
  EXPECT_EQ(CString("打开失败"), image->GetStatusText());
  EXPECT_EQ("this is not a DICOM file", suitetest::ReadFile(path)) << "a local study's file is never deleted";
}

TEST_F(ImageOpenTest, PartialFileOfAnInterruptedDownloadIsCompleted) {
  std::string path = folder / "late.dcm";
  // The whole file of image 2 gets the temporary name, so "late.dcm" does not exist when the open
  // begins and image 2 has no file from here on.
  std::rename(At(2)->GetLocalFilePath().GetString(), (path + ".tmp").c_str());
  CStoreImage* image = new CStoreImage;
  image->SetLocalFilePath(path.c_str());
  study.AddImage(image, 0, 0);
  image->SetStatus(100);
  EXPECT_NE(nullptr, image->GetDicomImage(1, 1));
  EXPECT_EQ(1000, image->GetStatus());
  // The temporary file was moved, not copied: the final name exists and the ".tmp" name is gone.
  EXPECT_TRUE(std::ifstream(path).good());
  EXPECT_FALSE(std::ifstream(path + ".tmp").good());
}

TEST_F(ImageOpenTest, SaveFileCopiesDicomAndDrawsPictures) {
  std::string copy = folder / "copy.DCM";
  // The extension decides, in either case: ".DCM" copies the file byte for byte, ".jpg" draws the
  // image and encodes it.
  EXPECT_EQ(1, At(0)->SaveFile(copy.c_str(), 0, 0, nullptr, nullptr));
  EXPECT_EQ(suitetest::ReadFile(At(0)->GetLocalFilePath().GetString()), suitetest::ReadFile(copy));
  std::string picture = folder / "shot.jpg";
  EXPECT_EQ(1, At(0)->SaveFile(picture.c_str(), 0, 0, nullptr, nullptr));
  EXPECT_GT(suitetest::ReadFile(picture).size(), 100u);
  // No target name gives 0, and so does an image without a file of its own, even with a usable
  // target.
  EXPECT_EQ(0, At(0)->SaveFile("", 0, 0, nullptr, nullptr));
  CStoreImage fresh;
  EXPECT_EQ(0, fresh.SaveFile(copy.c_str(), 0, 0, nullptr, nullptr));
}

// A picture saved at the image's own size is the image pixel for pixel (the DICOM window formula
// at the image's window), for an even-sized image too.
TEST_F(ImageOpenTest, PictureAtTheImagesOwnSizeIsExact) {
  CDicomImage* image = At(0)->GetDicomImage(1, 1);
  ASSERT_NE(nullptr, image);
  const int n = image->GetColumns();
  ASSERT_EQ(64, n);
  const double c = image->GetWindowCenter(), w = image->GetWindowWidth();
  // The linear DICOM window. With center 40 and width 400, values up to 39.5 - 199.5 = -160 are 0
  // and values above 239 are 255; 40 gives (0.5 / 399 + 0.5) * 255 + 0.5 = 128.3, so 128.
  const auto grey = [&](double x) {
    if (x <= c - 0.5 - (w - 1) / 2) return 0;
    if (x > c - 0.5 + (w - 1) / 2) return 255;
    return int(std::floor(((x - (c - 0.5)) / (w - 1) + 0.5) * 255 + 0.5));
  };
  CImageParam shown;  // a view's parameters that leave the size to the saving
  for (CImageParam* params : {static_cast<CImageParam*>(nullptr), &shown}) {
    const std::string picture = folder / "own.bmp";
    ASSERT_EQ(1, At(0)->SaveFile(picture.c_str(), 0, 0, params, nullptr));
    const std::string b = suitetest::ReadFile(picture);
    // Rows of a 24-bit BMP are padded to a multiple of 4 bytes; 64 * 3 = 192 needs no padding.
    // With the 54 bytes of headers the file has 54 + 192 * 64 = 12342 bytes.
    const size_t stride = (size_t(n) * 3 + 3) / 4 * 4;
    ASSERT_EQ(54 + stride * n, b.size());
    int wrong = 0;
    // BMP rows run from the bottom up, so image row 0 is the last one, at 54 + 63 * 192 = 12150.
    // One of the three color bytes is compared.
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x)
        wrong +=
            uint8_t(b[54 + size_t(n - 1 - y) * stride + size_t(x) * 3]) != grey(image->GetPixelValue(x, y));
    EXPECT_EQ(0, wrong) << (params ? "with" : "without") << " parameters, of " << n * n;
  }
}

TEST_F(ImageOpenTest, ThumbnailPictureBesideTheFile) {
  std::filesystem::create_directories(folder / "Thumbnail");
  // 24 x 16 differs from the 64 x 64 image, so the size shows that the stored picture was loaded
  // and not one drawn from the pixels.
  CxImage picture;
  ASSERT_TRUE(picture.Create(24, 16));
  ASSERT_TRUE(picture.Save((folder / "Thumbnail/ct0.dcm.jpg").c_str(), CXIMAGE_FORMAT_JPG));
  // A damaged one for the third image; none for the second.
  suitetest::WriteFile(folder / "Thumbnail/ct2.dcm.jpg", "not a picture");
  CxImage* thumbnail = At(0)->GetThumbnail();
  ASSERT_NE(nullptr, thumbnail);
  EXPECT_EQ(24u, thumbnail->GetWidth());
  EXPECT_EQ(16u, thumbnail->GetHeight());
  EXPECT_EQ(thumbnail, At(0)->GetThumbnail()) << "loaded once, kept by the image";
  EXPECT_EQ(nullptr, At(1)->GetThumbnail());
  EXPECT_EQ(nullptr, At(2)->GetThumbnail());
  // Windows-form paths find it the same way.
  CStoreImage windows;
  // This image has no study and no status: the path alone leads to the picture.
  CString mapped = At(0)->GetLocalFilePath();
  mapped.Replace('/', '\\');
  windows.SetLocalFilePath(mapped);
  ASSERT_NE(nullptr, windows.GetThumbnail());
  EXPECT_EQ(24u, windows.GetThumbnail()->GetWidth());
}

// Overlay data of lines from (0, 0) and one rectangle, built by the overlay library itself.
std::vector<unsigned char> OverlayBytes(const std::string& file, const std::vector<CPoint>& lineEnds,
                                        bool region) {
  // EXPECT and not ASSERT below, because ASSERT returns without a value and this function has one
  // to return.
  CDicomImage image;
  EXPECT_TRUE(image.OpenFile(file.c_str()));
  COverLayManager* manager = image.CreateOverLayManager();
  for (CPoint end : lineEnds) {
    auto line = std::make_unique<COverLayLine>();
    line->m_points = {CPoint(0, 0), end};
    manager->Add(std::move(line));
  }
  if (region) {
    auto box = COverLay::Create(OVERLAY_REGION, 3);
    box->m_points = {CPoint(10, 10), CPoint(20, 20)};
    manager->Add(std::move(box));
  }
  // BuildData counts 16-bit words, hence the factor 2 for bytes. The bytes are copied out because
  // the manager belongs to the local image, which ends with this function.
  const int words = manager->BuildData();
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(manager->GetData());
  return std::vector<unsigned char>(bytes, bytes + size_t(words) * 2);
}

TEST_F(ImageOpenTest, OverlaysSetMeasuredAndKeptOverAnUnload) {
  const std::string file = At(0)->GetLocalFilePath().GetString();
  // Pixel spacing 0.488 mm: 25 pixels are 12.2 mm, 6 pixels 2.9 mm.
  std::vector<unsigned char> bytes = OverlayBytes(file, {CPoint(25, 0), CPoint(0, 6)}, true);
  CStoreImage* image = At(0);
  EXPECT_EQ(0, image->SetOverlayData(-1, 0, bytes.data()));
  EXPECT_EQ(0, image->SetOverlayData(-1, int(bytes.size()), nullptr));
  // Two lines and one region make three overlays. The length text then lists the lines and leaves
  // out the region's mean.
  EXPECT_EQ(3, image->SetOverlayData(-1, int(bytes.size()), bytes.data()));
  EXPECT_EQ(CString("12.2mmX2.9mm"), image->GetLineLength());
  int length = 0;
  unsigned char* data = nullptr;
  ASSERT_EQ(1, image->GetOverlayData(-1, length, data));
  // Lengths differ by direction: SetOverlayData takes bytes, GetOverlayData gives 16-bit words.
  EXPECT_EQ(bytes, std::vector<unsigned char>(data, data + size_t(length) * 2));
  // -1 asks for the whole set, other numbers for a single overlay; 7 lies beyond the three and
  // gives 0.
  ASSERT_EQ(1, image->GetOverlayData(1, length, data));
  EXPECT_GT(length, 0);
  EXPECT_EQ(0, image->GetOverlayData(7, length, data));
  // A hostile buffer (a count beyond its records) changes nothing.
  std::vector<unsigned char> hostile = bytes;
  hostile[4] = 0x7F;
  // The buffer is refused as a whole, and the overlays set before stay in use, as the unchanged
  // length text shows.
  EXPECT_EQ(0, image->SetOverlayData(-1, int(hostile.size()), hostile.data()));
  EXPECT_EQ(CString("12.2mmX2.9mm"), image->GetLineLength());

  // The object goes and comes back: the overlays with it.
  image->ImageUnload();
  EXPECT_EQ(100, image->GetStatus());
  ASSERT_NE(nullptr, image->GetDicomImage(1, 1));
  EXPECT_EQ(CString("12.2mmX2.9mm"), image->GetLineLength());
  ASSERT_EQ(1, image->GetOverlayData(-1, length, data));
  EXPECT_EQ(bytes, std::vector<unsigned char>(data, data + size_t(length) * 2));
}

TEST_F(ImageOpenTest, LineLengthFallsBackToTheRegionMean) {
  // A flat image: the region's mean is its value.
  radix_test::ImageSpec spec = radix_test::CtSlice(9, 32);
  spec.values.assign(32 * 32, 1124);
  const std::string file = folder / "flat.dcm";
  radix_test::WriteNative(file, spec);
  CStoreImage image;
  image.SetLocalFilePath(file.c_str());
  image.SetStatus(100);
  EXPECT_EQ(CString(""), image.GetLineLength());
  std::vector<unsigned char> bytes = OverlayBytes(file, {}, true);
  ASSERT_EQ(1, image.SetOverlayData(-1, int(bytes.size()), bytes.data()));
  // With no line to measure, the text is the mean over the region. It is taken from rescaled
  // values: the stored 1124 reads as 100.0, which is 1024 lower.
  EXPECT_EQ(CString("100.0"), image.GetLineLength());
  CString a = "x", b = "y";
  // The size is given in 16-bit words here, unlike in SetOverlayData. A buffer with just a region
  // yields no mark.
  EXPECT_EQ(0, image.GetOverlayMark(reinterpret_cast<short*>(bytes.data()), int(bytes.size() / 2), a, b));
}

TEST(StoreImageNew, NewImageHasNothing) {
  CStoreImage image;
  // -1 is neither waiting (0) nor failed (-100), and its text is empty. From this state the
  // requests below return null, 0 or -1 instead of failing.
  EXPECT_EQ(-1, image.GetStatus());
  EXPECT_EQ(CString(""), image.GetStatusText());
  EXPECT_EQ(nullptr, image.GetDicomImage(0, 1));
  EXPECT_EQ(nullptr, image.GetThumbnail());
  EXPECT_EQ(-1, image.GetThumbnailWidth());
  int length = 0;
  unsigned char* data = nullptr;
  EXPECT_EQ(0, image.GetOverlayData(-1, length, data));
  EXPECT_EQ(0, image.SaveOverlay());
  EXPECT_EQ(CString(""), image.GetLineLength());
  EXPECT_EQ(0, image.SetNextLUT());
  image.SetSopUID("1.2.3");
  // The whole UID must match; "1.2" is a mere prefix of "1.2.3" and does not count.
  EXPECT_EQ(1, image.FindSopIUID("1.2.3"));
  EXPECT_EQ(0, image.FindSopIUID("1.2"));
}

}  // namespace
