// The engine's two sound threads, driven only by thread messages and by the wave devices'
// callbacks (wave/WaveAudio.h):
//   CAudioRec records blocks of the block size from the record device (eight blocks, requeued as
//   they come back) and hands each to its owner's OnAudioSample on this thread;
//   CAudioPlay plays each block posted to it, one wave block per buffer, at full volume.
// Both start idle; the start messages open the devices (a device that does not open leaves the
// thread idle), the end messages stop them and end the thread. The exited flag is 1 until the
// thread runs, 0 while it runs its loop and 1 once it has left it.
#pragma once

#include <camlet/CamletApi.h>
#include <camlet/MediaTypes.h>

#include <base/Sync.h>
#include <base/Thread.h>
#include <ui/WindowDefs.h>
#include <wave/WaveAudio.h>

#include <atomic>

#define WM_PLAY_START 0x658
#define WM_PLAY_STOP 0x659
// wParam: byte count; lParam: a block of that many PCM bytes from malloc, which the play thread
// owns from then on (it frees it, played or not).
#define WM_PLAY_DATA 0x65A
#define WM_PLAY_END 0x65B
#define WM_PLAY_RESET 0x65C
#define WM_REC_START 0x68A
#define WM_REC_STOP 0x68B
#define WM_REC_END 0x68C

class CDXManager;

// What both threads share: the loop over their queue, the flags and the wave format.
class CAMLET_API CAudioThread : public CWinThread {
 public:
  CAudioThread();
  ~CAudioThread() override;

  // PCM with block alignment channels x bits / 8 and the bytes per second that follow, no extra.
  void SetWaveFormat(int channels, int bitsPerSample, int samplesPerSecond);
  // Starts the thread and waits until its queue takes messages: 1, or 0 when it did not start.
  int Start();

  BOOL InitInstance() override;
  int Run() override;
  int ExitInstance() override;

  CEvent m_eventEnded;   // signalled when the end message has been handled
  WAVEFORMATEX m_wfx;    // 1 x 16 bit x 8000 Hz
  int m_nDeviceID = -1;  // -1: the default device
  std::atomic<int> m_bExited{1};

 protected:
  // One message of the queue (thread messages and wave callbacks).
  virtual void OnMessage(const MSG& msg) = 0;
  // The thread is leaving its loop: devices are closed and what the queue still holds is freed.
  virtual void OnLeaving() = 0;

 private:
  HANDLE m_hStarted;
};

class CAMLET_API CAudioRec : public CAudioThread {
 public:
  static constexpr int kHeaderCount = 8;

  CAudioRec() : CAudioRec(nullptr, 320) {}
  CAudioRec(CDXManager* owner, int blockSize);
  // CleanMem.
  ~CAudioRec() override;

  // Makes the eight wave headers and sets the headers-made flag.
  void PreCreateHeader();
  // A zeroed header with a zeroed data buffer of the block size; NULL for a block size of 0.
  WAVEHDR* CreateWaveHeader();
  void SetInit() {}
  // Frees the eight headers and their buffers once. Called while recording on another thread, it
  // first waits until that thread has ended.
  void CleanMem();

  // The handlers, for the thread's loop.
  void OnStartRecording();
  void OnStopRecording();
  void OnSoundData(WAVEHDR* header);
  void OnWIMOpen() {}
  void OnWIMClose() { m_bRecording = 0; }
  void OnEndThread();

  std::atomic<CDXManager*> m_pOwner;
  int m_nBlockSize;
  HWAVEIN m_hWaveIn = nullptr;
  std::atomic<int> m_bRecording{0};
  int m_bHeadersMade = 0;
  std::atomic<int> m_bBusy{0};
  WAVEHDR* m_pHeaders[kHeaderCount] = {};

 protected:
  void OnMessage(const MSG& msg) override;
  void OnLeaving() override;
};

class CAMLET_API CAudioPlay : public CAudioThread {
 public:
  CAudioPlay() = default;

  void OnStartPlaying();
  void OnStopPlaying();
  // Takes over `data` (count bytes from malloc): played, or freed at once when nothing plays.
  // The error of the device, 0 when the block was queued or dropped.
  int OnWriteSoundData(int count, BYTE* data);
  void OnEndPlaySoundData(WAVEHDR* header);
  void OnResetPlaying();
  void OnEndThread();

  std::atomic<int> m_bPlaying{0};
  HWAVEOUT m_hWaveOut = nullptr;

 protected:
  void OnMessage(const MSG& msg) override;
  void OnLeaving() override;
};
