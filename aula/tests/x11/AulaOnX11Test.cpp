// The teaching control on the test's own X server: full screen puts the viewer in a top-level
// window of its own over the whole screen and above the others, and Esc from the keyboard brings
// it back into the control.
#include <com/ControlContainer.h>
#include <com/OleControl.h>
#include <com/Server.h>

#include <ui/Display.h>
#include <ui/MessageLoop.h>
#include <ui/WindowApi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <testing/ControlLibrary.h>
#include <testing/TempFolder.h>

#include "../../control/AulaIds.h"
#include "../../viewer/WndDicomImageExplorer.h"
// Xlib's names (None, Status, ...) come after the window layer's headers.
#include <testing/X11TestSupport.h>

namespace {

// The folder is a function-local static, so it is made on the first call, which comes from
// SetUpTestSuite, and later calls get the same one.
suitetest::TempFolder& Scratch() {
  static suitetest::TempFolder folder("aula-x11");
  return folder;
}

// The _NET_WM_STATE atoms the server holds for a window.
std::vector<std::string> WindowStates(unsigned long xid) {
  Display* peer = x11test::Peer();
  const Atom property = XInternAtom(peer, "_NET_WM_STATE", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<std::string> states;
  // The length of 64 counts 32-bit units, so at most 64 atoms are read. Xlib hands format 32 data
  // back as an array of longs, which is why it can be read as Atom. A window without the property
  // gives no data and so an empty list.
  if (XGetWindowProperty(peer, xid, property, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) ==
          Success &&
      data) {
    const Atom* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) {
      char* name = XGetAtomName(peer, atoms[i]);
      if (name) states.emplace_back(name);
      XFree(name);
    }
    XFree(data);
  }
  return states;
}

bool Has(const std::vector<std::string>& states, const char* state) {
  for (const std::string& s : states)
    if (s == state) return true;
  return false;
}

class AulaOnX11 : public x11test::X11Test {
 protected:
  // The control is registered once for the suite, before a test creates it by its program id.
  static void SetUpTestSuite() {
    X11Test::SetUpTestSuite();
    LoadAndRegisterControl(Scratch().path(), AULA_LIBRARY);
  }
  void SetUp() override {
    X11Test::SetUp();
    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    AfxEnableControlContainer();
  }
  void TearDown() override {
    // The host goes first and takes the control's window with it, while COM is still initialised.
    if (m_host.m_hWnd) m_host.DestroyWindow();
    CoUninitialize();
  }
  CWnd m_host, m_ctrl;
};

TEST_F(AulaOnX11, FullScreenCoversTheScreenAboveTheOthersAndEscBringsItBack) {
  ASSERT_TRUE(m_host.CreateEx(0, AfxRegisterWndClass(0), "Aula host", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                              CRect(40, 40, 680, 520), nullptr, 0));
  CRect client;
  m_host.GetClientRect(&client);
  ASSERT_TRUE(m_ctrl.CreateControl(AULA_PROGID, "Aula", WS_CHILD | WS_VISIBLE, client, &m_host, 1));
  ASSERT_TRUE(x11test::PumpUntil([&] { return x11test::ShownOnDisplay(m_host.m_hWnd); }));
  // The handle is looked up while the viewer is still a child of the control. It stays the same
  // when the viewer becomes a top-level window, so the later checks all use it.
  const HWND viewer = ::GetDlgItem(m_ctrl.m_hWnd, CWndDicomImageExplorer::kViewerId);
  ASSERT_NE(viewer, nullptr);
  EXPECT_FALSE(x11test::ShownOnDisplay(viewer)) << "inside the control it is drawn in the host's window";

  m_ctrl.InvokeHelper(12, DISPATCH_METHOD, VT_EMPTY, nullptr, (const BYTE*)VTS_NONE);  // FullScreen
  ASSERT_TRUE(x11test::PumpUntil([&] { return x11test::ShownOnDisplay(viewer); }));
  const unsigned long xid = ui::display::XWindowOf(viewer);
  XWindowAttributes shown{};
  // The window can be on the display before it has its final size, so the test waits for the
  // width. A client area 640 wide would ask for 960.
  ASSERT_TRUE(x11test::PumpUntil([&] {
    return XGetWindowAttributes(x11test::Peer(), xid, &shown) && shown.width >= client.Width() * 3 / 2;
  }));
  const Screen* screen = DefaultScreenOfDisplay(x11test::Peer());
  CRect work;
  ::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  // The bounds leave room for a frame: a work area of 1000 x 800 asks for at least 900 x 640.
  EXPECT_GE(shown.width, work.Width() * 9 / 10) << "screen " << WidthOfScreen(screen);
  EXPECT_GE(shown.height, work.Height() * 8 / 10) << "screen " << HeightOfScreen(screen);
  EXPECT_TRUE(x11test::PumpUntil([&] { return Has(WindowStates(xid), "_NET_WM_STATE_ABOVE"); }))
      << "the full-screen window stays above the browser's";
  EXPECT_TRUE(x11test::ShowsItsPicture(viewer, "aula-x11-full-screen.png"));

  // Esc from the keyboard, wherever the server sends it, leaves full screen.
  x11test::Key(XK_Escape);
  ASSERT_TRUE(x11test::PumpUntil([&] { return ::GetParent(viewer) == m_ctrl.m_hWnd; }));
  // The id was taken in full screen, so this asks about that X window and not about the host's.
  EXPECT_TRUE(x11test::PumpUntil([&] { return !x11test::Viewable(xid); })) << "its own window is gone";
  CRect back;
  ::GetWindowRect(viewer, &back);
  // GetWindowRect gives screen points. In the control's own points the viewer must again start at
  // 0,0 and have the client size measured at the start.
  m_ctrl.ScreenToClient(&back);
  EXPECT_EQ(back.left, 0);
  EXPECT_EQ(back.top, 0);
  EXPECT_EQ(back.Width(), client.Width());
  EXPECT_EQ(back.Height(), client.Height());
  EXPECT_TRUE(x11test::ShowsItsPicture(m_host.m_hWnd, "aula-x11-back.png"));
}

}  // namespace
