// A host window with a report canvas in it, on the driven clock, for the canvas tests.
#pragma once

#include <base/Clock.h>
#include <gtest/gtest.h>
#include <report/ReportCtrl.h>
#include <ui/Ui.h>
#include <ui/UiTest.h>

#include <functional>
#include <memory>
#include <vector>

#include <testing/ReportItems.h>

namespace canvastest {

// Opens the canvas's protected state to the tests.
class TestCanvas : public CReportCtrl {
 public:
  using CReportCtrl::CalcTotalRect;
  using CReportCtrl::CreateItems;
  using CReportCtrl::DrawBackGround;
  using CReportCtrl::m_arrDefaultFonts;
  using CReportCtrl::m_arrGroupItems;
  using CReportCtrl::m_arrItems;
  using CReportCtrl::m_arrRollBack;
  using CReportCtrl::m_arrTypeItems;
  using CReportCtrl::m_bBusy;
  using CReportCtrl::m_bItemsCreated;
  using CReportCtrl::m_bLayoutBusy;
  using CReportCtrl::m_bReady;
  using CReportCtrl::m_bXMSLoaded;
  using CReportCtrl::m_crPaper;
  using CReportCtrl::m_nCurType;
  using CReportCtrl::m_nDefaultPageCount;
  using CReportCtrl::m_nFocusID;
  using CReportCtrl::m_nGroupBorder;
  using CReportCtrl::m_nLastFocusID;
  using CReportCtrl::m_nMaxPageCount;
  using CReportCtrl::m_nOffsetX;
  using CReportCtrl::m_nOffsetY;
  using CReportCtrl::m_nPageCount;
  using CReportCtrl::m_nScrollTarget;
  using CReportCtrl::m_nScrollX;
  using CReportCtrl::m_nScrollY;
  using CReportCtrl::m_ptDown;
  using CReportCtrl::m_rcGroup;
  using CReportCtrl::m_rcMargin;
  using CReportCtrl::m_rcPaper;
  using CReportCtrl::m_rcTotal;
  using CReportCtrl::m_strHeaderFiles;
  using CReportCtrl::m_strPaperSize;
  using CReportCtrl::m_strReportName;
  using CReportCtrl::m_strVersion;
  using CReportCtrl::m_strXMLPath;
  using CReportCtrl::m_Tracker;
  using CReportCtrl::OrderItems;
  using CReportCtrl::ParseHeaderFiles;
  using CReportCtrl::RefreshItems;
  using CReportCtrl::RepositionCtrl;
  using CReportCtrl::SetScrollBar;
  using CReportCtrl::ShowEditScroll;
  using CReportCtrl::ShowPageInfo;
  // Both call the protected handlers directly. The null scroll bar stands for the canvas's own
  // bars; a companion bar of an edit box would come with its pointer.
  void Scroll(UINT code, UINT pos = 0) { OnVScroll(code, pos, nullptr); }
  void ScrollH(UINT code, UINT pos = 0) { OnHScroll(code, pos, nullptr); }
};

// A host that records what the canvas tells it.
class HostWnd : public CWnd {
 public:
  // The fields are copied out of the MSG as it arrives, because the record belongs to the sender
  // and may be gone when a test reads the note.
  struct Note {
    UINT msg;
    WPARAM wParam;
    UINT recordMsg;  // for 9000: the message of the record, else 0
    WPARAM recordWParam;
  };
  std::vector<Note> notes;
  std::function<LRESULT(const MSG&)> veto;  // answer to the pre-translated 9000 messages
  std::function<void(const Note&)> onNote;  // runs as each note arrives

  // A recordMsg of 0 matches whatever the record holds, so Of(RM_ITEMRECORD) gives the records of
  // all kinds. The result is a copy in order of arrival and stays valid after notes.clear().
  std::vector<Note> Of(UINT msg, UINT recordMsg = 0) const {
    std::vector<Note> out;
    for (const Note& n : notes)
      if (n.msg == msg && (!recordMsg || n.recordMsg == recordMsg)) out.push_back(n);
    return out;
  }

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == RM_ITEMRECORD || msg == RM_HOSTFOCUS) {
      // Only RM_ITEMRECORD carries a MSG pointer in lParam; for RM_HOSTFOCUS it must not be read
      // as one, so both record fields stay 0.
      const MSG* record = msg == RM_ITEMRECORD ? reinterpret_cast<const MSG*>(lParam) : nullptr;
      notes.push_back(Note{msg, wParam, record ? record->message : 0u, record ? record->wParam : 0u});
      if (onNote) onNote(notes.back());
      // Asked after the note is stored, so a message that a test swallows still shows up in notes.
      if (record && veto) return veto(*record);
      return 0;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

class CanvasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock goes in before a window is made and stays until TearDown has pumped the last
    // messages.
    base::TestClock::Install(100000);
    ui::test::ResetModal();
    ui::test::ResetInput();
    SetFocus(nullptr);
  }
  void TearDown() override {
    // The canvas is a child window of the host, so it goes first, and its window is destroyed
    // while the C++ object still exists. The checks cover a test that did not get through Open.
    if (canvas) canvas->DestroyWindow();
    canvas.reset();
    if (host.m_hWnd) host.DestroyWindow();
    ui::test::PumpMessages();
    base::TestClock::Uninstall();
  }

  // A host whose client area is width x height and a canvas filling it.
  void Open(int width = 1000, int height = 700, BOOL design = FALSE) {
    // A failed ASSERT leaves only Open and not the calling test, which goes on regardless.
    ASSERT_TRUE(
        host.CreateEx(0, nullptr, "Host", WS_POPUP | WS_VISIBLE, CRect(0, 0, width, height), nullptr, 0));
    canvas = std::make_unique<TestCanvas>();
    canvas->SetDesign(design);
    ASSERT_TRUE(
        canvas->Create(nullptr, "ReportCtrl", WS_CHILD | WS_VISIBLE, CRect(0, 0, width, height), &host, 100));
  }

  static CReportItem* Item(const char* name, ItemType type, CRect rc, int page = 1) {
    return suitetest::NewReportItem(name, type, rc, page);
  }
  // Adds with window creation and returns the record.
  CReportItem* Add(const char* name, ItemType type, CRect rc = CRect(100, 50, 300, 80), int page = 1) {
    CReportItem* item = Item(name, type, rc, page);
    // AddItem answers with an error text, empty on success. ASSERT cannot be used here, because it
    // needs a function that returns void.
    EXPECT_EQ(CString(), canvas->AddItem(item, 1));
    return item;
  }

  // Declared before canvas, so the parent is destroyed after its child.
  HostWnd host;
  std::unique_ptr<TestCanvas> canvas;
};

}  // namespace canvastest
