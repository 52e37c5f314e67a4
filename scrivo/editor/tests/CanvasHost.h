// A report canvas filling a top-level host window, on the driven clock, for the tests that fill,
// collect and load styles.
#pragma once

#include <base/Clock.h>
#include <report/ReportCtrl.h>
#include <ui/Ui.h>
#include <ui/UiTest.h>

#include <gtest/gtest.h>

#include <memory>

namespace editortest {

class CanvasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base::TestClock::Install(100000);
    ui::test::ResetModal();
    ASSERT_TRUE(host.CreateEx(0, nullptr, "Host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 900, 1200), nullptr, 0));
    canvas = std::make_unique<CReportCtrl>();
    ASSERT_TRUE(
        canvas->Create(nullptr, "ReportCtrl", WS_CHILD | WS_VISIBLE, CRect(0, 0, 900, 1200), &host, 100));
  }
  void TearDown() override {
    canvas->DestroyWindow();
    canvas.reset();
    host.DestroyWindow();
    ui::test::PumpMessages();
    base::TestClock::Uninstall();
  }

  CWnd host;
  std::unique_ptr<CReportCtrl> canvas;
};

}  // namespace editortest
