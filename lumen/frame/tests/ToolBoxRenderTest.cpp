// What the boxes draw: button states (colours, three-slice backgrounds, transparent icons, the
// dotted frame), the sample tool box file rendered on a main frame and written to PNG.
#include "ToolBoxTestSupport.h"

#include <testing/Files.h>
#include <ui/UiTest.h>

#include <gtest/gtest.h>

#include <filesystem>

using namespace toolboxtest;

namespace {

COLORREF Pixel(CWnd* wnd, int x, int y) {
  ui::UpdateWindowTree(wnd->GetTopLevelParent()->m_hWnd);
  return ui::GetWindowPixel(wnd->m_hWnd, x, y);
}

// The sample tool box files and images copied into a fresh folder.
std::string CopySample(const suitetest::TempFolder& folder) {
  namespace fs = std::filesystem;
  fs::path from = fs::path(SUITE_SAMPLES_DIR) / "viewer";
  fs::copy_file(from / "VqToolBoxs.xml", fs::path(folder.path()) / "VqToolBoxs.xml");
  fs::copy_file(from / "VqToolBoxBtns.xml", fs::path(folder.path()) / "VqToolBoxBtns.xml");
  fs::copy(from / "ToolBoxImages", fs::path(folder.path()) / "ToolBoxImages");
  return folder / "VqToolBoxs.xml";
}

}  // namespace

TEST(ToolButton, BackgroundSlices) {
  // 60 x 24 button, 30 x 24 bitmap, 4-pixel ends: three 22-pixel middle tiles from x = 4.
  std::vector<VqSliceBlit> s = VqButtonBackgroundSlices(30, 24, 4, 0, 60, 24);
  ASSERT_EQ(s.size(), 5u);
  EXPECT_EQ(s[0].source, CRect(0, 0, 4, 24));
  EXPECT_EQ(s[0].dest, CRect(0, 0, 4, 24));
  EXPECT_EQ(s[1].source, CRect(4, 0, 22, 24));
  EXPECT_EQ(s[1].dest, CRect(4, 0, 22, 24));
  EXPECT_EQ(s[3].dest, CRect(48, 0, 22, 24));
  EXPECT_EQ(s[4].source, CRect(26, 0, 4, 24));
  EXPECT_EQ(s[4].dest, CRect(56, 0, 4, 24));
  // Ends scale with the height: a 48-high button gets 8-pixel ends and 44-pixel tiles.
  s = VqButtonBackgroundSlices(30, 24, 4, 0, 120, 48);
  EXPECT_EQ(s[0].dest, CRect(0, 0, 8, 48));
  EXPECT_EQ(s[1].dest.right, 44);
  // Too narrow for 2 x BGW + 1 and no BGH: one stretched copy.
  s = VqButtonBackgroundSlices(8, 24, 4, 0, 60, 24);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].dest, CRect(0, 0, 60, 24));
  // Down the height with BGH.
  s = VqButtonBackgroundSlices(24, 30, 0, 4, 24, 60);
  EXPECT_EQ(s.front().dest, CRect(0, 0, 24, 4));
  EXPECT_EQ(s.back().dest, CRect(0, 56, 24, 4));
  EXPECT_TRUE(VqButtonBackgroundSlices(0, 24, 4, 0, 60, 24).empty());
}

TEST(ToolButton, StatesAreDrawnFromTheButtonInfo) {
  BarFixture f(
      "<TB Width='300' Height='40' BGColor='#000080'>"
      "<BTN Width='40' Height='30'><Normal BGColor='#808080'/><Hover BGColor='#00FF00'/>"
      "<Down BGColor='#FF0000'/></BTN>"
      "<BTN Width='40' Height='30' Selected='1'><Normal BGColor='#808080'/></BTN>"
      "<BTN Width='40' Height='30' IconWidth='10' IconHeight='10' IconX='5' IconY='5' "
      "IconBGColor='#FF00FF'><Normal BGColor='#808080' IconImage='i.bmp'/></BTN></TB>");
  WriteBmp(f.folder / "i.bmp", 10, 10,
           [](int x, int) -> COLORREF { return x < 5 ? RGB(255, 0, 255) : RGB(0, 0, 255); });
  f.bar.Clear(0);
  ASSERT_EQ(f.bar.Load(), 1);
  f.bar.Layout();
  CViewerToolBoxWnd* box = f.bar.GetBoxAt(0);
  CVqButtonInfo* a = box->GetButtonAt(0);
  EXPECT_EQ(Pixel(a->m_pButton, 20, 15), RGB(128, 128, 128));
  a->m_bHover = 1;
  a->m_pButton->Invalidate(FALSE);
  EXPECT_EQ(Pixel(a->m_pButton, 20, 15), RGB(0, 255, 0));
  a->m_bPressed = 1;
  a->m_pButton->Invalidate(FALSE);
  EXPECT_EQ(Pixel(a->m_pButton, 20, 15), RGB(255, 0, 0));
  // Selected without a Down state: the Normal look with a dotted frame 2 pixels in.
  CVqButtonInfo* b = box->GetButtonAt(1);
  EXPECT_EQ(b->GetButtonInfoStatus(), &b->Normal);
  EXPECT_EQ(Pixel(b->m_pButton, 20, 15), RGB(128, 128, 128));
  int dots = 0;
  for (int x = 2; x < 38; ++x) dots += Pixel(b->m_pButton, x, 2) != RGB(128, 128, 128);
  EXPECT_GT(dots, 10);
  EXPECT_LT(dots, 30);
  // The icon's magenta half is left out.
  CVqButtonInfo* c = box->GetButtonAt(2);
  EXPECT_EQ(Pixel(c->m_pButton, 7, 10), RGB(128, 128, 128));
  EXPECT_EQ(Pixel(c->m_pButton, 12, 10), RGB(0, 0, 255));
}

TEST(ToolButton, HoverShowsTheTooltipInToolWindowsAndSetsTwoLineTips) {
  BarFixture f("<TB Width='300' Height='40'><BTN Width='40' Height='30' ToolTip='第一行\\n第二行'/></TB>");
  f.bar.Layout();
  CViewerToolBoxWnd* box = f.bar.GetBoxAt(0);
  CVqButtonInfo* b = box->GetButtonAt(0);
  ASSERT_NE(b->m_pButton->GetToolTip(), nullptr);
  CString tip;
  b->m_pButton->GetToolTip()->GetText(tip, b->m_pButton);
  EXPECT_EQ(tip, "第一行\n第二行");
  ui::test::MouseMove(b->m_pButton->m_hWnd, CPoint(5, 5));
  ui::test::PumpMessages();
  EXPECT_EQ(b->m_bHover, 1);
  CString caption;
  box->GetWindowText(caption);
  EXPECT_EQ(caption, "第一行\\n第二行");
  ui::test::MouseMove(f.frame.m_hWnd, CPoint(500, 500));
  ui::test::PumpMessages();
  EXPECT_EQ(b->m_bHover, 0);
}

TEST(ToolBoxRender, SampleBoxesOnAMainFrame) {
  suitetest::TempFolder folder("toolbox-render");
  std::string path = CopySample(folder);
  FrameWindow frame(800, 600);
  Commands().clear();
  CViewerToolBoxBar bar;
  bar.SetMainFrame(&frame);
  bar.SetCommandCallback(RecordCommand);
  bar.SetFilePath(path.c_str());
  ASSERT_EQ(bar.Load(), 1);
  ASSERT_EQ(bar.GetBoxCount(), 7);
  CRect views = bar.Layout();
  EXPECT_EQ(views, CRect(76, 68, 800, 572));
  CViewerToolBoxWnd* tools = bar.FindBoxByName("Tools");
  ASSERT_EQ(tools->GetButtonCount(), 6);
  EXPECT_EQ(tools->GetButtonAt(0)->Height, 36);  // {h} from the tool box file's keys
  EXPECT_EQ(tools->GetButtonAt(0)->m_rcMenu, CRect(60, 0, 64, 36));
  // One button hovered, one pressed. The views report an angle mark as chosen (the left button
  // drawing, shape 7), then the window-level tool (its function, drawing back at select).
  tools->GetButtonAt(1)->m_bHover = 1;
  tools->GetButtonAt(2)->m_bPressed = 1;
  CViewerToolBoxWnd* marks = bar.FindBoxByName("Marks");
  bar.SetButtonStatus(10, 1, "6");
  bar.SetButtonStatus(8, -1, "7");
  EXPECT_EQ(marks->GetButtonAt(4)->Selected, 1);
  EXPECT_EQ(tools->GetButtonAt(0)->Selected, 0);
  bar.SetButtonStatus(10, 1, "4");
  bar.SetButtonStatus(8, -1, "9");
  EXPECT_EQ(tools->GetButtonAt(0)->Selected, 1);
  EXPECT_EQ(marks->GetButtonAt(4)->Selected, 0);
  for (int i = 0; i < tools->GetButtonCount(); ++i) tools->GetButtonAt(i)->m_pButton->Invalidate(FALSE);
  ui::UpdateWindowTree(frame.m_hWnd);
  ASSERT_TRUE(ui::WriteWindowPng(frame.m_hWnd, "toolbox-frame.png"));
  // The icon of the first button sits over its title: its magenta is transparent.
  CVqButton* first = tools->GetButtonAt(0)->m_pButton;
  EXPECT_NE(Pixel(first, 22, 3), RGB(255, 0, 255));

  // The window-level presets drop down under their button (command 13 does this in the frame).
  CViewerToolBoxWnd* presets = bar.FindBoxById(4);
  CStringArray list;
  list.Add("肺窗 1500,-600");
  list.Add("纵隔窗 350,40");
  list.Add("骨窗 2000,500");
  presets->ShowWindowPresets(&list);
  presets->ShowWindow(SW_SHOW);
  ui::UpdateWindowTree(presets->m_hWnd);
  ASSERT_TRUE(ui::WriteWindowPng(presets->m_hWnd, "toolbox-presets.png"));
  EXPECT_EQ(presets->GetButtonAt(3)->Title, "修改预设值");

  // A click on the measurement button opens its box through command 13 with the button.
  ui::test::Click(tools->GetButtonAt(3)->m_pButton->m_hWnd, CPoint(10, 10));
  ASSERT_FALSE(Commands().empty());
  EXPECT_EQ(Commands().back(), "13|" + std::to_string(tools->GetButtonAt(3)->GetHandle()) + ",7,0,1");
  bar.Clear(0);
}
