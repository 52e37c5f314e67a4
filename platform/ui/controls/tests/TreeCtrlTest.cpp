/*
 * Checks a CTreeCtrl's item order, selection, check boxes, expansion, hit testing, dragging and
 * custom drawing, together with the notifications it sends. Make builds the same small tree as
 * child 1028 of the host and empties the record, and the tests act on the handles it keeps. Points
 * for clicks are derived from item rectangles and the indent. The custom-draw test uses a host and
 * a tree of its own.
 */
#include "ControlsTestSupport.h"

using namespace controlstest;

namespace {

class TreeCtrlTest : public ControlsTest {
 protected:
  CTreeCtrl tree;
  // Null until Make has run. The handles are kept after an item is deleted, which lets a test
  // check that old ones are refused.
  HTREEITEM a = nullptr, b = nullptr, c = nullptr, b1 = nullptr, b2 = nullptr;
  void Make(DWORD style = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_CHECKBOXES |
                          TVS_SHOWSELALWAYS) {
    ASSERT_TRUE(tree.Create(WS_VISIBLE | WS_BORDER | style, CRect(0, 0, 200, 200), &host, 1028));
    // Three top-level items, of which beta has two children; beta starts collapsed, so alpha, beta
    // and gamma are the visible rows.
    a = tree.InsertItem("alpha");
    b = tree.InsertItem("beta");
    c = tree.InsertItem("gamma");
    b1 = tree.InsertItem("beta one", b);
    b2 = tree.InsertItem("beta two", b);
    host.notes.clear();
  }
  // Gives a point inside the item's text, as TRUE limits the rectangle to the label. The item must
  // be visible, or there is no rectangle and the check fails.
  CPoint LabelPoint(HTREEITEM item) {
    CRect rc;
    EXPECT_TRUE(tree.GetItemRect(item, &rc, TRUE));
    return CPoint(rc.left + 4, rc.top + rc.Height() / 2);
  }
};

TEST_F(TreeCtrlTest, ItemsAreAppendedAndWalkedInOrder) {
  Make();
  // Children count even while their parent is collapsed: three top-level items and two below beta.
  EXPECT_EQ(5u, tree.GetCount());
  EXPECT_EQ(a, tree.GetRootItem());
  EXPECT_EQ(b, tree.GetNextSiblingItem(a));
  EXPECT_EQ(nullptr, tree.GetNextSiblingItem(c));
  EXPECT_EQ(b1, tree.GetChildItem(b));
  EXPECT_EQ(b, tree.GetParentItem(b2));
  EXPECT_TRUE(tree.ItemHasChildren(b));
  // Collapsed children are not visible.
  EXPECT_EQ(c, tree.GetNextVisibleItem(b));
  tree.Expand(b, TVE_EXPAND);
  EXPECT_EQ(b1, tree.GetNextVisibleItem(b));
  EXPECT_STREQ("beta two", tree.GetItemText(b2));
  tree.SetItemData(c, RGB(200, 0, 0));
  EXPECT_EQ((DWORD_PTR)RGB(200, 0, 0), tree.GetItemData(c));
}

TEST_F(TreeCtrlTest, DeletedItemsAreRefusedAndReported) {
  Make();
  // Deleting beta takes its two children along, so five items become two.
  EXPECT_TRUE(tree.DeleteItem(b));
  EXPECT_EQ(2u, tree.GetCount());
  EXPECT_EQ(3, host.CountOf(1028, TVN_DELETEITEM));  // the item and its two children
  // b, b1 and b2 are stale from here on; the tree has to recognise that and answer with failure,
  // an empty text or null.
  EXPECT_FALSE(tree.DeleteItem(b1));
  EXPECT_STREQ("", tree.GetItemText(b1));
  EXPECT_EQ(nullptr, tree.GetChildItem(b));
  EXPECT_FALSE(tree.SelectItem(b2));
}

TEST_F(TreeCtrlTest, SelectingNotifiesChangingThenChangedAndCanBeRefused) {
  Make();
  EXPECT_TRUE(tree.SelectItem(a));
  EXPECT_EQ((std::vector<Note>{Ntf(1028, TVN_SELCHANGING), Ntf(1028, TVN_SELCHANGED)}), host.notes);
  // TRUE in reply to TVN_SELCHANGING forbids the change, and alpha stays selected.
  host.answers.push_back({TVN_SELCHANGING, TRUE});
  EXPECT_FALSE(tree.SelectItem(c));
  EXPECT_EQ(a, tree.GetSelectedItem());
  // The refusal has to go, or it could also stop the selection below.
  host.answers.clear();
  // Selecting a hidden child expands its parent.
  EXPECT_TRUE(tree.SelectItem(b2));
  EXPECT_TRUE(tree.GetItemState(b, TVIS_EXPANDED));
}

TEST_F(TreeCtrlTest, CheckBoxesToggleByClickAfterNmClickAndBySpace) {
  Make();
  EXPECT_FALSE(tree.GetCheck(a));
  CRect rc;
  tree.GetItemRect(a, &rc, FALSE);
  UINT flags = 0;
  // A top-level item's check box begins one indent from the left, so 6 pixels further is inside
  // it.
  CPoint box(tree.GetIndent() + 6, rc.top + rc.Height() / 2);
  EXPECT_EQ(a, tree.HitTest(box, &flags));
  EXPECT_EQ((UINT)TVHT_ONITEMSTATEICON, flags);
  bool checkedAtClick = true;
  host.answers.clear();
  // Press and release are sent apart so that the state between them can be read: the box flips on
  // release, not on press.
  ui::test::MouseDown(tree.m_hWnd, box);
  checkedAtClick = tree.GetCheck(a);
  ui::test::MouseUp(tree.m_hWnd, box);
  EXPECT_FALSE(checkedAtClick);
  EXPECT_TRUE(tree.GetCheck(a));
  EXPECT_EQ(1, host.CountOf(1028, NM_CLICK));
  tree.SelectItem(c);
  // Space goes to the window with the focus and flips the selected item, here gamma.
  tree.SetFocus();
  ui::test::KeyPress(VK_SPACE);
  EXPECT_TRUE(tree.GetCheck(c));
  tree.SetCheck(c, FALSE);
  EXPECT_FALSE(tree.GetCheck(c));
}

TEST_F(TreeCtrlTest, HitTestTellsTheParts) {
  Make();
  UINT flags = 0;
  EXPECT_EQ(b, tree.HitTest(LabelPoint(b), &flags));
  EXPECT_EQ((UINT)TVHT_ONITEMLABEL, flags);
  CRect rc;
  tree.GetItemRect(b, &rc, FALSE);
  // The expand button of a top-level item sits in the first indent, so half the indent hits it.
  EXPECT_EQ(b, tree.HitTest(CPoint(tree.GetIndent() / 2, rc.top + 5), &flags));
  EXPECT_EQ((UINT)TVHT_ONITEMBUTTON, flags);
  // x = 190 is past the label but still within the 200-pixel control; y = 190 below lies under the
  // last of the three rows.
  EXPECT_EQ(b, tree.HitTest(CPoint(190, rc.top + 5), &flags));
  EXPECT_EQ((UINT)TVHT_ONITEMRIGHT, flags);
  EXPECT_EQ(nullptr, tree.HitTest(CPoint(5, 190), &flags));
  EXPECT_EQ((UINT)TVHT_NOWHERE, flags);
  EXPECT_EQ(nullptr, tree.HitTest(CPoint(-5, 5), &flags));
  EXPECT_TRUE(flags & TVHT_TOLEFT);
  // The label starts 3 pixels after the indent and the check box.
  CRect label;
  tree.GetItemRect(a, &label, TRUE);
  // The sum is 34: an indent of 18, a check box of 15, the gap of 3, less 2 for where the label's
  // rectangle begins.
  EXPECT_EQ(18 + 15 + 3 - 2, label.left);
  // A child lies one indent further in, which gives 52. The comma operator fixes the order: beta
  // is expanded first, because a hidden child has no rectangle, then the rectangle is fetched,
  // then its left edge is read.
  EXPECT_EQ(18 * 2 + 15 + 3 - 2,
            (tree.Expand(b, TVE_EXPAND), tree.GetItemRect(b1, &label, TRUE), label.left));
}

TEST_F(TreeCtrlTest, ButtonClickAndKeysExpandAndMove) {
  Make();
  CRect rc;
  tree.GetItemRect(b, &rc, FALSE);
  ui::test::Click(tree.m_hWnd, CPoint(tree.GetIndent() / 2, rc.top + 5));
  EXPECT_TRUE(tree.GetItemState(b, TVIS_EXPANDED));
  // The click brings the focus and expands the item; it does not select it, so no selection notes
  // appear.
  EXPECT_EQ(
      (std::vector<Note>{Ntf(1028, NM_SETFOCUS), Ntf(1028, TVN_ITEMEXPANDING), Ntf(1028, TVN_ITEMEXPANDED)}),
      host.notes);
  // Beta is expanded here, so Down goes to its first child. The first Left returns to beta, and
  // the second, with beta itself selected, collapses it.
  tree.SelectItem(b);
  ui::test::KeyPress(VK_DOWN);
  EXPECT_EQ(b1, tree.GetSelectedItem());
  ui::test::KeyPress(VK_LEFT);  // to the parent
  EXPECT_EQ(b, tree.GetSelectedItem());
  ui::test::KeyPress(VK_LEFT);  // collapses
  EXPECT_FALSE(tree.GetItemState(b, TVIS_EXPANDED));
  // End goes to the last visible item, which is gamma.
  ui::test::KeyPress(VK_END);
  EXPECT_EQ(c, tree.GetSelectedItem());
  // Down, Left twice and End make the four key presses.
  EXPECT_GE(host.CountOf(1028, TVN_KEYDOWN), 4);
}

TEST_F(TreeCtrlTest, DraggingAnItemBeginsADragWithItsImage) {
  Make();
  CPoint from = LabelPoint(c);
  ui::test::MouseDown(tree.m_hWnd, from);
  // Ten pixels with the button held are enough to turn the press into a drag, which also selects
  // the item under it.
  ui::test::MouseMove(tree.m_hWnd, CPoint(from.x + 10, from.y + 2));
  EXPECT_EQ(c, tree.GetSelectedItem());
  EXPECT_EQ(1, host.CountOf(1028, TVN_BEGINDRAG));
  ui::test::MouseUp(tree.m_hWnd, CPoint(from.x + 10, from.y + 2));
  // A press that became a drag must not count as a click when the button is released.
  EXPECT_EQ(0, host.CountOf(1028, NM_CLICK));
  // The caller owns the image list, hence the delete at the end of the test.
  CImageList* image = tree.CreateDragImage(c);
  ASSERT_NE(nullptr, image);
  EXPECT_EQ(1, image->GetImageCount());
  // The hot spot (4,4) is the point of the image held under the mouse, so with the mouse at
  // (40,50) the image lies at (36,46).
  EXPECT_TRUE(image->BeginDrag(0, CPoint(4, 4)));
  EXPECT_TRUE(CImageList::DragEnter(&tree, CPoint(20, 30)));
  CImageList::DragMove(CPoint(40, 50));
  ui::test::DragImageState state = ui::test::DragImage();
  EXPECT_TRUE(state.shown);
  EXPECT_EQ(36, state.pt.x);
  EXPECT_EQ(46, state.pt.y);
  // The drag has to be over before the image list it shows is deleted.
  CImageList::DragLeave(&tree);
  CImageList::EndDrag();
  EXPECT_FALSE(ui::test::DragImage().dragging);
  delete image;
}

// Draws unselected items in the colour of their item data, as a custom-drawing owner does.
class ColourHost : public Host {
 protected:
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    auto* cd = (NMTVCUSTOMDRAW*)lParam;
    if (cd->nmcd.hdr.code == NM_CUSTOMDRAW) {
      // Item stages are sent only when the answer to the first stage asks for them; without this
      // no colour would be set.
      if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) *result = CDRF_NOTIFYITEMDRAW;
      if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
        // The item's data arrives in lItemlParam and is taken as a COLORREF. Selected items keep
        // the colour the tree chose.
        if (!(cd->nmcd.uItemState & CDIS_SELECTED)) cd->clrText = (COLORREF)cd->nmcd.lItemlParam;
        *result = CDRF_DODEFAULT;
      }
      return TRUE;
    }
    // Notifications other than custom drawing keep the handling of the base host.
    return Host::OnNotify(wParam, lParam, result);
  }
};

TEST_F(TreeCtrlTest, CustomDrawColoursTheItemText) {
  // The fixture's own host does not colour items, so this test brings its parent along.
  ColourHost colours;
  ASSERT_TRUE(colours.CreateHost());
  CTreeCtrl t;
  ASSERT_TRUE(t.Create(WS_VISIBLE | TVS_LINESATROOT, CRect(0, 0, 200, 100), &colours, 7));
  HTREEITEM item = t.InsertItem("WWWWWWWW");
  t.SetItemData(item, RGB(255, 0, 0));
  // Paints at once; otherwise the pixels read below might not be drawn yet.
  ui::UpdateWindowTree(colours.m_hWnd);
  CRect label;
  t.GetItemRect(item, &label, TRUE);
  int red = 0;
  for (int x = label.left; x < label.right; ++x)
    for (int y = label.top; y < label.bottom; ++y) {
      COLORREF px = ui::GetWindowPixel(t.m_hWnd, x, y);
      // Each comparison chain counts as 1 or 0. The limits leave room for edge pixels blended with
      // the background.
      red += GetRValue(px) > 150 && GetGValue(px) < 100 && GetBValue(px) < 100;  // anti-aliased edges
    }
  EXPECT_GT(red, 5);
  // The tree goes first, while the parent that receives its notifications is still there, and both
  // go before their local objects end.
  t.DestroyWindow();
  colours.DestroyWindow();
}

}  // namespace
