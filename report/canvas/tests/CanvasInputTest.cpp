// The keyboard and message filter, focus relays, messages to the host and the edit boxes'
// companion scroll bars.
#include "CanvasFixture.h"
#include "TestKinds.h"

namespace canvastest {
namespace {

class CanvasInputTest : public CanvasTest {
 protected:
  // Three edit boxes a, b, c on page 1 whose windows log their keys.
  void OpenWithEdits(BOOL design = FALSE) {
    // The order of the calls below matters: the Tab test walks a, b, c, and the fast key test
    // expects the focus on a as the first item.
    Open(1000, 700, design);
    a = Add("a", itEdit, CRect(100, 50, 300, 80));
    b = Add("b", itEdit, CRect(100, 100, 300, 130));
    c = Add("c", itEdit, CRect(100, 150, 300, 180));
  }
  LogKind kind;
  // Takes the address of kind, so it is declared after it. It is in place before a test adds its
  // first edit box, and TearDown destroys the windows while both still exist.
  ScopedKind scoped{itEdit, &kind};
  CReportItem* a = nullptr;
  CReportItem* b = nullptr;
  CReportItem* c = nullptr;
};

// The item does get a key message for Escape, but with 0 as the key, so the log holds two entries,
// 0 and 'A'.
TEST_F(CanvasInputTest, EscapeNeverReachesAnItemAsEscape) {
  OpenWithEdits();
  a->m_pWnd->SetFocus();
  ui::test::KeyPress(VK_ESCAPE);
  ui::test::KeyPress('A');
  ASSERT_EQ(2u, kind.keys.size());
  EXPECT_EQ(0u, kind.keys[0]);
  EXPECT_EQ((WPARAM)'A', kind.keys[1]);
}

TEST_F(CanvasInputTest, TabWalksTheItemsInTabOrderAndShiftTabBack) {
  OpenWithEdits();
  a->m_pWnd->SetFocus();
  ui::test::KeyPress(VK_TAB);
  EXPECT_EQ(b->m_pWnd, CWnd::GetFocus());
  ui::test::KeyPress(VK_TAB);
  EXPECT_EQ(c->m_pWnd, CWnd::GetFocus());
  // Shift is held down across the press, because the direction depends on it: c goes back to b,
  // and with Shift up again the same key leads to c.
  ui::test::KeyDown(VK_SHIFT);
  ui::test::KeyPress(VK_TAB);
  ui::test::KeyUp(VK_SHIFT);
  EXPECT_EQ(b->m_pWnd, CWnd::GetFocus());
  ui::test::KeyPress(VK_TAB);
  EXPECT_EQ(c->m_pWnd, CWnd::GetFocus());
}

// The key counts only together with Ctrl. The log shows three steps: 'P' alone passes, Ctrl itself
// passes, then the 'P' under Ctrl arrives as 0, as Escape does.
TEST_F(CanvasInputTest, CtrlWithTheFastKeyIsTakenFromTheItem) {
  OpenWithEdits();
  canvas->SetFastKeyForPrint('P');
  b->m_pWnd->SetFocus();
  ui::test::KeyPress('P');
  ui::test::KeyDown(VK_CONTROL);
  ui::test::KeyPress('P');
  ui::test::KeyUp(VK_CONTROL);
  ASSERT_EQ(3u, kind.keys.size());
  EXPECT_EQ((WPARAM)'P', kind.keys[0]);
  EXPECT_EQ((WPARAM)VK_CONTROL, kind.keys[1]);
  EXPECT_EQ(0u, kind.keys[2]);
  // The canvas took the focus and handed it to its first item.
  EXPECT_EQ(a->m_pWnd, CWnd::GetFocus());
}

TEST_F(CanvasInputTest, DeleteRemovesTheFocusedItemWithTheSelectTool) {
  OpenWithEdits(TRUE);
  b->m_pWnd->SetFocus();
  // Read before the key press, since b must not be used once the canvas has removed its item.
  const UINT id = b->m_nCtrlID;
  ui::test::KeyPress(VK_DELETE);
  CReportItem* found = nullptr;
  EXPECT_FALSE(canvas->GetItem(id, found));
  EXPECT_EQ(2, canvas->GetItemCount());
  EXPECT_TRUE(kind.keys.empty());
}

TEST_F(CanvasInputTest, DeleteReachesTheItemWithACreationTool) {
  OpenWithEdits(TRUE);
  canvas->SetCurType(itLabel);
  b->m_pWnd->SetFocus();
  EXPECT_NE(0u, b->m_pWnd->GetStyle() & WS_THICKFRAME);  // a creation tool sizes the item
  ui::test::KeyPress(VK_DELETE);
  EXPECT_EQ(3, canvas->GetItemCount());
  ASSERT_EQ(1u, kind.keys.size());
  EXPECT_EQ((WPARAM)VK_DELETE, kind.keys[0]);
  c->m_pWnd->SetFocus();
  EXPECT_EQ(0u, b->m_pWnd->GetStyle() & WS_THICKFRAME);  // the frame goes with the focus
  EXPECT_NE(0u, c->m_pWnd->GetStyle() & WS_THICKFRAME);
  canvas->SetCurType(itNone);
}

// Same items and key as in the removal test; only the design flag differs, and it alone keeps the
// item.
TEST_F(CanvasInputTest, DeleteOutsideDesignModeReachesTheItem) {
  OpenWithEdits(FALSE);
  b->m_pWnd->SetFocus();
  ui::test::KeyPress(VK_DELETE);
  EXPECT_EQ(3, canvas->GetItemCount());
  EXPECT_EQ(1u, kind.keys.size());
}

TEST_F(CanvasInputTest, ArrowsMoveTheFocusedItemAndTellTheHost) {
  OpenWithEdits(TRUE);
  b->m_pWnd->SetFocus();
  // Setting the focus can itself be reported to the host, so earlier notes are dropped and the
  // counts below cover the two moves alone.
  host.notes.clear();
  ui::test::KeyPress(VK_RIGHT);
  // An arrow moves by 1 pixel and with Shift by 5: left goes from 100 to 101, then top from 100 to
  // 95, while the size stays 200 x 30.
  EXPECT_EQ(CRect(101, 100, 301, 130), b->m_rcPos);
  ui::test::KeyDown(VK_SHIFT);
  ui::test::KeyPress(VK_UP);
  ui::test::KeyUp(VK_SHIFT);
  EXPECT_EQ(CRect(101, 95, 301, 125), b->m_rcPos);
  EXPECT_EQ(1, b->m_nPageIndex);
  EXPECT_EQ(std::vector<WPARAM>{VK_SHIFT}, kind.keys);  // the arrows were taken
  EXPECT_EQ(2u, host.Of(RM_ITEMRECORD, RM_ITEMMOVED).size());
  // Each move refocuses the item, which the host hears as 9003.
  const auto focus = host.Of(RM_HOSTFOCUS);
  ASSERT_EQ(2u, focus.size());
  EXPECT_EQ((WPARAM)b->m_nCtrlID, focus[0].wParam);
}

TEST_F(CanvasInputTest, TheHostCanSwallowAnyMessage) {
  OpenWithEdits(TRUE);
  b->m_pWnd->SetFocus();
  host.notes.clear();
  // A nonzero answer ends the message before the canvas acts on it, so design mode deletes nothing
  // and the item gets no key. Other messages get 0 and pass.
  host.veto = [](const MSG& m) -> LRESULT { return m.message == WM_KEYDOWN && m.wParam == VK_DELETE; };
  ui::test::KeyPress(VK_DELETE);
  EXPECT_EQ(3, canvas->GetItemCount());
  EXPECT_TRUE(kind.keys.empty());
  const auto seen = host.Of(RM_ITEMRECORD, WM_KEYDOWN);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ((WPARAM)b->m_nCtrlID, seen[0].wParam);  // the focus id goes with the message
  host.veto = nullptr;
}

TEST_F(CanvasInputTest, NothingGoesToTheHostWhileALoadRemovesItems) {
  OpenWithEdits();
  host.notes.clear();
  MSG msg{a->m_pWnd->m_hWnd, WM_KEYDOWN, 'A', 0, 0, {0, 0}};
  // Not ready and busy together silence the filter. Clearing m_bBusy alone brings the notes back,
  // so m_bReady at 0 does not hold them up by itself.
  canvas->m_bReady = 0;
  canvas->m_bBusy = 1;
  canvas->PreTranslateMessage(&msg);
  EXPECT_TRUE(host.notes.empty());
  canvas->m_bBusy = 0;
  canvas->PreTranslateMessage(&msg);
  EXPECT_EQ(1u, host.notes.size());
  // Not ready: focus changes are not reported either.
  host.notes.clear();
  b->m_pWnd->SetFocus();
  EXPECT_TRUE(host.Of(RM_HOSTFOCUS).empty());
  canvas->m_bReady = 1;
}

TEST_F(CanvasInputTest, DesignClicksOnTheCanvasEndTheDragOfAFocusedShape) {
  LogKind shapes;
  ScopedKind scopedShapes(itShape, &shapes);
  Open(1000, 700, TRUE);
  CReportItem* shape = Add("s", itShape, CRect(100, 50, 300, 80));
  shape->m_pWnd->SetFocus();
  // The point lies outside the shape at (100,50)-(300,80), so the press goes to the canvas window
  // while the shape still has the focus.
  ui::test::MouseDown(canvas->m_hWnd, CPoint(5, 600));
  EXPECT_EQ(1, shapes.endDrags);
}

TEST_F(CanvasTest, AClickOnAnItemReachesTheHostAsMessageThenFocus) {
  Open();
  CReportItem* a = Add("a", itEdit, CRect(100, 50, 300, 80));
  CReportItem* b = Add("b", itEdit, CRect(100, 100, 300, 130));
  a->m_pWnd->SetFocus();
  host.notes.clear();
  CRect rc;
  b->m_pWnd->GetClientRect(&rc);
  ui::test::Click(b->m_pWnd->m_hWnd, rc.CenterPoint());
  std::vector<UINT> order;
  // Focus reports and button records go into one list so that their order can be compared; records
  // of other messages are left out.
  for (const auto& n : host.notes)
    if (n.msg == RM_HOSTFOCUS || n.recordMsg == WM_LBUTTONDOWN || n.recordMsg == WM_LBUTTONUP)
      order.push_back(n.msg == RM_HOSTFOCUS ? 9003u : n.recordMsg);
  const std::vector<UINT> expected{WM_LBUTTONDOWN, 9003u, WM_LBUTTONUP};
  EXPECT_EQ(expected, order);
  EXPECT_EQ((WPARAM)b->m_nCtrlID, host.Of(RM_HOSTFOCUS).back().wParam);
  EXPECT_EQ((int)b->m_nCtrlID, canvas->m_nFocusID);
  // The 9000 of the press carried the focus id of the item that had the focus before it.
  EXPECT_EQ((WPARAM)a->m_nCtrlID, host.Of(RM_ITEMRECORD, WM_LBUTTONDOWN)[0].wParam);
}

TEST_F(CanvasTest, ItemRecordsAreForwardedToTheHostUnchanged) {
  Open();
  CReportItem* a = Add("a", itEdit);
  host.notes.clear();
  MSG record{a->m_pWnd->m_hWnd, RM_IMECOMPOSED, 5, 0, 0, {0, 0}};
  canvas->SendMessage(RM_ITEMRECORD, 0, (LPARAM)&record);
  ASSERT_EQ(1u, host.notes.size());
  EXPECT_EQ(RM_IMECOMPOSED, host.notes[0].recordMsg);
  EXPECT_EQ(5u, host.notes[0].recordWParam);
  EXPECT_EQ(0u, host.notes[0].wParam);
}

TEST_F(CanvasTest, CheckMessageQueueDispatchesUntilQuit) {
  Open();
  host.notes.clear();
  host.PostMessage(RM_HOSTFOCUS, 7, 0);
  host.PostMessage(RM_HOSTFOCUS, 8, 0);
  // A 1 says that no quit was met, not that the queue is empty: the half-second test below gets 1
  // with a message still waiting.
  EXPECT_EQ(1, CReportCtrl::CheckMessageQueue());
  ASSERT_EQ(2u, host.notes.size());
  EXPECT_EQ(8u, host.notes[1].wParam);
  PostQuitMessage(0);
  host.PostMessage(RM_HOSTFOCUS, 9, 0);
  EXPECT_EQ(0, CReportCtrl::CheckMessageQueue());
  MSG m;
  // The call that answered 0 has also taken WM_QUIT off the queue; left there, it would reach the
  // next message loop.
  EXPECT_FALSE(PeekMessage(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(CanvasTest, CheckMessageQueueStopsAfterHalfASecond) {
  Open();
  host.notes.clear();
  // Each note costs 300 ms of test time. After the first, 300 is within the limit of 500 and the
  // loop goes on; after the second, 600 is past it, so the third message waits for the next call.
  host.onNote = [](const HostWnd::Note&) { base::TestClock::Advance(300); };
  for (WPARAM n = 1; n <= 3; ++n) host.PostMessage(RM_HOSTFOCUS, n, 0);
  EXPECT_EQ(1, CReportCtrl::CheckMessageQueue());
  EXPECT_EQ(2u, host.notes.size());  // 600 ms had passed after the second
  host.onNote = nullptr;
  EXPECT_EQ(1, CReportCtrl::CheckMessageQueue());
  EXPECT_EQ(3u, host.notes.size());
}

TEST_F(CanvasInputTest, AnOverflowingEditBoxGetsACompanionScrollBar) {
  OpenWithEdits();
  auto* edit = static_cast<LogWnd*>(b->m_pWnd);
  canvas->ShowEditScroll(edit, b);
  EXPECT_EQ(nullptr, edit->m_pScrollBar);  // one line, nothing to scroll

  edit->font.CreateFont(20, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  // These two values feed the bar: its range ends at lineCount, 10, and its position is
  // firstVisible, 1.
  edit->firstVisible = 1;
  edit->lineCount = 10;
  canvas->ShowEditScroll(edit, b);
  auto* bar = dynamic_cast<CScrollBar*>(edit->m_pScrollBar);
  ASSERT_NE(nullptr, bar);
  EXPECT_EQ(9203, bar->GetDlgCtrlID());  // the canvas's id counter goes on
  EXPECT_EQ(canvas.get(), bar->GetParent());
  EXPECT_TRUE(bar->IsWindowVisible());
  CRect barRect, editRect;
  bar->GetWindowRect(&barRect);
  edit->GetWindowRect(&editRect);
  EXPECT_EQ(editRect.right, barRect.left);
  EXPECT_EQ(5, barRect.Width());
  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  bar->GetScrollInfo(&si, SIF_ALL);
  EXPECT_EQ(10, si.nMax);
  EXPECT_EQ(2u, si.nPage);  // 40 pixels of 20-pixel lines
  EXPECT_EQ(1, si.nPos);

  // The bar drives the edit box it belongs to.
  canvas->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 3), (LPARAM)bar->m_hWnd);
  ASSERT_EQ(1u, edit->edits.size());
  EXPECT_EQ((UINT)EM_LINESCROLL, edit->edits[0].first);
  EXPECT_EQ(3u, edit->edits[0].second);
  EXPECT_EQ(4, bar->GetScrollPos());
  // The bar's handle in lParam keeps the message from scrolling the canvas, hence the m_nScrollY
  // check. A line step is handed on as WM_VSCROLL, where the thumb message became EM_LINESCROLL.
  canvas->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), (LPARAM)bar->m_hWnd);
  ASSERT_EQ(2u, edit->edits.size());
  EXPECT_EQ((UINT)WM_VSCROLL, edit->edits[1].first);
  EXPECT_EQ(0, canvas->m_nScrollY);  // the canvas itself did not scroll

  edit->firstVisible = 0;
  edit->lineCount = 1;
  // With nothing left to scroll the bar is hidden and not destroyed, so the pointer taken above is
  // still good.
  canvas->ShowEditScroll(edit, b);
  EXPECT_FALSE(bar->IsWindowVisible());
  // The handle is kept apart because the bar goes with its item, and the pointer must not be used
  // after RemoveItem.
  const HWND hBar = bar->m_hWnd;
  canvas->RemoveItem(b->m_nCtrlID);
  EXPECT_FALSE(IsWindow(hBar));
}

}  // namespace
}  // namespace canvastest
