// A DC on a whole window, frame included (GetWindowDC), released on destruction.
#pragma once

#include <gdi/CDC.h>
#include <ui/CWnd.h>

class CWindowDC : public CDC {
 public:
  explicit CWindowDC(CWnd* wnd);  // NULL: the screen
  ~CWindowDC() override;

 protected:
  HWND m_hWnd = nullptr;
};
