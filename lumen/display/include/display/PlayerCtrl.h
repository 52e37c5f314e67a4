// CPlayerCtrl: the small cine player drawn inside a view: a row of buttons with a frame counter
// and a speed value, an optional progress bar and an optional scroll bar along the right edge.
// It lays itself out, draws into the view's off-screen picture, hit-tests points and reports
// commands to its owner through a callback. Settings live in the host profile ("PlayerCtrl").
#pragma once

#include <base/CString.h>
#include <base/Geometry.h>
#include <base/WinTypes.h>

class CDC;
class CWnd;

class CPlayerCtrl {
 public:
  typedef int (*PLAYER_FUN)(CWnd* owner, int command);

  // Hit codes and callback commands.
  enum {
    kPlay = 1, kStepBack = 2, kStepForward = 3, kSlower = 4, kFaster = 5, kStop = 6, kSpeed = 7,
    kProgress = 8, kScroll = 9, kShowMode = 88, kCounter = 99
  };
  // Rectangles of the buttons, in the order the row shows them.
  enum { rcShowMode = 0, rcPlay, rcStepBack, rcCounter, rcStepForward, rcSlower, rcSpeedBox, rcFaster, rcStop };

  CPlayerCtrl();
  virtual ~CPlayerCtrl() = default;

  void SetCallback(PLAYER_FUN fun, CWnd* owner) {
    m_pFun = fun;
    m_pOwner = owner;
  }
  void SetArea(int left, int top, int right, int bottom);
  CRect GetArea() const { return m_rcArea; }
  void SetVisible(int shown, int suffixKind);
  int IsVisible() const { return m_bShown; }
  void SetPos(int x, int y, int fontSize, int save);
  void ChangeFontSize(int step);
  void RecalcLayout(CDC* dc);
  void Draw(CDC* dc);
  int HitTest(int x, int y, RECT* out, int withBars);
  int OnMouse(UINT flags, int x, int y);
  // The speed as the speed box shows it: direction x speed / unit, trailing zeros and point cut.
  CString GetSpeedText() const;
  CString GetCounterText() const;
  // The cine timer period in ms (unit x 1000 / speed).
  int GetPeriod() const { return m_nSpeed > 0 ? m_nSpeedUnit * 1000 / m_nSpeed : 0; }
  CRect GetButtonRect(int index) const { return m_rcButtons[index]; }
  CRect GetProgressRect() const { return m_rcProgress; }
  CRect GetScrollRect() const { return m_rcScroll; }

  int m_nPos = 0;
  int m_nTotal = 0;
  int m_nSpeedUnit = 10;
  int m_nSpeed = 80;
  int m_bPlaying = 0;
  int m_bLoop = 0;
  int m_bStepped = 0;
  int m_nDirection = 1;
  COLORREF m_clrText = RGB(0, 255, 0);
  int m_bLayoutDirty = 1;
  int m_bShown = 0;
  int m_bMoving = 0;
  int m_nBarX = 0, m_nBarY = 0;
  int m_nPressX = 0, m_nPressY = 0;
  int m_nFontSize = 25;
  int m_nShowMode = 0;
  int m_bDragProgress = 0;
  int m_bShowScroll = 1;
  int m_nScrollWidth = 15;
  int m_bDragScroll = 0;
  int m_nSuffixKind = 0;

 private:
  int ProgressPosition(int x) const;
  int ScrollPosition(int y) const;

  PLAYER_FUN m_pFun = nullptr;
  CWnd* m_pOwner = nullptr;
  CString m_strCaptions[9];
  CRect m_rcButtons[9];
  CRect m_rcArea;
  CRect m_rcProgress;
  CRect m_rcScroll;
};
