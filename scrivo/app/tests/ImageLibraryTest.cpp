// What the report program relies on of the image library: notes and overlays come back
// unchanged, an image keeps its window until AdjustBoth, and a window releases the pixels of an
// image it stops showing only when asked to.
#include <stratum/CDcmImage.h>
#include <stratum/CDicomWnd.h>

#include <gtest/gtest.h>

#include <testing/DicomWriter.h>

#include <ui/Ui.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace {

// A small DICOM image with its own window.
std::string WritePicture() {
  char name[] = "/tmp/scrivo-img-XXXXXX";
  int fd = mkstemp(name);
  close(fd);
  suitetest::DicomSpec spec;
  spec.windowCenter = 40;
  spec.windowWidth = 400;
  for (int i = 0; i < spec.rows * spec.columns; ++i) spec.values.push_back(i * 100);
  suitetest::WriteDicom(name, spec);
  return name;
}

TEST(ImageLibraryInterface, NotesOverlaysAndFilePathComeBack) {
  std::string path = WritePicture();
  CDcmImage image;
  ASSERT_TRUE(image.OpenFile(path.c_str())) << (LPCTSTR)image.GetErrorText();
  EXPECT_EQ(image.GetFilePath(), path.c_str());
  image.SetImgNote("左肺");
  EXPECT_EQ(image.GetImgNote(), "左肺");
  const BYTE bytes[] = {0, 1, 2, 255, 0};
  image.SetOverlayData(bytes, sizeof bytes);
  int n = 0;
  const BYTE* back = image.GetOverlayData(n);
  ASSERT_EQ(n, 5);
  EXPECT_EQ(memcmp(back, bytes, sizeof bytes), 0);
  image.SetOverlayData(nullptr, 3);
  EXPECT_EQ(image.GetOverlayData(n), nullptr);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(image.GetWindowWidth(), 400);
  EXPECT_EQ(image.GetWindowCenter(), 40);
  image.PixelUnload(0);
  EXPECT_EQ(image.GetWindowWidth(), 400);
  EXPECT_EQ(image.GetWindowCenter(), 40);
  image.AdjustBoth(100, 50, 0);
  EXPECT_EQ(image.GetWindowWidth(), 100);
  EXPECT_EQ(image.GetWindowCenter(), 50);
  unlink(path.c_str());
}

TEST(ImageLibraryInterface, WindowReleasesPixelsOfAnImageItStopsShowingOnlyWhenAsked) {
  std::string path = WritePicture();
  CDcmImage a, b;
  ASSERT_TRUE(a.OpenFile(path.c_str()));
  ASSERT_TRUE(b.OpenFile(path.c_str()));
  CWnd parent;
  ASSERT_TRUE(
      parent.CreateEx(0, AfxRegisterWndClass(0), "p", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr));
  CDicomWnd wnd;
  ASSERT_TRUE(wnd.Create(nullptr, "img1", WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), &parent, 1));
  CDicomWnd::SetScrivoMode(1);
  EXPECT_EQ(CDicomWnd::GetScrivoMode(), 1);

  CDicomWnd::SetNeedUnloadPixel(0);
  wnd.SetImage(&a);
  ASSERT_TRUE(a.IsPixelLoaded());
  wnd.SetImage(&b);
  EXPECT_TRUE(a.IsPixelLoaded());

  CDicomWnd::SetNeedUnloadPixel(1);
  wnd.SetImage(&a);
  wnd.SetImage(&b);
  EXPECT_FALSE(a.IsPixelLoaded());
  // Shown again, the image draws from its file once more.
  wnd.SetImage(&a);
  std::string jpg = path + ".jpg";
  EXPECT_TRUE(a.SaveAs(jpg.c_str(), 12, 8));
  EXPECT_TRUE(a.IsPixelLoaded());
  unlink(jpg.c_str());
  CDicomWnd::SetNeedUnloadPixel(0);
  wnd.DestroyWindow();
  parent.DestroyWindow();
  unlink(path.c_str());
}

}  // namespace
