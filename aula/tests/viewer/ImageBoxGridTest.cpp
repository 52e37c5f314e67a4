// The teaching viewer's image-box grids on generated CT images: box rectangles and scroll ranges,
// the page grid's capacity, the command table read back from the images, the display state,
// reading an examination, the loader (linked to a main grid, cancelled, outlived), mirrored
// operations between two grids through the relay, and what the boxes tell the grid.
#include <ImageBoxGrid.h>
#include <ImageFetch.h>

#include <aula/ImageSyncState.h>
#include <aula/LoaderList.h>
#include <aula/OperationRelay.h>

#include <stratum/CDcmImage.h>

#include <radix/CDicomImage.h>
#include <radix/COverLay.h>

#include <gtest/gtest.h>
#include <ui/CMenu.h>
#include <ui/Ui.h>
#include <ui/UiTest.h>
#include <udt/MsgManager.h>

#include <testing/FileHttpServer.h>
#include <testing/SyntheticStudies.h>
#include <testing/TempFolder.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using suitetest::TempFolder;

namespace {

// The grids' parent and owner: what they tell it.
class GridHost : public CWnd {
 public:
  std::vector<UINT> messages;
  std::vector<DicomWndNotice> notices;
  int loaded = 0;
  int cornerId = -100;
  int mainFilled = 0;
  std::vector<UINT> commands;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == CImageBoxGrid::kLoadedMessage) ++loaded;
    if (msg == CImageBoxGrid::kNoticeMessage) notices.push_back(*reinterpret_cast<DicomWndNotice*>(wParam));
    if (msg == CImageBoxGrid::kCornerMessage) cornerId = int(wParam);
    if (msg == CImageBoxGrid::kMainFilledMessage) ++mainFilled;
    if (msg == WM_COMMAND) commands.push_back(LOWORD(wParam));
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

// CT slices of 64 x 64 pixels, series 3, window 40 / 400.
std::vector<std::string> WriteSlices(const TempFolder& dir, int count, const std::string& stem = "ct") {
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    radix_test::ImageSpec spec = radix_test::CtSlice(i, 64);
    paths.push_back(dir / (stem + std::to_string(i) + ".dcm"));
    radix_test::WriteNative(paths.back(), spec);
  }
  return paths;
}

std::string Text(const CRect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

bool PumpUntil(const std::function<bool()>& done, int ms = 20000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    ui::test::PumpMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class GridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(
        m_host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, 0, 0, 1000, 700, nullptr, nullptr));
  }
  void TearDown() override {
    for (auto& grid : m_grids)
      if (grid->m_hWnd) grid->DestroyWindow();
    m_grids.clear();
    m_host.DestroyWindow();
  }
  // A grid of the layout over rect of the host; not mirrored.
  CImageBoxGrid& MakeGrid(int layout, CRect rect, int scroll = 0) {
    m_grids.push_back(std::make_unique<CImageBoxGrid>());
    CImageBoxGrid& grid = *m_grids.back();
    grid.SetLayoutMode(layout);
    grid.SetScrollMode(scroll);
    EXPECT_TRUE(grid.CreateEx(0, nullptr, "ImageBoxMain", WS_CHILD | WS_VISIBLE, rect, &m_host, 9000));
    return grid;
  }
  static CString Name(CImageBox* box) { return box ? box->GetDCMFileName() : CString("none"); }

  TempFolder m_dir{"aula-grid"};
  GridHost m_host;
  std::vector<std::unique_ptr<CImageBoxGrid>> m_grids;
};

TEST_F(GridTest, BoxRectanglesFollowTheLayoutMode) {
  struct Case {
    int layout, rows, columns, index;
    BOOL relative;
    int first;  // boxes scrolled past (layout 0 by whole pages of 6)
    CRect expected;
  };
  // A 900 x 600 client: SetLayout makes 300 x 300 boxes for 2 x 3.
  const Case cases[] = {
      {0, 2, 3, 0, TRUE, 0, CRect(0, 0, 300, 300)},
      {0, 2, 3, 4, TRUE, 0, CRect(300, 300, 600, 600)},
      {0, 2, 3, 7, TRUE, 6, CRect(300, 0, 600, 300)},
      {0, 2, 3, 7, FALSE, 6, CRect(300, 600, 600, 900)},
      // Columns of boxes: two rows fit in 600.
      {2, 2, 3, 3, FALSE, 0, CRect(300, 300, 600, 600)},
      // The page grid: 3 x 4 boxes of 225 x 200 that never scroll.
      {3, 3, 4, 5, TRUE, 0, CRect(225, 200, 450, 400)},
      // A strip of 600 pixels: boxes of 450 x 450 in one row.
      {1, 2, 3, 1, FALSE, 0, CRect(450, 0, 900, 450)},
  };
  // Every case has more boxes than a page, so the grid has its scroll bar beside the 900 pixels.
  const int bar = GetSystemMetrics(SM_CXVSCROLL);
  for (const Case& c : cases) {
    CImageBoxGrid& grid = MakeGrid(c.layout, CRect(0, 0, 900 + bar, 600));
    grid.SetLayout(c.rows, c.columns, TRUE);
    const std::vector<std::string> paths = {(m_dir / "n.dcm")};
    for (int i = 0; i < 14; ++i) grid.AddImage(paths[0].c_str(), 0);
    grid.m_bInteractive = 1;
    if (c.first) grid.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 1), 0);
    EXPECT_EQ(grid.GetFirstIndex(), c.first) << c.layout << " " << c.index;
    EXPECT_EQ(Text(grid.GetBoxRect(c.index, c.relative)), Text(c.expected)) << c.layout << " " << c.index;
    grid.DestroyWindow();
  }
  // The corner button moves every box right by its size.
  CImageBoxGrid& corner = MakeGrid(3, CRect(0, 0, 900 + bar, 600));
  corner.SetCorner(7, 12);
  corner.SetLayout(2, 3, TRUE);
  EXPECT_EQ(Text(corner.GetBoxRect(0, TRUE)), Text(CRect(12, 0, 312, 300)));
  ui::test::Click(corner.m_hWnd, CPoint(3, 3));
  EXPECT_EQ(m_host.cornerId, 7);
}

TEST_F(GridTest, ScrollRangesCountPagesOrBoxes) {
  struct Case {
    int scroll, boxes, minimum, maximum;
    bool bar;
  };
  const Case cases[] = {
      {0, 13, 0, 2, true}, {1, 13, 0, 7, true}, {0, 6, 0, 0, false},
      {1, 6, 0, 0, false}, {0, 7, 0, 1, true},  {1, 7, 0, 1, true},
  };
  const std::string path = m_dir / "n.dcm";
  for (const Case& c : cases) {
    CImageBoxGrid& grid = MakeGrid(0, CRect(0, 0, 900, 600), c.scroll);
    grid.SetLayout(2, 3, TRUE);
    for (int i = 0; i < c.boxes; ++i) ASSERT_TRUE(grid.AddImage(path.c_str(), 0));
    int minimum = -1, maximum = -1;
    grid.GetScrollRange(SB_VERT, &minimum, &maximum);
    EXPECT_EQ(minimum, c.minimum) << c.scroll << " " << c.boxes;
    EXPECT_EQ(maximum, c.maximum) << c.scroll << " " << c.boxes;
    EXPECT_EQ((grid.GetStyle() & WS_VSCROLL) != 0, c.bar) << c.scroll << " " << c.boxes;
    grid.DestroyWindow();
  }
  // Scrolling: a page at a time in scroll mode 0 (first index 6 on the second page), clamped.
  CImageBoxGrid& grid = MakeGrid(0, CRect(0, 0, 900, 600), 0);
  grid.SetLayout(2, 3, TRUE);
  for (int i = 0; i < 13; ++i) grid.AddImage(path.c_str(), 0);
  grid.SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
  EXPECT_EQ(grid.GetFirstIndex(), 6);
  grid.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 9), 0);
  EXPECT_EQ(grid.GetFirstIndex(), 12);
  EXPECT_TRUE(grid.GetBox(12)->IsWindowVisible());
  EXPECT_FALSE(grid.GetBox(0)->IsWindowVisible());
  // Without operation the grid does not scroll.
  grid.m_bInteractive = 0;
  grid.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 0), 0);
  EXPECT_EQ(grid.GetFirstIndex(), 12);
}

TEST_F(GridTest, APageGridMakesAndDropsBoxesAsItsCapacityChanges) {
  CImageBoxGrid& grid = MakeGrid(3, CRect(0, 0, 900, 600));
  grid.SetLayout(2, 3, TRUE);
  std::vector<CString> names;
  for (int i = 0; i < 8; ++i) {
    CString name;
    name.Format("%s/img%d.dcm", m_dir.path().c_str(), i);
    names.push_back(name);
    grid.AppendImage(nullptr, name);
    ASSERT_TRUE(grid.AddImage(name, 1));
  }
  // The seventh and eighth image make no box: the page is full.
  EXPECT_EQ(grid.GetBoxCount(), 6);
  grid.SetLayout(1, 1, FALSE);
  EXPECT_EQ(grid.GetBoxCount(), 1);
  grid.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 4), 0);
  EXPECT_EQ(grid.GetFirstIndex(), 4);
  EXPECT_EQ(Name(grid.GetBox(0)), names[4]);
  // Back to 2 x 3: the page would run past the eighth image, so it starts at the third.
  grid.SetLayout(2, 3, FALSE);
  EXPECT_EQ(grid.GetFirstIndex(), 2);
  ASSERT_EQ(grid.GetBoxCount(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Name(grid.GetBox(i)), names[size_t(2 + i)]) << i;
  int minimum = -1, maximum = -1;
  grid.GetScrollRange(SB_VERT, &minimum, &maximum);
  EXPECT_EQ(maximum, 2);
  EXPECT_EQ(grid.GetScrollPos(SB_VERT), 2);
}

TEST_F(GridTest, CommandsWorkTheActiveBoxOrEveryBox) {
  const std::vector<std::string> paths = WriteSlices(m_dir, 3);
  CImageBoxGrid& grid = MakeGrid(0, CRect(0, 0, 900, 600));
  grid.SetLayout(2, 3, TRUE);
  for (const std::string& path : paths) ASSERT_TRUE(grid.AddImage(path.c_str(), -1));
  ASSERT_EQ(grid.GetActiveIndex(), 2);
  CImageBox* active = grid.GetBox(2);
  CDcmImage* image = active->GetImage();
  ASSERT_NE(image, nullptr);

  struct Case {
    int command;
    std::function<bool()> done;
  };
  const Case cases[] = {
      {5000, [&] { return active->GetOpMode() == CDicomWnd::kOpPan; }},
      {5001, [&] { return active->GetOpMode() == CDicomWnd::kOpMagnifier; }},
      {5002, [&] { return active->GetOpMode() == CDicomWnd::kOpZoom; }},
      {5110, [&] { return active->GetOpMode() == CDicomWnd::kOpValue; }},
      {5004, [&] { return image->GetInverse() != FALSE; }},
      {5005, [&] { return image->GetRotatedAngle() == 90; }},
      {5006, [&] { return image->GetRotatedAngle() == 0; }},
      {5006, [&] { return image->GetRotatedAngle() == 270; }},
      {5007, [&] { return image->GetFilped() != FALSE; }},
      {5008, [&] { return image->GetReversed() != FALSE; }},
      {5100, [&] { return active->GetIsOverlayVisible() == FALSE; }},
      {5100, [&] { return active->GetIsOverlayVisible() != FALSE; }},
      {5105,
       [&] {
         return active->GetOverLayMode() == CDicomWnd::kOverlayDraw &&
                active->GetOverLayShape() == CDicomWnd::kShapeFreePen;
       }},
      {5109, [&] { return active->GetOverLayShape() == CDicomWnd::kShapeAngle; }},
      {5111, [&] { return active->GetOverLayShape() == CDicomWnd::kShapeText; }},
      {5102,
       [&] {
         return active->GetOverLayShape() == CDicomWnd::kShapeNone &&
                active->GetOverLayMode() == CDicomWnd::kOverlayNone;
       }},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(grid.RunCommand(c.command, 0)) << c.command;
    EXPECT_TRUE(c.done()) << c.command;
  }
  // Every command first ends the box's tool.
  EXPECT_TRUE(grid.RunCommand(5003, 0));
  EXPECT_EQ(active->GetOpMode(), CDicomWnd::kOpNone);
  // 1003 gives the image its own window back.
  active->ChangeWL(CDicomWnd::kWLBoth, 1500, -600);
  EXPECT_TRUE(image->GetWindowWidthLevelChanged());
  EXPECT_TRUE(grid.RunCommand(1003, 0));
  EXPECT_TRUE(image->GetHasResetBoth());
  EXPECT_EQ(image->GetWindowWidth(), 400);
  // The other boxes were not touched.
  EXPECT_FALSE(grid.GetBox(0)->GetImage()->GetInverse());
  EXPECT_FALSE(grid.RunCommand(4999, 0));

  // With apply-to-all every box follows, except for the drawing shapes.
  grid.m_bApplyAll = 1;
  EXPECT_TRUE(grid.RunCommand(5004, 0));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(grid.GetBox(i)->GetImage()->GetInverse(), i != 2) << i;
  EXPECT_EQ(grid.GetReferenceImage(), image);
  EXPECT_TRUE(grid.RunCommand(5103, 0));
  EXPECT_EQ(active->GetOverLayShape(), CDicomWnd::kShapeRectangle);
  EXPECT_EQ(grid.GetBox(0)->GetOverLayShape(), CDicomWnd::kShapeNone);
  EXPECT_FALSE(grid.RunCommand(4999, 0));
  grid.SetWinLevel(CDicomWnd::kWLBoth, 1000, 100);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(grid.GetBox(i)->GetImage()->GetWindowWidth(), 1000) << i;
  EXPECT_EQ(grid.SetOverLayMode(CDicomWnd::kOverlayDraw), 3);

  // Removing a box before the active one keeps the same box active and renumbers the rest.
  ASSERT_TRUE(grid.RemoveBox(0, FALSE));
  EXPECT_FALSE(grid.RemoveBox(2, FALSE));
  EXPECT_EQ(grid.GetActiveIndex(), 1);
  EXPECT_EQ(grid.GetBox(1), active);
  EXPECT_EQ(active->GetImageIndex(), 1);
  ASSERT_TRUE(grid.RemoveBox(1, FALSE));
  EXPECT_EQ(grid.GetActiveIndex(), 0);

  // No box: nothing to run on the active one.
  grid.m_bApplyAll = 0;
  grid.RemoveAll(FALSE);
  EXPECT_FALSE(grid.RunCommand(5004, 0));
}

TEST_F(GridTest, TheDisplayStateIsReadFromAndAppliedToTheReferenceImage) {
  const std::vector<std::string> paths = WriteSlices(m_dir, 2);
  CImageBoxGrid& grid = MakeGrid(0, CRect(0, 0, 900, 600));
  ImageSyncState state;
  EXPECT_FALSE(grid.GetImageState(state));
  EXPECT_FALSE(grid.ApplyImageState(state));
  for (const std::string& path : paths) ASSERT_TRUE(grid.AddImage(path.c_str(), -1));
  grid.RecalcLayout(FALSE);
  CDcmImage* reference = grid.GetReferenceImage();
  ASSERT_NE(reference, nullptr);
  ASSERT_TRUE(grid.GetImageState(state));
  EXPECT_EQ(state.width, 400);
  EXPECT_EQ(state.center, 40);
  EXPECT_EQ(state.inverse, 0);

  state.inverse = 1;
  state.reversed = 1;
  state.angle = 180;
  state.levelChanged = 1;
  state.width = 1500;
  state.center = -600;
  ASSERT_TRUE(grid.ApplyImageState(state));
  EXPECT_TRUE(reference->GetInverse() && reference->GetReversed());
  EXPECT_FALSE(reference->GetFilped());
  EXPECT_EQ(reference->GetRotatedAngle(), 180);
  EXPECT_EQ(reference->GetWindowWidth(), 1500);
  EXPECT_EQ(reference->GetWindowCenter(), -600);
  // Another angle is not an image's: the rest still applies.
  state.angle = 45;
  state.inverse = 0;
  ASSERT_TRUE(grid.ApplyImageState(state));
  EXPECT_EQ(reference->GetRotatedAngle(), 180);
  EXPECT_FALSE(reference->GetInverse());
  state.reset = 1;
  ASSERT_TRUE(grid.ApplyImageState(state));
  EXPECT_TRUE(reference->GetHasResetBoth());
  EXPECT_EQ(reference->GetWindowWidth(), 400);
}

TEST_F(GridTest, AnExaminationIsReadAndItsImagesLoaded) {
  const std::vector<std::string> paths = WriteSlices(m_dir, 3);
  // The images lie in "<root>\<study instance>\"; the names come with folders and "..".
  const std::string root = m_dir.path();
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<exam>"
      "<exam_master><name>王五</name></exam_master>"
      "<studys><study_no>S0</study_no><study_instance>other</study_instance><studymodal>MR</studymodal></"
      "studys>"
      "<studys><study_no>S1</study_no><study_instance>inst</study_instance><studymodal>CT</studymodal></"
      "studys>"
      "<imgfiles study_no=\"S0\"><item><file_name>x.dcm</file_name></item></imgfiles>"
      "<imgfiles study_no=\"S1\">"
      "<item><file_name>D:\\old\\ct0.dcm</file_name><isrptimg>1</isrptimg><ww_rpt>1</ww_rpt></item>"
      "<item><file_name>..\\..\\ct1.dcm</file_name></item>"
      "<item><file_name>..</file_name></item>"
      "<item><file_name>sub/..</file_name></item>"
      "<item><file_name>ct2.dcm</file_name></item>"
      "</imgfiles></exam>";
  ASSERT_EQ(
      system(
          ("mkdir -p '" + root + "/inst' && cp " + m_dir.path() + "/ct*.dcm '" + root + "/inst/'").c_str()),
      0);
  const std::string xmlPath = m_dir.Write("exam.xml", xml);

  CImageBoxGrid& main = MakeGrid(3, CRect(0, 300, 900, 700));
  main.SetLayout(1, 2, TRUE);
  CImageBoxGrid& strip = MakeGrid(1, CRect(0, 0, 900, 200));
  strip.SetImageRoot(root.c_str());
  strip.SetLink(&main);
  strip.SetLinked(1);
  EXPECT_FALSE(strip.LoadExam(xmlPath.c_str(), ""));
  EXPECT_FALSE(strip.LoadExam((m_dir / "missing.xml").c_str(), "S1"));
  ASSERT_TRUE(strip.LoadExam(xmlPath.c_str(), "S1"));
  EXPECT_EQ(strip.GetStudyInstance(), "inst");
  EXPECT_EQ(strip.GetModality(), "CT");
  strip.LoadExamImages();
  // ".." alone and a name ending in ".." are refused; the others keep only their last name.
  ASSERT_EQ(strip.GetBoxCount(), 3);
  const CString folder = CString(root.c_str()) + "\\inst\\";
  EXPECT_EQ(Name(strip.GetBox(0)), folder + "ct0.dcm");
  EXPECT_EQ(Name(strip.GetBox(1)), folder + "ct1.dcm");
  EXPECT_EQ(Name(strip.GetBox(2)), folder + "ct2.dcm");
  // The first item's report-image mark carries over to the items without one.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(strip.GetBox(i)->GetRPTCheck()) << i;
  // The main grid got a box for each slot of its page.
  EXPECT_EQ(main.GetBoxCount(), 2);

  ASSERT_TRUE(PumpUntil([&] { return strip.IsLoaded() != FALSE; }));
  EXPECT_EQ(m_host.loaded, 1);
  for (int i = 0; i < 3; ++i) ASSERT_NE(strip.GetBox(i)->GetImage(), nullptr) << i;
  ASSERT_EQ(strip.GetSeriesList().GetSize(), 1);
  EXPECT_EQ(strip.GetSeriesList()[0], "序列3");
  // The main grid shows the strip's own images and lists all three.
  EXPECT_EQ(main.GetImageCount(), 3);
  EXPECT_EQ(main.GetBox(0)->GetImage(), strip.GetBox(0)->GetImage());
  EXPECT_EQ(main.GetBox(1)->GetImage(), strip.GetBox(1)->GetImage());
  EXPECT_EQ(main.GetReferenceImage(), strip.GetBox(0)->GetImage());
  // A second call while boxes exist does nothing.
  strip.LoadExamImages();
  EXPECT_EQ(strip.GetBoxCount(), 3);

  // Boxes of the strip that go take their images out of the main grid too.
  strip.RemoveAll(FALSE);
  EXPECT_EQ(main.GetBox(0)->GetImage(), nullptr);
  EXPECT_EQ(main.GetReferenceImage(), nullptr);
  main.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 1), 0);  // reloads from the paths
  EXPECT_NE(main.GetBox(0)->GetImage(), nullptr);
}

TEST_F(GridTest, LoadersAreCancelledAndOutlivedSafely) {
  const std::vector<std::string> paths = WriteSlices(m_dir, 4);
  CStringArray files;
  for (const std::string& path : paths) files.Add(path.c_str());
  files.Add((m_dir / "list.XML").c_str());  // skipped
  // Files that never arrive: the loader waits for them until it is cancelled.
  for (int i = 0; i < 20; ++i) files.Add((m_dir / ("later" + std::to_string(i) + ".dcm")).c_str());

  CImageBoxGrid& grid = MakeGrid(0, CRect(0, 0, 900, 600));
  grid.SetWaitForDownload(1);
  grid.LoadFileImages(files);
  EXPECT_EQ(grid.GetBoxCount(), 24);
  ASSERT_TRUE(PumpUntil([&] { return grid.GetBox(3)->GetImage() != nullptr; }));
  EXPECT_FALSE(grid.IsLoaded());
  const auto start = std::chrono::steady_clock::now();
  grid.SetCancel(1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(grid.IsLoaded());
  EXPECT_EQ(m_host.loaded, 0);
  EXPECT_EQ(grid.GetBox(4)->GetImage(), nullptr);

  // A file that arrives while the loader waits is taken.
  CImageBoxGrid& waiting = MakeGrid(0, CRect(0, 0, 900, 600));
  waiting.SetWaitForDownload(1);
  CStringArray one;
  one.Add((m_dir / "arrives.dcm").c_str());
  waiting.LoadFileImages(one);
  ui::test::PumpMessages();
  // Written whole under another name first, as a download finishes.
  ASSERT_EQ(system(("cp '" + paths[0] + "' '" + (m_dir / "arrives.part") + "'").c_str()), 0);
  ASSERT_EQ(std::rename((m_dir / "arrives.part").c_str(), (m_dir / "arrives.dcm").c_str()), 0);
  ASSERT_TRUE(PumpUntil([&] { return waiting.IsLoaded() != FALSE; }));
  EXPECT_NE(waiting.GetBox(0)->GetImage(), nullptr);

  // A grid destroyed mid-load, and a control's loader list that stops every grid's loader.
  CLoaderList loaders;
  CImageBoxGrid& doomed = MakeGrid(0, CRect(0, 0, 900, 600));
  doomed.SetLoaderList(&loaders);
  doomed.SetWaitForDownload(1);
  doomed.LoadFileImages(files);
  doomed.DestroyWindow();
  EXPECT_EQ(doomed.GetBoxCount(), 0);
  CImageBoxGrid& stopped = MakeGrid(0, CRect(0, 0, 900, 600));
  stopped.SetLoaderList(&loaders);
  stopped.SetWaitForDownload(1);
  stopped.LoadFileImages(files);
  loaders.StopAndJoin();
  EXPECT_EQ(loaders.GetCount(), 0);
  ui::test::PumpMessages();
  EXPECT_FALSE(stopped.IsLoaded());
  EXPECT_EQ(m_host.loaded, 1);  // only the grid whose file arrived
}

TEST_F(GridTest, ALoadReadOnSeveralThreadsArrivesInTheBoxesOrder) {
  // Enough files for the loader to read them on more than one thread, one of them unreadable.
  const std::vector<std::string> paths = WriteSlices(m_dir, 60);
  const size_t broken = 21;
  std::ofstream(paths[broken], std::ios::trunc) << "not an image";
  CStringArray files;
  for (const std::string& path : paths) files.Add(path.c_str());

  CImageBoxGrid& main = MakeGrid(3, CRect(0, 300, 900, 700));
  main.SetLayout(1, 2, TRUE);
  CImageBoxGrid& strip = MakeGrid(1, CRect(0, 0, 900, 200));
  strip.SetLink(&main);
  strip.SetLinked(1);
  strip.LoadFileImages(files);
  ASSERT_TRUE(PumpUntil([&] { return strip.IsLoaded() != FALSE; }));
  EXPECT_EQ(m_host.loaded, 1);
  ASSERT_EQ(strip.GetBoxCount(), int(paths.size()));
  for (size_t i = 0; i < paths.size(); ++i) {
    CDcmImage* image = strip.GetBox(int(i))->GetImage();
    if (i == broken) {
      EXPECT_EQ(image, nullptr);
      continue;
    }
    ASSERT_NE(image, nullptr) << i;
    EXPECT_EQ(image->GetFilePath(), paths[i].c_str()) << i;
  }
  // The main grid lists the images read in the strip's order, without the unreadable one.
  ASSERT_EQ(main.GetImageCount(), int(paths.size()) - 1);
  for (int first : {0, 20, 21, 40, 57}) {  // 57: the last page
    main.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, first), 0);
    const size_t shown = size_t(first) < broken ? size_t(first) : size_t(first) + 1;
    ASSERT_NE(main.GetBox(0)->GetImage(), nullptr) << first;
    EXPECT_EQ(main.GetBox(0)->GetImage(), strip.GetBox(int(shown))->GetImage()) << first;
  }

  // Cancelled or destroyed while several threads read: nothing more arrives, nothing is left.
  for (int round = 0; round < 3; ++round) {
    CImageBoxGrid& cancelled = MakeGrid(0, CRect(0, 0, 900, 600));
    cancelled.LoadFileImages(files);
    if (round > 0) PumpUntil([&] { return cancelled.GetBox(round * 10)->GetImage() != nullptr; });
    const int loaded = m_host.loaded;
    cancelled.SetCancel(1);
    EXPECT_TRUE(cancelled.IsLoaded());
    std::vector<CDcmImage*> taken;
    for (int i = 0; i < cancelled.GetBoxCount(); ++i) taken.push_back(cancelled.GetBox(i)->GetImage());
    ui::test::PumpMessages();
    for (int i = 0; i < cancelled.GetBoxCount(); ++i)
      EXPECT_EQ(cancelled.GetBox(i)->GetImage(), taken[size_t(i)]) << round << " " << i;
    EXPECT_EQ(m_host.loaded, loaded);
    CImageBoxGrid& doomed = MakeGrid(0, CRect(0, 0, 900, 600));
    doomed.LoadFileImages(files);
    doomed.DestroyWindow();
  }
}

TEST_F(GridTest, AddressesAreFetchedOnlyThroughTheFetcher) {
  const std::vector<std::string> paths = WriteSlices(m_dir, 1);
  CStringArray files;
  files.Add("http://127.0.0.1:9/images\\ct0.dcm");
  files.Add(("://" + paths[0]).c_str());  // "://" at the start: a local name
  files.Add(paths[0].c_str());
  std::vector<CString> asked;
  CImageBoxGrid& grid = MakeGrid(0, CRect(0, 0, 900, 600));
  grid.SetFetcher([&](const CString& url, CString& local, const std::function<bool()>&) {
    asked.push_back(url);  // read by the test only after the load has ended
    local = paths[0].c_str();
    return TRUE;
  });
  grid.LoadFileImages(files);
  ASSERT_TRUE(PumpUntil([&] { return grid.IsLoaded() != FALSE; }));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], "http://127.0.0.1:9/images/ct0.dcm");
  EXPECT_NE(grid.GetBox(0)->GetImage(), nullptr);
  EXPECT_EQ(grid.GetBox(1)->GetImage(), nullptr);
  EXPECT_NE(grid.GetBox(2)->GetImage(), nullptr);

  // Without a fetcher an address is not loaded.
  CImageBoxGrid& plain = MakeGrid(0, CRect(0, 0, 900, 600));
  CStringArray address;
  address.Add("http://127.0.0.1:9/ct0.dcm");
  plain.LoadFileImages(address);
  ASSERT_TRUE(PumpUntil([&] { return plain.IsLoaded() != FALSE; }));
  EXPECT_EQ(plain.GetBox(0)->GetImage(), nullptr);
}

TEST_F(GridTest, BoxesTellTheGridWhatTheUserDoes) {
  const std::vector<std::string> paths = WriteSlices(m_dir, 8);
  CImageBoxGrid& main = MakeGrid(3, CRect(0, 300, 900, 700));
  main.SetLayout(2, 3, TRUE);
  CImageBoxGrid& strip = MakeGrid(1, CRect(0, 0, 900, 200));
  strip.SetLink(&main);
  strip.SetLinked(1);
  for (const std::string& path : paths) ASSERT_TRUE(strip.AddImage(path.c_str(), -1));
  for (int i = 0; i < 8; ++i) main.AppendImage(strip.GetBox(i)->GetImage(), paths[size_t(i)].c_str());
  strip.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 0), 0);
  strip.RecalcLayout(FALSE);
  // The right button makes a box active without feeding the main grid.
  ui::test::Click(strip.GetBox(0)->m_hWnd, CPoint(20, 20), ui::test::kRight);
  EXPECT_EQ(strip.GetActiveIndex(), 0);
  EXPECT_EQ(main.GetBoxCount(), 0);
  // A click on a strip box fills the empty main grid from it and scrolls the main grid there.
  ASSERT_EQ(main.GetBoxCount(), 0);
  ui::test::Click(strip.GetBox(1)->m_hWnd, CPoint(20, 20));
  EXPECT_EQ(strip.GetActiveIndex(), 1);
  EXPECT_EQ(main.GetBoxCount(), 6);
  EXPECT_EQ(main.GetFirstIndex(), 1);
  EXPECT_EQ(main.GetBox(0)->GetImage(), strip.GetBox(1)->GetImage());
  for (int i = 0; i < 8; ++i) EXPECT_EQ(strip.GetBox(i)->GetIsSelected(), i >= 1 && i < 7) << i;
  // Every notice is passed on to the owner with the grid as its window.
  ASSERT_FALSE(m_host.notices.empty());
  EXPECT_EQ(m_host.notices.back().hWnd, strip.m_hWnd);
  // A double click in a strip does not enter big mode; in the page grid it does, and again leaves.
  ui::test::ResetInput();
  ui::test::DoubleClick(strip.GetBox(1)->m_hWnd, CPoint(20, 20));
  EXPECT_FALSE(strip.GetBigMode());
  ui::test::ResetInput();
  ui::test::DoubleClick(main.GetBox(2)->m_hWnd, CPoint(20, 20));
  EXPECT_TRUE(main.GetBigMode());
  EXPECT_TRUE(main.GetBigWindow()->IsWindowVisible());
  EXPECT_EQ(main.GetBigWindow()->GetImage(), main.GetBox(2)->GetImage());
  EXPECT_FALSE(main.GetBox(0)->IsWindowVisible());
  ui::test::ResetInput();
  ui::test::DoubleClick(main.GetBigWindow()->m_hWnd, CPoint(20, 20));
  ui::test::ResetInput();
  main.ShowBigMode(FALSE);
  EXPECT_FALSE(main.GetBigWindow()->IsWindowVisible());
  EXPECT_TRUE(main.GetBox(0)->IsWindowVisible());
  // Page Down on a box of the page grid moves a page on, clamped to the last page.
  main.GetBox(0)->SetFocus();
  ui::test::KeyPress(VK_NEXT);
  EXPECT_EQ(main.GetFirstIndex(), 2);
  ui::test::KeyPress(VK_HOME);
  EXPECT_EQ(main.GetFirstIndex(), 0);
  EXPECT_EQ(main.GetBox(0)->GetImage(), strip.GetBox(0)->GetImage());
  // A window-level drag on one box with apply-to-all is repeated by the others.
  main.m_bApplyAll = 1;
  main.m_bSendSynchronize = 1;
  main.GetBox(0)->SetSendSynchronize(TRUE);
  ui::test::MouseDown(main.GetBox(0)->m_hWnd, CPoint(50, 50));
  ui::test::MouseMove(main.GetBox(0)->m_hWnd, CPoint(90, 70));
  ui::test::MouseUp(main.GetBox(0)->m_hWnd, CPoint(90, 70));
  const double width = main.GetBox(0)->GetImage()->GetWindowWidth();
  EXPECT_NE(width, 400);
  EXPECT_EQ(main.GetBox(3)->GetImage()->GetWindowWidth(), width);
}

TEST_F(GridTest, ARightClickShowsTheGridsMenuAndARightDragDoesNot) {
  const std::vector<std::string> paths = WriteSlices(m_dir, 2);
  CImageBoxGrid& grid = MakeGrid(0, CRect(0, 0, 900, 600));
  for (const std::string& path : paths) ASSERT_TRUE(grid.AddImage(path.c_str(), -1));
  grid.RecalcLayout(FALSE);
  CMenu menu, popup;
  ASSERT_TRUE(menu.CreateMenu() && popup.CreatePopupMenu());
  popup.AppendMenu(MF_STRING, 777, "导出");
  menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(popup.Detach()), "图像");  // the menu owns it now
  grid.SetPopupMenu(menu.m_hMenu);
  const size_t shown = ui::test::ShownMenus().size();
  ui::test::ChooseMenuItem(777);
  ui::test::Click(grid.GetBox(0)->m_hWnd, CPoint(30, 30), ui::test::kRight);
  ASSERT_EQ(ui::test::ShownMenus().size(), shown + 1);
  EXPECT_EQ(ui::test::ShownMenus().back().choice, 777u);
  EXPECT_EQ(m_host.commands, std::vector<UINT>{777});
  EXPECT_EQ(grid.GetActiveIndex(), 0);
  // A drag with the right button shows no menu.
  ui::test::MouseDown(grid.GetBox(1)->m_hWnd, CPoint(30, 30), ui::test::kRight);
  ui::test::MouseMove(grid.GetBox(1)->m_hWnd, CPoint(60, 50));
  ui::test::MouseUp(grid.GetBox(1)->m_hWnd, CPoint(60, 50), ui::test::kRight);
  EXPECT_EQ(ui::test::ShownMenus().size(), shown + 1);
  EXPECT_EQ(grid.GetActiveIndex(), 1);
  grid.SetPopupMenu(nullptr);
}

// Two grids in one process: the teacher's operations go out through the relay as buffers, which
// are replayed into the follower's grid.
class MirrorTest : public GridTest {
 protected:
  class Target : public CWnd {
   public:
    std::vector<std::vector<char>> buffers;

   protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
      if (msg == COperationRelay::kOperationOutMessage) {
        const char* data = reinterpret_cast<const char*>(wParam);
        buffers.emplace_back(data, data + short(lParam));
        return 0;
      }
      return CWnd::WindowProc(msg, wParam, lParam);
    }
  };
  void SetUp() override {
    GridTest::SetUp();
    ASSERT_TRUE(m_target.CreateEx(0, nullptr, "target", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    paths = WriteSlices(m_dir, 8);
    teacher = &MakeGrid(3, CRect(0, 0, 450, 300));
    follower = &MakeGrid(3, CRect(450, 0, 900, 300));
    for (CImageBoxGrid* grid : {teacher, follower}) {
      grid->SetLayout(2, 3, TRUE);
      for (const std::string& path : paths) grid->AppendImage(nullptr, path.c_str());
      for (const std::string& path : paths) grid->AddImage(path.c_str(), 1);
      grid->ReloadPage();
      grid->RecalcLayout(FALSE);
    }
    teacher->SetMsgSourceID(2);
    teacher->m_nSourceIndex = 2;
    for (int i = 0; i < teacher->GetBoxCount(); ++i) teacher->GetBox(i)->SetMsgSourceID(2);
    COperationRelay& relay = COperationRelay::Instance();
    relay.m_hTargetWnd = m_target.m_hWnd;
    relay.SetSendMessageOut(1);
    relay.SetReceiveMessage(1);
    relay.SetMsgSourceHWND(2, follower->m_hWnd);
  }
  void TearDown() override {
    COperationRelay& relay = COperationRelay::Instance();
    relay.m_hTargetWnd = nullptr;
    relay.SetMsgSourceHWND(2, nullptr);
    m_target.DestroyWindow();
    GridTest::TearDown();
  }
  // Replays what went out since the last call; returns how many buffers that was.
  size_t Replay() {
    const size_t n = m_target.buffers.size();
    for (auto& buffer : m_target.buffers)
      EXPECT_TRUE(COperationRelay::Instance().ReplayBuffer(buffer.data(), int(buffer.size())));
    m_target.buffers.clear();
    return n;
  }
  // A message as a peer's page would send it: through the relay's buffer form.
  void Send(CNDKMessage& message) {
    m_target.buffers.clear();
    ASSERT_EQ(COperationRelay::Instance().SendMessageToServer(message), 1);
    Replay();
  }
  Target m_target;
  std::vector<std::string> paths;
  CImageBoxGrid* teacher = nullptr;
  CImageBoxGrid* follower = nullptr;
};

TEST_F(MirrorTest, CommandsScrollsAndDragsReachTheFollower) {
  // A local command goes out once; its replay is not sent again.
  teacher->RunCommand(5004, -1);
  EXPECT_EQ(Replay(), 1u);
  EXPECT_TRUE(follower->GetBox(0)->GetImage()->GetInverse());
  EXPECT_EQ(Replay(), 0u);
  // The teacher scrolls; the follower shows the same page.
  teacher->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 2), 0);
  EXPECT_EQ(Replay(), 1u);
  EXPECT_EQ(follower->GetFirstIndex(), 2);
  EXPECT_EQ(Name(follower->GetBox(0)), paths[2].c_str());
  // A window-level drag in the teacher's fifth box: the follower's fifth box gets its window.
  CImageBox* box = teacher->GetBox(4);
  ui::test::ResetInput();
  ui::test::MouseDown(box->m_hWnd, CPoint(30, 30));
  ui::test::MouseMove(box->m_hWnd, CPoint(70, 40));
  ui::test::MouseUp(box->m_hWnd, CPoint(70, 40));
  EXPECT_GT(Replay(), 2u);
  EXPECT_EQ(follower->GetBox(4)->GetImage()->GetWindowWidth(), box->GetImage()->GetWindowWidth());
  EXPECT_EQ(follower->GetBox(4)->GetImage()->GetWindowCenter(), box->GetImage()->GetWindowCenter());
  EXPECT_NE(box->GetImage()->GetWindowWidth(), 400);
  // A line drawn in the active box (the one just dragged) arrives as overlay data.
  ASSERT_EQ(teacher->GetActiveIndex(), 4);
  ASSERT_EQ(follower->GetActiveIndex(), 4);
  teacher->RunCommand(5107, -1);
  Replay();
  ui::test::ResetInput();
  CImageBox* first = teacher->GetBox(4);
  ui::test::MouseDown(first->m_hWnd, CPoint(20, 20));
  ui::test::MouseMove(first->m_hWnd, CPoint(80, 60));
  ui::test::MouseUp(first->m_hWnd, CPoint(80, 60));
  EXPECT_EQ(first->GetImage()->GetDicomImage()->CreateOverLayManager()->GetCount(), 1);
  Replay();
  CDicomImage* dicom = follower->GetBox(4)->GetImage()->GetDicomImage();
  ASSERT_NE(dicom, nullptr);
  EXPECT_EQ(dicom->CreateOverLayManager()->GetCount(), 1);
}

TEST_F(MirrorTest, MessagesOfAnotherShapeOrForNoBoxAreDropped) {
  // 5144 with the current first index changes nothing.
  CNDKMessage same(1000);
  same.Add((unsigned long)1);
  same.Add(2);
  same.Add((unsigned int)CMsgManager::kOpVScroll);
  same.Add(5L);
  same.Add(0L);
  Send(same);
  EXPECT_EQ(follower->GetScrollPos(SB_VERT), 0);
  EXPECT_EQ(follower->GetFirstIndex(), 0);
  // Window level for a box that does not exist, a big byte of 3, and a short message.
  auto windowLevel = [&](int boxIndex, char big, bool full) {
    CNDKMessage m(1000);
    m.Add((unsigned long)1);
    m.Add(2);
    m.Add((unsigned int)CMsgManager::kOpImageWLAdjust);
    m.Add((char)CDicomWnd::kWLBoth);
    m.Add(900L);
    m.Add(90L);
    if (full) {
      m.Add(boxIndex);
      m.Add(big);
    }
    Send(m);
  };
  windowLevel(6, 0, true);
  windowLevel(0, 3, true);
  windowLevel(0, 0, false);
  for (int i = 0; i < follower->GetBoxCount(); ++i)
    EXPECT_EQ(follower->GetBox(i)->GetImage()->GetWindowWidth(), 400) << i;
  windowLevel(1, 0, true);
  EXPECT_EQ(follower->GetBox(1)->GetImage()->GetWindowWidth(), 900);
  // A pointer moving over the teacher's grid goes out as fractions and draws nothing.
  teacher->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(100, 100));
  EXPECT_EQ(Replay(), 1u);
  EXPECT_EQ(follower->GetFirstIndex(), 0);
}

TEST_F(GridTest, TheFetcherTakesOnlyAddressesThePageMayName) {
  const std::vector<std::string> paths = WriteSlices(m_dir, 1, "web");
  suitetest::FileHttpServer server(m_dir.path());
  suitetest::FileHttpServer other(m_dir.path());
  ImageFetchRule rule;
  rule.strPageUrl = server.Url("/teach/page.html").c_str();
  rule.strFolder = (m_dir / "fetched").c_str();
  CImageBoxGrid::Fetcher fetch = MakeImageFetcher(rule);
  const auto never = [] { return false; };
  struct Case {
    std::string url;
    bool fetched;
  };
  const Case cases[] = {
      {other.Url("/web0.dcm"), false},  // another origin
      {server.Url("/missing.dcm"), false}, {server.Url("/"), false},
      {server.Url("/a/..%2f.."), false},   {"ftp://127.0.0.1/web0.dcm", false},
  };
  for (const Case& c : cases) {
    CString local;
    EXPECT_EQ(fetch(c.url.c_str(), local, never) != FALSE, c.fetched) << c.url;
    if (c.fetched) EXPECT_EQ(local, (m_dir / "fetched/web0.dcm").c_str());
  }
  // A grid loads the fetched file.
  CImageBoxGrid& grid = MakeGrid(0, CRect(0, 0, 900, 600));
  grid.SetFetcher(fetch);
  CStringArray files;
  files.Add(server.Url("/web0.dcm").c_str());
  grid.LoadFileImages(files);
  ASSERT_TRUE(PumpUntil([&] { return grid.IsLoaded() != FALSE; }));
  EXPECT_NE(grid.GetBox(0)->GetImage(), nullptr);

  // A server that never ends its answer: cancelling the load ends the fetch, and nothing is kept.
  suitetest::FileHttpServer::Options trickle;
  trickle.trickleMs = 20;
  suitetest::FileHttpServer endless(m_dir.path(), trickle);
  ImageFetchRule endlessRule = rule;
  endlessRule.strPageUrl = endless.Url("/page.html").c_str();
  endlessRule.strFolder = (m_dir / "endless").c_str();
  CImageBoxGrid& stuck = MakeGrid(0, CRect(0, 0, 900, 600));
  stuck.SetFetcher(MakeImageFetcher(endlessRule));
  CStringArray endlessFiles;
  endlessFiles.Add(endless.Url("/web0.dcm").c_str());
  stuck.LoadFileImages(endlessFiles);
  ASSERT_TRUE(PumpUntil([&] { return endless.Requests() > 0; }));
  const auto start = std::chrono::steady_clock::now();
  stuck.SetCancel(1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(stuck.GetBox(0)->GetImage(), nullptr);
  EXPECT_FALSE(std::ifstream(m_dir / "endless/web0.dcm").good());
  EXPECT_FALSE(std::ifstream(m_dir / "endless/web0.dcm.part").good());
}

}  // namespace
