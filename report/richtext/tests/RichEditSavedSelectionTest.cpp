// The selection guard: what code that selects text to read or format it leaves behind.
#include "RichItemTestSupport.h"

#include <richtext/SavedSelection.h>

namespace richtest {
namespace {

// Asks the base control, so the range is in control positions. The -1 values would show if nothing
// were filled in.
CHARRANGE Selection(CRichEditCtrl& edit) {
  CHARRANGE cr{-1, -1};
  edit.CRichEditCtrl::GetSel(cr);
  return cr;
}

TEST_F(RichItem, SavedSelectionPutsTheSelectionBackAtTheEndOfTheScope) {
  item->CWnd::SetWindowText("abcdefgh");
  item->CRichEditCtrl::SetSel(2, 5);
  {
    SavedSelection keep(*item);
    EXPECT_EQ(2, keep.Saved().cpMin);
    EXPECT_EQ(5, keep.Saved().cpMax);
    item->CRichEditCtrl::SetSel(0, -1);
    // Makes sure that the selection really changed; otherwise the check after the scope would
    // prove nothing.
    EXPECT_EQ(0, Selection(*item).cpMin);
  }
  EXPECT_EQ(2, Selection(*item).cpMin);
  EXPECT_EQ(5, Selection(*item).cpMax);
}

TEST_F(RichItem, SavedSelectionRestoredEarlyLeavesLaterSelectionsAlone) {
  item->CWnd::SetWindowText("abcdefgh");
  item->CRichEditCtrl::SetSel(1, 3);
  {
    SavedSelection keep(*item);
    item->CRichEditCtrl::SetSel(0, -1);
    keep.Restore();
    EXPECT_EQ(1, Selection(*item).cpMin);
    EXPECT_EQ(3, Selection(*item).cpMax);
    // Made after Restore, so it survives only if the guard's destructor does not restore a second
    // time.
    item->CRichEditCtrl::SetSel(6, 7);
  }
  EXPECT_EQ(6, Selection(*item).cpMin);
  EXPECT_EQ(7, Selection(*item).cpMax);
}

TEST_F(RichItem, SavedSelectionReleasedKeepsWhereTheCodeLeftIt) {
  item->CWnd::SetWindowText("abcdefgh");
  item->CRichEditCtrl::SetSel(1, 3);
  {
    SavedSelection keep(*item);
    item->CRichEditCtrl::SetSel(4, 4);
    // Gives up the saved range, so the end of the scope leaves the caret at 4.
    keep.Release();
  }
  EXPECT_EQ(4, Selection(*item).cpMin);
  EXPECT_EQ(4, Selection(*item).cpMax);
}

TEST_F(RichItem, SavedSelectionOfAWindowDestroyedMeanwhileDoesNothing) {
  CMyRichEditCtrl* other = MakeItem(ES_MULTILINE, 9202);
  other->CWnd::SetWindowText("abc");
  {
    SavedSelection keep(*other);
    // The window goes while the guard still holds its control, so the guard's destructor runs
    // without a window.
    other->DestroyWindow();
  }
  EXPECT_EQ(nullptr, other->m_hWnd);
  // Deleted only after the scope, because the guard was made on this object.
  delete other;
}

}  // namespace
}  // namespace richtest
