// Keyboard layouts as a recorded state and the input method's one context.
#include <controls/Ime.h>

#include "ControlWindow.h"

#include <controls/ControlsTest.h>
#include <controls/ControlDefs.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// One state for the whole process, with lock guarding the other fields. The composing text is what
// an unfinished composition shows, and result is the text of the finished one.
struct ImeState {
  std::mutex lock;
  std::vector<HKL> layouts{(HKL)(uintptr_t)0x08040804, (HKL)(uintptr_t)0x04090409};
  HKL active = (HKL)(uintptr_t)0x08040804;
  std::string composing;
  std::string result;
  bool open = true;
};
ImeState& State() {
  static auto* s = new ImeState;
  return *s;
}
// The value is compared and not dereferenced; it just has to differ from null.
const HIMC kContext = (HIMC)(uintptr_t)1;

// Call this without holding the state lock: the window may ask for the layout while it handles the
// message, and std::mutex cannot be locked twice by one thread.
void TellFocus(HKL hkl) {
  if (HWND focus = ::GetFocus())
    ::SendMessage(focus, WM_INPUTLANGCHANGE, 134 /* GB2312_CHARSET */, (LPARAM)hkl);
}

}  // namespace

HKL GetKeyboardLayout(DWORD) {
  std::lock_guard<std::mutex> lock(State().lock);
  return State().active;
}

UINT GetKeyboardLayoutList(int count, HKL* list) {
  std::lock_guard<std::mutex> lock(State().lock);
  const auto& layouts = State().layouts;
  // Without a usable buffer the call reports how many layouts there are.
  if (count <= 0 || !list) return (UINT)layouts.size();
  UINT n = (UINT)std::min<size_t>((size_t)count, layouts.size());
  std::copy(layouts.begin(), layouts.begin() + n, list);
  return n;
}

HKL ActivateKeyboardLayout(HKL hkl, UINT flags) {
  HKL previous;
  {
    ImeState& s = State();
    std::lock_guard<std::mutex> lock(s.lock);
    auto current = std::find(s.layouts.begin(), s.layouts.end(), s.active);
    if (hkl == (HKL)HKL_NEXT || hkl == (HKL)HKL_PREV) {
      if (s.layouts.empty()) return nullptr;
      size_t at = current == s.layouts.end() ? 0 : (size_t)(current - s.layouts.begin());
      size_t n = s.layouts.size();
      // Adding n before subtracting 1 keeps the unsigned index from wrapping: with 2 layouts and
      // at 0, HKL_PREV gives (0 + 2 - 1) % 2, which is 1.
      hkl = s.layouts[hkl == (HKL)HKL_NEXT ? (at + 1) % n : (at + n - 1) % n];
    }
    if (std::find(s.layouts.begin(), s.layouts.end(), hkl) == s.layouts.end()) return nullptr;
    previous = s.active;
    s.active = hkl;
    // Activating the layout that is already active must not unload it, hence the comparison.
    if ((flags & KLF_UNLOADPREVIOUS) && previous != hkl)
      s.layouts.erase(std::remove(s.layouts.begin(), s.layouts.end(), previous), s.layouts.end());
  }
  if (previous != hkl) TellFocus(hkl);
  return previous;
}

HKL LoadKeyboardLayout(LPCTSTR id, UINT flags) {
  // Exactly eight hex digits are accepted; strspn also turns away the signs, spaces and "0x"
  // prefix that strtoul would take.
  if (!id || strlen(id) != 8 || strspn(id, "0123456789abcdefABCDEF") != 8) return nullptr;
  unsigned long value = strtoul(id, nullptr, 16);
  WORD language = (WORD)(value & 0xFFFF);
  // The language goes into both halves, so "00000409" becomes 0x04090409, the form of the default
  // entries.
  HKL hkl = (HKL)(uintptr_t)MAKELONG(language, language);
  {
    ImeState& s = State();
    std::lock_guard<std::mutex> lock(s.lock);
    if (std::find(s.layouts.begin(), s.layouts.end(), hkl) == s.layouts.end()) s.layouts.push_back(hkl);
  }
  // ActivateKeyboardLayout takes the same lock, so the block above has to release it first.
  if (flags & KLF_ACTIVATE) ActivateKeyboardLayout(hkl, flags & KLF_UNLOADPREVIOUS);
  return hkl;
}

BOOL UnloadKeyboardLayout(HKL hkl) {
  ImeState& s = State();
  std::lock_guard<std::mutex> lock(s.lock);
  auto it = std::find(s.layouts.begin(), s.layouts.end(), hkl);
  // The last layout cannot be unloaded, which leaves front() below something to return.
  if (it == s.layouts.end() || s.layouts.size() == 1) return FALSE;
  s.layouts.erase(it);
  if (s.active == hkl) s.active = s.layouts.front();
  return TRUE;
}

BOOL GetKeyboardLayoutName(LPTSTR name) {
  if (!name) return FALSE;
  HKL hkl = GetKeyboardLayout(0);
  // Writes the low word as eight digits, 0x08040804 as "00000804"; the caller's buffer needs
  // KL_NAMELENGTH characters.
  snprintf(name, KL_NAMELENGTH, "%08X", (unsigned)(LOWORD((uintptr_t)hkl)));
  return TRUE;
}

HIMC ImmGetContext(HWND hwnd) { return ::IsWindow(hwnd) ? kContext : nullptr; }

BOOL ImmReleaseContext(HWND, HIMC imc) { return imc == kContext; }

LONG ImmGetCompositionString(HIMC imc, DWORD index, LPVOID buffer, DWORD bufferLength) {
  if (imc != kContext) return IMM_ERROR_GENERAL;
  ImeState& s = State();
  std::lock_guard<std::mutex> lock(s.lock);
  const std::string* text = nullptr;
  if (index == GCS_RESULTSTR || index == GCS_RESULTREADSTR)
    text = &s.result;
  else if (index == GCS_COMPSTR || index == GCS_COMPREADSTR)
    text = &s.composing;
  else if (index == GCS_CURSORPOS)
    return (LONG)s.composing.size();
  if (!text) return IMM_ERROR_NODATA;
  if (!buffer || bufferLength == 0) return (LONG)text->size();
  // Copies what fits and appends no zero, so callers rely on the returned length.
  size_t n = std::min<size_t>(text->size(), bufferLength);
  memcpy(buffer, text->data(), n);
  return (LONG)n;
}

BOOL ImmGetOpenStatus(HIMC imc) {
  std::lock_guard<std::mutex> lock(State().lock);
  return imc == kContext && State().open;
}

BOOL ImmSetOpenStatus(HIMC imc, BOOL open) {
  if (imc != kContext) return FALSE;
  std::lock_guard<std::mutex> lock(State().lock);
  State().open = open != FALSE;
  return TRUE;
}

std::string ui::controls::detail::CompositionResult(HWND hwnd) {
  HIMC imc = ImmGetContext(hwnd);
  // The first call asks for the size. Error codes are negative, so a window that is gone gives an
  // empty string.
  LONG size = ImmGetCompositionString(imc, GCS_RESULTSTR, nullptr, 0);
  std::string text(size > 0 ? (size_t)size : 0, '\0');
  if (size > 0) ImmGetCompositionString(imc, GCS_RESULTSTR, &text[0], (DWORD)size);
  ImmReleaseContext(hwnd, imc);
  return text;
}

namespace {
// Lets DefWindowProc turn a finished composition into characters.
const bool g_readerInstalled =
    (ui::SetCompositionResultReader(&ui::controls::detail::CompositionResult), true);
}  // namespace

void ui::test::SetKeyboardLayouts(const std::vector<HKL>& layouts) {
  ImeState& s = State();
  std::lock_guard<std::mutex> lock(s.lock);
  s.layouts = layouts;
  s.active = layouts.empty() ? nullptr : layouts.front();
}

// Plays a whole composition to the focus window: start, result, end. The lock is released before
// each message because handlers read the state under the same lock.
void ui::test::Compose(const char* result) {
  HWND focus = ::GetFocus();
  if (!focus) return;
  std::string text = result ? result : "";
  {
    std::lock_guard<std::mutex> lock(State().lock);
    State().composing = text;
    State().result.clear();
  }
  ::SendMessage(focus, WM_IME_STARTCOMPOSITION, 0, 0);
  {
    std::lock_guard<std::mutex> lock(State().lock);
    State().composing.clear();
    State().result = text;
  }
  // wParam: the last character of the result, as a DBCS character.
  WPARAM last = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = (unsigned char)text[i];
    // A lead byte without a following byte counts as a single character. The bytes B0 A1 give
    // 0xB0A1, and B0 A1 41 give 0x41.
    bool lead = c >= 0x81 && c <= 0xFE && i + 1 < text.size();
    last = lead ? (WPARAM)((c << 8) | (unsigned char)text[i + 1]) : c;
    if (lead) ++i;
  }
  // A handler may destroy the window, so it is checked again before each further message.
  if (::IsWindow(focus)) ::SendMessage(focus, WM_IME_COMPOSITION, last, GCS_RESULTSTR);
  if (::IsWindow(focus)) ::SendMessage(focus, WM_IME_ENDCOMPOSITION, 0, 0);
}
