// The state behind one control window: created on WM_NCCREATE by the class procedure, dropped
// after WM_NCDESTROY. Helpers for what every control does: notifying its parent, its font,
// measuring text, and GBK character steps.
#pragma once

#include <controls/ControlDefs.h>
#include <ui/Ui.h>
#include <gdi/Gdi.h>

#include <memory>
#include <string>

namespace ui {
namespace controls {
namespace detail {

// The finished composition of the window's input context (GBK bytes; empty when none).
std::string CompositionResult(HWND hwnd);

class ControlWindow {
 public:
  explicit ControlWindow(HWND h) : hwnd(h) {}
  virtual ~ControlWindow() = default;
  // The control's own handling; anything it does not handle goes to Default.
  virtual LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) { return Default(msg, wParam, lParam); }

  HWND hwnd;
  HFONT font = nullptr;

 protected:
  // Painting (WM_PAINT, WM_PRINTCLIENT into the DC given) through Paint, no separate erasing,
  // font messages, then the window layer's default processing.
  LRESULT Default(UINT msg, WPARAM wParam, LPARAM lParam);
  // Paints the whole control; given: the DC of WM_PRINTCLIENT (or of WM_PAINT), else NULL.
  virtual void Paint(HDC given);
  void TakeFocus() const {
    if (::GetFocus() != hwnd) ::SetFocus(hwnd);
  }
  // NM_SETFOCUS or NM_KILLFOCUS for the focus message.
  void NotifyFocus(UINT msg) const {
    NMHDR hdr{};
    NotifyParent(&hdr, msg == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS);
  }
  DWORD Style() const { return (DWORD)GetWindowLong(hwnd, GWL_STYLE); }
  int Id() const { return GetDlgCtrlID(hwnd); }
  // Where notifications go: the parent, else the owner.
  virtual HWND NotifyTarget() const;
  void NotifyCommand(UINT code) const;
  // Fills the header and sends WM_NOTIFY; returns the receiver's answer.
  LRESULT NotifyParent(NMHDR* hdr, UINT code) const;
  // Asks the owner of an owner-drawn control for an item's height (WM_MEASUREITEM); the
  // default when the owner leaves it.
  int MeasureItem(UINT ctlType, UINT itemId, int defaultHeight) const;
  HFONT CurrentFont() const;
  // Text size in the control's font.
  SIZE Measure(const std::string& text) const;
  int LineHeight() const;
  void Redraw() const { InvalidateRect(hwnd, nullptr, TRUE); }
  // Sends WM_CTLCOLOR* to the parent; the brush to fill with (the system colour when the parent
  // gives none).
  HBRUSH ControlColor(UINT msg, HDC hdc, int sysColor) const;
};

// Registers the class procedure of T (a ControlWindow with a constructor taking the HWND).
template <class T>
LRESULT CALLBACK ControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

std::shared_ptr<ControlWindow> FindControl(HWND hwnd);
void AddControl(HWND hwnd, std::shared_ptr<ControlWindow> state);
void RemoveControl(HWND hwnd);

template <class T>
T* StateOf(HWND hwnd) {
  return dynamic_cast<T*>(FindControl(hwnd).get());
}

template <class T>
LRESULT CALLBACK ControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) AddControl(hwnd, std::make_shared<T>(hwnd));
  std::shared_ptr<ControlWindow> state = FindControl(hwnd);  // kept alive through the call
  if (!state) return ::DefWindowProc(hwnd, msg, wParam, lParam);
  LRESULT r = state->Handle(msg, wParam, lParam);
  if (msg == WM_NCDESTROY) RemoveControl(hwnd);
  return r;
}

// GBK steps: a lead byte 0x81..0xFE and its trail byte are one character.
inline bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
size_t NextCharPos(const std::string& s, size_t pos);
size_t PrevCharPos(const std::string& s, size_t pos);
// Case-insensitive comparison of single-byte letters (GBK bytes compared as they are).
int CompareNoCase(const std::string& a, const std::string& b);
bool StartsWithNoCase(const std::string& text, const std::string& prefix);

// Paint helper: BeginPaint, the control's font and transparent text; EndPaint when it goes.
class ControlPaint {
 public:
  ControlPaint(HWND hwnd, HFONT font, HDC given = nullptr);
  ~ControlPaint();
  HDC dc;
  RECT client{};

 private:
  HWND m_hwnd;
  PAINTSTRUCT m_ps{};
  bool m_begun = false;
  HGDIOBJ m_oldFont = nullptr;
  int m_saved = 0;
};

void RegisterAllClasses();

}  // namespace detail
}  // namespace controls
}  // namespace ui
