// The function selector exchange with a second process (SundryStandIn): finding and starting
// it, codes 100 and 200, reading its child 2000, closing it with the boxes.
#include "FrameTestSupport.h"
#include "ToolBoxTestSupport.h"

#include <frame/FunSelector.h>
#include <frame/VqViewSetting.h>

#include <display/CornerTexts.h>

#include <base/Process.h>
#include <base/Sync.h>
#include <testing/Files.h>
#include <ui/Desktop.h>
#include <ui/UiTest.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

using namespace toolboxtest;

namespace {

// Windows of this test program and its selectors meet no other test's.
const std::string& RuntimeFolder() {
  // Made once and never deleted, so the folder stays valid until the process ends, even while
  // other statics are being destroyed.
  static const suitetest::TempFolder* folder = [] {
    auto* made = new suitetest::TempFolder("selector-test");
    setenv("SUITE_RUNTIME_DIR", made->path().c_str(), 1);
    return made;
  }();
  return folder->path();
}
struct FolderCleanup {
  // The TempFolder object is never destroyed, so its files are removed here at exit.
  ~FolderCleanup() { suitetest::RemoveTree(RuntimeFolder()); }
} g_cleanup;
// Its initialisation calls RuntimeFolder before main, so the variable is set before a test makes
// its first window.
const bool g_folderSet = !RuntimeFolder().empty();

bool WaitFor(const std::function<bool()>& ready, int ms = 10000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One last look after the deadline, in case the condition came true during the final sleep.
  return ready();
}

// A running stand-in, ended when the object goes.
struct StandIn {
  explicit StandIn(const suitetest::TempFolder& folder, std::vector<std::string> args = {}) {
    log = folder / "selector.log";
    std::vector<std::string> argv = {SUNDRY_STAND_IN, "--log", log};
    argv.insert(argv.end(), args.begin(), args.end());
    process = base::StartProcess(argv, nullptr, nullptr);
    // Having started the process is not enough: tests need its window, which is found by title.
    // The flag stays false if that takes over 10 seconds, and each test asserts it.
    started = process && WaitFor([] { return ::FindWindow(nullptr, "SundrySelector") != nullptr; });
  }
  // Asks the window to close, gives the process 5 seconds and then ends it by force. The final
  // wait keeps the next test from finding this selector's window by the shared title.
  ~StandIn() {
    if (HWND w = ::FindWindow(nullptr, "SundrySelector")) ::PostMessage(w, WM_CLOSE, 0, 0);
    if (process && ::WaitForSingleObject(process, 5000) != WAIT_OBJECT_0) ::TerminateProcess(process, 1);
    if (process) ::CloseHandle(process);
    WaitFor([] { return ::FindWindow(nullptr, "SundrySelector") == nullptr; }, 3000);
  }
  // Read afresh on each call, as the other process keeps adding to it.
  std::string Log() const { return suitetest::ReadFile(log); }
  std::string log;
  HANDLE process = nullptr;
  bool started = false;
};

}  // namespace

TEST(FunSelector, ChoosesAFunctionForAButton) {
  suitetest::TempFolder folder("selector");
  StandIn selector(folder, {"--choose", "9"});
  ASSERT_TRUE(selector.started);
  EXPECT_NE(FindSundrySelector(0), nullptr);
  CVqButtonInfo target("");
  target.Title = "自定义按钮功能";
  // The current item goes out with the title and the answer comes back as a command 21 text:
  // "21,7" sends 7, and the choice 9 makes Funs "21,9".
  EXPECT_EQ(ChooseSundryFunction("21,7", &target), 1);
  EXPECT_EQ(target.Funs, "21,9");
  // "5,1" is not a command 21, so there is no current item and 0 is sent, as the second log line
  // shows.
  EXPECT_EQ(ChooseSundryFunction("5,1", &target), 1);
  std::string log = selector.Log();
  EXPECT_NE(log.find("got 100 7,自定义按钮功能\n"), std::string::npos) << log;
  EXPECT_NE(log.find("got 100 0,自定义按钮功能\n"), std::string::npos) << log;
}

TEST(FunSelector, ACancelledChoiceChangesNothing) {
  suitetest::TempFolder folder("selector");
  // An answer of 0 stands for a cancelled dialog.
  StandIn selector(folder, {"--choose", "0"});
  ASSERT_TRUE(selector.started);
  CVqButtonInfo target("");
  target.Funs = "21,7";
  EXPECT_EQ(ChooseSundryFunction(target.Funs, &target), 0);
  EXPECT_EQ(target.Funs, "21,7");
}

// The person may take longer in the selector's dialog than an ordinary send to another program
// waits: the answer still comes.
TEST(FunSelector, WaitsForTheChoiceHoweverLongThePersonTakes) {
  suitetest::TempFolder folder("selector");
  StandIn selector(folder, {"--choose", "6", "--delay", "1500"});
  ASSERT_TRUE(selector.started);
  const DWORD bound = ui::GetCrossProcessSendTimeout();
  ui::SetCrossProcessSendTimeout(300);
  CVqButtonInfo target("");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ChooseSundryFunction("21,2", &target), 1);
  const auto took = std::chrono::steady_clock::now() - start;
  // Restored before the checks, as the bound applies to later tests too.
  ui::SetCrossProcessSendTimeout(bound);
  EXPECT_EQ(target.Funs, "21,6");
  EXPECT_GE(took, std::chrono::milliseconds(1500));
}

// A selector that ends while the person chooses answers nothing, at once.
TEST(FunSelector, ASelectorThatEndsMidChoiceChoosesNothing) {
  suitetest::TempFolder folder("selector");
  StandIn selector(folder, {"--die"});
  ASSERT_TRUE(selector.started);
  CVqButtonInfo target("");
  target.Funs = "21,3";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ChooseSundryFunction(target.Funs, &target), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(target.Funs, "21,3");
  // Shows that the selector had received the request before it ended, so the 0 above is not from a
  // failed start.
  EXPECT_NE(selector.Log().find("got 100 3,"), std::string::npos) << selector.Log();
}

TEST(FunSelector, AWindowsKeyClickReassignsAndAPlainClickRuns) {
  BarFixture f(
      "<TB SelfDefine='1' Width='100' Height='40'><BTN Width='30' Height='30' FunID='3' FunParam='1' "
      "Title='按钮'/></TB>");
  suitetest::TempFolder folder("selector");
  StandIn selector(folder, {"--choose", "12"});
  ASSERT_TRUE(selector.started);
  CViewerToolBoxWnd* box = f.bar.GetBoxAt(0);
  f.bar.Layout();
  HWND button = box->GetButtonAt(0)->m_pButton->m_hWnd;
  ui::test::Click(button, CPoint(3, 3));
  // Commands are recorded as id and parameter, here FunID 3 with FunParam 1.
  EXPECT_EQ(Commands(), std::vector<std::string>{"3|1"});
  // Emptied so that the next check sees just what the second click causes.
  Commands().clear();
  ui::test::KeyDown(0x5B);  // the left Windows key
  ui::test::Click(button, CPoint(3, 3));
  ui::test::KeyUp(0x5B);
  // The click with the key held goes to the selector instead of running command 3: its choice 12
  // replaces the function, and the change level set with it marks the button for the save below.
  EXPECT_EQ(box->GetButtonAt(0)->Funs, "21,12");
  EXPECT_EQ(box->GetButtonAt(0)->m_nChangeLevel, 4);
  EXPECT_EQ(Commands(), std::vector<std::string>{"0|1"});  // the function list is reloaded, nothing else
  // The button held command 3, not 21, so the selector was told 0 as the current item.
  EXPECT_NE(selector.Log().find("got 100 0,自定义按钮功能"), std::string::npos);
  // Saved with its new function and icons.
  EXPECT_EQ(f.bar.Save(), 1);
  EXPECT_NE(suitetest::ReadFile(f.path).find("Funs=\"21,12\""), std::string::npos);
}

TEST(FunSelector, EditsTheUserButtonsOfANamedBox) {
  struct Case {
    std::vector<std::string> args;
    int result;
    size_t shown;
  } cases[] = {{{"--list", "3,1"}, 1, 2},
               {{"--list", "3,1", "--cancel"}, 0, 4},
               {{"--list", "3", "--no-child"}, 0, 4}};
  for (const Case& c : cases) {
    BarFixture f("<TB Name='Tools' BTNFile='Btns.xml'/>");
    // The fixture's folder exists only once the fixture does, so the button file is written now
    // and the bar is cleared and loaded again to pick it up.
    f.folder.Write("Btns.xml", ToolBoxFile("<TB><BTN/><BTN/><BTN/><BTN/></TB>"));
    f.bar.Clear(0);
    ASSERT_EQ(f.bar.Load(), 1);
    // Started after the reload: destroyed boxes close the selector.
    suitetest::TempFolder folder("selector");
    StandIn selector(folder, c.args);
    ASSERT_TRUE(selector.started);
    CViewerToolBoxWnd* box = f.bar.GetBoxAt(0);
    // Starts with all four shown; request 200 must carry the button file's path followed by this
    // list.
    box->SetUserButton("0,1,2,3");
    EXPECT_EQ(box->EditUserButtons(), c.result);
    EXPECT_EQ(box->GetShownList().size(), c.shown);
    std::string log = selector.Log();
    EXPECT_NE(log.find("got 200 " + std::string(box->GetButtonFile().GetString()) + ",0,1,2,3\n"),
              std::string::npos)
        << log;
    if (c.result == 1) {
      // The list sets the order as well as the choice: with "3,1" button 3 comes first, while
      // GetButtonAt still counts in file order.
      EXPECT_EQ(box->GetShownList()[0], box->GetButtonAt(3));
      EXPECT_EQ(box->GetUserButtonChange(), 1);
      // The bar keeps the choice under the box's name, so it can be matched to the box later.
      EXPECT_EQ(f.bar.GetUserButton(), "Tools:3,1");
      EXPECT_EQ(Commands(), std::vector<std::string>{"140|"});
    }
    // The boxes close the selector when they go.
    f.bar.Clear(0);
    // "bye" in the log shows that the selector closed by itself, before the StandIn destructor
    // asks it to.
    EXPECT_TRUE(WaitFor([&selector] { return selector.Log().find("bye") != std::string::npos; }));
  }
}

TEST(FunSelector, ABoxWithoutButtonFileOrSelectorEditsNothing) {
  BarFixture f("<TB Name='Tools'><BTN/></TB><TB Name='Marks' BTNFile='b.xml'/>");
  // The two boxes fail differently: without a button file there is nothing to edit and the result
  // is 0, while a selector that can't be started gives -1.
  EXPECT_EQ(f.bar.FindBoxByName("Tools")->EditUserButtons(), 0);
  vqtest::SetSundryProgram("/no/such/folder/Sundry.exe");
  EXPECT_EQ(f.bar.FindBoxByName("Marks")->EditUserButtons(), -1);
  vqtest::SetSundryProgram("");
}

TEST(FunSelector, IsStartedWhenMissing) {
  suitetest::TempFolder folder("selector");
  // A selector left from an earlier test would be found instead of a new one being started, and
  // the test would prove nothing.
  ASSERT_EQ(FindSundrySelector(0), nullptr);
  std::string log = folder / "started.log";
  vqtest::SetSundryProgram(CString(SUNDRY_STAND_IN) + " --log " + log.c_str() + " --choose 4");
  HWND wnd = FindSundrySelector(1);
  // Reset before the assertion, which could leave the test early and pass the setting on to later
  // ones.
  vqtest::SetSundryProgram("");
  ASSERT_NE(wnd, nullptr);
  CVqButtonInfo target("");
  EXPECT_EQ(ChooseSundryFunction("", &target), 1);
  EXPECT_EQ(target.Funs, "21,4");
  ::PostMessage(wnd, WM_CLOSE, 0, 0);
  // No StandIn owns this process, so the test itself closes the window and waits for it to go.
  EXPECT_TRUE(WaitFor([] { return ::FindWindow(nullptr, "SundrySelector") == nullptr; }));
}

// Command 0 with 2 asks the selector for the opening function of a study's modality: the
// modality's item, copied from "*", keeps the choice and the file gets it.
TEST(FunSelector, ChoosesTheOpeningFunctionOfAModality) {
  // Declared first so that the frame created below reads its settings from this folder.
  frametest::LibraryFolder lib;
  lib.Write("VqViewSetting.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VqViewSetting><DisplayFormat>"
            "<Item M=\"*\" D=\"STANDARD\\1,1\" V=\"1\" Funs=\"\"/></DisplayFormat></VqViewSetting>");
  suitetest::TempFolder data("selector-data");
  suitetest::TempFolder folder("selector");
  StandIn selector(folder, {"--choose", "5"});
  ASSERT_TRUE(selector.started);
  CStoreManager manager;
  {
    // The inner scope ends the host and its frame before the manager's info makers are freed and
    // the manager goes.
    frametest::FrameHost host;
    ASSERT_TRUE(host.CreateFrame());
    host.frame.SetStoreManager(&manager);
    ASSERT_NE(nullptr, frametest::OpenDecoded(manager, frametest::WriteStudy(data, "ct", "CT")));
    // The settings hold just the "*" item with empty Funs, so the selector is sent 0; its choice 5
    // becomes "21,5" in the item now found for CT.
    EXPECT_EQ(0, host.frame.DoFuns("0,2,0"));
    CVqViewSetting::stDisplayFormat* item = host.frame.GetViewSetting()->FindDisplayFormat("CT", 0);
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(CString("21,5"), item->strFuns);
    EXPECT_NE(selector.Log().find("got 100 0,修改[CT]类型图像的默认打开方式"), std::string::npos)
        << selector.Log();
    host.frame.DestroyWindow();
  }
  display::FreeDicomInfoMakerMgr(&manager);
  EXPECT_NE(suitetest::ReadFile(lib.Path("VqViewSetting.xml")).find("21,5"), std::string::npos);
}
