// A DC on a window's client area (GetDC), released on destruction.
#pragma once

#include <gdi/CDC.h>
#include <ui/CWnd.h>

class CClientDC : public CDC {
 public:
  explicit CClientDC(CWnd* wnd);  // NULL: the screen
  ~CClientDC() override;

 protected:
  HWND m_hWnd = nullptr;
};
