// A window's big and small icons: WM_SETICON / WM_GETICON, the drag icon's default, and the small
// icon at the left of the caption the window layer draws.
#include "TestSupport.h"

#include <gdi/Gdi.h>
#include <gdi/Icons.h>

#include <cstdlib>
#include <vector>

using namespace uitest;

namespace {

class WindowIcon : public UiTest {};

const COLORREF kRed = RGB(220, 0, 0), kGreen = RGB(0, 200, 0), kBlue = RGB(0, 0, 230);

// A 32 x 32 icon in quadrants: red top-left, green top-right, blue bottom-left, and a bottom-right
// quadrant the mask leaves transparent.
HICON QuadrantIcon() {
  const int n = 32;
  std::vector<DWORD> colour(n * n), mask(n * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      COLORREF c = y < n / 2 ? (x < n / 2 ? kRed : kGreen) : (x < n / 2 ? kBlue : RGB(255, 255, 0));
      colour[size_t(y * n + x)] = DWORD(GetRValue(c)) << 16 | DWORD(GetGValue(c)) << 8 | GetBValue(c);
      mask[size_t(y * n + x)] = (x >= n / 2 && y >= n / 2) ? 0x00FFFFFF : 0;
    }
  HBITMAP c = CreateBitmap(n, n, 1, 32, colour.data());
  HBITMAP m = CreateBitmap(n, n, 1, 32, mask.data());
  ICONINFO info{TRUE, 0, 0, m, c};
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(c);
  DeleteObject(m);
  return icon;
}

HICON SolidIcon(COLORREF c) {
  std::vector<DWORD> colour(16 * 16, DWORD(GetRValue(c)) << 16 | DWORD(GetGValue(c)) << 8 | GetBValue(c));
  HBITMAP b = CreateBitmap(16, 16, 1, 32, colour.data());
  ICONINFO info{TRUE, 0, 0, nullptr, b};
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(b);
  return icon;
}

// Each step sets (or asks for) one icon and sees what comes back and what the window then holds,
// as Win32 answers: the icon replaced is returned, ICON_SMALL2 falls back to the big icon, an
// unknown kind changes nothing.
TEST_F(WindowIcon, SetReturnsTheReplacedIconAndGetAnswersPerKind) {
  Recorder w;
  ASSERT_TRUE(w.CreateTop(CRect(0, 0, 100, 60), WS_OVERLAPPEDWINDOW));
  HICON a = SolidIcon(kRed), b = SolidIcon(kGreen), c = SolidIcon(kBlue);
  ASSERT_TRUE(a && b && c);
  struct Step {
    UINT msg;
    WPARAM kind;
    HICON set;
    HICON returned;
    HICON big, small, small2;  // held afterwards
  };
  const Step steps[] = {
      {WM_GETICON, ICON_BIG, nullptr, nullptr, nullptr, nullptr, nullptr},
      {WM_SETICON, ICON_BIG, a, nullptr, a, nullptr, a},
      {WM_SETICON, ICON_SMALL, b, nullptr, a, b, b},
      {WM_SETICON, ICON_BIG, c, a, c, b, b},
      {WM_SETICON, ICON_BIG, c, c, c, b, b},  // the same again: itself comes back
      {WM_SETICON, ICON_SMALL, nullptr, b, c, nullptr, c},
      {WM_SETICON, ICON_SMALL2, a, nullptr, c, nullptr, c},  // not a kind to set
      {WM_SETICON, 7, a, nullptr, c, nullptr, c},
      {WM_GETICON, 7, nullptr, nullptr, c, nullptr, c},
      {WM_SETICON, ICON_BIG, nullptr, c, nullptr, nullptr, nullptr},
  };
  int i = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(i++);
    EXPECT_EQ((HICON)w.SendMessage(s.msg, s.kind, (LPARAM)s.set), s.returned);
    EXPECT_EQ((HICON)w.SendMessage(WM_GETICON, ICON_BIG, 0), s.big);
    EXPECT_EQ((HICON)w.SendMessage(WM_GETICON, ICON_SMALL, 0), s.small);
    EXPECT_EQ((HICON)w.SendMessage(WM_GETICON, ICON_SMALL2, 0), s.small2);
  }
  // CWnd's wrappers go through the same messages.
  EXPECT_EQ(w.SetIcon(a, TRUE), nullptr);
  EXPECT_EQ(w.SetIcon(b, FALSE), nullptr);
  EXPECT_EQ(w.SetIcon(c, TRUE), a);
  EXPECT_EQ(w.GetIcon(TRUE), c);
  EXPECT_EQ(w.GetIcon(FALSE), b);
  EXPECT_EQ(Count(w.m_hWnd, WM_SETICON), 11);
  // The window does not own its icons: they outlive it.
  w.DestroyWindow();
  for (HICON h : {a, b, c}) EXPECT_TRUE(DestroyIcon(h));
  EXPECT_EQ((HICON)SendMessage(w.m_hWnd, WM_GETICON, ICON_BIG, 0), nullptr);
}

// Dragging a minimized window shows its big icon, else its class's, else none; a handler may
// answer with its own.
TEST_F(WindowIcon, QueryDragIconDefaultsToTheBigIconThenTheClassIcon) {
  HICON cls = SolidIcon(kBlue), big = SolidIcon(kRed), own = SolidIcon(kGreen);
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.hIcon = cls;
  wc.lpszClassName = "WindowIconClass";
  ASSERT_TRUE(RegisterClass(&wc));
  Recorder withClassIcon, plain, answering;
  ASSERT_TRUE(withClassIcon.CreateTop(CRect(0, 0, 50, 50), WS_OVERLAPPEDWINDOW, "WindowIconClass"));
  ASSERT_TRUE(plain.CreateTop(CRect(0, 0, 50, 50), WS_OVERLAPPEDWINDOW));
  ASSERT_TRUE(answering.CreateTop(CRect(0, 0, 50, 50), WS_OVERLAPPEDWINDOW));
  answering.hooks[WM_QUERYDRAGICON] = [&](WPARAM, LPARAM, LRESULT& r) {
    r = (LRESULT)own;
    return true;
  };
  EXPECT_EQ((HICON)withClassIcon.SendMessage(WM_QUERYDRAGICON), cls);
  EXPECT_EQ((HICON)plain.SendMessage(WM_QUERYDRAGICON), nullptr);
  withClassIcon.SetIcon(big, TRUE);
  plain.SetIcon(big, FALSE);  // a small icon alone is not dragged
  EXPECT_EQ((HICON)withClassIcon.SendMessage(WM_QUERYDRAGICON), big);
  EXPECT_EQ((HICON)plain.SendMessage(WM_QUERYDRAGICON), nullptr);
  EXPECT_EQ((HICON)answering.SendMessage(WM_QUERYDRAGICON), own);
  withClassIcon.DestroyWindow();
  UnregisterClass("WindowIconClass", nullptr);
  for (HICON h : {cls, big, own}) DestroyIcon(h);
}

// The caption of an overlapped window: frame 4, caption 23 high; the small icon sits 2 pixels in
// from the caption's left, centred (16 x 16 at (6, 7)), the big icon shrunk to it when no small
// one is set. The icon's transparent part shows the caption.
TEST_F(WindowIcon, CaptionShowsTheSmallIconAtItsLeft) {
  HICON quad = QuadrantIcon(), green = SolidIcon(kGreen);
  ASSERT_TRUE(quad && green);
  Recorder w;
  ASSERT_TRUE(w.CreateEx(0, nullptr, "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 160, 80), nullptr, 0));
  SetActiveWindow(w.m_hWnd);
  ui::test::PumpMessages();
  const COLORREF caption = ui::GetWindowPixel(w.m_hWnd, 10, 10);
  ASSERT_NE(caption, CLR_INVALID);
  for (int x = 6; x < 22; ++x) ASSERT_EQ(ui::GetWindowPixel(w.m_hWnd, x, 14), caption) << x;

  w.SetIcon(quad, TRUE);  // only a big icon: drawn at the small size
  w.SetWindowText("Icon");  // the text moves right of the icon, off the probes below
  ui::test::PumpMessages();
  struct Probe {
    int x, y;
    COLORREF want;
  };
  const Probe quadrants[] = {
      {6, 7, kRed},        {13, 14, kRed},      {14, 7, kGreen},   {21, 14, kGreen},
      {6, 15, kBlue},      {13, 22, kBlue},     {14, 15, caption}, {21, 22, caption},
      {5, 10, caption},    {22, 10, caption},   {10, 6, caption},  {10, 23, caption},
  };
  for (const Probe& p : quadrants) EXPECT_EQ(ui::GetWindowPixel(w.m_hWnd, p.x, p.y), p.want) << p.x << "," << p.y;
  if (const char* png = std::getenv("UI_ICON_PNG")) ui::WriteWindowPng(w.m_hWnd, png);

  w.SetIcon(green, FALSE);  // a small icon wins over the big one
  ui::test::PumpMessages();
  EXPECT_EQ(ui::GetWindowPixel(w.m_hWnd, 6, 7), kGreen);
  EXPECT_EQ(ui::GetWindowPixel(w.m_hWnd, 21, 22), kGreen);

  w.SetIcon(nullptr, FALSE);
  w.SetIcon(nullptr, TRUE);
  ui::test::PumpMessages();
  for (POINT p : {POINT{6, 7}, POINT{7, 14}, POINT{6, 22}})  // left of the text, back at 8
    EXPECT_EQ(ui::GetWindowPixel(w.m_hWnd, p.x, p.y), caption) << p.x << "," << p.y;

  // A caption without a system menu shows no icon, as on Windows.
  Recorder bare;
  ASSERT_TRUE(bare.CreateEx(0, nullptr, "", WS_POPUP | WS_CAPTION | WS_VISIBLE, CRect(0, 0, 160, 80), nullptr, 0));
  bare.SetIcon(green, FALSE);
  ui::test::PumpMessages();
  const int f = GetSystemMetrics(SM_CXDLGFRAME);
  EXPECT_NE(ui::GetWindowPixel(bare.m_hWnd, f + 2, f + 4), kGreen);
  w.DestroyWindow();
  bare.DestroyWindow();
  DestroyIcon(quad);
  DestroyIcon(green);
}

}  // namespace
