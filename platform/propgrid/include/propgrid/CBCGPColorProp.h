// CBCGPColorProp: a row whose value is a colour (a COLORREF in the value's 32-bit field, VT_I4).
// It shows a swatch and "RGB(r,g,b)"; its drop button opens a menu of colours with, when
// enabled, the automatic colour at the top and a button at the bottom that runs the colour
// dialog. Choosing one (or OK in the dialog) is a commit: the list hears OnPropertyChanged once,
// also when the colour is the one the row held.
#pragma once

#include <propgrid/CBCGPProp.h>

class CPalette;

class CBCGPColorProp : public CBCGPProp {
  DECLARE_DYNAMIC(CBCGPColorProp)

 public:
  // The menu lists the standard sixteen colours; no palette is read (pass NULL).
  CBCGPColorProp(const CString& strName, const COLORREF& color, CPalette* pPalette = nullptr,
                 LPCTSTR lpszDescr = nullptr, DWORD_PTR dwData = 0);

  COLORREF GetColor() const { return (COLORREF)m_varValue.lVal; }
  void SetColor(COLORREF color);
  // The menu's last entry, which runs the colour dialog (opened in full with bAltColorDlg);
  // bIncludeOtherColors has no effect here.
  void EnableOtherButton(LPCTSTR lpszLabel, BOOL bAltColorDlg = TRUE, BOOL bIncludeOtherColors = TRUE);
  // The menu's first entry, which gives colorAutomatic.
  void EnableAutomaticButton(LPCTSTR lpszLabel, COLORREF colorAutomatic, BOOL bEnable = TRUE);
  COLORREF GetAutomaticColor() const { return m_colorAutomatic; }

  // The colours the menu lists.
  static const COLORREF* StandardColors(int* pnCount);
  // Menu command ids: the automatic entry, the dialog entry, and colour i as kColorCommand + i.
  enum { kAutomaticCommand = 1, kOtherCommand = 2, kColorCommand = 100 };

  CString FormatProperty() override;
  BOOL TextToVar(const CString& strText) override;
  BOOL HasButton() const override { return TRUE; }
  void OnClickButton(CPoint point) override;
  void OnDrawValue(CDC* pDC, CRect rect) override;
  CRect GetEditRect(CRect rectValue) const override;

 protected:
  std::vector<COLORREF> m_Colors;
  CString m_strOtherLabel;
  BOOL m_bOtherButton = FALSE;
  BOOL m_bAltColorDlg = TRUE;
  CString m_strAutoLabel;
  BOOL m_bAutomaticButton = FALSE;
  COLORREF m_colorAutomatic = 0;
};
