// Fast keys and the function list: reading, running from a key press in a view, and writing back.
#include "FrameTestSupport.h"

#include <display/CornerTexts.h>
#include <display/Optic.h>
#include <display/OpticFrame.h>

#include <ui/UiTest.h>
#include <ui/WindowApi.h>

#include <gtest/gtest.h>

#include <testing/Files.h>

using frametest::FrameHost;
using frametest::LibraryFolder;
using frametest::OpenDecoded;
using frametest::WriteStudy;

namespace {

// LoadFastKey takes four of these six items: Flag 1 with key 65, then keys 66, 67 and 255 without
// modifiers. Flag 8 and key 256 lie outside the table and are skipped, not clamped. Item 67 spells
// its two commands as separate attributes instead of one Funs text.
const char* kFastKeys =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Keys>"
    "<Item Flag=\"1\" Key=\"65\" Funs=\"21,3\"/>"
    "<ITEM key=\"66\" funs=\"18,4\"/>"
    "<Item Flag=\"0\" Key=\"67\" FunID=\"18\" FunParam=\"7\" FunSubID=\"19\" FunSubParam=\"1,2\"/>"
    "<Item Flag=\"8\" Key=\"65\" Funs=\"18,1\"/>"
    "<Item Flag=\"0\" Key=\"256\" Funs=\"18,1\"/>"
    "<Item Flag=\"0\" Key=\"255\" Funs=\"18,11\"/>"
    "</Keys>";

// Lookup goes by ID, not by position: the five items count as 5, yet numbers 4 and 5 stay empty
// because the last two items carry ID 9 and no ID.
const char* kFunList =
    "<List><Item ID=\"1\" Funs=\"21,2\"/><Item ID=\"2\"/><Item ID=\"3\" Funs=\"1,STANDARD\\1,1\"/>"
    "<Item ID=\"9\" Funs=\"18,1\"/><Item Funs=\"18,1\"/></List>";

class FastKeys : public ::testing::Test {
 protected:
  // The order matters: both files must be in the library folder before the frame is created, and
  // the frame must know the manager before the study opens. The grid is fetched last, when the
  // frame has its view. Resetting the input drops keys that an earlier test left down.
  void SetUp() override {
    lib.Write("VqFastKey.xml", kFastKeys);
    lib.Write("VqFunList.xml", kFunList);
    ASSERT_TRUE(host.CreateFrame());
    frame().SetStoreManager(&manager);
    ASSERT_NE(nullptr, OpenDecoded(manager, WriteStudy(data, "ct", "CT", 2, 1)));
    grid = frame().GetActiveViewFrame();
    ui::test::ResetInput();
  }
  // Runs while all members still live, so the frame's window goes before the manager it shows
  // studies from. The handle check allows for a test whose frame was never created.
  void TearDown() override {
    ui::test::ResetInput();
    if (host.frame.GetSafeHwnd()) host.frame.DestroyWindow();
    display::FreeDicomInfoMakerMgr(&manager);
  }
  CVqMainFrame& frame() { return host.frame; }
  // A key pressed in the active view, as the view hands it to its grid.
  int PressInView(UINT key) {
    // Calls the grid's static handler directly, without focus or a message. Only the key code
    // travels in the operation; modifiers come from the simulated keyboard, so a test holds Ctrl
    // with ui::test::KeyDown first.
    CParamViewOperation op;
    op.pFrame = grid;
    op.pView = grid->GetActiveOptic();
    op.nEvent = kEventKeyDown;
    op.nChar = key;
    return COpticFrame::OnViewKeyDown(&op);
  }
  // Members are destroyed from the bottom up: the host and its frame first, then the manager, then
  // the folders they read from. Keep this order.
  LibraryFolder lib;
  suitetest::TempFolder data{"lumen-frame-data"};
  CStoreManager manager;
  FrameHost host;
  COpticFrame* grid = nullptr;
};

}  // namespace

TEST_F(FastKeys, TheFileBindsKeysAndTheListGivesNumberedTexts) {
  EXPECT_EQ(CString("21,3"), frame().GetVqFastKey(1, 65)->strFuns);
  EXPECT_EQ(CString("18,4"), frame().GetVqFastKey(0, 66)->strFuns)
      << "no Flag: no modifiers; names in any case";
  EXPECT_EQ(0, frame().GetVqFastKey(0, 66)->nState);
  // A slot inside the table is returned even when nothing is bound to it; nState -1 tells it from
  // a loaded one, which has 0.
  EXPECT_EQ(-1, frame().GetVqFastKey(0, 65)->nState) << "never loaded";
  EXPECT_EQ(CString("18,11"), frame().GetVqFastKey(0, 255)->strFuns);
  EXPECT_EQ(nullptr, frame().GetVqFastKey(8, 65));
  EXPECT_EQ(nullptr, frame().GetVqFastKey(0, 256));
  EXPECT_EQ(nullptr, frame().GetVqFastKey(256u));
  EXPECT_EQ(CString(), frame().GetVqFastKey(0, 65)->strFuns) << "the Flag 8 item is skipped";
  EXPECT_EQ(0, frame().LoadFastKey(nullptr, 0));
  // A null path with 1 reads the current file again: 6 child elements plus the 4 accepted items
  // give 10.
  EXPECT_EQ(6 + 4, frame().LoadFastKey(nullptr, 1)) << "children plus items taken";
  EXPECT_EQ(0, frame().LoadFastKey(lib.Path("none.xml").c_str(), 1));
  EXPECT_EQ(CString("21,3"), frame().GetVqFastKey(1, 65)->strFuns) << "a missing file changes nothing";

  ASSERT_EQ(5, frame().GetFunListCount());
  EXPECT_EQ(CString("21,2"), frame().GetFunListItem(1));
  // 0 and 6 lie outside the list of five, item 2 has no Funs, and no item has the ID 4 or 5.
  for (int n : {0, 2, 4, 5, 6}) EXPECT_EQ(CString(), frame().GetFunListItem(n)) << n;
  EXPECT_EQ(CString("1,STANDARD\\1,1"), frame().GetFunListItem(3));
}

TEST_F(FastKeys, KeysPressedInAViewRunTheirBindings) {
  // Ctrl+A runs item 3 of the function list.
  ui::test::KeyDown(VK_CONTROL);
  // Ctrl is flag 1, so the key finds slot (1, 65) with "21,3"; command 21 fetches list item 3,
  // "1,STANDARD\1,1", and command 1 sets that display format.
  EXPECT_EQ(1, PressInView('A'));
  ui::test::KeyUp(VK_CONTROL);
  EXPECT_EQ(CString("STANDARD\\1,1"), grid->GetDisplayFormat());
  // A alone has no binding but counts as handled; modifier keys alone are not.
  EXPECT_EQ(1, PressInView('A'));
  EXPECT_EQ(0, PressInView(VK_SHIFT));
  EXPECT_EQ(0, PressInView(VK_CONTROL));
  // Two ids: the first, then the second.
  EXPECT_EQ(1, PressInView('C'));
  // Key 67 holds FunID 18 with 7 and FunSubID 19 with "1,2": command 18 sets the window level
  // step, command 19 the image change step.
  EXPECT_EQ(7, grid->GetBaseWLStep());
  EXPECT_EQ(CString("1,2"), grid->GetBaseImageChangeStep());
  // Key code 255 can be run.
  EXPECT_EQ(1, PressInView(255));
  EXPECT_EQ(11, grid->GetBaseWLStep());
}

TEST_F(FastKeys, TheFramesOwnKeyDownReachesTheBindings) {
  // With the focus on the frame the key arrives as a real key message, not through PressInView.
  // 'B' is code 66, bound to "18,4".
  frame().SetFocus();
  ui::test::KeyPress('B');
  EXPECT_EQ(4, grid->GetBaseWLStep());
}

TEST_F(FastKeys, ACommand21BoundToAKeyRunsTheListItemThatTheListCannotRunItself) {
  // 'D' is not in the file. The returned pointer is the frame's own slot, so writing strFuns binds
  // the key at once, in memory only.
  frame().GetVqFastKey(0, 'D')->strFuns = "21,1";
  // Gives the step a known value that the key press must leave alone.
  frame().DoFuns("18,2");
  PressInView('D');
  EXPECT_EQ(2, grid->GetBaseWLStep()) << "item 1 is 21,2 and command 21 does not run inside itself";
  // A semicolon separates commands, and they run in order; one that finds an empty item does not
  // stop the next.
  frame().GetVqFastKey(0, 'D')->strFuns = "21,2;21,3";
  PressInView('D');
  EXPECT_EQ(CString("STANDARD\\1,1"), grid->GetDisplayFormat()) << "item 2 is empty, item 3 runs";
}

TEST_F(FastKeys, ChangedAndNewBindingsAreWrittenBackButNotKey255) {
  // nState steers the save: 1 marks a changed item, 2 a new one, and SaveFastKey sets it back to 0
  // once the item is written. Setting strFuns alone does not mark a slot.
  CVqMainFrame::CVqFastKey* changed = frame().GetVqFastKey(1, 65);
  changed->strFuns = "21,4";
  changed->strMemo = "Ctrl+";
  changed->nState = 1;
  CVqMainFrame::CVqFastKey* added = frame().GetVqFastKey(4, 90);
  added->strFuns = "21,5";
  added->strMemo = "Shift+";
  added->nState = 2;
  CVqMainFrame::CVqFastKey* last = frame().GetVqFastKey(0, 255);
  last->strFuns = "21,1";
  last->nState = 1;
  EXPECT_EQ(1, frame().SaveFastKey());
  EXPECT_EQ(0, changed->nState);
  EXPECT_EQ(0, added->nState);
  EXPECT_EQ(1, last->nState) << "code 255 is never written";

  // A second frame object, without a window, reads the file back, so the checks see what was
  // stored and not the first frame's memory.
  CVqMainFrame reread;
  ASSERT_GT(reread.LoadFastKey(lib.Path("VqFastKey.xml").c_str(), 1), 0);
  EXPECT_EQ(CString("21,4"), reread.GetVqFastKey(1, 65)->strFuns);
  EXPECT_EQ(CString("21,5"), reread.GetVqFastKey(4, 90)->strFuns);
  // The edit to "21,1" stayed in memory; the file keeps the item it had.
  EXPECT_EQ(CString("18,11"), reread.GetVqFastKey(0, 255)->strFuns);
  EXPECT_EQ(CString("18,4"), reread.GetVqFastKey(0, 66)->strFuns) << "unchanged items stay";
  const std::string file = suitetest::ReadFile(lib.Path("VqFastKey.xml"));
  EXPECT_NE(std::string::npos, file.find("Memo=\"Shift+\""));

  frame().SetAllowSaveSetting(0);
  added->nState = 1;
  added->strFuns = "21,2";
  // The save still returns 1 with a change pending, so the return value does not tell whether the
  // file was written; only comparing its text does.
  EXPECT_EQ(1, frame().SaveFastKey());
  EXPECT_EQ(file, suitetest::ReadFile(lib.Path("VqFastKey.xml"))) << "saving not allowed";
}

TEST_F(FastKeys, ANewBindingStartsTheFileWhenThereIsNone) {
  // The file need not exist: loading also makes its path the one that SaveFastKey writes to.
  frame().LoadFastKey(lib.Path("NewKeys.xml").c_str(), 0);
  EXPECT_EQ(0, frame().SaveFastKey()) << "nothing to write, no file";
  CVqMainFrame::CVqFastKey* added = frame().GetVqFastKey(2, 70);
  added->strFuns = "21,3";
  added->nState = 2;
  EXPECT_EQ(1, frame().SaveFastKey());
  CVqMainFrame reread;
  ASSERT_GT(reread.LoadFastKey(lib.Path("NewKeys.xml").c_str(), 1), 0);
  EXPECT_EQ(CString("21,3"), reread.GetVqFastKey(2, 70)->strFuns);
}

TEST_F(FastKeys, AnArrowKeyPressedInAnotherChildReachesTheFastKeysAndThatChild) {
  // Counts the keys that arrive at the child itself, to tell a key that was shared from one the
  // frame kept.
  struct KeyCounter : CWnd {
    int keys = 0;
    void OnKeyDown(UINT, UINT, UINT) override { ++keys; }
  } child;
  ASSERT_TRUE(child.Create(nullptr, "button", WS_CHILD | WS_VISIBLE, CRect(0, 0, 20, 20), &frame(), 9100));
  frame().GetVqFastKey(0, VK_RIGHT)->strFuns = "18,6";
  child.SetFocus();
  ui::test::KeyDown(VK_RIGHT);
  ui::test::KeyUp(VK_RIGHT);
  // The arrow key has both effects: the binding "18,6" sets the step and the child counts the key.
  EXPECT_EQ(6, grid->GetBaseWLStep());
  EXPECT_EQ(1, child.keys);
  // Other keys stay with the window that has the focus.
  frame().GetVqFastKey(0, 'B')->strFuns = "18,3";
  ui::test::KeyPress('B');
  // The step stays 6 instead of becoming 3, while the child's count rises to 2.
  EXPECT_EQ(6, grid->GetBaseWLStep());
  EXPECT_EQ(2, child.keys);
  child.DestroyWindow();
}
