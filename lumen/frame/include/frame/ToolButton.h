// CVqButton: the owner-drawn window of one tool box button. Everything it draws and every flag
// it keeps lives in its CVqButtonInfo (owned by the tool box window, which outlives nothing of
// it): background colour, a background image in three slices, the icon, the title and a dotted
// frame while Selected. A right press or right double click is posted to the parent as a
// WM_COMMAND of the button's id, so the box opens its Menu box instead of running the function.
#pragma once

#include <controls/CButton.h>
#include <controls/CToolTipCtrl.h>
#include <frame/ToolBoxInfo.h>

#include <vector>

// One copy of the three-slice background: the source part of the bitmap and where it goes.
struct VqSliceBlit {
  CRect source;  // left, top, width, height in the bitmap (right = width, bottom = height)
  CRect dest;    // left, top, width, height on the button
};

// The copies that draw a bitmapWidth x bitmapHeight background onto a destWidth x destHeight
// button with end widths bgw (or end heights bgh): three slices across when bgw >= 1 and
// bitmapWidth - 2 * bgw >= 1, else down when bgh >= 1 and bitmapHeight - 2 * bgh >= 1, else one
// stretched copy. Nothing for an empty bitmap.
std::vector<VqSliceBlit> VqButtonBackgroundSlices(int bitmapWidth, int bitmapHeight, int bgw, int bgh, int destWidth,
                                                  int destHeight);

class CVqButton : public CButton {
 public:
  CVqButton();
  ~CVqButton() override;

  // Stores the info; with a window, sets the tooltip from ToolTip; repaints without erasing.
  void SetInfo(CVqButtonInfo* info);
  CVqButtonInfo* GetInfo() const { return m_pInfo; }
  // "\n" (backslash, n) becomes a line feed; the tooltip is made on the first non-empty text.
  void SetToolTipText(CString text);
  // The right-hand strip of BGW (else BGH) pixels of a button with a Menu.
  void SetMenuRect();
  CToolTipCtrl* GetToolTip() { return m_bToolTip ? &m_toolTip : nullptr; }

  void DrawBGColor(CDC* dc, const CRect& rc, CVqButtonInfo* info, CVqButtonInfoStatus* state);
  void DrawBGImage(CDC* dc, const CRect& rc, CVqButtonInfo* info, CVqButtonInfoStatus* state);
  void DrawIcon(CDC* dc, const CRect& rc, CVqButtonInfo* info, CVqButtonInfoStatus* state);
  static void DrawTextA(CDC* dc, const CRect& rc, CVqButtonInfo* info, CVqButtonInfoStatus* state);
  void DrawItem(LPDRAWITEMSTRUCT dis) override;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnMouseMove(UINT flags, CPoint pt) override;
  void OnLButtonDown(UINT flags, CPoint pt) override;
  void OnLButtonUp(UINT flags, CPoint pt) override;
  void OnLButtonDblClk(UINT flags, CPoint pt) override;
  void OnRButtonDown(UINT flags, CPoint pt) override;
  void OnRButtonDblClk(UINT flags, CPoint pt) override;
  void OnSetFocus(CWnd* oldWnd) override;
  void OnKillFocus(CWnd* newWnd) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnMouseHover();
  void OnMouseLeave();

 private:
  void Changed();

  CToolTipCtrl m_toolTip;
  BOOL m_bToolTip = FALSE;  // the control was created
  BOOL m_bTracking = FALSE;
  CVqButtonInfo* m_pInfo = nullptr;
};
