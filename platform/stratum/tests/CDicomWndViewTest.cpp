// The image window as the teaching viewer's image box: the display state a DICOM image keeps,
// the deferred load, the commands and the mouse tools with what they tell the parent, the
// operations handed out for mirroring and their replay in another window, overlays as data,
// and video files.
#include <stratum/CDcmImage.h>
#include <stratum/CDicomWnd.h>

#include <radix/CDicomImage.h>
#include <radix/COverLay.h>

#include <gdi/Icons.h>
#include <gtest/gtest.h>
#include <ui/CClientDC.h>
#include <ui/Ui.h>
#include <ui/UiTest.h>

#include <testing/Command.h>
#include <testing/DicomWriter.h>

#include <cmath>
#include <cstdlib>
#include <functional>

#include "TestImages.h"

using namespace stratum_test;

namespace {

// A 40 x 20 monochrome image: the left half dark, the right half bright, window 1000 / 400.
std::string WriteHalves(const std::string& path) {
  // The window of 400 around 1000 runs from 800 to 1200, exactly the two values used, so the
  // halves come out nearly black and nearly white and tests can tell them apart by one pixel.
  suitetest::DicomSpec dcm;
  dcm.rows = 20;
  dcm.columns = 40;
  dcm.windowCenter = 1000;
  dcm.windowWidth = 400;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) dcm.values.push_back(x < 20 ? 800 : 1200);
  // The path is handed back so that a test can write the file and open it in one expression.
  suitetest::WriteDicom(path, dcm);
  return path;
}

// The parent of the boxes: what they tell it.
class NoticeHost : public CWnd {
 public:
  std::vector<DicomWndNotice> notices;
  std::vector<DicomWndLink> links;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    // The structure behind wParam is copied at once. It belongs to the sender, and the pointer
    // need not outlast the message.
    if (msg == CDicomWnd::kNoticeMessage) notices.push_back(*reinterpret_cast<DicomWndNotice*>(wParam));
    if (msg == CDicomWnd::kLinkMessage) links.push_back(*reinterpret_cast<DicomWndLink*>(wParam));
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

// A box whose operations for mirroring are kept as calls that replay them on another box.
class MirroredWnd : public CDicomWnd {
 public:
  // Each operation becomes a call to run later on any other box. This stands for the way to a
  // follower, so a test can compare the two boxes once the list has been replayed.
  std::vector<std::function<void(CDicomWnd&)>> replays;
  std::vector<UINT> pointers;
  std::vector<std::vector<BYTE>> overlays;
  int windowLevels = 0;

 protected:
  void OnPointerOperation(UINT msg, UINT flags, double fx, double fy, short delta) override {
    pointers.push_back(msg);
    // The arguments are captured by value because the call runs long after this method has
    // returned. Positions come as fractions of the box, which lets a box of another size replay
    // them.
    replays.push_back([=](CDicomWnd& w) { w.ReplayPointer(msg, flags, fx, fy, delta); });
  }
  void OnMoveOperation(double fx, double fy) override {
    replays.push_back([=](CDicomWnd& w) { w.ReplayMove(fx, fy); });
  }
  void OnWindowLevelOperation(int type, long width, long center) override {
    // Counted as well as kept, so a test can see how many window changes one drag sends out.
    ++windowLevels;
    replays.push_back([=](CDicomWnd& w) { w.ReplayWindowLevel(type, width, center); });
  }
  void OnOverlayOperation(const BYTE* data, UINT bytes) override {
    // The bytes are the caller's, so a copy goes into the list and another into the call that
    // replays them.
    std::vector<BYTE> copy(data, data + bytes);
    overlays.push_back(copy);
    replays.push_back([copy](CDicomWnd& w) { EXPECT_TRUE(w.ReplayOverlay(copy.data(), UINT(copy.size()))); });
  }
};

class ImageBox : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, 0, 0, 420, 240, nullptr, nullptr));
    // The teacher's box 200 x 100, the follower's 100 x 50.
    ASSERT_TRUE(
        m_box.Create(nullptr, "ImageItem", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 100), &m_host, 10000));
    ASSERT_TRUE(
        m_mirror.Create(nullptr, "ImageItem", WS_CHILD | WS_VISIBLE, CRect(210, 0, 310, 50), &m_host, 10001));
    // Each box has an image of its own, read from its own file. Whatever the follower's image
    // shows can therefore have come only through a replay and not through shared state.
    ASSERT_TRUE(m_image.OpenFile(WriteHalves(m_dir / "a.dcm").c_str()));
    ASSERT_TRUE(m_mirrorImage.OpenFile(WriteHalves(m_dir / "b.dcm").c_str()));
    m_box.SetImage(&m_image);
    m_mirror.SetImage(&m_mirrorImage);
    m_box.SetBGColor(RGB(0, 0, 0));
    // Without this the box sends no notices and ignores its tools, as one of the tests below
    // checks. The index of 4 is an arbitrary number that must come back in the notices.
    m_box.SetEnableOperation(TRUE);
    m_box.SetImageIndex(4);
  }
  void TearDown() override {
    // Both boxes go before their parent, and before the images they point at: those are declared
    // last and so are destroyed first.
    m_box.DestroyWindow();
    m_mirror.DestroyWindow();
    m_host.DestroyWindow();
  }
  COLORREF At(CWnd& wnd, int x, int y) {
    // Pending paints are done first, so the pixel belongs to the state the test has just set.
    ui::UpdateWindowTree(wnd.m_hWnd);
    return ui::GetWindowPixel(wnd.m_hWnd, x, y);
  }
  void Drag(CPoint a, CPoint b) {
    ui::test::MouseDown(m_box.m_hWnd, a);
    ui::test::MouseMove(m_box.m_hWnd, b);
    ui::test::MouseUp(m_box.m_hWnd, b);
    // The next drag starts afresh, not as a double click.
    ui::test::ResetInput();
  }
  void ReplayAll() {
    for (auto& replay : m_box.replays) replay(m_mirror);
    // Emptied after use, so that a later call replays only what has happened since.
    m_box.replays.clear();
  }
  TempFolder m_dir;
  NoticeHost m_host;
  MirroredWnd m_box;
  MirroredWnd m_mirror;
  CDcmImage m_image, m_mirrorImage;
};

TEST(ImageState, ADicomImageKeepsItsDisplayStateAPictureKeepsNone) {
  TempFolder dir;
  CDcmImage dicom, picture;
  ASSERT_TRUE(dicom.OpenFile(WriteHalves(dir / "x.dcm").c_str()));
  const std::string png = dir / "p.png";
  ASSERT_TRUE(MakePattern(8, 8).Save(png.c_str(), CXIMAGE_FORMAT_PNG));
  ASSERT_TRUE(picture.OpenFile(png.c_str()));
  // Both images get the same calls. The DICOM image must keep all four settings, and the picture
  // must quietly drop them.
  for (CDcmImage* image : {&dicom, &picture}) {
    image->SetInverse(TRUE, 1);
    image->SetReverse(TRUE);
    image->SetFlip(TRUE);
    image->SetRotateAngle(270, 1);
  }
  EXPECT_TRUE(dicom.GetInverse() && dicom.GetReversed() && dicom.GetFilped());
  EXPECT_EQ(dicom.GetRotatedAngle(), 270);
  EXPECT_FALSE(picture.GetInverse() || picture.GetReversed() || picture.GetFilped());
  EXPECT_EQ(picture.GetRotatedAngle(), 0);
  EXPECT_EQ(picture.GetDicomInfo(), nullptr);
  ASSERT_NE(dicom.GetDicomInfo(), nullptr);
  // Only quarter turns are taken; whole turns wrap.
  dicom.SetRotateAngle(45, 1);
  EXPECT_EQ(dicom.GetRotatedAngle(), 270);
  dicom.SetRotateAngle(450, 1);
  // 450 is one whole turn and a quarter, so 450 - 360 = 90 is kept. Below, -90 + 360 gives 270.
  EXPECT_EQ(dicom.GetRotatedAngle(), 90);
  dicom.SetRotateAngle(-90, 1);
  EXPECT_EQ(dicom.GetRotatedAngle(), 270);
  // The window: changed, then reset to its own.
  EXPECT_FALSE(dicom.GetHasResetBoth() || dicom.GetWindowWidthLevelChanged());
  // The width comes first and then the centre, which may be negative, as it often is for lung
  // tissue in CT.
  ASSERT_TRUE(dicom.AdjustBoth(1500, -600, 0));
  EXPECT_TRUE(dicom.GetWindowWidthLevelChanged());
  EXPECT_EQ(dicom.GetViewParam().m_nWindowWidth, 1500);
  dicom.ResetBoth();
  EXPECT_TRUE(dicom.GetHasResetBoth());
  EXPECT_FALSE(dicom.GetWindowWidthLevelChanged());
  EXPECT_EQ(dicom.GetWindowWidth(), 400);
  EXPECT_EQ(dicom.GetWindowCenter(), 1000);
  // 0 in the view parameters stands for no window of the viewer's own; GetWindowWidth then answers
  // with the 400 from the file.
  EXPECT_EQ(dicom.GetViewParam().m_nWindowWidth, 0);  // the image's own
}

// The extension is what follows the last dot of the last path part, in lower case. "d.x\name" has
// its dot in the folder and so gives none, while "1.2.840.dcm" gives "dcm", which counts as
// neither picture nor video.
TEST(ImageState, ExtensionsAndTheirKinds) {
  struct Case {
    const char* path;
    const char* extension;
    bool picture, video;
  };
  const Case cases[] = {
      {"D:\\Image\\a.JPG", "jpg", true, false},
      {"/x/y.tiff", "tiff", true, false},
      {"c:\\v\\clip.Mp4", "mp4", false, true},
      {"k.wmv", "wmv", false, true},
      {"k.asf", "asf", false, true},
      {"k.mpg", "mpg", false, true},
      {"k.avi", "avi", false, true},
      {"noext", "", false, false},
      {"d.x\\name", "", false, false},
      {"1.2.840.dcm", "dcm", false, false},
      {"g.gif", "gif", true, false},
      {"b.bmp", "bmp", true, false},
  };
  for (const Case& c : cases) {
    const CString extension = CDcmImage::FindExtension(c.path);
    EXPECT_EQ(extension, c.extension) << c.path;
    EXPECT_EQ(CDcmImage::FindType(extension) != 0, c.picture) << c.path;
    EXPECT_EQ(CDcmImage::IsVideoExtension(extension) != FALSE, c.video) << c.path;
  }
}

TEST_F(ImageBox, ADeferredLoadOnlyNamesTheFile) {
  CDicomWnd wnd;
  ASSERT_TRUE(wnd.Create(nullptr, "x", WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), &m_host, 1));
  const std::string path = m_dir / "a.dcm";
  // Kind 1 stores the name and opens nothing, so success here says nothing about the file. Only an
  // empty name is refused.
  EXPECT_EQ(wnd.SetImage(path.c_str(), 1), 1);
  EXPECT_EQ(wnd.GetImage(), nullptr);
  EXPECT_EQ(std::string(wnd.GetDCMFileName()), path);
  EXPECT_EQ(wnd.SetImage("", 1), 0);
  auto image = std::make_unique<CDcmImage>();
  ASSERT_TRUE(image->OpenFile(path.c_str()));
  // The plain pointer is noted first, because the move below empties the unique_ptr and hands the
  // image over to the window.
  CDcmImage* taken = image.get();
  wnd.TakeImage(std::move(image));
  EXPECT_EQ(wnd.GetImage(), taken);
  EXPECT_EQ(std::string(wnd.GetDCMFileName()), path);
}

TEST_F(ImageBox, CommandsChangeTheSharedImageAndItsPicture) {
  CDicomWnd second;
  ASSERT_TRUE(second.Create(nullptr, "x", WS_CHILD, CRect(0, 110, 200, 210), &m_host, 2));
  // Both windows point at one image, so a command given to one of them must show in the other.
  // This one starts hidden and is looked at only near the end.
  second.SetImage(&m_image);
  // The 40 x 20 image fills the 200 x 100 box: dark on the left, bright on the right.
  const int dark = GetRValue(At(m_box, 50, 50)), bright = GetRValue(At(m_box, 150, 50));
  EXPECT_LT(dark, 10);
  EXPECT_GT(bright, 245);
  // The picture is dark on the left and bright on the right, so a left-right mirror and an
  // inversion of greys look the same in it. The image's flags are what tells this command from
  // InverseImage below.
  m_box.ReverseImage();
  EXPECT_TRUE(m_image.GetReversed());
  EXPECT_GT(GetRValue(At(m_box, 50, 50)), 245);
  // Each of these commands toggles, so a second call restores the picture for the next check.
  m_box.ReverseImage();
  m_box.InverseImage();
  EXPECT_TRUE(m_image.GetInverse());
  EXPECT_GT(GetRValue(At(m_box, 50, 50)), 245);
  m_box.InverseImage();
  m_box.FlipImage();
  EXPECT_TRUE(m_image.GetFilped());
  m_box.FlipImage();
  // A quarter turn: 20 x 40 fitted into 200 x 100 is 50 x 100 in the middle, the rest black.
  m_box.RotateRight();
  EXPECT_EQ(m_image.GetRotatedAngle(), 90);
  EXPECT_EQ(At(m_box, 40, 50), RGB(0, 0, 0));
  EXPECT_EQ(GetRValue(At(m_box, 100, 20)), dark);  // the left half is at the top now
  EXPECT_EQ(GetRValue(At(m_box, 100, 80)), bright);
  m_box.RotateLeft();
  EXPECT_EQ(m_image.GetRotatedAngle(), 0);
  // The other window showing the image shows its state.
  m_box.ChangeWL(CDicomWnd::kWLBoth, 100, 1200);
  EXPECT_EQ(m_image.GetWindowWidth(), 100);
  second.ShowWindow(SW_SHOW);
  // A value at the centre comes out as middle grey, about 128 of 255; under the old window this
  // spot was above 245.
  EXPECT_LT(GetRValue(At(second, 150, 50)), 140);  // 1200 at the centre of a window of 100
  m_box.ChangeWL(CDicomWnd::kWLOffset, 50, -100);
  // With kWLOffset the numbers are added to the present window: 100 + 50 = 150 and 1200 - 100 =
  // 1100.
  EXPECT_EQ(m_image.GetWindowWidth(), 150);
  EXPECT_EQ(m_image.GetWindowCenter(), 1100);
  // kWLWidth takes only the width and kWLCenter only the centre. The zeros passed for the other
  // value must not reach the image.
  m_box.ChangeWL(CDicomWnd::kWLWidth, 300, 0);
  m_box.ChangeWL(CDicomWnd::kWLCenter, 0, 900);
  EXPECT_EQ(m_image.GetWindowWidth(), 300);
  EXPECT_EQ(m_image.GetWindowCenter(), 900);
  second.DestroyWindow();
}

TEST_F(ImageBox, DragsPanZoomAndWindowTellTheParentAndReplayElsewhere) {
  // Lets the box send link messages, which carry a finished change to the parent so that it can
  // apply it to other boxes.
  m_box.SetSendSynchronize(TRUE);
  m_box.SetOpMode(CDicomWnd::kOpPan);
  Drag(CPoint(50, 50), CPoint(70, 60));
  // The pan is kept as a fraction of the box: 20 of 200 across and 10 of 100 down are both 0.1.
  EXPECT_NEAR(m_box.GetPanX(), 0.1, 1e-9);
  EXPECT_NEAR(m_box.GetPanY(), 0.1, 1e-9);
  ASSERT_GE(m_host.notices.size(), 3u);
  EXPECT_EQ(m_host.notices[0].nEvent, (UINT)WM_LBUTTONDOWN);
  EXPECT_EQ(m_host.notices[0].nImageIndex, 4);
  EXPECT_EQ(m_host.notices[0].hWnd, m_box.m_hWnd);
  EXPECT_EQ(m_host.notices.back().nEvent, (UINT)WM_LBUTTONUP);
  ASSERT_EQ(m_host.links.size(), 1u);
  EXPECT_EQ(m_host.links[0].nCode, CDicomWnd::kLinkMove);
  // Unlike the pan itself, the link carries the distance in pixels of this box.
  EXPECT_EQ(m_host.links[0].nValues[0], 20);
  EXPECT_EQ(m_host.links[0].nValues[1], 10);
  EXPECT_EQ(m_box.pointers, (std::vector<UINT>{WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP}));
  // The follower's box is half the size: the same pan in fractions, told nothing out itself.
  m_mirror.SetOpMode(CDicomWnd::kOpPan);
  m_host.notices.clear();
  // The follower applies the operations and tells its parent, but hands out none of its own.
  // Otherwise two boxes that mirror each other would send the same drag back and forth without
  // end.
  ReplayAll();
  EXPECT_NEAR(m_mirror.GetPanX(), 0.1, 1e-9);
  EXPECT_NEAR(m_mirror.GetPanY(), 0.1, 1e-9);
  EXPECT_TRUE(m_mirror.replays.empty());
  ASSERT_FALSE(m_host.notices.empty());
  EXPECT_EQ(m_host.notices[0].hWnd, m_mirror.m_hWnd);
  // The drag ended at 70, 60, which is 0.35 and 0.6 of the larger box. In the 100 x 50 box that is
  // 35, 30.
  EXPECT_EQ(m_mirror.GetRemotePointer(), CPoint(35, 30));

  // Zoom: down by the whole height doubles it three times.
  m_box.ResetImageSize();
  m_box.SetOpMode(CDicomWnd::kOpZoom);
  m_host.links.clear();
  Drag(CPoint(100, 20), CPoint(100, 53));
  // 33 of 100 pixels are 0.33 of the height, and three doublings for the whole height give 2 to
  // the power 0.99, almost twice the size.
  EXPECT_NEAR(m_box.GetZoom(), std::pow(2.0, 3.0 * 33 / 100), 1e-9);
  ASSERT_EQ(m_host.links.size(), 1u);
  EXPECT_EQ(m_host.links[0].nCode, CDicomWnd::kLinkZoom);
  // The zoom is not replayed. Dropping its calls here leaves only the window change for the replay
  // below.
  m_box.replays.clear();

  // Window level without a tool: right widens, down raises the centre, a hundredth of the width
  // a pixel.
  m_box.SetOpMode(CDicomWnd::kOpNone);
  m_host.links.clear();
  Drag(CPoint(100, 50), CPoint(110, 45));
  // A hundredth of 400 is 4, so ten pixels to the right give 440, and five up lower the centre by
  // 20 to 980.
  EXPECT_EQ(m_image.GetWindowWidth(), 440);
  EXPECT_EQ(m_image.GetWindowCenter(), 980);
  // The drag has one mouse move and so makes one operation.
  EXPECT_EQ(m_box.windowLevels, 1);
  ASSERT_EQ(m_host.links.size(), 1u);
  EXPECT_EQ(m_host.links[0].nCode, CDicomWnd::kLinkWindowLevel);
  EXPECT_EQ(m_host.links[0].nValues[1], 440);
  m_mirror.SetOpMode(CDicomWnd::kOpNone);
  ReplayAll();
  // The follower ends with the same width and centre although its box is half as large, since the
  // values travel and not the mouse distance.
  EXPECT_EQ(m_mirrorImage.GetWindowWidth(), 440);
  EXPECT_EQ(m_mirrorImage.GetWindowCenter(), 980);
}

TEST_F(ImageBox, WithoutOperationTheMouseKeepsTheReportsModes) {
  // Switched off, the tool set below must have no effect: the drag neither pans, nor tells the
  // parent, nor hands out an operation.
  m_box.SetEnableOperation(FALSE);
  m_box.SetOpMode(CDicomWnd::kOpPan);
  Drag(CPoint(50, 50), CPoint(90, 70));
  EXPECT_EQ(m_box.GetPanX(), 0);
  EXPECT_TRUE(m_host.notices.empty());
  EXPECT_TRUE(m_box.pointers.empty());
  ui::test::KeyPress(VK_NEXT);
  EXPECT_TRUE(m_host.notices.empty());
}

TEST_F(ImageBox, KeysAndTheWheelAreTheParents) {
  // Key presses go to the window with the focus, so the box must have it before the key is
  // pressed.
  m_box.SetFocus();
  ui::test::KeyPress(VK_NEXT);
  ui::test::Wheel(m_box.m_hWnd, CPoint(30, 40), -120);
  ASSERT_EQ(m_host.notices.size(), 2u);
  EXPECT_EQ(m_host.notices[0].nEvent, (UINT)WM_KEYDOWN);
  EXPECT_EQ(m_host.notices[0].wParam, (WPARAM)VK_NEXT);
  EXPECT_EQ(m_host.notices[1].nEvent, (UINT)WM_MOUSEWHEEL);
  // The wheel's distance is the high word of wParam and has a sign. Without the cast to short,
  // -120 would read as 65416.
  EXPECT_EQ((short)HIWORD(m_host.notices[1].wParam), -120);
  EXPECT_EQ(m_host.notices[1].pt.x, 30);
  EXPECT_EQ(m_host.notices[1].pt.y, 40);
}

TEST_F(ImageBox, OverlaysAreDrawnAndTravelAsTheirData) {
  m_box.SetOverLayMode(CDicomWnd::kOverlayDraw);
  m_box.SetOverLayShape(CDicomWnd::kShapeLine);
  Drag(CPoint(20, 20), CPoint(120, 70));
  // The manager belongs to the image and the same one is used throughout, so the pointer taken
  // here also sees the marks made later on.
  COverLayManager* overlays = m_image.GetDicomImage()->CreateOverLayManager();
  ASSERT_EQ(overlays->GetCount(), 1);
  EXPECT_EQ(overlays->GetOverLayAtIndex(0)->m_nKind, OVERLAY_LINE);
  ASSERT_EQ(m_box.overlays.size(), 1u);
  ReplayAll();
  COverLayManager* mirrored = m_mirrorImage.GetDicomImage()->CreateOverLayManager();
  ASSERT_EQ(mirrored->GetCount(), 1);
  // The points are equal although the boxes differ in size, so marks are not stored in pixels of
  // the box they were drawn in.
  EXPECT_EQ(mirrored->GetOverLayAtIndex(0)->m_points, overlays->GetOverLayAtIndex(0)->m_points);

  // A text note: placed by a click, typed, ended by Enter; only then does it go out.
  m_box.SetOverLayShape(CDicomWnd::kShapeText);
  ui::test::Click(m_box.m_hWnd, CPoint(150, 30));
  // Still one: the note is open for typing, and a follower must not get it half written.
  EXPECT_EQ(m_box.overlays.size(), 1u);
  ui::test::Type("ab");
  ui::test::Char('\r');
  ASSERT_EQ(overlays->GetCount(), 2);
  EXPECT_EQ(overlays->GetOverLayAtIndex(1)->m_strText, "ab");
  ASSERT_EQ(m_box.overlays.size(), 2u);
  ReplayAll();
  // Two and not three: the data hold the whole set of marks, and a replay puts it in place of the
  // follower's own.
  ASSERT_EQ(mirrored->GetCount(), 2);
  EXPECT_EQ(mirrored->GetOverLayAtIndex(1)->m_strText, "ab");

  // Hidden and shown again; erased, which travels as the empty set.
  m_box.OnDrawVisible();
  EXPECT_FALSE(m_box.GetIsOverlayVisible());
  m_box.OnDrawVisible();
  m_box.OnOverlayEraseall();
  EXPECT_EQ(overlays->GetCount(), 0);
  ReplayAll();
  EXPECT_EQ(mirrored->GetCount(), 0);
  // Data the overlay form refuses changes nothing.
  const BYTE junk[6] = {1, 2, 3, 4, 5, 6};
  // Replays the kept data of the very first line, so the follower has one mark again that the
  // refused bytes could wrongly remove.
  ASSERT_EQ(m_mirror.ReplayOverlay(m_box.overlays[0].data(), UINT(m_box.overlays[0].size())), TRUE);
  EXPECT_FALSE(m_mirror.ReplayOverlay(junk, sizeof junk));
  EXPECT_EQ(mirrored->GetCount(), 1);
}

TEST_F(ImageBox, TheGlassAndTheValuePickerShowWhileThePressLasts) {
  // Taken before the press as the reference for the check that the readout is gone after the
  // release.
  const COLORREF plain = At(m_box, 60, 50);
  m_box.SetOpMode(CDicomWnd::kOpValue);
  // The button stays down while the pixels are read, because the readout lasts only as long as the
  // press.
  ui::test::MouseDown(m_box.m_hWnd, CPoint(40, 30));
  ui::UpdateWindowTree(m_box.m_hWnd);
  int yellow = 0;
  for (int y = 40; y < 60; ++y)
    for (int x = 50; x < 150; ++x) {
      const COLORREF c = ui::GetWindowPixel(m_box.m_hWnd, x, y);
      // The image is pure grey, with red, green and blue alike. A pixel with high red and green
      // but little blue can therefore only be part of the readout.
      if (GetRValue(c) > 200 && GetGValue(c) > 200 && GetBValue(c) < 80) ++yellow;
    }
  EXPECT_GT(yellow, 10);
  ui::test::MouseUp(m_box.m_hWnd, CPoint(40, 30));
  EXPECT_EQ(At(m_box, 60, 50), plain);
  // Forgets the last click, so that the next press counts as a first one and not as a
  // double-click.
  ui::test::ResetInput();
  // The glass enlarges the edge between the halves, framed green.
  m_box.SetOpMode(CDicomWnd::kOpMagnifier);
  ui::test::MouseDown(m_box.m_hWnd, CPoint(100, 50));
  // The frame's left side lies 61 pixels left of the pressed point, at the height of the press.
  EXPECT_EQ(At(m_box, 100 - 61, 50), RGB(0, 255, 0));
  ui::test::MouseUp(m_box.m_hWnd, CPoint(100, 50));
}

TEST_F(ImageBox, TheMirroredPointerIsDrawnWithItsIcon) {
  const HICON icon = ::LoadIconFile(SUITE_SAMPLES_DIR "/viewer/MTMouse.ico");
  ASSERT_NE(icon, nullptr);
  m_mirror.SetMouseIcon(icon);
  // One sample is enough for the whole area scanned below: it lies in the bright right half, where
  // all pixels are the same without the icon.
  const COLORREF before = At(m_mirror, 52, 27);
  m_mirror.ReplayPointer(WM_MOUSEMOVE, 0, 0.5, 0.5);
  EXPECT_EQ(m_mirror.GetRemotePointer(), CPoint(50, 25));
  ui::UpdateWindowTree(m_mirror.m_hWnd);
  int changed = 0;
  for (int y = 25; y < 40; ++y)
    for (int x = 50; x < 65; ++x) changed += ui::GetWindowPixel(m_mirror.m_hWnd, x, y) != before;
  EXPECT_GT(changed, 5);
  m_mirror.ReplayHover(TRUE);
  // The pair -1, -1 stands for no pointer, which is the state after the mouse has left the other
  // box.
  EXPECT_EQ(m_mirror.GetRemotePointer(), CPoint(-1, -1));
  // Values no box has are held to the box's neighbourhood.
  m_mirror.ReplayPointer(WM_MOUSEMOVE, 0, 1e300, -1e300);
  // Fractions are cut off at four box sizes either way: 4 * 100 = 400 and -4 * 50 = -200. Turning
  // a number such as 1e300 into an int without a limit is undefined in C++.
  EXPECT_EQ(m_mirror.GetRemotePointer(), CPoint(400, -200));
  m_mirror.ReplayPointer(WM_MOUSEMOVE, 0, std::nan(""), 0.5);
  // NaN compares false with every limit and so would slip through simple range checks. The whole
  // move is dropped and the pointer stays where it was.
  EXPECT_EQ(m_mirror.GetRemotePointer(), CPoint(400, -200));
  // The box must let go of the icon before it is destroyed, since the caller owns it.
  m_mirror.SetMouseIcon(nullptr);
  ::DestroyIcon(icon);
}

TEST_F(ImageBox, APictureAndItsBarsCoverWhatWasThereBefore) {
  const COLORREF back = RGB(0, 0, 80), stale = RGB(255, 0, 0);
  m_box.SetBGColor(back);
  // Paints red straight into the box and asks for a repaint without erasing. Red that is still
  // there afterwards marks a spot that the box's own painting leaves out. Paints already pending
  // are done first, so they cannot cover the red early.
  auto smear = [&] {
    ui::UpdateWindowTree(m_host.m_hWnd);
    CClientDC dc(&m_box);
    dc.FillSolidRect(0, 0, 200, 100, stale);
    m_box.Invalidate(FALSE);
  };
  // 40 x 20 fills the 200 x 100 box; turned, it is 50 x 100 between two bars.
  smear();
  EXPECT_EQ(At(m_box, 10, 50), RGB(0, 0, 0));
  EXPECT_EQ(At(m_box, 190, 50), RGB(255, 255, 255));
  m_box.RotateRight();
  smear();
  // The picture takes up x = 75 to 124, so 74 and 125 are the bars' last pixels beside it and
  // would show a gap of one pixel.
  for (int x : {0, 74, 125, 199}) EXPECT_EQ(At(m_box, x, 50), back) << x;
  // One pixel inside the picture's edges, where the scaling cannot have blended in the bar.
  for (int x : {76, 100, 123})
    for (int y : {1, 50, 98}) {
      const COLORREF c = At(m_box, x, y);
      EXPECT_TRUE(c != stale && c != back) << x << "," << y;
    }
  // Zoomed out, nothing of the old content is left either.
  m_box.ZoomImage(CPoint(0, -200));
  smear();
  for (CPoint p : {CPoint(100, 2), CPoint(2, 50), CPoint(100, 50), CPoint(197, 97)})
    EXPECT_NE(At(m_box, p.x, p.y), stale) << p.x << "," << p.y;
}

TEST_F(ImageBox, TheTickAndTheDecorations) {
  m_box.ShowRPTCheck(TRUE);
  EXPECT_FALSE(m_box.GetRPTCheck());
  // The tick sits in the top right corner of the 200 wide box, and a click on it turns it on.
  ui::test::Click(m_box.m_hWnd, CPoint(188, 10));
  EXPECT_TRUE(m_box.GetRPTCheck());
  EXPECT_EQ(At(m_box, 186, 4), RGB(255, 255, 255));  // the tick's frame
  // The top edge shows the state: yellow for the active box, blue for a selected one. The active
  // state is taken back before the other is tested, so only one is set at a time.
  m_box.SetIsActive(TRUE);
  EXPECT_EQ(At(m_box, 100, 0), RGB(255, 255, 0));
  m_box.SetIsActive(FALSE);
  m_box.SetIsSelected(TRUE);
  EXPECT_EQ(At(m_box, 100, 0), RGB(0, 128, 255));
  // Without an image the waiting text shows.
  CDicomWnd empty;
  ASSERT_TRUE(empty.Create(nullptr, "x", WS_CHILD | WS_VISIBLE, CRect(0, 110, 200, 210), &m_host, 3));
  empty.SetBGColor(RGB(0, 0, 0));
  empty.SetShowText("载入中...");
  ui::UpdateWindowTree(empty.m_hWnd);
  int lit = 0;
  // Only the middle row is read, so this also checks that the text is centred in the height of
  // 100.
  for (int x = 0; x < 200; ++x) lit += ui::GetWindowPixel(empty.m_hWnd, x, 50) != RGB(0, 0, 0);
  EXPECT_GT(lit, 3);
  empty.DestroyWindow();
}

TEST_F(ImageBox, AVideoShowsItsFirstFrameOrElseItsName) {
  const std::string clip = m_dir / "clip.avi";
  // Makes a one-second clip of plain red with the ffmpeg program, which must be on the path of the
  // machine that runs the tests. The quotes keep a folder name with spaces in one piece.
  ASSERT_EQ(0, std::system(
                   ("ffmpeg -loglevel quiet -f lavfi -i color=c=red:size=64x48:rate=5 -t 1 -y '" + clip + "'")
                       .c_str()));
  CDicomWnd video;
  ASSERT_TRUE(video.Create(nullptr, "x", WS_CHILD | WS_VISIBLE, CRect(0, 110, 200, 210), &m_host, 3));
  ASSERT_EQ(video.SetImage(clip.c_str(), 0), 1);
  ASSERT_NE(video.GetImage(), nullptr);
  EXPECT_TRUE(video.GetIsVideoFile());
  EXPECT_TRUE(video.GetImage()->IsVideo());
  EXPECT_EQ(video.GetImage()->GetWidth(), 64);
  const COLORREF middle = At(video, 100, 50);
  // Video coding shifts the colours a little, so the red is checked by limits and not by its exact
  // value.
  EXPECT_GT(GetRValue(middle), 200);
  EXPECT_LT(GetGValue(middle), 60);
  // Bytes no decoder reads: the name is shown instead.
  const std::string broken = m_dir / "broken.mp4";
  WriteFile(broken, Bytes(4096, 0x5A));
  video.SetBGColor(RGB(0, 0, 0));
  // An existing video that cannot be decoded still counts as set: the call returns 1, there is no
  // image, and the file name is kept for display. A file that does not exist returns 0, as the
  // last check shows.
  ASSERT_EQ(video.SetImage(broken.c_str(), 0), 1);
  EXPECT_EQ(video.GetImage(), nullptr);
  EXPECT_EQ(std::string(video.GetDCMFileName()), broken);
  ui::UpdateWindowTree(video.m_hWnd);
  int lit = 0;
  for (int x = 0; x < 200; ++x) lit += ui::GetWindowPixel(video.m_hWnd, x, 50) != RGB(0, 0, 0);
  EXPECT_GT(lit, 3);
  EXPECT_EQ(video.SetImage((m_dir / "none.avi").c_str(), 0), 0);
  video.DestroyWindow();
}

}  // namespace
