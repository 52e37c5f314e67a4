/*
 * Passes a path through base::MapPath, giving an empty string for null.
 */
#include "Paths.h"

#include <base/Path.h>

namespace stratum {

std::string NativePath(const char* path) { return path ? base::MapPath(path) : std::string(); }

}  // namespace stratum
