// JPEG files through libjpeg, kept apart from the Windows types (libjpeg has its own INT32).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace radix {

// Writes w x h pixels of 24-bit BGR rows, bottom-up, `stride` bytes apart, at quality 90.
bool WriteJpegFile(const std::string& path, int w, int h, const uint8_t* bottomUpBgr, size_t stride);

}  // namespace radix
