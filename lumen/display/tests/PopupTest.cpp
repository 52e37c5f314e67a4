// The preset editor and mark list popup (content, filtering, saved positions, the jump to a mark,
// their look) and the touch gesture decoder (zoom, pan, swipes, taps) on synthetic gestures.
#include "DisplayTestSupport.h"

#include <display/OpticPopups.h>
#include <display/ViewGesture.h>

#include <gtest/gtest.h>

#include <ui/CWinApp.h>
#include <ui/Ui.h>
#include <ui/UiTest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <vector>

#include <base/Clock.h>
#include <testing/TempFolder.h>

namespace {

// A host program with its own profile folder.
class PopupTest : public ::testing::Test {
 protected:
  PopupTest() : folder("lumen-popups") {
    // Set before the application object is made, so that its profile goes to the temporary folder.
    setenv("SUITE_PROFILE_DIR", (folder / "profile").c_str(), 1);
    app = std::make_unique<CWinApp>("LumenPopupTest");
    app->SetRegistryKey("LumenTests");
  }
  ~PopupTest() override {
    // The application goes first, while the variable still names its profile folder.
    app.reset();
    unsetenv("SUITE_PROFILE_DIR");
  }
  // The popup as the main frame makes it: a top-level tool window of the given client size.
  void Create(CWLSettingWnd& wnd, int mode, CRect rect = CRect(100, 100, 380, 400)) {
    wnd.m_nMode = mode;
    // A failed ASSERT here leaves this helper and not the calling test, which would run on with no
    // window.
    ASSERT_TRUE(wnd.CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, AfxRegisterWndClass(0), "预设", WS_POPUP, rect,
                             nullptr, 0));
  }
  // Declared before app: the constructor needs the path to set the variable, and members are
  // destroyed in reverse order, so the folder goes last.
  suitetest::TempFolder folder;
  std::unique_ptr<CWinApp> app;
};

TEST_F(PopupTest, EditorKeepsOnlyLinesThatReadAsPresets) {
  CWLSettingWnd wnd;
  Create(wnd, kWLSettingEditor);
  CStringArray lines;
  lines.Add("腹窗 400,40");
  // The window keeps working on this array after the call, and saving writes the edited lines back
  // into it, so the array must live as long as the popup uses it.
  wnd.SetContent(&lines);
  EXPECT_TRUE(wnd.IsWindowVisible());
  CString shown;
  wnd.GetEdit().GetWindowText(shown);
  EXPECT_EQ(CString("腹窗 400,40\r\n"), shown);

  // Two of these lines survive. Blank lines go, the third text has no comma, and the fourth has a
  // width of 0, which ParsePreset accepts but the editor does not keep.
  wnd.GetEdit().SetWindowText("肺窗 1500,-600\r\n\r\n没有逗号 300\r\n骨窗 0,300\r\n纵隔 350 ,50\r\n\r\n");
  // The button saves and hides.
  wnd.SendMessage(WM_COMMAND, MAKEWPARAM(CWLSettingWnd::kButtonId, BN_CLICKED),
                  LPARAM(wnd.GetButton().GetSafeHwnd()));
  // Saving replaces the array: the line put in at the start is gone because it is no longer in the
  // edit box.
  ASSERT_EQ(2, lines.GetSize());
  EXPECT_EQ(CString("肺窗 1500,-600"), lines[0]);
  EXPECT_EQ(CString("纵隔 350 ,50"), lines[1]);  // kept as typed
  EXPECT_FALSE(wnd.IsWindowVisible());
  wnd.SetContent(nullptr);  // nothing happens
  EXPECT_FALSE(wnd.IsWindowVisible());
  wnd.DestroyWindow();
}

TEST(PresetText, WidthIsTheLastNumberBeforeTheCommaAndCentreTheNumberAfterIt) {
  // The result is 2 when both numbers were read and 0 otherwise. Blanks before the comma are
  // allowed, as in "a b 7 ,9", which gives width 7 and centre 9.
  struct Case {
    const char* text;
    int result, centre, width;
  } cases[] = {
      {"肺窗 1500,-600", 2, -600, 1500}, {"400,40", 2, 40, 400},    {"a b 7 ,9", 2, 9, 7}, {",40", 0, 0, 0},
      {"no comma 30", 0, 0, 0},          {"骨窗 0,300", 2, 300, 0},
  };
  for (const Case& c : cases) {
    // Fresh zeros for each case, so a number left from the case before cannot pass for a result.
    int centre = 0, width = 0;
    EXPECT_EQ(c.result, CWLSettingWnd::ParsePreset(c.text, centre, width)) << c.text;
    EXPECT_EQ(c.centre, centre) << c.text;
    EXPECT_EQ(c.width, width) << c.text;
  }
}

TEST_F(PopupTest, PositionIsSavedPerModeUnlessTheWindowIsTooSmall) {
  CWLSettingWnd editor, marks;
  Create(editor, kWLSettingEditor, CRect(10, 20, 290, 320));
  Create(marks, kWLSettingMarks, CRect(500, 60, 780, 360));
  RECT r;
  EXPECT_FALSE(editor.LoadPos(&r));  // nothing saved yet
  editor.SavePos();
  marks.SavePos();
  // The mode picks the key: the editor writes Pos_0 and the mark list Pos_1. The text holds left,
  // top, right and bottom, so the two popups never overwrite each other's place.
  EXPECT_EQ(CString("(10,20,290,320)"), app->GetProfileString("VqWLSetting", "Pos_0", ""));
  EXPECT_EQ(CString("(500,60,780,360)"), app->GetProfileString("VqWLSetting", "Pos_1", ""));
  // Made 30 pixels high, then closed by its close box: the saved place stays.
  editor.MoveWindow(CRect(50, 50, 330, 80));
  editor.SendMessage(WM_CLOSE);
  // WM_CLOSE destroys the window, so the editor needs no DestroyWindow at the end.
  EXPECT_EQ(nullptr, editor.GetSafeHwnd());
  ASSERT_TRUE(marks.LoadPos(&r));
  EXPECT_EQ(CRect(500, 60, 780, 360), CRect(r));
  // An object that never had a window still finds the place, since LoadPos needs the mode and the
  // profile and nothing else.
  CWLSettingWnd again;
  again.m_nMode = kWLSettingEditor;
  ASSERT_TRUE(again.LoadPos(&r));
  EXPECT_EQ(CRect(10, 20, 290, 320), CRect(r));
  // Texts that are no place.
  for (const char* bad : {"(0,0,0,0)", "(5,5,5,90)", "junk"}) {
    app->WriteProfileString("VqWLSetting", "Pos_0", bad);
    EXPECT_FALSE(again.LoadPos(&r)) << bad;
  }
  marks.DestroyWindow();
}

std::vector<CString> g_commands;
// Takes the place of the main frame's command function and keeps the texts in the order they
// arrive.
int RecordCommand(CString command, CWnd*) {
  g_commands.push_back(command);
  return 1;
}

TEST_F(PopupTest, DoubleClickOnAMarkRunsItsViewStatus) {
  CStoreStudy::stMarkInfo first, second;
  first.strMarkText = "左肺结节";
  first.strMarkShowName = "张";
  first.strMarkDate = "2026-12-01 09:30";
  first.strId = "11";
  first.strViewStatus = "<ViewStatus><Frame DF=\"STANDARD\\1,1\"/></ViewStatus>";
  // The copy keeps the name and date of the first mark; the text, id and view status are then
  // changed so that the two rows can be told apart.
  second = first;
  second.strMarkText = "肝囊肿";
  second.strId = "12";
  second.strViewStatus = "<ViewStatus><Frame DF=\"STANDARD\\2,2\"/></ViewStatus>";
  // The vector holds pointers to the two locals, which must outlive its use by the popup.
  CStoreStudy::VMarkInfo marks{&first, &second};

  CWLSettingWnd wnd;
  Create(wnd, kWLSettingMarks);
  CWnd frame;
  wnd.SetContent(&marks);
  CListCtrl& list = wnd.GetList();
  ASSERT_EQ(2, list.GetItemCount());
  EXPECT_EQ(CString("肝囊肿"), list.GetItemText(1, 0));
  EXPECT_EQ(CString("张"), list.GetItemText(1, 1));
  EXPECT_EQ(CString("12"), list.GetItemText(1, 3));
  // The id is in the row but hidden by a column of width 0.
  EXPECT_EQ(0, list.GetColumnWidth(3));
  EXPECT_EQ(215, list.GetColumnWidth(0));

  g_commands.clear();
  // Without a selection or without a main frame nothing runs.
  wnd.JumpToMark();
  list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
  wnd.JumpToMark();
  EXPECT_TRUE(g_commands.empty());

  wnd.SetMainFrame(&frame, &RecordCommand);
  CRect row;
  ASSERT_TRUE(list.GetItemRect(1, &row, 0 /* the whole row */));
  // Twenty pixels in from the left falls in the first column, which is 215 wide.
  CPoint at(row.left + 20, row.CenterPoint().y);
  // The messages come in the order Windows sends for a double click: down, up, double click, up.
  // Together they must give one command, not two.
  list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
  list.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
  list.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(at.x, at.y));
  list.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
  ASSERT_EQ(1u, g_commands.size());
  // The command ends with the view status of the second mark, which shows that row 1 led to the
  // right entry of the vector.
  EXPECT_EQ(CString("141,SetViewStatus,<ViewStatus><Frame DF=\"STANDARD\\2,2\"/></ViewStatus>"),
            g_commands[0]);

  // A refill after the study lost a mark: the rows follow the vector.
  marks.pop_back();
  // Setting the content again replaces the old rows and does not add to them: two rows become one.
  wnd.SetContent(&marks);
  EXPECT_EQ(1, list.GetItemCount());
  wnd.DestroyWindow();
}

TEST_F(PopupTest, PopupsAsTheyLook) {
  CWLSettingWnd editor, marks;
  Create(editor, kWLSettingEditor, CRect(0, 0, 280, 300));
  Create(marks, kWLSettingMarks, CRect(300, 0, 580, 300));
  CStringArray lines;
  lines.Add("肺窗 1500,-600");
  lines.Add("纵隔窗 350,40");
  editor.SetContent(&lines);
  CStoreStudy::stMarkInfo mark;
  mark.strMarkText = "左肺结节 8mm";
  mark.strMarkShowName = "张";
  mark.strMarkDate = "2026-12-01";
  CStoreStudy::VMarkInfo list{&mark};
  marks.SetContent(&list);
  // The pump and the two redraws below finish the painting before the windows are written out and
  // a pixel is read.
  ui::test::PumpMessages();
  ::RedrawWindow(editor.m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  ::RedrawWindow(marks.m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  ASSERT_TRUE(ui::WriteWindowPng(editor.m_hWnd, "popup-presets.png"));
  ASSERT_TRUE(ui::WriteWindowPng(marks.m_hWnd, "popup-marks.png"));
  // The button of each sits 2 pixels above the bottom, centred; the band around it is grey.
  CRect client, button;
  editor.GetClientRect(&client);
  editor.GetButton().GetWindowRect(&button);
  // GetWindowRect answers in screen coordinates, while the expected rectangle is in those of the
  // popup's client area.
  editor.ScreenToClient(&button);
  // The button is 80 by 25. With a client width of 280 it runs from x 100 to 180.
  EXPECT_EQ(
      CRect((client.Width() - 80) / 2, client.bottom - 27, (client.Width() - 80) / 2 + 80, client.bottom - 2),
      button);
  // The point lies left of the button and 10 pixels above the bottom, so it reads the band and not
  // the button.
  EXPECT_EQ(RGB(192, 192, 192), ui::GetWindowPixel(editor.m_hWnd, 5, client.bottom - 10));
  CRect content;
  marks.GetList().GetWindowRect(&content);
  marks.ScreenToClient(&content);
  // The list fills the client area down to the 35 pixels kept for the button band: 265 of 300.
  EXPECT_EQ(CRect(0, 0, client.Width(), client.Height() - 35), content);
  editor.DestroyWindow();
  marks.DestroyWindow();
}

// ---- gestures ----

// Gestures the fake system hands out by handle; closed handles are counted.
std::map<HGESTUREINFO, GESTUREINFO> g_gestures;
int g_closed = 0;
// Fails for a handle that is not in the map and for a structure whose cbSize was not filled in, so
// the decoder has to set the size before it asks.
BOOL FakeGetInfo(HGESTUREINFO handle, PGESTUREINFO info) {
  auto found = g_gestures.find(handle);
  if (found == g_gestures.end() || info->cbSize != sizeof(GESTUREINFO)) return FALSE;
  *info = found->second;
  return TRUE;
}
BOOL FakeClose(HGESTUREINFO handle) {
  // Closing erases the entry, so closing the same handle twice counts once.
  g_closed += g_gestures.erase(handle) ? 1 : 0;
  return TRUE;
}

class GestureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The functions are set for the class and not for one decoder, so TearDown has to take them
    // out again for the tests that follow.
    CViewGesture::SetGestureApiForTest(&FakeGetInfo, &FakeClose);
    g_gestures.clear();
    g_closed = 0;
    ASSERT_TRUE(
        view.CreateEx(0, AfxRegisterWndClass(0), "view", WS_POPUP, CRect(100, 50, 400, 350), nullptr, 0));
  }
  void TearDown() override {
    view.DestroyWindow();
    CViewGesture::SetGestureApiForTest(nullptr, nullptr);
  }
  // One gesture message at a client point of the view.
  BOOL Send(DWORD id, DWORD flags, int x, int y, ULONGLONG arguments = 0, UINT extra = 0) {
    GESTUREINFO info{};
    info.cbSize = sizeof(GESTUREINFO);
    info.dwID = id;
    info.dwFlags = flags;
    // Gesture messages carry screen coordinates. The view stands at (100, 50), so client point
    // (150, 150) is sent as (250, 200), and the decoder must turn it back.
    info.ptsLocation = POINTS{short(x + 100), short(y + 50)};
    info.ullArguments = arguments;
    info.cbExtraArgs = extra;
    // The handle is just a map key, new for each message, and never points to anything.
    HGESTUREINFO handle = reinterpret_cast<HGESTUREINFO>(uintptr_t(++next));
    g_gestures[handle] = info;
    return decoder.Decode(view.m_hWnd, 0, reinterpret_cast<LPARAM>(handle), result);
  }
  CWnd view;
  CViewGesture decoder;
  // Overwritten by each Send, so a test has to check it before sending the next gesture.
  stGestureOperation result;
  int next = 0x100;
};

TEST_F(GestureTest, ZoomStepsAreTheChangeOfTheFingerDistance) {
  // The argument is the distance between the fingers. The first message sets the starting value
  // and gives no change of its own.
  ASSERT_TRUE(Send(GID_ZOOM, GF_BEGIN, 150, 150, 200));
  EXPECT_EQ(kGestureZoomBegin, result.nCode);
  EXPECT_EQ(0.0, result.dValue);
  EXPECT_EQ(150, result.x);
  ASSERT_TRUE(Send(GID_ZOOM, 0, 150, 150, 260));
  EXPECT_EQ(kGestureZoomStep, result.nCode);
  EXPECT_DOUBLE_EQ(60.0, result.dValue);
  ASSERT_TRUE(Send(GID_ZOOM, GF_END, 150, 150, 250));
  // The change is taken from the message before and not from the beginning: 250 - 260 = -10,
  // though the fingers are still wider apart than at the start. The last message counts as a step
  // too.
  EXPECT_DOUBLE_EQ(-10.0, result.dValue);
  // Each of the three decoded messages closed its handle.
  EXPECT_EQ(3, g_closed);
}

TEST_F(GestureTest, PanStepsBecomeASwipeAfterFourStepsOneWay) {
  struct Step {
    DWORD flags;
    int x, y, code;
    double value;
  };
  // Right and up give 1.0, left and down -1.0. After the swipe the rest of the pan gives nothing,
  // so one pan swipes once. A step in another direction starts the count again, while a small one
  // such as (5, 5) neither adds to it nor clears it: three steps of 15, the small one, then a
  // fourth of 15 still swipe.
  struct Case {
    const char* what;
    std::vector<Step> steps;
  } cases[] = {
      {"right",
       {{GF_BEGIN, 100, 100, 0, 0},
        {0, 115, 100, kGesturePanStep, 0},
        {0, 130, 100, kGesturePanStep, 0},
        {0, 145, 100, kGesturePanStep, 0},
        {0, 160, 100, kGestureSwipeHorizontal, 1.0},
        {0, 175, 100, kGestureNone, 0},
        {GF_END, 190, 100, kGestureNone, 0}}},
      {"left",
       {{GF_BEGIN, 200, 100, 0, 0},
        {0, 180, 100, 3509, 0},
        {0, 160, 100, 3509, 0},
        {0, 140, 100, 3509, 0},
        {0, 120, 100, kGestureSwipeHorizontal, -1.0}}},
      {"up",
       {{GF_BEGIN, 100, 200, 0, 0},
        {0, 100, 180, 3509, 0},
        {0, 100, 160, 3509, 0},
        {0, 100, 140, 3509, 0},
        {0, 100, 120, kGestureSwipeVertical, 1.0}}},
      {"down",
       {{GF_BEGIN, 100, 100, 0, 0},
        {0, 100, 113, 3509, 0},
        {0, 100, 126, 3509, 0},
        {0, 100, 139, 3509, 0},
        {0, 100, 152, kGestureSwipeVertical, -1.0}}},
      {"alternating right and down never swipes",
       {{GF_BEGIN, 0, 0, 0, 0},
        {0, 15, 0, 3509, 0},
        {0, 15, 15, 3509, 0},
        {0, 30, 15, 3509, 0},
        {0, 30, 30, 3509, 0},
        {0, 45, 30, 3509, 0},
        {0, 45, 45, 3509, 0},
        {0, 60, 45, 3509, 0},
        {0, 60, 60, 3509, 0}}},
      {"small steps change no counter",
       {{GF_BEGIN, 0, 0, 0, 0},
        {0, 15, 0, 3509, 0},
        {0, 30, 0, 3509, 0},
        {0, 45, 0, 3509, 0},
        {0, 50, 5, 3509, 0},
        {0, 65, 5, kGestureSwipeHorizontal, 1.0}}},
  };
  for (const Case& c : cases) {
    // All cases share one decoder. GF_BEGIN has to clear the counters, since several cases stop at
    // the swipe and never send GF_END.
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      ASSERT_TRUE(Send(GID_PAN, s.flags, s.x, s.y)) << c.what;
      EXPECT_EQ(s.code, result.nCode) << c.what << " step " << i;
      EXPECT_EQ(s.value, result.dValue) << c.what << " step " << i;
    }
  }
}

TEST_F(GestureTest, PanStepsBeginAndEndPoints) {
  ASSERT_TRUE(Send(GID_PAN, GF_BEGIN, 10, 20));
  EXPECT_EQ(CPoint(10, 20), result.ptPanBegin);
  ASSERT_TRUE(Send(GID_PAN, 0, 14, 17));
  EXPECT_EQ(kGesturePanStep, result.nCode);
  // The movement is measured from the previous point: 14 - 10 = 4 and 17 - 20 = -3.
  EXPECT_EQ(4, result.dx);
  EXPECT_EQ(-3, result.dy);
  ASSERT_TRUE(Send(GID_PAN, GF_END, 20, 30));
  EXPECT_EQ(kGestureNone, result.nCode);
  EXPECT_EQ(CPoint(10, 20), result.ptPanBegin);
  EXPECT_EQ(CPoint(20, 30), result.ptPanEnd);
  // The closing message is no step, yet it still carries the last movement, 20 - 14 = 6 and 30 -
  // 17 = 13, and the starting point is kept.
  EXPECT_EQ(6, result.dx);
  EXPECT_EQ(13, result.dy);
}

TEST_F(GestureTest, OtherGesturesAndNotices) {
  // Begin and end notices go back to the view and keep their handle.
  EXPECT_FALSE(Send(GID_BEGIN, 0, 5, 5));
  EXPECT_FALSE(Send(GID_END, 0, 5, 5));
  EXPECT_EQ(0, g_closed);
  ASSERT_TRUE(Send(GID_TWOFINGERTAP, 0, 40, 60, 0, 8));
  EXPECT_EQ(kGestureTwoFingerTap, result.nCode);
  EXPECT_EQ(40, result.x);
  EXPECT_EQ(60, result.y);
  // The extra argument, 8, is appended to the name of the gesture.
  EXPECT_EQ(CString("GID_TWOFINGERTAP:8"), decoder.GetLastGestureText());
  struct Case {
    DWORD id;
    const char* text;
  } cases[] = {{GID_ROTATE, "GID_ROTATE"}, {GID_PRESSANDTAP, "GID_PRESSANDTAP"}, {42, ""}};
  for (const Case& c : cases) {
    ASSERT_TRUE(Send(c.id, 0, 1, 1)) << c.text;
    EXPECT_EQ(kGestureNone, result.nCode);
    EXPECT_EQ(CString(c.text), decoder.GetLastGestureText());
  }
  // One tap and three other gestures; the two notices are not among them.
  EXPECT_EQ(4, g_closed);
  // An unknown handle cannot be read.
  EXPECT_FALSE(decoder.Decode(view.m_hWnd, 0, 0x7777, result));
}

// Gestures sent to a view reach its grid: pans adjust the window, a two-finger tap switches to
// paging, swipes page.
TEST_F(GestureTest, GridAppliesTheGesturesOfItsViews) {
  base::TestClock::Install(100000);
  displaytest::StudyFixture data({{1, 5}});
  ASSERT_NE(nullptr, data.study);
  {
    // The inner block destroys the window while the study still exists and the driven clock is
    // still installed.
    displaytest::GridWindow window(300, 300, "STANDARD\\1,1");
    window.grid.SetStoreStudy(data.study);
    COptic* shown = window.grid.GetShowViewerByIndex(0);
    ASSERT_NE(nullptr, shown);
    ASSERT_EQ(0, shown->GetShowImageIndex());
    CRect at;
    shown->GetWindowRect(&at);
    auto gesture = [&](DWORD id, DWORD flags, int x, int y, ULONGLONG arguments = 0) {
      GESTUREINFO info{};
      info.cbSize = sizeof(GESTUREINFO);
      info.dwID = id;
      info.dwFlags = flags;
      info.ptsLocation = POINTS{short(at.left + x), short(at.top + y)};
      info.ullArguments = arguments;
      HGESTUREINFO handle = reinterpret_cast<HGESTUREINFO>(uintptr_t(++next));
      g_gestures[handle] = info;
      // Sent to the view's own window, so the whole path from the message through the decoder to
      // the grid is covered. A handled gesture answers 1.
      return shown->SendMessage(WM_GESTURE, id, reinterpret_cast<LPARAM>(handle));
    };
    CImageParam* p = shown->GetImageParam();
    ASSERT_NE(nullptr, p);
    // Window mode: a pan changes the window, no paging.
    int width = p->m_nWindowWidth, centre = p->m_nWindowCenter;
    gesture(GID_PAN, GF_BEGIN, 100, 100);
    EXPECT_EQ(1, gesture(GID_PAN, 0, 130, 140));
    EXPECT_TRUE(p->m_nWindowWidth != width || p->m_nWindowCenter != centre);
    EXPECT_EQ(0, shown->GetShowImageIndex());
    // A pinch zooms relatively.
    float scale = p->m_fScale;
    gesture(GID_ZOOM, GF_BEGIN, 150, 150, 100);
    // The fingers move from 100 to 160 apart, so the scale must grow.
    gesture(GID_ZOOM, 0, 150, 150, 160);
    EXPECT_GT(p->m_fScale, scale);
    // A two-finger tap switches to paging and says so.
    gesture(GID_TWOFINGERTAP, 0, 150, 150);
    EXPECT_EQ(1, window.grid.GetTouchOperationMode());
    EXPECT_EQ(CString("切换图片"), shown->GetTimerText());
    // Four steps to the left go forward one image; four upward go back.
    gesture(GID_PAN, GF_BEGIN, 200, 100);
    // The points 180, 160, 140 and 120 make four steps of 20, and the fourth turns the pan into a
    // swipe. Three would leave the image as it was.
    for (int x = 180; x >= 120; x -= 20) gesture(GID_PAN, 0, x, 100);
    EXPECT_EQ(1, shown->GetShowImageIndex());
    // A new begin starts the count again, although the pan before it was never ended.
    gesture(GID_PAN, GF_BEGIN, 100, 200);
    for (int y = 180; y >= 120; y -= 20) gesture(GID_PAN, 0, 100, y);
    EXPECT_EQ(0, shown->GetShowImageIndex());
    // Begin and end notices go on to the default handling.
    EXPECT_EQ(0, gesture(GID_BEGIN, 0, 1, 1));
    // Messages still queued are handled before the window goes.
    ui::test::PumpMessages();
  }
  base::TestClock::Uninstall();
}

TEST(GestureApi, WithoutTheSystemFunctionsNothingIsDecoded) {
  CViewGesture::SetGestureApiForTest(nullptr, nullptr);
  EXPECT_FALSE(CViewGesture::LoadGestureApi());
  CViewGesture decoder;
  // The structure is filled in as a valid zoom, so the refusal comes from the absent system
  // functions and not from bad data.
  GESTUREINFO info{};
  info.cbSize = sizeof info;
  info.dwID = GID_ZOOM;
  stGestureOperation result;
  EXPECT_FALSE(decoder.Decode(nullptr, 0, reinterpret_cast<LPARAM>(&info), result));
  EXPECT_FALSE(CViewGesture::CloseGestureInfo(&info));
}

}  // namespace
