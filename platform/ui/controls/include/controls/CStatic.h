// CStatic: labels, frames, etched lines and pictures (class "Static"). Transparent to the mouse
// unless SS_NOTIFY, which sends STN_CLICKED and STN_DBLCLK.
#pragma once

#include <controls/ControlDefs.h>
#include <ui/CWnd.h>

class CStatic : public CWnd {
 public:
  virtual BOOL Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF);
  // SS_BITMAP: the picture shown (not owned); returns the previous one.
  HBITMAP SetBitmap(HBITMAP bitmap);
  HBITMAP GetBitmap() const;
};
