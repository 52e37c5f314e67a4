// The command handler's own operations: study details, the settings file, tool box paths, the
// host hand-over by WM_COPYDATA, the send lists and the clipboard.
#include <prism/VqCmd.h>

#include <base/Path.h>
#include <base/Profile.h>

#include <controls/Clipboard.h>
#include <ui/CWnd.h>
#include <ui/WindowApi.h>

#include <gtest/gtest.h>

#include <string>

#include <testing/Files.h>
#include <testing/TempFolder.h>

namespace {

TEST(VqCmdCoreTest, StudyDetailsSplitAtTheFirstBar) {
  CString first = "keep", second = "keep";
  EXPECT_EQ(0, CVqCmd::SplitStudyDetail("", &first, &second));
  EXPECT_EQ(CString("keep"), first);
  EXPECT_EQ(1, CVqCmd::SplitStudyDetail("ABC", &first, &second));
  EXPECT_EQ(CString("ABC"), first);
  EXPECT_EQ(CString("ABC"), second);
  EXPECT_EQ(2, CVqCmd::SplitStudyDetail("A|B|C", &first, &second));
  EXPECT_EQ(CString("A"), first);
  EXPECT_EQ(CString("B|C"), second);
}

TEST(VqCmdCoreTest, ToolBoxPathsAreRelativeToTheLibraryFolder) {
  EXPECT_EQ(CString("D:\\Viewer\\ToolBoxs\\Big.xml"), CVqCmd::ToolBoxPath("D:\\Viewer", "ToolBoxs\\Big.xml"));
  EXPECT_EQ(CString("C:\\Kits\\Big.xml"), CVqCmd::ToolBoxPath("D:\\Viewer", "C:\\Kits\\Big.xml"));
  EXPECT_EQ(CString("\\\\srv\\kits\\Big.xml"), CVqCmd::ToolBoxPath("D:\\Viewer", "\\\\srv\\kits\\Big.xml"));
  EXPECT_EQ(CString(""), CVqCmd::ToolBoxPath("D:\\Viewer", ""));
}

// A handler bound to a folder without a frame (the settings need only the folder).
class BoundHandler : public CVqCmd {
 public:
  void Bind(const CString& folder) {
    m_moduleDir = folder;
    m_configFile = folder + "\\VqConfig.ini";
  }
  void SetHost(HWND wnd) { m_hostWnd = wnd; }
};

TEST(VqCmdCoreTest, SettingsNeedAFolderFirst) {
  suitetest::TempFolder folder("prism-config");
  BoundHandler handler;
  EXPECT_EQ(CString(""), handler.GetConfigString("UserParam", "Buttons", "NULL"))
      << "no default before the folder is known";
  handler.SetConfigString("Config", "ToolBoxs", "x.xml");  // nothing to write to
  handler.Bind(folder.path().c_str());
  EXPECT_EQ(CString("NULL"), handler.GetConfigString("UserParam", "Buttons", "NULL"));
  handler.SetConfigString("DicomSend", "AE", "存储SCP");
  EXPECT_EQ(CString("存储SCP"), handler.GetConfigString("DicomSend", "AE", ""));
  // Settings reach their file when the program goes idle; the test reads the file now.
  ASSERT_TRUE(base::FlushProfileWrites());
  EXPECT_NE(std::string::npos, suitetest::ReadFile(folder / "VqConfig.ini").find("[DicomSend]"));
  // At most 4095 characters come back.
  handler.SetConfigString("Config", "Long", CString('x', 5000));
  EXPECT_EQ(4095, handler.GetConfigString("Config", "Long", "").GetLength());
}

// A host window that keeps what WM_COPYDATA brought.
class CopyDataHost : public CWnd {
 public:
  std::string text;
  ULONG_PTR code = 0;
  DWORD bytes = 0;
  LRESULT answer = 1;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_COPYDATA) {
      auto* data = reinterpret_cast<COPYDATASTRUCT*>(lParam);
      code = data->dwData;
      bytes = data->cbData;
      text.assign(static_cast<const char*>(data->lpData), data->cbData);
      return answer;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

TEST(VqCmdCoreTest, HostHandOverCarriesTheTextWithoutTerminator) {
  BoundHandler handler;
  EXPECT_EQ(0, handler.SendCopyData("123", "")) << "no host window";
  CopyDataHost host;
  ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
  handler.SetHost(host.m_hWnd);
  EXPECT_EQ(0, handler.SendCopyData("", "x"));
  EXPECT_EQ(1, handler.SendCopyData("123", ""));
  EXPECT_EQ(CDS_HOST_OPEN_REPORT, int(host.code));
  EXPECT_EQ(3u, host.bytes);
  EXPECT_EQ("123", host.text);
  EXPECT_EQ(1, handler.SendCopyData("E9", "C:\\r.tif"));
  EXPECT_EQ("E9,C:\\r.tif", host.text);
  host.answer = 0;
  EXPECT_EQ(0, handler.SendCopyData("E9", ""));
  host.DestroyWindow();
}

TEST(VqCmdCoreTest, SendListsByKindAndClipboardText) {
  BoundHandler handler;
  handler.AddFileToList(4, "a");
  handler.AddFileToList(3, "b");
  handler.AddFileToList(2, "c");
  handler.AddFileToList(7, "d");
  EXPECT_EQ(1, handler.GetFileList(4).GetSize());
  EXPECT_EQ(1, handler.GetFileList(3).GetSize());
  ASSERT_EQ(2, handler.GetFileList(2).GetSize());
  EXPECT_EQ(CString("d"), handler.GetFileList(9)[1]);
  handler.ClearFileLists();
  EXPECT_EQ(0, handler.GetFileList(2).GetSize() + handler.GetFileList(3).GetSize() + handler.GetFileList(4).GetSize());
  EXPECT_EQ(0, handler.DoDicomSend(nullptr));

  ui::ResetClipboard();
  EXPECT_EQ(0, handler.SetClipboardText("长度 12.5mm", CF_TEXT));
  std::string text;
  ASSERT_TRUE(ui::GetClipboardText(nullptr, text));
  EXPECT_EQ("长度 12.5mm", text);
  // An open clipboard is left alone.
  ASSERT_TRUE(OpenClipboard(nullptr));
  handler.SetClipboardText("other", CF_TEXT);
  CloseClipboard();
  ASSERT_TRUE(ui::GetClipboardText(nullptr, text));
  EXPECT_EQ("长度 12.5mm", text);
}

}  // namespace

namespace {

// A window of the clipboard viewer chain with its handler, counting the notices it got.
class ChainWindow : public CWnd {
 public:
  CVqCmd handler;
  int draws = 0;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_DRAWCLIPBOARD) {
      ++draws;
      handler.OnDrawClipboard();
      return 0;
    }
    if (msg == WM_CHANGECBCHAIN) return handler.OnChangeCBChain((HWND)wParam, (HWND)lParam);
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

TEST(VqCmdCoreTest, ClipboardViewerChainPassesNoticesAndLeaves) {
  ui::ResetClipboard();
  ChainWindow first, second;
  for (ChainWindow* w : {&first, &second})
    ASSERT_TRUE(w->CreateEx(0, AfxRegisterWndClass(0), "chain", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
  EXPECT_FALSE(first.handler.SetCBViewer(first.m_hWnd, TRUE)) << "the only viewer has no next one";
  EXPECT_TRUE(second.handler.SetCBViewer(second.m_hWnd, TRUE));
  first.handler.SetClipboardText("x", CF_TEXT);
  EXPECT_EQ(1, second.draws);
  EXPECT_EQ(1, first.draws) << "passed along the chain";
  // The first one in the chain leaves from behind the second: the second learns its new next.
  first.handler.SetCBViewer(first.m_hWnd, FALSE);
  first.handler.SetClipboardText("y", CF_TEXT);
  EXPECT_EQ(2, second.draws);
  EXPECT_EQ(1, first.draws);
  // The only viewer left still leaves.
  second.handler.SetCBViewer(second.m_hWnd, FALSE);
  EXPECT_EQ(nullptr, GetClipboardViewer());
  EXPECT_EQ(0, first.handler.SetCBViewer(first.m_hWnd, FALSE)) << "not in the chain";
  first.DestroyWindow();
  second.DestroyWindow();
}

}  // namespace
