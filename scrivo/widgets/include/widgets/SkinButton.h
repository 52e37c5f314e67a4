// CSkinButton: an owner-drawn push button painted in one of six styles from a built-in colour
// table (0 top tab, 1 bottom tab, 2 pill, 3 rounded rectangle, 4 side tab, 5 check or radio).
// It reports every mouse message to its parent as WM_TABBUTTON_MOUSE, tracks hover, can show a
// drop arrow and sizes itself from its text.
#pragma once

#include <widgets/WidgetMessages.h>

#include <gdi/CDC.h>
#include <controls/CButton.h>

// The text font, in the values CreateFont takes.
struct SkinButtonFont {
  CString strFaceName;  // "宋体"
  int nHeight = 14;
  int nOrientation = 0;
  int nWeight = 400;
  int bItalic = 0;
  int bUnderline = 0;
  int bStrikeOut = 0;
};

class CSkinButton : public CButton {
 public:
  CSkinButton();
  ~CSkinButton() override;

  // Style 0-5 (others ignored): copies the style's face and text colours; with a window, makes
  // it owner-drawn and repaints.
  void SetStyle(int style);
  // The five face colours; makes the window owner-drawn, no repaint.
  void SetColors(const COLORREF colors[5]);
  void GetColors(COLORREF colors[5]) const;
  // The window text's size in the button font plus (30, 8); (-1, -1) without a device context.
  SIZE GetSize();
  void SetSelected(int selected);
  void ShowArrow(int show);
  int GetCheck() const { return m_nCheck; }
  // Style 5: the state a press counter n gives (mode 1: n mod 3; modes 0, 2: n mod 2; mode 3: 0).
  void SetCheck(int n);
  // Pure rule of SetCheck.
  static int CheckStateFor(int mode, int n);
  // Draws resource bitmap `id` (base/Resources.h) fitted into box with `transparent` left out;
  // FALSE for id 0 or a bitmap that cannot be loaded.
  BOOL DrawBitmap(CDC* dc, int id, RECT box, COLORREF transparent);
  // The same for a bitmap given by handle (not owned).
  BOOL DrawBitmap(CDC* dc, HBITMAP bitmap, RECT box, COLORREF transparent);

  void DrawItem(LPDRAWITEMSTRUCT dis) override;
  BOOL PreTranslateMessage(MSG* msg) override;

  int m_bShowArrow = FALSE;
  RECT m_rcArrow{0, 0, 0, 0};
  int m_bSelected = TRUE;
  COLORREF m_crText[2];
  COLORREF m_crFace[5];
  SkinButtonFont m_font;
  COLORREF m_crBack = RGB(207, 223, 229);
  int m_nStyle = 2;
  int m_bTracking = FALSE;
  int m_bHover = FALSE;
  SIZE m_sizeText{0, 0};
  int m_nTabIndex = 0;
  int m_bPressed = FALSE;
  int m_nCheckMode = 0;
  int m_nCheck = 0;
  int m_nBitmapID = 0;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void Report(UINT mouseMsg);
  HFONT MakeFont(int weight) const;
  void PaintTab(CDC& dc, RECT rc, const CString& text, COLORREF textColour);
  void PaintShape(CDC& dc, RECT rc, const CString& text, COLORREF textColour);
  void PaintCheck(CDC& dc, RECT rc, const CString& text, COLORREF textColour);
};
