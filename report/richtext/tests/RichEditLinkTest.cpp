// Choice links: finding the link at the caret, moving between links, opening and committing link
// boxes, picking options from the menu, and the keys the item takes for links.
#include "RichItemTestSupport.h"

#include <controls/CComboBox.h>
#include <ui/CMenu.h>

#include <testing/TempFolder.h>

using namespace richtest;

namespace {

// Records the clicks an image note's first link sends to its image position window.
class PosWnd : public CWnd {
 public:
  std::vector<std::pair<UINT, CPoint>> clicks;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP)
      clicks.push_back({msg, CPoint((short)LOWORD(lParam), (short)HIWORD(lParam))});
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

// The links "aaa", "b" and "中" in "aaa b 中 c".
const char kThreeLinks[] =
    "<TEXT T=\"aaa b 中 c\"><I T=\"aaa\" S=\"0\" E=\"3\"><C>aaa</C><C>LVOT:24(21~23)mm</C></I>"
    "<I T=\"b\" S=\"4\" E=\"5\"><C>b</C><C>bb</C></I><I T=\"中\" S=\"6\" E=\"8\"><C>中</C></I></TEXT>";

// Reaches the item's link lookup, which the item's own handlers use.
class ProbeItem : public CMyRichEditCtrl {
 public:
  using CMyRichEditCtrl::FindLink;
  using CMyRichEditCtrl::GetLink;
  using CMyRichEditCtrl::OnLinkTab;
};

class RichLink : public RichItem {
 protected:
  void SetUp() override {
    RichItem::SetUp();
    delete item;
    probe = new ProbeItem;
    ASSERT_TRUE(probe->Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE, CRect(10, 10, 310, 110), &host, 9201));
    item = probe;
    host.log.clear();
  }
  CString SelBytes() {
    long s = 0, e = 0;
    item->GetSel(s, e);
    CString out;
    out.Format("%ld-%ld", s, e);
    return out;
  }
  ProbeItem* probe = nullptr;
};

}  // namespace

TEST_F(RichLink, TheCaretIsInsideALinkWithLinkCharactersOnBothSidesOrAfterAOneCharacterLink) {
  item->SetWindowText(kThreeLinks);
  struct Case {
    long caret;
    WORD id;
    LONG start, end;
  } cases[] = {
      {0, 0, 0, 0}, {1, 1, 0, 3},
      {2, 1, 0, 3}, {3, 0, 0, 0},  // right after the last character of a three-character link
      {4, 0, 0, 0}, {5, 2, 4, 5},  // right after a one-character link
      {8, 3, 6, 8},                // a one-character link of two bytes
      {9, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caret);
    item->SetSel(c.caret, c.caret);
    CHARRANGE cr{-1, -1};
    EXPECT_EQ(probe->GetLink(cr, TRUE), c.id);
    if (c.id) {
      EXPECT_EQ(cr.cpMin, c.start);
      EXPECT_EQ(cr.cpMax, c.end);
    }
  }
  // Scans: forward gives the position after the first link character, backward its position.
  EXPECT_EQ(probe->FindLink(3, TRUE, TRUE), 5);
  EXPECT_EQ(probe->FindLink(5, TRUE, TRUE), 8);
  EXPECT_EQ(probe->FindLink(8, TRUE, TRUE), -1);
  EXPECT_EQ(probe->FindLink(6, FALSE, TRUE), 4);
  EXPECT_EQ(probe->FindLink(0, FALSE, TRUE), -1);
  EXPECT_EQ(probe->FindLink(99, TRUE, TRUE), -1);
}

TEST_F(RichLink, MenuModeTabSelectsTheNextLinkAndWrapsAround) {
  item->SetWindowText(kThreeLinks);
  item->SetSel(1, 1);
  EXPECT_EQ(probe->OnLinkTab(0, 0), 1);
  EXPECT_EQ(SelBytes(), CString("4-5"));
  EXPECT_EQ(item->m_nMenuLink, -1);
  item->SetSel(8, 8);                    // after the one-character link 中
  EXPECT_EQ(probe->OnLinkTab(0, 0), 1);  // from the last link forward: the first
  EXPECT_EQ(SelBytes(), CString("0-3"));
  item->SetSel(2, 2);
  EXPECT_EQ(probe->OnLinkTab(1, 0), 1);  // from the first backward: wraps to the last link
  EXPECT_EQ(SelBytes(), CString("6-8"));
  item->SetSel(4, 4);  // not inside a link: the key is not taken
  EXPECT_EQ(probe->OnLinkTab(0, 0), 0);

  // With a single link nothing moves, yet the key is handled.
  item->SetWindowText("<TEXT T=\"xyz\"><I T=\"xyz\" S=\"0\" E=\"3\"/></TEXT>");
  item->SetSel(1, 1);
  EXPECT_EQ(probe->OnLinkTab(0, 0), 1);
  EXPECT_EQ(SelBytes(), CString("1-1"));
}

TEST_F(RichLink, PickingAMenuOptionRewritesTheLinkAndItsBackground) {
  item->SetWindowText(kThreeLinks);
  item->m_nMenuLink = 0;
  item->SendMessage(WM_COMMAND, 2001, 0);
  EXPECT_EQ(Text(), "LVOT:24(21~23)mm b 中 c");
  EXPECT_EQ(item->m_nMenuLink, -1);
  EXPECT_STREQ(item->m_arrLinks[0].m_strText.GetString(), "LVOT:24(21~23)mm");
  EXPECT_EQ(item->m_arrLinks[0].m_nEnd, 16);
  EXPECT_EQ(FormatAt(2).crBackColor, RGB(255, 100, 100));
  EXPECT_EQ(FormatAt(2).wKerning, 1);
  // An option outside the list or no current link: nothing.
  item->m_nMenuLink = 1;
  item->SendMessage(WM_COMMAND, 2005, 0);
  EXPECT_EQ(Text(), "LVOT:24(21~23)mm b 中 c");
  // In box mode the option commands are not taken.
  item->m_nLinkBox = 1;
  item->m_nMenuLink = 1;
  item->SendMessage(WM_COMMAND, 2001, 0);
  EXPECT_EQ(Text(), "LVOT:24(21~23)mm b 中 c");
}

TEST_F(RichLink, LeftClickOnALinkShowsItsOptionsWhenTheProfileSaysSo) {
  suitetest::TempFolder dir("richlink-profile");
  setenv("SUITE_PROFILE_DIR", dir.path().c_str(), 1);
  base::AppProfile profile("LemSoft", "RichLinkTest");
  base::SetCurrentAppProfile(&profile);
  profile.WriteProfileInt("ShowLink", "MouseLUP", 1);
  item->SetWindowText(kThreeLinks);
  item->SetFocus();
  ui::test::ChooseMenuItem(2001);
  const CPoint at = item->GetCharPos(5);
  ui::test::Click(item->m_hWnd, CPoint(at.x - 1, at.y + 2));
  ASSERT_FALSE(ui::test::ShownMenus().empty());
  EXPECT_EQ(ui::test::ShownMenus().back().items.size(), 2u);
  EXPECT_EQ(Text(), "aaa bb 中 c");
  base::SetCurrentAppProfile(nullptr);
  unsetenv("SUITE_PROFILE_DIR");
}

TEST_F(RichLink, BoxModeOpensTheBoxOverTheLinkAndCommitsItsTextOnClose) {
  item->m_nLinkBox = 1;
  item->SetWindowText(kThreeLinks);
  item->SetFocus();
  item->ShowLink(1, 0);
  CComboBox* box = item->GetLinkComboBox(1);
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->CWnd::IsWindowVisible());
  EXPECT_EQ(item->m_nMenuLink, 1);
  CString shown;
  box->GetWindowText(shown);
  EXPECT_STREQ(shown.GetString(), "b");
  CRect rc;
  box->GetWindowRect(&rc);
  item->ScreenToClient(&rc);
  EXPECT_EQ(rc.left, item->GetCharPos(4).x);
  EXPECT_TRUE(CWnd::GetFocus() == box || ::IsChild(box->m_hWnd, CWnd::GetFocus()->m_hWnd));

  // Enter in the box closes it: its text goes into the link and joins the options.
  box->SetWindowText("新值");
  ui::test::KeyPress(VK_RETURN);
  EXPECT_EQ(Text(), "aaa 新值 中 c");
  EXPECT_FALSE(box->CWnd::IsWindowVisible());
  EXPECT_EQ(item->m_nMenuLink, -1);
  EXPECT_EQ(box->FindStringExact(-1, "新值"), 2);
  EXPECT_EQ(SelBytes(), CString("4-4"));  // the caret at the link's start
  EXPECT_EQ(CWnd::GetFocus(), item);

  // A box emptied and committed leaves its link's range empty.
  item->ShowLink(0, 0);
  item->GetLinkComboBox(0)->SetWindowText("");
  item->SendMessage(RM_LINKCLOSE, 0, static_cast<LPARAM>(-1));
  EXPECT_EQ(Text(), " 新值 中 c");
  EXPECT_EQ(item->m_arrLinks[0].m_nEnd, 0);
}

TEST_F(RichLink, BoxKeysMoveToTheNextLinkOrLeaveTheBox) {
  item->m_nLinkBox = 1;
  item->SetWindowText(kThreeLinks);
  item->SetFocus();
  item->ShowLink(0, 0);
  ui::test::KeyPress(VK_TAB);
  EXPECT_EQ(item->m_nMenuLink, 1);
  EXPECT_FALSE(item->GetLinkComboBox(0)->CWnd::IsWindowVisible());
  EXPECT_TRUE(item->GetLinkComboBox(1)->CWnd::IsWindowVisible());
  // Right at the end of the box text leaves it behind the link.
  item->GetLinkComboBox(1)->SetEditSel(1, 1);
  ui::test::KeyPress(VK_RIGHT);
  EXPECT_FALSE(item->GetLinkComboBox(1)->CWnd::IsWindowVisible());
  EXPECT_EQ(CWnd::GetFocus(), item);
  EXPECT_EQ(SelBytes(), CString("6-6"));
  // A key released inside a link opens it.
  item->SetSel(8, 8);
  item->SendMessage(WM_KEYUP, VK_END, 0);
  EXPECT_EQ(item->m_nMenuLink, 2);
  ui::test::KeyPress(VK_ESCAPE);
  EXPECT_EQ(item->m_nMenuLink, -1);
  EXPECT_EQ(Text(), "aaa b 中 c");
}

TEST_F(RichLink, BoxModeClickOpensTheLinkAndLeavingTheBoxCommitsIt) {
  item->m_nLinkBox = 1;
  item->SetWindowText(kThreeLinks);
  item->SetFocus();
  const CPoint at = item->GetCharPos(1);
  ui::test::Click(item->m_hWnd, CPoint(at.x + 1, at.y + 2));
  ASSERT_EQ(item->m_nMenuLink, 0);
  CComboBox* box = item->GetLinkComboBox(0);
  EXPECT_TRUE(box->CWnd::IsWindowVisible());
  EXPECT_TRUE(host.log.empty() || host.log.back().msg != RM_ITEMFOCUS);  // the link took the click
  box->SetWindowText("zz");
  host.SetFocus();  // the focus goes elsewhere: the box closes itself
  ui::test::PumpMessages();
  EXPECT_FALSE(box->CWnd::IsWindowVisible());
  EXPECT_EQ(Text(), "zz b 中 c");
  EXPECT_EQ(CWnd::GetFocus(), &host);
}

TEST_F(RichLink, DeleteChoiceNeedsLinkEditing) {
  item->SetWindowText(kThreeLinks);
  item->m_nMenuLink = 1;
  item->SendMessage(WM_COMMAND, 122, 0);
  EXPECT_EQ(item->GetLinkCount(), 3);
  item->EnableChangeLink(TRUE);
  item->SendMessage(WM_COMMAND, 122, 0);
  EXPECT_EQ(item->GetLinkCount(), 2);
  EXPECT_EQ(item->m_nMenuLink, -1);
  EXPECT_EQ(Text(), "aaa b 中 c");
}

TEST_F(RichLink, CtrlZUndoesOnceAndReadOnlySwallowsKeys) {
  item->SetFocus();
  ui::test::Type("ab");
  ui::test::KeyDown(VK_CONTROL);
  ui::test::KeyPress('Z');
  ui::test::KeyUp(VK_CONTROL);
  EXPECT_EQ(Text(), "a");
  item->SetIsReadOnly(TRUE);
  item->CRichEditCtrl::SetSel(0, 0);
  ui::test::KeyPress(VK_DELETE);
  EXPECT_EQ(Text(), "a");
  item->SetIsReadOnly(FALSE);
  ui::test::KeyPress(VK_DELETE);
  EXPECT_EQ(Text(), "");
}

TEST_F(RichLink, DeleteInsideAMeasurementLinkRecoloursIt) {
  item->SetWindowText("<TEXT T=\"AO:5(1~2)\"><I T=\"AO:5(1~2)\" S=\"0\" E=\"9\"/></TEXT>");
  EXPECT_EQ(FormatAt(1).crBackColor, RGB(255, 100, 100));
  item->SetFocus();
  item->CRichEditCtrl::SetSel(3, 3);
  ui::test::KeyPress(VK_DELETE);
  EXPECT_EQ(Text(), "AO:(1~2)");
  EXPECT_EQ(FormatAt(1).crBackColor, RGB(100, 255, 255));  // no value now
  EXPECT_EQ(FormatAt(1).wKerning, 1);
}

TEST_F(RichLink, AnImageNoteOptionPlacesThePositionMarker) {
  PosWnd pos;
  ASSERT_TRUE(pos.Create(nullptr, "pos", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 100), &host, 77));
  item->SetIsImgNote(TRUE);
  item->SetImgPosWnd(&pos);
  item->SetWindowText("<TEXT T=\"左\"><I T=\"左\" S=\"0\" E=\"2\"><C>左</C><C>右</C></I></TEXT>");
  item->LoadPosDict("<TEXT><DICT NAME=\"右\" XPOS=\"0.75\" YPOS=\"0.5\"/></TEXT>", FALSE);
  item->m_nMenuLink = 0;
  item->GetLinkComboBox(0)->SetCurSel(1);
  item->SendMessage(RM_LINKSELCHANGED, 0, 0);
  ASSERT_EQ(pos.clicks.size(), 2u);
  EXPECT_EQ(pos.clicks[0].first, (UINT)WM_LBUTTONDOWN);
  EXPECT_EQ(pos.clicks[0].second, CPoint(150, 50));
  EXPECT_EQ(pos.clicks[1].first, (UINT)WM_LBUTTONUP);
  // An option the dictionary does not name: no click.
  item->GetLinkComboBox(0)->SetCurSel(0);
  item->SendMessage(RM_LINKSELCHANGED, 0, 0);
  EXPECT_EQ(pos.clicks.size(), 2u);
  pos.DestroyWindow();
}
