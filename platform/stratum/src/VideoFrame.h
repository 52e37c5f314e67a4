// The first picture of a video file, through the system's media libraries (libavformat).
#pragma once

#include <string>

#include "Raster.h"

namespace stratum {

// Decodes the first video frame of the file into out (24-bit). False when the file cannot be
// opened, has no video stream, or no frame decodes within the first few seconds of packets; also
// for frames beyond the Raster limits.
bool DecodeVideoFrame(const std::string& path, Raster& out);

}  // namespace stratum
