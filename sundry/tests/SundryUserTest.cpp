// The selector answers the programs of its own user only: a program of another user of the
// machine finds no selector window, and what it sends reaches nothing.
#include "SundryResources.h"

#include <base/Process.h>
#include <testing/Files.h>
#include <testing/OtherUser.h>
#include <testing/TempFolder.h>
#include <ui/Desktop.h>
#include <ui/Ui.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// Set in the run of this test as the other user: the selector window to try.
const char kSenderRole[] = "SUNDRY_TEST_OTHER_USER_TRIES";

// The windows of this test program (the selector's among them) meet no other test's; the run as
// the other user keeps the folder it was given, the one it tries.
const suitetest::TempFolder* RuntimeFolder() {
  static const suitetest::TempFolder* folder = [] {
    if (getenv(kSenderRole)) return (suitetest::TempFolder*)nullptr;
    auto* made = new suitetest::TempFolder("sundry-test-runtime");
    setenv("SUITE_RUNTIME_DIR", made->path().c_str(), 1);
    return made;
  }();
  return folder;
}
struct FolderCleanup {
  ~FolderCleanup() {
    if (RuntimeFolder()) suitetest::RemoveTree(RuntimeFolder()->path());
  }
} g_cleanup;
const bool g_folderSet = RuntimeFolder() != nullptr;

HWND WaitForSelector() {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  HWND found = nullptr;
  while (!(found = ::FindWindow(nullptr, SUNDRY_WINDOW_TITLE)) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return found;
}

// This test run again as the other user, told which window to try; true when it passed.
bool RunAsOtherUser(HWND selector) {
  return suitetest::AsOtherUser([selector] {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back(std::string(kSenderRole) + "=" + std::to_string((uintptr_t)selector));
    std::vector<char*> envp;
    for (std::string& item : env) envp.push_back(&item[0]);
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=SundryUsers.AnotherUsersProgramReachesNothing";
    char* argv[] = {&self[0], &filter[0], nullptr};
    execve(argv[0], argv, envp.data());
    return false;
  });
}

}  // namespace

TEST(SundryUsers, AnotherUsersProgramReachesNothing) {
  if (const char* tried = getenv(kSenderRole)) {
    // The other user's side: no window to find, and nothing goes to the one it was told of.
    const HWND selector = (HWND)(uintptr_t)strtoull(tried, nullptr, 10);
    EXPECT_EQ(::FindWindow(nullptr, SUNDRY_WINDOW_TITLE), nullptr);
    std::string text = "/tmp/Btns.xml,0";
    COPYDATASTRUCT cds{CDS_SUNDRY_CUSTOMISE_TOOLBAR, (DWORD)text.size(), &text[0]};
    EXPECT_EQ(::SendMessage(selector, WM_COPYDATA, 0, (LPARAM)&cds), 0);
    EXPECT_FALSE(::PostMessage(selector, WM_CLOSE, 0, 0));
    return;
  }
  const std::string unavailable = suitetest::OtherUserUnavailable();
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  DWORD pid = 0;
  HANDLE process = base::StartProcess({SUNDRY_PROGRAM}, nullptr, &pid, SW_HIDE);
  ASSERT_NE(process, nullptr);
  const HWND selector = WaitForSelector();
  ASSERT_NE(selector, nullptr);
  EXPECT_TRUE(RunAsOtherUser(selector));
  // The selector lives on, for its own user.
  EXPECT_EQ(::FindWindow(nullptr, SUNDRY_WINDOW_TITLE), selector);
  HWND result = ::GetDlgItem(selector, IDC_SUNDRY_RESULT);
  ASSERT_NE(result, nullptr);
  char text[64] = "unread";
  EXPECT_EQ(::SendMessage(result, WM_GETTEXT, sizeof text, (LPARAM)text), 0);
  EXPECT_STREQ(text, "");
  ::PostMessage(selector, WM_CLOSE, 0, 0);
  EXPECT_EQ(::WaitForSingleObject(process, 10000), (DWORD)WAIT_OBJECT_0);
  ::CloseHandle(process);
}
