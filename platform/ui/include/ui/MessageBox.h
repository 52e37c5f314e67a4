// Message boxes of the framework. Headless: the answer comes from ui::test::AnswerMessageBox,
// else the box's default button; every box is recorded (ui::test::ShownMessageBoxes).
#pragma once

#include <ui/WindowApi.h>

// Owner: the active window of the thread, else the main window; caption: the application name.
int AfxMessageBox(LPCTSTR text, UINT type = MB_OK, UINT helpId = 0);
// The application name used as caption (the program's file name until SetAppName).
LPCTSTR AfxGetAppName();

namespace ui {
void SetAppName(LPCTSTR name);
}  // namespace ui
