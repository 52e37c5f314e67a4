// What a view shows besides its decoded image: the store's thumbnail of a multi-frame image, the
// remote pointer of a teaching session, and overlays handed to its grid as Base64 text.
#include "DisplayTestSupport.h"

#include <gtest/gtest.h>

#include <base/Clock.h>
#include <gdi/Gdi.h>
#include <radix/CDicomImage.h>
#include <radix/COverLay.h>
#include <store/VqNetManager.h>
#include <stratum/CxImage.h>
#include <ui/UiTest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

using displaytest::GridWindow;
using displaytest::HasColour;
using displaytest::Pixel;
using displaytest::StudyFixture;

namespace {

class ViewPictureTest : public ::testing::Test {
 protected:
  void SetUp() override { base::TestClock::Install(100000); }
  void TearDown() override {
    ui::test::PumpMessages();
    COptic::SetWow64ForTest(-1);
    base::TestClock::Uninstall();
  }
};

bool Near(COLORREF c, COLORREF want, int tolerance = 40) {
  return std::abs(GetRValue(c) - GetRValue(want)) <= tolerance &&
         std::abs(GetGValue(c) - GetGValue(want)) <= tolerance &&
         std::abs(GetBValue(c) - GetBValue(want)) <= tolerance;
}

// Where the store looks for an image's thumbnail, as a path of this file system.
CString ThumbnailFile(CStoreImage* image) {
  CString local = image->GetLocalFilePath(), path;
  CVqNetBase::GetThumbnailPath(local, local.Find('\\') >= 0 ? '\\' : '/', path);
  path.Replace('\\', '/');
  return path;
}

// Thumbnail\<name>.jpg beside the image's file: a 40 x 20 picture, red on the left, blue on the right.
void WriteThumbnail(CStoreImage* image) {
  CString path = ThumbnailFile(image);
  std::filesystem::create_directories(std::filesystem::path(path.GetString()).parent_path());
  CxImage picture;
  ASSERT_TRUE(picture.Create(40, 20));
  for (DWORD row = 0; row < 20; ++row) {
    BYTE* bits = picture.GetBits(row);
    for (int x = 0; x < 40; ++x) {
      bits[x * 3 + 0] = x < 20 ? 0 : 200;  // B
      bits[x * 3 + 1] = 0;                 // G
      bits[x * 3 + 2] = x < 20 ? 200 : 0;  // R
    }
  }
  ASSERT_TRUE(picture.Save(path, CXIMAGE_FORMAT_JPG, 95))
      << path.GetString() << ": " << picture.GetLastError();
}

TEST_F(ViewPictureTest, MultiFrameImageShowsTheStoreThumbnailAndTheViewerTip) {
  COptic::SetWow64ForTest(1);
  StudyFixture data({{1, 1, "XA", 64, 3}});
  ASSERT_NE(nullptr, data.study);
  CStoreImage* image = data.study->GetImageAt(0);
  WriteThumbnail(image);
  GridWindow window(300, 300, "STANDARD\\1,1");
  window.grid.SetStoreStudy(data.study);
  COptic* view = window.grid.GetShowViewerByIndex(0);
  ASSERT_EQ(image, view->GetStoreImage());
  view->SetDecodeHere(0);  // as for a study whose thumbnails are listed
  window.Paint();
  ui::WriteWindowPng(window.m_hWnd, "view-thumbnail.png");
  EXPECT_EQ(0, view->GetDecodeHere());
  // Scaled to the display width from the left edge, centred in its height: 2:1 gives a band of
  // half the width around the middle.
  CRect display = view->GetDisplayRect();
  int height = display.Width() * 20 / 40, top = (display.Height() - height) / 2;
  EXPECT_TRUE(Near(Pixel(*view, 6, top + 6), RGB(200, 0, 0))) << std::hex << Pixel(*view, 6, top + 6);
  EXPECT_TRUE(Near(Pixel(*view, display.Width() - 6, top + 6), RGB(0, 0, 200)));
  EXPECT_EQ(RGB(0, 0, 0), Pixel(*view, 6, top - 8));
  EXPECT_EQ(RGB(0, 0, 0), Pixel(*view, 6, top + height + 8));
  // The tip of the outside viewer is written over it.
  EXPECT_TRUE(HasColour(*view, CRect(0, 100, 300, 200), RGB(50, 20, 255), 30));

  // A preview shows the thumbnail too, with the frame count at the origin.
  view->SetPreviewState(2);
  view->SetDecodeHere(1);
  window.Paint();
  EXPECT_TRUE(Near(Pixel(*view, 6, top + 6), RGB(200, 0, 0)));
  EXPECT_FALSE(HasColour(*view, CRect(0, 100, 300, 200), RGB(50, 20, 255), 30));
}

TEST_F(ViewPictureTest, WithoutThumbnailFileTheViewDecodesTheFrames) {
  COptic::SetWow64ForTest(1);
  StudyFixture data({{1, 1, "XA", 64, 3}});
  ASSERT_NE(nullptr, data.study);
  GridWindow window(300, 300, "STANDARD\\1,1");
  window.grid.SetStoreStudy(data.study);
  COptic* view = window.grid.GetShowViewerByIndex(0);
  view->SetDecodeHere(0);
  window.Paint();
  EXPECT_EQ(1, view->GetDecodeHere());
  // A damaged thumbnail file counts as none.
  CString path = ThumbnailFile(view->GetStoreImage());
  std::filesystem::create_directories(std::filesystem::path(path.GetString()).parent_path());
  FILE* f = fopen(path, "wb");
  ASSERT_NE(nullptr, f);
  fputs("\xFF\xD8\xFF not a picture", f);
  fclose(f);
  view->SetDecodeHere(0);
  window.Paint();
  EXPECT_EQ(1, view->GetDecodeHere());
}

// At original size, and at twice and three times it, a view shows each image pixel exactly, with
// smoothing on as the viewer draws: an even-sized image lands on whole client pixels around the
// view's centre.
TEST_F(ViewPictureTest, IntegralZoomShowsEachImagePixelExactly) {
  StudyFixture data({{1, 1, "MR", 64}});
  ASSERT_NE(nullptr, data.study);
  GridWindow window(300, 300, "STANDARD\\1,1");
  window.grid.SetStoreStudy(data.study);
  COptic* view = window.grid.GetShowViewerByIndex(0);
  window.Paint();
  CDicomImage* image = view->GetDicomImage(0);
  ASSERT_NE(nullptr, image);
  CImageParam* p = view->GetImageParam();
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(1, p->m_nInterpolate);
  p->m_nShowDicomInfo = p->m_nShowRuler = p->m_nShowOverlay = 0;
  p->m_nWindowMode = 0;
  p->m_nWindowCenter = 2000, p->m_nWindowWidth = 3000;
  // The DICOM window formula, written out.
  const auto grey = [](double x) {
    const double c = 2000, w = 3000;
    if (x <= c - 0.5 - (w - 1) / 2) return 0;
    if (x > c - 0.5 + (w - 1) / 2) return 255;
    return int(std::floor(((x - (c - 0.5)) / (w - 1) + 0.5) * 255 + 0.5));
  };
  view->SetIsResetSize(0);
  for (float scale : {1.0f, 2.0f, 3.0f}) {
    p->m_fScale = scale;  // as the original size operation sets it, the centre left as it is
    window.Paint();
    const CRect display = view->GetDisplayRect();
    int wrong = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        double cx = 0, cy = 0;
        ASSERT_TRUE(image->ImageToClient(x, y, *p, display, cx, cy));
        ASSERT_EQ(std::floor(cx), cx) << x << "," << y << " at " << scale;
        ASSERT_EQ(std::floor(cy), cy) << x << "," << y << " at " << scale;
        wrong += GetRValue(Pixel(*view, int(cx), int(cy))) != grey(image->GetPixelValue(x, y));
      }
    EXPECT_EQ(0, wrong) << "at " << scale;
  }
  ui::WriteWindowPng(window.m_hWnd, "view-zoom3.png");
}

// A 9 x 9 icon: magenta with a transparent 3 x 3 top-left corner.
HICON MakePointerIcon() {
  HDC screen = CreateCompatibleDC(nullptr);
  HBITMAP colour = CreateCompatibleBitmap(screen, 9, 9), mask = CreateCompatibleBitmap(screen, 9, 9);
  HGDIOBJ old = SelectObject(screen, colour);
  RECT all{0, 0, 9, 9}, corner{0, 0, 3, 3};
  HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
  FillRect(screen, &all, magenta);
  SelectObject(screen, mask);
  FillRect(screen, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  FillRect(screen, &corner, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SelectObject(screen, old);
  ICONINFO info{TRUE, 0, 0, mask, colour};
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(magenta);
  DeleteObject(colour);
  DeleteObject(mask);
  DeleteDC(screen);
  return icon;
}

TEST_F(ViewPictureTest, RemotePointerIsDrawnAtItsPointUntilRemoved) {
  StudyFixture data({{1, 1}});
  ASSERT_NE(nullptr, data.study);
  GridWindow window(200, 200, "STANDARD\\1,1");
  window.grid.SetStoreStudy(data.study);
  COptic* view = window.grid.GetShowViewerByIndex(0);
  HICON icon = MakePointerIcon();
  ASSERT_NE(nullptr, icon);
  view->DrawMouse(CPoint(50, 60), icon, CSize(9, 9));
  window.Paint();
  EXPECT_EQ(RGB(255, 0, 255), Pixel(*view, 54, 64));
  EXPECT_EQ(RGB(255, 0, 255), Pixel(*view, 58, 68));
  EXPECT_NE(RGB(255, 0, 255), Pixel(*view, 51, 61));  // the transparent corner shows the image
  EXPECT_NE(RGB(255, 0, 255), Pixel(*view, 59, 69));  // nothing beyond its own size
  // Over everything else the view draws: the index band at the bottom too.
  view->SetShowInMainIndex(0);
  view->DrawMouse(CPoint(100, 185), icon, CSize(9, 9));
  window.Paint();
  EXPECT_EQ(RGB(255, 0, 255), Pixel(*view, 104, 189));
  EXPECT_FALSE(HasColour(*view, CRect(40, 50, 70, 80), RGB(255, 0, 255)));
  // (-1, -1) removes it; so does a missing icon.
  view->DrawMouse(CPoint(-1, -1), icon, CSize(9, 9));
  window.Paint();
  EXPECT_FALSE(HasColour(*view, CRect(90, 175, 120, 200), RGB(255, 0, 255)));
  view->DrawMouse(CPoint(50, 60), nullptr, CSize());
  window.Paint();
  EXPECT_FALSE(HasColour(*view, CRect(40, 50, 70, 80), RGB(255, 0, 255)));
  DestroyIcon(icon);
}

CString ToBase64(const BYTE* data, size_t n) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  CString out;
  for (size_t i = 0; i < n; i += 3) {
    unsigned v = unsigned(data[i]) << 16 | (i + 1 < n ? unsigned(data[i + 1]) << 8 : 0) |
                 (i + 2 < n ? data[i + 2] : 0);
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += i + 1 < n ? kAlphabet[v >> 6 & 63] : '=';
    out += i + 2 < n ? kAlphabet[v & 63] : '=';
  }
  return out;
}

// The overlay set of an image holding one mark, as Base64.
CString MarkSetAsBase64(CStoreImage* source) {
  COverLayManager* manager = source->GetDicomImage(1, 1)->CreateOverLayManager();
  auto mark = std::make_unique<COverLay>(OVERLAY_MARK, 1);
  mark->m_points.push_back(CPoint(20, 20));
  mark->SetMark("L", "7");
  manager->Add(std::move(mark));
  int words = 0;
  unsigned char* bytes = nullptr;
  if (!source->GetOverlayData(-1, words, bytes) || words <= 0) return CString();
  CString text = ToBase64(bytes, size_t(words) * 2);
  manager->RemoveAll();
  return text;
}

TEST_F(ViewPictureTest, OverlayTextGoesToTheShownImageOfItsPath) {
  StudyFixture data({{1, 1}, {2, 1}});
  ASSERT_NE(nullptr, data.study);
  GridWindow window(400, 200, "STANDARD\\2,1");
  window.grid.SetStoreStudy(data.study);
  COptic* first = window.grid.GetShowViewerByIndex(0);
  COptic* second = window.grid.GetShowViewerByIndex(1);
  ASSERT_NE(nullptr, first->GetStoreImage());
  ASSERT_NE(nullptr, second->GetStoreImage());
  first->GetStoreImage()->SetRemoteFilePath("D:/share/Study/1_1.dcm");
  second->GetStoreImage()->SetRemoteFilePath("D:/share/Study/2_1.dcm");
  window.grid.DoSetViewActive(first);
  CString base64 = MarkSetAsBase64(first->GetStoreImage());
  ASSERT_FALSE(base64.IsEmpty());

  // Case and slash direction do not matter; the matched view becomes active.
  EXPECT_EQ(1, window.grid.SetViewOverlay("d:\\SHARE\\study\\2_1.DCM|" + base64));
  COverLayManager* manager = second->GetOverLayManager(0);
  ASSERT_NE(nullptr, manager);
  ASSERT_EQ(1, manager->GetCount());
  EXPECT_EQ(OVERLAY_MARK, manager->GetOverLayAtIndex(0)->m_nKind);
  EXPECT_EQ(second, window.grid.GetActiveOptic());
  COverLayManager* untouched = first->GetOverLayManager(0);
  EXPECT_TRUE(!untouched || untouched->GetCount() == 0);

  struct Case {
    CString text;
    int result;
  } cases[] = {
      {"", -1},
      {"no bar at all", -2},
      {"|" + base64, -2},
      {"D:/share/Study/1_1.dcm|", -3},
      {"D:/share/Study/9_9.dcm|" + base64, -4},
      {"D:/share/Study/1_1.dcm|QU!D", -6},      // a character outside the alphabet
      {"D:/share/Study/1_1.dcm|QUJD=", -6},     // not whole groups of four
      {"D:/share/Study/1_1.dcm|QU=D", -6},      // "=" inside the text
      {"D:/share/Study/1_1.dcm|====", -6},      // nothing but padding
      {"D:/share/Study/1_1.dcm|AAAAAAAA", -7},  // bytes that are no overlay set
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, window.grid.SetViewOverlay(c.text)) << c.text.GetString();
  untouched = first->GetOverLayManager(0);
  EXPECT_TRUE(!untouched || untouched->GetCount() == 0);

  // Line breaks of a wrapped Base64 text are no characters of it.
  CString wrapped = base64.Left(8) + "\r\n" + base64.Mid(8);
  EXPECT_EQ(1, window.grid.SetViewOverlay("D:/share/Study/1_1.dcm|" + wrapped));
  EXPECT_EQ(1, first->GetOverLayManager(0)->GetCount());
  EXPECT_EQ(first, window.grid.GetActiveOptic());

  // As a timer command it runs once the shown images are loaded, and leaves the queue.
  second->GetOverLayManager(0)->RemoveAll();
  EXPECT_EQ(0, window.grid.AddTimerCmds("SetViewOverlay", "D:/share/Study/2_1.dcm|" + base64));
  EXPECT_EQ(CString(""), window.grid.GetCurrentTimerCmd());
  EXPECT_EQ(1, second->GetOverLayManager(0)->GetCount());
}

}  // namespace
