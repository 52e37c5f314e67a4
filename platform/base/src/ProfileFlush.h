// Between the path mapping and the INI files: a path mapped for any other use first brings the
// pending INI changes of the file it names (or of the files inside the folder it names) to disk,
// so whatever the process then does with the file sees what it wrote, in the order it wrote it.
#pragma once

#include <string>

namespace base {
namespace detail {
// Called by MapPath with its result while profile writes are pending.
void FlushProfileWritesAt(const std::string& mapped);
}  // namespace detail
}  // namespace base
