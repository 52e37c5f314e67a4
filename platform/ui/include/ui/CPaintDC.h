// The DC of a window's WM_PAINT: BeginPaint on construction, EndPaint on destruction.
#pragma once

#include <gdi/CDC.h>
#include <ui/CWnd.h>

class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* wnd);
  ~CPaintDC() override;
  PAINTSTRUCT m_ps{};

 protected:
  HWND m_hWnd = nullptr;
};
