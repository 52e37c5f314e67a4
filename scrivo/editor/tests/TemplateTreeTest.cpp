// The template tree: input codes, type-ahead with its red highlight, tooltips from the owner and
// item colours, on a real tree control in a headless window.
#include <editor/TemplateTree.h>

#include <gtest/gtest.h>
#include <ui/UiTest.h>
#include <ui/WindowApi.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Drives a real CDragTreeCtrl with simulated keys, clicks and mouse moves, and checks the
// selection, the typed text, the drawn pixels and the tooltip. The input-code functions are tested
// first on plain strings, without a window. Panel is the tree's parent and, once SetTipNotify
// names it, also the receiver that supplies tooltip texts through kTipMessage. The fixture starts
// each test with two items, 胃镜 above 肝脏, each with its own colour as item data, and resets the
// simulated input before and after.
const UINT kTipMessage = 3031;

class Panel : public CWnd {
 public:
  std::vector<HTREEITEM> asked;

 protected:
  // The item comes in wParam, and lParam points to the caller's CString, which is filled here; the
  // length of the text is returned. The running number in the text shows which request an answer
  // belongs to.
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == kTipMessage) {
      asked.push_back((HTREEITEM)wParam);
      CString* text = reinterpret_cast<CString*>(lParam);
      *text = "tip of " + CString(std::to_string(asked.size()).c_str());
      return text->GetLength();
    }
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

TEST(TemplateTreeCodes, InputCodesAndTheBytesOfAMatch) {
  // A code has one character for each character of the label, not for each byte: a Chinese
  // character gives its pinyin initial, a letter its capital, a digit itself, and the full-width
  // brackets a blank.
  struct Code {
    const char* label;
    const char* code;
  } codes[] = {{"肝脏B超", "GZBC"}, {"ab1", "AB1"}, {"（胃）", " W "}, {"", ""}};
  for (const Code& c : codes) EXPECT_EQ(CDragTreeCtrl::InputCodeOf(c.label), c.code) << c.label;

  // Start and length count bytes of the label, where a Chinese character takes two. For ab肝脏c the
  // code is ABGZC: BG begins at byte 1 and covers 1 + 2 = 3 bytes, while ZC begins after 2 + 2 = 4
  // bytes and covers 2 + 1 = 3.
  struct Match {
    const char* label;
    const char* typed;
    int start, length;
  } matches[] = {
      {"肝脏", "GZ", 0, 4},    {"ab肝脏c", "GZ", 2, 4}, {"ab肝脏c", "BG", 1, 3},
      {"ab肝脏c", "ZC", 4, 3}, {"胃镜", "J", 2, 2},
  };
  for (const Match& m : matches) {
    int start = -1, length = -1;
    ASSERT_TRUE(CDragTreeCtrl::MatchedBytes(m.label, m.typed, start, length)) << m.label;
    EXPECT_EQ(start, m.start) << m.label << " " << m.typed;
    EXPECT_EQ(length, m.length) << m.label << " " << m.typed;
  }
  int start, length;
  EXPECT_FALSE(CDragTreeCtrl::MatchedBytes("肝脏", "X", start, length));
  // Empty typed text counts as no match, not as a match of everything.
  EXPECT_FALSE(CDragTreeCtrl::MatchedBytes("肝脏", "", start, length));
}

class TemplateTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::test::ResetInput();
    ASSERT_TRUE(panel.CreateEx(0, nullptr, "panel", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
    ASSERT_TRUE(tree.Create(
        WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
        CRect(0, 0, 300, 200), &panel, 1003));
    gastro = tree.InsertItem("胃镜");
    liver = tree.InsertItem("肝脏");
    tree.SetItemData(gastro, RGB(0, 0, 200));
    tree.SetItemData(liver, RGB(0, 200, 0));
    // Key presses name no window, so the tree needs the focus before a test types.
    tree.SetFocus();
  }
  void TearDown() override { ui::test::ResetInput(); }
  void Press(UINT vk) {
    ui::test::KeyPress(vk);
    ui::test::PumpMessages();
  }
  // Pixels of the item's row in a colour close to `c`.
  int PixelsLike(HTREEITEM item, COLORREF c) {
    // The tree is painted afresh before its pixels are read, so the count belongs to the present
    // state and not to an earlier drawing.
    tree.Invalidate();
    ui::UpdateWindowTree(panel);
    CRect row;
    tree.GetItemRect(item, &row, FALSE);
    int n = 0;
    for (int y = row.top; y < row.bottom; ++y)
      for (int x = row.left; x < row.right; ++x) {
        COLORREF p = ui::GetWindowPixel(tree, x, y);
        // Text edges are blended with the background, so each channel may differ by up to 59. For
        // pure red, that accepts red from 196 and green and blue up to 59.
        if (abs(GetRValue(p) - GetRValue(c)) < 60 && abs(GetGValue(p) - GetGValue(c)) < 60 &&
            abs(GetBValue(p) - GetBValue(c)) < 60)
          ++n;
      }
    return n;
  }

  Panel panel;
  CDragTreeCtrl tree;
  HTREEITEM gastro = nullptr, liver = nullptr;
};

TEST_F(TemplateTreeTest, TypingInitialsSelectsTheItemAndDrawsTheMatchInRed) {
  EXPECT_EQ(tree.GetInputCode(liver), "GZ");
  Press('G');
  EXPECT_EQ(tree.GetSelectedItem(), liver);
  EXPECT_EQ(tree.GetTypedText(), "G");
  // This count covers the first character only; after Z both characters are red, so the later
  // count must be larger.
  int oneLetter = PixelsLike(liver, RGB(255, 0, 0));
  EXPECT_GT(oneLetter, 0);
  Press('Z');
  EXPECT_EQ(tree.GetSelectedItem(), liver) << "still matching: the selection stays";
  EXPECT_EQ(tree.GetTypedText(), "GZ");
  EXPECT_GT(PixelsLike(liver, RGB(255, 0, 0)), oneLetter) << "the red part grows";
  // TEMPLATE_TREE_PNG=file writes the tree as it is now, for a person to look at.
  if (const char* png = getenv("TEMPLATE_TREE_PNG")) ui::WriteWindowPng(tree, png);
  // Left drops a letter; with none left it stays empty.
  Press(VK_LEFT);
  EXPECT_EQ(tree.GetTypedText(), "G");
  Press(VK_LEFT);
  Press(VK_LEFT);
  EXPECT_EQ(tree.GetTypedText(), "");
  EXPECT_EQ(PixelsLike(liver, RGB(255, 0, 0)), 0);
}

TEST_F(TemplateTreeTest, ALetterThatMatchesNothingLeavesTheSelectionAlone) {
  tree.SelectItem(gastro);
  Press('X');
  EXPECT_EQ(tree.GetSelectedItem(), gastro);
  // The letter is dropped when nothing matches, so it does not spoil the next one typed.
  EXPECT_EQ(tree.GetTypedText(), "");
  // From a selected item the walk goes round once: W matches the item above.
  tree.SelectItem(liver);
  Press('W');
  EXPECT_EQ(tree.GetSelectedItem(), gastro);
  // Escape clears both; any other key empties the typed text.
  Press(VK_ESCAPE);
  EXPECT_EQ(tree.GetSelectedItem(), nullptr);
  EXPECT_EQ(tree.GetTypedText(), "");
  // J is the second initial of 胃镜, whose code is WJ: a match may begin inside the code. With
  // nothing selected, the search still finds the item.
  Press('J');
  EXPECT_EQ(tree.GetSelectedItem(), gastro);
  Press(VK_DOWN);
  EXPECT_EQ(tree.GetTypedText(), "");
  Press('G');
  // The point lies inside the tree but below its two rows, so the click hits no item.
  ui::test::Click(tree, CPoint(150, 190));
  ui::test::PumpMessages();
  EXPECT_EQ(tree.GetTypedText(), "") << "a click empties the typed text";
}

TEST_F(TemplateTreeTest, ItemsAreDrawnInTheColourOfTheirData) {
  // With nothing selected, no row is drawn in selection colours that could hide the colour of its
  // data.
  tree.SelectItem(nullptr);
  EXPECT_GT(PixelsLike(gastro, RGB(0, 0, 200)), 0);
  EXPECT_GT(PixelsLike(liver, RGB(0, 200, 0)), 0);
  EXPECT_EQ(PixelsLike(liver, RGB(0, 0, 200)), 0);
}

TEST_F(TemplateTreeTest, TooltipsComeFromTheReceiverOrTheLabel) {
  CRect row;
  // TRUE asks for the rectangle of the label alone, so its centre lies on the text; PixelsLike
  // passes FALSE to get the whole row.
  tree.GetItemRect(liver, &row, TRUE);
  ui::test::MouseMove(tree, row.CenterPoint());
  ui::test::PumpMessages();
  ASSERT_NE(tree.GetToolTip(), nullptr);
  EXPECT_EQ(tree.GetTipItem(), liver);
  CString text;
  tree.GetToolTip()->GetText(text, &tree);
  // No receiver is set yet, so the tooltip falls back on the item's label.
  EXPECT_EQ(text, "肝脏");
  EXPECT_EQ(tree.GetToolTip()->GetDelayTime(TTDT_AUTOPOP), 30000);

  tree.SetTipNotify(&panel, kTipMessage);
  tree.GetItemRect(gastro, &row, TRUE);
  ui::test::MouseMove(tree, row.CenterPoint());
  // A second move of one pixel stays on the same item and must not ask the panel again.
  ui::test::MouseMove(tree, row.CenterPoint() + CPoint(1, 0));
  ui::test::PumpMessages();
  EXPECT_EQ(tree.GetTipItem(), gastro);
  ASSERT_EQ(panel.asked, std::vector<HTREEITEM>{gastro}) << "asked once per item";
  tree.GetToolTip()->GetText(text, &tree);
  EXPECT_EQ(text, "tip of 1");
  // Off the items the tooltip forgets its item.
  ui::test::MouseMove(tree, CPoint(150, 190));
  ui::test::PumpMessages();
  EXPECT_EQ(tree.GetTipItem(), nullptr);
  tree.ClearAll();
  EXPECT_EQ(tree.GetCount(), 0u);
}

}  // namespace
