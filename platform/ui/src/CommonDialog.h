// How the common dialogs (file, folder, print, colour, font) are answered. A scripted answer
// comes first (tests, ui/UiTest.h); otherwise, where windows show on an X display, the desktop's
// own dialog answers, shown by the helper dialog-host in a process of its own while the calling
// thread runs a nested modal loop (the owner's top-level window disabled, painting, timers and
// the display going on); otherwise the dialog is cancelled and one line naming it goes to stderr,
// so a headless run never blocks. Every dialog goes into the record of shown dialogs.
#pragma once

#include "../dialoghost/DialogWire.h"
#include "ModalScript.h"

namespace ui {
namespace detail {

struct CommonDialogAnswer {
  bool shown = false;           // the desktop's dialog answered: `reply` holds what it said
  test::DialogAnswer scripted;  // otherwise the scripted answer (IDCANCEL when there was none)
  dialogwire::Message reply;    // "result" "ok" for OK; the values of the dialog's kind
  bool Ok() const { return shown ? reply.Text("result") == "ok" : scripted.result == IDOK; }
};

// `request` begins with the field "kind" (file, folder, color, font, print) and says what the
// dialog shows; the owner's window and the display are added here. `owner` NULL: the thread's
// active window, else its main window. A helper that cannot start, dies or answers malformed
// bytes, an owner destroyed meanwhile and a WM_QUIT all cancel (the last stays queued).
CommonDialogAnswer AnswerCommonDialog(const test::ShownDialog& shown, HWND owner,
                                      dialogwire::Message request);

// GBK text of this process as the helper's UTF-8, and back.
std::string ToUtf8(const CString& gbk);
CString FromUtf8(const std::string& utf8);

}  // namespace detail
}  // namespace ui
