// The one place where the layer turns the paths its callers hand it into paths of this system.
#pragma once

#include <string>

namespace stratum {

std::string NativePath(const char* path);

}  // namespace stratum
