// The messages an HTML view sends to the window its pages script (the report dialog, the main
// frame, a page dialog).
#pragma once

#include <base/WinTypes.h>

const UINT WM_HTMLVIEW_NOTIFY = 2104;  // wParam 1 before navigating, 2 downloaded, 3 navigated, 4 completed
const UINT WM_HTMLVIEW_DOFUN = 2114;   // wParam "%d,%s" view identity and command, lParam parameter
