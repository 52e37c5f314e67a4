// CAtelierApp: the template editor's start-up. The program takes no command line; its profile
// is its own INI file (no registry key), whose one entry is "Config"/"LeftWidth".
#pragma once

#include <ui/CWinApp.h>

class CAtelierApp : public CWinApp {
 public:
  CAtelierApp();
  // Runs the main dialog modally and returns FALSE, which ends the program.
  BOOL InitInstance() override;
};
