// The host program's profile, as the view, grid and player use it: nothing without an
// application object (a library inside another program keeps its defaults then).
#pragma once

#include <base/CString.h>
#include <ui/CWinApp.h>

namespace display {

// The value, written back at once when writeBack is set.
inline int ProfileInt(const char* section, const char* key, int fallback, bool writeBack) {
  CWinApp* app = AfxGetApp();
  if (!app) return fallback;
  int value = int(app->GetProfileInt(section, key, fallback));
  if (writeBack) app->WriteProfileInt(section, key, value);
  return value;
}

inline void WriteProfileInt(const char* section, const char* key, int value) {
  if (CWinApp* app = AfxGetApp()) app->WriteProfileInt(section, key, value);
}

inline bool KeyDown(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

}  // namespace display
