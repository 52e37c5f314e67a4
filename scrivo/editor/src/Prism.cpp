#include <editor/Prism.h>

#include <com/Guid.h>

const CLSID CLSID_PrismCtrl = com::MakeGuid("{9DF90D3C-5D0E-41DA-8B3A-3A1E82C82776}");

BOOL CPrism::Create(LPCTSTR, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                    void*) {
  return CreateControl(CLSID_PrismCtrl, windowName, style, rect, parent, id);
}

long CPrism::Open(LPCTSTR pszText) {
  long result = 0;
  if (GetControlUnknown()) InvokeHelper(5, DISPATCH_METHOD, VT_I4, &result, (const BYTE*)VTS_BSTR, pszText);
  return result;
}

long CPrism::Close(long nIndex) {
  long result = 0;
  if (GetControlUnknown()) InvokeHelper(8, DISPATCH_METHOD, VT_I4, &result, (const BYTE*)VTS_I4, nIndex);
  return result;
}

long CPrism::DoFuns(LPCTSTR pszCommands) {
  long result = 0;
  if (GetControlUnknown())
    InvokeHelper(10, DISPATCH_METHOD, VT_I4, &result, (const BYTE*)VTS_BSTR, pszCommands);
  return result;
}
