// The codec components' interfaces, as the engine's adapters call them. Both are created in-process
// by ProgID ("LemCodec.H264Code", "LemCodec.SpeexCodec") from the server library libLemCodec.so.
// Every method returns S_OK, E_POINTER for a missing pointer, E_INVALIDARG for a bad size, or E_FAIL
// when the coder is not initialised or fails; no exception leaves a method. Buffers are the
// caller's: a length pointer that names an output gives its capacity in bytes on entry and the
// bytes written on return.
#pragma once

#include <com/Unknown.h>

namespace lemcodec {

// {0DDF90A2-9244-4FEF-9628-405F4CE68B31}
constexpr IID IID_IH264Code = {0x0DDF90A2, 0x9244, 0x4FEF, {0x96, 0x28, 0x40, 0x5F, 0x4C, 0xE6, 0x8B, 0x31}};
// {0C9F4BF8-EFAE-41A4-A66C-9AEFD9118494}
constexpr IID IID_ISpeexCodec = {
    0x0C9F4BF8, 0xEFAE, 0x41A4, {0xA6, 0x6C, 0x9A, 0xEF, 0xD9, 0x11, 0x84, 0x94}};
// The classes; the adapters find them through the ProgIDs.
constexpr CLSID CLSID_H264Code = {
    0x87EDC63F, 0x8079, 0x4F9F, {0xB3, 0x90, 0x73, 0x7A, 0x6B, 0xE9, 0x0C, 0x5F}};
constexpr CLSID CLSID_SpeexCodec = {
    0xC125E25F, 0xE4BD, 0x42CF, {0xA0, 0x9B, 0x54, 0x87, 0x88, 0x06, 0x2F, 0xD2}};

// H.264 pictures: 24-bit blue, green, red rows of a 4-byte-aligned stride, bottom-up, of the width
// and height set before InitCodec. Coding is libx264 at the constant quantiser "QPConstant" (0 to
// 51; default 32), without B-frames and without delay: each picture gives its frame at once, with
// a key frame every 30 pictures. Decoding is libavcodec's H.264 decoder.
struct IH264Code : IUnknown {
  virtual HRESULT put_Width(long width) = 0;
  virtual HRESULT put_Height(long height) = 0;
  virtual HRESULT put_QPConstant(long qp) = 0;
  // Opens encoder and decoder; *ready is 1 when both are open, else 0.
  virtual HRESULT InitCodec(long* ready) = 0;
  // Codes one picture into out; *outLength gives out's capacity and receives the coded length
  // (0 when the frame would not fit).
  virtual HRESULT EncodeFrame(BYTE* picture, BYTE* out, long* outLength) = 0;
  // Decodes one frame (length bytes) into out; *outLength gives out's capacity and receives the
  // picture size, 0 when no picture of the set size came out.
  virtual HRESULT DecodeFrame(BYTE* data, long length, BYTE* out, long* outLength) = 0;
  virtual HRESULT CloseCodec() = 0;
};

// Speex narrowband speech: signed 16-bit mono PCM at 8000 samples per second in frames of 160
// samples, at quality 8 (15 kbit/s); echo cancellation by libspeexdsp's adaptive filter. Blocks are whole
// frames; a partial frame at the end is not coded.
struct ISpeexCodec : IUnknown {
  // The echo tail the canceller models, in frames of 20 ms (default 10: 200 ms). Read by InitCodec.
  virtual HRESULT put_EchoFilterTime(long frames) = 0;
  // The sample rate, which must be 8000; the second argument is kept for the caller's form.
  virtual HRESULT SetRate(long samplesPerSecond, long reserved) = 0;
  virtual HRESULT InitCodec(long* ready) = 0;
  virtual HRESULT get_FrameSize(long* samples) = 0;
  // Codes a PCM block of length bytes; *outLength: capacity in, coded bytes out.
  virtual HRESULT Encode(BYTE* pcm, long length, BYTE* out, long* outLength) = 0;
  // Decodes one coded packet; *outLength: capacity in, PCM bytes out (0 when nothing decoded).
  virtual HRESULT Decode(BYTE* data, long length, BYTE* out, long* outLength) = 0;
  // Writes the recorded block with the echo of what was played taken out to out (length bytes);
  // *result = length.
  virtual HRESULT EchoCancel(BYTE* recorded, long length, BYTE* out, long* result) = 0;
  // The block that went to the speaker, for the canceller; *result = length.
  virtual HRESULT EchoPlayback(BYTE* played, long length, long* result) = 0;
  virtual HRESULT EchoReset() = 0;
  virtual HRESULT CloseCodec() = 0;
};

}  // namespace lemcodec
