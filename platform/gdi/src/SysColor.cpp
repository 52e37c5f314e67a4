// System colours with Windows' default (Windows 7 standard theme) values.
#include "Objects.h"

#include <gdi/GdiApi.h>

#include <atomic>
#include <mutex>

namespace gdi {

static const COLORREF kDefaultSysColors[COLOR_MENUBAR + 1] = {
    RGB(200, 200, 200),  // COLOR_SCROLLBAR
    RGB(0, 0, 0),        // COLOR_BACKGROUND
    RGB(153, 180, 209),  // COLOR_ACTIVECAPTION
    RGB(191, 205, 219),  // COLOR_INACTIVECAPTION
    RGB(240, 240, 240),  // COLOR_MENU
    RGB(255, 255, 255),  // COLOR_WINDOW
    RGB(100, 100, 100),  // COLOR_WINDOWFRAME
    RGB(0, 0, 0),        // COLOR_MENUTEXT
    RGB(0, 0, 0),        // COLOR_WINDOWTEXT
    RGB(0, 0, 0),        // COLOR_CAPTIONTEXT
    RGB(180, 180, 180),  // COLOR_ACTIVEBORDER
    RGB(244, 247, 252),  // COLOR_INACTIVEBORDER
    RGB(171, 171, 171),  // COLOR_APPWORKSPACE
    RGB(51, 153, 255),   // COLOR_HIGHLIGHT
    RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
    RGB(240, 240, 240),  // COLOR_BTNFACE
    RGB(160, 160, 160),  // COLOR_BTNSHADOW
    RGB(109, 109, 109),  // COLOR_GRAYTEXT
    RGB(0, 0, 0),        // COLOR_BTNTEXT
    RGB(67, 78, 84),     // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
    RGB(105, 105, 105),  // COLOR_3DDKSHADOW
    RGB(227, 227, 227),  // COLOR_3DLIGHT
    RGB(0, 0, 0),        // COLOR_INFOTEXT
    RGB(255, 255, 225),  // COLOR_INFOBK
    RGB(0, 0, 0),        // (unused)
    RGB(0, 102, 204),    // COLOR_HOTLIGHT
    RGB(185, 209, 234),  // COLOR_GRADIENTACTIVECAPTION
    RGB(215, 228, 242),  // COLOR_GRADIENTINACTIVECAPTION
    RGB(51, 153, 255),   // COLOR_MENUHILIGHT
    RGB(240, 240, 240),  // COLOR_MENUBAR
};

// The current colours (SetSysColors changes them for the whole process).
static std::atomic<COLORREF> g_sysColors[COLOR_MENUBAR + 1];
static std::once_flag g_sysColorsInit;

static std::atomic<COLORREF>* SysColors() {
  std::call_once(g_sysColorsInit, [] {
    for (int i = 0; i <= COLOR_MENUBAR; ++i) g_sysColors[i] = kDefaultSysColors[i];
  });
  return g_sysColors;
}

// The stock brushes of the system colours, made on first use.
static std::mutex g_brushLock;
static uint32_t g_brushIds[COLOR_MENUBAR + 1] = {};

}  // namespace gdi

using namespace gdi;

DWORD GetSysColor(int index) { return index >= 0 && index <= COLOR_MENUBAR ? SysColors()[index].load() : 0; }

HBRUSH GetSysColorBrush(int index) {
  if (index < 0 || index > COLOR_MENUBAR) return nullptr;
  std::lock_guard<std::mutex> g(g_brushLock);
  if (!g_brushIds[index]) {
    auto b = std::make_unique<BrushObject>();
    b->color = SysColors()[index];
    b->stock = true;
    g_brushIds[index] = HandleTable::Add(std::move(b));
  }
  return HandleOf<HBRUSH>(g_brushIds[index]);
}

BOOL SetSysColors(int count, const INT* elements, const COLORREF* values) {
  if (count < 0 || (count > 0 && (!elements || !values))) return FALSE;
  for (int i = 0; i < count; ++i)
    if (elements[i] < 0 || elements[i] > COLOR_MENUBAR) return FALSE;
  std::lock_guard<std::mutex> g(g_brushLock);
  for (int i = 0; i < count; ++i) {
    const int index = elements[i];
    const COLORREF c = values[i] & 0x00FFFFFF;
    SysColors()[index] = c;
    if (g_brushIds[index])
      if (BrushObject* b = FindBrush(HandleOf<HBRUSH>(g_brushIds[index]))) b->color = c;
  }
  return TRUE;
}
