// CBCGPFontProp: a row whose value is a font (a LOGFONT). It shows the face name and the size in
// points, "%s(%i)" (the face alone when the list's window reports no vertical resolution); its
// button runs the font dialog with the row's flags, and OK is a commit: the list hears
// OnPropertyChanged once. The row's VARIANT holds the text it shows.
#pragma once

#include <gdi/GdiTypes.h>
#include <propgrid/CBCGPProp.h>
#include <ui/CFontDialog.h>

class CBCGPFontProp : public CBCGPProp {
  DECLARE_DYNAMIC(CBCGPFontProp)

 public:
  // dwFontDialogFlags: CF_ flags of the font dialog; color: the text colour the dialog starts
  // with and gives back with CF_EFFECTS ((COLORREF)-1: none).
  CBCGPFontProp(const CString& strName, LOGFONT& lf, DWORD dwFontDialogFlags = CF_EFFECTS | CF_SCREENFONTS,
                LPCTSTR lpszDescr = nullptr, DWORD_PTR dwData = 0, COLORREF color = (COLORREF)-1);

  LPLOGFONT GetLogFont() { return &m_lf; }
  COLORREF GetColor() const { return m_Color; }

  CString FormatProperty() override;
  BOOL TextToVar(const CString& strText) override;
  BOOL HasButton() const override { return TRUE; }
  void OnClickButton(CPoint point) override;

 protected:
  LOGFONT m_lf;
  DWORD m_dwFontDialogFlags;
  COLORREF m_Color;
};
