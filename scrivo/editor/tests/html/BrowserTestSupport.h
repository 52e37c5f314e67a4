// What the HTML tests share: the X server the engine's helper renders on, and the browser
// emulation value that gives pages window.external.
#pragma once

#include <editor/html/MyHtmlView.h>

#include <base/Library.h>
#include <base/Registry.h>

#include <cstdlib>
#include <filesystem>

#include <testing/XvfbServer.h>

namespace htmltest {

// Starts the suite's X server and points the engine at it; the caller keeps it.
inline suitetest::XvfbServer* StartBrowserDisplay() {
  auto* server = new suitetest::XvfbServer();
  if (server->Start("1024x768x24")) setenv("SUITE_BROWSER_DISPLAY", server->Name().c_str(), 1);
  return server;
}

// The browser emulation value of this program, read again at the next page.
inline void SetBrowserEmulation(DWORD value) {
  char path[MAX_PATH] = {0};
  GetModuleFileName(nullptr, path, MAX_PATH);
  base::SetRegistryDword(HKEY_CURRENT_USER,
                         "Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION",
                         std::filesystem::path(path).filename().c_str(), value);
  BrowserEmulationState = 0;
}

}  // namespace htmltest
