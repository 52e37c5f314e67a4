// The command language: how a text splits into items, and what the built-in commands do to the
// active grid of a frame showing a study.
#include "FrameTestSupport.h"

#include <frame/VqMainFrameText.h>
#include <frame/VqViewSetting.h>

#include <display/CornerTexts.h>
#include <display/Optic.h>
#include <display/OpticFrame.h>
#include <display/OpticPopups.h>
#include <radix/CDicomImage.h>
#include <radix/CImageParam.h>

#include <gtest/gtest.h>

#include <testing/Files.h>

#include <string>
#include <vector>

using frametest::FrameHost;
using frametest::LibraryFolder;
using frametest::OpenDecoded;
using frametest::WriteStudy;

namespace {

// Record can reach its log only through this global, so it must be cleared before each run.
std::vector<std::string> g_items;

// It logs an item as "id|parameters" and returns the id, so the overall result shows which item
// ran last.
int Record(int id, CString params, CWnd*) {
  g_items.push_back(std::to_string(id) + "|" + params.GetString());
  return id;
}

}  // namespace

TEST(CommandText, ItemsSplitIntoIdsAndParameters) {
  // Items are split at semicolons and blank ones are skipped; the number before the first comma is
  // the id and the rest goes on unsplit. A negative id runs nothing and leaves the earlier result,
  // so "3,1;-4;" still gives 3. Ids 13 and 25 get "0," put in front of their parameters, the place
  // where their handlers expect a button number.
  const struct {
    const char* text;
    std::vector<std::string> items;
    int result;
  } cases[] = {
      {"", {}, 0},
      {";;3,1;;", {"3|1"}, 3},
      {"10,1,5", {"10|1,5"}, 10},
      {"11,4,120,40", {"11|4,120,40"}, 11},
      {",5", {"0|"}, 0},
      {"-1,5", {}, 0},
      {"13,7", {"13|0,7"}, 13},
      {"25,3,4", {"25|0,3,4"}, 25},
      {"150,abc", {"150|abc"}, 150},
      {"1,STANDARD\\2,2;3,2", {"1|STANDARD\\2,2", "3|2"}, 3},
      {" 7x,a,b", {"7|a,b"}, 7},
      {"3,1;-4;", {"3|1"}, 3},
  };
  CWnd context;
  for (const auto& c : cases) {
    // Items left from the previous case would otherwise be counted in this one.
    g_items.clear();
    EXPECT_EQ(c.result, ExecFunsString(c.text, Record, &context, nullptr)) << c.text;
    EXPECT_EQ(c.items, g_items) << c.text;
  }
  // Nothing runs without a dispatcher or a context.
  g_items.clear();
  EXPECT_EQ(0, ExecFunsString("3,1", Record, nullptr, nullptr));
  EXPECT_EQ(0, ExecFunsString("3,1", nullptr, &context, nullptr));
  EXPECT_TRUE(g_items.empty());
}

TEST(CommandText, PresetAndToolBoxIdTexts) {
  // The width comes first in the text and the centre second, the reverse of the order in this
  // table. Names may hold blanks, since the width is the last word before the comma.
  const struct {
    const char* preset;
    int centre, width;
  } presets[] = {{"Lung 1500,-600", -600, 1500},
                 {"Soft tissue  400,40", 40, 400},
                 {"350,50", 50, 350},
                 {"Name 80 ,40", 40, 80},
                 {"肺窗 1500,-600", -600, 1500},
                 {",5", 0, 0},
                 {"no comma 5", 0, 0}};
  for (const auto& p : presets) {
    // No case expects 1, so a value that the parser reports but does not write is noticed.
    int centre = 1, width = 1;
    // A result of 2 means both numbers were found. Any other result is treated as no preset and
    // compared as zeros.
    if (CWLSettingWnd::ParsePreset(p.preset, centre, width) != 2) centre = width = 0;
    EXPECT_EQ(p.centre, centre) << p.preset;
    EXPECT_EQ(p.width, width) << p.preset;
  }
  // Dots separate the elements and a range includes both ends, so "1.3-5" gives 1, 3, 4 and 5.
  // Empty elements, ranges with one end missing and reversed ranges add nothing.
  const struct {
    const char* list;
    std::vector<int> ids;
  } lists[] = {{"1.3-5", {1, 3, 4, 5}},
               {"1-3.7..9", {1, 2, 3, 7, 9}},
               {"2", {2}},
               {"..4-.-2.7", {7}},
               {"", {}},
               {"9-7", {}}};
  for (const auto& l : lists) {
    CArray<int, int> ids;
    ParseToolBoxIdList(l.list, ids);
    std::vector<int> got(ids.GetData(), ids.GetData() + ids.GetSize());
    EXPECT_EQ(l.ids, got) << l.list;
  }
}

// The box is 100 by 100 and every position is moved 2 up and left before it is kept inside. For
// type 1 the top is 200 - 100 - 1 = 99, then 97. For the cursor at 1000 the left edge is 998,
// which would end at 1098, so it becomes 1024 - 100 = 924.
TEST(CommandText, PopupToolBoxesOpenBesideTheirButtonInsideTheMonitor) {
  const CRect monitor(0, 0, 1024, 768);
  const CRect button(100, 200, 140, 230);
  const struct {
    const CRect* button;
    int type;
    CPoint cursor;
    CPoint at;
  } cases[] = {
      {nullptr, 0, CPoint(500, 400), CPoint(498, 398)},   // at the cursor, 2 up and left
      {nullptr, 0, CPoint(1000, 760), CPoint(924, 668)},  // kept inside on the right and at the bottom
      {nullptr, 0, CPoint(0, 0), CPoint(-2, -2)},         // the left and top edges stay
      {&button, 0, CPoint(0, 0), CPoint(98, 229)},        // top box: below the button
      {&button, 1, CPoint(0, 0), CPoint(98, 97)},         // bottom box: above it
      {&button, 2, CPoint(0, 0), CPoint(139, 198)},       // left box: right edge plus 1
      {&button, 3, CPoint(0, 0), CPoint(-3, 198)},        // right box: to its left
      {&button, 4, CPoint(7, 9), CPoint(5, 7)},           // a floating box: the cursor
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.at, PopupToolBoxPos(c.button, c.type, c.cursor, 100, 100, monitor)) << c.type;
}

namespace {

// Each test starts with a fresh frame whose active grid shows one CT study, and drives it through
// DoFuns as a stored command text would.
class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings are written before the frame is created, because the tests count on the
    // functions and presets without loading them. Presets are numbered from 0, so "Abdomen" is 0
    // and "Lung" is 1.
    lib.Write("VqViewSetting.xml",
              "<VqViewSetting><DisplayFormat>"
              "<Item M=\"*\" D=\"STANDARD\\2,2\" V=\"1\" Funs=\"\"/>"
              "<Item M=\"CT\" D=\"STANDARD\\2,2\" V=\"1\" Funs=\"\"><W>Abdomen 400,40</W><W>Lung "
              "1500,-600</W></Item>"
              "</DisplayFormat></VqViewSetting>");
    lib.Write("VqFunList.xml",
              "<VqFunList><Item ID=\"1\" Funs=\"21,2\"/><Item ID=\"2\" Funs=\"18,9\"/>"
              "<Item ID=\"3\" Funs=\"1,STANDARD\\1,1\"/></VqFunList>");
    ASSERT_TRUE(host.CreateFrame());
    // The frame must know the manager before the study is opened, since no command shows the
    // study: the last check expects it in the active grid already.
    frame().SetStoreManager(&manager);
    study = OpenDecoded(manager, WriteStudy(data, "ct", "CT", 4, 2));
    ASSERT_NE(nullptr, study);
    grid = frame().GetActiveViewFrame();
    ASSERT_EQ(study, grid->GetStoreStudy());
  }
  // The window goes first, while the manager and the makers still exist. The handle is tested
  // because this also runs after a failed SetUp.
  void TearDown() override {
    if (host.frame.GetSafeHwnd()) host.frame.DestroyWindow();
    // The makers are looked up by manager, so they are released before that manager is destroyed.
    display::FreeDicomInfoMakerMgr(&manager);
  }
  CVqMainFrame& frame() { return host.frame; }
  // The window the first view shows (its parameters are offsets to the image's own window).
  CPoint FirstWindow() {
    COptic* view = grid->GetShowViewerByIndex(0);
    CDicomImage* image = view->GetDicomImage(0);
    // The point carries the centre as x and the width as y.
    return CPoint(view->GetImageParam()->m_nWindowCenter + int(image->GetWindowCenter()),
                  view->GetImageParam()->m_nWindowWidth + int(image->GetWindowWidth()));
  }

  LibraryFolder lib;
  suitetest::TempFolder data{"lumen-frame-data"};
  // Members are destroyed in reverse order, so the host and its frame, declared below, go before
  // the manager that the frame points to.
  CStoreManager manager;
  FrameHost host;
  CStoreStudy* study = nullptr;
  COpticFrame* grid = nullptr;
};

}  // namespace

// Both ends of the table are probed from outside as well. Running an id without a handler, or
// running without a frame or grid, gives 0 and must not crash.
TEST_F(Commands, TheTableHasHandlersForZeroToTwentyEightOnly) {
  for (int id = 0; id <= 28; ++id) EXPECT_NE(nullptr, frame().GetFunChangeViewParam(id)) << id;
  for (int id : {-1, 29, 99, 100}) EXPECT_EQ(nullptr, frame().GetFunChangeViewParam(id)) << id;
  EXPECT_EQ(0, frame().DoFuns("29"));
  EXPECT_EQ(0, frame().DoFuns("99"));
  EXPECT_EQ(0, frame().DoFuns("150,abc")) << "no host callback";
  EXPECT_EQ(0, CVqMainFrame::DoToolBoxClick(3, "1", nullptr));
  EXPECT_EQ(0, CVqMainFrame::DoFuns("3,1", nullptr));
  EXPECT_EQ(0, CVqMainFrame::DoChangeViewMode("1", nullptr, &frame())) << "no grid";
}

TEST_F(Commands, GridSettings) {
  // With several items the result is that of the last one, so this 1 comes from the view mode
  // command.
  EXPECT_EQ(1, frame().DoFuns("1,STANDARD\\2,2;3,0"));
  EXPECT_EQ(CString("STANDARD\\2,2"), grid->GetDisplayFormat());
  EXPECT_EQ(VqViewModeImage, grid->GetViewMode());
  EXPECT_EQ(1, frame().DoFuns("3,2;3,-1"));
  EXPECT_EQ(VqViewModeImage, grid->GetViewMode()) << "view modes other than 0 and 1 are ignored";
  EXPECT_EQ(0, frame().DoFuns("1,NOSUCH")) << "a layout the grid refuses";
  EXPECT_EQ(1, frame().DoFuns("2,0;4,2;5,0;7,1;8,2"));
  EXPECT_EQ(0, grid->GetOpRelateMode());
  EXPECT_EQ(2, grid->GetOpTarget());
  EXPECT_EQ(0, grid->GetImageChangeRelateMode());
  EXPECT_EQ(1, grid->GetLocalizerMode());
  EXPECT_EQ(2, grid->GetOverLayShape());

  // The rows run on the same grid, so each starts from the state the previous one left. 0 or no
  // value toggles, 1 switches on, 2 switches off and 5 changes nothing.
  const struct {
    const char* text;
    int before, after;
  } drawing[] = {{"9,1", 0, 1}, {"9,0", 1, 0}, {"9,0", 0, 1}, {"9,2", 1, 0}, {"9,5", 0, 0}, {"9", 0, 1}};
  for (const auto& d : drawing) {
    ASSERT_EQ(d.before, grid->GetOverLayContinueDrawing()) << d.text;
    EXPECT_EQ(1, frame().DoFuns(d.text));
    EXPECT_EQ(d.after, grid->GetOverLayContinueDrawing()) << d.text;
  }

  frame().DoFuns("18,5");
  EXPECT_EQ(5, grid->GetBaseWLStep());
  EXPECT_EQ(0, frame().DoFuns("18,-3"));
  EXPECT_EQ(5, grid->GetBaseWLStep()) << "a negative step is refused";
  frame().DoFuns("19,2,4");
  EXPECT_EQ(CString("2,4"), grid->GetBaseImageChangeStep());
  frame().DoFuns("22,0");
  EXPECT_EQ(0, grid->GetLimitMG());

  // This flag is static and shared by all views, so it is put back at the end or later tests would
  // see the change. 0 toggles it, 1 sets it, 2 clears it and 7 leaves it alone.
  const int shown = COptic::m_bShowDicomOverlayInfo;
  frame().DoFuns("24,0");
  EXPECT_EQ(!shown, COptic::m_bShowDicomOverlayInfo);
  frame().DoFuns("24,1");
  EXPECT_EQ(1, COptic::m_bShowDicomOverlayInfo);
  frame().DoFuns("24,7");
  EXPECT_EQ(1, COptic::m_bShowDicomOverlayInfo);
  frame().DoFuns("24,2");
  EXPECT_EQ(0, COptic::m_bShowDicomOverlayInfo);
  COptic::m_bShowDicomOverlayInfo = shown;
}

TEST_F(Commands, MouseBindingsNeedTwoValues) {
  // The flag is cleared first so that only the commands below can set it. Saving depends on it, so
  // a refused binding must not raise it.
  frame().SetSettingChanged(0);
  EXPECT_EQ(0, frame().DoFuns("10,5"));
  EXPECT_EQ(0, frame().GetSettingChanged());
  // The first value is the slot and the second the function, so slot 1 gets function 5.
  EXPECT_EQ(1, frame().DoFuns("10,1,5"));
  EXPECT_EQ(5, grid->GetMouseFunction(1));
  EXPECT_EQ(1, frame().GetSettingChanged());
}

TEST_F(Commands, ImageOperationsAndWindowPresets) {
  // Operation 4 takes the centre first, so the window becomes centre 120 and width 40.
  frame().DoFuns("11,4,120,40");
  EXPECT_EQ(CPoint(120, 40), FirstWindow());
  // Preset 1 of the CT item is "Lung 1500,-600".
  EXPECT_EQ(1, frame().DoFuns("17,1"));
  // The preset text has the width first. It is parsed and passed on as operation 4 with centre
  // -600 and width 1500.
  EXPECT_EQ(CPoint(-600, 1500), FirstWindow());
  // The item has two presets, so 1 is the last valid index and 2 is refused without touching the
  // window.
  EXPECT_EQ(0, frame().DoFuns("17,2")) << "past the presets";
  ASSERT_NE(nullptr, frame().GetWLArray());
  EXPECT_EQ(2, frame().GetWLArray()->GetSize());
}

// Command 21 runs a stored list entry by its number. Entries that hold command 21 themselves must
// be stopped, or a list could call itself without end.
TEST_F(Commands, TheFunctionListDoesNotRunItselfAgain) {
  ASSERT_EQ(3, frame().GetFunListCount());
  EXPECT_EQ(0, frame().DoFuns("21,3"));
  EXPECT_EQ(CString("STANDARD\\1,1"), grid->GetDisplayFormat());
  // The step is set to 2 because entry 2 would make it 9: if entry 1 did run entry 2, the check
  // below would see it.
  frame().DoFuns("18,2");
  frame().DoFuns("21,1");
  EXPECT_EQ(2, grid->GetBaseWLStep()) << "item 1 is 21,2, which does not run inside command 21";
  // There is no entry 9, so the step must stay as it is.
  frame().DoFuns("21,9");
  EXPECT_EQ(2, grid->GetBaseWLStep());
}

// The command gives 0 whether or not the limit was taken, so the tip on the active view is the
// only sign that tells the two cases apart.
TEST_F(Commands, ZoomLimitTipNeedsTheCornerTextMakers) {
  EXPECT_EQ(0, frame().DoFuns("27,1.5"));
  EXPECT_TRUE(grid->GetActiveOptic()->GetTimerText().IsEmpty()) << "no makers loaded";
  // The sample is copied only now, so the first half of the test runs without makers.
  frametest::CopyViewerSamples(lib.folder, {"VqDicomInfoMaker.xml"});
  ASSERT_EQ(1, frame().LoadDicomInfoMakerMgr());
  EXPECT_EQ(0, frame().DoFuns("27,1.5"));
  EXPECT_EQ(CString("限制倍数为1.50,重开图像正式生效"), grid->GetActiveOptic()->GetTimerText());
}

// The manager holds the fixture's study at 0, other at 1 and prior at 2. The newest is the one on
// show.
TEST_F(Commands, ClosingAStudyRemovesItAndTheStudiesItReferences) {
  CStoreStudy* other = OpenDecoded(manager, WriteStudy(data, "other", "CT"));
  CStoreStudy* prior = OpenDecoded(manager, WriteStudy(data, "prior", "CT"));
  ASSERT_EQ(3, manager.GetStudyCount());
  // Only other refers to prior, so closing other has to take both away and leave the first study.
  other->GetArrRefStudys().Add(prior);
  ASSERT_EQ(prior, grid->GetStoreStudy());
  // Without a second value the study goes to grid 0, replacing prior there.
  frame().DoFuns("14,1");
  ASSERT_EQ(other, grid->GetStoreStudy());
  // With no parameters the study shown in the active grid is closed. Its references are removed
  // before it, since the list of them belongs to it.
  EXPECT_EQ(0, frame().DoFuns("15"));
  EXPECT_EQ(1, manager.GetStudyCount());
  EXPECT_EQ(study, manager.GetStudyAt(0));
  EXPECT_EQ(study, grid->GetStoreStudy());
  // The grid is looked up before anything is closed, so an unknown one leaves the studies as they
  // are.
  EXPECT_EQ(0, frame().DoFuns("15,5")) << "no grid 5";
  EXPECT_EQ(1, manager.GetStudyCount());
}

TEST_F(Commands, PopupsAndToolBoxesDoNothingWithoutTheirWindows) {
  // The 7 arrives as "0,7", button 0 and tool box 7. With no parameters at all the handler finds
  // no comma and stops.
  EXPECT_EQ(0, frame().DoFuns("13,7"));
  EXPECT_EQ(0, frame().DoFuns("13"));
  EXPECT_EQ(0, frame().DoFuns("25,3,4"));
  EXPECT_EQ(0, frame().DoFuns("0,1"));
  // The count stays at 3, so reading the list again replaces the entries and does not append them.
  EXPECT_EQ(3, frame().GetFunListCount()) << "0,1 reread the list";
  EXPECT_EQ(0, frame().DoFuns("0,2,0")) << "the selector is not there: nothing stored";
  EXPECT_EQ(CString(""), frame().GetViewSetting()->FindDisplayFormat("CT", 0)->strFuns);
  EXPECT_EQ(0, frame().DoFuns("28,0"));
  EXPECT_EQ(1, frame().ShowMarkInfo(grid->GetActiveOptic(), 1)) << "a study without marks hides the list";
  // Without a view there is nothing to show, which both show methods answer with 1.
  EXPECT_EQ(1, frame().ShowDicomInfo(nullptr, 1));
}
