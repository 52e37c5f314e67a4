// The template editor's dialogs on the test's own X server, used through XTest as a person does:
// the paper calculator typed into, and the test dialog over the sample template with an export
// whose message box is answered by a key. The screenshots (atelier-*.png in the working folder)
// are for a person to look at. On the editor itself, a range of table cells is selected with
// the mouse and coloured through the property list.
#include <AtelierDialogs.h>
#include <AtelierDlg.h>
#include <TemplateTestDlg.h>

#include <base/AppProfile.h>
#include <grid/MyGridCtrl.h>
#include <testing/ReportItems.h>

#include <testing/X11TestSupport.h>

#include <report/ReportItemKinds.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <testing/PdfText.h>
#include <testing/TempFolder.h>

namespace {

using namespace x11test;

const std::string kSampleTemplate = std::string(SUITE_SAMPLES_DIR) + "/report-template/ct_chest.xml";

POINT CentreOf(CWnd* w) {
  CRect r;
  w->GetWindowRect(&r);
  return POINT{r.CenterPoint().x, r.CenterPoint().y};
}

class AtelierOnX11 : public X11Test {
 protected:
  void SetUp() override {
    X11Test::SetUp();
    if (HasFatalFailure()) return;
    InstallReportItemKinds();
    ui::test::ResetModal();
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "Atelier", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                               CRect(20, 20, 1260, 1000), nullptr, 0));
    ASSERT_TRUE(PumpUntil([&] { return ShownOnDisplay(owner.m_hWnd); }));
  }
  void TearDown() override {
    if (owner.m_hWnd) owner.DestroyWindow();
    PumpFor(50);
  }
  CWnd owner;
};

TEST_F(AtelierOnX11, ThePaperCalculatorFollowsWhatIsTyped) {
  CPageSizeDlg dlg(&owner);
  CString width, height;
  Person person;
  person.Then([&] { return dlg.m_hWnd && ShownOnDisplay(dlg.m_hWnd) && ShowsItsPicture(dlg.m_hWnd); })
      .Do([&] { ClickAt(CentreOf(dlg.GetDlgItem(IDC_PAGESIZE_PHYS_WIDTH))); })
      .Wait(100)
      // A pause after each field: keys that follow a Tab at once can still reach the field left.
      .Do([&] { TypeKeys("210"); })
      .Wait(150)
      .Do([&] { Key(XK_Tab); })
      .Wait(150)
      .Do([&] { TypeKeys("297"); })
      .Wait(150)
      .Do([&] { Key(XK_Tab); })  // into the display width, its text selected
      .Then([&] { return TextOf(*dlg.GetDlgItem(IDC_PAGESIZE_DISP_HEIGHT)) == "1112"; })
      .Do([&] { TypeKeys("383"); })
      .Wait(150)
      .Do([&] { Key(XK_Tab); })
      .Then([&] { return TextOf(*dlg.GetDlgItem(IDC_PAGESIZE_DISP_HEIGHT)) == "556"; })
      .Do([&] { ShowsItsPicture(dlg.m_hWnd, "atelier-page-size.png"); })
      .Do([&] {
        width = TextOf(*dlg.GetDlgItem(IDC_PAGESIZE_DISP_WIDTH));
        height = TextOf(*dlg.GetDlgItem(IDC_PAGESIZE_DISP_HEIGHT));
        ClickAt(CentreOf(dlg.GetDlgItem(IDCANCEL)));
      });
  EXPECT_EQ(IDCANCEL, dlg.DoModal());
  EXPECT_TRUE(person.Finished());
  EXPECT_STREQ("383", width);
  EXPECT_STREQ("556", height);
}

TEST_F(AtelierOnX11, TheTestDialogShowsTheTemplateAndTellsWhereItsPdfWent) {
  suitetest::TempFolder temp("atelier-x11");
  const char* old = getenv("TMPDIR");
  const std::string oldTmp = old ? old : "";
  setenv("TMPDIR", temp.path().c_str(), 1);

  CTemplateTestDlg dlg(&owner);
  ASSERT_TRUE(dlg.Create(IDD_TEMPLATE_TEST, &owner));
  ASSERT_EQ(1, dlg.m_wndPreview.LoadReport(kSampleTemplate.c_str(), 1));
  dlg.SetWindowPos(nullptr, 40, 40, 1180, 900, SWP_NOZORDER);
  dlg.ShowWindow(SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] { return ShownOnDisplay(dlg.m_hWnd); }));
  EXPECT_TRUE(ShowsItsPicture(dlg.m_hWnd, "atelier-test-dialog.png"));

  HWND box = nullptr;
  Person person;
  person.Then([&] { return (box = ShownWindowOfClass("SuiteMessageBox")) != nullptr; })
      .Then([&] { return ShowsItsPicture(box, "atelier-test-dialog-saved.png"); })
      .Do([] { Key(XK_Return); });
  ClickAt(CentreOf(dlg.GetDlgItem(IDC_TEST_TRUEPDF)));
  EXPECT_TRUE(PumpUntil([&] { return person.Finished(); }, 15000));
  EXPECT_TRUE(PumpUntil([&] { return ShownWindowOfClass("SuiteMessageBox") == nullptr; }));
  const std::string pdf = temp / "TestTrue.pdf";
  ASSERT_TRUE(std::filesystem::exists(pdf));
  EXPECT_EQ(2, suitetest::PdfPages(pdf));
  dlg.DestroyWindow();
  if (old)
    setenv("TMPDIR", oldTmp.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

// What the display shows at a point of a window's client area.
COLORREF ShownAt(HWND hwnd, POINT client) {
  const POINT screen = ScreenPoint(hwnd, client.x, client.y);
  XImage* img = XGetImage(Peer(), DefaultRootWindow(Peer()), screen.x, screen.y, 1, 1, AllPlanes, ZPixmap);
  if (!img) return CLR_INVALID;
  const COLORREF c = PixelOf(img, 0, 0);
  XDestroyImage(img);
  return c;
}

TEST_F(AtelierOnX11, ACellRangeSelectedWithTheMouseIsColouredThroughTheList) {
  suitetest::TempFolder temp("atelier-x11-table");
  const char* oldWindows = getenv("SUITE_WINDOWS_DIR");
  const std::string keptWindows = oldWindows ? oldWindows : "";
  setenv("SUITE_WINDOWS_DIR", temp.path().c_str(), 1);
  {
    base::AppProfile profile(CString(), "atelier");
    base::SetCurrentAppProfile(&profile);
    CAtelierDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_ATELIER_DIALOG, nullptr));
    dlg.SetWindowPos(nullptr, 40, 40, 1100, 800, SWP_NOZORDER);
    dlg.ShowWindow(SW_SHOW);
    CReportItem* table = suitetest::NewReportItem("exam.table", itTable, CRect(40, 40, 440, 200));
    ASSERT_TRUE(dlg.m_wndReport.AddItem(table, 1).IsEmpty());
    auto* grid = dynamic_cast<CMyGridCtrl*>(table->m_pWnd);
    ASSERT_NE(nullptr, grid);
    grid->SetRowCount(4);
    grid->SetColumnCount(4);
    ASSERT_TRUE(PumpUntil([&] { return ShownOnDisplay(dlg.m_hWnd) && ShowsItsPicture(dlg.m_hWnd); }));
    const auto centre = [&](int r, int c) {
      CRect rc;
      grid->GetCellRect(r, c, &rc);
      return rc.CenterPoint();
    };
    const auto inside = [&](int r, int c) {  // clear of the text a cell draws
      CRect rc;
      grid->GetCellRect(r, c, &rc);
      return POINT{rc.right - 3, rc.bottom - 3};
    };

    // With a kind chosen ("表格") the focused item takes a sizing frame and a drag inside it
    // selects cells instead of moving the item. A click on cell (0,0) gives the table the focus;
    // a drag from cell (1,1) to (2,3) selects the range.
    ClickAt(CentreOf(dlg.GetDlgItem(IDC_TYPE_TABLE)));
    ASSERT_TRUE(PumpUntil([&] { return dlg.m_nCurType == 10; }));
    ClickAt(ScreenPoint(grid->m_hWnd, centre(0, 0).x, centre(0, 0).y));
    ASSERT_TRUE(PumpUntil([&] { return dlg.m_nCurItemId == (int)table->m_nCtrlID; }));
    PumpFor(200);
    const POINT from = ScreenPoint(grid->m_hWnd, centre(1, 1).x, centre(1, 1).y);
    const POINT to = ScreenPoint(grid->m_hWnd, centre(2, 3).x, centre(2, 3).y);
    MoveTo(from);
    XTestFakeButtonEvent(Peer(), 1, True, CurrentTime);
    XFlush(Peer());
    PumpFor(100);
    MoveTo(POINT{(from.x + to.x) / 2, (from.y + to.y) / 2});
    PumpFor(100);
    MoveTo(to);
    PumpFor(100);
    XTestFakeButtonEvent(Peer(), 1, False, CurrentTime);
    XFlush(Peer());
    ASSERT_TRUE(PumpUntil([&] {
      const CCellRange range = grid->GetSelectedCellRange();
      return range.GetMinRow() == 1 && range.GetMinCol() == 1 && range.GetMaxRow() == 2 &&
             range.GetMaxCol() == 3;
    })) << grid->GetSelectedCellRange().GetMaxRow()
        << "," << grid->GetSelectedCellRange().GetMaxCol();
    EXPECT_EQ(CRect(40, 40, 440, 200), table->m_rcPos);  // the drag selected, it did not move the table
    // The canvas announced the table: its sheet shows the focus cell.
    ASSERT_TRUE(PumpUntil([&] { return dlg.m_wndPropList.GetPropertyCount() == 4; }));
    CBCGPProp* cells = dlg.m_wndPropList.GetProperty(3);
    ASSERT_STREQ("单元格属性", cells->GetName());
    CBCGPProp *bgColor = nullptr, *readOnly = nullptr;
    for (int i = 0; i < cells->GetSubItemsCount(); ++i) {
      if (CString(cells->GetSubItem(i)->GetName()) == "BgColor") bgColor = cells->GetSubItem(i);
      if (CString(cells->GetSubItem(i)->GetName()) == "ReadOnly") readOnly = cells->GetSubItem(i);
    }
    ASSERT_TRUE(bgColor && readOnly);
    ASSERT_TRUE(ShowsItsPicture(dlg.m_hWnd, "atelier-table-range-selected.png"));
    const COLORREF outsideBefore = ShownAt(grid->m_hWnd, inside(0, 0));

    // The values the list commits (as its rows do) reach the six cells on screen: read-only
    // first, as cells a person may type into are shown light grey whatever their colour.
    readOnly->SetValue(COleVariant((short)VARIANT_TRUE, VT_BOOL));
    dlg.SendMessage(WM_ATELIER_PROPCHANGED, (WPARAM)readOnly, (LPARAM)readOnly);
    bgColor->SetValue(COleVariant((long)RGB(250, 180, 40)));
    dlg.SendMessage(WM_ATELIER_PROPCHANGED, (WPARAM)bgColor, (LPARAM)bgColor);
    // A click on cell (3,0) ends the selection, so that the cells show their own colour.
    PumpFor(100);
    ClickAt(ScreenPoint(grid->m_hWnd, centre(3, 0).x, centre(3, 0).y));
    EXPECT_TRUE(PumpUntil([&] {
      return ShownAt(grid->m_hWnd, inside(1, 1)) == RGB(250, 180, 40) &&
             ShownAt(grid->m_hWnd, inside(2, 3)) == RGB(250, 180, 40);
    })) << std::hex
        << ShownAt(grid->m_hWnd, inside(1, 1)) << " " << ShownAt(grid->m_hWnd, inside(2, 3));
    ASSERT_TRUE(ShowsItsPicture(dlg.m_hWnd, "atelier-table-range-coloured.png"));
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) {
        if (r == 3 && c == 0) continue;  // the focus cell now
        const bool coloured = r >= 1 && r <= 2 && c >= 1;
        EXPECT_EQ(coloured, grid->GetCell(r, c)->GetBackClr() == RGB(250, 180, 40)) << r << "," << c;
        EXPECT_EQ(coloured ? RGB(250, 180, 40) : outsideBefore, ShownAt(grid->m_hWnd, inside(r, c)))
            << r << "," << c;
      }
    dlg.DestroyWindow();
    base::SetCurrentAppProfile(nullptr);
  }
  if (oldWindows)
    setenv("SUITE_WINDOWS_DIR", keptWindows.c_str(), 1);
  else
    unsetenv("SUITE_WINDOWS_DIR");
}

}  // namespace
