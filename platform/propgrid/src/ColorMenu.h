// The menu of a colour row: its entries are drawn by the list that owns the menu (swatch and
// text). While a colour row shows its menu, ShownColorMenu names the entries; the list draws an
// owner-drawn menu entry only when it is one of them.
#pragma once

#include <base/CString.h>
#include <base/Geometry.h>
#include <gdi/GdiTypes.h>
#include <ui/WindowDefs.h>

#include <vector>

class CDC;
class CWnd;

namespace propgrid {
namespace detail {

struct ColorMenuEntry {
  COLORREF color = 0;
  CString label;
};

// Names `entries` as the colour menu being shown on this thread, until destroyed. Entry i goes
// into its menu item with the item data i + 1.
class ShownColorMenu {
 public:
  explicit ShownColorMenu(const std::vector<ColorMenuEntry>& entries);
  ~ShownColorMenu();
  ShownColorMenu(const ShownColorMenu&) = delete;
  ShownColorMenu& operator=(const ShownColorMenu&) = delete;

 private:
  const std::vector<ColorMenuEntry>* m_previous;
};

// The entry of a menu item's data while its menu shows; NULL for any other data.
const ColorMenuEntry* ColorMenuEntryOf(ULONG_PTR itemData);
void MeasureColorMenuEntry(CWnd* owner, const ColorMenuEntry& entry, MEASUREITEMSTRUCT& mis);
void DrawColorMenuEntry(const ColorMenuEntry& entry, const DRAWITEMSTRUCT& dis);

// "RGB(r,g,b)", the text of a colour row; and back (false for other text).
CString ColorText(COLORREF color);
bool ParseColorText(const CString& text, COLORREF& color);
// A framed swatch of the colour.
void DrawSwatch(CDC& dc, const CRect& rc, COLORREF color);

}  // namespace detail
}  // namespace propgrid
