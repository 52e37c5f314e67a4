// The main frame as a host uses it: creation, the store manager's studies in the grids, the view
// state of a study that comes back, removal, host callbacks, background pictures and full screen.
#include "FrameTestSupport.h"

#include <frame/VqViewSetting.h>

#include <display/CornerTexts.h>
#include <display/Optic.h>
#include <display/OpticFrame.h>
#include <radix/CImageParam.h>
#include <store/StoreImage.h>
#include <store/StoreSeries.h>

#include <base/Clock.h>
#include <base/Profile.h>
#include <ui/CWinApp.h>
#include <gdi/GdiApi.h>
#include <ui/Monitors.h>
#include <ui/Ui.h>
#include <ui/UiTest.h>

#include <gtest/gtest.h>

#include <testing/Files.h>

using frametest::FrameHost;
using frametest::LibraryFolder;
using frametest::OpenDecoded;
using frametest::WriteStudy;

namespace {

// Items are matched by modality in M, and "*" serves modalities without an item of their own: a CT
// study opens in STANDARD\1,1, an MR study in STANDARD\2,1. Funs holds commands the frame runs
// once the study is shown. The doubled backslashes reach the XML as single ones.
const char* kSettings =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<VqViewSetting><DisplayFormat>"
    "<Item M=\"*\" D=\"STANDARD\\1,1\" V=\"1\" Funs=\"\"><W>Default 400,40</W></Item>"
    "<Item M=\"MR\" D=\"STANDARD\\2,1\" V=\"1\" Funs=\"5,0\"/>"
    "</DisplayFormat></VqViewSetting>";

// Averages R, G and B over r, which is in client coordinates of hwnd and excludes its right and
// bottom edges. r must not be empty, because the sum is divided by its area.
double MeanGrey(HWND hwnd, const CRect& r) {
  double sum = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      COLORREF c = ui::GetWindowPixel(hwnd, x, y);
      sum += (GetRValue(c) + GetGValue(c) + GetBValue(c)) / 3.0;
    }
  return sum / (r.Width() * r.Height());
}

// A 24-bit BMP file of one colour.
std::string WriteBmp(const std::string& path, int w, int h, COLORREF colour) {
  // BMP rows are padded to a multiple of 4 bytes: a width of 10 needs 30 bytes and takes 32, a
  // width of 8 needs 24 and takes 24.
  const int row = (w * 3 + 3) & ~3;
  std::string bytes(size_t(54 + row * h), '\0');
  // Stores the value low byte first, as BMP headers require, whatever the byte order of the
  // machine running the test.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
  };
  bytes[0] = 'B';
  bytes[1] = 'M';
  put32(2, uint32_t(bytes.size()));
  // Pixels start at 54, after the 14-byte file header and the 40-byte info header. Fields not
  // written here stay zero from the string's fill, which for the compression field means plain
  // uncompressed rows.
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(w));
  put32(22, uint32_t(h));
  bytes[26] = 1;
  bytes[28] = 24;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The height is positive, so row 0 in the file is the bottom of the picture. With a single
      // colour the order of the rows makes no difference. Each pixel is stored blue, green, red.
      size_t at = size_t(54 + y * row + x * 3);
      bytes[at] = char(GetBValue(colour));
      bytes[at + 1] = char(GetGValue(colour));
      bytes[at + 2] = char(GetRValue(colour));
    }
  suitetest::WriteFile(path, bytes);
  return path;
}

class MainFrame : public ::testing::Test {
 protected:
  // Runs before the members are destroyed, so the frame's window goes while the manager it was
  // given still exists. The handle is tested because some tests destroy the frame themselves or
  // never create it.
  void TearDown() override {
    if (host.frame.GetSafeHwnd()) host.frame.DestroyWindow();
    display::FreeDicomInfoMakerMgr(&manager);
  }
  LibraryFolder lib;
  suitetest::TempFolder data{"lumen-frame-data"};
  CStoreManager manager;
  // Declared last and therefore destroyed first, ahead of the manager and the two folders that the
  // frame works with.
  FrameHost host;
};

}  // namespace

TEST_F(MainFrame, HeadlessFrameHostsTheStoreAndShowsALocalStudy) {
  frametest::CopyViewerSamples(lib.folder, {"VqDicomInfoMaker.xml"});
  ASSERT_TRUE(host.CreateFrame());
  CVqMainFrame& frame = host.frame;
  CString name;
  frame.GetWindowText(name);
  EXPECT_EQ(CString("VqMainFrame"), name);
  EXPECT_EQ(9000, frame.GetDlgCtrlID());
  EXPECT_EQ(CString(lib.folder.path().c_str()), frame.GetModuleDir());
  ASSERT_EQ(1, frame.GetViewFrameCount());
  COpticFrame* grid = frame.GetActiveViewFrame();
  ASSERT_EQ(grid, frame.GetViewFrame(0));
  EXPECT_EQ(9000, grid->GetDlgCtrlID());
  EXPECT_EQ(nullptr, frame.GetViewFrame(1));

  // The modality limit exists in Lumen.config after the first start.
  char limit[64] = {0};
  // The empty default makes a missing key fail the comparison below instead of leaving a leftover
  // value in the buffer.
  GetPrivateProfileString("StoreStudy", "LimitModalidy", "", limit, sizeof limit,
                          frame.GetLumenConfigPath());
  EXPECT_STREQ("PR", limit);

  EXPECT_EQ(nullptr, frame.SetStoreManager(&manager));
  // The manager has to be attached before this call: the frame shows a study in response to the
  // store's add event. The two cells then each take the first image of their own series.
  CStoreStudy* study = OpenDecoded(manager, WriteStudy(data, "ct", "CT", 2, 3, 128));
  ASSERT_NE(nullptr, study);
  EXPECT_EQ(study, grid->GetStoreStudy());
  COptic* view = grid->GetShowViewerByIndex(0);
  ASSERT_NE(nullptr, view);
  EXPECT_EQ(study->GetSeriesAt(0)->GetImageAt(0), view->GetStoreImage());
  ASSERT_EQ(2, study->GetSeriesCount());
  ASSERT_NE(nullptr, grid->GetShowViewerByIndex(1));
  EXPECT_EQ(study->GetSeriesAt(1)->GetImageAt(0), grid->GetShowViewerByIndex(1)->GetStoreImage());

  host.Paint();
  CRect cell;
  view->GetWindowRect(&cell);
  host.ScreenToClient(&cell);
  // A 20 by 20 square around the centre of the cell, moved from screen to client coordinates
  // because MeanGrey reads client pixels. A cell left black would average 0, so the limit of 40
  // shows that image pixels were really painted.
  CRect middle(cell.CenterPoint().x - 10, cell.CenterPoint().y - 10, cell.CenterPoint().x + 10,
               cell.CenterPoint().y + 10);
  EXPECT_GT(MeanGrey(host.m_hWnd, middle), 40);
  ui::WriteWindowPng(host.m_hWnd, "frame-headless.png");  // to look at
}

TEST_F(MainFrame, FrameCountIsClampedAndFixedOnceCreated) {
  // The count is held between 1 and 4: 0 and -5 become 1, 7 becomes 4. These frames never get a
  // window, so this checks the stored number alone.
  const struct { int asked, frames; } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {7, 4}, {-5, 1}};
  for (const auto& c : cases) {
    CVqMainFrame frame;
    frame.SetViewFrameCount(c.asked);
    EXPECT_EQ(c.frames, frame.GetViewFrameCount()) << c.asked;
  }
  host.frame.SetViewFrameCount(4);
  ASSERT_TRUE(host.CreateFrame());
  // The grids exist by now, so the new count is ignored and all four remain.
  host.frame.SetViewFrameCount(2);
  EXPECT_EQ(4, host.frame.GetViewFrameCount());
  // The grids share the free area side by side.
  for (int i = 0; i < 4; ++i) {
    CRect r;
    host.frame.GetViewFrame(i)->GetWindowRect(&r);
    host.frame.ScreenToClient(&r);
    // The host's client area is 800 by 600, so four grids get 200 pixels each; the last one, i =
    // 3, spans 600 to 800. Control IDs count up from 9000, which is also the ID of the frame
    // itself.
    EXPECT_EQ(CRect(i * 200, 0, i * 200 + 200, 600), r) << i;
    EXPECT_EQ(9000 + i, host.frame.GetViewFrame(i)->GetDlgCtrlID());
  }
}

TEST_F(MainFrame, AStudyThatComesBackGetsItsViewStateAndNewOnesTheirModalityLayout) {
  // Written before the frame is created, so that its view settings are already in place when the
  // first study arrives.
  lib.Write("VqViewSetting.xml", kSettings);
  ASSERT_TRUE(host.CreateFrame());
  CVqMainFrame& frame = host.frame;
  frame.SetStoreManager(&manager);
  COpticFrame* grid = frame.GetActiveViewFrame();

  CStoreStudy* ct = OpenDecoded(manager, WriteStudy(data, "ct", "CT", 3, 2));
  ASSERT_EQ(ct, grid->GetStoreStudy());
  EXPECT_EQ(CString("STANDARD\\1,1"), grid->GetDisplayFormat()) << "a CT study takes the \"*\" item";
  EXPECT_EQ(1, frame.DoFuns("1,STANDARD\\2,2"));
  frame.DoFuns("11,4,123,456");
  CImageParam* param = grid->GetShowViewerByIndex(0)->GetImageParam();
  // Read back from the view after command 11 instead of being taken from the command text, so the
  // later comparison is against what the view really held when the study left.
  const int centre = param->m_nWindowCenter, width = param->m_nWindowWidth;

  // A new study replaces it in the active grid with the layout of its modality, and runs its Funs.
  CStoreStudy* mr = OpenDecoded(manager, WriteStudy(data, "mr", "MR", 2, 2));
  ASSERT_EQ(mr, grid->GetStoreStudy());
  EXPECT_EQ(CString("STANDARD\\2,1"), grid->GetDisplayFormat());
  EXPECT_EQ(0, grid->GetImageChangeRelateMode()) << "the MR item's Funs 5,0 ran";
  EXPECT_FALSE(frame.GetRememberedViewStatus(ct).IsEmpty());
  // The layout of the study that left is remembered for its modality.
  CVqViewSetting::stDisplayFormat* ctItem = frame.GetViewSetting()->FindDisplayFormat("CT", 0);
  ASSERT_NE(nullptr, ctItem);
  // kSettings has no CT item and its "*" item says STANDARD\1,1. The 2,2 found here is the layout
  // command 1 set before the MR study pushed the CT study out.
  EXPECT_EQ(CString("STANDARD\\2,2"), ctItem->strDisplayFormat);

  // Command 14 brings the CT study back exactly as it was.
  EXPECT_EQ(0, frame.DoFuns("14,0"));
  ASSERT_EQ(ct, grid->GetStoreStudy());
  EXPECT_EQ(CString("STANDARD\\2,2"), grid->GetDisplayFormat());
  param = grid->GetShowViewerByIndex(0)->GetImageParam();
  EXPECT_EQ(centre, param->m_nWindowCenter);
  EXPECT_EQ(width, param->m_nWindowWidth);
  // Restoring uses up the remembered state: the CT study is on show again and has none left, while
  // the MR study that just made room has gained one.
  EXPECT_TRUE(frame.GetRememberedViewStatus(ct).IsEmpty());
  EXPECT_FALSE(frame.GetRememberedViewStatus(mr).IsEmpty());

  // Showing the study the grid already shows changes nothing.
  frame.DoFuns("1,STANDARD\\3,1");
  CString mrStatus = frame.GetRememberedViewStatus(mr);
  EXPECT_EQ(0, frame.DoFuns("14,0"));
  EXPECT_EQ(CString("STANDARD\\3,1"), grid->GetDisplayFormat());
  EXPECT_EQ(CString("STANDARD\\2,2"), frame.GetViewSetting()->FindDisplayFormat("CT", 0)->strDisplayFormat);
  EXPECT_EQ(mrStatus, frame.GetRememberedViewStatus(mr));
}

TEST_F(MainFrame, ABookStudyIsNeverShownByTheAddEvent) {
  ASSERT_TRUE(host.CreateFrame());
  host.frame.SetStoreManager(&manager);
  CStoreStudy* ct = OpenDecoded(manager, WriteStudy(data, "ct", "CT"));
  CStoreStudy* book = OpenDecoded(manager, WriteStudy(data, "book", "BOOK"));
  // The book study was opened successfully, so the grid still showing the CT study is due to its
  // modality and not to a failed load.
  ASSERT_NE(nullptr, book);
  EXPECT_EQ(ct, host.frame.GetActiveViewFrame()->GetStoreStudy());
}

TEST_F(MainFrame, RemovingTheShownStudyShowsItsNeighbourAndTheLastOneTheBackground) {
  WriteBmp(lib.Path("logo.bmp"), 40, 30, RGB(0, 128, 255));
  // The picture is set before the window exists, and the frame shows it as soon as it is created
  // without a study.
  host.frame.SetBGFile(lib.Path("logo.bmp").c_str());
  ASSERT_TRUE(host.CreateFrame());
  CVqMainFrame& frame = host.frame;
  frame.SetStoreManager(&manager);
  COpticFrame* grid = frame.GetActiveViewFrame();
  EXPECT_TRUE(frame.GetBackgroundShown()) << "no study yet";
  EXPECT_FALSE(grid->IsWindowVisible());

  CStoreStudy* a = OpenDecoded(manager, WriteStudy(data, "a", "CT"));
  CStoreStudy* b = OpenDecoded(manager, WriteStudy(data, "b", "CT"));
  CStoreStudy* c = OpenDecoded(manager, WriteStudy(data, "c", "CT"));
  EXPECT_FALSE(frame.GetBackgroundShown());
  EXPECT_TRUE(grid->IsWindowVisible());
  ASSERT_EQ(c, grid->GetStoreStudy());

  // The study before the removed one takes its place; the first study is followed by the next.
  manager.RemoveStudy(c);
  EXPECT_EQ(b, grid->GetStoreStudy());
  frame.DoFuns("14,0");
  ASSERT_EQ(a, grid->GetStoreStudy());
  manager.RemoveStudy(a);
  EXPECT_EQ(b, grid->GetStoreStudy());
  EXPECT_TRUE(frame.GetRememberedViewStatus(a).IsEmpty()) << "a removed study keeps no view state";

  // Command 15 closes the active grid's study; the last one leaves the background.
  EXPECT_EQ(0, frame.DoFuns("15"));
  EXPECT_EQ(0, manager.GetStudyCount());
  EXPECT_EQ(nullptr, grid->GetStoreStudy());
  EXPECT_TRUE(frame.GetBackgroundShown());
  EXPECT_FALSE(grid->IsWindowVisible());

  // The bitmap is painted at its size in the middle of the background colour.
  host.Paint();
  // The 40 by 30 bitmap centred in 800 by 600 covers x 380 to 419 and y 285 to 314. The point at y
  // 280 lies just above it and must show the background colour.
  EXPECT_EQ(RGB(0, 128, 255), ui::GetWindowPixel(host.m_hWnd, 400, 300));
  EXPECT_EQ(RGB(0, 0, 0), ui::GetWindowPixel(host.m_hWnd, 400, 300 - 20));
  EXPECT_EQ(RGB(0, 0, 0), ui::GetWindowPixel(host.m_hWnd, 10, 10));
}

TEST_F(MainFrame, BackgroundTextsNameOnePictureAFolderOrAList) {
  WriteBmp(lib.Path("a.bmp"), 8, 8, RGB(255, 0, 0));
  CVqMainFrame& frame = host.frame;
  frame.SetBGFile(lib.Path("a.bmp").c_str());
  // An index of -1 means there is no rotating list, only a single picture.
  EXPECT_EQ(-1, frame.GetPictureIndex()) << "no folder a beside it: one picture";

  suitetest::TempFolder pics("lumen-pics");
  WriteBmp(pics / "one.bmp", 8, 8, RGB(255, 0, 0));
  WriteBmp(pics / "two.bmp", 8, 8, RGB(0, 255, 0));
  WriteBmp(pics / "three.bmp", 8, 8, RGB(0, 0, 255));
  // No file has this name. The text without its extension names the folder, and its three files
  // become the list.
  frame.SetBGFile((pics.path() + ".bmp").c_str());
  EXPECT_EQ(3, frame.GetPictureList().GetSize()) << "the folder of that name rotates its files";
  EXPECT_EQ(0, frame.GetPictureIndex());

  CString list;
  // Only the first entry carries the folder, and the later names are looked up in it. The doubled
  // and the trailing semicolon give empty entries, which are dropped, so five pieces leave three
  // pictures.
  list.Format("%s\\one.bmp;two.bmp;;three.bmp;", pics.path().c_str());
  frame.SetBGFile(list);
  ASSERT_EQ(3, frame.GetPictureList().GetSize());
  CString expected;
  expected.Format("%s\\three.bmp", pics.path().c_str());
  EXPECT_EQ(expected, frame.GetPictureList()[2]);

  // The first entry has no folder part, so there is nowhere to look up the names and the list ends
  // up empty, replacing the three pictures set before.
  frame.SetBGFile("nofolder.bmp;b.bmp");
  EXPECT_EQ(0, frame.GetPictureList().GetSize());

  // A click in the left half steps back (wrapping), one in the right half forward.
  frame.SetBGFile(list);
  ASSERT_TRUE(host.CreateFrame());
  // The index starts at 0 and the client area is 800 wide. x 100 steps back from 0 to 2, x 700
  // steps forward and wraps to 0, and x 760 moves on to 1, the green picture.
  ui::test::Click(frame.m_hWnd, CPoint(100, 300));
  EXPECT_EQ(2, frame.GetPictureIndex());
  ui::test::Click(frame.m_hWnd, CPoint(700, 300));
  ui::test::Click(frame.m_hWnd, CPoint(760, 420));  // far enough not to make a double click
  EXPECT_EQ(1, frame.GetPictureIndex());
  host.Paint();
  EXPECT_EQ(RGB(0, 255, 0), ui::GetWindowPixel(host.m_hWnd, 400, 300));
}

TEST_F(MainFrame, HostCallbacksGetTheirCommandsAndTheActiveView) {
  struct Seen {
    CWnd *frame = nullptr, *grid = nullptr, *view = nullptr, *host = nullptr;
    int id = 0, calls = 0;
    CString params;
  };
  // The callbacks are plain function pointers, so the lambdas cannot capture anything; a static is
  // what they can still reach. It outlives the test body, hence the reset on the next line in case
  // the test is repeated in one process.
  static Seen seen;
  seen = Seen();
  HostFunCallback onCommand = [](CWnd* frame, int id, CString params, CWnd* hostWnd) {
    seen.frame = frame;
    seen.id = id;
    seen.params = params;
    seen.host = hostWnd;
    ++seen.calls;
    // A value other than 0 shows that DoFuns passes the callback's own result back, since the call
    // without a host window returns 0.
    return 7;
  };
  HostViewerActiveCallback onActive = [](CWnd* frame, CWnd* grid, CWnd* view, CWnd* hostWnd) {
    seen.frame = frame;
    seen.grid = grid;
    seen.view = view;
    seen.host = hostWnd;
    return 0;
  };
  ASSERT_TRUE(host.CreateFrame());
  CVqMainFrame& frame = host.frame;
  frame.SetStoreManager(&manager);
  OpenDecoded(manager, WriteStudy(data, "ct", "CT", 4, 1));
  COpticFrame* grid = frame.GetActiveViewFrame();
  frame.DoFuns("1,STANDARD\\2,2");

  frame.SetFunctionHandle(onCommand, nullptr);
  EXPECT_EQ(0, frame.DoFuns("150,abc")) << "no host window";
  EXPECT_EQ(0, seen.calls);
  frame.SetFunctionHandle(onCommand, &host);
  EXPECT_EQ(7, frame.DoFuns("150,abc"));
  EXPECT_EQ(&frame, seen.frame);
  EXPECT_EQ(150, seen.id);
  EXPECT_EQ(CString("abc"), seen.params);
  EXPECT_EQ(&host, seen.host);

  // A grid's click text reaches the host through the frame, "|" standing for ";".
  COptic* second = grid->GetShowViewerByIndex(1);
  ASSERT_NE(nullptr, second);
  // The text becomes "115;7,1", two commands. The frame passes 115 to the host, while 7 is handled
  // by the grid and turns on its localizer mode. seen.id still being 115 shows that 7 did not
  // reach the host.
  EXPECT_EQ(1, grid->DoShowItemClick(second, "115|7,1"));
  EXPECT_EQ(115, seen.id);
  EXPECT_EQ(1, grid->GetLocalizerMode());

  frame.SetFunctionHandle(onActive, &host);
  // Clears what the command callback recorded, so that the frame and host checked below can only
  // come from the activation callback.
  seen = Seen();
  grid->DoSetViewActive(second);
  EXPECT_EQ(&frame, seen.frame);
  EXPECT_EQ(grid, seen.grid);
  EXPECT_EQ(second, seen.view);
  EXPECT_EQ(&host, seen.host);
}

TEST_F(MainFrame, ActivatingAnotherGridCarriesTheSettingsOver) {
  host.frame.SetViewFrameCount(2);
  ASSERT_TRUE(host.CreateFrame());
  CVqMainFrame& frame = host.frame;
  frame.SetStoreManager(&manager);
  COpticFrame* first = frame.GetViewFrame(0);
  COpticFrame* second = frame.GetViewFrame(1);
  CStoreStudy* a = OpenDecoded(manager, WriteStudy(data, "a", "CT"));
  CStoreStudy* b = OpenDecoded(manager, WriteStudy(data, "b", "CT"));
  EXPECT_EQ(b, first->GetStoreStudy());
  // The third number picks the grid: study 0 goes to grid 1, while the first grid keeps b.
  EXPECT_EQ(0, frame.DoFuns("14,0,1"));
  EXPECT_EQ(a, second->GetStoreStudy());
  // Command 18 acts on the active grid, still the first one. The second grid can only have the
  // step of 7 because activating it copies the setting across.
  frame.DoFuns("18,7");
  EXPECT_EQ(first, frame.SetActiveViewFrame(second));
  EXPECT_EQ(second, frame.GetActiveViewFrame());
  EXPECT_EQ(7, second->GetBaseWLStep());
  // Command 14 with a study alone shows it in the first grid, whichever grid is active.
  frame.DoFuns("14,1");
  EXPECT_EQ(b, first->GetStoreStudy());
  EXPECT_EQ(second, frame.GetActiveViewFrame());
}

TEST_F(MainFrame, FullScreenIsEnteredOnceAndLeftToTheSameParentAndPlace) {
  // A fixed monitor makes the full-screen rectangle predictable. The setting is global, so the end
  // of the test puts it back.
  ui::SetMonitors({RECT{0, 0, 1280, 1024}});
  ASSERT_TRUE(host.CreateFrame());
  CVqMainFrame& frame = host.frame;
  frame.MoveWindow(10, 20, 300, 200);
  frame.ShowFullScreen(1);
  // The second call must do nothing. If it saved the parent and place again, it would store no
  // parent and the whole monitor, and leaving full screen could not return to the host.
  frame.ShowFullScreen(1);
  EXPECT_EQ(1, frame.GetIsFullScreen());
  EXPECT_EQ(nullptr, frame.GetParent());
  CRect r;
  frame.GetWindowRect(&r);
  EXPECT_EQ(CRect(0, 0, 1280, 1024), r);
  frame.ShowFullScreen(2);
  EXPECT_EQ(0, frame.GetIsFullScreen());
  EXPECT_EQ(&host, frame.GetParent());
  frame.GetWindowRect(&r);
  host.ScreenToClient(&r);
  // MoveWindow took a width and height, so the place to restore is 10 + 300 = 310 on the right and
  // 20 + 200 = 220 at the bottom.
  EXPECT_EQ(CRect(10, 20, 310, 220), r);
  EXPECT_EQ(0, frame.DoFuns("23,0"));
  EXPECT_EQ(1, frame.GetIsFullScreen()) << "command 23 with 0 toggles";
  frame.DoFuns("23,2");
  EXPECT_EQ(0, frame.GetIsFullScreen());
  ui::SetMonitors({});
}

TEST_F(MainFrame, PicturesRotateEverySixSecondsAndTheToolBoxReloadShowsTheFirstStudyAgain) {
  // Set up before the frame is created, so that its timers run on test time. They fire when
  // messages are pumped, which is why a PumpMessages call follows each step of the clock.
  base::ScopedTestClock clock(100000);
  suitetest::TempFolder pics("lumen-pics");
  WriteBmp(pics / "one.bmp", 8, 8, RGB(255, 0, 0));
  WriteBmp(pics / "two.bmp", 8, 8, RGB(0, 255, 0));
  CString list;
  list.Format("%s\\one.bmp;two.bmp", pics.path().c_str());
  host.frame.SetBGFile(list);
  ASSERT_TRUE(host.CreateFrame());
  CVqMainFrame& frame = host.frame;
  EXPECT_EQ(0, frame.GetPictureIndex());
  base::TestClock::Advance(5900);
  ui::test::PumpMessages();
  EXPECT_EQ(0, frame.GetPictureIndex());
  // 5900 + 200 makes 6100 ms, just past the six-second interval; at 5900 the picture had not
  // changed.
  base::TestClock::Advance(200);
  ui::test::PumpMessages();
  EXPECT_EQ(1, frame.GetPictureIndex());
  base::TestClock::Advance(6000);
  ui::test::PumpMessages();
  EXPECT_EQ(0, frame.GetPictureIndex()) << "wraps to the first";

  frame.SetStoreManager(&manager);
  CStoreStudy* a = OpenDecoded(manager, WriteStudy(data, "a", "CT"));
  OpenDecoded(manager, WriteStudy(data, "b", "CT"));
  // A full interval passes with a study on show. Had the rotation still been running, the index
  // would now be 1.
  base::TestClock::Advance(6000);
  ui::test::PumpMessages();
  EXPECT_EQ(0, frame.GetPictureIndex()) << "showing a study stops the rotation";

  // The grid shows b, opened last. The reload completes on a timer within 900 ms; the manager is
  // then attached and the grid shows the first study, a.
  frame.ReloadToolBox();
  base::TestClock::Advance(900);
  ui::test::PumpMessages();
  EXPECT_EQ(&manager, frame.GetStoreManager());
  EXPECT_EQ(a, frame.GetActiveViewFrame()->GetStoreStudy());
}

TEST_F(MainFrame, OpeningFilesGoesThroughTheFileDialogAndTheStore) {
  ASSERT_TRUE(host.CreateFrame());
  CVqMainFrame& frame = host.frame;
  EXPECT_EQ(0, frame.DoFuns("16")) << "no store manager: no dialog";
  EXPECT_TRUE(ui::test::ShownDialogs().empty());
  frame.SetStoreManager(&manager);
  const std::string folder = WriteStudy(data, "ct", "CT", 1, 1);
  // The answer is queued before the command, because the dialog is modal and DoFuns returns only
  // after it has been closed.
  ui::test::DialogAnswer answer;
  answer.path = (folder + "/1_1_v.dcm").c_str();
  ui::test::AnswerDialog(answer);
  EXPECT_EQ(0, frame.DoFuns("16"));
  ASSERT_EQ(1u, ui::test::ShownDialogs().size());
  EXPECT_EQ(CString("图片文件|*.*|"), ui::test::ShownDialogs()[0].text);
  ASSERT_EQ(1, manager.GetStudyCount());
  EXPECT_EQ(manager.GetStudyAt(0), frame.GetActiveViewFrame()->GetStoreStudy());
  ui::test::ResetModal();
  // A cancelled dialog opens nothing.
  EXPECT_EQ(0, frame.DoFuns("16,0"));
  EXPECT_EQ(1, manager.GetStudyCount());
  ui::test::ResetModal();
}

TEST_F(MainFrame, ALogoWindowStandsInForTheGridsWhileNoStudyIsOpen) {
  CWnd logo;
  // The logo belongs to the test and starts as a popup without a parent. The frame makes it its
  // child while no study is open and releases it when one is shown.
  ASSERT_TRUE(logo.CreateEx(0, AfxRegisterWndClass(0), "logo", WS_POPUP, CRect(0, 0, 50, 50), nullptr, 0));
  host.frame.SetLogoWnd(&logo);
  ASSERT_TRUE(host.CreateFrame());
  CVqMainFrame& frame = host.frame;
  frame.SetStoreManager(&manager);
  EXPECT_TRUE(logo.IsWindowVisible());
  EXPECT_EQ(&frame, logo.GetParent());
  CRect r;
  logo.GetWindowRect(&r);
  EXPECT_EQ(CRect(0, 0, 800, 600), r) << "over the free area";
  EXPECT_FALSE(frame.GetActiveViewFrame()->IsWindowVisible());

  CStoreStudy* study = OpenDecoded(manager, WriteStudy(data, "ct", "CT"));
  EXPECT_FALSE(logo.IsWindowVisible());
  EXPECT_EQ(nullptr, logo.GetParent());
  EXPECT_TRUE(frame.GetActiveViewFrame()->IsWindowVisible());
  manager.RemoveStudy(study);
  EXPECT_TRUE(logo.IsWindowVisible());
  // The frame holds a pointer to logo, a local that is gone before TearDown runs, so the frame has
  // to be destroyed here, ahead of the logo.
  frame.DestroyWindow();
  logo.DestroyWindow();
}

TEST_F(MainFrame, OpeningAFolderBrowsesFromTheRememberedOne) {
  suitetest::TempFolder profiles("lumen-frame-profile");
  // Redirects the profile into a temporary folder before the application object exists, so that
  // the remembered folder is neither read from nor written to the user's own settings.
  setenv("SUITE_PROFILE_DIR", profiles.path().c_str(), 1);
  CWinApp app("LumenFrameTest");
  app.SetRegistryKey("LumenTests");
  ASSERT_TRUE(host.CreateFrame());
  CVqMainFrame& frame = host.frame;
  frame.SetStoreManager(&manager);
  const std::string folder = WriteStudy(data, "ct", "CT", 2, 1);
  // The remembered folder is the parent of the one picked below. With two different paths the test
  // can tell where the dialog started from what was stored afterwards.
  app.WriteProfileString("Open", "DirName", data.path().c_str());
  ui::test::ResetModal();
  ui::test::DialogAnswer answer;
  answer.path = folder.c_str();
  ui::test::AnswerDialog(answer);
  EXPECT_EQ(0, frame.DoFuns("16,1"));
  ASSERT_EQ(1u, ui::test::ShownDialogs().size());
  const ui::test::ShownDialog shown = ui::test::ShownDialogs()[0];
  EXPECT_EQ(CString("folder"), shown.kind);
  EXPECT_EQ(CString(data.path().c_str()), shown.selection) << "starts at the remembered folder";
  EXPECT_EQ(CString("请选择要打开的图像目录\n(程序仅浏览选择目录,不打开子目录)"), shown.text);
  ASSERT_EQ(1, manager.GetStudyCount());
  EXPECT_EQ(2, manager.GetStudyAt(0)->GetSeriesCount());
  EXPECT_EQ(CString(folder.c_str()), app.GetProfileString("Open", "DirName", ""));
  ui::test::ResetModal();
  // app is a local, so the frame is destroyed while the application object still exists instead of
  // being left to TearDown.
  host.frame.DestroyWindow();
  unsetenv("SUITE_PROFILE_DIR");
}

TEST_F(MainFrame, APanelFrameTakesNoStoreManagerAndAMirroredFrameClosesNoStudy) {
  // The panels are only held and compared here, never called through these pointers.
  alignas(8) static char panelObject[8];
  CMTPanel* panel = reinterpret_cast<CMTPanel*>(panelObject);
  ASSERT_TRUE(host.CreateFrame());
  CVqMainFrame& frame = host.frame;
  frame.SetMTPanel(panel);
  // While a panel is set, the frame refuses the manager and keeps none. Once the panel is cleared,
  // the same call takes effect.
  EXPECT_EQ(nullptr, frame.SetStoreManager(&manager));
  EXPECT_EQ(nullptr, frame.GetStoreManager());
  frame.SetMTPanel(nullptr);
  frame.SetStoreManager(&manager);
  OpenDecoded(manager, WriteStudy(data, "ct", "CT"));
  frame.SetMTData(panel);
  // The flag is a static of COptic, shared by all views in the process. SetMTData(nullptr) must
  // clear it again, or it would carry over into later tests.
  EXPECT_EQ(1, COptic::m_nOpShowMTAdd);
  // The command returns 0 although it closes nothing while the data is set, so the study count is
  // the real check.
  EXPECT_EQ(0, frame.DoFuns("15"));
  EXPECT_EQ(1, manager.GetStudyCount());
  frame.SetMTData(nullptr);
  EXPECT_EQ(0, COptic::m_nOpShowMTAdd);
  frame.DoFuns("15");
  EXPECT_EQ(0, manager.GetStudyCount());
}
