// Modal things on a real X server as a person meets them: message boxes and modal dialogs that
// show over their owner, take the keyboard and the mouse, and give back what was chosen; the
// screen's size and work area from the display.

#include <testing/X11TestSupport.h>

#include <controls/Controls.h>
#include <gdi/Gdi.h>
#include <ui/Monitors.h>

#include <X11/Xatom.h>

#include <cstring>

using namespace x11test;

namespace {

// A frame that counts the clicks that reach it; asked to close, it asks the user.
class Owner : public CWnd {
 public:
  int clicks = 0;
  // Stays 0 until the box asked in WM_CLOSE has returned. The answers of a Yes/No box are nonzero,
  // so a test can wait for a nonzero value as the sign that the user has answered.
  int closeAnswer = 0;
  bool Make(int x, int y, int w, int h, const char* title = "owner") {
    LPCTSTR cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW));
    return CreateEx(0, cls, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(x, y, x + w, y + h), nullptr, 0) != FALSE;
  }

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_LBUTTONDOWN) ++clicks;
    if (msg == WM_CLOSE) {
      // The box runs its own message loop inside this handler, so WM_CLOSE is not finished until a
      // button is chosen. Returning 0 afterwards keeps the frame alive whatever the answer, and
      // the test can go on using it.
      closeAnswer = MessageBox("是否关闭?", "询问", MB_YESNO);
      return 0;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

// Reads a property that holds a list of atoms, at most the first 32. A property that is absent or
// of another type gives an empty list, so HasAtom then reports false instead of the test failing
// here.
std::vector<Atom> AtomsOf(unsigned long xid, const char* property) {
  std::vector<Atom> out;
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  // Xlib hands back format 32 data as an array of C longs, also where a long has 64 bits. That is
  // why the elements are read as Atom and not as 32-bit integers.
  if (XGetWindowProperty(Peer(), xid, XInternAtom(Peer(), property, False), 0, 32, False, XA_ATOM, &type,
                         &format, &count, &after, &data) == Success &&
      data && format == 32)
    for (unsigned long i = 0; i < count; ++i) out.push_back(((Atom*)data)[i]);
  if (data) XFree(data);
  return out;
}

bool HasAtom(const std::vector<Atom>& atoms, const char* name) {
  Atom a = XInternAtom(Peer(), name, False);
  for (Atom x : atoms)
    if (x == a) return true;
  return false;
}

// Dark pixels (text, icons, frames) in a rectangle of a picture.
int DarkPixels(XImage* img, RECT r) {
  int n = 0;
  // The rectangle is cut to the picture first, so one that reaches past an edge reads no pixel
  // outside the image, and one wholly outside counts 0.
  for (int y = std::max<int>(0, r.top); y < std::min<int>(img->height, r.bottom); ++y)
    for (int x = std::max<int>(0, r.left); x < std::min<int>(img->width, r.right); ++x) {
      COLORREF c = PixelOf(img, x, y);
      // The three channels are summed, out of 765 for white. A grey of 66 per channel gives 198
      // and counts as dark, a grey of 67 gives 201 and does not.
      if (GetRValue(c) + GetGValue(c) + GetBValue(c) < 200) ++n;
    }
  return n;
}

// A client point of the box's button that says `label` (found by its id's place: the buttons sit
// right-aligned in the box's band, in the order of the type).
POINT BoxButtonCentre(HWND box, int index, int count) {
  // `index` counts from 0 at the left, and `count` must be the number of buttons the box's type
  // has, since the row is laid out backwards from the right edge.
  RECT client;
  GetClientRect(box, &client);
  // Buttons are at least 75 wide, 7 apart, 12 from the right edge, in the band's middle.
  const int w = 75, gap = 7, right = client.right - 12;
  // With a client width of 300 and two buttons, right is 288. Button 0 starts at 288 - 150 - 7 =
  // 131 and button 1 at 288 - 75 = 213, so their centres lie at 168 and 250.
  const int left = right - (count - index) * w - (count - index - 1) * gap;
  return ScreenPoint(box, left + w / 2, client.bottom - 45 / 2);
}

class ModalX11 : public X11Test {};

TEST_F(ModalX11, MessageBoxShowsOverItsOwnerAndTakesTheKeyboard) {
  Owner owner;
  ASSERT_TRUE(owner.Make(200, 150, 600, 400));
  ASSERT_TRUE(PumpUntil([&] { return ShownOnDisplay(owner.m_hWnd); }));
  // Both flags are set from inside the script. An ASSERT in a step leaves that step's lambda and
  // not the test, so `looked` is what tells the test that the checks ran to their end.
  bool ownerDisabled = false, looked = false;
  HWND seen = nullptr;
  Person person;
  person
      .Then([&] {
        seen = ShownWindowOfClass("SuiteMessageBox");
        return seen && ShowsItsPicture(seen, "x11-message-box.png");
      })
      .Do([&] {
        // This has to be read while the box is up, because the owner is enabled again by the time
        // MessageBox returns.
        ownerDisabled = !owner.IsWindowEnabled();
        unsigned long xid = ui::display::XWindowOf(seen);
        // Starts at 0 so that a box without the hint fails the comparison below.
        Window transientFor = 0;
        XGetTransientForHint(Peer(), xid, &transientFor);
        EXPECT_EQ(transientFor, ui::display::XWindowOf(owner.m_hWnd));
        EXPECT_TRUE(HasAtom(AtomsOf(xid, "_NET_WM_STATE"), "_NET_WM_STATE_MODAL"));
        EXPECT_TRUE(HasAtom(AtomsOf(xid, "_NET_WM_WINDOW_TYPE"), "_NET_WM_WINDOW_TYPE_DIALOG"));
        // Centred on the owner.
        CRect box, own;
        // The comparison allows one pixel, since halving an odd width or height may round either
        // way.
        GetWindowRect(seen, &box);
        owner.GetWindowRect(&own);
        EXPECT_NEAR(box.CenterPoint().x, own.CenterPoint().x, 1);
        EXPECT_NEAR(box.CenterPoint().y, own.CenterPoint().y, 1);
        EXPECT_EQ(GetActiveWindow(), seen);
        // Its text and its two buttons are drawn.
        XImage* img = GrabWindow(seen);
        ASSERT_TRUE(img);
        RECT client;
        GetClientRect(seen, &client);
        POINT origin = ScreenPoint(seen, 0, 0);
        RECT wr;
        GetWindowRect(seen, &wr);
        // The picture begins at the window's outer corner, while client coordinates begin inside
        // the caption and border. dx and dy carry a client point over to the picture.
        const int dx = origin.x - wr.left, dy = origin.y - wr.top;
        // The lowest 50 client pixels are left out, so the labels in the button band cannot pass
        // for the message text.
        EXPECT_GT(DarkPixels(img, RECT{dx + 50, dy + 10, dx + client.right - 10, dy + client.bottom - 50}), 50)
            << "the text";
        for (int i = 0; i < 2; ++i) {
          POINT c = BoxButtonCentre(seen, i, 2);
          // The area is 50 by 16 around the centre. It reaches 25 to each side where the button
          // reaches about 37, so the button's side edges are not counted as label.
          RECT label{c.x - wr.left - 25, c.y - wr.top - 8, c.x - wr.left + 25, c.y - wr.top + 8};
          EXPECT_GT(DarkPixels(img, label), 10) << "button " << i;
        }
        XDestroyImage(img);
        looked = true;
        // The owner takes no clicks while the box is up.
        ClickAt(ScreenPoint(owner.m_hWnd, 30, 30));
      })
      .Wait(150)
      .Do([] { Key(XK_Return); });
  // This call blocks until the box is answered, so the whole script has to be set up before it.
  // The steps run while the box waits, and the Enter key in the last one ends it.
  int answer = owner.MessageBox("报告还没保存，是否退出报告编辑?\n选择“否”可以继续编辑。", "提示", MB_YESNO | MB_ICONQUESTION);
  EXPECT_TRUE(looked);
  EXPECT_EQ(answer, IDYES) << "Enter takes the default button";
  EXPECT_TRUE(ownerDisabled);
  // The click went out 150 ms before Enter, so one that got through to the owner would have been
  // counted by now.
  EXPECT_EQ(owner.clicks, 0);
  EXPECT_TRUE(owner.IsWindowEnabled());
  EXPECT_FALSE(IsWindow(seen));
  EXPECT_TRUE(PumpUntil([&] { return GetActiveWindow() == owner.m_hWnd; })) << "the activation goes back";
}

struct KeyCase {
  const char* what;
  UINT type;
  // Gets the box's window because clicks need it to work out a screen point. The key cases ignore
  // it, since keys go to whatever holds the keyboard.
  std::function<void(HWND)> press;
  int answer;
};

TEST_F(ModalX11, KeysAndClicksGiveTheirButtons) {
  Owner owner;
  ASSERT_TRUE(owner.Make(100, 100, 500, 300));
  ASSERT_TRUE(PumpUntil([&] { return ShownOnDisplay(owner.m_hWnd); }));
  const KeyCase cases[] = {
      {"Escape is Cancel", MB_YESNOCANCEL, [](HWND) { Key(XK_Escape); }, IDCANCEL},
      {"Escape on a lone OK", MB_OK | MB_ICONINFORMATION, [](HWND) { Key(XK_Escape); }, IDOK},
      {"Escape without Cancel does nothing, then N", MB_YESNO,
       [](HWND) {
         // If Escape closed the box, the answer would not be the IDNO that the following N gives.
         Key(XK_Escape);
         Key(XK_n);
       },
       IDNO},
      {"Alt and the letter", MB_YESNOCANCEL | MB_ICONWARNING, [](HWND) { KeyWith(XK_n, {XK_Alt_L}); }, IDNO},
      {"Right then Enter", MB_OKCANCEL, [](HWND) {
         Key(XK_Right);
         Key(XK_Return);
       },
       IDCANCEL},
      {"second default", MB_RETRYCANCEL | MB_DEFBUTTON2 | MB_ICONERROR, [](HWND) { Key(XK_Return); }, IDCANCEL},
      {"a click on 否", MB_YESNO, [](HWND box) { ClickAt(BoxButtonCentre(box, 1, 2)); }, IDNO},
      {"a click on 重试", MB_ABORTRETRYIGNORE, [](HWND box) { ClickAt(BoxButtonCentre(box, 1, 3)); }, IDRETRY},
      {"the close button of the caption", MB_OKCANCEL, [](HWND box) { SendMessage(box, WM_CLOSE, 0, 0); },
       IDCANCEL},
  };
  for (const KeyCase& c : cases) {
    // Fresh for each case: the condition below stores the window it finds here, and the press step
    // uses it after the short wait.
    HWND box = nullptr;
    Person person;
    person.Then([&] { return (box = ShownWindowOfClass("SuiteMessageBox")) != nullptr; }).Wait(60).Do([&] {
      c.press(box);
    });
    EXPECT_EQ(owner.MessageBox("消息正文", "标题", c.type), c.answer) << c.what;
  }
}

TEST_F(ModalX11, ABoxAskedWhileTheDisplayCloseRequestIsHandledShows) {
  Owner owner;
  ASSERT_TRUE(owner.Make(100, 100, 400, 300));
  ASSERT_TRUE(PumpUntil([&] { return ShownOnDisplay(owner.m_hWnd); }));
  // The desktop's close button: the program's WM_CLOSE runs while the display is being served,
  // and the box it asks must still show and take the keyboard.
  Person person;
  person.Then([] { return ShownWindowOfClass("SuiteMessageBox") != nullptr; }).Do([] { Key(XK_n); });
  // The request is handled in the PumpUntil below. Owner opens its box from there, so the
  // condition is not looked at again until the N key has ended the box.
  suitetest::SendCloseRequest(Peer(), ui::display::XWindowOf(owner.m_hWnd));
  EXPECT_TRUE(PumpUntil([&] { return owner.closeAnswer != 0; }));
  EXPECT_EQ(owner.closeAnswer, IDNO);
}

// A frame that keeps the characters typed into it and what it had when asked to close.
class Typed : public Owner {
 public:
  std::string text, atClose;
  bool closed = false;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_CHAR) text += (char)wParam;
    if (msg == WM_CLOSE) {
      // A copy taken at the moment of the request, so characters that arrive later cannot hide a
      // wrong order. Returning here also keeps Owner from opening its box.
      atClose = text;
      closed = true;
      return 0;
    }
    return Owner::WindowProc(msg, wParam, lParam);
  }
};

TEST_F(ModalX11, KeysTypedJustBeforeTheCloseButtonReachTheWindowFirst) {
  Typed frame;
  ASSERT_TRUE(frame.Make(100, 100, 400, 300));
  ASSERT_TRUE(PumpUntil([&] { return ShownOnDisplay(frame.m_hWnd); }));
  // Once the display gives the frame the keyboard, three keys and at once the close button.
  const unsigned long xid = ui::display::XWindowOf(frame.m_hWnd);
  ASSERT_TRUE(PumpUntil([&] {
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(Peer(), &focus, &revert);
    return focus == xid;
  }));
  TypeKeys("abc");
  suitetest::SendCloseRequest(Peer(), xid);
  ASSERT_TRUE(PumpUntil([&] { return frame.closed; }));
  // A close request that overtook the keys would leave a shorter text here, such as "ab" or
  // nothing.
  EXPECT_EQ(frame.atClose, "abc");
}

TEST_F(ModalX11, AnOwnerDestroyedWhileTheBoxShowsGivesCancel) {
  auto* owner = new Owner;
  ASSERT_TRUE(owner->Make(100, 100, 400, 300));
  ASSERT_TRUE(PumpUntil([&] { return ShownOnDisplay(owner->m_hWnd); }));
  // The handle is kept apart from the object, because MFC clears m_hWnd when the window is
  // destroyed.
  HWND ownerWnd = owner->m_hWnd;
  Person person;
  person.Then([] { return ShownWindowOfClass("SuiteMessageBox") != nullptr; }).Do([&] { ::DestroyWindow(ownerWnd); });
  // A Yes/No box has no Cancel button, and Escape does nothing in it, so IDCANCEL here comes from
  // the loss of the owner and not from a key.
  EXPECT_EQ(MessageBox(ownerWnd, "正文", "标题", MB_YESNO), IDCANCEL);
  EXPECT_EQ(WindowOfClass("SuiteMessageBox"), nullptr);
  delete owner;
}

// A dialog with an edit box; OK keeps the text.
class NameDialog : public CDialog {
 public:
  CString name;
  NameDialog(CWnd* parent) : CDialog((UINT)0, parent) {
    // The dialog has no resource, hence the id 0 above. The template is built in memory and has to
    // be set before DoModal creates the window. The edit box's id 100 is the one OnOK and the
    // tests look it up by.
    DialogTemplate t;
    t.cx = 200;
    t.cy = 80;
    t.caption = "输入名字";
    t.Add("Static", "名字:", 0xFFFF, 10, 12, 40, 10)
        .Add("Edit", "", 100, 50, 10, 140, 14, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL)
        .Add("Button", "确定", IDOK, 80, 56, 50, 16, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON)
        .Add("Button", "取消", IDCANCEL, 140, 56, 50, 16, WS_VISIBLE | WS_TABSTOP);
    SetTemplate(t);
  }

 protected:
  void OnOK() override {
    // The text is fetched before the base class ends the dialog, since the edit box is gone once
    // DoModal returns. Cancel does not come through here and leaves `name` empty.
    GetDlgItemText(100, name);
    CDialog::OnOK();
  }
};

TEST_F(ModalX11, ModalDialogTakesTypingAndItsOkWhileTheOwnerIgnoresClicks) {
  Owner owner;
  ASSERT_TRUE(owner.Make(150, 120, 640, 480));
  ASSERT_TRUE(PumpUntil([&] { return ShownOnDisplay(owner.m_hWnd); }));
  NameDialog dlg(&owner);
  bool modalState = false;
  Person person;
  // The dialog's window does not exist until DoModal runs, so m_hWnd is tested before it is used.
  person.Then([&] { return dlg.m_hWnd && ShownOnDisplay(dlg.m_hWnd) && ShowsItsPicture(dlg.m_hWnd); })
      .Do([&] {
        modalState = HasAtom(AtomsOf(ui::display::XWindowOf(dlg.m_hWnd), "_NET_WM_STATE"), "_NET_WM_STATE_MODAL");
        ClickAt(ScreenPoint(owner.m_hWnd, 20, 20));  // refused: the dialog comes first
      })
      .Wait(100)
      .Do([&] { TypeKeys("Zhang San"); })
      .Then([&] { return TextOf(*dlg.GetDlgItem(100)) == "Zhang San"; })
      .Do([&] { ShowsItsPicture(dlg.m_hWnd, "x11-modal-dialog.png"); })
      .Do([&] {
        CRect ok;
        // GetWindowRect gives screen coordinates, which ClickAt takes as they are.
        dlg.GetDlgItem(IDOK)->GetWindowRect(&ok);
        ClickAt(POINT{ok.CenterPoint().x, ok.CenterPoint().y});
      });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.name, CString("Zhang San"));
  EXPECT_TRUE(modalState);
  EXPECT_EQ(owner.clicks, 0);
  EXPECT_TRUE(owner.IsWindowEnabled());
}

TEST_F(ModalX11, ABoxOverAModalDialogAndAQuitThatEndsBoth) {
  Owner owner;
  ASSERT_TRUE(owner.Make(150, 120, 640, 480));
  ASSERT_TRUE(PumpUntil([&] { return ShownOnDisplay(owner.m_hWnd); }));
  NameDialog dlg(&owner);
  int boxAnswer = 0;
  bool dialogDisabledUnderBox = false;
  Person person;
  person.Then([&] { return dlg.m_hWnd && ShownOnDisplay(dlg.m_hWnd); })
      .Do([&] {
        // The box is asked from inside the dialog's loop: a nested modal over the dialog.
        Person inner;
        inner.Then([] { return ShownWindowOfClass("SuiteMessageBox") != nullptr; })
            .Do([&] { dialogDisabledUnderBox = !dlg.IsWindowEnabled(); })
            .Do([] { Key(XK_y); });
        // Blocks this step until the inner script presses Y. `inner` lives in the same scope, so
        // it outlasts the box it answers, and the quit in the next step is posted with the box
        // already closed.
        boxAnswer = dlg.MessageBox("保存修改?", "询问", MB_YESNO);
      })
      .Do([] { PostQuitMessage(3); });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL) << "ended by the quit";
  EXPECT_EQ(boxAnswer, IDYES);
  EXPECT_TRUE(dialogDisabledUnderBox);
  MSG msg;
  // The dialog's loop took the quit out of the queue to end itself, and posts it again for the
  // loop outside. Removing it here also keeps it from ending a loop in a later test.
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the quit is posted again";
  EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(ModalX11, DialogWhoseOwnerGoesEndsWithCancel) {
  auto* owner = new Owner;
  ASSERT_TRUE(owner->Make(100, 100, 500, 400));
  ASSERT_TRUE(PumpUntil([&] { return ShownOnDisplay(owner->m_hWnd); }));
  HWND ownerWnd = owner->m_hWnd;
  NameDialog dlg(owner);
  Person person;
  person.Then([&] { return dlg.m_hWnd && ShownOnDisplay(dlg.m_hWnd); }).Do([&] { ::DestroyWindow(ownerWnd); });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(dlg.m_hWnd, nullptr);
  // Deleted after DoModal has returned, because the dialog was given this object as its parent.
  delete owner;
}

TEST_F(ModalX11, ScreenAndWorkAreaComeFromTheDisplay) {
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1024);
  // A desktop panel of 40 pixels at the bottom, as a window manager announces it.
  Atom area = XInternAtom(Peer(), "_NET_WORKAREA", False);
  // Left, top, width and height: 1024 - 40 = 984. The values are longs because Xlib expects format
  // 32 data in that form.
  long values[4] = {0, 0, 1280, 984};
  XChangeProperty(Peer(), DefaultRootWindow(Peer()), area, XA_CARDINAL, 32, PropModeReplace,
                  (unsigned char*)values, 4);
  XSync(Peer(), False);
  RECT work{};
  // The change comes back to the program through its own connection to the display, so messages
  // are pumped until the new work area is seen.
  EXPECT_TRUE(PumpUntil([&] {
    SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    return work.bottom == 984;
  }));
  // The full-screen client height is the work area less a caption: a caption of 20 would give 964.
  EXPECT_EQ(GetSystemMetrics(SM_CYFULLSCREEN), 984 - GetSystemMetrics(SM_CYCAPTION));
  Owner frame;
  ASSERT_TRUE(frame.Make(50, 50, 300, 200));
  frame.ShowWindow(SW_MAXIMIZE);
  CRect r;
  frame.GetWindowRect(&r);
  EXPECT_EQ(r, CRect(0, 0, 1280, 984)) << "a maximised window fills the work area of its monitor";
  // The property sits on the root window and would outlive this test, so it is removed to give
  // later tests on the same display the whole screen again.
  XDeleteProperty(Peer(), DefaultRootWindow(Peer()), area);
  XSync(Peer(), False);
}

}  // namespace
