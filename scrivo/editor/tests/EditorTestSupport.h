// What the report dialog's tests share: the program's settings back at their defaults, the
// report library's item windows in place, and a top-level window to hold the pages.
#pragma once

#include <editor/DlgReport.h>
#include <editor/ReportProgram.h>

#include <report/ReportItemKinds.h>

#include <gtest/gtest.h>
#include <ui/UiTest.h>
#include <controls/ControlsTest.h>

namespace editortest {

inline CRect ChildRect(CWnd& child) {
  CRect rc;
  child.GetWindowRect(&rc);
  if (CWnd* parent = child.GetParent()) parent->ScreenToClient(&rc);
  return rc;
}

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool installed = false;
    if (!installed) InstallReportItemKinds();
    installed = true;
    GetReportProgram() = CReportProgram();
    ui::test::ResetInput();
    ui::test::ResetControls();
    ASSERT_TRUE(
        m_host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, 0, 0, 1000, 700, nullptr, nullptr));
  }
  void TearDown() override {
    if (m_host.m_hWnd) m_host.DestroyWindow();
    GetReportProgram() = CReportProgram();
  }
  // A report page of the host window's client size.
  void MakePage(CDlgReport& page, int cx = 1000, int cy = 700) {
    ASSERT_TRUE(page.Create(&m_host));
    page.MoveWindow(0, 0, cx, cy);
  }
  CWnd m_host;
};

}  // namespace editortest
