// What tests use in place of a user for the modal things of the controls layer: the dialog
// scripts of DoModal, a drag-and-drop path and an input-method composition; and the record of
// the dialogs shown. (The common dialogs take their answers from ui::test::AnswerDialog.)
#pragma once

#include <base/CString.h>
#include <controls/ControlDefs.h>

#include <functional>
#include <vector>

class CDialog;

namespace ui {
namespace test {

// ---- modal dialogs ----
// The next DoModal runs this while the dialog is up (after OnInitDialog); it acts as the user
// (clicks, keys, or calls on the dialog). Without a script, or when the script leaves the
// dialog open, DoModal ends with IDCANCEL.
void ScriptDialog(std::function<void(CDialog&)> script);
struct ShownModalDialog {
  CString caption;
  UINT templateId = 0;
  INT_PTR result = 0;
};
std::vector<ShownModalDialog> ShownModalDialogs();

// ---- drag and drop ----
// The path the next DoDragDrop follows: each step moves the mouse to a screen point with the
// key state (MK_LBUTTON, MK_CONTROL, ...); the last step drops (Esc when cancel is set).
struct DragStep {
  POINT screen{0, 0};
  DWORD keys = MK_LBUTTON;
};
void ScriptDragDrop(std::vector<DragStep> steps, bool cancel = false);

// The mouse path the next CRectTracker::Track or TrackRubberBand follows, in client points of the
// tracking window; the button is released at the last point (Esc there when cancel is set).
void ScriptTrack(std::vector<POINT> points, bool cancel = false);

// ---- input method ----
// Sends the focus window what an input method sends when the user composes `result`:
// WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION with GCS_RESULTSTR (the result is readable
// through ImmGetCompositionString from then on), then WM_IME_ENDCOMPOSITION. The edit control
// inserts the result; other windows read it themselves.
void Compose(const char* result);

// Forgets the scripts, answers and records above.
void ResetControls();

}  // namespace test
}  // namespace ui
