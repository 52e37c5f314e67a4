// CPrism: the window through which the report dialog hosts the viewer control, created as an
// ActiveX control by its class id and called through its dispatch interface. The results of
// the three methods are the control's; callers ignore them. A call on a wrapper without a
// control does nothing and answers 0.
#pragma once

#include <com/ControlContainer.h>

// {9DF90D3C-5D0E-41DA-8B3A-3A1E82C82776}
extern const CLSID CLSID_PrismCtrl;

class CPrism : public CWnd {
 public:
  // The control in place of a plain window: the window name, style, rectangle, parent and id
  // are the caller's; FALSE when the control is not registered or cannot be made.
  BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
              void* context = nullptr) override;

  // Dispatch id 5: opens a study description, a package address or an address of one.
  long Open(LPCTSTR pszText);
  // Dispatch id 8: removes a study; a negative index removes every study.
  long Close(long nIndex);
  // Dispatch id 10: viewer commands, "id,params;id,params".
  long DoFuns(LPCTSTR pszCommands);
};
