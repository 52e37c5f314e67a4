// The viewer's main frame with the sample files, on the test's own X server, used as a reader
// uses it: pointer, buttons, wheel and keys through XTest, what the frame does read back from it.
#include "../FrameTestSupport.h"
#include <testing/X11TestSupport.h>

#include <frame/ToolBoxBar.h>

#include <display/CornerTexts.h>
#include <display/Optic.h>
#include <display/OpticFrame.h>
#include <radix/COverLay.h>
#include <store/StoreStudy.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

using frametest::FrameHost;
using frametest::LibraryFolder;
using frametest::OpenDecoded;
using frametest::WriteStudy;
using x11test::PumpFor;
using x11test::PumpUntil;

namespace {

class ReaderOnX11 : public x11test::X11Test {
 protected:
  void SetUp() override {
    x11test::X11Test::SetUp();
    frametest::CopyViewerSamples(lib.folder, {"VqViewSetting.xml", "VqFastKey.xml", "VqFunList.xml",
                                              "VqDicomInfoMaker.xml", "ImageMark.txt"});
    frametest::CopyToolBoxSamples(lib.folder);
  }
  void TearDown() override {
    if (host && host->frame.GetSafeHwnd()) host->frame.DestroyWindow();
    host.reset();
    display::FreeDicomInfoMakerMgr(&manager);
    manager.RemoveAllStudy();
  }
  // The frame on the display, showing a CT study of one series of `slices` slices.
  void Open(int slices = 12, uint16_t size = 256) {
    host = std::make_unique<FrameHost>(1000, 760);
    ASSERT_TRUE(host->CreateFrame());
    host->frame.SetStoreManager(&manager);
    study = OpenDecoded(manager, WriteStudy(data, "ct", "CT", 1, slices, size));
    ASSERT_NE(nullptr, study);
    ASSERT_TRUE(PumpUntil([&] { return x11test::ShownOnDisplay(host->m_hWnd); }));
    ASSERT_TRUE(PumpUntil([&] { return Grid() && Grid()->GetStoreStudy() == study && View(0); }));
    PumpFor(200);
    ASSERT_TRUE(x11test::ShowsItsPicture(host->m_hWnd));
  }
  COpticFrame* Grid() { return host->frame.GetActiveViewFrame(); }
  COptic* View(int i) { return Grid()->GetShowViewerByIndex(i); }
  CViewerToolBoxBar& Bar() { return *host->frame.GetToolBoxBar(); }
  // The screen point of a client point of a window.
  static POINT At(CWnd* w, int x, int y) { return x11test::ScreenPoint(w->m_hWnd, x, y); }
  static POINT Middle(CWnd* w) {
    CRect r;
    w->GetClientRect(&r);
    return At(w, r.Width() / 2, r.Height() / 2);
  }
  static void Wheel(POINT pt, int notches) {
    x11test::MoveTo(pt);
    PumpFor(30);
    for (int i = 0; i < std::abs(notches); ++i) {
      unsigned button = notches > 0 ? 5 : 4;  // 5 turns toward the reader: forward
      XTestFakeButtonEvent(x11test::Peer(), button, True, CurrentTime);
      XTestFakeButtonEvent(x11test::Peer(), button, False, CurrentTime);
      XFlush(x11test::Peer());
      PumpFor(30);
    }
  }
  // The button of a box with the title; NULL when there is none.
  CVqButtonInfo* Button(const char* box, const CString& title) {
    CViewerToolBoxWnd* b = Bar().FindBoxByName(box);
    for (int i = 0; b && i < b->GetButtonCount(); ++i)
      if (b->GetButtonAt(i)->Title == title) return b->GetButtonAt(i);
    return nullptr;
  }
  // Where the picture of the view shows the body on the row through the view's middle: its first
  // and last bright pixel, in the view's client coordinates; (-1, -1) when the row shows none.
  // A body wider than the view reaches its edges.
  std::pair<int, int> BodySpan(COptic* view) {
    CRect r;
    view->GetClientRect(&r);
    POINT origin = At(view, 0, 0), top = At(host.get(), 0, 0);
    std::pair<int, int> span(-1, -1);
    XImage* img = x11test::GrabWindow(host->m_hWnd);
    if (!img) return span;
    const int y = origin.y - top.y + r.Height() / 2;
    for (int x = 2; x < r.Width() - 2; ++x) {  // inside the frame of the active view
      const COLORREF c = x11test::PixelOf(img, origin.x - top.x + x, y);
      const int red = GetRValue(c), green = GetGValue(c), blue = GetBValue(c);
      // Bright grey: the image's body, not the coloured ruler and texts drawn over it.
      if ((red + green + blue) / 3 > 60 && std::max({red, green, blue}) - std::min({red, green, blue}) < 40) {
        if (span.first < 0) span.first = x;
        span.second = x;
      }
    }
    XDestroyImage(img);
    return span;
  }
  // A drag with the button from the point, in `steps` moves of (dx, dy).
  // With `pace` 0 the moves come faster than the views draw them, as from a quick hand.
  static void Drag(unsigned button, POINT from, int steps, int dx, int dy, int pace = 20) {
    x11test::MoveTo(from);
    PumpFor(50);
    XTestFakeButtonEvent(x11test::Peer(), button, True, CurrentTime);
    XFlush(x11test::Peer());
    PumpFor(50);
    for (int i = 1; i <= steps; ++i) {
      x11test::MoveTo(POINT{from.x + i * dx, from.y + i * dy});
      if (pace) PumpFor(pace);
    }
    XTestFakeButtonEvent(x11test::Peer(), button, False, CurrentTime);
    XFlush(x11test::Peer());
    PumpFor(100);
  }
  LibraryFolder lib;
  suitetest::TempFolder data{"lumen-reader-data"};
  CStoreManager manager;
  std::unique_ptr<FrameHost> host;
  CStoreStudy* study = nullptr;
};

}  // namespace

TEST_F(ReaderOnX11, AfterAClickOnAnyToolButtonTheWheelPagesAndTheKeysWork) {
  Open(40);
  ASSERT_EQ(CString("STANDARD\\2,2"), Grid()->GetDisplayFormat());
  CVqButtonInfo* window = Button("Tools", "窗宽窗位");
  ASSERT_NE(nullptr, window);
  // Every button a reader sees, in the bars, the column, the study tabs and the drop-down boxes
  // (those open from their button first: a left click, or the right one for the presets).
  struct Clicked {
    CViewerToolBoxWnd* box;
    int index;
  };
  std::vector<Clicked> buttons;
  for (int b = 0; b < Bar().GetBoxCount(); ++b) {
    CViewerToolBoxWnd* box = Bar().GetBoxAt(b);
    if (box->GetInfo().Preview == 2) box->ShowWindowPresets(host->frame.GetWLArray());
    for (int i = 0; i < box->GetButtonCount(); ++i) {
      CVqButtonInfo* button = box->GetButtonAt(i);
      // The last preset button opens the preset editor, a window of its own.
      if (button->m_bInLayout && button->FunID != 17) buttons.push_back({box, i});
    }
  }
  ASSERT_GE(buttons.size(), 30u);
  int done = 0;
  for (const Clicked& c : buttons) {
    CVqButtonInfo* button = c.box->GetButtonAt(c.index);
    const CString title = button->Title;
    SCOPED_TRACE(std::string(c.box->GetInfo().Name.GetString()) + ": " + title.GetString());
    // From the first image of four views, no drop-down box open.
    Bar().HidePopups(4);
    host->frame.DoFuns("1,STANDARD\\2,2;11,5,-100000");
    PumpFor(100);
    ASSERT_EQ(0, Grid()->GetShowImageIndex());
    if (c.box->GetInfo().Type == 4) {
      if (c.box->GetInfo().Preview == 2) {
        x11test::MoveTo(Middle(window->m_pButton));
        PumpFor(50);
        XTestFakeButtonEvent(x11test::Peer(), 3, True, CurrentTime);
        XTestFakeButtonEvent(x11test::Peer(), 3, False, CurrentTime);
        XFlush(x11test::Peer());
      } else {
        CViewerToolBoxWnd* tools = Bar().FindBoxByName("Tools");
        for (int i = 0; i < tools->GetButtonCount(); ++i) {
          CString params;
          if (tools->GetButtonAt(i)->IsFunID(13, &params) && atoi(params) == c.box->GetInfo().ID)
            x11test::ClickAt(Middle(tools->GetButtonAt(i)->m_pButton));
        }
      }
      ASSERT_TRUE(PumpUntil([&] { return c.box->IsWindowVisible(); }));
      PumpFor(100);
      button = c.box->GetButtonAt(c.index);
      ASSERT_EQ(title, button->Title);
    }
    PumpFor(GetDoubleClickTime() + 20);
    x11test::ClickAt(Middle(button->m_pButton));
    PumpFor(200);
    // The wheel over the first view pages it, at a place no drop-down box covers.
    CRect r;
    View(0)->GetClientRect(&r);
    Wheel(At(View(0), r.Width() / 2, r.Height() * 3 / 4), 1);
    EXPECT_TRUE(PumpUntil([&] { return Grid()->GetShowImageIndex() == 1; }, 2000))
        << "the wheel, at " << Grid()->GetShowImageIndex();
    // And a layout key works: "1" for one view, or "4" back to four from one.
    const bool one = Grid()->GetDisplayFormat() == "STANDARD\\1,1";
    x11test::Key(one ? XK_4 : XK_1);
    EXPECT_TRUE(PumpUntil(
        [&] { return Grid()->GetDisplayFormat() == (one ? "STANDARD\\2,2" : "STANDARD\\1,1"); }, 2000))
        << "the key " << (one ? "4" : "1") << ", the layout " << Grid()->GetDisplayFormat().GetString();
    ++done;
  }
  EXPECT_EQ(int(buttons.size()), done);
}

TEST_F(ReaderOnX11, AClickOnTheActiveViewGivesItTheKeyboardBack) {
  Open();
  ASSERT_EQ(View(0), Grid()->GetActiveOptic());
  // The keyboard went elsewhere (to the window around the frame), the view stayed the active one.
  host->SetFocus();
  ASSERT_EQ(host->m_hWnd, ::GetFocus());
  x11test::ClickAt(Middle(View(0)));
  PumpFor(100);
  EXPECT_EQ(View(0)->m_hWnd, ::GetFocus());
  x11test::Key(XK_1);
  EXPECT_TRUE(PumpUntil([&] { return Grid()->GetDisplayFormat() == "STANDARD\\1,1"; }, 2000))
      << Grid()->GetDisplayFormat().GetString();
}

TEST_F(ReaderOnX11, AToolButtonsTipGoesWhenThePointerLeavesIt) {
  Open();
  // The texts of this program's visible tooltip windows (the desktop lists other programs' too).
  auto tips = [] {
    std::vector<CString> shown;
    ::EnumWindows(
        [](HWND w, LPARAM list) -> BOOL {
          char name[64] = {0};
          ::GetClassName(w, name, sizeof name);
          DWORD pid = 0;
          ::GetWindowThreadProcessId(w, &pid);
          if (pid == DWORD(getpid()) && std::string(name) == "tooltips_class32" && ::IsWindowVisible(w)) {
            char text[256] = {0};
            ::GetWindowText(w, text, sizeof text);
            reinterpret_cast<std::vector<CString>*>(list)->push_back(text);
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&shown));
    return shown;
  };
  for (const char* title : {"缩放", "平移"}) {
    SCOPED_TRACE(title);
    CVqButtonInfo* button = Button("Tools", title);
    ASSERT_NE(nullptr, button);
    const POINT middle = Middle(button->m_pButton);
    x11test::MoveTo(POINT{middle.x - 3, middle.y});
    PumpFor(30);
    x11test::MoveTo(middle);
    EXPECT_TRUE(PumpUntil([&] { return tips() == std::vector<CString>{button->ToolTip}; }, 3000))
        << "its tip shows, alone: " << tips().size();
    // Onto the view, the pointer leaves the button: the tip goes at once, not after its time.
    x11test::MoveTo(Middle(View(0)));
    EXPECT_TRUE(PumpUntil([&] { return tips().empty(); }, 1000)) << tips().size();
    PumpFor(200);
    EXPECT_TRUE(tips().empty());
  }
}

TEST_F(ReaderOnX11, TheSampleKeysPage) {
  Open(20);
  x11test::ClickAt(Middle(View(0)));
  PumpFor(100);
  struct Step {
    KeySym key;
    int start;
  } steps[] = {{XK_Down, 1}, {XK_Down, 2}, {XK_Right, 3}, {XK_Up, 2},   {XK_Left, 1},
               {XK_Next, 5}, {XK_Next, 9}, {XK_Prior, 5}, {XK_End, 16}, {XK_Home, 0}};
  for (const Step& s : steps) {
    x11test::Key(s.key);
    EXPECT_TRUE(PumpUntil([&] { return Grid()->GetShowImageIndex() == s.start; }, 2000))
        << XKeysymToString(s.key) << ": " << Grid()->GetShowImageIndex() << " not " << s.start;
    PumpFor(100);
    EXPECT_EQ(s.start, Grid()->GetShowImageIndex()) << XKeysymToString(s.key);
  }
  // R gives the active view back the image's own window and the fitted size.
  const float fitted = View(0)->GetImageParam()->m_fScale;
  host->frame.DoFuns("11,4,300,1200;11,2,3");
  PumpFor(100);
  ASSERT_NE(0, View(0)->GetImageParam()->m_nWindowWidth);
  ASSERT_FLOAT_EQ(3, View(0)->GetImageParam()->m_fScale);
  x11test::Key(XK_r);
  EXPECT_TRUE(PumpUntil([&] { return View(0)->GetImageParam()->m_nWindowWidth == 0; }, 2000));
  EXPECT_EQ(0, View(0)->GetImageParam()->m_nWindowCenter);
  EXPECT_FLOAT_EQ(fitted, View(0)->GetImageParam()->m_fScale);
}

TEST_F(ReaderOnX11, AZoomDragChangesTheImageBoxByTheDragOverTheImageRows) {
  Open(12, 256);
  x11test::ClickAt(Middle(Button("Tools", "缩放")->m_pButton));
  PumpFor(100);
  ASSERT_EQ(IAT_Zoom, Grid()->GetMouseFunction(1));
  ASSERT_EQ(IAT_Zoom, Grid()->GetMouseFunction(2)) << "the middle button zooms by the settings";
  COptic* view = View(0);
  CRect client;
  view->GetClientRect(&client);
  struct Case {
    unsigned button;
    int steps, dx, dy;
  } cases[] = {
      {1, 20, 0, 4},    // down: larger
      {1, 10, 3, 0},    // right: larger
      {1, 16, 0, -5},   // up: smaller
      {1, 12, -2, -2},  // left and up: smaller
      {2, 15, 1, 3},    // the middle button
      {1, 10, 4, -4},   // right and up: no change
  };
  for (const Case& c : cases) {
    const float before = view->GetImageParam()->m_fScale;
    const std::pair<int, int> was = BodySpan(view);
    ASSERT_GT(was.second - was.first, 50);
    const CPoint centre(view->GetImageParam()->m_nCenterX, view->GetImageParam()->m_nCenterY);
    PumpFor(GetDoubleClickTime() + 50);  // each drag a press of its own, not a double click
    Drag(c.button, At(view, client.Width() / 2 - 30, client.Height() / 2 - 40), c.steps, c.dx, c.dy);
    // The scale grows by the drag, down and right, over the image's rows, about the view's
    // centre: the image's middle stays where it was.
    const float expected = before + float(c.steps * (c.dx + c.dy)) / 256;
    EXPECT_NEAR(expected, view->GetImageParam()->m_fScale, 1e-4) << c.steps << " by " << c.dx << "," << c.dy;
    EXPECT_EQ(centre, CPoint(view->GetImageParam()->m_nCenterX, view->GetImageParam()->m_nCenterY));
    std::pair<int, int> now;
    const double width = (was.second - was.first) * double(expected) / before;
    EXPECT_TRUE(PumpUntil([&] {
      now = BodySpan(view);
      return std::abs((now.second - now.first) - width) <= 3;
    })) << "the body is "
        << now.second - now.first << " pixels wide, not " << width;
    EXPECT_NEAR((was.first + was.second) / 2.0, (now.first + now.second) / 2.0, 2.0);
  }
  EXPECT_TRUE(x11test::ShowsItsPicture(host->m_hWnd, "reader-zoomed.png"));
}

TEST_F(ReaderOnX11, LinkedViewsEndOnTheActiveViewsWindowAfterEveryStep) {
  // 512 rows in a cell of about 330: drawn below the scale of 1, as a reader's CT is.
  Open(8, 512);
  COptic* view = View(0);
  ASSERT_LT(view->GetImageParam()->m_fScale, 1.0f);
  auto same = [&](const char* when, int step) {
    const CImageParam* a = view->GetImageParam();
    for (int i = 1; i < 4; ++i) {
      const CImageParam* b = View(i)->GetImageParam();
      EXPECT_EQ(a->m_nWindowCenter, b->m_nWindowCenter) << when << " " << step << ", view " << i;
      EXPECT_EQ(a->m_nWindowWidth, b->m_nWindowWidth) << when << " " << step << ", view " << i;
    }
  };
  CRect client;
  view->GetClientRect(&client);
  const POINT from = At(view, client.Width() / 2, client.Height() / 2);
  // One drag of 20 small steps, the right button adjusting the window.
  const int width = view->GetImageParam()->m_nWindowWidth;
  Drag(3, from, 20, -2, 1);
  EXPECT_LT(view->GetImageParam()->m_nWindowWidth, width);
  same("one drag of small steps", 20);
  PumpFor(1500);
  EXPECT_TRUE(x11test::ShowsItsPicture(host->m_hWnd, "reader-linked.png"));
  // The same faster than the views draw, a few times over.
  for (int round = 0; round < 6; ++round) {
    PumpFor(GetDoubleClickTime() + 20);
    Drag(3, POINT{from.x + 10, from.y + 10}, 20, round % 2 ? -2 : 2, round % 2 ? 1 : -1, 0);
    same("one quick drag of small steps", round);
  }
  // Twenty drags of one small step each.
  for (int step = 0; step < 20; ++step) {
    PumpFor(GetDoubleClickTime() + 20);
    Drag(3, POINT{from.x + (step % 5) * 7, from.y}, 1, 2, -1);
    same("small drag", step);
  }
}

TEST_F(ReaderOnX11, FromFourViewsToOneTheWindowStaysInSeriesModeAndStartsOverInImageMode) {
  Open(8, 256);
  // The sample settings open a CT study image by image: every cell keeps its own parameters, and
  // a new layout shows the images afresh in its new cells, with the image's own window.
  ASSERT_EQ(VqViewModeImage, Grid()->GetViewMode());
  Drag(3, Middle(View(0)), 20, -2, 1);
  ASSERT_NE(0, View(0)->GetImageParam()->m_nWindowWidth);
  x11test::Key(XK_1);
  ASSERT_TRUE(PumpUntil([&] { return Grid()->GetDisplayFormat() == "STANDARD\\1,1"; }, 2000));
  PumpFor(300);
  EXPECT_EQ(0, View(0)->GetImageParam()->m_nWindowWidth) << "image mode: the image's own window";
  EXPECT_EQ(0, View(0)->GetImageParam()->m_nWindowCenter);
  // Series by series the views share their series' parameters: the reader's window stays.
  x11test::Key(XK_4);
  ASSERT_TRUE(PumpUntil([&] { return Grid()->GetDisplayFormat() == "STANDARD\\2,2"; }, 2000));
  host->frame.DoFuns("3,1");
  PumpFor(200);
  ASSERT_EQ(VqViewModeSeries, Grid()->GetViewMode());
  PumpFor(GetDoubleClickTime() + 20);
  x11test::ClickAt(Middle(View(0)));
  PumpFor(GetDoubleClickTime() + 20);
  Drag(3, Middle(View(0)), 20, 2, -1);
  const int width = View(0)->GetImageParam()->m_nWindowWidth,
            centre = View(0)->GetImageParam()->m_nWindowCenter;
  ASSERT_NE(0, width);
  x11test::Key(XK_1);
  ASSERT_TRUE(PumpUntil([&] { return Grid()->GetDisplayFormat() == "STANDARD\\1,1"; }, 2000));
  PumpFor(300);
  EXPECT_EQ(width, View(0)->GetImageParam()->m_nWindowWidth) << "series mode: the reader's window";
  EXPECT_EQ(centre, View(0)->GetImageParam()->m_nWindowCenter);
  EXPECT_TRUE(x11test::ShowsItsPicture(host->m_hWnd, "reader-one-view.png"));
}

TEST_F(ReaderOnX11, LengthsAndAnglesDrawnByHandOnBrightAndDarkParts) {
  Open(8, 256);
  x11test::Key(XK_1);
  ASSERT_TRUE(PumpUntil([&] { return Grid()->GetDisplayFormat() == "STANDARD\\1,1"; }, 2000));
  PumpFor(300);
  COptic* view = View(0);
  CRect r;
  view->GetClientRect(&r);
  const int cx = r.Width() / 2, cy = r.Height() / 2;
  // The body is the bright disc about the middle; outside it the picture is black.
  struct Mark {
    const char* box;
    const char* title;
    int x, y, dx, dy;  // from the view's middle, and the drag in ten steps
  } marks[] = {
      {"Measure", "长度", -160, 40, 11, 6},       // on the disc
      {"Measure", "长度", -cx + 30, -40, 10, 6},  // left of it, on black
      {"Marks", "角度", 40, 60, 12, -6},          // on the disc
      {"Marks", "角度", cx - 230, 80, 12, -7},    // right of it, on black
  };
  COverLayManager* overlays = nullptr;
  int drawn = 0;
  for (const Mark& m : marks) {
    SCOPED_TRACE(std::string(m.title) + " at " + std::to_string(m.x));
    if (std::string(m.box) == "Measure") {
      PumpFor(GetDoubleClickTime() + 20);
      x11test::ClickAt(Middle(Button("Tools", "测量")->m_pButton));
      ASSERT_TRUE(PumpUntil([&] { return Bar().FindBoxByName("Measure")->IsWindowVisible(); }));
      PumpFor(100);
    }
    x11test::ClickAt(Middle(Button(m.box, m.title)->m_pButton));
    PumpFor(150);
    ASSERT_EQ(IAT_Overlay, Grid()->GetMouseFunction(1));
    PumpFor(GetDoubleClickTime() + 20);
    Drag(1, At(view, cx + m.x, cy + m.y), 10, m.dx, m.dy);
    overlays = view->GetOverLayManager(0);
    ASSERT_NE(nullptr, overlays);
    ASSERT_EQ(++drawn, overlays->GetCount());
    EXPECT_FALSE(overlays->GetOverLayAtIndex(drawn - 1)->GetText().IsEmpty()) << "its measurement";
  }
  // Then the pointer out of the way (on the view, where no tooltip shows), and the picture for
  // the eye: each text outlined in black reads on the white disc and on the black around it.
  x11test::MoveTo(At(view, 20, r.Height() - 60));
  PumpFor(300);
  EXPECT_TRUE(x11test::ShowsItsPicture(host->m_hWnd, "reader-marks.png"));
  // On the disc the texts begin below and right of where the drag ended: their black outline is
  // there, where the white picture has no black of its own.
  XImage* img = x11test::GrabWindow(host->m_hWnd);
  ASSERT_NE(nullptr, img);
  const POINT top = At(host.get(), 0, 0);
  for (const Mark& m : {marks[0], marks[2]}) {
    const POINT end = At(view, cx + m.x + 10 * m.dx, cy + m.y + 10 * m.dy);
    int black = 0;
    for (int y = end.y; y < end.y + 24; ++y)
      for (int x = end.x; x < end.x + 80; ++x) {
        const COLORREF c = x11test::PixelOf(img, x - top.x, y - top.y);
        if (GetRValue(c) < 40 && GetGValue(c) < 40 && GetBValue(c) < 40) ++black;
      }
    EXPECT_GT(black, 30) << m.title << " on the disc";
  }
  XDestroyImage(img);
}
