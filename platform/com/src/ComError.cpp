/*
 * Turns HRESULTs into message text and dispatch codes, and throws the OLE exceptions. HResultText
 * prefers the system's message and formats one itself only when the system has none.
 */
#include <com/ComError.h>

#include <cstdio>

namespace com {

CString HResultText(HRESULT hr) {
  char* text = nullptr;
  const DWORD n = FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
                                (DWORD)hr, 0, (LPSTR)&text, 0, nullptr);
  CString message;
  if (n && text) {
    message = text;
    message.TrimRight("\r\n");
    LocalFree(text);
    return message;
  }
  const DWORD code = (DWORD)hr;
  if (code >= 0x80040200u && code <= 0x8004FFFFu)
    message.Format("IDispatch error #%d", (int)(code - 0x80040200u));
  else
    message.Format("Unknown error 0x%0lX", (unsigned long)code);
  return message;
}

}  // namespace com

WORD _com_error::WCode() const {
  const DWORD code = (DWORD)m_hr;
  // Same range as the fallback text in HResultText: 0x80040205 gives 5, and a code outside the
  // range gives 0.
  return code >= 0x80040200u && code <= 0x8004FFFFu ? (WORD)(code - 0x80040200u) : 0;
}

const char* _com_error::ErrorMessage() const {
  // Kept in a member so that the returned pointer outlives this call.
  m_message = com::HResultText(m_hr);
  return m_message;
}

void AfxThrowOleException(SCODE sc) { throw COleException(sc); }

void AfxThrowOleDispatchException(WORD code, LPCTSTR description, UINT helpId) {
  throw COleDispatchException(CString(description ? description : ""), helpId, code);
}
