// The template panel as a person sees it: shown on an X server of the test's own (Xvfb), over
// the sample template database, with a directory opened. The picture is read back from the
// server and written to template-dialog.png (TEMPLATE_DIALOG_PNG names another file) to look at.
#include <editor/DlgTemplate.h>
#include <editor/ReportProgram.h>

#include <report/ReportItemKinds.h>
#include <ui/Display.h>
#include <ui/MessageLoop.h>
#include <ui/UiTest.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include <testing/TempFolder.h>
#include <testing/XvfbServer.h>

namespace {

// Handles window messages on the calling thread between checks, so the condition can depend on
// work the message loop does. The condition is tested before the deadline, so it runs at least
// once even with a wait of 0; false means time ran out.
bool PumpUntil(const std::function<bool()>& done, int ms = 10000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    ui::PumpPendingMessages();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Pixels of the area close to the colour (the text is drawn smoothed).
int PixelsNear(XImage* img, const CRect& area, COLORREF c) {
  int n = 0;
  for (int y = area.top; y < area.bottom; y++)
    for (int x = area.left; x < area.right; x++) {
      // Takes red, green and blue from bits 16, 8 and 0, which relies on the 24-bit screen the
      // test asks the server for.
      const unsigned long p = XGetPixel(img, x, y);
      const int r = (int)((p >> 16) & 0xFF), g = (int)((p >> 8) & 0xFF), b = (int)(p & 0xFF);
      // The limit is strict on each channel: for RGB(0, 200, 0), green may be 161 to 239 while red
      // and blue stay at 39 or below.
      if (std::abs(r - GetRValue(c)) < 40 && std::abs(g - GetGValue(c)) < 40 && std::abs(b - GetBValue(c)) < 40) n++;
    }
  return n;
}

TEST(DlgTemplateX11, ThePanelShowsTheTemplateNamesInTheirKindColours) {
  suitetest::XvfbServer server;
  ASSERT_TRUE(server.Start("1024x768x24")) << server.Error();
  // A second connection beside the one the UI opens, so the window is examined as another X client
  // sees it.
  Display* peer = XOpenDisplay(server.Name().c_str());
  ASSERT_TRUE(peer);
  ASSERT_TRUE(ui::display::OpenX11(server.Name().c_str()));
  InstallReportItemKinds();

  suitetest::TempFolder temp("editor-template-x11");
  const std::string db = temp / "LemLib.Dll";
  std::filesystem::copy_file(SAMPLE_TEMPLATE_DB, db);
  CReportProgram& program = GetReportProgram();
  program.strTemplateDB = db.c_str();
  program.strUserID = "zhang";
  program.cmdInfo.strExamClass = "超声";
  program.cmdInfo.strExamSubClass = "常规超声";

  CWnd frame;
  ASSERT_TRUE(frame.CreateEx(0, nullptr, "模板", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 440, 620, nullptr, nullptr));
  CDlgTemplate dlg;
  ASSERT_TRUE(dlg.Create(&frame));
  CRect client;
  frame.GetClientRect(&client);
  dlg.MoveWindow(&client);
  dlg.ShowWindow(SW_SHOW);
  // A directory opened, its children shown; a template selected.
  CDragTreeCtrl& tree = dlg.GetTree();
  HTREEITEM liver = nullptr;
  // Walks the top level only; the null check below stops the test if the directory is not there.
  for (HTREEITEM i = tree.GetRootItem(); i; i = tree.GetNextSiblingItem(i))
    if (tree.GetItemText(i) == "肝脏") liver = i;
  ASSERT_TRUE(liver);
  tree.SelectItem(liver);
  tree.Expand(liver, TVE_EXPAND);
  tree.SelectItem(tree.GetNextSiblingItem(liver));
  dlg.GetSearchBox().SetWindowText("");

  unsigned long xid = 0;
  // XGetImage needs a viewable window, so the picture waits until the server reports the frame as
  // mapped.
  ASSERT_TRUE(PumpUntil([&] {
    xid = ui::display::XWindowOf(frame.m_hWnd);
    XWindowAttributes a;
    return xid && XGetWindowAttributes(peer, xid, &a) && a.map_state == IsViewable;
  }));
  CRect treeRect;
  tree.GetWindowRect(&treeRect);
  CRect frameRect;
  frame.GetWindowRect(&frameRect);
  // From screen to frame coordinates, since the image starts at the frame's corner: with the frame
  // at 40, a tree edge at 50 becomes 10.
  treeRect.OffsetRect(-frameRect.left, -frameRect.top);
  XImage* img = nullptr;
  int green = 0, black = 0, blue = 0;
  const bool seen = PumpUntil([&] {
    // Each try frees the picture before it; the last one outlives the loop, even on a time-out, so
    // it can still be written.
    if (img) XDestroyImage(img);
    img = XGetImage(peer, xid, 0, 0, (unsigned)frameRect.Width(), (unsigned)frameRect.Height(), AllPlanes, ZPixmap);
    if (!img) return false;
    green = PixelsNear(img, treeRect, RGB(0, 200, 0));
    black = PixelsNear(img, treeRect, RGB(0, 0, 0));
    blue = PixelsNear(img, treeRect, RGB(0, 0, 200));
    return green > 100 && black > 300 && blue > 100;
  });
  ASSERT_TRUE(img);
  // The picture as it settles, for the file.
  PumpUntil([] { return false; }, 300);
  // The earlier picture is given up only once a new one has been read.
  if (XImage* settled =
          XGetImage(peer, xid, 0, 0, (unsigned)frameRect.Width(), (unsigned)frameRect.Height(), AllPlanes, ZPixmap)) {
    XDestroyImage(img);
    img = settled;
  }
  const char* png = getenv("TEMPLATE_DIALOG_PNG");
  EXPECT_TRUE(suitetest::WriteImagePng(img, png ? png : "template-dialog.png"));
  XDestroyImage(img);
  // Checked after the file is written, so a failed run leaves its picture too. The counts come
  // from the last polled picture, not the settled one.
  EXPECT_TRUE(seen) << "green " << green << " black " << black << " blue " << blue;

  dlg.DestroyWindow();
  frame.DestroyWindow();
  ui::display::CloseX11();
  XCloseDisplay(peer);
}

}  // namespace
