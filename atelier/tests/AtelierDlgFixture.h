// The template editor's main dialog in the test process, headless: a fresh temporary folder and
// Windows folder (the dialog's profile, atelier.ini, as the program's application object keeps
// it), the dialog made modeless, items placed on its canvas in code, clicks as a person makes
// them, and atelier-host run as a second process while this thread serves the dialog.
#pragma once

#include <AtelierDlg.h>

#include <base/AppProfile.h>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <testing/TempFolder.h>

// Rectangles in failure messages.
inline void PrintTo(const CRect& r, std::ostream* os) {
  *os << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}

namespace ateliertest {

// The marks of the selection model.
const COLORREF kClicked = 0xF0C8C8;
const COLORREF kSelected = 0xC8F0C8;

// How many times `needle` occurs in `text`.
int Occurrences(const std::string& text, const std::string& needle);

// What a page-information dialog showed.
struct PageInfoShown {
  std::string description, firstLabel, secondLabel, first, second;
};
// The next page-information dialog: what it shows goes to *shown (when given); the two numbers
// are typed and OK pressed, or with cancel the dialog is cancelled.
void AnswerPageInfo(const char* first, const char* second, PageInfoShown* shown = nullptr,
                    bool cancel = false);

class AtelierDlgTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The profile, then the dialog, shown; the stored entries of the profile come first.
  void Open();
  // An item placed on the dialog's canvas (with its window).
  CReportItem* Add(const char* name, ItemType type, CRect rc, int page = 1, const CString& text = CString());
  CReportItem* Item(const char* name);
  // A click on the item's window as a person makes it; with control the Control key is held.
  void ClickItem(CReportItem* item, bool control = false);
  // The colour the item's window shows a few pixels inside its top-left corner.
  COLORREF ShownColour(CReportItem* item);
  // The names of the selected items in selection order (ids of removed items come out as "?").
  std::vector<std::string> Selection();
  // The page group's row of that name, NULL when the list has none.
  CBCGPProp* PageRow(const char* name);
  // A value committed in a row as the list commits it: the value, then message 0x1004.
  void Commit(CBCGPProp* row, const COleVariant& value);
  // Runs atelier-host with the arguments to its end (at most ms), serving the dialog meanwhile;
  // what it printed.
  std::string RunHost(const std::vector<std::string>& args, int ms = 30000);
  // The canvas's template as the element form text.
  std::string SavedText();

  suitetest::TempFolder temp{"atelier-dlg"};
  std::unique_ptr<base::AppProfile> profile;
  std::unique_ptr<CAtelierDlg> dlg;
  CDesignReportCtrl* canvas = nullptr;

 private:
  std::string m_oldTmp, m_oldWindows;
  bool m_hadTmp = false, m_hadWindows = false;
};

}  // namespace ateliertest
