// Start-up: the command-line table, the "optic://" form and the hand-over of a further start's
// parameter to the running instance (this test process stands in for the running one).
#include "OpticApp.h"

#include <base/Sync.h>
#include <testing/TempFolder.h>
#include <ui/Desktop.h>
#include <ui/UiTest.h>
#include <ui/WindowApi.h>

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

// Run passes this environment to posix_spawn, which is how the child sees the SUITE_RUNTIME_DIR
// that SetUp sets.
extern char** environ;

namespace {

struct Args {
  std::vector<std::pair<std::string, bool>> items;  // text, is a flag
};

// The last item is passed with the "last" argument true. With no items ParseParam is not called,
// so the first table row checks the constructor's defaults.
COpticCommandLineInfo Parse(const Args& args) {
  COpticCommandLineInfo info;
  for (size_t i = 0; i < args.items.size(); ++i)
    info.ParseParam(args.items[i].first.c_str(), args.items[i].second, i + 1 == args.items.size());
  return info;
}

// Flag names match in any letter case, and a dash left in front is accepted. Order counts:
// MultiViewer then Viewer ends in mode 1, the reverse in mode 3, and m_bMultiViewer stays set both
// ways. Only the first plain text after Xml is kept: "plain", /Xml, "a", "b" gives "a".
TEST(OpticCommandLine, FlagsInOrder) {
  struct Case {
    Args args;
    int mode;
    BOOL multi, xml, tip;
    const char* param;
  } cases[] = {
      {{{}}, 0, 0, 0, 0, ""},
      {{{{"ShowTip", true}}}, 0, 0, 0, 1, ""},
      {{{{"xml", true}, {"QUJD", false}}}, 2, 0, 1, 0, "QUJD"},
      {{{{"Xml", true}}}, 2, 0, 1, 0, ""},
      {{{{"VIEWER", true}}}, 1, 0, 0, 0, ""},
      {{{{"-viewer", true}}}, 1, 0, 0, 0, ""},
      {{{{"MultiViewer", true}, {"Viewer", true}}}, 1, 1, 0, 0, ""},
      {{{{"Viewer", true}, {"MultiViewer", true}}}, 3, 1, 0, 0, ""},
      {{{{"plain", false}, {"Xml", true}, {"a", false}, {"b", false}}}, 2, 0, 1, 0, "a"},
  };
  for (const Case& c : cases) {
    COpticCommandLineInfo info = Parse(c.args);
    std::string trace;
    for (auto& a : c.args.items) trace += (a.second ? "/" : "") + a.first + " ";
    SCOPED_TRACE(trace);
    EXPECT_EQ(info.m_nMode, c.mode);
    EXPECT_EQ(info.m_bMultiViewer, c.multi);
    EXPECT_EQ(info.m_bXml, c.xml);
    EXPECT_EQ(info.m_bShowTip, c.tip);
    EXPECT_EQ(info.m_strXmlParam, c.param);
  }
}

TEST(OpticCommandLine, UrlForm) {
  struct Case {
    const char* raw;
    BOOL taken;
    const char* param;
  } cases[] = {
      {"optic://QUJD", 1, "QUJD"},     {"\"OPTIC://QUJD\"", 1, "QUJD"}, {"Optic://", 1, ""},
      {"-Xml QUJD", 0, "old"},         {"optic:/QUJD", 0, "old"},       {"", 0, "old"},
  };
  for (const Case& c : cases) {
    COpticCommandLineInfo info;
    info.m_strXmlParam = "old";
    info.m_nMode = 2;
    EXPECT_EQ(COpticApp::ApplyUrlForm(c.raw, info), c.taken) << c.raw;
    EXPECT_EQ(info.m_strXmlParam, c.param) << c.raw;
    EXPECT_EQ(info.m_nMode, c.taken ? 1 : 2) << c.raw;
  }
}

// What the stand-in for the running window received.
std::vector<std::pair<ULONG_PTR, std::string>> g_received;

// The bytes are copied here because lpData is valid only while the message is handled. Taking the
// length from cbData keeps a terminating zero visible to the test, had one been sent.
LRESULT CALLBACK RunningProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COPYDATA) {
    COPYDATASTRUCT* cds = (COPYDATASTRUCT*)lParam;
    g_received.emplace_back(cds->dwData, std::string((const char*)cds->lpData, cds->cbData));
    return 1;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Plays the running instance with two things made before Run: a named semaphore and a window
// carrying a property named after the program.
class OpticHandOverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A runtime folder of this test alone: no window of another test carries the mark.
    setenv("SUITE_RUNTIME_DIR", m_runtime.path().c_str(), 1);
    g_received.clear();
    // With m_exeName "optic" the name becomes "Opticoptic".
    m_semaphore = CreateSemaphore(nullptr, 1, 1, "Optic" + m_exeName);
    ASSERT_TRUE(m_semaphore);
    WNDCLASS wc{};
    wc.lpfnWndProc = RunningProc;
    wc.lpszClassName = "OpticRunningStandIn";
    RegisterClass(&wc);
    m_window = CreateWindow("OpticRunningStandIn", "running", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                            nullptr);
    ASSERT_TRUE(m_window);
    SetProp(m_window, m_exeName, (HANDLE)1);
  }
  void TearDown() override {
    DestroyWindow(m_window);
    CloseHandle(m_semaphore);
  }
  // Runs the program with the arguments, serving this thread's messages until it ends.
  int Run(const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(OPTIC_PROGRAM)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The results are the raw wait status, not the exit code: 0 is a normal exit with code 0,
    // while exit code 1 reads as 256 on Linux. -1 means the program did not start, -2 that it was
    // killed for taking too long.
    if (posix_spawn(&pid, OPTIC_PROGRAM, nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    // 30000 rounds of at least 1 ms each give the program 30 seconds or more.
    for (int i = 0; i < 30000; ++i) {
      // The sender of WM_COPYDATA waits for this thread's answer, so a blocking waitpid here would
      // leave both processes waiting for each other.
      ui::test::PumpMessages();
      if (waitpid(pid, &status, WNOHANG) == pid) return status;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(pid, SIGKILL);
    // Collects the killed child so that no zombie stays behind.
    waitpid(pid, &status, 0);
    return -2;
  }

  suitetest::TempFolder m_runtime{"optic-runtime"};
  CString m_exeName = "optic";
  HANDLE m_semaphore = nullptr;
  HWND m_window = nullptr;
};

TEST_F(OpticHandOverTest, FurtherStartHandsItsParameterOverInExactlyItsBytes) {
  EXPECT_EQ(Run({"-Xml", "PFN0dWR5Lz4="}), 0);
  ASSERT_EQ(g_received.size(), 1u);
  EXPECT_EQ(g_received[0].first, ULONG_PTR(30));
  // The comparison covers the whole string, so a thirteenth byte would fail it.
  EXPECT_EQ(g_received[0].second, "PFN0dWR5Lz4=");  // no terminating zero

  // The link form must arrive under the same dwData, without its scheme. g_received still holds
  // the first message, hence index 1.
  EXPECT_EQ(Run({"optic://QUJD"}), 0);
  ASSERT_EQ(g_received.size(), 2u);
  EXPECT_EQ(g_received[1].first, ULONG_PTR(30));
  EXPECT_EQ(g_received[1].second, "QUJD");
}

}  // namespace

namespace {

// A missing file reads as empty text, so the searches in the test below fail instead of crashing.
std::string ReadAll(const std::string& path) {
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return "";
  std::string text;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  fclose(file);
  return text;
}

TEST(OpticScheme, InstallRegistersTheProgramForOpticLinks) {
  suitetest::TempFolder home("optic-home");
  // HOME and the XDG folders are set for this one command only and point into the temporary
  // folder, which keeps the user's own desktop settings out of the test.
  std::string command = "HOME='" + home.path() + "' XDG_DATA_HOME='" + home.path() + "/share' XDG_CONFIG_HOME='" +
                        home.path() + "/config' '" + OPTIC_SCHEME_SCRIPT + "' '" + OPTIC_PROGRAM + "' >/dev/null";
  ASSERT_EQ(system(command.c_str()), 0);
  ASSERT_EQ(system(command.c_str()), 0);  // a second install replaces, never doubles
  std::string desktop = ReadAll(home.path() + "/share/applications/optic.desktop");
  EXPECT_NE(desktop.find("MimeType=x-scheme-handler/optic;"), std::string::npos);
  EXPECT_NE(desktop.find(std::string("Exec=\"") + OPTIC_PROGRAM + "\" %u"), std::string::npos);
  std::string defaults = ReadAll(home.path() + "/config/mimeapps.list");
  size_t first = defaults.find("x-scheme-handler/optic=optic.desktop");
  EXPECT_NE(first, std::string::npos);
  // Searching from just past the first hit finds a second entry for the scheme, whichever desktop
  // file it names.
  EXPECT_EQ(defaults.find("x-scheme-handler/optic=", first + 1), std::string::npos);
}

}  // namespace
