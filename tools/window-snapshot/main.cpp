// window-snapshot <out.png>: builds a captioned window holding a framed child, text, shapes and
// scroll bars, paints it headless and writes its picture to the given PNG file.
// window-snapshot --x11: shows the same window, with an edit box and a button, on the X display
// of DISPLAY until it is closed.
#include <gdi/Gdi.h>
#include <controls/Controls.h>
#include <ui/Display.h>
#include <ui/Ui.h>

#include <cstdio>
#include <cstring>

namespace {

// The parent window of the sample. It paints the background picture itself and handles the
// button's command. The edit box and button are plain members that get windows only when main runs
// with --x11.
class SampleFrame : public CWnd {
 public:
  // Stays false for the PNG mode, which runs no message loop that a quit message could end.
  bool quitOnDestroy = false;
  CEdit edit;
  CButton button;

 protected:
  void OnDestroy() override {
    CWnd::OnDestroy();
    if (quitOnDestroy) PostQuitMessage(0);
  }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    // 9203 is the identifier main gives the button. Other commands and other notifications go on
    // to the base class.
    if (LOWORD(wParam) == 9203 && HIWORD(wParam) == BN_CLICKED) {
      CString text;
      edit.GetWindowText(text);
      // An empty edit box brings back the starting caption instead of leaving the title blank.
      SetWindowText(text.IsEmpty() ? CString("Window snapshot") : text);
      return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
  }
  void OnPaint() override {
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, RGB(138, 138, 138));
    // The 30-pixel right margin leaves room for the scroll bar, which main places from 20 to 3
    // pixels off the right edge.
    CRect paper(10, 10, rc.right - 30, rc.bottom - 10);
    CBrush white(RGB(255, 255, 255));
    CPen outline(PS_SOLID, 1, RGB(0, 0, 0));
    CBrush* oldBrush = dc.SelectObject(&white);
    CPen* oldPen = dc.SelectObject(&outline);
    dc.Rectangle(&paper);
    CPen red(PS_SOLID, 3, RGB(220, 40, 40));
    // The returned outline pen is not kept: oldPen already holds the one to restore.
    dc.SelectObject(&red);
    CBrush yellow(RGB(250, 220, 80));
    dc.SelectObject(&yellow);
    dc.Ellipse(30, 120, 130, 190);
    dc.MoveTo(150, 120);
    dc.LineTo(260, 190);
    // The original pen and brush go back in before the local ones are destroyed at the end of the
    // scope, ahead of dc.
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 128));
    dc.TextOut(30, 20, CString("检查报告 Examination report"));
  }
};

class SampleItem : public CWnd {
 protected:
  void OnPaint() override {
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, RGB(200, 225, 255));
    dc.SetBkMode(TRANSPARENT);
    dc.TextOut(6, 6, CString("子窗口 child"));
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: window-snapshot <out.png> | --x11\n");
    return 2;
  }
  // Any other single argument is taken as the output path.
  bool onDisplay = strcmp(argv[1], "--x11") == 0;
  if (onDisplay && !ui::display::IsX11()) {
    fprintf(
        stderr,
        "window-snapshot: no X display (DISPLAY is unset, cannot be opened, or SUITE_DISPLAY=headless)\n");
    return 1;
  }
  SampleFrame frame;
  if (!frame.CreateEx(0, nullptr, "Window snapshot", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                      CRect(0, 0, 420, 300), nullptr, 0)) {
    fprintf(stderr, "window-snapshot: cannot create the window\n");
    return 1;
  }
  SampleItem item;
  item.Create(nullptr, "item", WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(200, 40, 340, 100), &frame, 9200);
  CScrollBar bar;
  CRect client;
  frame.GetClientRect(&client);
  bar.Create(WS_CHILD | WS_VISIBLE | SBS_VERT,
             CRect(client.right - 20, 10, client.right - 3, client.bottom - 10), &frame, 9201);
  // Range 0 to 100, page 25, position 40. With a page of 25 the highest reachable position is 100
  // - 25 + 1 = 76.
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 100, 25, 40, 0};
  bar.SetScrollInfo(&si);
  if (onDisplay) {
    // The button puts the edit box's text into the caption.
    frame.edit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, CRect(30, 210, 250, 234), &frame,
                      9202);
    frame.button.Create("Caption", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(260, 210, 350, 234), &frame,
                        9203);
    // Set before the loop starts, so destroying the frame posts the quit message that ends it.
    frame.quitOnDestroy = true;
    frame.edit.SetFocus();
    return ui::RunMessageLoop();
  }
  // Messages left from creating the windows are handled before the picture is written.
  ui::PumpPendingMessages();
  if (!ui::WriteWindowPng(frame.m_hWnd, argv[1])) {
    fprintf(stderr, "window-snapshot: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
