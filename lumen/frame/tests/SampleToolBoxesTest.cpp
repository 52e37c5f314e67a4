// The sample tool box file that a new user gets: every button of it, pressed through the frame,
// gives the function or operation its title names, and lights alone among the tools it excludes.
#include "FrameTestSupport.h"

#include <frame/ToolBoxBar.h>

#include <display/CornerTexts.h>
#include <display/Optic.h>
#include <display/OpticFrame.h>
#include <radix/CDicomImage.h>
#include <radix/COverLay.h>
#include <store/StoreImage.h>
#include <store/StoreStudy.h>

#include <ui/Ui.h>
#include <ui/UiTest.h>

#include <gtest/gtest.h>

#include <testing/Files.h>

#include <functional>
#include <map>
#include <set>
#include <string>

using frametest::FrameHost;
using frametest::LibraryFolder;
using frametest::OpenDecoded;
using frametest::WriteStudy;

namespace {

// How often a text occurs in another.
int Occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class SampleToolBoxes : public ::testing::Test {
 public:
  void SetUp() override {
    frametest::CopyViewerSamples(lib.folder, {"VqViewSetting.xml", "VqFastKey.xml", "VqFunList.xml",
                                              "VqDicomInfoMaker.xml", "ImageMark.txt"});
    frametest::CopyToolBoxSamples(lib.folder);
    ASSERT_TRUE(host.CreateFrame());
    host.frame.SetStoreManager(&manager);
    study = OpenDecoded(manager, WriteStudy(data, "ct", "CT", 1, 12, 128));
    ASSERT_NE(nullptr, study);
    ui::test::PumpMessages();
    ASSERT_EQ(study, Grid()->GetStoreStudy());
    fitted = View()->GetImageParam()->m_fScale;
  }
  void TearDown() override {
    if (host.frame.GetSafeHwnd()) host.frame.DestroyWindow();
    display::FreeDicomInfoMakerMgr(&manager);
  }
  COpticFrame* Grid() { return host.frame.GetActiveViewFrame(); }
  COptic* View() { return Grid()->GetActiveOptic(); }
  CViewerToolBoxBar& Bar() { return *host.frame.GetToolBoxBar(); }
  // The button as the user presses it: the button window's click reaches its box.
  void Press(CVqButtonInfo* button) {
    ASSERT_NE(nullptr, button->m_pButton);
    ui::test::Click(button->m_pButton->m_hWnd, CPoint(4, 4));
    ui::test::PumpMessages();
  }
  // The lit buttons among those that give the left mouse button a tool (commands 8 and 10), as
  // box:title.
  std::set<CString> Lit() {
    std::set<CString> lit;
    for (int b = 0; b < Bar().GetBoxCount(); ++b) {
      CViewerToolBoxWnd* box = Bar().GetBoxAt(b);
      for (int i = 0; i < box->GetButtonCount(); ++i) {
        CVqButtonInfo* button = box->GetButtonAt(i);
        if (button->Selected && (button->IsFunID(8, nullptr) || button->IsFunID(10, nullptr)))
          lit.insert(box->GetInfo().Name + ":" + button->Title);
      }
    }
    return lit;
  }
  // A left drag across the active view, in the view's client coordinates.
  void Drag(CPoint from, CPoint to, int steps = 8) {
    HWND v = View()->m_hWnd;
    ui::test::MouseMove(v, from);
    ui::test::MouseDown(v, from);
    for (int i = 1; i <= steps; ++i)
      ui::test::MouseMove(v,
                          CPoint(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps));
    ui::test::MouseUp(v, to);
    ui::test::PumpMessages();
    ui::test::ResetInput();  // the next press is not a double click
  }
  COverLayManager* Overlays() { return View()->GetOverLayManager(1); }

  LibraryFolder lib;
  suitetest::TempFolder data{"lumen-sample-boxes"};
  CStoreManager manager;
  FrameHost host{900, 640};
  CStoreStudy* study = nullptr;
  float fitted = 0;  // the scale of the active view as the study opened
};

// What a button's title promises, as the frame shows it afterwards.
struct Promise {
  const char* box;
  const char* title;
  std::function<void(SampleToolBoxes&, CVqButtonInfo*)> kept;
};

// A tool of the left mouse button: its function, drawing back at select, and it alone lit.
std::function<void(SampleToolBoxes&, CVqButtonInfo*)> LeftTool(int function) {
  return [function](SampleToolBoxes& t, CVqButtonInfo* b) {
    EXPECT_EQ(function, t.Grid()->GetMouseFunction(1));
    EXPECT_EQ(9, t.Grid()->GetOverLayShape());
    EXPECT_EQ(std::set<CString>{"Tools:" + b->Title}, t.Lit());
  };
}

// A mark: the left mouse button draws the shape, the button alone lit, and a drag draws it
// without paging.
std::function<void(SampleToolBoxes&, CVqButtonInfo*)> Mark(const char* box, int shape) {
  return [box, shape](SampleToolBoxes& t, CVqButtonInfo* b) {
    EXPECT_EQ(IAT_Overlay, t.Grid()->GetMouseFunction(1));
    EXPECT_EQ(shape, t.Grid()->GetOverLayShape());
    EXPECT_EQ(std::set<CString>{CString(box) + ":" + b->Title}, t.Lit());
    const int start = t.Grid()->GetShowImageIndex();
    COverLayManager* m = t.Overlays();
    ASSERT_NE(nullptr, m);
    const int before = m->GetCount();
    if (shape == 1)
      ui::test::ChooseMenuItem([](const ui::test::ShownMenu& menu) {
        return menu.items.empty() ? 0u : menu.items[1].id;  // the second line of ImageMark.txt
      });
    if (shape == 6) {
      // An outline clicked point by point, closed on its first point.
      for (CPoint at : {CPoint(60, 60), CPoint(140, 60), CPoint(100, 110), CPoint(60, 60)}) t.Drag(at, at, 1);
    } else {
      t.Drag(CPoint(60, 60), CPoint(shape == 1 ? 60 : 140, shape == 1 ? 60 : 110));
    }
    EXPECT_EQ(start, t.Grid()->GetShowImageIndex()) << "a drag draws, it does not page";
    ASSERT_EQ(before + 1, m->GetCount());
    COverLay* drawn = m->GetOverLayAtIndex(m->GetCount() - 1);
    EXPECT_EQ(shape, drawn->m_nShape);
    if (shape == 1) {
      EXPECT_EQ(CString("肿块"), drawn->m_strMarkLabel) << "the text chosen from the list";
    } else if (shape != 5) {
      EXPECT_FALSE(drawn->GetText().IsEmpty()) << "its measurement";
    }
  };
}

// A layout.
std::function<void(SampleToolBoxes&, CVqButtonInfo*)> Layout(const char* format, int views) {
  return [format, views](SampleToolBoxes& t, CVqButtonInfo* b) {
    EXPECT_EQ(CString(format), t.Grid()->GetDisplayFormat());
    EXPECT_EQ(views, t.Grid()->GetDisplayViewCount());
    EXPECT_EQ(1, b->Selected);
  };
}

// A drop-down box that opens beside the button.
std::function<void(SampleToolBoxes&, CVqButtonInfo*)> DropDown(int id) {
  return [id](SampleToolBoxes& t, CVqButtonInfo*) {
    CViewerToolBoxWnd* box = t.Bar().FindBoxById(id);
    ASSERT_NE(nullptr, box);
    EXPECT_TRUE(box->IsWindowVisible());
    box->HideBox();
  };
}

std::vector<Promise> Promises() {
  return {
      {"Tools", "窗宽窗位",
       [](SampleToolBoxes& t, CVqButtonInfo* b) {
         LeftTool(IAT_WLAdjust)(t, b);
         const int width = t.View()->GetImageParam()->m_nWindowWidth;
         t.Drag(CPoint(40, 60), CPoint(80, 60));
         EXPECT_EQ(width + 80, t.View()->GetImageParam()->m_nWindowWidth) << "step 2 from the settings";
       }},
      {"Tools", "缩放",
       [](SampleToolBoxes& t, CVqButtonInfo* b) {
         LeftTool(IAT_Zoom)(t, b);
         const float scale = t.View()->GetImageParam()->m_fScale;
         t.Drag(CPoint(40, 40), CPoint(40, 72));
         EXPECT_NEAR(scale + 32.0f / 128, t.View()->GetImageParam()->m_fScale, 1e-4);
       }},
      {"Tools", "平移",
       [](SampleToolBoxes& t, CVqButtonInfo* b) {
         LeftTool(IAT_Move)(t, b);
         const int x = t.View()->GetImageParam()->m_nCenterX;
         t.Drag(CPoint(40, 40), CPoint(70, 40));
         EXPECT_EQ(x + 30, t.View()->GetImageParam()->m_nCenterX);
       }},
      {"Tools", "测量", DropDown(7)},
      {"Tools", "复位",
       [](SampleToolBoxes& t, CVqButtonInfo*) {
         // Run on a view whose window and size the reader changed: both come back.
         EXPECT_EQ(0, t.View()->GetImageParam()->m_nWindowWidth) << "the image's own window";
         EXPECT_EQ(0, t.View()->GetImageParam()->m_nWindowCenter);
         EXPECT_FLOAT_EQ(t.fitted, t.View()->GetImageParam()->m_fScale) << "fitted to the view";
       }},
      {"Tools", "布局", DropDown(8)},
      {"Marks", "箭头", Mark("Marks", 5)},
      {"Marks", "文字", Mark("Marks", 1)},
      {"Marks", "椭圆", Mark("Marks", 2)},
      {"Marks", "矩形", Mark("Marks", 3)},
      {"Marks", "角度", Mark("Marks", 7)},
      {"Marks", "删除全部",
       [](SampleToolBoxes& t, CVqButtonInfo*) {
         ASSERT_NE(nullptr, t.Overlays());
         EXPECT_EQ(0, t.Overlays()->GetCount());
       }},
      {"Views", "1×1", Layout("STANDARD\\1,1", 1)},
      {"Views", "2×2", Layout("STANDARD\\2,2", 4)},
      {"Views", "同步",
       [](SampleToolBoxes& t, CVqButtonInfo* b) {
         EXPECT_EQ(1, t.Grid()->GetImageChangeRelateMode());
         EXPECT_EQ(1, b->Selected);
       }},
      {"Views", "不同步",
       [](SampleToolBoxes& t, CVqButtonInfo* b) {
         EXPECT_EQ(0, t.Grid()->GetImageChangeRelateMode());
         EXPECT_EQ(1, b->Selected);
         EXPECT_EQ(0u, t.Lit().count("Views:同步"));
       }},
      {"Views", "定位线",
       [](SampleToolBoxes& t, CVqButtonInfo*) { EXPECT_EQ(1, t.Grid()->GetLocalizerDisplay()); }},
      {"Measure", "长度", Mark("Measure", 4)},
      {"Measure", "CT 值",
       [](SampleToolBoxes& t, CVqButtonInfo* b) {
         EXPECT_EQ(IAT_Overlay, t.Grid()->GetMouseFunction(1));
         EXPECT_EQ(11, t.Grid()->GetOverLayShape());
         EXPECT_EQ(std::set<CString>{"Measure:" + b->Title}, t.Lit());
         // While the button is held the value under the pointer shows.
         HWND v = t.View()->m_hWnd;
         ui::test::MouseMove(v, CPoint(64, 64));
         ui::test::MouseDown(v, CPoint(64, 64));
         ui::test::PumpMessages();
         EXPECT_EQ(CPoint(64, 64), t.View()->GetValuePickerPoint());
         ui::test::MouseUp(v, CPoint(64, 64));
         ui::test::PumpMessages();
         ui::test::ResetInput();
         EXPECT_EQ(CPoint(-1, -1), t.View()->GetValuePickerPoint());
       }},
      {"Measure", "面积", Mark("Measure", 6)},
      {"Measure", "圆形", Mark("Measure", 14)},
      {"Layouts", "1×1", Layout("STANDARD\\1,1", 1)},
      {"Layouts", "1×2", Layout("STANDARD\\2,1", 2)},
      {"Layouts", "2×1", Layout("STANDARD\\1,2", 2)},
      {"Layouts", "2×2", Layout("STANDARD\\2,2", 4)},
      {"Layouts", "3×3", Layout("STANDARD\\3,3", 9)},
      {"Layouts", "4×4", Layout("STANDARD\\4,4", 16)},
  };
}

}  // namespace

TEST_F(SampleToolBoxes, EveryButtonOfTheFileDoesWhatItsTitleSays) {
  // Every button the file and its button file name has a promise here.
  const std::string file = suitetest::ReadFile(lib.folder / "VqToolBoxs.xml") +
                           suitetest::ReadFile(lib.folder / "VqToolBoxBtns.xml");
  const std::vector<Promise> promises = Promises();
  EXPECT_EQ(int(promises.size()), Occurrences(file, "<BTN "));
  std::map<std::string, int> seen;
  for (const Promise& p : promises) {
    SCOPED_TRACE(std::string(p.box) + ": " + p.title);
    CViewerToolBoxWnd* box = Bar().FindBoxByName(p.box);
    ASSERT_NE(nullptr, box);
    CVqButtonInfo* button = nullptr;
    for (int i = 0; i < box->GetButtonCount(); ++i)
      if (box->GetButtonAt(i)->Title == p.title) button = box->GetButtonAt(i);
    ASSERT_NE(nullptr, button);
    EXPECT_EQ(1, ++seen[std::string(p.box) + p.title]);
    // The drop-down boxes open first from their button in the top bar.
    if (box->GetInfo().Type == 4) {
      CViewerToolBoxWnd* tools = Bar().FindBoxByName("Tools");
      for (int i = 0; i < tools->GetButtonCount(); ++i) {
        CString params;
        if (tools->GetButtonAt(i)->IsFunID(13, &params) && atoi(params) == box->GetInfo().ID)
          Press(tools->GetButtonAt(i));
      }
      ASSERT_TRUE(box->IsWindowVisible());
    }
    if (CString(p.title) == "复位") {
      // The reader's window and size first.
      ASSERT_EQ(1, host.frame.DoFuns("11,4,300,1200;11,2,3"));
      ASSERT_NE(0, View()->GetImageParam()->m_nWindowWidth);
      ASSERT_FLOAT_EQ(3, View()->GetImageParam()->m_fScale);
    }
    Press(button);
    p.kept(*this, button);
    if (box->GetInfo().Type == 4) {
      EXPECT_FALSE(box->IsWindowVisible()) << "the drop-down box goes";
    }
  }
}

TEST_F(SampleToolBoxes, TheWindowButtonsRightClickOffersTheModalitysPresets) {
  CViewerToolBoxWnd* tools = Bar().FindBoxByName("Tools");
  CViewerToolBoxWnd* presets = Bar().FindBoxByName("Presets");
  ASSERT_NE(nullptr, tools);
  ASSERT_NE(nullptr, presets);
  CVqButtonInfo* window = nullptr;
  for (int i = 0; i < tools->GetButtonCount(); ++i)
    if (tools->GetButtonAt(i)->Title == "窗宽窗位") window = tools->GetButtonAt(i);
  ASSERT_NE(nullptr, window);
  // The CT presets of the settings, then the button that edits them.
  const std::vector<std::pair<CString, CPoint>> expected = {
      {"Abdomen 400,40", CPoint(400, 40)},
      {"Lung 1500,-600", CPoint(1500, -600)},
      {"Bone 2000,500", CPoint(2000, 500)},
      {"Brain 80,40", CPoint(80, 40)},
  };
  for (const auto& [title, window_level] : expected) {
    SCOPED_TRACE(title.GetString());
    ui::test::Click(window->m_pButton->m_hWnd, CPoint(8, 8), ui::test::kRight);
    ui::test::PumpMessages();
    ASSERT_TRUE(presets->IsWindowVisible());
    std::vector<CString> shown;
    CVqButtonInfo* chosen = nullptr;
    for (int i = 0; i < presets->GetButtonCount(); ++i) {
      CVqButtonInfo* b = presets->GetButtonAt(i);
      if (!b->m_bInLayout) continue;
      shown.push_back(b->Title);
      if (b->Title == title) chosen = b;
    }
    EXPECT_EQ((std::vector<CString>{"Abdomen 400,40", "Lung 1500,-600", "Bone 2000,500", "Brain 80,40",
                                    "修改预设值"}),
              shown);
    ASSERT_NE(nullptr, chosen);
    Press(chosen);
    // The view's parameters are offsets to the image's own window.
    CDicomImage* image = View()->GetDicomImage(0);
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(window_level.x, View()->GetImageParam()->m_nWindowWidth + int(image->GetWindowWidth()));
    EXPECT_EQ(window_level.y, View()->GetImageParam()->m_nWindowCenter + int(image->GetWindowCenter()));
    EXPECT_FALSE(presets->IsWindowVisible()) << "the drop-down box goes";
  }
}
