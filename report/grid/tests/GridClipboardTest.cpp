// Exchanging cell texts: the clipboard commands, pasting, and drag and drop between cells.
#include "GridTestSupport.h"

#include <base/GlobalMemory.h>
#include <controls/CImageList.h>
#include <controls/Clipboard.h>
#include <controls/ControlsTest.h>
#include <controls/OleDataTransfer.h>

using namespace gridtest;

namespace {

// Makes members callable that the tests drive directly, such as starting a drag without real mouse
// input.
class ClipGrid : public CGridCtrl {
 public:
  using CGridCtrl::CGridCtrl;
  using CGridCtrl::CreateDragImage;
  using CGridCtrl::GetMouseMode;
  using CGridCtrl::OnBeginDrag;
};

// The bytes of a source's CF_TEXT block, all of them.
std::string BlockBytes(const COleDataSource& source) {
  HGLOBAL mem = source.CopyGlobalData(CF_TEXT);
  // The marker tells a source without a text block apart from one whose block is empty.
  if (!mem) return "<none>";
  // The length comes from the block, not from the first zero, so the terminator and anything
  // behind it are compared as well.
  std::string bytes((const char*)GlobalLock(mem), GlobalSize(mem));
  GlobalUnlock(mem);
  // CopyGlobalData hands out a copy that belongs to the caller.
  GlobalFree(mem);
  return bytes;
}

// "rc" in every cell: texts without the commas that pasting splits at.
void Label(CGridCtrl& grid) {
  for (int r = 0; r < grid.GetRowCount(); r++)
    for (int c = 0; c < grid.GetColumnCount(); c++)
      grid.SetItemText(r, c, (std::to_string(r) + std::to_string(c)).c_str());
}

// The block has one byte more than the text for the closing zero. The tests pass the handle on to
// a data source and do not free it themselves.
HGLOBAL TextBlock(const std::string& text) {
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  memcpy(GlobalLock(mem), text.c_str(), text.size() + 1);
  GlobalUnlock(mem);
  return mem;
}

class GridClipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clipboard outlives a single test, so it is emptied before and after each one.
    ui::ResetClipboard();
    ASSERT_TRUE(
        host.CreateEx(0, nullptr, "host", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr));
    ASSERT_TRUE(grid.Create(CRect(0, 0, 400, 300), &host, 5, WS_CHILD | WS_VISIBLE));
    // Cells of 50 by 20 make positions predictable; the drag image test depends on these numbers.
    SetUniformSizes(grid, 50, 20);
    grid.SetEditable(TRUE);
    // Notes sent while the windows were being created are dropped, so the first note belongs to
    // the test itself.
    host.notes.clear();
  }
  void TearDown() override {
    // The grid is a child of the host and is destroyed before it.
    grid.DestroyWindow();
    host.DestroyWindow();
    COleDataSource::FlushClipboard();
    ui::ResetClipboard();
    ui::test::ResetControls();
    ui::test::ResetInput();
  }
  // Pastes `text` at (row, col) from a data source.
  BOOL Paste(int row, int col, const std::string& text) {
    // The data object only refers to the source, so the source is declared first and is destroyed
    // last.
    COleDataSource source;
    source.CacheGlobalData(CF_TEXT, TextBlock(text));
    COleDataObject data;
    data.Attach(&source);
    return grid.PasteTextToGrid(CCellID(row, col), &data);
  }
  HostWnd host;
  // With one fixed row and column, the cells open to pasting are 1 to 4 in both directions.
  ClipGrid grid{5, 5, 1, 1};
};

}  // namespace

TEST_F(GridClipboard, CopyGivesTabsLineFeedsAndOneZeroWithoutHiddenColumns) {
  const char* texts[2][3] = {{"a", "x", "c"}, {"d", "y", "f"}};
  for (int r = 0; r < 2; r++)
    for (int c = 0; c < 3; c++) grid.SetItemText(r + 1, c + 1, texts[r][c]);
  // A width of 0 hides the middle column, so "x" and "y" must be missing from the copy, together
  // with their tabs.
  grid.SetColumnWidth(2, 0);
  grid.SetSelectedRange(1, 1, 2, 3);
  COleDataSource* source = grid.CopyTextFromGrid();
  ASSERT_NE(nullptr, source);
  // The seven characters and the final zero make 8. The length is given because a string built
  // from the literal alone would stop at the zero.
  EXPECT_EQ(std::string("a\tc\nd\tf\0", 8), BlockBytes(*source));
  // The source that CopyTextFromGrid returns belongs to the caller.
  delete source;
}

TEST_F(GridClipboard, UnselectedCellsLeaveEmptyPlacesAndNoSelectionGivesNothing) {
  EXPECT_EQ(nullptr, grid.CopyTextFromGrid());
  Label(grid);
  grid.SetItemState(1, 1, GVIS_SELECTED);
  grid.SetItemState(1, 3, GVIS_SELECTED);
  COleDataSource* source = grid.CopyTextFromGrid();
  ASSERT_NE(nullptr, source);
  // Cell (1, 2) lies between the two selected ones and is not selected, so it leaves an empty
  // place: two tabs in a row. Six characters and the zero make 7.
  EXPECT_EQ(std::string("11\t\t13\0", 7), BlockBytes(*source));
  delete source;
}

TEST_F(GridClipboard, PasteSplitsAtTabsAndCommasAndEmptyLinesClear) {
  Label(grid);
  // The first line fills (1, 1) and (1, 2), and the third goes to (3, 1). The empty line counts as
  // one empty text, so it clears (2, 1) but leaves "22" in (2, 2).
  ASSERT_TRUE(Paste(1, 1, "1,2\n\n3"));
  EXPECT_EQ("1", std::string(grid.GetItemText(1, 1)));
  EXPECT_EQ("2", std::string(grid.GetItemText(1, 2)));
  EXPECT_EQ("", std::string(grid.GetItemText(2, 1)));
  EXPECT_EQ("22", std::string(grid.GetItemText(2, 2)));
  EXPECT_EQ("3", std::string(grid.GetItemText(3, 1)));
  EXPECT_TRUE(grid.GetModified(3, 1));
  // Each written cell is announced before and after.
  ASSERT_GE(host.notes.size(), 2u);
  EXPECT_EQ((UINT)LVN_BEGINLABELEDIT, host.notes[0].code);
  EXPECT_EQ((UINT)LVN_ENDLABELEDIT, host.notes[1].code);
}

TEST_F(GridClipboard, PasteTrimsSkipsHiddenPlacesAndDropsWhatFallsOutside) {
  grid.SetColumnWidth(2, 0);
  grid.SetRowHeight(2, 0);
  // Hidden places use up no text. The second text skips column 2 and lands in column 3, "A" goes
  // to column 4, and "B" and "C" are past the edge. The second line skips row 2 and lands in row
  // 3.
  ASSERT_TRUE(Paste(1, 1, " 甲 \t乙\tA\tB\tC\n丙"));
  EXPECT_EQ("甲", std::string(grid.GetItemText(1, 1)));
  EXPECT_EQ("", std::string(grid.GetItemText(1, 2)));
  EXPECT_EQ("乙", std::string(grid.GetItemText(1, 3)));
  EXPECT_EQ("A", std::string(grid.GetItemText(1, 4)));
  EXPECT_EQ("", std::string(grid.GetItemText(2, 1)));
  EXPECT_EQ("丙", std::string(grid.GetItemText(3, 1)));
  // Text that does not fit is dropped and the grid does not grow for it.
  EXPECT_EQ(5, grid.GetColumnCount());
}

TEST_F(GridClipboard, ReadOnlyCellsAreNeverOverwritten) {
  Label(grid);
  grid.SetItemState(1, 1, GVIS_READONLY);
  // A read-only start cell refuses the whole paste, not just its own text.
  EXPECT_FALSE(Paste(1, 1, "x"));
  EXPECT_EQ("11", std::string(grid.GetItemText(1, 1)));
  // A read-only cell further along keeps its text; the cells around it are written.
  grid.SetItemState(1, 1, 0);
  grid.SetItemState(1, 2, GVIS_READONLY);
  grid.SetItemState(2, 1, GVIS_READONLY);
  // Unlike a hidden column, a read-only cell uses up its text: "q" is dropped at (1, 2) and "r"
  // still goes to column 3. In the next row "s" is lost at (2, 1) and "t" lands in (2, 2).
  ASSERT_TRUE(Paste(1, 1, "p\tq\tr\ns\tt"));
  EXPECT_EQ("p", std::string(grid.GetItemText(1, 1)));
  EXPECT_EQ("12", std::string(grid.GetItemText(1, 2)));
  EXPECT_EQ("r", std::string(grid.GetItemText(1, 3)));
  EXPECT_EQ("21", std::string(grid.GetItemText(2, 1)));
  EXPECT_EQ("t", std::string(grid.GetItemText(2, 2)));
  // A grid that is not editable takes nothing.
  grid.SetEditable(FALSE);
  EXPECT_FALSE(Paste(3, 3, "z"));
  EXPECT_EQ("33", std::string(grid.GetItemText(3, 3)));
}

TEST_F(GridClipboard, CopyCutAndPasteCommandsGoThroughTheClipboard) {
  Label(grid);
  grid.SetItemState(1, 2, GVIS_READONLY);
  grid.SetSelectedRange(1, 1, 1, 2);
  EXPECT_TRUE(grid.CanEditCopy());
  EXPECT_TRUE(grid.CanEditCut());
  // Cutting copies the whole selection, so "12" is on the clipboard although its read-only cell
  // keeps the text.
  grid.OnEditCut();
  std::string text;
  ASSERT_TRUE(ui::GetClipboardText(nullptr, text));
  // A single copied row has no line feed at its end.
  EXPECT_EQ("11\t12", text);
  EXPECT_EQ("", std::string(grid.GetItemText(1, 1)));
  EXPECT_EQ("12", std::string(grid.GetItemText(1, 2)));  // read-only: not cut

  // The focus cell is where pasting starts, so the two texts go to (3, 3) and (3, 4).
  grid.SetFocusCell(3, 3);
  EXPECT_TRUE(grid.CanEditPaste());
  grid.OnEditPaste();
  EXPECT_EQ("11", std::string(grid.GetItemText(3, 3)));
  EXPECT_EQ("12", std::string(grid.GetItemText(3, 4)));

  ASSERT_TRUE(ui::PutClipboardText(nullptr, "中文"));
  // Position (-1, -1) takes the focus away from all cells.
  grid.SetFocusCell(-1, -1);
  grid.OnEditPaste();  // no focus: the top-left non-fixed cell
  EXPECT_EQ("中文", std::string(grid.GetItemText(1, 1)));

  // The edit commands arrive as WM_COMMAND; the update handlers follow the same rules.
  grid.SetSelectedRange(4, 4, 4, 4);
  grid.SendMessage(WM_COMMAND, ID_EDIT_COPY, 0);
  ASSERT_TRUE(ui::GetClipboardText(nullptr, text));
  EXPECT_EQ("44", text);
  CCmdUI paste(ID_EDIT_PASTE);
  grid.OnUpdateEditPaste(&paste);
  // The command is shown as disabled without a focus cell, although a direct OnEditPaste just fell
  // back to (1, 1).
  EXPECT_FALSE(paste.m_bEnabled);  // no focus cell

  grid.SetEditable(FALSE);
  // Copying only reads, so it stays enabled in a grid that cannot be edited, while cutting does
  // not.
  CCmdUI cut(ID_EDIT_CUT), copy(ID_EDIT_COPY);
  grid.OnUpdateEditCut(&cut);
  grid.OnUpdateEditCopy(&copy);
  EXPECT_FALSE(cut.m_bEnabled);
  EXPECT_TRUE(copy.m_bEnabled);
  EXPECT_FALSE(grid.CanEditCut());
  grid.SetSelectedRange(2, 2, 2, 2);
  // Calling the handler directly gets past the disabled command, so the handler has to check for
  // itself.
  grid.OnEditCut();
  EXPECT_EQ("22", std::string(grid.GetItemText(2, 2)));
}

TEST_F(GridClipboard, DragMovesTextToAnotherCellAndCtrlCopies) {
  Label(grid);
  grid.EnableDragAndDrop(TRUE);
  // The drag script takes screen coordinates, so the centre of the cell is converted from the
  // grid's client area.
  auto screen = [&](int row, int col) {
    CRect rect;
    grid.GetCellRect(row, col, &rect);
    CPoint pt = rect.CenterPoint();
    grid.ClientToScreen(&pt);
    return POINT{pt.x, pt.y};
  };
  grid.SetSelectedRange(1, 1, 1, 1);
  // The pointer starts on the source, passes over (3, 2) and is released at the last step, (3, 3).
  // The script must be ready before OnBeginDrag, which runs the whole drag before it returns.
  ui::test::ScriptDragDrop(
      {{screen(1, 1), MK_LBUTTON}, {screen(3, 2), MK_LBUTTON}, {screen(3, 3), MK_LBUTTON}});
  grid.OnBeginDrag();
  EXPECT_EQ("11", std::string(grid.GetItemText(3, 3)));
  // Passing over a cell only highlights it, so its text must be unchanged and the highlight gone
  // from both cells.
  EXPECT_EQ("32", std::string(grid.GetItemText(3, 2)));
  EXPECT_EQ("", std::string(grid.GetItemText(1, 1)));  // moved
  EXPECT_EQ(0u, grid.GetItemState(3, 2) & GVIS_DROPHILITED);
  EXPECT_EQ(0u, grid.GetItemState(3, 3) & GVIS_DROPHILITED);
  ASSERT_FALSE(host.notes.empty());
  EXPECT_EQ((UINT)LVN_BEGINDRAG, host.notes[0].code);

  grid.SetSelectedRange(2, 2, 2, 2);
  // Ctrl is held at the drop, which turns the move into a copy.
  ui::test::ScriptDragDrop({{screen(2, 2), MK_LBUTTON}, {screen(4, 4), MK_LBUTTON | MK_CONTROL}});
  grid.OnBeginDrag();
  EXPECT_EQ("22", std::string(grid.GetItemText(4, 4)));
  EXPECT_EQ("22", std::string(grid.GetItemText(2, 2)));  // copied
}

TEST_F(GridClipboard, DragOverReadOnlyFixedOrOtherWindowsGivesNoEffect) {
  Label(grid);
  grid.EnableDragAndDrop(TRUE);
  grid.SetItemState(2, 2, GVIS_READONLY);
  COleDataSource source;
  source.CacheGlobalData(CF_TEXT, TextBlock("t"));
  COleDataObject data;
  data.Attach(&source);
  CRect rcRead, rcFree, rcFixed;
  grid.GetCellRect(2, 2, &rcRead);
  grid.GetCellRect(3, 3, &rcFree);
  grid.GetCellRect(0, 2, &rcFixed);
  // The drag enters over a read-only cell: it is refused there, yet the following moves can still
  // find a valid target.
  EXPECT_EQ((DROPEFFECT)DROPEFFECT_NONE, grid.OnDragEnter(&data, MK_LBUTTON, rcRead.CenterPoint()));
  EXPECT_EQ((DROPEFFECT)DROPEFFECT_MOVE, grid.OnDragOver(&data, MK_LBUTTON, rcFree.CenterPoint()));
  EXPECT_NE(0u, grid.GetItemState(3, 3) & GVIS_DROPHILITED);
  // The same cell offers a move without Ctrl and a copy with it, so the effect is worked out again
  // on each call.
  EXPECT_EQ((DROPEFFECT)DROPEFFECT_COPY,
            grid.OnDragOver(&data, MK_LBUTTON | MK_CONTROL, rcFree.CenterPoint()));
  EXPECT_EQ((DROPEFFECT)DROPEFFECT_NONE, grid.OnDragOver(&data, MK_LBUTTON, rcRead.CenterPoint()));
  EXPECT_EQ((DROPEFFECT)DROPEFFECT_NONE, grid.OnDragOver(&data, MK_LBUTTON, rcFixed.CenterPoint()));
  EXPECT_EQ(0u, grid.GetItemState(3, 3) & GVIS_DROPHILITED);  // left when the pointer left the cells

  // The drop target forwards only events of the grid's own window.
  CGridDropTarget target;
  EXPECT_FALSE(target.Register(nullptr));
  // This window is not a grid, so the target has nobody to forward its events to.
  CWnd other;
  ASSERT_TRUE(other.Create(nullptr, "other", WS_CHILD | WS_VISIBLE, CRect(420, 0, 500, 80), &host, 9));
  EXPECT_EQ((DROPEFFECT)DROPEFFECT_NONE, target.OnDragOver(&other, &data, MK_LBUTTON, CPoint(5, 5)));
  EXPECT_FALSE(target.OnDrop(&other, &data, DROPEFFECT_MOVE, CPoint(5, 5)));
  other.DestroyWindow();

  grid.EnableDragAndDrop(FALSE);
  // Cell (3, 3) accepted the same data before, so only the switched-off setting can be the reason
  // for the refusal.
  EXPECT_EQ((DROPEFFECT)DROPEFFECT_NONE, grid.OnDragEnter(&data, MK_LBUTTON, rcFree.CenterPoint()));
}

TEST_F(GridClipboard, DragImageIsTheFocusCell) {
  CPoint hot;
  // Without a focus cell there is nothing to draw, and the result is null.
  EXPECT_EQ(nullptr, grid.CreateDragImage(&hot));
  grid.SetFocusCell(2, 2);
  CImageList* image = grid.CreateDragImage(&hot);
  ASSERT_NE(nullptr, image);
  // The cell is 50 by 20, so the hot spot is its last pixel at the lower right: 50 - 1 and 20 - 1.
  EXPECT_EQ(CPoint(49, 19), hot);
  EXPECT_EQ(1, image->GetImageCount());
  // The image list belongs to the caller, who releases the images first and then the object.
  image->DeleteImageList();
  delete image;
}
