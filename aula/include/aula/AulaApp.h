// CAulaApp: the teaching control's module object, one per module: the host folder, the mode and
// the work folder.
//
// The image loaders and their stop flag are not the module's: each control owns its own
// (CLoaderList), so that one control's end neither stops another's loads nor forgets them.
#pragma once

#include <base/CString.h>

class CAulaApp {
 public:
  // Start of the module: the mode becomes "Remote" and the work folder is computed. TRUE.
  BOOL InitInstance();
  int ExitInstance() { return 0; }

  // Folder of the host program, set by a control that could not read its page's address.
  CString m_strHostFolder;
  // "Remote" after InitInstance: the viewer's windows then register as mirroring sources.
  CString m_strMode;
  // "%s\Aula" of the user's temporary folder; nothing creates it at start.
  CString m_strWorkFolder;
};

// The module object (made on first use).
CAulaApp& AulaApp();
