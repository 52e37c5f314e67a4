// Replacing a file so that it is either wholly the old one or wholly the new one: the bytes go
// to a temporary file in the same folder, which is flushed to the disk and then renamed over the
// file. A write that fails (a full disk, a folder that cannot be written) leaves the old file as
// it was and no temporary file behind.
#pragma once

#include <cstddef>
#include <string>

namespace base {

// Writes size bytes at data to path (a POSIX path, already mapped). A file that exists keeps its
// permission bits; a new one gets 0666 less the umask. A link is followed: the file it names is
// replaced, the link stays. True when the new file is in place; false with the system's reason
// in *error (when given) and in errno otherwise.
bool WriteFileAtomically(const std::string& path, const void* data, size_t size,
                         std::string* error = nullptr);
inline bool WriteFileAtomically(const std::string& path, const std::string& bytes,
                                std::string* error = nullptr) {
  return WriteFileAtomically(path, bytes.data(), bytes.size(), error);
}

// For writers that cannot hand their bytes over at once (an archive, a DICOM file a library
// writes): a fresh empty file beside `target` (mapped), made by this call alone with 0666 less
// the umask, which the caller writes and then renames over the target, or removes. Its path, or
// "" with errno set.
std::string CreateFileBeside(const std::string& target);

}  // namespace base
