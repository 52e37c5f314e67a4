// Finding, starting and asking the function selector program.
#include <frame/FunSelector.h>
#include <frame/ToolBoxInfo.h>

#include <base/Library.h>
#include <base/Process.h>
#include <base/Clock.h>
#include <display/Optic.h>
#include <ui/Desktop.h>
#include <ui/Ui.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

const char kSelectorTitle[] = "SundrySelector";
const DWORD kStartWaitMs = 2000;
const int kSelectorList = 2000;
const int kMaxListText = 65535;

CString& ProgramOverride() {
  static CString* s = new CString;
  return *s;
}

// The folder of "Lumen.dll"; linked into the program itself, the program's folder.
CString LumenFolder() {
  char path[1025] = {0};
  HMODULE module = GetModuleHandle("Lumen.dll");
  if (!GetModuleFileName(module, path, 1024)) return CString();
  CString file(path);
  int slash = std::max(file.ReverseFind('\\'), file.ReverseFind('/'));
  return slash >= 0 ? file.Left(slash) : CString();
}

HWND ReadySelector(HWND wnd) {
  if (!wnd) return nullptr;
  ::ShowWindow(wnd, SW_HIDE);
  ::SetWindowPos(wnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return wnd;
}

// The answer comes when the person closes the selector's dialog, however long that takes: the
// send waits as long as the selector's process lives (one that ends answers 0 at once), not the
// bound of an ordinary send to another program.
LRESULT SendText(HWND wnd, ULONG_PTR code, const CString& text) {
  COPYDATASTRUCT cds{code, (DWORD)text.GetLength(), (PVOID)text.GetString()};
  DWORD_PTR reply = 0;
  if (!::SendMessageTimeout(wnd, WM_COPYDATA, 0, (LPARAM)&cds, SMTO_NORMAL, INFINITE, &reply)) reply = 0;
  ::ShowWindow(wnd, SW_HIDE);
  return (LRESULT)reply;
}

}  // namespace

void vqtest::SetSundryProgram(const CString& commandLine) { ProgramOverride() = commandLine; }

HWND FindSundrySelector(int start) {
  CString folder = LumenFolder();
  if (HWND wnd = ::FindWindow(nullptr, kSelectorTitle)) return ReadySelector(wnd);
  if (!start) return nullptr;
  CString program = ProgramOverride();
  if (program.IsEmpty()) program.Format("%s\\Sundry.exe", folder);
  if (::WinExec(program, SW_HIDE) < 31) return nullptr;
  DWORD begin = ::GetTickCount();
  while (!::FindWindow(nullptr, kSelectorTitle) && ::GetTickCount() - begin < kStartWaitMs) {
    COptic::DoEvents(10);
    ::Sleep(10);
  }
  return ReadySelector(::FindWindow(nullptr, kSelectorTitle));
}

int ChooseSundryFunction(CString currentFuns, CVqButtonInfo* target) {
  if (!target) return 0;
  HWND wnd = FindSundrySelector(1);
  if (!wnd) return 0;
  int current = currentFuns.Left(3) == "21," ? atoi(currentFuns.Mid(3)) : 0;
  CString text;
  text.Format("%d,%s", current, target->Title);
  LRESULT chosen = SendText(wnd, 100, text);
  if (chosen == 0) return 0;
  target->Funs.Format("21,%d", (int)chosen);
  return 1;
}

int AskSundryUserButtons(const CString& buttonFile, const CString& currentList, CString& list) {
  HWND wnd = FindSundrySelector(1);
  if (!wnd) return -1;
  CString text;
  text.Format("%s,%s", buttonFile, currentList);
  if (SendText(wnd, 200, text) == 0) return 0;
  HWND child = ::GetDlgItem(wnd, kSelectorList);
  if (!child) return 0;
  std::vector<char> buffer(kMaxListText + 1, 0);
  ::SendMessage(child, WM_GETTEXT, kMaxListText, (LPARAM)buffer.data());
  list = buffer.data();
  return 1;
}
