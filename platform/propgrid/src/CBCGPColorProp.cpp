// CBCGPColorProp: the colour row, its swatch and its menu of colours.
#include <propgrid/CBCGPColorProp.h>

#include "ColorMenu.h"

#include <propgrid/CBCGPPropList.h>

#include <gdi/CDC.h>
#include <ui/CColorDialog.h>
#include <ui/CMenu.h>

// Turns a colour held in the base's value into a swatch and text, and a click on the button into a
// new colour. The constructor copies the standard colours into m_Colors, and OnClickButton builds
// a fresh menu from that copy on each click, so a command id less kColorCommand is an index into
// it. Menu and dialog both run modally, and the list may drop the row meanwhile, so m_pWndList is
// tested again after each before the row changes. A choice goes through SetColor first and then to
// the list's OnPropertyChanged.
IMPLEMENT_DYNAMIC(CBCGPColorProp, CBCGPProp)

namespace {
const COLORREF kStandardColors[] = {
    RGB(0, 0, 0),       RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0),
    RGB(0, 0, 128),     RGB(128, 0, 128), RGB(0, 128, 128), RGB(192, 192, 192),
    RGB(128, 128, 128), RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(255, 255, 0),
    RGB(0, 0, 255),     RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255),
};
const int kSwatchWidth = 20;
}  // namespace

const COLORREF* CBCGPColorProp::StandardColors(int* pnCount) {
  if (pnCount) *pnCount = (int)(sizeof kStandardColors / sizeof kStandardColors[0]);
  return kStandardColors;
}

CBCGPColorProp::CBCGPColorProp(const CString& strName, const COLORREF& color, CPalette*, LPCTSTR lpszDescr,
                               DWORD_PTR dwData)
    : CBCGPProp(strName, COleVariant((long)color), lpszDescr, dwData) {
  AllowEdit(FALSE);
  int n = 0;
  const COLORREF* colors = StandardColors(&n);
  m_Colors.assign(colors, colors + n);
}

void CBCGPColorProp::SetColor(COLORREF color) { SetValue(COleVariant((long)color)); }

void CBCGPColorProp::EnableOtherButton(LPCTSTR lpszLabel, BOOL bAltColorDlg, BOOL) {
  // The label decides: NULL takes the entry out of the menu, while an empty string still gives an
  // entry.
  m_bOtherButton = lpszLabel != nullptr;
  m_strOtherLabel = lpszLabel ? lpszLabel : "";
  m_bAltColorDlg = bAltColorDlg;
}

void CBCGPColorProp::EnableAutomaticButton(LPCTSTR lpszLabel, COLORREF colorAutomatic, BOOL bEnable) {
  m_bAutomaticButton = bEnable && lpszLabel != nullptr;
  m_strAutoLabel = lpszLabel ? lpszLabel : "";
  m_colorAutomatic = colorAutomatic;
}

CString CBCGPColorProp::FormatProperty() { return propgrid::detail::ColorText(GetColor()); }

BOOL CBCGPColorProp::TextToVar(const CString& strText) {
  COLORREF color = 0;
  if (!propgrid::detail::ParseColorText(strText, color)) return FALSE;
  m_varValue = COleVariant((long)color);
  return TRUE;
}

CRect CBCGPColorProp::GetEditRect(CRect rectValue) const {
  // The swatch and its margins take 26 pixels: a value from x 100 to 300 puts the editor at 126.
  // In a column only 10 pixels wide, left stops at right, so the rectangle becomes empty and not
  // inverted.
  rectValue.left = std::min<int>(rectValue.right, rectValue.left + kSwatchWidth + 6);
  return rectValue;
}

void CBCGPColorProp::OnDrawValue(CDC* pDC, CRect rect) {
  if (!pDC) return;
  CRect swatch(rect.left + 3, rect.top + 3, rect.left + 3 + kSwatchWidth, rect.bottom - 2);
  propgrid::detail::DrawSwatch(*pDC, swatch, GetColor());
  CRect text = GetEditRect(rect);
  text.left += 3;
  pDC->DrawText(FormatProperty(), &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void CBCGPColorProp::OnClickButton(CPoint) {
  CBCGPPropList* list = m_pWndList;
  if (!list || !list->m_hWnd) return;
  using propgrid::detail::ColorMenuEntry;
  std::vector<ColorMenuEntry> entries;
  CMenu menu;
  if (!menu.CreatePopupMenu()) return;
  const COLORREF current = GetColor();
  auto addEntry = [&](UINT id, COLORREF color, const CString& label, bool checked) {
    entries.push_back(ColorMenuEntry{color, label});
    // The item data is the entry's position counted from 1, not a pointer, because push_back may
    // move the entries while the menu is still being filled.
    menu.AppendMenu(MF_OWNERDRAW | (checked ? MF_CHECKED : 0), id, (LPCTSTR)(ULONG_PTR)entries.size());
  };
  if (m_bAutomaticButton) {
    // Passed as unchecked even when the row holds this colour; the check mark goes only to a match
    // in m_Colors.
    addEntry(kAutomaticCommand, m_colorAutomatic, m_strAutoLabel, false);
    menu.AppendMenu(MF_SEPARATOR);
  }
  for (size_t i = 0; i < m_Colors.size(); ++i)
    addEntry((UINT)(kColorCommand + i), m_Colors[i], propgrid::detail::ColorText(m_Colors[i]),
             m_Colors[i] == current);
  if (m_bOtherButton) {
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, kOtherCommand, m_strOtherLabel);
  }
  CRect value = m_Rect;
  // The menu drops from the left edge of the value column, just below the row. m_Rect is in client
  // coordinates and TrackPopupMenu wants screen ones, hence the conversion.
  value.left = list->GetLeftColumnWidth() + 1;
  CPoint at(value.left, value.bottom);
  list->ClientToScreen(&at);
  m_bButtonIsDown = TRUE;
  Redraw();
  UINT choice = 0;
  {
    propgrid::detail::ShownColorMenu shown(entries);
    // TPM_RETURNCMD makes the call return the chosen id, or 0 when the menu is dismissed; 0
    // matches no branch below, so picked stays false.
    choice = (UINT)menu.TrackPopupMenu(TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN | TPM_TOPALIGN, at.x,
                                       at.y, list);
  }
  // The list may have let this row go while the menu was open.
  if (!m_pWndList) return;
  COLORREF chosen = current;
  bool picked = false;
  if (choice == kAutomaticCommand && m_bAutomaticButton) {
    chosen = m_colorAutomatic;
    picked = true;
  } else if (choice >= kColorCommand && choice < kColorCommand + m_Colors.size()) {
    // Id 109, for example, gives index 9, which is RGB(255, 0, 0).
    chosen = m_Colors[choice - kColorCommand];
    picked = true;
  } else if (choice == kOtherCommand && m_bOtherButton) {
    CColorDialog dlg(current, m_bAltColorDlg ? CC_FULLOPEN | CC_RGBINIT : CC_RGBINIT, m_pWndList);
    const INT_PTR result = dlg.DoModal();
    if (!m_pWndList) return;
    if (result == IDOK) {
      chosen = dlg.GetColor();
      picked = true;
    }
  }
  m_bButtonIsDown = FALSE;
  if (!picked) {
    Redraw();
    return;
  }
  // The value is set before the list is told, so a handler reads the new colour. The notification
  // comes last because a handler may remove this row.
  SetColor(chosen);
  m_pWndList->OnPropertyChanged(this);
}
