// The selector program on an X server of the test's own, asked by the viewer library's own calls
// in this process (headless): started hidden, its window is never mapped; the person answers its
// dialogs with mouse clicks through XTest. Where a row or a button lies in a dialog of the other
// process is read from the same dialog made here, headless, from the same files. Last, lumen-view
// starts it beside itself when a person Windows-clicks a custom tool button (sundry-chooser.png).
#include "FrameTestSupport.h"
#include "FunChooserDlg.h"
#include "FunEditDlg.h"
#include "SundryApp.h"
#include "SundryResources.h"
#include "ToolButtonDlg.h"

#include <frame/FunSelector.h>
#include <frame/ToolBoxInfo.h>

#include <base/CodePage.h>
#include <testing/Files.h>
#include <testing/TempFolder.h>
#include <ui/Desktop.h>
#include <ui/Display.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include <testing/XvfbServer.h>

namespace {

bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

std::string Utf8(const char* gbk) { return base::AnsiToUtf8(CString(gbk)); }

// Where a client point of a control of a dialog made here lies in that dialog's window.
POINT InWindow(CWnd& dlg, int control, POINT client) {
  HWND item = ::GetDlgItem(dlg.m_hWnd, control);
  ::ClientToScreen(item ? item : dlg.m_hWnd, &client);
  CRect window;
  dlg.GetWindowRect(&window);
  return POINT{client.x - window.left, client.y - window.top};
}

POINT CentreOf(CWnd& dlg, int control) {
  CRect rc;
  ::GetClientRect(::GetDlgItem(dlg.m_hWnd, control), &rc);
  return InWindow(dlg, control, rc.CenterPoint());
}

POINT RowOf(CWnd& dlg, CListCtrl& list, int row) {
  CRect rc;
  list.GetItemRect(row, &rc, 0);
  return InWindow(dlg, list.GetDlgCtrlID(), POINT{rc.left + 12, rc.top + rc.Height() / 2});
}

// The person at the test's X server: its own connection, which also sees every top-level window
// mapped while it lives.
class Person {
 public:
  explicit Person(const std::string& display) {
    d = XOpenDisplay(display.c_str());
    if (d) XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  }
  ~Person() {
    if (d) XCloseDisplay(d);
  }
  // The shown window titled `title` (GBK), 0 when it does not show in time.
  Window WaitForWindow(const char* title) {
    Window w = 0;
    WaitFor([&] { return (w = suitetest::FindWindowByTitle(d, Utf8(title))) != 0; });
    if (w) suitetest::WaitUntilStill(d, w);
    NoteMappedWindows();
    return w;
  }
  // A click at a point of the window, with the key `held` (0: none) down around it.
  void ClickAt(Window w, POINT pt, KeySym held = 0) {
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), pt.x, pt.y, &x, &y, &child);
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    if (held) XTestFakeKeyEvent(d, XKeysymToKeycode(d, held), True, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    if (held) XTestFakeKeyEvent(d, XKeysymToKeycode(d, held), False, CurrentTime);
    XFlush(d);
    // Clicks a second apart never make a double click.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
  }
  // Empties the edit box that has the keyboard: End, then BackSpace.
  void ClearText() {
    for (KeySym key : {(KeySym)XK_End, (KeySym)XK_BackSpace}) {
      const KeyCode code = XKeysymToKeycode(d, key);
      for (int i = 0; i < (key == XK_End ? 1 : 16); ++i) {
        XTestFakeKeyEvent(d, code, True, CurrentTime);
        XTestFakeKeyEvent(d, code, False, CurrentTime);
      }
    }
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  // Types lower-case letters key by key.
  void Type(const char* letters) {
    for (const char* c = letters; *c; ++c) {
      const KeyCode code = XKeysymToKeycode(d, XK_a + (*c - 'a'));
      XTestFakeKeyEvent(d, code, True, CurrentTime);
      XTestFakeKeyEvent(d, code, False, CurrentTime);
    }
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  CSize SizeOf(Window w) {
    XWindowAttributes a{};
    XGetWindowAttributes(d, w, &a);
    return CSize(a.width, a.height);
  }
  // Dark pixels (text) inside the client area of a control, 3 pixels in from its edges.
  int DarkPixels(Window w, CWnd& replica, int control) {
    CRect rc;
    ::GetClientRect(::GetDlgItem(replica.m_hWnd, control), &rc);
    const POINT from = InWindow(replica, control, POINT{rc.left + 3, rc.top + 3});
    const int width = rc.Width() - 6, height = rc.Height() - 6;
    XImage* img = XGetImage(d, w, from.x, from.y, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
    if (!img) return -1;
    int dark = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const unsigned long px = XGetPixel(img, x, y);
        if (((px >> 16) & 0xFF) + ((px >> 8) & 0xFF) + (px & 0xFF) < 3 * 90) ++dark;
      }
    XDestroyImage(img);
    return dark;
  }
  void Snapshot(Window w, const char* png) {
    const CSize size = SizeOf(w);
    if (XImage* img = XGetImage(d, w, 0, 0, (unsigned)size.cx, (unsigned)size.cy, AllPlanes, ZPixmap)) {
      suitetest::WriteImagePng(img, png);
      XDestroyImage(img);
    }
  }
  // Reads the windows mapped since the last look and keeps their titles (a window destroyed since
  // has none any more: look while the dialog is open).
  void NoteMappedWindows() {
    XSync(d, False);
    while (XPending(d)) {
      XEvent ev;
      XNextEvent(d, &ev);
      if (ev.type == MapNotify) mapped.insert(suitetest::WindowTitle(d, ev.xmap.window));
    }
  }
  std::set<std::string> mapped;  // the titles of the top-level windows mapped while it looked
  Display* d = nullptr;
};

suitetest::XvfbServer*& Server() {
  static suitetest::XvfbServer* server = nullptr;
  return server;
}

const char kChooserTitle[] = "自定义按钮功能";

class SundryOnX11 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // This process stays headless; the selector it starts shows on the test's server.
    ui::display::IsX11();
    static suitetest::TempFolder runtime("sundry-x11-runtime");
    setenv("SUITE_RUNTIME_DIR", runtime.path().c_str(), 1);
    Server() = new suitetest::XvfbServer;
    if (!Server()->Start("1280x1024x24")) return;
    setenv("DISPLAY", Server()->Name().c_str(), 1);
    unsetenv("SUITE_DISPLAY");
    XSetErrorHandler(IgnoreXErrors);
  }
  static void TearDownTestSuite() {
    delete Server();
    Server() = nullptr;
  }

  void SetUp() override {
    ASSERT_FALSE(ui::display::IsX11());
    ASSERT_FALSE(Server()->Name().empty()) << Server()->Error();
    // The program in a folder of the test's own with its data files, as it lies beside the viewer.
    const std::string program = folder / "Sundry";
    std::error_code error;
    std::filesystem::create_hard_link(SUNDRY_PROGRAM, program, error);
    if (error) std::filesystem::copy_file(SUNDRY_PROGRAM, program, error);
    ASSERT_FALSE(error) << error.message();
    folder.Write(
        "VqFunList.xml",
        "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<Sundry>"
        "<Item ID=\"12\" Name=\"单幅\" Type=\"布局\" Desc=\"一幅视图\" Funs=\"1,STANDARD\\1,1\"/>"
        "<Item ID=\"7\" Name=\"反相\" Type=\"图像\" Desc=\"图像黑白反相\" Funs=\"11,24\"/>"
        "<Item ID=\"3\" Name=\"复位\" Type=\"图像\" Desc=\"恢复窗宽窗位\" Funs=\"11,32\"/></Sundry>");
    folder.Write(
        "Btns.xml",
        "<VqToolBoxs><TB><BTN Title=\"选择\" ToolTip=\"选择图像\"/><BTN Title=\"移动\" ToolTip=\"移动图像\"/>"
        "<BTN Title=\"缩放\" ToolTip=\"缩放图像\"/></TB></VqToolBoxs>");
    vqtest::SetSundryProgram(CString("\"") + program.c_str() + "\"");
    app.m_strAppDir = folder.path().c_str();
    person.reset(new Person(Server()->Name()));
    ASSERT_TRUE(person->d);
  }
  void TearDown() override {
    vqtest::SetSundryProgram("");
    if (HWND w = ::FindWindow(nullptr, SUNDRY_WINDOW_TITLE)) ::PostMessage(w, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitFor([] { return ::FindWindow(nullptr, SUNDRY_WINDOW_TITLE) == nullptr; }, 10000))
        << "the selector ends on WM_CLOSE";
    person.reset();
  }
  // Runs `ask` (a call that waits for the person) while the person acts on its own thread. When
  // the call still waits after the person is done (a dialog left open), the selector is ended, so
  // that the call comes back.
  void WhileThePersonActs(const std::function<void()>& ask, const std::function<void(Person&)>& act) {
    std::atomic<bool> answered{false};
    std::thread actor([&] {
      act(*person);
      if (!WaitFor([&] { return answered.load(); }, 15000)) {
        ADD_FAILURE() << "the call still waits after the person is done";
        EndSelector();
      }
    });
    ask();
    answered = true;
    actor.join();
  }
  // The viewer asks for the function of a button whose function is target.Funs; the person acts
  // on the chooser once it shows. The call's answer.
  int AskForAFunction(CVqButtonInfo& target, const std::function<void(Person&, Window)>& act) {
    target.Title = kChooserTitle;
    int answer = -1;
    WhileThePersonActs([&] { answer = ChooseSundryFunction(target.Funs, &target); },
                       [&](Person& p) {
                         const Window w = p.WaitForWindow(kChooserTitle);
                         ASSERT_NE(w, 0u) << "no chooser";
                         act(p, w);
                       });
    return answer;
  }
  static void EndSelector() {
    DWORD pid = 0;
    ::GetWindowThreadProcessId(::FindWindow(nullptr, SUNDRY_WINDOW_TITLE), &pid);
    if (pid) kill((pid_t)pid, SIGKILL);
  }
  // The selector's window was never mapped; the dialog titled `shown` was.
  void ExpectOnlyTheDialogWasMapped(const char* shown) {
    person->NoteMappedWindows();
    const std::set<std::string>& mapped = person->mapped;
    EXPECT_EQ(mapped.count(SUNDRY_WINDOW_TITLE), 0u) << "the hidden window was mapped";
    EXPECT_EQ(mapped.count(Utf8(shown)), 1u);
  }

  suitetest::TempFolder folder{"sundry-x11"};
  CSundryApp app;  // the folder of the dialogs made here
  std::unique_ptr<Person> person;
};

}  // namespace

TEST_F(SundryOnX11, TheChooserShowsTheButtonsFunctionAndAnswersTheOneClicked) {
  CFunChooserDlg replica;
  ASSERT_TRUE(replica.Create(IDD_FUN_CHOOSER));
  CVqButtonInfo target("");
  target.Funs = "21,12";
  const int answer = AskForAFunction(target, [&](Person& p, Window w) {
    CRect size;
    replica.GetWindowRect(&size);
    EXPECT_EQ(p.SizeOf(w), size.Size());
    // Function 12 is the present one: its texts fill the upper box, the lower is empty.
    EXPECT_GT(p.DarkPixels(w, replica, IDC_CHOOSER_CURRENT), 30);
    EXPECT_EQ(p.DarkPixels(w, replica, IDC_CHOOSER_CHOSEN), 0);
    p.ClickAt(w, RowOf(replica, replica.m_list, 1));  // 7 反相
    EXPECT_TRUE(WaitFor([&] { return p.DarkPixels(w, replica, IDC_CHOOSER_CHOSEN) > 30; }));
    p.Snapshot(w, "sundry-chooser-chosen.png");
    p.ClickAt(w, CentreOf(replica, IDOK));
  });
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(target.Funs, "21,7");
  ExpectOnlyTheDialogWasMapped(kChooserTitle);
  // The selector stays, hidden, for the next request.
  HWND selector = ::FindWindow(nullptr, SUNDRY_WINDOW_TITLE);
  ASSERT_NE(selector, nullptr);
  EXPECT_FALSE(::IsWindowVisible(selector));
  replica.DestroyWindow();
}

TEST_F(SundryOnX11, ACancelledChooserAnswersNothing) {
  CFunChooserDlg replica;
  ASSERT_TRUE(replica.Create(IDD_FUN_CHOOSER));
  CVqButtonInfo target("");
  target.Funs = "21,99";
  const int answer = AskForAFunction(target, [&](Person& p, Window w) {
    // 99 is no function of the list: nothing is shown as the present one.
    EXPECT_EQ(p.DarkPixels(w, replica, IDC_CHOOSER_CURRENT), 0);
    p.ClickAt(w, RowOf(replica, replica.m_list, 0));
    p.ClickAt(w, CentreOf(replica, IDCANCEL));
  });
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(target.Funs, "21,99");
  ExpectOnlyTheDialogWasMapped(kChooserTitle);
  replica.DestroyWindow();
}

// The person may take longer than a send to another program is let wait: the answer still comes.
TEST_F(SundryOnX11, TheChoiceComesHoweverLongThePersonTakes) {
  CFunChooserDlg replica;
  ASSERT_TRUE(replica.Create(IDD_FUN_CHOOSER));
  const DWORD bound = ui::GetCrossProcessSendTimeout();
  ui::SetCrossProcessSendTimeout(300);
  CVqButtonInfo target("");
  target.Funs = "21,7";
  const int answer = AskForAFunction(target, [&](Person& p, Window w) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    p.ClickAt(w, RowOf(replica, replica.m_list, 2));  // 3 复位
    p.ClickAt(w, CentreOf(replica, IDOK));
  });
  ui::SetCrossProcessSendTimeout(bound);
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(target.Funs, "21,3");
  replica.DestroyWindow();
}

// A selector that ends while its chooser is open answers nothing, at once.
TEST_F(SundryOnX11, ASelectorEndedMidChoiceChoosesNothing) {
  CVqButtonInfo target("");
  target.Funs = "21,12";
  std::chrono::steady_clock::time_point ended;
  const int answer = AskForAFunction(target, [&](Person&, Window) {
    ended = std::chrono::steady_clock::now();
    EndSelector();
  });
  EXPECT_LT(std::chrono::steady_clock::now() - ended, std::chrono::seconds(5));
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(target.Funs, "21,12");
}

// A person adds a function from two building blocks of the dictionary, names it and gives it a
// type; it is in the list file at once, and chosen it is the answer.
TEST_F(SundryOnX11, AFunctionAddedInTheEditorIsSavedAndChosen) {
  folder.Write("VqFunDict.xml",
               "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<Sundry>"
               "<Item ID=\"1\" Name=\"一幅视图\" Type=\"布局\" Desc=\"一幅视图\" Funs=\"1,STANDARD\\1,1\"/>"
               "<Item ID=\"2\" Name=\"四幅视图\" Type=\"布局\" Desc=\"四幅视图\" Funs=\"1,STANDARD\\2,2\"/>"
               "<Item ID=\"3\" Name=\"反相\" Type=\"图像\" Desc=\"图像黑白反相\" Funs=\"11,24\"/></Sundry>");
  CFunChooserDlg chooser;
  ASSERT_TRUE(chooser.Create(IDD_FUN_CHOOSER));
  CFunEditDlg editor;
  ASSERT_TRUE(editor.Create(IDD_FUN_EDIT));
  ASSERT_EQ(editor.m_list.GetItemCount(), 3);
  CVqButtonInfo target("");
  target.Funs = "21,12";
  const int answer = AskForAFunction(target, [&](Person& p, Window w) {
    p.ClickAt(w, CentreOf(chooser, IDC_CHOOSER_ADD));
    const Window e = p.WaitForWindow("新增");
    ASSERT_NE(e, 0u) << "no editor";
    // One view alone names the function after it; with the inverse (another type) the name
    // stays, and the person gives another name and a type.
    p.ClickAt(e, RowOf(editor, editor.m_list, 0));
    p.ClickAt(e, RowOf(editor, editor.m_list, 2), XK_Control_L);
    EXPECT_GT(p.DarkPixels(e, editor, IDC_EDIT_FUNS), 30) << "no composed command";
    p.ClickAt(e, CentreOf(editor, IDC_EDIT_NAME));
    p.ClearText();
    p.Type("combo");
    p.ClickAt(e, InWindow(editor, IDC_EDIT_TYPE, POINT{20, 8}));
    p.ClearText();
    p.Type("mix");
    p.Snapshot(e, "sundry-editor.png");
    p.ClickAt(e, CentreOf(editor, IDOK));
    ASSERT_TRUE(WaitFor([&] { return suitetest::FindWindowByTitle(p.d, Utf8("新增")) == 0; }));
    // The new function is the list's last row.
    chooser.m_catalog.Load(chooser.m_strPath);
    chooser.RefreshList();
    ASSERT_EQ(chooser.m_list.GetItemCount(), 4);
    p.ClickAt(w, RowOf(chooser, chooser.m_list, 3));
    p.ClickAt(w, CentreOf(chooser, IDOK));
  });
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(target.Funs, "21,13");
  CFunCatalog saved;
  ASSERT_TRUE(saved.Load((folder / "VqFunList.xml").c_str()));
  CFunItem added;
  ASSERT_TRUE(saved.FindById(13, added));
  EXPECT_EQ(added.m_strName, "combo");
  EXPECT_EQ(added.m_strType, "mix");
  EXPECT_EQ(added.m_strDesc, "一幅视图+图像黑白反相");
  EXPECT_EQ(added.m_strFuns, "1,STANDARD\\1,1;11,24");
  editor.DestroyWindow();
  chooser.DestroyWindow();
}

TEST_F(SundryOnX11, TheSavedButtonChoiceIsReadFromTheHiddenWindow) {
  const std::string buttons = folder / "Btns.xml";
  CToolButtonDlg replica;
  replica.m_strToolBoxFile = buttons.c_str();
  replica.m_strChoice = "2,0";
  ASSERT_TRUE(replica.Create(IDD_TOOL_BUTTON));
  ASSERT_EQ(replica.m_listAll.GetItemCount(), 3);
  CString list = "unchanged";
  int answer = -1;
  const char title[] = "自定义工具栏按钮";
  WhileThePersonActs([&] { answer = AskSundryUserButtons(buttons.c_str(), "2,0", list); },
                     [&](Person& p) {
                       const Window w = p.WaitForWindow(title);
                       ASSERT_NE(w, 0u) << "no button dialog";
                       // 1 joins the chosen 2 and 0; then 2 goes down below 0.
                       p.ClickAt(w, RowOf(replica, replica.m_listAll, 1));
                       p.ClickAt(w, CentreOf(replica, IDC_TOOLBTN_ADD));
                       p.ClickAt(w, RowOf(replica, replica.m_listChosen, 0));
                       p.ClickAt(w, CentreOf(replica, IDC_TOOLBTN_DOWN));
                       p.Snapshot(w, "sundry-tool-buttons.png");
                       p.ClickAt(w, CentreOf(replica, IDOK));
                     });
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(list, "0,2,1");
  ExpectOnlyTheDialogWasMapped(title);

  // Cancelled: nothing is read, the list stays.
  list = "unchanged";
  WhileThePersonActs([&] { answer = AskSundryUserButtons(buttons.c_str(), "1", list); },
                     [&](Person& p) {
                       const Window w = p.WaitForWindow(title);
                       ASSERT_NE(w, 0u) << "no button dialog";
                       p.ClickAt(w, CentreOf(replica, IDCANCEL));
                     });
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(list, "unchanged");
  replica.DestroyWindow();
}

namespace {

// The mean grey of an area of a window as the server shows it.
double MeanGrey(Display* d, Window w, const CRect& area) {
  XImage* img = XGetImage(d, w, area.left, area.top, (unsigned)area.Width(), (unsigned)area.Height(),
                          AllPlanes, ZPixmap);
  if (!img) return -1;
  double sum = 0;
  for (int y = 0; y < area.Height(); ++y)
    for (int x = 0; x < area.Width(); ++x) {
      const unsigned long px = XGetPixel(img, x, y);
      sum += (((px >> 16) & 0xFF) + ((px >> 8) & 0xFF) + (px & 0xFF)) / 3.0;
    }
  XDestroyImage(img);
  return sum / (area.Width() * area.Height());
}

// lumen-view on the test's display with the settings folder and the study; its process id.
pid_t StartViewer(const std::string& settings, const std::string& study) {
  pid_t pid = fork();
  if (pid == 0) {
    execl(LUMEN_VIEW, LUMEN_VIEW, "--settings", settings.c_str(), "--size", "800x600", study.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// A bar of one custom button on top of the viewer (its function is 3 of the list, 复位).
const char kCustomBar[] =
    "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<VqToolBoxs>"
    "<TB ID=\"1\" Type=\"0\" Name=\"Custom\" SelfDefine=\"1\" Width=\"FW\" Height=\"40\" PosX=\"0\" "
    "PosY=\"0\""
    " BGColor=\"#3A4658\" Margin=\"(4,4,4,4)\">"
    "<MBTN ID=\"1\" Width=\"80\" Height=\"32\" TitleX=\"(BW-W)/2\" TitleY=\"(BH-H)/2\">"
    "<Normal BGColor=\"#4A5870\" TextColor=\"#F0F0F0\" FontSize=\"14\"/></MBTN>"
    "<BTN TID=\"1\" SelfDefine=\"1\" Title=\"自定义\" ToolTip=\"自定义按钮\" Funs=\"21,3\"/>"
    "</TB></VqToolBoxs>";

}  // namespace

// The viewer starts the selector beside itself when a person clicks a custom button with the
// Windows key held; the chooser shows the button's function, the person picks another, and a plain
// click then runs it.
TEST_F(SundryOnX11, APersonReassignsACustomButtonOfTheViewer) {
  suitetest::TempFolder data("sundry-x11-study");
  suitetest::TempFolder settings("sundry-x11-settings");
  const std::string study = frametest::WriteStudy(data, "ct", "CT", 1, 4, 256);
  frametest::CopyViewerSamples(
      settings, {"VqViewSetting.xml", "VqFastKey.xml", "VqFunList.xml", "VqDicomInfoMaker.xml"});
  settings.Write("VqToolBoxs.xml", kCustomBar);
  // The chooser as the selector beside the viewer shows it, from the same list.
  app.m_strAppDir = std::filesystem::path(LUMEN_VIEW).parent_path().c_str();
  CFunChooserDlg replica;
  ASSERT_TRUE(replica.Create(IDD_FUN_CHOOSER));
  ASSERT_EQ(replica.m_list.GetItemText(3, 0), "4");

  const pid_t viewer = StartViewer(settings.path(), study);
  ASSERT_GT(viewer, 0);
  Display* d = person->d;
  Window w = 0;
  EXPECT_TRUE(WaitFor([&] { return (w = suitetest::FindWindowByTitle(d, "lumen-view - " + study)) != 0; }));
  if (w) {
    suitetest::WaitUntilStill(d, w);
    CRect frame(0, 0, 0, 0);
    ::AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
    const POINT client{-frame.left, -frame.top};
    const POINT button{client.x + 40, client.y + 20};
    const CSize size = person->SizeOf(w);
    // The middle of the first view (2 by 2 under the bar): inside the phantom's bright body.
    const int cellWidth = (size.cx - 2 * client.x) / 2, cellHeight = (size.cy - client.y - 40) / 2;
    const POINT middle{client.x + cellWidth / 2, client.y + 40 + cellHeight / 2};
    const int half = std::min(cellWidth, cellHeight) / 5;
    const CRect views(middle.x - half, middle.y - half, middle.x + half, middle.y + half);
    const double before = MeanGrey(d, w, views);

    // Windows key held: the chooser instead of the button's function.
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Super_L), True, CurrentTime);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    person->ClickAt(w, button);
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Super_L), False, CurrentTime);
    XFlush(d);
    const Window chooser = person->WaitForWindow(kChooserTitle);
    ASSERT_NE(chooser, 0u) << "no chooser";
    EXPECT_GT(person->DarkPixels(chooser, replica, IDC_CHOOSER_CURRENT), 30) << "function 3 is not shown";
    XWindowAttributes root{};
    XGetWindowAttributes(d, DefaultRootWindow(d), &root);
    if (XImage* img = XGetImage(d, DefaultRootWindow(d), 0, 0, (unsigned)root.width, (unsigned)root.height,
                                AllPlanes, ZPixmap)) {
      suitetest::WriteImagePng(img, "sundry-chooser.png");  // to look at
      XDestroyImage(img);
    }
    person->ClickAt(chooser, RowOf(replica, replica.m_list, 3));  // 4 反相
    person->ClickAt(chooser, CentreOf(replica, IDOK));
    EXPECT_TRUE(WaitFor([&] { return suitetest::FindWindowByTitle(d, Utf8(kChooserTitle)) == 0; }));
    ExpectOnlyTheDialogWasMapped(kChooserTitle);

    // A plain click runs the new function: the image turns negative, its body dark.
    EXPECT_GT(before, 150);
    person->ClickAt(w, button);
    EXPECT_TRUE(WaitFor([&] { return MeanGrey(d, w, views) < before - 80; }))
        << before << " then " << MeanGrey(d, w, views);
    person->Snapshot(w, "sundry-viewer-reassigned.png");  // to look at
    suitetest::SendCloseRequest(d, w);
  }
  int status = -1;
  if (!WaitFor([&] { return waitpid(viewer, &status, WNOHANG) == viewer; })) {
    kill(viewer, SIGKILL);
    waitpid(viewer, &status, 0);
  }
  replica.DestroyWindow();
}
