// The viewer control as the report dialog hosts it: created by the viewer's class id through the
// COM layer (a stand-in control of the tests registered under that id), called by its dispatch
// ids, and its tool-box event reaching the dialog's event sink.
#include "EditorTestSupport.h"

#include <com/Bstr.h>
#include <report/ReportCtrl.h>
#include <com/Server.h>

#include <base/Library.h>
#include <stratum/CDcmImage.h>
#include <testing/Files.h>
#include <testing/Jpeg.h>
#include <testing/TempFolder.h>

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using editortest::ChildRect;

namespace {

// The library stays loaded only for the one call. A missing library or export gives E_FAIL instead
// of a call through null, so the S_OK assertions on the result report it.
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
  // The order matters: the registry file is named before the control registers itself, and COM is
  // initialised before a test creates a control.
  void SetUp() override {
    setenv("SUITE_REGISTRY_FILE", (m_folder / "registry.reg").c_str(), 1);
    EditorTest::SetUp();
    GetReportProgram().arrReportModes.resize(1);
    // S_OK rather than S_FALSE also shows that COM was not still initialised on this thread by an
    // earlier test.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_EQ(CallViewerExport("DllRegisterServer"), S_OK);
    AfxEnableControlContainer();
  }
  // Pages and viewers are locals of the test bodies, so they are gone before CoUninitialize runs.
  void TearDown() override {
    EditorTest::TearDown();
    CoUninitialize();
    unsetenv("SUITE_REGISTRY_FILE");
  }
  // Dispatch id 20 of the test control returns its log of calls, one per line. The log only grows,
  // so a later reading starts with the earlier one.
  static CString Calls(CPrism& viewer) {
    CString calls;
    viewer.InvokeHelper(20, DISPATCH_METHOD, VT_BSTR, &calls, (const BYTE*)VTS_NONE);
    return calls;
  }
  // Dispatch id 21 makes the control fire the event `id` with `text`. The VTS types must match the
  // arguments behind them in number and order.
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
  // Of the four events only the two with id 119 arrive, in the order fired. The assertion stops
  // the test before the list is indexed.
  ASSERT_EQ(page.pages.size(), 2u);
  EXPECT_STREQ(page.pages[0], "3,/tmp/print/4.jpg");
  EXPECT_STREQ(page.pages[1], "0,/tmp/print/1.jpg");
}

TEST_F(ViewerControlTest, PrintImageModePutsTheViewerLeftOfTheReport) {
  PagingPage page;
  MakePage(page);
  CPrism& viewer = page.GetViewer();
  // The 10 by 10 start size differs from the expected one, so the rectangles below can only come
  // from RecalcLayout.
  ASSERT_TRUE(
      viewer.Create(nullptr, "Optic", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &page, IDC_REPORT_VIEWER));
  page.m_nPrintImg = 1;
  page.m_nViewerWidth = 260;
  page.RecalcLayout();
  CRect own;
  page.GetButtonBar().GetClientRect(&own);
  EXPECT_EQ(ChildRect(viewer), CRect(0, own.Height(), 260, 700));
  // The report begins at 260 + 4 + 5 = 269 and ends at 1000 - 5 = 995; both windows start below
  // the button bar.
  EXPECT_EQ(ChildRect(*page.GetReportCtrl()), CRect(260 + 4 + 5, own.Height(), 1000 - 5, 700));
  // Outside print-image mode the viewer is not placed and the report takes the whole width.
  page.m_nPrintImg = 0;
  page.RecalcLayout();
  EXPECT_EQ(ChildRect(*page.GetReportCtrl()).left, 5);
}

TEST_F(ViewerControlTest, PrintImageViewerShowsThePlacedImagesAsOneStudy) {
  CDlgReport page;
  MakePage(page);
  page.m_strPatName = "张三";
  // Two placed images in two folders: the study's folder is the first one's.
  std::vector<std::unique_ptr<CDcmImage>> images;
  for (const char* dir : {"a", "b"}) {
    const std::string folder = m_folder / dir;
    mkdir(folder.c_str(), 0700);
    suitetest::WriteFile(folder + "/k.jpg", suitetest::EncodeJpeg(8, 8, std::vector<uint8_t>(8 * 8 * 3, 50), 90));
    images.push_back(std::make_unique<CDcmImage>());
    ASSERT_TRUE(images.back()->OpenFile((folder + "/k.jpg").c_str()));
    // The page keeps plain pointers while `images` owns the objects, so they must live as long as
    // the page lists them.
    page.m_arrPlacedImages.push_back(images.back().get());
  }
  page.m_nPrintImg = 1;
  ASSERT_TRUE(page.ShowPrintImgViewer());
  CPrism& viewer = page.GetViewer();
  ASSERT_TRUE(viewer.m_hWnd);
  EXPECT_TRUE(viewer.IsWindowVisible());
  EXPECT_EQ(page.m_strPrintImgToolBoxFile, GetReportProgram().strAppPath + "\\VqTB_PrintImage.xml");
  const std::string calls = std::string(Calls(viewer));
  // Position 0 means that the log begins with the close, so studies are closed before the new one
  // opens, even on the first showing.
  EXPECT_EQ(calls.find("Close(-1)\nOpen("), 0u) << calls;
  EXPECT_NE(calls.find("LocalDir=\"" + m_folder.path() + "/a\""), std::string::npos) << calls;
  EXPECT_NE(calls.find("DisplayName=\"张三\""), std::string::npos) << calls;
  const size_t first = calls.find("<Item>" + m_folder.path() + "/a/k.jpg</Item>");
  const size_t second = calls.find("<Item>" + m_folder.path() + "/b/k.jpg</Item>");
  ASSERT_NE(first, std::string::npos) << calls;
  ASSERT_NE(second, std::string::npos) << calls;
  // Each item carries its full path, so the second image can be found although LocalDir names
  // folder a alone.
  EXPECT_LT(first, second);

  // Outside print-image mode the viewer is hidden and its studies closed; back in it, it shows
  // again, and without placed images it only closes the study.
  page.m_nPrintImg = 0;
  EXPECT_TRUE(page.ShowPrintImgViewer());
  EXPECT_FALSE(viewer.IsWindowVisible());
  page.m_nPrintImg = 1;
  page.m_arrPlacedImages.clear();
  EXPECT_TRUE(page.ShowPrintImgViewer());
  EXPECT_TRUE(viewer.IsWindowVisible());
  // Cutting off the length of the earlier log leaves the new calls: one close from hiding, one
  // from showing with an empty list, and no Open.
  const std::string later = std::string(Calls(viewer)).substr(calls.size());
  EXPECT_EQ(later, "Close(-1)\nClose(-1)\n");
}

TEST_F(ViewerControlTest, WithoutTheRegisteredControlThereIsNoViewerAndCallsDoNothing) {
  ASSERT_EQ(CallViewerExport("DllUnregisterServer"), S_OK);
  PagingPage page;
  MakePage(page);
  CPrism& viewer = page.GetViewer();
  EXPECT_FALSE(viewer.Create(nullptr, "Optic", WS_CHILD, CRect(0, 0, 10, 10), &page, IDC_REPORT_VIEWER));
  EXPECT_EQ(viewer.m_hWnd, nullptr);
  // Without a window the calls answer 0, the same value as a refused call, and throw nothing.
  EXPECT_EQ(viewer.Open("x"), 0);
  EXPECT_EQ(viewer.Close(-1), 0);
  EXPECT_EQ(viewer.DoFuns("3,0"), 0);
}

}  // namespace
