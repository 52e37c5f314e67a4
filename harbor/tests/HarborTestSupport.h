// What the web client's page tests share: an X server of their own for the engine, a sink that
// writes down what a view hands it, a window that takes the views' new-window messages, the
// program's profile in a folder of the test's own naming the web application's address, and the
// sample pages, and a main window for the page windows.
#pragma once

#include <harbor/DlgWeb.h>
#include <harbor/TarnHtmlView.h>

#include <base/AppProfile.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <testing/Files.h>
#include <testing/TempFolder.h>
#include <testing/XvfbServer.h>

namespace harbortest {

// Tests of views on the real engine: one Xvfb for the engine's pictures per test program (the
// program's own windows stay headless).
class EngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_xvfb = new suitetest::XvfbServer;
    if (s_xvfb->Start("1024x768x24")) setenv("SUITE_BROWSER_DISPLAY", s_xvfb->Name().c_str(), 1);
  }
  static void TearDownTestSuite() {
    delete s_xvfb;
    s_xvfb = nullptr;
  }
  void SetUp() override { ASSERT_FALSE(s_xvfb->Name().empty()) << s_xvfb->Error(); }
  static inline suitetest::XvfbServer* s_xvfb = nullptr;
};

inline std::string Sample(const std::string& name) {
  return suitetest::ReadFile(std::string(HARBOR_SAMPLES) + "/" + name);
}

// Writes down the sink's calls and events in order; the bridge's calls answer texts that show
// what arrived.
class CRecordingSink : public CWebEvent {
 public:
  std::vector<std::string> calls;
  BOOL openAnswer = TRUE;
  BOOL cancelNewWindow = TRUE;

  void OnNewWindow2(LPCTSTR url, BOOL* cancel) override {
    calls.push_back(std::string("sink newwindow ") + url);
    if (cancelNewWindow) *cancel = TRUE;
  }
  BOOL VqOpen(LPCTSTR kind, LPCTSTR url, LPCTSTR pageUrl) override {
    calls.push_back(std::string("VqOpen ") + kind + "|" + url + "|" + pageUrl);
    return openAnswer;
  }
  CString VqRunXML(LPCTSTR first, LPCTSTR second) override {
    calls.push_back(std::string("VqRunXML ") + first + "|" + second);
    return CString("xml:") + first;
  }
  CString VqRun(LPCTSTR command, LPCTSTR argument) override {
    calls.push_back(std::string("VqRun ") + command + "|" + argument);
    return CString("回声:") + argument;
  }
  CString VqRun2(LPCTSTR command, LPCTSTR first, LPCTSTR second) override {
    calls.push_back(std::string("VqRun2 ") + command + "|" + first + "|" + second);
    return CString(first) + "+" + second;
  }
  CString VqRun3(LPCTSTR command, LPCTSTR first, LPCTSTR second, LPCTSTR third) override {
    calls.push_back(std::string("VqRun3 ") + command + "|" + first + "|" + second + "|" + third);
    return CString(first) + "+" + second + "+" + third;
  }
  void OnDocumentComplete(LPCTSTR url) override { calls.push_back(std::string("document ") + url); }
  void OnNavigateComplete2(LPCTSTR url) override { calls.push_back(std::string("navigated ") + url); }
  void OnBeforeNavigate2(LPCTSTR url, DWORD, LPCTSTR, const CString&, LPCTSTR, BOOL*) override {
    calls.push_back(std::string("before ") + url);
  }
};

// A top-level window that takes the views' new-window messages and writes them into the same
// list as a sink, so that their order shows.
class CNotifyWindow : public CWnd {
 public:
  std::vector<std::string>* calls = nullptr;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_WEB_NEWWINDOW) {
      if (calls)
        calls->push_back(std::string("3024 ") + (LPCTSTR)wParam + (*(BOOL*)lParam ? " cancelled" : ""));
      return 0;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

// The web client's main window as the page windows see it: it writes down what it was asked to
// open.
class CRecordingMainWindow : public CWnd, public CWebMainWindow {
 public:
  std::vector<std::string> opened;
  BOOL OpenWindow(LPCTSTR kind, LPCTSTR url) override {
    opened.push_back(std::string(kind) + "|" + url);
    return TRUE;
  }
};

// The web client's profile ("VqPacs") in a folder of the test's own, made current.
class ScopedProfile {
 public:
  ScopedProfile() {
    setenv("SUITE_PROFILE_DIR", m_folder.path().c_str(), 1);
    m_profile = std::make_unique<base::AppProfile>("VqPacs", "HarborTests");
    base::SetCurrentAppProfile(m_profile.get());
  }
  ~ScopedProfile() { base::SetCurrentAppProfile(nullptr); }
  void Set(LPCTSTR section, LPCTSTR key, const std::string& value) {
    m_profile->WriteProfileString(section, key, value.c_str());
  }

 private:
  suitetest::TempFolder m_folder{"harbor-profile"};
  std::unique_ptr<base::AppProfile> m_profile;
};

}  // namespace harbortest
