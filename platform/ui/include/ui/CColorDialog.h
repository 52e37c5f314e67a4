// CColorDialog: the colour dialog. Headless: DoModal takes the colour from
// ui::test::AnswerDialog (none: cancelled).
#pragma once

#include <ui/CWnd.h>

#define CC_RGBINIT 0x00000001
#define CC_FULLOPEN 0x00000002
#define CC_PREVENTFULLOPEN 0x00000004
#define CC_ANYCOLOR 0x00000100

typedef struct tagCHOOSECOLOR {
  DWORD lStructSize;
  HWND hwndOwner;
  COLORREF rgbResult;
  COLORREF* lpCustColors;
  DWORD Flags;
} CHOOSECOLOR, *LPCHOOSECOLOR;

class CColorDialog {
 public:
  explicit CColorDialog(COLORREF initial = 0, DWORD flags = 0, CWnd* parent = nullptr);
  virtual ~CColorDialog() = default;
  CHOOSECOLOR m_cc{};
  virtual INT_PTR DoModal();  // IDOK or IDCANCEL
  COLORREF GetColor() const { return m_cc.rgbResult; }

 private:
  COLORREF m_custom[16] = {};
};
