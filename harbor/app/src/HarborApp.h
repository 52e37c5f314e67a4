// CHarborApp: the web client's application object. It runs the main window (CHarborDlg in mode
// 0) as a modal dialog and ends with it; the profile is the registry key "VqPacs". There are no
// command-line options.
#pragma once

#include <ui/CWinApp.h>

class CHarborApp : public CWinApp {
 public:
  BOOL InitInstance() override;
};
