#include <editor/Prism.h>

#include <com/Guid.h>

const CLSID CLSID_PrismCtrl = com::MakeGuid("{9DF90D3C-5D0E-41DA-8B3A-3A1E82C82776}");

BOOL CPrism::Create(LPCTSTR, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                    void*) {
  return CreateControl(CLSID_PrismCtrl, windowName, style, rect, parent, id);
}

namespace {

// A failed call is the control's own business: its results are ignored, and the report dialog's
// message handlers must not see the exception.
template <class Arg>
long CallViewer(CPrism& viewer, DISPID id, const char* vts, Arg arg) {
  long result = 0;
  if (!viewer.GetControlUnknown()) return 0;
  try {
    viewer.InvokeHelper(id, DISPATCH_METHOD, VT_I4, &result, (const BYTE*)vts, arg);
  } catch (...) {
    return 0;
  }
  return result;
}

}  // namespace

long CPrism::Open(LPCTSTR pszText) { return CallViewer(*this, 5, VTS_BSTR, pszText); }

long CPrism::Close(long nIndex) { return CallViewer(*this, 8, VTS_I4, nIndex); }

long CPrism::DoFuns(LPCTSTR pszCommands) { return CallViewer(*this, 10, VTS_BSTR, pszCommands); }
