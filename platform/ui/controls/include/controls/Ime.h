// Keyboard layouts and the input-method context. Layouts are a recorded state (none changes how
// keys are read here): the list of loaded layouts and the active one, at first Chinese (PRC)
// then US English; activation tells the focus window with WM_INPUTLANGCHANGE. The input method
// has one context for the process; ui::test::Compose drives a composition through it.
#pragma once

#include <ui/WindowApi.h>

#include <vector>

BASE_DECLARE_HANDLE(HKL);
BASE_DECLARE_HANDLE(HIMC);

#define KLF_ACTIVATE 0x00000001
#define KLF_SUBSTITUTE_OK 0x00000002
#define KLF_REORDER 0x00000008
#define KLF_UNLOADPREVIOUS 0x00000004
#define KLF_SETFORPROCESS 0x00000100
#define HKL_PREV 0
#define HKL_NEXT 1
#define KL_NAMELENGTH 9

#define GCS_COMPREADSTR 0x0001
#define GCS_COMPSTR 0x0008
#define GCS_CURSORPOS 0x0080
#define GCS_RESULTREADSTR 0x0200
#define IMM_ERROR_NODATA (-1)
#define IMM_ERROR_GENERAL (-2)

// The active layout (the thread id is not used: one layout for the process).
HKL GetKeyboardLayout(DWORD threadId);
// Copies up to `count` layouts; with count 0 returns how many there are.
UINT GetKeyboardLayoutList(int count, HKL* list);
// Activates a loaded layout (or HKL_NEXT / HKL_PREV); KLF_UNLOADPREVIOUS unloads the one active
// before. Returns the previous layout, NULL when hkl is not loaded.
HKL ActivateKeyboardLayout(HKL hkl, UINT flags);
// Loads the layout named by 8 hex digits ("00000409"); KLF_ACTIVATE activates it. NULL for a bad name.
HKL LoadKeyboardLayout(LPCTSTR id, UINT flags);
BOOL UnloadKeyboardLayout(HKL hkl);
// The active layout's name, 8 hex digits and a terminator.
BOOL GetKeyboardLayoutName(LPTSTR name);

// The input context of a window (the one of the process); NULL for a bad window.
HIMC ImmGetContext(HWND hwnd);
BOOL ImmReleaseContext(HWND hwnd, HIMC imc);
// GCS_RESULTSTR / GCS_COMPSTR: the bytes (GBK) of the result or the text being composed. With
// no buffer (or length 0) the size needed; else the bytes copied (no terminator).
LONG ImmGetCompositionString(HIMC imc, DWORD index, LPVOID buffer, DWORD bufferLength);
BOOL ImmGetOpenStatus(HIMC imc);
BOOL ImmSetOpenStatus(HIMC imc, BOOL open);

namespace ui {
namespace test {
// Sets the loaded layouts, the first one active.
void SetKeyboardLayouts(const std::vector<HKL>& layouts);
}  // namespace test
}  // namespace ui
