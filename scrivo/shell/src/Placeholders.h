// The placeholder scan of "[name]" and "{name}" texts.
#pragma once

#include <base/Array.h>
#include <base/CString.h>

namespace shell {
// Appends each name between chOpen and chClose once, in order of first appearance, removing
// every occurrence of it from the working copy; stops at an empty pair or a missing delimiter.
// Returns the size of arr.
int ParsePlaceholders(CString strText, char chOpen, char chClose, CStringArray& arr);
}  // namespace shell
