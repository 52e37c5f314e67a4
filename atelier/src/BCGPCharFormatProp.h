// CBCGPCharFormatProp: a property row whose value is a font held as a CHARFORMAT. It shows the
// face name followed by the size in whole points, "%s(%i)" (twips / 20, truncated), or the face
// alone when the list's window reports no vertical resolution. Its button runs the font dialog
// on the format with the row's flags; OK takes the dialog's format and, while the row's editor
// is open, puts the new text there and reports the change to the list (OnPropertyChanged).
#pragma once

#include <base/CharFormat.h>
#include <propgrid/CBCGPProp.h>

class CBCGPCharFormatProp : public CBCGPProp {
  DECLARE_DYNAMIC(CBCGPCharFormatProp)

 public:
  // cf is copied whole; dwFontDlgFlags go to CFontDialog (CF_ flags).
  CBCGPCharFormatProp(const CString& strName, const CHARFORMAT& cf, DWORD dwFontDlgFlags,
                      LPCTSTR lpszDescr = nullptr, DWORD_PTR dwData = 0);

  // The format the row holds now.
  const CHARFORMAT& GetCharFormat() const { return m_cf; }
  DWORD GetFontDlgFlags() const { return m_dwFontDlgFlags; }

  CString FormatProperty() override;
  BOOL HasButton() const override { return TRUE; }
  void OnClickButton(CPoint point) override;

 protected:
  CHARFORMAT m_cf;
  DWORD m_dwFontDlgFlags;
};
