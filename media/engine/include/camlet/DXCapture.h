// CDXCapture: the capture of one camera and one microphone, chosen by name, the base of the
// conferencing engine. A capture graph binds the devices (camera: V4L2 or the test camera;
// microphone: ALSA, PulseAudio or the test microphone; see camlet/CaptureDevices.h), forces the
// formats the engine codes and hands every sample to the virtual OnVideoSample and OnAudioSample on
// a capture thread of its stream:
//   pictures: the capture's width x height (176 x 144), 24-bit blue, green, red, bottom-up rows of a
//             4-byte-aligned stride, converted by libswscale from whatever the device gives;
//   sound:    PCM of the capture's channels, rate and bits (1 x 8000 Hz x 16 bit).
// States: no graph -> (Start) running -> (OnCapCtrl 2 or Pause) paused -> (OnCapCtrl 0 or Start)
// running -> (OnCapCtrl 1) stopped, graph kept -> (ClearGraphs) no graph. Samples reach the
// callbacks only while the process-wide run and ready flags are both set; a sample that arrives
// while a callback (of either stream, of any capture) still runs is dropped.
#pragma once

#include <camlet/CamletApi.h>
#include <camlet/MediaTypes.h>

#include <base/Array.h>
#include <base/CString.h>

namespace camlet {
class CaptureGraph;
class CaptureFilter;
class SampleGrabber;
}  // namespace camlet

class CAMLET_API CDXCapture {
 public:
  // Initialises COM on this thread and lists the devices.
  CDXCapture();
  // Tears the graph down and uninitialises COM.
  virtual ~CDXCapture();
  CDXCapture(const CDXCapture&) = delete;
  CDXCapture& operator=(const CDXCapture&) = delete;

  // Tears an existing graph down and makes a new one: 1 when it exists.
  int CreateBuilder();
  // Releases what *filter holds, then binds the first device whose name equals name byte for byte
  // (any device when name is empty) into *filter. 1 when the search ran (a device need not have been
  // found: *filter may stay NULL), 0 when the device list could not be made.
  int CreateVideoFilter(CString name, camlet::CaptureFilter** filter);
  int CreateAudioFilter(CString name, camlet::CaptureFilter** filter);
  // Refill m_arrVideoDevices / m_arrAudioDevices with the device names in listing order: 1.
  int ListVideoDevices();
  int ListAudioDevices();
  // Builds and runs the graph (the argument is ignored): 1 when it runs. A second Start on an
  // existing graph runs it again and returns 1; after that Start returns 1 at once. A device that is
  // not found clears its use flag; the start fails (no graph left) when neither remains.
  int Start(int reserved);
  // Start, then sets the ready and run flags: 1, or 0 when Start failed.
  int StartPreview();
  // 0 run, 1 stop, 2 pause: 1 when the graph took the command. The run flag is cleared while the
  // command is given and set again after a run command.
  int OnCapCtrl(int command);
  // Pauses the graph: 1, or 0 when there is none.
  int Pause();
  // Stops and releases the graph, the grabbers and the devices; clears the resumed flags.
  void ClearGraphs();

  // One picture or one block of sound, on the stream's capture thread. The bytes are valid during
  // the call only. Both do nothing and return 0 here.
  virtual int OnVideoSample(BITMAPINFOHEADER* header, double sampleTime, BYTE* bits, long length);
  virtual int OnAudioSample(WAVEFORMATEX* format, double sampleTime, BYTE* samples, long length);

  // Whether a graph exists and is running (for tests and the engine's preview rule).
  int IsGraphRunning() const;
  int HasGraph() const { return m_pGraph != nullptr; }

  WAVEFORMATEX m_wfxCapture;      // 1 channel, 8000 Hz, 16 bit; the rest 0 until the engine fills it
  BITMAPINFOHEADER m_bihCapture;  // 176 x 144 x 24; the rest 0 until the engine fills it
  CStringArray m_arrVideoDevices;
  CStringArray m_arrAudioDevices;
  CString m_strVideoDevice;  // wanted camera name; empty = the first found
  CString m_strAudioDevice;  // wanted microphone name; empty = the first found
  int m_bResumed = 0;        // set when Start found the graph and ran it again
  int m_bResumed2 = 0;       // its companion, only ever cleared
  int m_bUseVideo = 1;       // the engine's send-video switch too
  int m_bUseAudio = 1;

 private:
  void TearDown();

  camlet::CaptureGraph* m_pGraph = nullptr;
  camlet::SampleGrabber* m_pVideoGrabber = nullptr;
  camlet::SampleGrabber* m_pAudioGrabber = nullptr;
  camlet::CaptureFilter* m_pVideoFilter = nullptr;
  camlet::CaptureFilter* m_pAudioFilter = nullptr;
};
