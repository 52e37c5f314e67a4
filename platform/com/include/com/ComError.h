// Errors of COM calls: the HRESULT texts (FormatMessage of base/Error.h holds the system's), the
// C++ exception classes callers catch (_com_error, MFC's COleException and the automation
// exception a dispatch method throws, COleDispatchException).
#pragma once

#include <base/CString.h>
#include <base/Error.h>

namespace com {
// The system text of hr without its CR LF; "IDispatch error #%d" (hr - 0x80040200) for the
// codes of interfaces 0x80040200..0x8004FFFF that have none; else "Unknown error 0x%0lX".
CString HResultText(HRESULT hr);
}  // namespace com

class _com_error {
 public:
  explicit _com_error(HRESULT hr, const CString& description = CString())
      : m_hr(hr), m_description(description) {}
  HRESULT Error() const { return m_hr; }
  // The code of an error raised by an interface (hr - 0x80040200), else 0.
  WORD WCode() const;
  // com::HResultText(Error()).
  const char* ErrorMessage() const;
  // The description the object gave (EXCEPINFO), may be empty.
  CString Description() const { return m_description; }

 private:
  HRESULT m_hr;
  CString m_description;
  mutable CString m_message;
};

class COleException {
 public:
  explicit COleException(SCODE sc) : m_sc(sc) {}
  SCODE m_sc;
};
[[noreturn]] void AfxThrowOleException(SCODE sc);

// Thrown by a dispatch method to report a failure to its caller as EXCEPINFO (DISP_E_EXCEPTION).
class COleDispatchException {
 public:
  COleDispatchException(const CString& description, UINT helpId, WORD code)
      : m_strDescription(description), m_dwHelpContext(helpId), m_wCode(code) {}
  CString m_strDescription;
  CString m_strSource;  // filled by the dispatcher with the object's ProgID when empty
  DWORD m_dwHelpContext;
  WORD m_wCode;
  SCODE m_scError = 0;  // the EXCEPINFO scode when m_wCode is 0
};
[[noreturn]] void AfxThrowOleDispatchException(WORD code, LPCTSTR description, UINT helpId = 0);
