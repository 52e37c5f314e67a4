// Study tab and image preview boxes on opened studies: tabs per study with the shown one
// selected, their commands, download progress, scrolling arrows, and the preview bar's format.
#include "ToolBoxTestSupport.h"

#include <display/OpticFrame.h>
#include <store/StoreImage.h>
#include <store/StoreManager.h>
#include <store/StoreStudy.h>
#include <testing/SyntheticStudies.h>
#include <ui/UiTest.h>

#include <gtest/gtest.h>

#include <memory>

using namespace toolboxtest;

namespace {

// Opened studies of `slices` CT images each.
struct Studies {
  // Each name becomes one study with a temp folder of its own. The study UID ends in the name's
  // index, so three names end in .0, .1 and .2 and stay separate studies, while the slices of one
  // name share a study UID and a single series.
  explicit Studies(const std::vector<std::string>& names, int slices = 3) {
    for (size_t s = 0; s < names.size(); ++s) {
      folders.emplace_back(new suitetest::TempFolder("tab-study"));
      for (int i = 0; i < slices; ++i) {
        radix_test::ImageSpec spec = radix_test::CtSlice(i, 64);
        spec.modality = "CT";
        spec.studyUid = "1.2.826.0.1.3680043.2.1125.9." + std::to_string(s);
        spec.seriesUid = spec.studyUid + ".1";
        radix_test::WriteNative(*folders.back() / ("img" + std::to_string(i) + ".dcm"), spec);
      }
      CStoreStudy::stStudyParam options;
      options.strDisplayName = names[s].c_str();
      manager.OpenLocalDir(folders.back()->path().c_str(), 0, "", &options);
    }
  }
  // Declared before the manager so that it is destroyed after it: the image files stay on disk for
  // as long as the manager has studies opened from them.
  std::vector<std::unique_ptr<suitetest::TempFolder>> folders;
  CStoreManager manager;
};

// Gives an empty string when the button's window has no tooltip control, so a comparison then
// fails instead of reading through null.
CString TipOf(CVqButtonInfo* b) {
  CString tip;
  if (b->m_pButton->GetToolTip()) b->m_pButton->GetToolTip()->GetText(tip, b->m_pButton);
  return tip;
}

}  // namespace

// Runs one box through its whole life: tabs built from three studies, clicks, progress text,
// scrolling. The steps build on each other, since the progress part changes the file counts and
// the scrolling part needs the tabs still placed.
TEST(StudyTabBox, OneTabPerStudyWithTheShownOneSelected) {
  Studies studies({"张三", "李四", "王五"});
  ASSERT_EQ(studies.manager.GetStudyCount(), 3);
  BarFixture f("<TB ID='5' Type='1' Preview='1' Width='FW' Height='28' PosX='0' PosY='FH-H'>"
               "<MBTN ID='1' Width='150' Height='26' TitleX='6' TitleY='(BH-H)/2'>"
               "<Normal BGColor='#34404F' TextColor='#F0F0F0' FontSize='14'/>"
               "<Down BGColor='#1E5AA0' TextColor='#FFFFFF' FontSize='14'/></MBTN><BTN Title='ignored'/></TB>");
  COpticFrame grid;
  ASSERT_TRUE(grid.Create(nullptr, "OpticFrame", WS_CHILD, CRect(0, 0, 100, 100), &f.frame, 9000));
  // The grid gets the middle study before the tabs are refreshed, so a selection that merely fell
  // on the first or last tab would be noticed.
  grid.SetStoreStudy(studies.manager.GetStudyAt(1));
  f.bar.SetStoreManager(&studies.manager);
  f.bar.SetViewFrameSource([&grid] { return std::vector<COpticFrame*>{&grid}; });
  f.bar.Layout();
  f.bar.RefreshStudyTabs();

  CViewerToolBoxWnd* box = f.bar.FindBoxById(5);
  ASSERT_EQ(box->GetShownList().size(), 3u);
  // The shown studies are kept as keys between bars; with a single one shown this is "|key|".
  EXPECT_EQ(box->GetShownStudies(), "|" + CViewerToolBoxBar::StudyKey(studies.manager.GetStudyAt(1)) + "|");
  for (int i = 0; i < 3; ++i) {
    CVqButtonInfo* b = box->GetButtonAt(i);
    EXPECT_EQ(b->Selected, i == 1 ? 1 : 0) << i;
    EXPECT_EQ(b->FunID, 14);
  }
  CString name = studies.manager.GetStudyAt(0)->GetDisplayName();
  ASSERT_FALSE(name.IsEmpty());
  EXPECT_EQ(box->GetButtonAt(0)->Title, name);
  EXPECT_EQ(box->GetButtonAt(0)->ToolTip, studies.manager.GetStudyAt(0)->GetDisplayTip());
  // The tab's position comes first in the parameter of command 14. The right double click below
  // puts it second, with command 15: "15|-1,2" for the third tab.
  EXPECT_EQ(box->GetButtonAt(2)->FunParam, "2,-1");
  ASSERT_NE(box->GetCompareButton(), nullptr);
  EXPECT_EQ(box->GetCompareButton()->Title, "对比模式");
  EXPECT_FALSE(box->GetCompareButton()->m_pButton->IsWindowVisible());
  // The arrows take the left square of the box; the tabs start after it.
  EXPECT_EQ(box->GetUpperArrow(), CRect(0, 0, 14, 14));
  CRect first;
  box->GetButtonAt(0)->m_pButton->GetWindowRect(&first);
  box->ScreenToClient(&first);
  EXPECT_EQ(first.left, 14);

  // Clicks: show the study; a right double click closes it.
  Commands().clear();
  ui::test::Click(box->GetButtonAt(0)->m_pButton->m_hWnd, CPoint(20, 10));
  ui::test::DoubleClick(box->GetButtonAt(2)->m_pButton->m_hWnd, CPoint(20, 10), ui::test::kRight);
  // A double click may send commands of its own on the way, so only the first and the last command
  // are pinned.
  ASSERT_GE(Commands().size(), 2u);
  EXPECT_EQ(Commands().front(), "14|0,-1");
  EXPECT_EQ(Commands().back(), "15|-1,2");

  // Download progress of the first study: 1 of 3, then all of them.
  ui::UpdateWindowTree(f.frame.m_hWnd);
  ASSERT_TRUE(ui::WriteWindowPng(box->m_hWnd, "toolbox-studytabs.png"));
  CStoreStudy* study = studies.manager.GetStudyAt(0);
  // Adding 0 reads the counter, and adding the difference sets it: from 3 the step is 1 - 3 = -2,
  // which leaves 1.
  study->AddFileCountDown(1 - study->AddFileCountDown(0));
  box->SetProgressTimer(1);
  // Called directly rather than waiting for the timer, so the result does not depend on timing.
  box->UpdateDownloadProgress();
  EXPECT_EQ(box->GetButtonAt(0)->Title, name + " 1/3");
  // Only the end of the tip is compared, because the progress text follows whatever tip the study
  // has.
  EXPECT_EQ(TipOf(box->GetButtonAt(0)).Right(CString("下载进度:1/3").GetLength()), "下载进度:1/3");
  EXPECT_TRUE(box->IsProgressTimerOn());
  // All three studies are brought to 3 of 3, the default slice count, before the timer is expected
  // to have stopped itself.
  for (int i = 0; i < 3; ++i) {
    CStoreStudy* s = studies.manager.GetStudyAt(i);
    s->AddFileCountDown(3 - s->AddFileCountDown(0));
  }
  box->UpdateDownloadProgress();
  EXPECT_EQ(box->GetButtonAt(0)->Title, name);
  EXPECT_EQ(TipOf(box->GetButtonAt(0)).Right(CString("【下载完成】").GetLength()), "【下载完成】");
  EXPECT_FALSE(box->IsProgressTimerOn());

  // The upper arrow scrolls the first tab out.
  ui::test::Click(box->m_hWnd, CPoint(5, 5));
  EXPECT_EQ(box->GetFirstShown(), 1);
  EXPECT_FALSE(box->GetButtonAt(0)->m_pButton->IsWindowVisible());
  // The upper arrow covers y 0 to 14, so y 20 lies below it and scrolls back instead.
  ui::test::Click(box->m_hWnd, CPoint(5, 20));
  EXPECT_EQ(box->GetFirstShown(), 0);

  // The grid is declared after the fixture and so is destroyed first, while the bar's callback
  // refers to it. The bar is therefore cleared while the grid still exists, and the grid lets go
  // of its study before its window goes.
  f.bar.Clear(0);
  grid.SetStoreStudy(nullptr);
  grid.DestroyWindow();
}

TEST(StudyTabBox, PreviewBarFormatAndViewMode) {
  Studies studies({"赵六"});
  BarFixture f("<TB ID='8' Type='0' Preview='3' Width='600' Height='100' PosX='0' PosY='0' Cols='0' Rows='1'/>"
               "<TB ID='9' Type='0' Preview='3' Width='100' Height='300' PosX='0' PosY='PY+PH' Cols='1' Rows='0'/>");
  f.bar.SetStoreManager(&studies.manager);
  f.bar.Layout();
  CViewerToolBoxWnd* wide = f.bar.FindBoxById(8);
  ASSERT_NE(wide->GetPreviewFrame(), nullptr);
  wide->LayoutPreview();
  // The format is columns, then rows. A bar of 600 by 100 with one row holds six views, and the
  // one of 100 by 300 with one column holds three, hence "1,3" below.
  EXPECT_EQ(wide->GetPreviewFrame()->GetDisplayFormat(), "STANDARD\\6,1");
  EXPECT_EQ(wide->GetPreviewFrame()->GetScrollDisplayPos(), 4);
  EXPECT_EQ(wide->GetPreviewFrame()->GetUseMode(), VqUseModePreview);
  CViewerToolBoxWnd* tall = f.bar.FindBoxById(9);
  tall->LayoutPreview();
  EXPECT_EQ(tall->GetPreviewFrame()->GetDisplayFormat(), "STANDARD\\1,3");
  EXPECT_EQ(tall->GetPreviewFrame()->GetScrollDisplayPos(), 2);

  CStoreStudy* study = studies.manager.GetStudyAt(0);
  f.bar.SetPreviewStudy(study, 0);
  EXPECT_EQ(f.bar.GetPreviewStudy(), study);
  EXPECT_EQ(wide->GetPreviewFrame()->GetViewMode(), VqViewModeSeries);  // CT
  // Removing the study must make the bar forget it; CloseStudy then runs with no preview study
  // set.
  f.bar.OnRemoveStudy(study);
  EXPECT_EQ(f.bar.GetPreviewStudy(), nullptr);
  f.bar.CloseStudy();
}
