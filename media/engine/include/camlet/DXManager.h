// CDXManager: the conferencing engine. A host derives from it, sends every packet SendTo gives it
// to the peer by a transport of its own, hands every packet from the peer to DoReceive and gives
// the engine a window for the local picture and one for the peer's. The engine captures pictures
// through its base CDXCapture, records and plays sound on two threads of its own (AudioThreads.h),
// codes pictures with H.264, the installable "M263" coder or still JPEG frames and sound with
// G.729, Speex or plain PCM, in the packets of camlet/MediaPacket.h.
//
// Calling order: construct; optionally the codec types and the display windows; Init; StartPreview;
// DoReceive for every packet while running; Destroy (the destructor calls it, then SaveSetting).
//
// Threads: Init, StartPreview, Destroy and ShowSetting on the host's UI thread (Destroy pumps its
// messages while the sound threads end); OnVideoSample on the capture thread; OnAudioSample on the
// record thread; DoReceive on any thread. Five locks: audio send, video send, echo (taken inside
// audio send), audio receive, video receive.
//
// Settings: section "DXSetting" of the host's application profile (keys in SaveSetting's order):
// StretchShow 1, VideoCodecType 1, AudioCodecType 2, DoAEC 1, CheckSilence 1, AudioPlayDeviceID -1,
// AudioRecDeviceID -1, VideoDevice "", TimeAECLimit 5000, TimeAECRestart 0, TimeEchoLimit 100,
// TimeEchoLimitMin 20, QPConstant 26, SeparatePacketSize 1200, EchoFilterTime 10, EchoMode 1,
// KeySend 0.
#pragma once

#include <camlet/AudioCodec.h>
#include <camlet/CamletApi.h>
#include <camlet/DXCapture.h>
#include <camlet/H264Codec.h>
#include <camlet/JpegCodec.h>
#include <camlet/MediaPacket.h>
#include <camlet/SpeexCodec.h>
#include <camlet/VideoCodec.h>

#include <base/Array.h>
#include <base/CString.h>
#include <base/Sync.h>

#include <atomic>

class CAudioPlay;
class CAudioRec;

class CAMLET_API CDXManager : public CDXCapture {
 public:
  // Lists the capture devices (base), then SetDefaultSetting.
  CDXManager();
  // Destroy, then SaveSetting.
  ~CDXManager() override;

  // Builds the buffers, the coders and the two sound threads: 1 when the engine runs (at once when
  // it already did), 0 with the engine stopped (a coder that failed leaves its text in
  // m_strLastError: "H264Codec InitCodec Error", "SpeexCodec InitCodec Error(%d)",
  // "VCodec InitCodec Error").
  int Init();
  // Ends the sound threads (pumping this thread's messages meanwhile), the capture and the coders
  // and frees the buffers; nothing when stopped.
  void Destroy();
  // Starts recording, playing and, when pictures are sent, the camera: the capture's result, or 1.
  int StartPreview();

  // One captured picture: drawn locally, then coded and sent (not in the first 2500 ms). 0, or
  // SendTo's result for a whole frame.
  int OnVideoSample(BITMAPINFOHEADER* header, double sampleTime, BYTE* bits, long length) override;
  // One recorded block: coded and sent unless the push-to-talk key is up or it is silence. 0.
  int OnAudioSample(WAVEFORMATEX* format, double sampleTime, BYTE* samples, long length) override;
  // Transmits one packet (valid only during the call). Here: nothing; returns length.
  virtual int SendTo(const char* packet, int length);
  // Draws a captured picture in the local window.
  virtual void ShowVideoLocal(BITMAPINFOHEADER* header, double sampleTime, BYTE* bits, long length);

  // One packet from the peer, `length` bytes long. Returns the decoded byte count (sound or
  // picture), 0 for control packets and for what is not played or drawn, and -1 for a packet it
  // refuses: shorter than 12 bytes, a negative payload length or one beyond `length`, or sound
  // that would not fit the decode buffer. An H.264 piece 2 or 3 with no piece 1 before it is
  // dropped (0).
  int DoReceive(const char* packet, int length);
  // Drops the sound queued for playing: 1 when posted, 0 without a play thread.
  int DoResetPlay();

  void SetSendVideo(int send) { m_bUseVideo = send; }
  void SetSendAudio(int send) { m_bSendAudio = send; }
  // A 12-byte control packet to the peer (code 0 or 1 with the value).
  void SetRemoteSendVideo(int send);
  void SetRemoteSendAudio(int send);
  // 1 and stored, or 0 and nothing changed while the engine runs.
  int SetVideoCodecType(VideoCodecType type);
  int SetAudioCodecType(AudioCodecType type);
  void SetLocalDisplay(HWND wnd) { m_hLocalDisplay = wnd; }
  void SetRemoteDisplay(HWND wnd) { m_hRemoteDisplay = wnd; }
  HWND GetLocalDisplay() const { return m_hLocalDisplay; }
  HWND GetRemoteDisplay() const { return m_hRemoteDisplay; }
  void SetIsStretchShow(int stretch) { m_bStretchShow = stretch; }

  // Draws a bottom-up 24-bit picture centred in the window's client area (fitted to it keeping its
  // aspect when stretch is set): 1, or 0 when a pointer is missing or a height is 0. Called on
  // another thread than the window's, it hands the newest picture to the window's thread, which
  // draws it there (and again when the window repaints).
  static int DisplayCapturedBits(HWND wnd, BYTE* bits, BITMAPINFOHEADER* header, int stretch);

  // The settings dialog, modal (templates 6001, or 6002 when compact is 1).
  void ShowSetting(int compact);
  void SetDefaultSetting();
  // The settings from "DXSetting", starting from the defaults.
  void LoadSetting();
  void SaveSetting();

  // The names of the record and play devices in device-id order, "不可用设备" for one whose
  // capabilities cannot be read: their count.
  int GetRecordDeviceArray(CStringArray& names);
  int GetPlayDeviceArray(CStringArray& names);

  // count when the block of `count` samples is voice, 0 when it is silence. The state (talking at
  // first) belongs to this engine.
  DWORD DetectSilence(short* samples, DWORD count);

  int IsRunning() const { return m_bRunning; }
  int GetSendAudio() const { return m_bSendAudio; }
  int GetEchoFlag() const { return m_bDoAEC; }
  DWORD GetStartTick() const { return m_dwStartTick; }
  CAudioRec* GetRecordThread() const { return m_pAudioRec; }
  CAudioPlay* GetPlayThread() const { return m_pAudioPlay; }

  // Silence detector.
  short m_nAmplitudeThreshold = 20;
  float m_fVoicedFraction = 0.8f;
  int m_nHangOver = 3;

  BYTE* m_pAudioPacket = nullptr;
  BYTE* m_pVideoPacket = nullptr;
  BYTE* m_pAudioHeader = nullptr;
  BYTE* m_pVideoHeader = nullptr;
  CCriticalSection m_csAudioSend;
  CCriticalSection m_csVideoSend;
  CCriticalSection m_csEcho;
  int m_bDoAEC = 1;
  int m_bCheckSilence = 1;
  DWORD m_dwStartTick = 0;
  BYTE* m_pAudioDecode = nullptr;
  BYTE* m_pVideoDecode = nullptr;
  BYTE* m_pEchoOut = nullptr;
  int m_nLastDecodedAudio = 0;
  DWORD m_dwEchoPeriodStart = 0;
  int m_nTimeAECLimit = 5000;
  int m_nTimeAECRestart = 0;
  int m_nTimeEchoLimit = 100;
  int m_nTimeEchoLimitMin = 20;
  CCriticalSection m_csAudioReceive;
  CCriticalSection m_csVideoReceive;
  CH264Codec m_h264Codec;
  CVideoCodec m_videoCodec;
  CSpeexCodec m_speexCodec;
  CAudioCodec m_audioCodec;
  CJpegCodec m_jpegCodec;
  VideoCodecType m_nVideoCodecType = VIDEO_H264;
  AudioCodecType m_nAudioCodecType = AUDIO_PCM;
  int m_nQPConstant = 26;
  CAudioPlay* m_pAudioPlay = nullptr;
  int m_nPlayDeviceID = -1;
  CAudioRec* m_pAudioRec = nullptr;
  int m_nRecDeviceID = -1;
  std::atomic<int> m_bSendAudio{1};
  HWND m_hLocalDisplay = nullptr;
  HWND m_hRemoteDisplay = nullptr;
  int m_bStretchShow = 1;
  std::atomic<int> m_bRunning{0};
  BYTE* m_pVideoAssembly = nullptr;
  int m_nAssembled = 0;
  int m_nSeparatePacketSize = 1200;
  int m_nRecordBlockSize = 320;
  int m_nEchoFilterTime = 10;
  int m_nEchoMode = 1;
  int m_nKeySend = 0;
  CString m_strLastError;

 protected:
  // The echo cancellation period rule: 1 while cancelling, 0 in the pause after a period.
  int IsDoAec();
  // Sends the coded H.264 frame of n bytes that lies behind the video packet's header: whole when
  // it fits "SeparatePacketSize", else in pieces of that size flagged 1, 2, ..., 3 (video-send
  // lock held). SendTo's result for a whole frame, else 0.
  int SendVideoFrame(int n);

 private:
  // Sends a control packet of code and value.
  void SendControl(int code, int value);
  // Posts a copy of a PCM block to the play thread; false when it could not be handed over.
  bool PostPlay(const BYTE* pcm, int count);
  int ReceiveAudio(const camlet::PacketHeader& header, const BYTE* payload);
  int ReceiveVideo(const camlet::PacketHeader& header, const BYTE* payload);
  void FreeBuffers();

  int m_nVideoBufferSize = 0;  // picture size + 100
  int m_nAudioBufferSize = 0;  // one second of sound + 100
  bool m_bAssembling = false;  // a first H.264 piece has come and its frame is not complete
  // The silence detector's state.
  bool m_bTalking = true;
  int m_nSilenceRun = 0;
};
