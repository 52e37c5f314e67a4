// The web process writes no settings files: the path functions' flush of pending settings
// writes (platform/base's Profile.cpp, which the extension does not carry) has nothing to do.
#include <base/Profile.h>

#include "ProfileFlush.h"

namespace base {

bool ProfileWritesPending() { return false; }

namespace detail {
void FlushProfileWritesAt(const std::string&) {}
}  // namespace detail

}  // namespace base
