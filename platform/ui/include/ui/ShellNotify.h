// Notification-area icons. There is no shell here: Shell_NotifyIcon keeps the icons that were
// added (by window and id) and records every call, so callers can be tested.
#pragma once

#include <base/WinTypes.h>

#include <vector>

#define NIM_ADD 0x00000000
#define NIM_MODIFY 0x00000001
#define NIM_DELETE 0x00000002

#define NIF_MESSAGE 0x00000001
#define NIF_ICON 0x00000002
#define NIF_TIP 0x00000004

typedef struct _NOTIFYICONDATA {
  DWORD cbSize;
  HWND hWnd;
  UINT uID;
  UINT uFlags;
  UINT uCallbackMessage;
  HICON hIcon;
  CHAR szTip[128];
  DWORD dwState;
  DWORD dwStateMask;
  CHAR szInfo[256];
  UINT uTimeout;
  CHAR szInfoTitle[64];
  DWORD dwInfoFlags;
} NOTIFYICONDATA, *PNOTIFYICONDATA, NOTIFYICONDATAA;

// NIM_ADD fails for an icon that exists, NIM_MODIFY and NIM_DELETE for one that does not;
// FALSE also for a null record or an unknown operation. Every call is recorded.
BOOL Shell_NotifyIcon(DWORD message, PNOTIFYICONDATA data);

namespace ui {
struct ShellNotifyCall {
  DWORD message;
  NOTIFYICONDATA data;
  BOOL result;
};
// The calls made so far in this process, oldest first.
std::vector<ShellNotifyCall> ShellNotifyCalls();
// Forgets the calls and the icons.
void ResetShellNotify();
// TRUE while the icon (window, id) is in the notification area.
BOOL HasShellNotifyIcon(HWND window, UINT id);
}  // namespace ui
