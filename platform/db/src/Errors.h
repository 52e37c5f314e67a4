// Raising failures as ADO's objects do.
#pragma once

#include <com/ComError.h>

namespace adodb {

[[noreturn]] inline void Throw(HRESULT hr, const CString& description) { throw _com_error(hr, description); }

}  // namespace adodb
