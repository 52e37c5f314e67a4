// Message boxes of the framework. A scripted answer (ui::test::AnswerMessageBox) is taken first.
// Otherwise, where windows show on a display, the box is a window a person answers: modal to its
// owner's top-level window (disabled meanwhile), centred on it, with its icon, the wrapped text,
// the type's buttons ("确定", "是(&Y)", ...), Enter for the focused (default) button, Escape and the
// close button for Cancel or a lone button, the mnemonic letters, Tab and the arrows between the
// buttons. It answers IDCANCEL when its owner goes away or the program quits meanwhile (the quit
// is posted again). Headless, an unscripted box takes its default button and is written to the
// modal log (ui::SetModalLog). Every box is recorded (ui::test::ShownMessageBoxes).
#pragma once

#include <ui/WindowApi.h>

// Owner: the active window of the thread, else the main window; caption: the application name.
int AfxMessageBox(LPCTSTR text, UINT type = MB_OK, UINT helpId = 0);
// The application name used as caption (the program's file name until SetAppName).
LPCTSTR AfxGetAppName();

namespace ui {
void SetAppName(LPCTSTR name);
}  // namespace ui
