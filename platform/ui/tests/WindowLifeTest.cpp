// Creation and destruction of windows: message order, failures, objects and handles.
#include "TestSupport.h"

#include <thread>

using namespace uitest;

namespace {

// Creates, destroys, reparents and registers windows, and checks many of the results against the
// log shared by the Recorder objects. Several tests clear the log after their set-up, so that it
// holds only the operation under test, and the destruction tests compare its order across windows.
// Handles are copied out before a window dies, since the object's m_hWnd does not keep them. Other
// tests check how objects and handles are paired: deleting an object ends its window, and a
// window's end can delete its object.
class WindowLife : public UiTest {};

// Deletes itself in PostNcDestroy, the last call a window object gets, so it has to be made with
// new and nothing may touch it once its window is destroyed. The static counter outlives the
// objects and shows how many were deleted.
class AutoDeleting : public Recorder {
 public:
  static int deleted;
  ~AutoDeleting() override { ++deleted; }

 protected:
  void PostNcDestroy() override { delete this; }
};
int AutoDeleting::deleted = 0;

TEST_F(WindowLife, ChildCreationSendsMessagesInWindowsOrder) {
  Recorder parent, child;
  ASSERT_TRUE(parent.CreateTop(CRect(10, 10, 310, 210)));
  Log().clear();
  ASSERT_TRUE(child.CreateChild(&parent, CRect(5, 6, 105, 56), 77));
  std::vector<UINT> expected = {WM_NCCREATE,   WM_NCCALCSIZE,        WM_CREATE,          WM_SIZE, WM_MOVE,
                                WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED};
  EXPECT_EQ(Messages(child.m_hWnd), expected);
  // The parent hears of the new child between its WM_MOVE and its showing.
  EXPECT_EQ(Messages(parent.m_hWnd), std::vector<UINT>{WM_PARENTNOTIFY});
  // WM_PARENTNOTIFY packs the event in the low word of wParam and the child's id in the high word.
  const Logged* notify = Last(parent.m_hWnd, WM_PARENTNOTIFY);
  EXPECT_EQ(LOWORD(notify->wParam), WM_CREATE);
  EXPECT_EQ(HIWORD(notify->wParam), 77);
  EXPECT_EQ((HWND)notify->lParam, child.m_hWnd);
  const Logged* size = Last(child.m_hWnd, WM_SIZE);
  EXPECT_EQ(LOWORD(size->lParam), 100);
  EXPECT_EQ(HIWORD(size->lParam), 50);
  EXPECT_EQ(child.GetDlgCtrlID(), 77);
  EXPECT_EQ(parent.GetDlgItem(77), &child);
}

TEST_F(WindowLife, TopLevelCreationAsksSizeLimitsAndActivates) {
  Recorder top;
  ASSERT_TRUE(top.CreateTop(CRect(0, 0, 200, 100), WS_OVERLAPPEDWINDOW | WS_VISIBLE));
  std::vector<UINT> got = Messages(top.m_hWnd);
  ASSERT_GE(got.size(), 6u);
  // Only the first six messages are compared; what showing and activation add after them is left
  // open.
  EXPECT_EQ(std::vector<UINT>(got.begin(), got.begin() + 6),
            (std::vector<UINT>{WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE}));
  EXPECT_EQ(GetActiveWindow(), top.m_hWnd);
  EXPECT_EQ(GetFocus(), top.m_hWnd);
  // A caption and a sizing frame lie around the client area.
  CRect client;
  top.GetClientRect(&client);
  EXPECT_EQ(client.Width(), 200 - 2 * 4);
  EXPECT_EQ(client.Height(), 100 - 2 * 4 - GetSystemMetrics(SM_CYCAPTION));
}

TEST_F(WindowLife, RefusedCreationLeavesNoWindow) {
  Recorder w;
  // Setting r to -1 makes WM_CREATE fail, and returning true marks the message as handled, so
  // CWnd's own processing is skipped.
  w.hooks[WM_CREATE] = [](WPARAM, LPARAM, LRESULT& r) { return r = -1, true; };
  EXPECT_FALSE(w.CreateTop(CRect(0, 0, 50, 50)));
  EXPECT_EQ(w.m_hWnd, nullptr);
  ASSERT_FALSE(Log().empty());
  // m_hWnd is already null here, so the handle comes from the log, where the first message
  // recorded it.
  HWND h = Log().front().hwnd;
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(Count(h, WM_DESTROY), 1);
  EXPECT_EQ(Count(h, WM_NCDESTROY), 1);

  Recorder n;
  n.hooks[WM_NCCREATE] = [](WPARAM, LPARAM, LRESULT& r) { return r = FALSE, true; };
  EXPECT_FALSE(n.CreateTop(CRect(0, 0, 50, 50)));
  EXPECT_EQ(n.m_hWnd, nullptr);
}

TEST_F(WindowLife, DestroySendsDestroyDownAndNcDestroyUp) {
  Recorder parent, child, grandchild;
  ASSERT_TRUE(parent.CreateTop(CRect(0, 0, 300, 300)));
  ASSERT_TRUE(child.CreateChild(&parent, CRect(0, 0, 100, 100), 1));
  ASSERT_TRUE(grandchild.CreateChild(&child, CRect(0, 0, 10, 10), 2));
  HWND p = parent.m_hWnd, c = child.m_hWnd, g = grandchild.m_hWnd;
  Log().clear();
  ASSERT_TRUE(parent.DestroyWindow());
  std::vector<std::pair<HWND, UINT>> order;
  for (const Logged& l : Log())
    if (l.msg == WM_DESTROY || l.msg == WM_NCDESTROY) order.push_back({l.hwnd, l.msg});
  // WM_DESTROY goes from the parent down to the grandchild; WM_NCDESTROY then comes back up, so a
  // parent finishes after its children.
  std::vector<std::pair<HWND, UINT>> expected = {{p, WM_DESTROY},   {c, WM_DESTROY},   {g, WM_DESTROY},
                                                 {g, WM_NCDESTROY}, {c, WM_NCDESTROY}, {p, WM_NCDESTROY}};
  EXPECT_EQ(order, expected);
  EXPECT_FALSE(IsWindow(p) || IsWindow(c) || IsWindow(g));
  EXPECT_EQ(child.m_hWnd, nullptr);
  // A stale handle answers as an unknown one.
  EXPECT_EQ(GetParent(c), nullptr);
  EXPECT_EQ(SendMessage(c, WM_GETTEXTLENGTH, 0, 0), 0);
  EXPECT_FALSE(PostMessage(c, WM_USER, 0, 0));
}

TEST_F(WindowLife, OwnedPopupsDieBeforeTheirOwner) {
  Recorder owner, popup;
  ASSERT_TRUE(owner.CreateTop(CRect(0, 0, 100, 100)));
  // WS_POPUP without WS_CHILD makes the window passed as parent an owner, so the popup is a
  // top-level window tied to its owner's life.
  ASSERT_TRUE(popup.CreateEx(0, nullptr, "popup", WS_POPUP, CRect(0, 0, 10, 10), &owner, 0));
  EXPECT_EQ(GetWindow(popup.m_hWnd, GW_OWNER), owner.m_hWnd);
  EXPECT_EQ(GetParent(popup.m_hWnd), owner.m_hWnd);  // GetParent answers the owner of a popup
  HWND p = popup.m_hWnd, o = owner.m_hWnd;
  Log().clear();
  owner.DestroyWindow();
  ASSERT_GE(Log().size(), 2u);
  EXPECT_EQ(Log().front().hwnd, p);
  EXPECT_FALSE(IsWindow(p));
  // Last returns a pointer into the log, so equal addresses mean that the owner's WM_NCDESTROY is
  // the very last message.
  EXPECT_EQ(Last(o, WM_NCDESTROY), &Log().back());
}

TEST_F(WindowLife, AutoDeleteObjectDiesWithItsWindow) {
  AutoDeleting::deleted = 0;
  Recorder parent;
  ASSERT_TRUE(parent.CreateTop(CRect(0, 0, 100, 100)));
  auto* item = new AutoDeleting;
  ASSERT_TRUE(item->CreateChild(&parent, CRect(0, 0, 10, 10), 5));
  parent.DestroyWindow();
  EXPECT_EQ(AutoDeleting::deleted, 1);
}

TEST_F(WindowLife, DeletingTheObjectDestroysTheWindow) {
  Recorder parent;
  ASSERT_TRUE(parent.CreateTop(CRect(0, 0, 100, 100)));
  HWND h;
  {
    Recorder child;
    ASSERT_TRUE(child.CreateChild(&parent, CRect(0, 0, 10, 10), 5));
    // Kept outside the block, because the child's destructor runs at the closing brace and takes
    // the window with it.
    h = child.m_hWnd;
  }
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(parent.GetDlgItem(5), nullptr);
}

TEST_F(WindowLife, TemporaryObjectsStandInForWindowsWithoutOne) {
  HWND raw = CreateWindowEx(0, "SCROLLBAR", "", WS_POPUP, 0, 0, 10, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(raw, nullptr);
  CWnd* temp = CWnd::FromHandle(raw);
  ASSERT_NE(temp, nullptr);
  EXPECT_EQ(temp, CWnd::FromHandle(raw));
  EXPECT_EQ(CWnd::FromHandlePermanent(raw), nullptr);
  // The temporary object's type follows the window class: a SCROLLBAR window gets a CScrollBar.
  EXPECT_NE(dynamic_cast<CScrollBar*>(temp), nullptr);
  CWnd permanent;
  ASSERT_TRUE(permanent.Attach(raw));
  EXPECT_EQ(CWnd::FromHandle(raw), &permanent);
  // Detach ends the pairing before the window is destroyed, so the stack object holds no handle
  // when it goes out of scope.
  EXPECT_EQ(permanent.Detach(), raw);
  EXPECT_EQ(CWnd::FromHandle(nullptr), nullptr);
  DestroyWindow(raw);
  EXPECT_EQ(CWnd::FromHandle(raw), nullptr);
}

TEST_F(WindowLife, OnlyTheOwningThreadDestroysAWindow) {
  Recorder w;
  ASSERT_TRUE(w.CreateTop(CRect(0, 0, 10, 10)));
  BOOL fromOther = TRUE;
  std::thread([&] { fromOther = DestroyWindow(w.m_hWnd); }).join();
  EXPECT_FALSE(fromOther);
  EXPECT_TRUE(IsWindow(w.m_hWnd));
}

TEST_F(WindowLife, ClassesRegisterOnceAndShareTheirCursor) {
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.style = CS_DBLCLKS;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  // A class brush may be a system colour index plus one; the one keeps index 0 apart from a null
  // brush.
  wc.hbrBackground = (HBRUSH)(uintptr_t)(COLOR_3DFACE + 1);
  wc.lpszClassName = "LifeTestClass";
  ATOM atom = RegisterClass(&wc);
  EXPECT_NE(atom, 0);
  EXPECT_EQ(RegisterClass(&wc), 0);
  WNDCLASS got{};
  ASSERT_TRUE(GetClassInfo(nullptr, "lifetestclass", &got));  // names ignore case
  EXPECT_EQ(got.style, (UINT)CS_DBLCLKS);
  EXPECT_EQ(got.hbrBackground, wc.hbrBackground);
  EXPECT_FALSE(GetClassInfo(nullptr, "NoSuchClass", &got));

  Recorder a, b;
  ASSERT_TRUE(a.CreateTop(CRect(0, 0, 10, 10), WS_POPUP, "LifeTestClass"));
  ASSERT_TRUE(b.CreateTop(CRect(0, 0, 10, 10), WS_POPUP, "LifeTestClass"));
  // The cursor belongs to the class, not the window, so a change made through a is seen through b.
  SetClassLong(a.m_hWnd, GCL_HCURSOR, (LONG)(uintptr_t)LoadCursor(nullptr, IDC_CROSS));
  EXPECT_EQ((HCURSOR)(uintptr_t)GetClassLong(b.m_hWnd, GCL_HCURSOR), LoadCursor(nullptr, IDC_CROSS));
  char name[32];
  EXPECT_EQ(GetClassName(b.m_hWnd, name, sizeof name), 13);
  EXPECT_STREQ(name, "LifeTestClass");
  EXPECT_FALSE(UnregisterClass("LifeTestClass", nullptr));  // still in use
  a.DestroyWindow();
  b.DestroyWindow();
  EXPECT_TRUE(UnregisterClass("LifeTestClass", nullptr));
}

TEST_F(WindowLife, UnknownClassOrParentFailsCreation) {
  EXPECT_EQ(CreateWindowEx(0, "NoSuchClass", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  // A child window needs a parent: null is refused here, and so is a handle that names no window
  // below.
  EXPECT_EQ(CreateWindowEx(0, "SCROLLBAR", "", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(CreateWindowEx(0, "SCROLLBAR", "", WS_CHILD, 0, 0, 1, 1, (HWND)(uintptr_t)0x7FFFFFF, nullptr,
                           nullptr, nullptr),
            nullptr);
}

TEST_F(WindowLife, TextPropertiesAndParentChanges) {
  Recorder a, b, child;
  ASSERT_TRUE(a.CreateTop(CRect(0, 0, 100, 100)));
  ASSERT_TRUE(b.CreateTop(CRect(200, 0, 300, 100)));
  ASSERT_TRUE(child.CreateChild(&a, CRect(10, 10, 20, 20), 3));
  child.SetWindowText("报告");
  CString text;
  child.GetWindowText(text);
  EXPECT_EQ(text, CString("报告"));
  EXPECT_EQ(child.GetWindowTextLength(), (int)strlen("报告"));
  char small[3];
  EXPECT_EQ(GetWindowText(child.m_hWnd, small, 3), 2);  // cut to the buffer, terminated

  EXPECT_TRUE(child.SetProp("Scrivo", (HANDLE)1));
  EXPECT_EQ(child.GetProp("SCRIVO"), (HANDLE)1);
  EXPECT_EQ(child.RemoveProp("Scrivo"), (HANDLE)1);
  EXPECT_EQ(child.GetProp("Scrivo"), nullptr);

  EXPECT_EQ(child.SetParent(&b), &a);
  EXPECT_EQ(child.GetParent(), &b);
  EXPECT_EQ(a.GetDlgItem(3), nullptr);
  EXPECT_EQ(b.GetDlgItem(3), &child);
  CRect r;
  child.GetWindowRect(&r);
  // The child keeps its position (10, 10) relative to its parent, and b starts at x = 200, so the
  // left edge on screen becomes 210.
  EXPECT_EQ(r, CRect(210, 10, 220, 20));  // the same place in the new parent
  EXPECT_EQ(child.GetTopLevelParent(), &b);
  EXPECT_TRUE(b.IsChild(&child));
  // b is already the parent of child, so putting b under it would close a loop.
  EXPECT_EQ(SetParent(b.m_hWnd, child.m_hWnd), nullptr);  // no cycles
}

}  // namespace
