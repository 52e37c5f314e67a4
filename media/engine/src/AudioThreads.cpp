/*
 * Runs sound input and output on two threads that are driven by messages. Other code posts WM_REC_
 * and WM_PLAY_ commands, and the device reports to the same queue with MM_WIM_ and MM_WOM_
 * messages, so the device handles are worked on from one thread. Recording circulates a fixed set
 * of buffers between the device and the owner's OnAudioSample. Playing takes ownership of each
 * posted block and frees it once the device gives it back. Start has to succeed before anything is
 * posted.
 */
#include <camlet/AudioThreads.h>
#include <camlet/DXManager.h>

#include <base/Clock.h>
#include <ui/WindowApi.h>

#include <cstdlib>
#include <cstring>

// ---- both threads ----

CAudioThread::CAudioThread() : m_hStarted(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {
  SetWaveFormat(1, 16, 8000);
}

CAudioThread::~CAudioThread() { CloseHandle(m_hStarted); }

// The derived fields must agree with the others or the device may refuse the format: 1 channel of
// 16 bits at 8000 gives a block of 2 bytes and 16000 bytes per second. The format is read when a
// device is opened, so set it before the start message.
void CAudioThread::SetWaveFormat(int channels, int bitsPerSample, int samplesPerSecond) {
  std::memset(&m_wfx, 0, sizeof(m_wfx));
  m_wfx.wFormatTag = WAVE_FORMAT_PCM;
  m_wfx.nChannels = (WORD)channels;
  m_wfx.wBitsPerSample = (WORD)bitsPerSample;
  m_wfx.nSamplesPerSec = (DWORD)samplesPerSecond;
  m_wfx.nBlockAlign = (WORD)(channels * bitsPerSample / 8);
  m_wfx.nAvgBytesPerSec = (DWORD)samplesPerSecond * m_wfx.nBlockAlign;
  m_wfx.cbSize = 0;
}

int CAudioThread::Start() {
  // Messages posted before the thread has a queue would be lost: wait until it has one.
  if (!CreateThread()) return 0;
  return WaitForSingleObject(m_hStarted, 10000) == WAIT_OBJECT_0 ? 1 : 0;
}

BOOL CAudioThread::InitInstance() {
  MSG msg;
  // Peeking makes the system create this thread's queue and removes nothing; the event that
  // releases Start may be set only after it.
  PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
  m_bExited = 0;
  SetEvent(m_hStarted);
  return TRUE;
}

int CAudioThread::Run() {
  MSG msg;
  while (GetMessage(&msg, nullptr, 0, 0) > 0) OnMessage(msg);
  return ExitInstance();
}

int CAudioThread::ExitInstance() {
  OnLeaving();
  m_bExited = 1;
  return 0;
}

// ---- recording ----

CAudioRec::CAudioRec(CDXManager* owner, int blockSize) : m_pOwner(owner), m_nBlockSize(blockSize) {
  PreCreateHeader();
}

CAudioRec::~CAudioRec() { CleanMem(); }

void CAudioRec::PreCreateHeader() {
  for (WAVEHDR*& h : m_pHeaders) h = CreateWaveHeader();
  m_bHeadersMade = 1;
}

// Gives null for a block size of 0 or less or when memory runs out; the loops over m_pHeaders skip
// such entries.
WAVEHDR* CAudioRec::CreateWaveHeader() {
  if (m_nBlockSize <= 0) return nullptr;
  WAVEHDR* h = (WAVEHDR*)std::calloc(1, sizeof(WAVEHDR));
  if (!h) return nullptr;
  h->lpData = (LPSTR)std::calloc(1, (size_t)m_nBlockSize);
  if (!h->lpData) {
    std::free(h);
    return nullptr;
  }
  h->dwBufferLength = (DWORD)m_nBlockSize;
  return h;
}

// The wait is skipped on the recording thread itself, which would otherwise wait for an event that
// it has to set. Clearing m_bHeadersMade makes a second call harmless.
void CAudioRec::CleanMem() {
  // The device may still fill the headers: the thread stops it when it ends, so wait for that.
  if (m_bRecording && !m_bExited && m_nThreadID != GetCurrentThreadId())
    WaitForSingleObject(m_eventEnded.m_hObject, INFINITE);
  if (!m_bHeadersMade) return;
  for (WAVEHDR*& h : m_pHeaders) {
    if (!h) continue;
    std::free(h->lpData);
    std::free(h);
    h = nullptr;
  }
  m_bHeadersMade = 0;
}

void CAudioRec::OnMessage(const MSG& msg) {
  switch (msg.message) {
    case WM_REC_START:
      OnStartRecording();
      break;
    case WM_REC_STOP:
      OnStopRecording();
      break;
    case WM_REC_END:
      OnEndThread();
      break;
    case MM_WIM_OPEN:
      OnWIMOpen();
      break;
    case MM_WIM_CLOSE:
      OnWIMClose();
      break;
    case MM_WIM_DATA:
      // Blocks still queued from a device that has since been closed no longer match the handle
      // and are ignored.
      if ((HWAVEIN)msg.wParam == m_hWaveIn) OnSoundData((WAVEHDR*)msg.lParam);
      break;
    default:
      break;
  }
}

void CAudioRec::OnStartRecording() {
  if (m_bRecording || m_hWaveIn) return;
  HWAVEIN in = nullptr;
  // CALLBACK_THREAD makes the device post its reports to this thread's queue, where OnMessage
  // picks them up.
  if (waveInOpen(&in, (UINT)m_nDeviceID, &m_wfx, GetCurrentThreadId(), 0, CALLBACK_THREAD) !=
      MMSYSERR_NOERROR)
    return;
  m_hWaveIn = in;
  for (WAVEHDR* h : m_pHeaders) {
    if (!h) continue;
    waveInPrepareHeader(in, h, sizeof(WAVEHDR));
    waveInAddBuffer(in, h, sizeof(WAVEHDR));
  }
  if (waveInStart(in) == MMSYSERR_NOERROR) m_bRecording = 1;
}

void CAudioRec::OnSoundData(WAVEHDR* header) {
  if (!m_bRecording || !header) return;
  m_bBusy = 1;
  waveInUnprepareHeader(m_hWaveIn, header, sizeof(WAVEHDR));
  if (header->dwBytesRecorded > 0) {
    // Loaded once, so the pointer tested is the pointer used even if the owner is changed
    // meanwhile. The call runs on this thread, and the buffer returns to the device only after it;
    // the owner must copy what it wants to keep.
    if (CDXManager* owner = m_pOwner.load())
      owner->OnAudioSample(&m_wfx, 0, (BYTE*)header->lpData, (long)header->dwBytesRecorded);
  }
  // An empty block goes back into the queue as well, or recording would stop after eight.
  if (m_bRecording) {
    waveInPrepareHeader(m_hWaveIn, header, sizeof(WAVEHDR));
    waveInAddBuffer(m_hWaveIn, header, sizeof(WAVEHDR));
  }
  m_bBusy = 0;
}

void CAudioRec::OnStopRecording() {
  if (!m_hWaveIn) return;
  waveInStop(m_hWaveIn);
  // The reset makes the device hand back the buffers it still holds. Without it they could not be
  // unprepared, and closing would fail while they are queued.
  waveInReset(m_hWaveIn);
  Sleep(200);
  for (WAVEHDR* h : m_pHeaders)
    if (h) waveInUnprepareHeader(m_hWaveIn, h, sizeof(WAVEHDR));
  // The recording flag is cleared by MM_WIM_CLOSE; the handle is gone from now on.
  if (waveInClose(m_hWaveIn) == MMSYSERR_NOERROR) m_hWaveIn = nullptr;
}

void CAudioRec::OnEndThread() {
  if (m_hWaveIn) {
    OnStopRecording();
    Sleep(200);
  }
  PostQuitMessage(0);
  // Releases a CleanMem waiting on another thread, so it must come after the device has been
  // stopped.
  m_eventEnded.SetEvent();
}

void CAudioRec::OnLeaving() {
  // Ended without its end message: the device must not keep filling the headers.
  if (m_hWaveIn) OnStopRecording();
  m_bRecording = 0;
  m_eventEnded.SetEvent();
}

// ---- playing ----

void CAudioPlay::OnMessage(const MSG& msg) {
  switch (msg.message) {
    case WM_PLAY_START:
      OnStartPlaying();
      break;
    case WM_PLAY_STOP:
      OnStopPlaying();
      break;
    case WM_PLAY_DATA:
      OnWriteSoundData((int)msg.wParam, (BYTE*)msg.lParam);
      break;
    case WM_PLAY_END:
      OnEndThread();
      break;
    case WM_PLAY_RESET:
      OnResetPlaying();
      break;
    case MM_WOM_DONE:
      OnEndPlaySoundData((WAVEHDR*)msg.lParam);
      break;
    default:
      break;
  }
}

void CAudioPlay::OnStartPlaying() {
  if (m_bPlaying) return;
  HWAVEOUT out = nullptr;
  if (waveOutOpen(&out, (UINT)m_nDeviceID, &m_wfx, GetCurrentThreadId(), 0, CALLBACK_THREAD) !=
      MMSYSERR_NOERROR)
    return;
  m_hWaveOut = out;
  m_bPlaying = 1;
  waveOutSetVolume(out, 0xFFFFFFFF);
}

// Owns data from here on, whatever the result: it is freed at once when it cannot be played, else
// by OnEndPlaySoundData. It must therefore come from malloc. The result is 0 for a queued block
// and also for one dropped because nothing is playing.
int CAudioPlay::OnWriteSoundData(int count, BYTE* data) {
  if (!m_bPlaying || count < 1 || !data) {
    std::free(data);
    return 0;
  }
  WAVEHDR* h = (WAVEHDR*)std::calloc(1, sizeof(WAVEHDR));
  if (!h) {
    std::free(data);
    return MMSYSERR_NOMEM;
  }
  h->lpData = (LPSTR)data;
  h->dwBufferLength = (DWORD)count;
  MMRESULT r = waveOutPrepareHeader(m_hWaveOut, h, sizeof(WAVEHDR));
  if (r == MMSYSERR_NOERROR) r = waveOutWrite(m_hWaveOut, h, sizeof(WAVEHDR));
  if (r != MMSYSERR_NOERROR) {
    std::free(h->lpData);
    std::free(h);
  }
  return (int)r;
}

void CAudioPlay::OnEndPlaySoundData(WAVEHDR* header) {
  if (!header) return;
  // The header must be released by the device layer before its memory is freed.
  waveOutUnprepareHeader(m_hWaveOut, header, sizeof(WAVEHDR));
  std::free(header->lpData);
  std::free(header);
}

void CAudioPlay::OnResetPlaying() {
  // Queued blocks come back as MM_WOM_DONE and are freed through the message loop; the device
  // stays open for further data.
  if (m_bPlaying) waveOutReset(m_hWaveOut);
}

void CAudioPlay::OnStopPlaying() {
  if (!m_bPlaying) return;
  waveOutReset(m_hWaveOut);
  // The blocks given back by the reset are freed before the device goes.
  MSG msg;
  // The filter takes finished blocks alone. Data messages stay queued, and OnWriteSoundData frees
  // their blocks once m_bPlaying is 0.
  while (PeekMessage(&msg, nullptr, MM_WOM_DONE, MM_WOM_DONE, PM_REMOVE))
    OnEndPlaySoundData((WAVEHDR*)msg.lParam);
  waveOutClose(m_hWaveOut);
  m_hWaveOut = nullptr;
  m_bPlaying = 0;
}

void CAudioPlay::OnEndThread() {
  if (m_bPlaying) {
    OnStopPlaying();
    Sleep(200);
  }
  PostQuitMessage(0);
  m_eventEnded.SetEvent();
}

void CAudioPlay::OnLeaving() {
  if (m_bPlaying) OnStopPlaying();
  // Blocks still queued to this thread are its own to free.
  MSG msg;
  // Runs after the message loop has ended, so nothing else would free the blocks these messages
  // carry. Other messages are discarded.
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_PLAY_DATA)
      std::free((void*)msg.lParam);
    else if (msg.message == MM_WOM_DONE)
      OnEndPlaySoundData((WAVEHDR*)msg.lParam);
  }
  m_eventEnded.SetEvent();
}
