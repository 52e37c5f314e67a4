// What the engine's tests share: pictures and speech made by other programs (ffmpeg's test
// source, espeak-ng and sox), the engine's bitmap layout, and the measures the peers are held to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mediatest {

// One picture in the engine's layout: 24-bit blue, green, red rows of a 4-byte-aligned stride,
// bottom-up (the last row of the image first).
struct Dib {
  int width = 0, height = 0;
  std::vector<uint8_t> bytes;
  int Stride() const { return (width * 3 + 3) & ~3; }
};

// Rows from the top, 3 bytes per pixel, no padding (as ffmpeg's rawvideo bgr24 gives them).
Dib DibFromTopDown(const std::string& bgr, int width, int height);
std::string TopDownFromDib(const Dib& dib);

// `count` pictures of ffmpeg's test source (testsrc) at width x height, 15 frames per second, in
// the engine's layout; made at sourceWidth x sourceHeight and scaled (bicubic) when those are given.
// Empty when ffmpeg fails.
std::vector<Dib> TestsrcFrames(int count, int width, int height, int sourceWidth = 0, int sourceHeight = 0);

// Spoken text from espeak-ng, resampled by sox to 8000 Hz, mono, signed 16-bit. Empty on failure.
std::vector<int16_t> Speech8k(const std::string& text);

// Runs a command through the shell, its output thrown away; true when it exited 0.
bool Run(const std::string& command);
// The shell-quoted form of a text.
std::string Quote(const std::string& text);

// Peak signal to noise ratio of two byte strings of one size, in dB (99 when equal).
double Psnr(const uint8_t* a, const uint8_t* b, size_t size);
// Signal to noise ratio of `test` against `reference`, in dB (99 when equal).
double Snr(const std::vector<int16_t>& reference, const std::vector<int16_t>& test);
// Root mean square of samples.
double Rms(const int16_t* samples, size_t count);

std::vector<int16_t> SamplesFromBytes(const std::string& bytes);

// Writes coded frames into a file of libavformat's muxer (its short name: "avi", "h261", "m4v",
// "h264", "ogg"), as one stream of the codec (libavcodec's codec name) with the FOURCC tag (0 for
// the muxer's own), for ffprobe and ffmpeg to read. Video frames are 1/15 s apart; sound frames
// carry `frameSamples` samples at `sampleRate`. extradata goes into the stream's parameters.
struct StreamFile {
  std::string muxer, codec;
  uint32_t tag = 0;
  int width = 0, height = 0;             // video
  int sampleRate = 0, frameSamples = 0;  // sound
  std::string extradata;
};
bool WriteStreamFile(const std::string& path, const StreamFile& stream,
                     const std::vector<std::string>& frames);

// What ffprobe says of the first stream: "codec_name,width,height" (video) or "codec_name" (sound).
std::string Probe(const std::string& path, bool video);
// The frames ffmpeg decodes from a file (its own decoder of that name when given): raw bgr24
// pictures or s16le mono samples, all of them as one string.
std::string DecodeWithFfmpeg(const std::string& path, bool video, const std::string& decoder = "");

}  // namespace mediatest
