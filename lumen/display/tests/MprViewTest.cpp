// A reconstruction of generated CT files shown as the hosts show it: the stack and its two
// perpendicular series side by side in one grid, written to mpr-layout.png.
#include <gtest/gtest.h>

#include "DisplayTestSupport.h"

#include <radix/CDicomImage.h>
#include <ui/Ui.h>

#include <cmath>

using namespace displaytest;

TEST(MprView, TheThreePlanesShowSideBySide) {
  StudyFixture data({{1, 12, "CT", 128}}, "lumen-mpr");
  ASSERT_NE(nullptr, data.study);
  CStoreSeries* source = data.study->GetSeriesAt(0);
  ASSERT_EQ(12, source->GetImageCount());
  CStoreStudy* mpr = CStoreManager::BuildStudyMPR(source);
  ASSERT_NE(nullptr, mpr);
  // Slices 2.5 mm apart with 0.488 mm pixels: 11 gaps of 2.5 mm sampled every 0.488 mm.
  const int stackCount = mpr->GetSeriesAt(0)->GetImageCount();
  EXPECT_EQ(int(std::ceil(27.5 / 0.488f)), stackCount);
  data.manager.AddStudy(mpr, "MPR");

  GridWindow window(768, 300, "STANDARD\\3,1");
  window.grid.SetStoreStudy(mpr);
  COptic* views[3];
  for (int i = 0; i < 3; ++i) {
    views[i] = window.grid.GetShowViewerByIndex(i);
    ASSERT_NE(nullptr, views[i]);
    ASSERT_EQ(mpr->GetSeriesAt(i), views[i]->GetStoreSeries()) << i;
  }
  // The middle of each series.
  for (COptic* view : views) view->SetShowImageIndex(view->GetStoreSeries()->GetImageCount() / 2);
  window.Paint();
  ui::WriteWindowPng(window.m_hWnd, "mpr-layout.png");
  for (int i = 0; i < 3; ++i) {
    CDicomImage* shown = views[i]->GetDicomImage(0);
    ASSERT_NE(nullptr, shown) << i;
    EXPECT_GT(MeanGrey(*views[i], CRect(40, 100, 216, 200)), 5.0) << i;
  }
  // The perpendicular planes are as tall as the stack is deep.
  EXPECT_EQ(stackCount, views[1]->GetDicomImage(0)->GetRows());
  EXPECT_EQ(stackCount, views[2]->GetDicomImage(0)->GetRows());
  EXPECT_EQ(128, views[2]->GetDicomImage(0)->GetColumns());
  window.grid.RemoveAllOptic();
}
