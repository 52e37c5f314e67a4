// The image window's modes as a report's picture slot uses them: the overlay marks' bytes (and
// bytes that are not theirs), drawing by the mouse, fast mouse windowing of a DICOM image, and
// the position picture's mark. One picture is written to stratum-marks.png to look at.
#include <stratum/CDcmImage.h>
#include <stratum/CDicomWnd.h>

#include <gtest/gtest.h>
#include <ui/Ui.h>
#include <ui/UiTest.h>

#include <testing/DicomWriter.h>

#include <cstring>

#include "OverlayMarks.h"
#include "TestImages.h"

using namespace stratum_test;
using stratum::OverlayMark;

namespace {

// Encodes three marks, decodes them again and then feeds the decoder damaged copies of the same
// bytes. The coordinates -5 and 1000 and the UTF-8 text are there because a narrowing or unsigned
// field would lose them.
TEST(OverlayMarks, RoundTripAndBytesOfAnotherKindAreRefusedWhole) {
  OverlayMark line{CDicomWnd::kOperateLine, RGB(255, 255, 255), {{10, 20}, {900, 800}}, ""};
  OverlayMark text{CDicomWnd::kOperateText, RGB(1, 2, 3), {{500, 500}}, "肿块"};
  OverlayMark poly{CDicomWnd::kOperatePoly, RGB(0, 255, 0), {{0, 0}, {-5, 1000}, {1000, 1000}}, ""};
  const std::vector<unsigned char> bytes = stratum::EncodeOverlayMarks({line, text, poly});
  std::vector<OverlayMark> back;
  ASSERT_TRUE(stratum::DecodeOverlayMarks(bytes.data(), bytes.size(), back));
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[0].points[1].x, 900);
  EXPECT_EQ(back[1].text, "肿块");
  EXPECT_EQ(back[1].color, RGB(1, 2, 3));
  EXPECT_EQ(back[2].points[1].x, -5);
  // No bytes at all is a valid empty list, which is what an image without marks hands over. The
  // vector still holds three marks here, so the check also shows that it is cleared.
  ASSERT_TRUE(stratum::DecodeOverlayMarks(nullptr, 0, back));
  EXPECT_TRUE(back.empty());

  std::vector<unsigned char> tooLongCount = bytes;
  // The test relies on the encoded layout: bytes 4 and 5 hold the number of marks and byte 6 the
  // first mark's kind. A change to the encoder's header must move these indexes too.
  tooLongCount[4] = 0xFF, tooLongCount[5] = 0xFF;
  std::vector<unsigned char> badKind = bytes;
  badKind[6] = 9;
  std::vector<unsigned char> trailing = bytes;
  trailing.push_back(0);
  const std::vector<unsigned char> foreign = {'G', 'S', 'P', 'S', 1, 0, 0, 0};
  // The first entry lacks only its last byte; the last one stops after five bytes, in the middle
  // of the count.
  for (const auto& bad : {std::vector<unsigned char>(bytes.begin(), bytes.end() - 1), tooLongCount, badKind, trailing,
                          foreign, std::vector<unsigned char>(bytes.begin(), bytes.begin() + 5)}) {
    // Filled again before each call, so an empty result proves that the decoder cleared it and
    // left no half-read marks.
    back = {line};
    EXPECT_FALSE(stratum::DecodeOverlayMarks(bad.data(), bad.size(), back));
    EXPECT_TRUE(back.empty());
  }
}

class ModesWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // Drops clicks remembered from an earlier test, which could otherwise pair with the first
    // press here into a double-click.
    ui::test::ResetInput();
    ASSERT_TRUE(m_host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240, nullptr, nullptr));
    // 200 x 100 client area; a 200 x 100 picture fills it.
    ASSERT_TRUE(m_wnd.Create(nullptr, "img1", WS_CHILD | WS_VISIBLE, CRect(10, 20, 210, 120), &m_host, 9200));
    const std::string path = m_dir / "p.png";
    ASSERT_TRUE(MakePattern(200, 100).Save(path.c_str(), CXIMAGE_FORMAT_PNG));
    ASSERT_TRUE(m_image.OpenFile(path.c_str()));
    m_wnd.SetImage(&m_image);
  }
  void TearDown() override {
    // The window goes before the members do: m_image is declared after m_wnd and so is destroyed
    // first, and a living window would still point at it.
    m_wnd.DestroyWindow();
    m_host.DestroyWindow();
  }
  // Reads the marks back from the image and not from the window. A null pointer is passed on with
  // length 0 and gives an empty list; bytes that are not marks fail the calling test.
  std::vector<OverlayMark> Marks() {
    int n = 0;
    const BYTE* data = m_image.GetOverlayData(n);
    std::vector<OverlayMark> marks;
    EXPECT_TRUE(stratum::DecodeOverlayMarks(data, data ? (size_t)n : 0, marks));
    return marks;
  }
  void Drag(CPoint a, CPoint b) {
    ui::test::MouseDown(m_wnd.m_hWnd, a);
    ui::test::MouseMove(m_wnd.m_hWnd, b);
    ui::test::MouseUp(m_wnd.m_hWnd, b);
  }
  TempFolder m_dir;
  CWnd m_host;
  CDicomWnd m_wnd;
  CDcmImage m_image;
};

TEST_F(ModesWindow, DrawingCommandsDrawMarksThatTheImageKeeps) {
  // Without a drawing mode a drag draws nothing.
  Drag(CPoint(20, 20), CPoint(100, 50));
  EXPECT_TRUE(Marks().empty());

  m_wnd.SendMessage(WM_COMMAND, CDicomWnd::ID_DRAW_LINE, 0);
  EXPECT_EQ(m_wnd.GetOperateMode(), CDicomWnd::kOperateLine);
  m_wnd.SetColorValue(RGB(255, 0, 255));
  Drag(CPoint(20, 50), CPoint(180, 50));
  // A press and release on one spot is no line.
  Drag(CPoint(30, 30), CPoint(30, 30));
  m_wnd.SendMessage(WM_COMMAND, CDicomWnd::ID_DRAW_ELLIPSE, 0);
  Drag(CPoint(60, 10), CPoint(140, 90));
  m_wnd.SendMessage(WM_COMMAND, CDicomWnd::ID_DRAW_POLY, 0);
  ui::test::Click(m_wnd.m_hWnd, CPoint(10, 90));
  ui::test::Click(m_wnd.m_hWnd, CPoint(50, 60));
  // The double-click adds the last corner and ends the polygon, so two clicks and this make the
  // three points checked below.
  ui::test::DoubleClick(m_wnd.m_hWnd, CPoint(90, 90));
  m_wnd.SendMessage(WM_COMMAND, CDicomWnd::ID_DRAW_TEXT, 0);
  ui::test::Click(m_wnd.m_hWnd, CPoint(150, 70));
  ui::test::Type("abX");
  ui::test::Char(8);  // backspace
  // Enter ends the note. After "abX" and one backspace the text kept is "ab".
  ui::test::Char('\r');
  m_wnd.SetShowMeasure(TRUE);

  const std::vector<OverlayMark> marks = Marks();
  ASSERT_EQ(marks.size(), 4u);
  EXPECT_EQ(marks[0].kind, CDicomWnd::kOperateLine);
  EXPECT_EQ(marks[0].color, RGB(255, 0, 255));
  // The client area is 200 wide and the picture fills it, so x = 20 is stored as 20 * 1000 / 200 =
  // 100 and x = 180 as 900.
  EXPECT_EQ(marks[0].points.front().x, 100);  // thousandths of the image
  EXPECT_EQ(marks[0].points.back().x, 900);
  EXPECT_EQ(marks[1].kind, CDicomWnd::kOperateEllipse);
  EXPECT_EQ(marks[2].kind, CDicomWnd::kOperatePoly);
  EXPECT_EQ(marks[2].points.size(), 3u);
  EXPECT_EQ(marks[3].kind, CDicomWnd::kOperateText);
  EXPECT_EQ(marks[3].text, "ab");

  ui::UpdateWindowTree(m_wnd.m_hWnd);
  EXPECT_EQ(ui::GetWindowPixel(m_wnd.m_hWnd, 100, 50), RGB(255, 0, 255));
  EXPECT_TRUE(ui::WriteWindowPng(m_wnd.m_hWnd, "stratum-marks.png"));

  // Takes away one mark of the four, while the command below leaves no overlay data at all: a null
  // pointer, not an encoded empty list.
  m_wnd.SendMessage(WM_COMMAND, CDicomWnd::ID_DRAW_CLEAR, 0);
  EXPECT_EQ(Marks().size(), 3u);
  m_wnd.SendMessage(WM_COMMAND, CDicomWnd::ID_DRAW_CLEAR_ALL, 0);
  int n = 0;
  EXPECT_EQ(m_image.GetOverlayData(n), nullptr);
}

TEST_F(ModesWindow, OverlayBytesOfAnotherKindAreNeverOverwrittenByAMark) {
  const BYTE foreign[] = {'G', 'S', 'P', 'S', 7, 7};
  m_image.SetOverlayData(foreign, sizeof foreign);
  m_wnd.SetOperateMode(CDicomWnd::kOperateArrow);
  Drag(CPoint(20, 50), CPoint(180, 50));
  int n = 0;
  const BYTE* data = m_image.GetOverlayData(n);
  // Must stop the test on a wrong length, since memcmp would otherwise read past the data or
  // through a null pointer.
  ASSERT_EQ(n, (int)sizeof foreign);
  EXPECT_EQ(memcmp(data, foreign, sizeof foreign), 0);
  // Removing all marks is the user's choice and clears them.
  m_wnd.SendMessage(WM_COMMAND, CDicomWnd::ID_DRAW_CLEAR_ALL, 0);
  EXPECT_EQ(m_image.GetOverlayData(n), nullptr);
}

TEST_F(ModesWindow, PositionPicturePutsItsMarkWhereItIsPressed) {
  m_wnd.SetShowImgPos(TRUE);
  ui::test::Click(m_wnd.m_hWnd, CPoint(50, 75));
  // Thousandths of the picture again: 50 of 200 across is 250, and 75 of 100 down is 750.
  EXPECT_EQ(m_image.m_nMarkX, 250);
  EXPECT_EQ(m_image.m_nMarkY, 750);
  // An ordinary picture keeps its mark.
  m_wnd.SetShowImgPos(FALSE);
  ui::test::Click(m_wnd.m_hWnd, CPoint(150, 25));
  // The second click would have given 750 across if it had moved the mark.
  EXPECT_EQ(m_image.m_nMarkX, 250);
}

TEST_F(ModesWindow, FastMouseDragWindowsADicomImageOnly) {
  suitetest::DicomSpec dcm;
  dcm.rows = 50;
  dcm.columns = 100;
  dcm.windowCenter = 1000;
  dcm.windowWidth = 400;
  // Each row climbs from 800 to 1196 in steps of 4, so the greys span nearly the whole starting
  // window of 800 to 1200.
  for (int i = 0; i < 50 * 100; ++i) dcm.values.push_back(800 + (i % 100) * 4);
  const std::string path = m_dir / "ct.dcm";
  suitetest::WriteDicom(path, dcm);
  CDcmImage dicom;
  ASSERT_TRUE(dicom.OpenFile(path.c_str()));
  m_wnd.SetImage(&dicom);
  // Off: a drag leaves the window alone.
  Drag(CPoint(50, 50), CPoint(150, 80));
  EXPECT_EQ(dicom.GetWindowWidth(), 400);
  EXPECT_EQ(dicom.GetWindowCenter(), 1000);
  m_wnd.SetMouseFastMode(TRUE);
  // The comma operator paints first and then reads, so the pixel shows the window of 400 and not
  // an older picture.
  const COLORREF before = (ui::UpdateWindowTree(m_wnd.m_hWnd), ui::GetWindowPixel(m_wnd.m_hWnd, 100, 50));
  // (Each drag starts elsewhere: two presses on one spot would make a double-click.)
  Drag(CPoint(100, 60), CPoint(110, 55));  // right: wider; up: lower centre
  // A pixel is worth a hundredth of the width at the press, here 4: ten to the right give 400 + 40
  // = 440, five up give 1000 - 20 = 980.
  EXPECT_EQ(dicom.GetWindowWidth(), 440);
  EXPECT_EQ(dicom.GetWindowCenter(), 980);
  Drag(CPoint(180, 30), CPoint(0, 30));  // never narrower than 1
  // 180 pixels left at 4.4 each would give 440 - 792, far below zero, so the width is held at 1.
  EXPECT_EQ(dicom.GetWindowWidth(), 1);
  ui::UpdateWindowTree(m_wnd.m_hWnd);
  // This pixel shows column 50 with the value 1000. It lay in the middle of the first window and
  // now lies beyond the upper edge of one that is 1 wide around 980.
  EXPECT_NE(ui::GetWindowPixel(m_wnd.m_hWnd, 100, 50), before);
  // A picture file has no window to change.
  m_wnd.SetImage(&m_image);
  Drag(CPoint(20, 80), CPoint(150, 90));
  EXPECT_EQ(m_image.GetWindowWidth(), 0);
}

}  // namespace
