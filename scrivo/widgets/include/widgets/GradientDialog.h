// CGradientDialog: a dialog base whose background is a solid colour or a three-band gradient,
// with an optional arrow button in the middle of one edge. The arrow shows while the mouse rests
// over the dialog; a click on it toggles m_nEdgeState and calls OnEdgeButton. Escape does not
// close these dialogs.
#pragma once

#include <controls/CDialog.h>

#include <gdi/CDC.h>

class CGradientDialog : public CDialog {
 public:
  typedef BOOL (*GradientFillFn)(HDC, const TRIVERTEX*, ULONG, const void*, ULONG, ULONG);

  CGradientDialog();
  explicit CGradientDialog(UINT templateId, CWnd* parent = nullptr);
  // Frees msimg32.
  ~CGradientDialog() override;

  // Called after each click on the edge button with m_nEdgeButtonPos and the new state (0 or 1).
  virtual void OnEdgeButton(int position, int state);

  // Paints rc: type <= 0 or equal colours solid in `centre`; 1 bands top to bottom, 2 left to
  // right (edge colour at the outer edges, centre colour in the middle third); others nothing.
  void FillGradient(CDC* dc, LPCRECT rc, COLORREF edge, COLORREF centre, int type);

  // The edge button's rectangle for a client size: L = size, depth ⌊L/3⌋, centred on the edge
  // (0 left, 1 top, 2 right, 3 bottom); empty for any other position.
  static RECT EdgeButtonRect(int position, int size, int cx, int cy);
  // DFCS_SCROLL* direction of the arrow for an edge and a state.
  static UINT EdgeArrowDirection(int position, int state);

  BOOL PreTranslateMessage(MSG* msg) override;

  int m_nEdgeState = 0;
  COLORREF m_crCentre = RGB(100, 100, 100);
  COLORREF m_crEdge = RGB(90, 90, 90);
  int m_nGradient = 0;
  int m_nEdgeButtonPos = -1;
  int m_nEdgeButtonSize = 39;
  int m_bTracking = FALSE;
  int m_bHover = FALSE;
  RECT m_rcEdgeButton{0, 0, 0, 0};
  HMODULE m_hMsimg32 = nullptr;
  GradientFillFn m_pfnGradientFill = nullptr;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnPaint() override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnMouseMove(UINT flags, CPoint pt) override;
  void OnLButtonDown(UINT flags, CPoint pt) override;

 private:
  void LoadGradientFill();
};
