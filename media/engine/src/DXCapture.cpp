/*
 * Builds a capture graph from the chosen camera and sound device and hands each converted sample
 * to the owner's OnVideoSample or OnAudioSample. Start binds the filters, opens them in the wanted
 * formats, renders them through grabbers and runs the graph; TearDown undoes this from whatever
 * stage it reached. The two callback objects and the run and ready gates are shared by the whole
 * process, so the last CDXCapture to render a kind of stream becomes the owner of its samples.
 */
#include <camlet/DXCapture.h>

#include "CaptureGraph.h"

#include <com/Server.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// The two gates every callback object checks: run (0 at start) and ready (1 at start). Ready is
// taken by one callback at a time, so a sample arriving while another is handled is dropped.
std::atomic<int> g_run{0};
std::atomic<int> g_ready{1};

// The callback of one kind of stream, one object per process, as the sample grabbers call it.
class CGrabberCallback : public camlet::GrabberCallback {
 public:
  explicit CGrabberCallback(int audio) : m_bAudio(audio) {}
  ~CGrabberCallback() { std::free(m_pBuffer); }

  HRESULT BufferCB(double sampleTime, BYTE* buffer, long length) override {
    if (!g_run || !g_ready) return S_OK;
    if (!buffer) return E_POINTER;
    // Taking the ready flag first keeps one callback at a time on the copy buffers.
    int ready = 1;
    // The video and audio threads can both pass the test above; the exchange lets just one of them
    // turn 1 into 0, and the other drops its sample.
    if (!g_ready.compare_exchange_strong(ready, 0)) return S_OK;
    const HRESULT hr = CopyAndCall(sampleTime, buffer, length);
    g_ready = 1;
    return hr;
  }

  std::atomic<CDXCapture*> m_pOwner{nullptr};
  int m_bAudio;
  BITMAPINFOHEADER m_bih{};
  WAVEFORMATEX m_wfx{};
  double m_dLastSampleTime = 0;
  BYTE* m_pBuffer = nullptr;
  long m_nBufferSize = 0;

 private:
  HRESULT CopyAndCall(double sampleTime, BYTE* buffer, long length) {
    if (length <= 0) return S_OK;
    // The buffer only grows: after a sample of 1000 bytes, one of 800 reuses it, while one of 1200
    // frees it and allocates 1200. The old bytes are not needed, so nothing is carried over.
    if (m_nBufferSize < length) {
      std::free(m_pBuffer);
      m_pBuffer = nullptr;
      m_nBufferSize = 0;
    }
    m_dLastSampleTime = sampleTime;
    if (!m_pBuffer) {
      m_pBuffer = (BYTE*)std::malloc(length);
      if (!m_pBuffer) return E_OUTOFMEMORY;
      m_nBufferSize = length;
    }
    std::memcpy(m_pBuffer, buffer, length);
    // The owner is loaded once, so the test and the call use the same pointer even if TearDown
    // clears the field between them. The owner gets the copy buffer itself, which the next sample
    // overwrites.
    if (CDXCapture* owner = m_pOwner.load()) {
      if (m_bAudio)
        owner->OnAudioSample(&m_wfx, sampleTime, m_pBuffer, length);
      else
        owner->OnVideoSample(&m_bih, sampleTime, m_pBuffer, length);
    }
    return S_OK;
  }
};

CGrabberCallback g_videoCallback(0);
CGrabberCallback g_audioCallback(1);

// Binds the first device of the list whose name equals the wanted one (any, when it is empty).
int BindFilter(const std::vector<camlet::CaptureDevice>& devices, const CString& name,
               camlet::CaptureFilter** filter) {
  // 0 means only that there was no place for the result. When no device matches, the result is 1
  // with a null filter, so callers must test the filter, as Start does.
  if (!filter) return 0;
  delete *filter;
  *filter = nullptr;
  for (const camlet::CaptureDevice& device : devices) {
    if (name.IsEmpty() || std::strcmp(device.name, name) == 0) {
      *filter = new camlet::CaptureFilter(device);
      break;
    }
  }
  return 1;
}

}  // namespace

// The defaults are mono 16-bit sound at 8000 Hz and a 176 x 144 picture of 24 bits. Start asks the
// devices for these values, so a change has to be made before the graph is built.
CDXCapture::CDXCapture() {
  CoInitialize(nullptr);
  std::memset(&m_wfxCapture, 0, sizeof(m_wfxCapture));
  m_wfxCapture.nChannels = 1;
  m_wfxCapture.nSamplesPerSec = 8000;
  m_wfxCapture.wBitsPerSample = 16;
  std::memset(&m_bihCapture, 0, sizeof(m_bihCapture));
  m_bihCapture.biWidth = 176;
  m_bihCapture.biHeight = 144;
  m_bihCapture.biBitCount = 24;
  ListAudioDevices();
  ListVideoDevices();
}

CDXCapture::~CDXCapture() {
  ClearGraphs();
  CoUninitialize();
}

int CDXCapture::CreateBuilder() {
  TearDown();
  m_pGraph = new camlet::CaptureGraph;
  return 1;
}

int CDXCapture::CreateVideoFilter(CString name, camlet::CaptureFilter** filter) {
  return BindFilter(camlet::ListVideoCaptureDevices(), name, filter);
}

int CDXCapture::CreateAudioFilter(CString name, camlet::CaptureFilter** filter) {
  return BindFilter(camlet::ListAudioCaptureDevices(), name, filter);
}

int CDXCapture::ListVideoDevices() {
  m_arrVideoDevices.RemoveAll();
  for (const camlet::CaptureDevice& d : camlet::ListVideoCaptureDevices()) m_arrVideoDevices.Add(d.name);
  return 1;
}

int CDXCapture::ListAudioDevices() {
  m_arrAudioDevices.RemoveAll();
  for (const camlet::CaptureDevice& d : camlet::ListAudioCaptureDevices()) m_arrAudioDevices.Add(d.name);
  return 1;
}

int CDXCapture::Start(int) {
  if (m_bResumed || m_bResumed2) return 1;
  if (!m_bUseVideo && !m_bUseAudio) return 0;
  // A graph that exists is run again as it was built; another device or format takes effect only
  // after the graph is torn down.
  if (m_pGraph) {
    m_bResumed = OnCapCtrl(0);
    return 1;
  }
  if (!CreateBuilder()) {
    TearDown();
    return 0;
  }
  // A device that is not found switches its kind of stream off and Start goes on with the other. A
  // device that is found but cannot be opened in the format ends the whole start.
  if (m_bUseVideo) {
    CreateVideoFilter(m_strVideoDevice, &m_pVideoFilter);
    if (m_pVideoFilter)
      m_pGraph->AddFilter(m_pVideoFilter, "Video Capture Filter");
    else
      m_bUseVideo = 0;
  }
  if (m_bUseAudio) {
    CreateAudioFilter(m_strAudioDevice, &m_pAudioFilter);
    if (m_pAudioFilter)
      m_pGraph->AddFilter(m_pAudioFilter, "Audio Capture Filter");
    else
      m_bUseAudio = 0;
  }
  if (!m_pVideoFilter && !m_pAudioFilter) {
    TearDown();
    return 0;
  }

  // The formats the engine codes, asked of the devices as they are opened.
  camlet::CaptureFormat audio;
  audio.video = false;
  audio.channels = m_wfxCapture.nChannels;
  audio.samplesPerSecond = (int)m_wfxCapture.nSamplesPerSec;
  audio.bitsPerSample = m_wfxCapture.wBitsPerSample;
  camlet::CaptureFormat video;
  video.width = m_bihCapture.biWidth;
  video.height = m_bihCapture.biHeight;
  // The use flags are still set only where a filter was bound above, so neither pointer is null
  // here.
  if ((m_bUseAudio && !m_pAudioFilter->SetFormat(audio)) ||
      (m_bUseVideo && !m_pVideoFilter->SetFormat(video))) {
    TearDown();
    return 0;
  }

  if (m_bUseAudio) {
    m_pAudioGrabber = new camlet::SampleGrabber(true);
    m_pGraph->AddGrabber(m_pAudioGrabber, "GrabberAudio");
    if (!m_pGraph->RenderStream(m_pAudioFilter, m_pAudioGrabber, audio)) {
      TearDown();
      return 0;
    }
    // The connected format is known only after RenderStream. Format and owner are filled in before
    // SetCallback makes the callback object reachable from the grabber.
    g_audioCallback.m_wfx = m_pAudioGrabber->ConnectedWave();
    g_audioCallback.m_pOwner = this;
    g_audioCallback.m_bAudio = 1;
    m_pAudioGrabber->SetCallback(&g_audioCallback);
  }
  if (m_bUseVideo) {
    m_pVideoGrabber = new camlet::SampleGrabber(false);
    m_pGraph->AddGrabber(m_pVideoGrabber, "GrabberVideo");
    if (!m_pGraph->RenderStream(m_pVideoFilter, m_pVideoGrabber, video)) {
      TearDown();
      return 0;
    }
    g_videoCallback.m_bih = m_pVideoGrabber->ConnectedHeader();
    g_videoCallback.m_pOwner = this;
    m_pVideoGrabber->SetCallback(&g_videoCallback);
  }
  return OnCapCtrl(0);
}

int CDXCapture::StartPreview() {
  if (!Start(0)) return 0;
  g_ready = 1;
  // Start returns early for a graph already resumed, without touching the run gate, so the gate is
  // opened here as well.
  g_run = 1;
  return 1;
}

int CDXCapture::OnCapCtrl(int command) {
  // The gate closes before the graph changes state, and only command 0 opens it again. After stop,
  // pause or an unknown command, samples still arriving are dropped.
  g_run = 0;
  if (!m_pGraph) return 0;
  int taken = 0;
  switch (command) {
    case 0:
      taken = m_pGraph->Run();
      g_run = 1;
      break;
    case 1:
      taken = m_pGraph->Stop();
      break;
    case 2:
      taken = m_pGraph->Pause();
      break;
    default:
      break;
  }
  return taken;
}

int CDXCapture::Pause() { return m_pGraph ? m_pGraph->Pause() : 0; }

int CDXCapture::IsGraphRunning() const {
  return m_pGraph && m_pGraph->GetState() == camlet::CaptureGraph::kRunning ? 1 : 0;
}

void CDXCapture::ClearGraphs() {
  g_run = 0;
  TearDown();
}

void CDXCapture::TearDown() {
  // Works on a half-built graph too, since each pointer may be null. The callbacks are detached
  // first so that the grabbers stop calling into this object.
  if (m_pVideoGrabber) m_pVideoGrabber->SetCallback(nullptr);
  if (m_pAudioGrabber) m_pAudioGrabber->SetCallback(nullptr);
  if (m_pGraph) m_pGraph->Stop();
  // The graph's threads end before the devices and grabbers they use go.
  delete m_pGraph;
  m_pGraph = nullptr;
  delete m_pVideoGrabber;
  delete m_pAudioGrabber;
  delete m_pVideoFilter;
  delete m_pAudioFilter;
  m_pVideoGrabber = m_pAudioGrabber = nullptr;
  m_pVideoFilter = m_pAudioFilter = nullptr;
  // The owner is cleared only if it is still this object, so another CDXCapture that has taken
  // over keeps its samples. A failed exchange writes the current owner into self, hence the second
  // assignment.
  CDXCapture* self = this;
  g_videoCallback.m_pOwner.compare_exchange_strong(self, nullptr);
  self = this;
  g_audioCallback.m_pOwner.compare_exchange_strong(self, nullptr);
  m_bResumed = m_bResumed2 = 0;
}

int CDXCapture::OnVideoSample(BITMAPINFOHEADER*, double, BYTE*, long) { return 0; }

int CDXCapture::OnAudioSample(WAVEFORMATEX*, double, BYTE*, long) { return 0; }
