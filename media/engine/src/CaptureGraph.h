// The capture graph under CDXCapture: bound devices (capture filters) opened by libavdevice with the
// formats the engine asks for, sample grabbers that convert one stream each, and one capture thread
// per rendered stream that reads the device and, while the graph runs, hands each converted sample
// to the grabber's callback.
#pragma once

#include <camlet/CaptureDevices.h>
#include <camlet/MediaTypes.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace camlet {

// What a grabber hands its samples to.
struct GrabberCallback {
  virtual HRESULT BufferCB(double sampleTime, BYTE* buffer, long length) = 0;

 protected:
  ~GrabberCallback() = default;
};

// The format the engine asks of a device: a picture size (24-bit) or a PCM format.
struct CaptureFormat {
  bool video = true;
  int width = 0, height = 0;
  int channels = 0, samplesPerSecond = 0, bitsPerSample = 0;
};

class CaptureFilter {
 public:
  explicit CaptureFilter(const CaptureDevice& device) : m_device(device) {}
  ~CaptureFilter();
  CaptureFilter(const CaptureFilter&) = delete;
  CaptureFilter& operator=(const CaptureFilter&) = delete;

  const CaptureDevice& Device() const { return m_device; }
  // Opens the device asking for the format; false when it cannot be opened or has no stream of
  // that kind.
  bool SetFormat(const CaptureFormat& format);
  AVFormatContext* Context() const { return m_context; }
  int StreamIndex() const { return m_stream; }
  // Makes a read that waits on the device return.
  void Interrupt() { m_interrupted = true; }

 private:
  static int OnInterrupt(void* self);
  CaptureDevice m_device;
  AVFormatContext* m_context = nullptr;
  int m_stream = -1;
  std::atomic<bool> m_interrupted{false};
};

class SampleGrabber {
 public:
  explicit SampleGrabber(bool audio) : m_audio(audio) {}
  ~SampleGrabber();
  SampleGrabber(const SampleGrabber&) = delete;
  SampleGrabber& operator=(const SampleGrabber&) = delete;

  // Connects to the filter's stream and fixes the format its samples will have; false when the
  // stream cannot be converted to it (sound: the device must give that PCM itself).
  bool Connect(CaptureFilter* filter, const CaptureFormat& wanted);
  bool IsAudio() const { return m_audio; }
  const BITMAPINFOHEADER& ConnectedHeader() const { return m_header; }
  const WAVEFORMATEX& ConnectedWave() const { return m_wave; }
  // NULL stops the calls.
  void SetCallback(GrabberCallback* callback) { m_callback = callback; }
  // One packet of the stream: converts it and calls back (on the capture thread).
  void Deliver(AVPacket* packet, double sampleTime);

 private:
  bool m_audio;
  std::atomic<GrabberCallback*> m_callback{nullptr};
  BITMAPINFOHEADER m_header{};
  WAVEFORMATEX m_wave{};
  AVCodecContext* m_decoder = nullptr;
  AVFrame* m_frame = nullptr;
  SwsContext* m_scaler = nullptr;
  std::vector<uint8_t> m_picture;
};

class CaptureGraph {
 public:
  enum State { kStopped, kPaused, kRunning };
  CaptureGraph() = default;
  // Ends the capture threads; the filters and grabbers stay with their owner.
  ~CaptureGraph();
  CaptureGraph(const CaptureGraph&) = delete;
  CaptureGraph& operator=(const CaptureGraph&) = delete;

  void AddFilter(CaptureFilter*, const std::string& name) { m_names.push_back(name); }
  void AddGrabber(SampleGrabber*, const std::string& name) { m_names.push_back(name); }
  // Connects the filter's stream through the grabber; false when the grabber cannot take it.
  bool RenderStream(CaptureFilter* filter, SampleGrabber* grabber, const CaptureFormat& wanted);
  // The media control: each gives 1 when the graph took the command.
  int Run();
  int Pause();
  int Stop();
  State GetState() const { return m_state; }
  const std::vector<std::string>& Names() const { return m_names; }

 private:
  struct Stream {
    CaptureFilter* filter;
    SampleGrabber* grabber;
    std::thread thread;
  };
  void Pump(Stream* stream);

  std::vector<std::string> m_names;
  std::vector<std::unique_ptr<Stream>> m_streams;
  std::atomic<State> m_state{kStopped};
  std::atomic<bool> m_ending{false};
  bool m_threadsStarted = false;
};

}  // namespace camlet
