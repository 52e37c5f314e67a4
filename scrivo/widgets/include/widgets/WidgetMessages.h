// Messages the widgets send to their parents.
#pragma once

// Tab button → parent: wParam the mouse message (512-518), lParam the button's tab index.
#define WM_TABBUTTON_MOUSE 2024
// Tab container → parent, before and after the active tab changes: wParam old, lParam new index.
#define WM_TAB_CHANGING 2025
#define WM_TAB_CHANGED 2026
