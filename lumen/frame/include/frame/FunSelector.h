// The function selector program's window, reached from the viewer library: a hidden top-level
// window titled "SundrySelector" in another process, started from "Sundry.exe" in the library's
// folder when it is missing. It is driven with WM_COPYDATA sent by SendMessage:
//   code 100, "%d,%s" (current function-list index, button title), no terminating zero: the
//            reply is the chosen index, 0 when cancelled;
//   code 200, "%s,%s" (button file path, current position list): the reply is 1 and the new
//            list is the text of its child window 2000, or 0.
// WM_CLOSE ends the program.
#pragma once

#include <base/CString.h>
#include <base/WinTypes.h>

class CVqButtonInfo;

// The selector window hidden and made topmost; with start allowed, the program is started
// hidden when the window is missing and waited for at most 2000 ms (messages pumped). NULL when
// there is none.
HWND FindSundrySelector(int start);
// CVqMainFrame::ClearAll closes the selector window (WM_CLOSE).
// Asks for a function for target (its Title is shown); 1 when target->Funs became "21,%d" of the
// chosen index, else 0 (nothing changes).
int ChooseSundryFunction(CString currentFuns, CVqButtonInfo* target);
// Code 200: the new position list in `list`; 1 when the selector confirmed and its child 2000
// was read, 0 when cancelled or the child is missing, -1 without a selector.
int AskSundryUserButtons(const CString& buttonFile, const CString& currentList, CString& list);

namespace vqtest {
// The program started when the selector window is missing (empty: "%s\Sundry.exe" of the
// library's folder again).
void SetSundryProgram(const CString& commandLine);
}  // namespace vqtest
