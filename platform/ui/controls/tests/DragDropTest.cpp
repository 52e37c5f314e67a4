/*
 * Replays scripted mouse paths through DoDragDrop and checks the callbacks a drop target gets, the
 * data it receives and the effect returned to the source. ScriptDragDrop queues steps of screen
 * point and key state and has to come before DoDragDrop, which uses them up. TextTarget logs its
 * callbacks in calls, so their order is compared too. The fixture places two child windows apart
 * in the host and registers only the target one.
 */
#include "ControlsTestSupport.h"

#include <cstring>

using namespace controlstest;

namespace {

// A drop target that accepts text, copying with Ctrl held and moving otherwise.
class TextTarget : public COleDropTarget {
 public:
  std::vector<std::string> calls;
  std::string dropped;
  CPoint dropPoint;
  // Enter and over share this answer, so a change of the Ctrl key between two steps changes the
  // effect.
  DROPEFFECT Effect(COleDataObject* data, DWORD keys) const {
    if (!data->IsDataAvailable(CF_TEXT)) return DROPEFFECT_NONE;
    return (keys & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
  }
  DROPEFFECT OnDragEnter(CWnd*, COleDataObject* data, DWORD keys, CPoint) override {
    calls.push_back("enter");
    return Effect(data, keys);
  }
  DROPEFFECT OnDragOver(CWnd*, COleDataObject* data, DWORD keys, CPoint) override {
    calls.push_back("over");
    return Effect(data, keys);
  }
  void OnDragLeave(CWnd*) override { calls.push_back("leave"); }
  BOOL OnDrop(CWnd*, COleDataObject* data, DROPEFFECT, CPoint point) override {
    calls.push_back("drop");
    HGLOBAL mem = data->GetGlobalData(CF_TEXT);
    if (!mem) return FALSE;
    // The text is copied out first, because this method releases the block itself.
    dropped = (const char*)GlobalLock(mem);
    GlobalUnlock(mem);
    GlobalFree(mem);
    dropPoint = point;
    return TRUE;
  }
};

class DragDropTest : public ControlsTest {
 protected:
  CWnd source, target;
  TextTarget drop;
  void SetUp() override {
    ControlsTest::SetUp();
    ui::test::ResetControls();
    ASSERT_TRUE(source.Create(nullptr, "source", WS_VISIBLE, CRect(0, 0, 100, 100), &host, 1));
    ASSERT_TRUE(target.Create(nullptr, "target", WS_VISIBLE, CRect(200, 0, 300, 100), &host, 2));
    ASSERT_TRUE(drop.Register(&target));
  }
  void TearDown() override {
    // Revoked while the target window still exists; the base TearDown destroys the host and its
    // children.
    drop.Revoke();
    ui::test::ResetControls();
    ControlsTest::TearDown();
  }
  // Scripts take screen points, while OnDrop receives client coordinates of the target window.
  static CPoint Screen(CWnd& w, CPoint pt) {
    w.ClientToScreen(&pt);
    return pt;
  }
  static HGLOBAL Text(const char* s) {
    // The extra byte holds the terminating zero, which OnDrop relies on when it reads the block as
    // a C string.
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, strlen(s) + 1);
    strcpy((char*)GlobalLock(mem), s);
    GlobalUnlock(mem);
    return mem;
  }
};

TEST_F(DragDropTest, DragFromOneWindowDeliversTheDataToTheTarget) {
  COleDataSource data;
  data.CacheGlobalData(CF_TEXT, Text("第1行\t5"));
  // The first step is over no target and calls nothing, the second enters, the third moves and
  // then drops where the path ends. Ctrl in that last step turns the move into a copy.
  ui::test::ScriptDragDrop({{Screen(source, CPoint(50, 50)), MK_LBUTTON},
                            {Screen(target, CPoint(10, 10)), MK_LBUTTON},
                            {Screen(target, CPoint(30, 40)), MK_LBUTTON | MK_CONTROL}});
  EXPECT_EQ((DROPEFFECT)DROPEFFECT_COPY, data.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE));
  EXPECT_EQ((std::vector<std::string>{"enter", "over", "drop"}), drop.calls);
  EXPECT_EQ("第1行\t5", drop.dropped);
  EXPECT_EQ(CPoint(30, 40), drop.dropPoint);
}

TEST_F(DragDropTest, EffectsOutsideTheAllowedOnesAreRefused) {
  COleDataSource data;
  data.CacheGlobalData(CF_TEXT, Text("x"));
  ui::test::ScriptDragDrop({{Screen(target, CPoint(10, 10)), MK_LBUTTON}});  // would move
  // The target answers move but the source allows only copy, so the release ends in a leave
  // instead of a drop.
  EXPECT_EQ((DROPEFFECT)DROPEFFECT_NONE, data.DoDragDrop(DROPEFFECT_COPY));
  EXPECT_EQ((std::vector<std::string>{"enter", "leave"}), drop.calls);
  EXPECT_EQ("", drop.dropped);
}

TEST_F(DragDropTest, LeavingTheTargetOrCancellingDropsNothing) {
  COleDataSource data;
  data.CacheGlobalData(CF_TEXT, Text("x"));
  ui::test::ScriptDragDrop(
      {{Screen(target, CPoint(10, 10)), MK_LBUTTON}, {Screen(source, CPoint(5, 5)), MK_LBUTTON}});
  EXPECT_EQ((DROPEFFECT)DROPEFFECT_NONE, data.DoDragDrop());
  EXPECT_EQ((std::vector<std::string>{"enter", "leave"}), drop.calls);
  drop.calls.clear();
  // With true the drag is cancelled at the end of the path, so the target gets a leave although
  // the pointer is still over it.
  ui::test::ScriptDragDrop({{Screen(target, CPoint(10, 10)), MK_LBUTTON}}, true);
  EXPECT_EQ((DROPEFFECT)DROPEFFECT_NONE, data.DoDragDrop());
  EXPECT_EQ((std::vector<std::string>{"enter", "leave"}), drop.calls);
  drop.calls.clear();
  EXPECT_EQ((DROPEFFECT)DROPEFFECT_NONE, data.DoDragDrop());  // no path: nothing happens
  EXPECT_TRUE(drop.calls.empty());
}

TEST_F(DragDropTest, DataWithoutTextIsNotAccepted) {
  COleDataSource data;
  // The bytes are the same as in the other tests; the format alone makes the target answer
  // DROPEFFECT_NONE.
  data.CacheGlobalData((CLIPFORMAT)RegisterClipboardFormat("Private"), Text("x"));
  ui::test::ScriptDragDrop({{Screen(target, CPoint(10, 10)), MK_LBUTTON}});
  EXPECT_EQ((DROPEFFECT)DROPEFFECT_NONE, data.DoDragDrop());
  EXPECT_EQ("", drop.dropped);
}

TEST_F(DragDropTest, ARegisteredWindowCannotTakeASecondTarget) {
  TextTarget other;
  EXPECT_FALSE(other.Register(&target));
  EXPECT_FALSE(drop.Register(&source));  // one window per target
  // Revoking frees the window, so the second target can now take it.
  drop.Revoke();
  EXPECT_TRUE(other.Register(&target));
}

}  // namespace

// A target whose scroll answer is an effect without DROPEFFECT_SCROLL: it does not scroll, so
// OnDragOver is still asked for every move.
class NonScrollingTarget : public TextTarget {
 public:
  DROPEFFECT OnDragScroll(CWnd*, DWORD, CPoint) override { return DROPEFFECT_MOVE; }
};

TEST_F(DragDropTest, OnlyAScrollAnswerTakesThePlaceOfDragOver) {
  // The fixture's target holds the window, and a window takes only one.
  drop.Revoke();
  NonScrollingTarget other;
  ASSERT_TRUE(other.Register(&target));
  COleDataSource data;
  data.CacheGlobalData(CF_TEXT, Text("x"));
  ui::test::ScriptDragDrop({{Screen(target, CPoint(10, 10)), MK_LBUTTON},
                            {Screen(target, CPoint(20, 20)), MK_LBUTTON | MK_CONTROL}});
  // The copy can only come from OnDragOver, since the scroll answer was a move.
  EXPECT_EQ((DROPEFFECT)DROPEFFECT_COPY, data.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE));
  EXPECT_EQ((std::vector<std::string>{"enter", "over", "drop"}), other.calls);
  other.Revoke();
}
