// The application object's command line, the single-document template and the frame's view.
#include <ui/CWinApp.h>
#include <ui/MessageLoop.h>
#include <ui/Ui.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds the application object a command line and checks both the parsed parameters and the
// rebuilt raw text, then drives a document template from OnFileNew to the end of the message loop.
// Recorded logs each ParseParam call as one string with its kind, its text and whether it came
// last. The second test reaches the view through g_view, which the template's factory sets.
struct Recorded : CCommandLineInfo {
  std::vector<std::string> seen;
  void ParseParam(const char* param, BOOL flag, BOOL last) override {
    seen.push_back(std::string(flag ? "key:" : "value:") + param + (last ? " (last)" : ""));
  }
};

TEST(WinApp, CommandLineKeysLoseTheirFirstCharacterAndTheRawTextKeepsQuotes) {
  CWinApp app("Test");
  const char* argv[] = {"/opt/x/prog.bin", "/ExamNo", "12 3", "-uid", "quire://<a b=\"1\"/>"};
  // argv[0] is the program path, so five arguments give four parameters.
  app.SetCommandLine(5, (char**)argv);
  Recorded info;
  app.ParseCommandLine(info);
  ASSERT_EQ(info.seen.size(), 4u);
  EXPECT_EQ(info.seen[0], "key:ExamNo");
  EXPECT_EQ(info.seen[1], "value:12 3");
  EXPECT_EQ(info.seen[2], "key:uid");
  EXPECT_EQ(info.seen[3], "value:quire://<a b=\"1\"/> (last)");
  // Arguments that contain a space are put in quotes, and quotes already inside an argument stay
  // as they are, without escapes.
  EXPECT_EQ(std::string(app.m_lpCmdLine), "/ExamNo \"12 3\" -uid \"quire://<a b=\"1\"/>\"");
  EXPECT_FALSE(app.m_pszExeName.IsEmpty());
  EXPECT_EQ(app.m_pszExeName.Find('/'), -1);
  EXPECT_EQ(app.m_pszExeName.Find('.'), -1);
}

struct PaintedView : CView {
  int draws = 0;
  void OnDraw(CDC*) override { ++draws; }
};
PaintedView* g_view = nullptr;

TEST(WinApp, NewDocumentMakesFrameAndViewAndTheEndOfTheFrameEndsTheLoop) {
  CWinApp app("Test");
  const char* argv[] = {"prog"};
  app.SetCommandLine(1, (char**)argv);
  app.AddDocTemplate(new CSingleDocTemplate(128, nullptr, nullptr, [] {
    g_view = new PaintedView;
    return (CView*)g_view;
  }));
  app.OnFileNew();
  ASSERT_TRUE(app.m_pMainWnd);
  EXPECT_EQ(AfxGetMainWnd(), app.m_pMainWnd);
  CFrameWnd* frame = dynamic_cast<CFrameWnd*>(app.m_pMainWnd);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->GetActiveView(), g_view);
  EXPECT_EQ(g_view->GetDlgCtrlID(), AFX_IDW_PANE_FIRST);
  frame->MoveWindow(0, 0, 500, 300);
  CRect client, view;
  frame->GetClientRect(&client);
  g_view->GetClientRect(&view);
  EXPECT_EQ(view.Size(), client.Size());
  frame->ShowWindow(SW_SHOW);
  frame->UpdateWindow();
  g_view->UpdateWindow();
  EXPECT_GT(g_view->draws, 0);
  // A second OnFileNew makes no second frame.
  app.OnFileNew();
  EXPECT_EQ(AfxGetMainWnd(), frame);
  CMenu* sys = frame->GetSystemMenu(FALSE);
  ASSERT_TRUE(sys);
  EXPECT_EQ(frame->GetSystemMenu(FALSE), sys);
  // Posted before Run, because Run does not return until the loop ends; the message waits in the
  // queue until the loop takes it.
  frame->PostMessage(WM_CLOSE);
  EXPECT_EQ(app.Run(), 0);
  EXPECT_EQ(app.m_pMainWnd, nullptr);
}

}  // namespace
