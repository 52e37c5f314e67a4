// The viewer control as the report dialog hosts it: created by the viewer's class id through the
// COM layer (a stand-in control of the tests registered under that id), called by its dispatch
// ids, and its tool-box event reaching the dialog's event sink.
#include "EditorTestSupport.h"

#include <com/Bstr.h>
#include <report/ReportCtrl.h>
#include <com/Server.h>

#include <base/Library.h>
#include <testing/TempFolder.h>

#include <cstdlib>
#include <string>
#include <vector>

using editortest::ChildRect;

namespace {

HRESULT CallViewerExport(const char* name) {
  HMODULE m = LoadLibrary(TEST_VIEWER_LIBRARY);
  auto fn = m ? (DllRegisterServerFn)GetProcAddress(m, name) : nullptr;
  const HRESULT hr = fn ? fn() : E_FAIL;
  if (m) FreeLibrary(m);
  return hr;
}

class PagingPage : public CDlgReport {
 public:
  void ShowPrintImagePage(const CString& strParam) override { pages.push_back(strParam); }
  std::vector<CString> pages;
};

class ViewerControlTest : public editortest::EditorTest {
 protected:
  void SetUp() override {
    setenv("SUITE_REGISTRY_FILE", (m_folder / "registry.reg").c_str(), 1);
    EditorTest::SetUp();
    GetReportProgram().arrReportModes.resize(1);
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_EQ(CallViewerExport("DllRegisterServer"), S_OK);
    AfxEnableControlContainer();
  }
  void TearDown() override {
    EditorTest::TearDown();
    CoUninitialize();
    unsetenv("SUITE_REGISTRY_FILE");
  }
  static CString Calls(CPrism& viewer) {
    CString calls;
    viewer.InvokeHelper(20, DISPATCH_METHOD, VT_BSTR, &calls, (const BYTE*)VTS_NONE);
    return calls;
  }
  static void Fire(CPrism& viewer, long id, const char* text) {
    viewer.InvokeHelper(21, DISPATCH_METHOD, VT_EMPTY, nullptr, (const BYTE*)(VTS_I4 VTS_BSTR), id, text);
  }
  suitetest::TempFolder m_folder{"editor-viewer"};
};

TEST_F(ViewerControlTest, ViewerIsMadeByItsClassIdAndCalledByDispatchId) {
  PagingPage page;
  MakePage(page);
  CPrism& viewer = page.GetViewer();
  ASSERT_TRUE(viewer.Create(nullptr, "Optic", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 400), &page,
                            IDC_REPORT_VIEWER));
  EXPECT_EQ(viewer.GetDlgCtrlID(), (int)IDC_REPORT_VIEWER);
  EXPECT_EQ(viewer.Open("<exam><Study Type=\"4\" DisplayName=\"张三\" LocalDir=\"/tmp\"/></exam>"), 1);
  EXPECT_EQ(viewer.Close(-1), 0);
  viewer.DoFuns("1,STANDARD\\2,1;3,0");
  EXPECT_EQ(viewer.DoFuns("fail"), 0);  // a refused call reaches no caller as an exception
  EXPECT_STREQ(Calls(viewer),
               "Open(<exam><Study Type=\"4\" DisplayName=\"张三\" LocalDir=\"/tmp\"/></exam>)\n"
               "Close(-1)\n"
               "DoFuns(1,STANDARD\\2,1;3,0)\n");
}

TEST_F(ViewerControlTest, ActiveImageEventPagesThePrintImagesAndOtherIdsAreIgnored) {
  PagingPage page;
  MakePage(page);
  CPrism& viewer = page.GetViewer();
  ASSERT_TRUE(viewer.Create(nullptr, "Optic", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 400), &page,
                            IDC_REPORT_VIEWER));
  Fire(viewer, 119, "3,/tmp/print/4.jpg");
  Fire(viewer, 118, "1,/tmp/x.jpg");
  Fire(viewer, 5, "");
  Fire(viewer, 119, "0,/tmp/print/1.jpg");
  ASSERT_EQ(page.pages.size(), 2u);
  EXPECT_STREQ(page.pages[0], "3,/tmp/print/4.jpg");
  EXPECT_STREQ(page.pages[1], "0,/tmp/print/1.jpg");
}

TEST_F(ViewerControlTest, PrintImageModePutsTheViewerLeftOfTheReport) {
  PagingPage page;
  MakePage(page);
  CPrism& viewer = page.GetViewer();
  ASSERT_TRUE(
      viewer.Create(nullptr, "Optic", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &page, IDC_REPORT_VIEWER));
  page.m_nPrintImg = 1;
  page.m_nViewerWidth = 260;
  page.RecalcLayout();
  CRect own;
  page.GetButtonBar().GetClientRect(&own);
  EXPECT_EQ(ChildRect(viewer), CRect(0, own.Height(), 260, 700));
  EXPECT_EQ(ChildRect(*page.GetReportCtrl()), CRect(260 + 4 + 5, own.Height(), 1000 - 5, 700));
  // Outside print-image mode the viewer is not placed and the report takes the whole width.
  page.m_nPrintImg = 0;
  page.RecalcLayout();
  EXPECT_EQ(ChildRect(*page.GetReportCtrl()).left, 5);
}

TEST_F(ViewerControlTest, WithoutTheRegisteredControlThereIsNoViewerAndCallsDoNothing) {
  ASSERT_EQ(CallViewerExport("DllUnregisterServer"), S_OK);
  PagingPage page;
  MakePage(page);
  CPrism& viewer = page.GetViewer();
  EXPECT_FALSE(viewer.Create(nullptr, "Optic", WS_CHILD, CRect(0, 0, 10, 10), &page, IDC_REPORT_VIEWER));
  EXPECT_EQ(viewer.m_hWnd, nullptr);
  EXPECT_EQ(viewer.Open("x"), 0);
  EXPECT_EQ(viewer.Close(-1), 0);
  EXPECT_EQ(viewer.DoFuns("3,0"), 0);
}

}  // namespace
