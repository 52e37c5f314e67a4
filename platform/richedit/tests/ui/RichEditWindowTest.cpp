/*
 * Drives the rich edit control as a program would, with window messages, the MFC wrapper and
 * injected input, and checks the text, selection, notifications and pixels that result. The
 * fixture gives its tests fixed font metrics, a reset clipboard and a parent window whose
 * procedure copies the control's notifications into a Recorder and returns the answers the test
 * has set there. Tests make a control with Edit or CRichEditCtrl, act on it, then read its state
 * back. Key state belongs to the thread, so keys held down in a test are released in the same
 * test.
 */
#include <richedit/CRichEditCtrl.h>
#include <richedit/DocumentStream.h>
#include <richedit/FontMetrics.h>

#include "../TestBitmap.h"

#include <gdi/Gdi.h>
#include <gtest/gtest.h>
#include <controls/CEdit.h>
#include <controls/Clipboard.h>
#include <ui/UiTest.h>
#include <ui/WindowApi.h>
#include <base/Library.h>

#include <string>
#include <vector>

namespace {

// What the parent window was told, and what it answers.
struct Recorder {
  std::vector<WORD> commands;
  std::vector<REQRESIZE> resizes;
  std::vector<ENLINK> links;
  std::vector<ENPROTECTED> protections;
  // Nonzero refuses the change to protected text, 0 lets it through.
  LRESULT protectedAnswer = 0;
  // Nonzero tells the control that the parent has dealt with the mouse message, so the control
  // leaves its selection alone.
  LRESULT linkAnswer = 0;
  int Count(WORD code) const {
    int n = 0;
    for (WORD c : commands) n += c == code;
    return n;
  }
};
// Links the window procedure, which has no object of its own, to the running test's Recorder. Null
// between tests, when ParentProc passes everything to DefWindowProc.
Recorder* g_recorder = nullptr;

LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (g_recorder && msg == WM_COMMAND) {
    g_recorder->commands.push_back(HIWORD(wParam));
    return 0;
  }
  if (g_recorder && msg == WM_NOTIFY) {
    // A WM_NOTIFY record starts with NMHDR, so code can be read before the full type is known. The
    // records are stored by value because the sender's copy need not outlive the call.
    const NMHDR* n = reinterpret_cast<const NMHDR*>(lParam);
    switch (n->code) {
      case EN_REQUESTRESIZE:
        g_recorder->resizes.push_back(*reinterpret_cast<const REQRESIZE*>(lParam));
        return 0;
      case EN_LINK:
        g_recorder->links.push_back(*reinterpret_cast<const ENLINK*>(lParam));
        return g_recorder->linkAnswer;
      case EN_PROTECTED:
        g_recorder->protections.push_back(*reinterpret_cast<const ENPROTECTED*>(lParam));
        return g_recorder->protectedAnswer;
      default:
        break;
    }
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// A parent window of 400 by 300 pixels and the shared helpers. rec lives in the fixture, so
// TearDown clears g_recorder before it goes away; destroying the parent takes the child controls
// with it.
class RichEditWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    richedit::SetTestFontMetrics(true);
    ui::ResetClipboard();
    // The window class stays registered for the whole process, so only the first test registers
    // it.
    static bool registered = false;
    if (!registered) {
      WNDCLASS wc;
      memset(&wc, 0, sizeof wc);
      wc.lpfnWndProc = ParentProc;
      wc.lpszClassName = "RichEditTestParent";
      RegisterClass(&wc);
      registered = true;
    }
    g_recorder = &rec;
    parent = CreateWindowEx(0, "RichEditTestParent", "", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                            nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
  }
  void TearDown() override {
    DestroyWindow(parent);
    g_recorder = nullptr;
    richedit::SetTestFontMetrics(false);
  }

  // A child rich edit at (10, 20); the fixed test font makes 9-point lines 12 pixels high and
  // one-byte characters 6 pixels wide.
  HWND Edit(DWORD style, int width = 60, int height = 36) {
    // The rich edit class has to be registered before a window of it can be made.
    AfxInitRichEdit2();
    HWND h = CreateWindowEx(0, RICHEDIT_CLASSA, "", WS_CHILD | WS_VISIBLE | style, 10, 20, width, height,
                            parent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(7)), nullptr, nullptr);
    EXPECT_NE(h, nullptr);
    return h;
  }

  // unsigned char keeps a byte such as 0xD6 from being sign-extended in wParam. SendMessage goes
  // straight to the window procedure, past the message queue.
  static void Type(HWND h, const std::string& text) {
    for (unsigned char c : text) SendMessage(h, WM_CHAR, c, 0);
  }
  static std::string Text(HWND h) {
    char buf[512] = {};
    SendMessage(h, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf));
    return buf;
  }
  // Starts at -1, -1 so that a control that writes nothing is not taken for one with its caret at
  // 0.
  static CHARRANGE Sel(HWND h) {
    CHARRANGE cr{-1, -1};
    SendMessage(h, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&cr));
    return cr;
  }
  static void Select(HWND h, LONG a, LONG b) {
    CHARRANGE cr{a, b};
    SendMessage(h, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&cr));
  }
  // Takes out at most 100 messages, so a window that keeps posting cannot hold the test up.
  // Without TranslateMessage a dispatched key makes no WM_CHAR.
  static void Pump() {
    MSG m;
    for (int i = 0; i < 100 && PeekMessage(&m, nullptr, 0, 0, PM_REMOVE); ++i) DispatchMessage(&m);
  }
  // Key state comes from the input messages the thread retrieves.
  void Shift(HWND h, bool down) {
    PostMessage(h, down ? WM_KEYDOWN : WM_KEYUP, VK_SHIFT, 0);
    Pump();
  }
  // The format goes in through the selection, so a to b stays selected afterwards; tests that need
  // another caret set it again.
  static void SetFormat(HWND h, LONG a, LONG b, DWORD mask, DWORD effects) {
    CHARFORMAT2 cf;
    memset(&cf, 0, sizeof cf);
    cf.cbSize = sizeof cf;
    cf.dwMask = mask;
    cf.dwEffects = effects;
    Select(h, a, b);
    SendMessage(h, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
  }

  Recorder rec;
  HWND parent = nullptr;
};

}  // namespace

TEST_F(RichEditWindow, TypingKeysAndText) {
  HWND h = Edit(ES_MULTILINE, 200, 100);
  SetFocus(h);
  Type(h,
       "ab\xD6\xD0\r"
       "c");  // the two bytes of a double-byte character come one by one
  EXPECT_EQ(Text(h), "ab\xD6\xD0\r\nc");
  // Text length counts bytes, with a break as two: 2 + 2 + 2 + 1 = 7. Positions count characters,
  // with a break as one, so the caret after c is at 5.
  EXPECT_EQ(SendMessage(h, WM_GETTEXTLENGTH, 0, 0), 7);
  EXPECT_EQ(Sel(h).cpMin, 5);
  SendMessage(h, WM_CHAR, VK_BACK, 0);
  SendMessage(h, WM_CHAR, VK_BACK, 0);
  EXPECT_EQ(Text(h), "ab\xD6\xD0");
  SendMessage(h, WM_KEYDOWN, VK_LEFT, 0);
  SendMessage(h, WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_EQ(Text(h), "ab");
  SendMessage(h, WM_KEYDOWN, VK_HOME, 0);
  Type(h, "x");
  EXPECT_EQ(Text(h), "xab");

  // The caret is at 1, after x, and stays the fixed end while Shift extends to 3.
  Shift(h, true);
  SendMessage(h, WM_KEYDOWN, VK_RIGHT, 0);
  SendMessage(h, WM_KEYDOWN, VK_RIGHT, 0);
  Shift(h, false);
  EXPECT_EQ(Sel(h).cpMin, 1);
  EXPECT_EQ(Sel(h).cpMax, 3);
  char sel[16] = {};
  EXPECT_EQ(SendMessage(h, EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(sel)), 2);
  EXPECT_STREQ(sel, "ab");
  SendMessage(h, WM_KEYDOWN, VK_LEFT, 0);  // collapses the selection to its start
  EXPECT_EQ(Sel(h).cpMax, 1);

  HWND single = Edit(0);
  Type(single, "a\rb");  // Enter makes no break in a one-line control
  EXPECT_EQ(Text(single), "ab");
}

TEST_F(RichEditWindow, ReadOnlyRefusesTypingButTakesReplaceSel) {
  HWND h = Edit(ES_MULTILINE | ES_READONLY);
  Type(h, "abc");
  EXPECT_EQ(Text(h), "");
  // EM_REPLACESEL is the program's call, which the read-only style does not stop. It leaves the
  // caret after "set", where the ! lands once typing is allowed.
  SendMessage(h, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("set"));
  EXPECT_EQ(Text(h), "set");
  SendMessage(h, EM_SETREADONLY, 0, 0);
  Type(h, "!");
  EXPECT_EQ(Text(h), "set!");
}

TEST_F(RichEditWindow, ChangeNotificationsFollowTheEventMask) {
  HWND h = Edit(ES_MULTILINE);
  Type(h, "a");
  EXPECT_EQ(rec.Count(EN_CHANGE), 0);
  SendMessage(h, EM_SETEVENTMASK, 0, ENM_CHANGE);
  Type(h, "b");
  SendMessage(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("new"));
  // One for the typed b, one for WM_SETTEXT; the a came before the mask was set.
  EXPECT_EQ(rec.Count(EN_CHANGE), 2);
  SetFormat(h, 0, 1, CFM_BOLD, CFE_BOLD);  // a format alone is no change of the text
  EXPECT_EQ(rec.Count(EN_CHANGE), 2);
  EXPECT_TRUE(rec.resizes.empty());
}

TEST_F(RichEditWindow, RequestResizeHeightsFollowTheText) {
  HWND h = Edit(ES_MULTILINE, 60, 30);
  SendMessage(h, EM_SETEVENTMASK, 0, ENM_REQUESTRESIZE);
  auto lastHeight = [&] { return rec.resizes.back().rc.bottom - rec.resizes.back().rc.top; };
  Type(h, "aaaaaaaaaa");  // ten characters fill one line of 60 pixels
  ASSERT_FALSE(rec.resizes.empty());
  // The rectangle is in the parent's coordinates: the control stands at 10, 20 and is 60 wide, so
  // right is 70.
  EXPECT_EQ(rec.resizes.back().rc.left, 10);
  EXPECT_EQ(rec.resizes.back().rc.top, 20);
  EXPECT_EQ(rec.resizes.back().rc.right, 70);
  EXPECT_EQ(lastHeight(), 12);
  Type(h, "a");
  EXPECT_EQ(lastHeight(), 24);
  // The eleventh a wrapped to a second line and the two breaks add two empty ones: 4 * 12 = 48.
  // Three backspaces take those breaks and that a away again.
  Type(h, "\r\r");
  EXPECT_EQ(lastHeight(), 48);
  for (int i = 0; i < 3; ++i) SendMessage(h, WM_CHAR, VK_BACK, 0);
  EXPECT_EQ(lastHeight(), 12);
  SendMessage(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
  EXPECT_EQ(lastHeight(), 12);  // an empty text still has its line
  size_t before = rec.resizes.size();
  SendMessage(h, EM_REQUESTRESIZE, 0, 0);
  EXPECT_EQ(rec.resizes.size(), before + 1);
}

TEST_F(RichEditWindow, ProtectedTextAsksTheParent) {
  HWND h = Edit(ES_MULTILINE, 200);
  SendMessage(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("abcdef"));
  SetFormat(h, 1, 5, CFM_PROTECTED, CFE_PROTECTED);
  SendMessage(h, EM_SETEVENTMASK, 0, ENM_PROTECTED);
  rec.protectedAnswer = 1;
  Select(h, 3, 3);
  Type(h, "x");
  SendMessage(h, WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_EQ(Text(h), "abcdef");
  ASSERT_EQ(rec.protections.size(), 2u);
  EXPECT_EQ(rec.protections[0].msg, static_cast<UINT>(WM_CHAR));
  // Delete at 3 asks about the character it would remove, 3 to 4.
  EXPECT_EQ(rec.protections[1].chrg.cpMax, 4);
  Select(h, 6, 6);
  Type(h, "g");  // outside the protected run: no question
  EXPECT_EQ(rec.protections.size(), 2u);
  rec.protectedAnswer = 0;
  Select(h, 3, 3);
  Type(h, "x");
  EXPECT_EQ(Text(h), "abcxdefg");
}

TEST_F(RichEditWindow, LinksNotifyMouseMessages) {
  HWND h = Edit(ES_MULTILINE, 200);
  SendMessage(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("go here now"));
  SetFormat(h, 3, 7, CFM_LINK, CFE_LINK);
  Select(h, 0, 0);
  // Characters are 6 pixels wide, so x = 20 falls in the left part of the character at 3, the h
  // where the link starts. The click is handled as in plain text and moves the caret.
  SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3 * 6 + 2, 5));  // no event mask yet
  EXPECT_TRUE(rec.links.empty());
  EXPECT_EQ(Sel(h).cpMin, 3);
  SendMessage(h, EM_SETEVENTMASK, 0, ENM_LINK);
  rec.linkAnswer = 1;
  Select(h, 0, 0);
  // x = 32 is in character 5, but the notification gives the whole link, 3 to 7.
  SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5 * 6 + 2, 5));
  ASSERT_EQ(rec.links.size(), 1u);
  EXPECT_EQ(rec.links[0].msg, static_cast<UINT>(WM_LBUTTONDOWN));
  EXPECT_EQ(rec.links[0].chrg.cpMin, 3);
  EXPECT_EQ(rec.links[0].chrg.cpMax, 7);
  EXPECT_EQ(Sel(h).cpMin, 0);                                    // the parent took the click
  SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 5));  // not on the link
  EXPECT_EQ(rec.links.size(), 1u);
  EXPECT_EQ(Sel(h).cpMin, 0);
}

TEST_F(RichEditWindow, MouseSelectsAndTheWheelScrolls) {
  HWND h = Edit(ES_MULTILINE, 120, 36);
  // Each row takes five positions, four letters and a break, so line n starts at 5 * n. The last
  // break leaves an empty 21st line.
  std::string text;
  for (int i = 0; i < 20; ++i) text += "line\r\n";
  SendMessage(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(7, 2));  // just after the first character
  SendMessage(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(20, 14));  // into the second line
  SendMessage(h, WM_LBUTTONUP, 0, MAKELPARAM(20, 14));
  // x = 7 is nearest the boundary at 6, position 1. y = 14 is in the second line, which starts at
  // 5, and x = 20 is nearest 18, three characters on: 8.
  EXPECT_EQ(Sel(h).cpMin, 1);
  EXPECT_EQ(Sel(h).cpMax, 8);

  EXPECT_EQ(SendMessage(h, EM_GETLINECOUNT, 0, 0), 21);
  SendMessage(h, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
  EXPECT_EQ(SendMessage(h, EM_GETFIRSTVISIBLELINE, 0, 0), 3);
  POINT p{0, 0};
  SendMessage(h, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&p), 3 * 5);  // the first visible line
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 0);
  POINT q{2, 13};
  EXPECT_EQ(SendMessage(h, EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&q)), 4 * 5);
  SendMessage(h, EM_LINESCROLL, 0, -2);
  EXPECT_EQ(SendMessage(h, EM_GETFIRSTVISIBLELINE, 0, 0), 1);
  SendMessage(h, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA * 2), 0);
  EXPECT_EQ(SendMessage(h, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  EXPECT_EQ(SendMessage(h, EM_LINEINDEX, 2, 0), 10);
  EXPECT_EQ(SendMessage(h, EM_LINELENGTH, 11, 0), 4);
  EXPECT_EQ(SendMessage(h, EM_EXLINEFROMCHAR, 0, 11), 2);
}

TEST_F(RichEditWindow, CutCopyPasteAndUndo) {
  HWND h = Edit(ES_MULTILINE, 200);
  SendMessage(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("one two"));
  Select(h, 0, 3);
  SendMessage(h, WM_COPY, 0, 0);
  EXPECT_TRUE(SendMessage(h, EM_CANPASTE, 0, 0));
  Select(h, 7, 7);
  SendMessage(h, WM_PASTE, 0, 0);
  EXPECT_EQ(Text(h), "one twoone");
  Select(h, 3, 7);
  SendMessage(h, WM_CUT, 0, 0);
  EXPECT_EQ(Text(h), "oneone");
  EXPECT_TRUE(SendMessage(h, EM_CANUNDO, 0, 0));
  SendMessage(h, EM_UNDO, 0, 0);
  EXPECT_EQ(Text(h), "one twoone");
  SendMessage(h, EM_REDO, 0, 0);
  EXPECT_EQ(Text(h), "oneone");
  SendMessage(h, EM_SETREADONLY, 1, 0);
  // Pasting is a user's edit and read-only refuses it, unlike EM_REPLACESEL.
  SendMessage(h, WM_PASTE, 0, 0);
  EXPECT_EQ(Text(h), "oneone");

  // The clipboard is the window layer's: what others put there pastes, what the control cuts
  // others read.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  // x, the break, y and the terminating zero make five bytes. SetClipboardData hands the block
  // over to the clipboard, so the test does not free it.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 6);
  memcpy(GlobalLock(block), "x\r\ny\0", 5);
  GlobalUnlock(block);
  SetClipboardData(CF_TEXT, block);
  CloseClipboard();
  SendMessage(h, EM_SETREADONLY, 0, 0);
  Select(h, 0, 0);
  SendMessage(h, WM_PASTE, 0, 0);
  EXPECT_EQ(Text(h), "x\r\nyoneone");
  Select(h, 3, 6);
  SendMessage(h, WM_COPY, 0, 0);
  ASSERT_TRUE(OpenClipboard(nullptr));
  // The handle stays the clipboard's: it is unlocked but not freed, and has to be read before
  // CloseClipboard.
  HGLOBAL copied = static_cast<HGLOBAL>(GetClipboardData(CF_TEXT));
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(copied)), "one");
  GlobalUnlock(copied);
  CloseClipboard();
}

TEST_F(RichEditWindow, PlainEditAndRichEditShareOneClipboard) {
  CRichEditCtrl rich;
  ASSERT_TRUE(rich.Create(ES_MULTILINE | WS_VISIBLE, CRect(0, 0, 120, 60), CWnd::FromHandle(parent), 9));
  CEdit plain;
  ASSERT_TRUE(plain.Create(WS_VISIBLE | ES_AUTOHSCROLL, CRect(0, 70, 120, 90), CWnd::FromHandle(parent), 10));

  // Rich to plain: a GBK word cut from the rich edit pastes into the edit.
  rich.ReplaceSel("\xD0\xC4\xB7\xCE ok", FALSE);
  rich.SetSel(0, 2);
  rich.Cut();
  EXPECT_EQ(Text(rich.m_hWnd), " ok");
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  plain.Paste();
  CString got;
  plain.GetWindowText(got);
  EXPECT_EQ(got, CString("\xD0\xC4\xB7\xCE"));

  // Plain to rich: what the edit copies replaces the rich edit's selection.
  plain.SetWindowText("normal");
  plain.SetSel(0, 4);
  plain.Copy();
  rich.SetSel(0, -1);
  EXPECT_TRUE(rich.CanPaste());
  rich.Paste();
  EXPECT_EQ(Text(rich.m_hWnd), "norm");
}

TEST_F(RichEditWindow, MfcMembersReachTheControl) {
  CRichEditCtrl edit;
  ASSERT_TRUE(edit.Create(ES_MULTILINE | WS_VISIBLE, CRect(0, 0, 120, 60), CWnd::FromHandle(parent), 9));
  edit.SetUndoLimit(42);
  edit.ReplaceSel("\xD6\xD0\xCE\xC4 abc", TRUE);
  edit.SetSel(0, -1);
  long start = -1, end = -1;
  edit.GetSel(start, end);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 6);
  CHARFORMAT2 cf;
  // cbSize is left at 0. The message refuses an odd record size, so the member has to fill it in
  // before sending.
  memset(&cf, 0, sizeof cf);
  cf.dwMask = CFM_BOLD | CFM_COLOR;
  cf.dwEffects = CFE_BOLD;
  cf.crTextColor = RGB(0, 0, 255);
  edit.SetSel(3, 6);
  EXPECT_TRUE(edit.SetSelectionCharFormat(cf));
  CHARFORMAT one;
  edit.SetSel(0, 6);
  // A mask bit comes back set only where the whole selection agrees; positions 0 to 3 are plain
  // and 3 to 6 bold.
  DWORD mask = edit.GetSelectionCharFormat(one);
  EXPECT_EQ(one.cbSize, sizeof(CHARFORMAT));
  EXPECT_EQ(mask & CFM_BOLD, 0u);  // mixed
  EXPECT_EQ(edit.GetSelText(), CString("\xD6\xD0\xCE\xC4 abc"));

  std::string rtf;
  // The cookie carries the address of rtf, since a lambda used as a plain callback can capture
  // nothing. Returning 0 lets the stream go on.
  EDITSTREAM out{reinterpret_cast<DWORD_PTR>(&rtf), 0,
                 [](DWORD_PTR c, LPBYTE b, LONG n, LONG* done) -> DWORD {
                   reinterpret_cast<std::string*>(c)->append(reinterpret_cast<char*>(b), n);
                   *done = n;
                   return 0;
                 }};
  EXPECT_GT(edit.StreamOut(SF_RTF, out), 0);
  edit.SetWindowText("gone");
  EDITSTREAM in{reinterpret_cast<DWORD_PTR>(&rtf), 0, [](DWORD_PTR c, LPBYTE b, LONG n, LONG* done) -> DWORD {
                  auto* s = reinterpret_cast<std::string*>(c);
                  *done = std::min<LONG>(n, static_cast<LONG>(s->size()));
                  memcpy(b, s->data(), *done);
                  // What was handed over leaves the string, so the next call gets the rest; with
                  // nothing left, done is 0 and the stream ends.
                  s->erase(0, *done);
                  return 0;
                }};
  EXPECT_EQ(edit.StreamIn(SF_RTF, in), 6);
  edit.SetSel(4, 5);
  CHARFORMAT2 back;
  edit.GetSelectionCharFormat(back);
  EXPECT_NE(back.dwEffects & CFE_BOLD, 0u);
  EXPECT_EQ(back.crTextColor, RGB(0, 0, 255));
  EXPECT_EQ(edit.LineFromChar(5), 0);
  EXPECT_EQ(edit.GetLineCount(), 1);
  EXPECT_FALSE(edit.GetModify());
  RECT rc;
  edit.GetRect(&rc);
  EXPECT_EQ(rc.right, 120);
  EXPECT_EQ(edit.SetEventMask(ENM_CHANGE), 0u);
  EXPECT_EQ(edit.GetEventMask(), static_cast<DWORD>(ENM_CHANGE));
  EXPECT_EQ(edit.SetBackgroundColor(FALSE, RGB(1, 2, 3)), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(edit.SetBackgroundColor(TRUE, 0), RGB(1, 2, 3));
  edit.DestroyWindow();
}

TEST_F(RichEditWindow, PicturesAndPaintingToPng) {
  HWND h = Edit(ES_MULTILINE, 120, 40);
  SendMessage(h, EM_SETBKGNDCOLOR, 0, RGB(255, 192, 192));
  SendMessage(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("ab"));
  Select(h, 1, 1);

  HBITMAP bitmap = MakeTestBitmap(8, 8, std::vector<DWORD>(64, 0x0000FF00));  // green
  ASSERT_NE(bitmap, nullptr);
  IRichEditOle* ole = nullptr;
  ASSERT_TRUE(SendMessage(h, EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(&ole)));
  REOBJECT ro;
  memset(&ro, 0, sizeof ro);
  ro.cbStruct = sizeof ro;
  ro.cp = REO_CP_SELECTION;
  ro.poleobj = new richedit::PictureObject(bitmap);
  EXPECT_EQ(ole->InsertObject(&ro), S_OK);
  EXPECT_EQ(ole->GetObjectCount(), 1);
  // Gives back the reference that EM_GETOLEINTERFACE handed out.
  ole->Release();
  EXPECT_EQ(SendMessage(h, WM_GETTEXTLENGTH, 0, 0), 3);  // the picture takes one position
  Select(h, 1, 2);
  EXPECT_EQ(SendMessage(h, EM_SELECTIONTYPE, 0, 0), SEL_OBJECT);

  ui::UpdateWindowTree(parent);
  // The picture stands after the 6-pixel "a" on the baseline of a 12-pixel line (descent 2).
  EXPECT_EQ(ui::GetWindowPixel(h, 6 + 3, 10 - 3), RGB(0, 255, 0));
  EXPECT_EQ(ui::GetWindowPixel(h, 100, 35), RGB(255, 192, 192));
  EXPECT_TRUE(ui::WriteWindowPng(h, "richedit_window.png"));
}

TEST(RichEditLibrary, LoadsUnderItsWindowsName) {
  HMODULE module = LoadLibrary("RICHED20.DLL");
  ASSERT_NE(module, nullptr);
  EXPECT_NE(GetProcAddress(module, "RichEditModuleVersion"), nullptr);
  EXPECT_TRUE(AfxInitRichEdit2());
  WNDCLASS wc;
  EXPECT_TRUE(GetClassInfo(nullptr, "RichEdit20A", &wc));
  FreeLibrary(module);
}

TEST_F(RichEditWindow, FontsTargetDeviceAndPrintingThroughTheControl) {
  CRichEditCtrl edit;
  ASSERT_TRUE(edit.Create(ES_MULTILINE | WS_VISIBLE, CRect(0, 0, 60, 40), CWnd::FromHandle(parent), 11));
  edit.SetWindowText("aaaa bbbb cccc");
  EXPECT_EQ(edit.GetLineCount(), 2);

  // WM_SETFONT makes the font the default format, which unformatted text follows: 18 pixels.
  LOGFONT lf;
  memset(&lf, 0, sizeof lf);
  lf.lfHeight = -18;
  lf.lfWeight = FW_BOLD;
  strcpy(lf.lfFaceName, "Arial");
  HFONT font = CreateFontIndirect(&lf);
  edit.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  CHARFORMAT2 cf;
  edit.GetDefaultCharFormat(cf);
  // 18 pixels at 96 dpi are 18 * 15 = 270 twips.
  EXPECT_EQ(cf.yHeight, 270);
  EXPECT_STREQ(cf.szFaceName, "Arial");
  edit.SetSel(0, 1);
  edit.GetSelectionCharFormat(cf);
  EXPECT_NE(cf.dwEffects & CFE_BOLD, 0u);
  EXPECT_EQ(edit.GetLineCount(), 3);  // 9 pixels a character now: "aaaa " "bbbb " "cccc"
  EXPECT_EQ(edit.SendMessage(WM_GETFONT), reinterpret_cast<LRESULT>(font));

  EXPECT_TRUE(edit.SetTargetDevice(static_cast<HDC>(nullptr), 1));  // no wrapping
  EXPECT_EQ(edit.GetLineCount(), 1);
  EXPECT_TRUE(edit.SetTargetDevice(static_cast<HDC>(nullptr), 0));
  EXPECT_EQ(edit.GetLineCount(), 3);

  gdi::Surface page(300, 300);
  HDC hdc = gdi::CreateSurfaceDC(&page, POINT{0, 0}, RECT{0, 0, 300, 300});
  FORMATRANGE fr;
  memset(&fr, 0, sizeof fr);
  fr.hdc = fr.hdcTarget = hdc;
  fr.rc = RECT{0, 0, 900, 270};  // 60 x 18 pixels: one line of the 18-pixel font
  fr.rcPage = fr.rc;
  fr.chrg = CHARRANGE{0, -1};
  // Gives the position where the next page starts: "aaaa " is 0 to 5. The next call measures from
  // there to 10.
  EXPECT_EQ(edit.FormatRange(&fr, TRUE), 5);
  fr.chrg.cpMin = 5;
  EXPECT_EQ(edit.FormatRange(&fr, FALSE), 10);
  EXPECT_TRUE(edit.DisplayBand(&fr.rc));
  // A null range drops what FormatRange kept for printing, after which DisplayBand has nothing to
  // show and fails.
  edit.FormatRange(nullptr, FALSE);
  EXPECT_FALSE(edit.DisplayBand(&fr.rc));
  gdi::ReleaseSurfaceDC(hdc);
  edit.DestroyWindow();
  // WM_SETFONT does not pass the font's ownership to the control, so the test deletes it, after
  // the window that uses it is gone.
  DeleteObject(font);
}

TEST_F(RichEditWindow, OneLineControlsScrollSidewaysAndBarsFollowTheLines) {
  HWND single = Edit(ES_AUTOHSCROLL, 60, 12);
  SetFocus(single);
  Type(single, "abcdefghijklmnop");  // 96 pixels in a 60-pixel control
  POINT p{0, 0};
  SendMessage(single, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&p), 16);
  EXPECT_GE(p.x, 0);
  EXPECT_LT(p.x, 60);  // the caret stays inside
  SendMessage(single, WM_KEYDOWN, VK_HOME, 0);
  SendMessage(single, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&p), 0);
  EXPECT_EQ(p.x, 0);

  HWND multi = Edit(ES_MULTILINE | WS_VSCROLL, 80, 24);
  std::string text;
  for (int i = 0; i < 6; ++i) text += "row\r\n";
  SendMessage(multi, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  SendMessage(multi, WM_VSCROLL, SB_PAGEDOWN, 0);
  // 24 pixels show two lines, so a page down moves by two.
  EXPECT_EQ(SendMessage(multi, EM_GETFIRSTVISIBLELINE, 0, 0), 2);
  SCROLLINFO si;
  memset(&si, 0, sizeof si);
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(multi, SB_VERT, &si));
  EXPECT_EQ(si.nMax, 6);
  EXPECT_EQ(si.nPos, 2);
}

namespace {

// A control class of the kind the report items derive: it sees each character first and leaves
// the rest to the control through the default handling.
class NoDigits : public CRichEditCtrl {
 public:
  int seen = 0;

 protected:
  // Counts a digit as seen but does not pass it on, so the control never gets it; other characters
  // reach the control through the base handler.
  void OnChar(UINT ch, UINT repeat, UINT flags) override {
    ++seen;
    if (ch >= '0' && ch <= '9') return;
    CRichEditCtrl::OnChar(ch, repeat, flags);
  }
};

}  // namespace

TEST_F(RichEditWindow, DerivedClassesSeeMessagesBeforeTheControl) {
  NoDigits edit;
  ASSERT_TRUE(
      edit.CreateEx(0, ES_MULTILINE | WS_VISIBLE, CRect(0, 0, 100, 30), CWnd::FromHandle(parent), 12));
  Type(edit.m_hWnd, "a1b2");
  EXPECT_EQ(edit.seen, 4);
  CString text;
  edit.GetWindowText(text);
  EXPECT_EQ(text, CString("ab"));

  // WM_PRINTCLIENT paints the client area into a DC of the caller's choosing.
  edit.SetBackgroundColor(FALSE, RGB(10, 200, 10));
  gdi::Surface s(100, 30);
  HDC hdc = gdi::CreateSurfaceDC(&s, POINT{0, 0}, RECT{0, 0, 100, 30});
  edit.SendMessage(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(hdc), PRF_CLIENT);
  gdi::ReleaseSurfaceDC(hdc);
  // The two letters cover 12 by 12 pixels at the top left, so this point shows the background.
  EXPECT_EQ(s.GetPixel(90, 25), RGB(10, 200, 10));
  edit.DestroyWindow();
}

TEST_F(RichEditWindow, ControlKeysWorkOnTheKeyDownAndTheirCharactersDoNothing) {
  HWND h = Edit(ES_MULTILINE, 200);
  SetFocus(h);
  Type(h, "abc");
  // Posted, since key state follows the messages the thread retrieves; the sent keys below then
  // find Ctrl down.
  PostMessage(h, WM_KEYDOWN, VK_CONTROL, 0);
  Pump();
  SendMessage(h, WM_KEYDOWN, 'A', 0);
  EXPECT_EQ(Sel(h).cpMax, 3);
  SendMessage(h, WM_KEYDOWN, 'C', 0);
  // End drops the selection and goes to the end, so the paste adds to the text instead of
  // replacing it.
  SendMessage(h, WM_KEYDOWN, VK_END, 0);
  SendMessage(h, WM_KEYDOWN, 'V', 0);
  EXPECT_EQ(Text(h), "abcabc");
  SendMessage(h, WM_KEYDOWN, 'Z', 0);
  EXPECT_EQ(Text(h), "abc");
  SendMessage(h, WM_KEYDOWN, 'Y', 0);
  EXPECT_EQ(Text(h), "abcabc");
  PostMessage(h, WM_KEYUP, VK_CONTROL, 0);
  Pump();
  // The characters a message loop makes of those keys change nothing more.
  for (WPARAM ch : {1, 3, 22, 24, 25, 26}) SendMessage(h, WM_CHAR, ch, 0);
  // 1, 3, 22, 24, 25 and 26 are the characters of Ctrl+A, C, V, X, Y and Z; the keys have already
  // acted, so a second paste or undo here would show in the text.
  EXPECT_EQ(Text(h), "abcabc");
  SendMessage(h, WM_KEYDOWN, 'Z', 0);  // without Ctrl a letter key does nothing by itself
  EXPECT_EQ(Text(h), "abcabc");
}

TEST_F(RichEditWindow, InjectedUserInput) {
  HWND h = Edit(ES_MULTILINE, 200, 40);
  ui::test::Click(h, POINT{5, 5});
  EXPECT_EQ(GetFocus(), h);
  ui::test::Type("one \xD6\xD0\xCE\xC4 three");
  EXPECT_EQ(Text(h), "one \xD6\xD0\xCE\xC4 three");
  ui::test::DoubleClick(h, POINT{2 * 6, 5});  // in "one"
  EXPECT_EQ(Sel(h).cpMin, 0);
  EXPECT_EQ(Sel(h).cpMax, 3);
  ui::test::KeyPress(VK_END);
  ui::test::KeyDown(VK_SHIFT);
  ui::test::KeyPress(VK_LEFT);
  ui::test::KeyPress(VK_LEFT);
  ui::test::KeyUp(VK_SHIFT);
  // The text is 12 positions long: 3 + 1 + 2 + 1 + 5. Shift+Left twice from the end reaches 10,
  // the final "ee".
  EXPECT_EQ(Sel(h).cpMin, 10);
  EXPECT_EQ(Sel(h).cpMax, 12);
  ui::test::KeyPress(VK_BACK);
  EXPECT_EQ(Text(h), "one \xD6\xD0\xCE\xC4 thr");
  ui::test::KeyDown(VK_CONTROL);
  ui::test::KeyPress('Z');
  ui::test::KeyUp(VK_CONTROL);
  EXPECT_EQ(Text(h), "one \xD6\xD0\xCE\xC4 three");
}

TEST_F(RichEditWindow, StylesAtCreation) {
  HWND centred = Edit(ES_MULTILINE | ES_CENTER, 60);
  EXPECT_FALSE(SendMessage(centred, EM_GETMODIFY, 0, 0));
  Type(centred, "ab");
  POINT p{0, 0};
  SendMessage(centred, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&p), 0);
  EXPECT_EQ(p.x, 24);  // (60 - 12) / 2
  EXPECT_TRUE(SendMessage(centred, EM_GETMODIFY, 0, 0));
  HWND right = Edit(ES_MULTILINE | ES_RIGHT | ES_READONLY, 60);
  SendMessage(right, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("ab"));
  SendMessage(right, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&p), 0);
  EXPECT_EQ(p.x, 48);
  EXPECT_NE(SendMessage(right, EM_GETOPTIONS, 0, 0) & ECO_READONLY, 0);
}

TEST_F(RichEditWindow, BadArgumentsFailWithoutHarm) {
  HWND h = Edit(ES_MULTILINE, 100);
  SendMessage(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("abc\r\ndef"));
  // Null records are refused (or answered with 0), never written through.
  for (UINT msg : {EM_EXGETSEL, EM_EXSETSEL, EM_GETTEXTRANGE, EM_STREAMIN, EM_STREAMOUT, EM_FORMATRANGE,
                   EM_GETRECT, EM_CHARFROMPOS, EM_GETOLEINTERFACE, EM_SETCHARFORMAT, EM_SETPARAFORMAT,
                   EM_GETSELTEXT, EM_DISPLAYBAND, WM_GETTEXT}) {
    SendMessage(h, msg, 0, 0);
  }
  SendMessage(h, EM_POSFROMCHAR, 0, 2);
  SendMessage(h, EM_GETTEXTLENGTHEX, 0, 0);
  EXPECT_EQ(Text(h), "abc\r\ndef");

  CHARFORMAT2 bad;
  memset(&bad, 0, sizeof bad);
  bad.cbSize = 7;
  bad.dwMask = CFM_BOLD;
  bad.dwEffects = CFE_BOLD;
  Select(h, 0, -1);
  EXPECT_FALSE(SendMessage(h, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&bad)));
  PARAFORMAT2 badPara;
  memset(&badPara, 0, sizeof badPara);
  badPara.cbSize = 3;
  EXPECT_FALSE(SendMessage(h, EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&badPara)));

  // Positions outside the text are taken to its ends.
  struct Case {
    // a and b are what is asked for, min and max what must come back. The text has 7 positions,
    // the break counting once. {0, -1} selects it whole, {5, 1} is put in order, and {-5, 2}
    // leaves 0, 0 rather than 0, 2.
    LONG a, b, min, max;
  } cases[] = {{-5, 2, 0, 0}, {2, 999, 2, 7}, {999, 999, 7, 7}, {0, -1, 0, 7}, {5, 1, 1, 5}};
  for (const Case& c : cases) {
    // Starts from a known selection, so an earlier case cannot pass for this one.
    Select(h, 0, 0);
    Select(h, c.a, c.b);
    EXPECT_EQ(Sel(h).cpMin, c.min) << c.a << "," << c.b;
    EXPECT_EQ(Sel(h).cpMax, c.max) << c.a << "," << c.b;
  }
  POINT p{-1, -1};
  SendMessage(h, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&p), 1000);
  EXPECT_GE(p.x, 0);
  // A line past the end has no index, while a position past the end belongs to the last line, 1.
  EXPECT_EQ(SendMessage(h, EM_LINEINDEX, 99, 0), -1);
  EXPECT_EQ(SendMessage(h, EM_EXLINEFROMCHAR, 0, 99), 1);
  char small[4] = {};
  // Four bytes hold three characters and the terminating zero; the count leaves the zero out.
  EXPECT_EQ(SendMessage(h, WM_GETTEXT, sizeof small, reinterpret_cast<LPARAM>(small)), 3);
  EXPECT_STREQ(small, "abc");
}

TEST_F(RichEditWindow, InputMethodCharactersComeWhole) {
  HWND h = Edit(ES_MULTILINE, 200);
  Type(h, "a");
  // The lead byte is the high one. The character goes in as one position, so the caret ends at 3
  // after b.
  SendMessage(h, WM_IME_CHAR, 0xD6D0, 0);  // both bytes in one message
  SendMessage(h, WM_IME_CHAR, 'b', 0);
  EXPECT_EQ(Text(h),
            "a\xD6\xD0"
            "b");
  EXPECT_EQ(Sel(h).cpMin, 3);
}
