// CFontDialog: the font dialog. On a display DoModal shows the desktop's font chooser starting at
// the initial font (with CF_EFFECTS also underline, strike-out and colour) and fills the LOGFONT
// the caller creates: the face in GBK, lfHeight = -points * LOGPIXELSY / 72, the weight, italic,
// GB2312_CHARSET for a face that writes Chinese (else ANSI_CHARSET), iPointSize in tenths of a
// point. Headless it takes the font and colour from ui::test::AnswerDialog (none: cancelled).
#pragma once

#include <base/CharFormat.h>
#include <gdi/GdiTypes.h>
#include <ui/CWnd.h>

#define CF_SCREENFONTS 0x00000001
#define CF_PRINTERFONTS 0x00000002
#define CF_BOTH (CF_SCREENFONTS | CF_PRINTERFONTS)
#define CF_INITTOLOGFONTSTRUCT 0x00000040
#define CF_EFFECTS 0x00000100

typedef struct tagCHOOSEFONT {
  DWORD lStructSize;
  HWND hwndOwner;
  LPLOGFONT lpLogFont;
  INT iPointSize;  // tenths of a point
  DWORD Flags;
  COLORREF rgbColors;
} CHOOSEFONT, *LPCHOOSEFONT;

class CDC;
namespace dialogwire {
struct Message;
}

class CFontDialog {
 public:
  explicit CFontDialog(const LOGFONT* initial = nullptr, DWORD flags = CF_EFFECTS | CF_SCREENFONTS,
                       CDC* printerDC = nullptr, CWnd* parent = nullptr);
  // Starts from a character format: the fields its mask names (size, face, charset, effects,
  // colour; CHARFORMAT2 also weight). Sizes convert at the screen's LOGPIXELSY.
  explicit CFontDialog(const CHARFORMAT& cf, DWORD flags = CF_SCREENFONTS, CDC* printerDC = nullptr,
                       CWnd* parent = nullptr);
  explicit CFontDialog(const CHARFORMAT2& cf, DWORD flags = CF_SCREENFONTS, CDC* printerDC = nullptr,
                       CWnd* parent = nullptr);
  virtual ~CFontDialog() = default;
  CFontDialog(const CFontDialog&) = delete;
  CFontDialog& operator=(const CFontDialog&) = delete;
  CHOOSEFONT m_cf{};
  LOGFONT m_lf{};
  virtual INT_PTR DoModal();  // IDOK or IDCANCEL
  void GetCurrentFont(LPLOGFONT lf) const { *lf = m_lf; }
  CString GetFaceName() const { return CString(m_lf.lfFaceName); }
  int GetSize() const { return m_cf.iPointSize; }
  COLORREF GetColor() const { return m_cf.rgbColors; }
  int GetWeight() const { return m_lf.lfWeight; }
  BOOL IsBold() const { return m_lf.lfWeight >= 600; }
  BOOL IsItalic() const { return m_lf.lfItalic != 0; }
  BOOL IsUnderline() const { return m_lf.lfUnderline != 0; }
  BOOL IsStrikeOut() const { return m_lf.lfStrikeOut != 0; }
  // The choice as a character format: size, face, charset, bold and italic always; underline,
  // strike-out and colour with CF_EFFECTS; CHARFORMAT2 also the weight. cbSize is left alone.
  void GetCharFormat(CHARFORMAT& cf) const;
  void GetCharFormat(CHARFORMAT2& cf) const;

 private:
  void FromCharFormat(const CHARFORMAT& cf, DWORD flags, CWnd* parent);
  dialogwire::Message Request() const;
  bool TakeChoice(const dialogwire::Message& reply);
};
