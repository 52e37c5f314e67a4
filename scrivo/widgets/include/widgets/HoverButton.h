// CHoverButton: turns a dialog push button into a flat owner-drawn button: no frame at rest, a
// raised frame while hovered, a sunken one while pressed; background in one of three colours or
// the parent's own pixels (transparent mode); optional bitmaps beside the text, a tooltip, and a
// flat check button for check-box types. Bind it to a dialog control (SubclassDlgItem or DDX).
#pragma once

#include <gdi/CBitmap.h>
#include <gdi/CDC.h>
#include <controls/CButton.h>
#include <controls/CToolTipCtrl.h>

#include <memory>

class CHoverButton : public CButton {
 public:
  // One bitmap with its transparent colour; the button owns the handle.
  struct Image {
    HBITMAP hBitmap = nullptr;
    int nWidth = 0;
    int nHeight = 0;
    COLORREF crTransparent = 0;
  };

  CHoverButton();
  ~CHoverButton() override;

  // Loads bitmap resources by number (base/Resources.h; a failed load is a null bitmap).
  int SetBitmaps(int hotId, COLORREF hotTransparent, int normalId, COLORREF normalTransparent);
  // Takes the bitmaps over: 0 on success, 1 when a bitmap's size cannot be read (all images then
  // freed). A null hot bitmap clears the images.
  int SetBitmapHandles(HBITMAP hot, COLORREF hotTransparent, HBITMAP normal, COLORREF normalTransparent);
  // Colour index 0-5 (0 background hot, 1 text hot, 2 background normal, 3 text normal,
  // 4 background focused, 5 text focused): 0, or 3 for an index out of range.
  int SetColor(int index, COLORREF colour, BOOL repaint = TRUE);
  void SetDefaultColors(BOOL repaint = TRUE);
  // Check-box mode only: any non-zero state is 1.
  void SetCheck(int check, BOOL repaint = TRUE);
  int GetCheck() const { return m_nCheck; }
  void SetTooltip(LPCTSTR text, BOOL activate = TRUE);
  void SetTransparent(BOOL repaint = TRUE);

  BOOL PreTranslateMessage(MSG* msg) override;
  void DrawItem(LPDRAWITEMSTRUCT dis) override;
  virtual void DrawBackground(CDC* dc, LPCRECT rc);
  virtual void DrawBorder(CDC* dc, LPCRECT rc);

  int m_bHover = FALSE;
  int m_bTransparent = FALSE;
  int m_bPressed = FALSE;
  int m_bFocused = FALSE;
  int m_bDisabled = FALSE;
  int m_bDefault = FALSE;
  int m_bCheckBox = FALSE;
  COLORREF m_crColors[6];
  int m_nCheck = 0;
  Image m_bmpIn, m_bmpOut;

 protected:
  void PreSubclassWindow() override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 private:
  void CancelHover();
  void FreeImages();
  void DropBackgroundCache();
  void PaintParentBackground(CDC* dc, const RECT& rc);
  void DrawImage(CDC* dc, const Image& img, int x, int y, bool greyed);
  void EnsureTooltip();

  std::unique_ptr<CToolTipCtrl> m_tooltip;
  CDC m_dcBack;
  CBitmap m_bmpBack;
  CBitmap* m_pOldBack = nullptr;
  bool m_bBackCached = false;
};
