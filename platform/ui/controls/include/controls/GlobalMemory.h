// Global memory handles now live in the base layer; kept so existing includes still work.
#pragma once

#include <base/GlobalMemory.h>

namespace ui {
using base::GlobalBlockCount;
}  // namespace ui
