// The encoder on libavformat and libavcodec: one video source (a camera or test device of the
// capture listing by its name, or the X screen through x11grab), one audio source (a microphone
// or test device by name), coded as WMV 8 (wmv2) and WMA 2 (wmav2) in ASF, written to the archive
// file and served over HTTP on the broadcast port to every viewer that connects (each one gets
// the stream's header, then the stream from the next packet on; at most 64 at a time, and one
// that cannot take the stream as fast as it comes is dropped). Script commands become markers
// of the archive (its chapters). With a publishing point the stream is also PUT to
// "http(s)://server:port/point" (Basic credentials as the owner answers them for that server, the
// auto-remove switch and the template as the headers X-Publishing-Point-Auto-Remove and
// X-Publishing-Point-Template); a server that refuses it fails PrepareToEncode. Capture and
// coding run on threads of the engine's own; the owner's calls return at once.
//
// Profile files are lines of "key=value": name, video_bitrate, width, height, frame_rate,
// audio_rate, audio_bitrate. The built-in profile (the fallback's name) is 500000 bit/s,
// 800 x 600, 15 frames per second, 44100 Hz stereo at 64000 bit/s.
#pragma once

#include <beacon/EncoderEngine.h>

#include <memory>

namespace beacon {

struct EncoderProfile {
  CString name;
  long videoBitRate = 500000;
  int width = 800;
  int height = 600;
  int frameRate = 15;
  int audioRate = 44100;
  long audioBitRate = 64000;
};

// Reads a profile file into `profile`; false (profile unchanged) when the file cannot be read or
// holds no "name" line or a value out of range.
bool ReadProfileFile(const CString& path, EncoderProfile& profile);

std::unique_ptr<IEncoderEngine> CreateAvEngine();

}  // namespace beacon
