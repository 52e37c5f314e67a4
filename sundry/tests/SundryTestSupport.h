// What the selector's headless tests share: an application object whose folder is a fresh one
// (the data files live there), a driven clock, clean input and modal scripts, and the clicks a
// person makes on the dialogs' lists and buttons.
#pragma once

#include "SundryApp.h"

#include <base/Clock.h>
#include <controls/CDialog.h>
#include <controls/CListCtrl.h>
#include <controls/ControlsTest.h>
#include <testing/Files.h>
#include <testing/TempFolder.h>
#include <ui/Ui.h>
#include <ui/UiTest.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sundrytest {

// A catalogue file's text around its items, in the code page the test's texts are in.
inline std::string Catalogue(const std::string& items, const std::string& root = "Sundry") {
  return "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<" + root + ">" + items + "</" + root + ">";
}

class SundryTest : public ::testing::Test {
 protected:
  suitetest::TempFolder folder{"sundry-test"};
  CSundryApp app;

  void SetUp() override {
    base::TestClock::Install(100000);
    ui::test::ResetModal();
    ui::test::ResetControls();
    ui::test::ResetInput();
    app.m_strAppDir = folder.path().c_str();
  }
  void TearDown() override {
    ui::test::PumpMessages();
    base::TestClock::Uninstall();
  }
  std::string Path(const std::string& name) const { return folder / name; }
  void WriteList(const std::string& items) { folder.Write("VqFunList.xml", Catalogue(items)); }
  void WriteDict(const std::string& items) { folder.Write("VqFunDict.xml", Catalogue(items)); }
};

// A click on a row of a list (with Ctrl held to add it to a selection); clicks are a second apart
// so that two never make a double click.
inline void ClickRow(CListCtrl& list, int row, bool withControl = false) {
  CRect rc;
  ASSERT_TRUE(list.GetItemRect(row, &rc, 0)) << "row " << row;
  base::TestClock::Advance(1000);
  if (withControl) ui::test::KeyDown(VK_CONTROL);
  ui::test::Click(list.m_hWnd, CPoint(rc.left + 10, rc.top + rc.Height() / 2));
  if (withControl) ui::test::KeyUp(VK_CONTROL);
}

// A click on a button of a dialog, as a person makes it.
inline void ClickButton(CDialog& dlg, int id) {
  HWND button = ::GetDlgItem(dlg.m_hWnd, id);
  ASSERT_NE(button, nullptr) << "button " << id;
  CRect rc;
  ::GetClientRect(button, &rc);
  base::TestClock::Advance(1000);
  ui::test::Click(button, rc.CenterPoint());
}

// The texts of one column of a list, top to bottom.
inline std::vector<std::string> Column(CListCtrl& list, int column) {
  std::vector<std::string> out;
  for (int row = 0; row < list.GetItemCount(); ++row)
    out.push_back(list.GetItemText(row, column).GetString());
  return out;
}

inline std::string TextOf(const CWnd& w) {
  CString s;
  w.GetWindowText(s);
  return s.GetString();
}

}  // namespace sundrytest
