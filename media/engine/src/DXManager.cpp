/*
 * Runs both directions of an audio and video call on top of CDXCapture. Captured samples are
 * encoded behind a packet header and passed to SendTo; DoReceive checks incoming packets and
 * decodes them for the play thread or the remote display. Init must succeed before StartPreview,
 * and Destroy ends the threads before the buffers go. Sending and receiving have separate locks
 * for sound and video, and a further echo lock covers the state both sound directions share. The
 * settings are loaded by Init and saved by the destructor.
 */
#include <camlet/AudioThreads.h>
#include <camlet/DXManager.h>

#include <base/AppProfile.h>
#include <base/Clock.h>
#include <ui/WindowApi.h>
#include <wave/WaveAudio.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

using camlet::kPacketHeaderSize;
using camlet::PutInt32;

namespace {

const char kSection[] = "DXSetting";
// Nothing is sent in the first 2500 ms of a preview; G.729 and PCM sound that arrives in the
// first 2000 ms is not played.
constexpr DWORD kVideoGateMs = 2500;
constexpr DWORD kPlayGateMs = 2000;
// How long Destroy waits for a sound thread before it leaves it (and its object) behind.
constexpr int kThreadEndWaitMs = 10000;

// Whether more than `ms` have passed since the start tick; a start tick of 0 (no preview yet)
// lets everything through.
bool GatePassed(DWORD startTick, DWORD ms) { return startTick == 0 || GetTickCount() - startTick > ms; }

// The memory is zeroed. Init tests each result for null, and FreeBuffers releases it with
// std::free.
BYTE* Allocate(int size) { return (BYTE*)std::calloc(1, (size_t)size); }

// Pumps this thread's messages until the thread has left its loop and ended: true when it did
// within the wait. A WM_QUIT met is posted again for the caller's own loop.
bool PumpUntilEnded(CAudioThread* thread) {
  // The quit message is remembered and posted again only after the wait, because taking it from
  // the queue would otherwise hide it from the caller's loop.
  bool quit = false;
  int quitCode = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kThreadEndWaitMs);
  bool ended = false;
  // Both signs are needed: the flag says that the message loop was left, the signalled handle that
  // the thread itself is over, so the object can be deleted.
  while (!(ended = thread->m_bExited && WaitForSingleObject(thread->m_hThread, 0) == WAIT_OBJECT_0)) {
    MSG msg;
    while (!quit && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        quit = true;
        quitCode = (int)msg.wParam;
        break;
      }
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
    if (std::chrono::steady_clock::now() > until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (quit) PostQuitMessage(quitCode);
  return ended;
}

// The pointer is taken by reference and becomes null whether the thread ended in time or not, so
// the member never leads to an object that was deleted or left behind.
template <typename Thread>
void EndThread(Thread*& thread, UINT endMessage) {
  if (!thread) return;
  PostThreadMessage(thread->m_nThreadID, endMessage, 0, 0);
  // The engine deletes the object only once its thread has ended (it does not delete itself).
  if (PumpUntilEnded(thread)) delete thread;
  thread = nullptr;
}

}  // namespace

CDXManager::CDXManager() { SetDefaultSetting(); }

CDXManager::~CDXManager() {
  Destroy();
  SaveSetting();
}

// ---- life ----

int CDXManager::Init() {
  if (m_bRunning) return 1;
  Destroy();
  m_strLastError.Empty();

  BITMAPINFOHEADER& bih = m_bihCapture;
  bih.biSize = 40;
  bih.biBitCount = 24;
  bih.biPlanes = 1;
  // Rows are rounded up to 4 bytes. A width of 176 gives 528 bytes a row and 76032 for 144 rows; a
  // width of 178 needs 534 bytes and takes 536. A width or height that is not positive gives 0,
  // which Init refuses below.
  bih.biSizeImage =
      (bih.biWidth > 0 && bih.biHeight > 0) ? (DWORD)(((24 * bih.biWidth + 31) / 32) * 4 * bih.biHeight) : 0;
  LoadSetting();
  // Every run starts without echo cancellation until the peer or the dialog turns it on.
  m_bDoAEC = 0;

  if (bih.biSizeImage == 0) return 0;
  m_nVideoBufferSize = (int)bih.biSizeImage + 100;
  m_pVideoPacket = Allocate(m_nVideoBufferSize);
  m_pVideoDecode = Allocate(m_nVideoBufferSize);
  m_pVideoAssembly = Allocate(m_nVideoBufferSize);
  // The header pointer is a second name for the start of the packet buffer and is not freed on its
  // own.
  m_pVideoHeader = m_pVideoPacket;
  m_nAssembled = 0;
  m_bAssembling = false;
  if (!m_pVideoPacket || !m_pVideoDecode || !m_pVideoAssembly) {
    FreeBuffers();
    return 0;
  }
  // Kind and codec are written once here. The send methods then change only the length at offset 4
  // and, for H.264, the piece mark at offset 8.
  camlet::WritePacketHeader(m_pVideoPacket, MEDIA_VIDEO, m_nVideoCodecType, 0, 0);

  const WAVEFORMATEX& wfx = m_wfxCapture;
  // Bits in one second of sound: 16 x 1 x 8000 = 128000, which makes buffers of 16000 + 100 bytes.
  // With 7 bits or fewer there is not even one byte a second, and Init fails.
  const long soundBits = (long)wfx.wBitsPerSample * wfx.nChannels * (long)wfx.nSamplesPerSec;
  if (soundBits <= 7) {
    FreeBuffers();
    return 0;
  }
  m_nAudioBufferSize = (int)(soundBits / 8) + 100;
  m_pAudioPacket = Allocate(m_nAudioBufferSize);
  m_pAudioDecode = Allocate(m_nAudioBufferSize);
  m_pEchoOut = Allocate(m_nAudioBufferSize);
  m_pAudioHeader = m_pAudioPacket;
  if (!m_pAudioPacket || !m_pAudioDecode || !m_pEchoOut) {
    FreeBuffers();
    return 0;
  }
  camlet::WritePacketHeader(m_pAudioPacket, MEDIA_AUDIO, m_nAudioCodecType, 0, 0);
  m_nLastDecodedAudio = 0;

  // Every failure from here on goes through FreeBuffers, which also ends a play thread that was
  // already started when the recorder then fails.
  auto fail = [this](const char* text) {
    if (text) m_strLastError = text;
    FreeBuffers();
    return 0;
  };
  m_h264Codec.SetSize(bih.biWidth, bih.biHeight, m_nQPConstant);
  // All codecs are prepared, because ReceiveVideo picks the decoder by the code in the packet, not
  // by the local setting. A failure ends Init only for the codec chosen for sending, and only when
  // video is used.
  if (!m_h264Codec.Init() && m_nVideoCodecType == VIDEO_H264 && m_bUseVideo)
    return fail("H264Codec InitCodec Error");

  m_speexCodec.SetEchoFilterTime(m_nEchoFilterTime);
  m_speexCodec.SetRate((int)wfx.nSamplesPerSec, 0);
  if (m_speexCodec.Init()) {
    // Two bytes for each 16-bit sample, so a frame of 160 samples gives blocks of 320 bytes. This
    // has to be settled before the recorder is created with the block size below.
    if (m_nAudioCodecType == AUDIO_SPEEX) m_nRecordBlockSize = m_speexCodec.GetFrameSize() * 2;
  } else if (m_nAudioCodecType == AUDIO_SPEEX) {
    CString text;
    // The text is built before fail closes the codec, and stored afterwards.
    text.Format("SpeexCodec InitCodec Error(%d)", m_speexCodec.CreateCodec());
    fail(nullptr);
    m_strLastError = text;
    return 0;
  }

  m_videoCodec.SetCodecType(1);
  m_videoCodec.SetSize(bih.biWidth, bih.biHeight);
  if (!m_videoCodec.Init() && m_nVideoCodecType == VIDEO_VFW && m_bUseVideo)
    return fail("VCodec InitCodec Error");

  m_jpegCodec.SetSize(bih.biWidth, bih.biHeight, bih.biBitCount);
  if (!m_jpegCodec.Init() && m_nVideoCodecType == VIDEO_JPEG && m_bUseVideo) return fail(nullptr);

  if (!m_pAudioPlay) {
    auto* play = new CAudioPlay;
    // The object must outlive its thread, since EndThread still reads its flag and handle and then
    // deletes it.
    play->m_bAutoDelete = FALSE;
    play->SetWaveFormat(wfx.nChannels, wfx.wBitsPerSample, (int)wfx.nSamplesPerSec);
    if (!play->Start()) {
      delete play;
      return fail(nullptr);
    }
    m_pAudioPlay = play;
    // wfx refers to m_wfxCapture, so from here on it shows the format as the play object holds it,
    // and the recorder below is set up with that same format.
    m_wfxCapture = play->m_wfx;
  }
  // Sound comes from the CAudioRec thread, so the capture graph is told not to open a sound device
  // of its own.
  m_bUseAudio = 0;
  if (!m_pAudioRec) {
    auto* rec = new CAudioRec(this, m_nRecordBlockSize);
    rec->m_bAutoDelete = FALSE;
    rec->SetWaveFormat(wfx.nChannels, wfx.wBitsPerSample, (int)wfx.nSamplesPerSec);
    if (!rec->Start()) {
      delete rec;
      return fail(nullptr);
    }
    m_pAudioRec = rec;
    m_wfxCapture = rec->m_wfx;
  }
  m_bSendAudio = 1;
  // Set last: until then the sample and receive methods return at once and do not touch half-made
  // buffers.
  m_bRunning = 1;
  return 1;
}

void CDXManager::Destroy() {
  if (!m_bRunning) return;
  // Cleared first so that samples and packets arriving from now on are refused. Calls already past
  // that test are held off by the locks in FreeBuffers.
  m_bRunning = 0;
  m_dwStartTick = 0;
  if (m_pAudioRec) PostThreadMessage(m_pAudioRec->m_nThreadID, WM_REC_STOP, 0, 0);
  if (m_pAudioPlay) PostThreadMessage(m_pAudioPlay->m_nThreadID, WM_PLAY_STOP, 0, 0);
  m_nLastDecodedAudio = 0;
  m_bSendAudio = 0;
  FreeBuffers();
}

// Ends the threads and frees what Init made; also what a failed Init had made so far.
void CDXManager::FreeBuffers() {
  if (m_pAudioRec) m_pAudioRec->m_pOwner = nullptr;
  EndThread(m_pAudioRec, WM_REC_END);
  EndThread(m_pAudioPlay, WM_PLAY_END);
  Sleep(100);
  // The capture threads must end before the video locks are taken. A thread waiting in
  // OnVideoSample for m_csVideoSend could not finish while this method held that lock and waited
  // for the thread.
  ClearGraphs();

  // The receive locks too: a packet may be in DoReceive on another thread.
  m_csAudioSend.Lock();
  m_csAudioReceive.Lock();
  m_speexCodec.Close();
  std::free(m_pAudioPacket);
  m_pAudioPacket = m_pAudioHeader = nullptr;
  // The echo lock is always the innermost one: OnAudioSample takes it inside the send lock and
  // ReceiveAudio inside the receive lock. Another order here could deadlock with them.
  m_csEcho.Lock();
  std::free(m_pEchoOut);
  m_pEchoOut = nullptr;
  m_csEcho.Unlock();
  std::free(m_pAudioDecode);
  m_pAudioDecode = nullptr;
  m_nAudioBufferSize = 0;
  m_csAudioReceive.Unlock();
  m_csAudioSend.Unlock();

  m_csVideoSend.Lock();
  m_csVideoReceive.Lock();
  m_videoCodec.Destroy();
  m_h264Codec.Close();
  m_jpegCodec.Close();
  std::free(m_pVideoPacket);
  std::free(m_pVideoDecode);
  std::free(m_pVideoAssembly);
  // Null pointers tell a caller that was waiting for one of these locks that the engine is gone;
  // each method tests its buffer again after locking.
  m_pVideoPacket = m_pVideoHeader = m_pVideoDecode = m_pVideoAssembly = nullptr;
  m_nVideoBufferSize = 0;
  m_nAssembled = 0;
  m_bAssembling = false;
  m_csVideoReceive.Unlock();
  m_csVideoSend.Unlock();
}

int CDXManager::StartPreview() {
  if (m_pAudioRec) {
    m_pAudioRec->m_nDeviceID = m_nRecDeviceID;
    PostThreadMessage(m_pAudioRec->m_nThreadID, WM_REC_START, 0, 0);
  }
  if (m_pAudioPlay) {
    m_pAudioPlay->m_nDeviceID = m_nPlayDeviceID;
    PostThreadMessage(m_pAudioPlay->m_nThreadID, WM_PLAY_START, 0, 0);
  }
  // The start tick opens the waiting periods for sending and playing, so a repeated call while the
  // graph runs does not start them anew.
  if (!IsGraphRunning()) {
    m_dwStartTick = GetTickCount();
    m_dwEchoPeriodStart = 0;
  }
  if (m_bUseVideo) return CDXCapture::StartPreview();
  return 1;
}

// ---- sending ----

int CDXManager::SendTo(const char*, int length) { return length; }

void CDXManager::ShowVideoLocal(BITMAPINFOHEADER* header, double, BYTE* bits, long) {
  DisplayCapturedBits(m_hLocalDisplay, bits, header, m_bStretchShow);
}

int CDXManager::OnVideoSample(BITMAPINFOHEADER* header, double sampleTime, BYTE* bits, long length) {
  if (!m_bRunning) return 0;
  // Drawn before the gate is tested, so the local picture is visible during the first 2500 ms,
  // when nothing is sent yet.
  ShowVideoLocal(header, sampleTime, bits, length);
  if (!m_bUseVideo || !GatePassed(m_dwStartTick, kVideoGateMs)) return 0;
  CSingleLock lock(&m_csVideoSend, TRUE);
  if (!m_pVideoPacket || !bits || length <= 0) return 0;
  BYTE* payload = m_pVideoPacket + kPacketHeaderSize;
  const int capacity = m_nVideoBufferSize - kPacketHeaderSize;
  switch (m_nVideoCodecType) {
    case VIDEO_H264: {
      const int n = m_h264Codec.Encode(bits, (int)length, payload, capacity);
      if (n <= 0) return 0;
      return SendVideoFrame(n);
    }
    case VIDEO_VFW: {
      int n = 0;
      if (!m_videoCodec.EncodeVideoData(bits, (int)length, payload, &n, nullptr)) return 0;
      PutInt32(m_pVideoPacket + 4, n);
      return SendTo((const char*)m_pVideoPacket, n + kPacketHeaderSize);
    }
    case VIDEO_JPEG: {
      const int n = m_jpegCodec.Encode(bits, (int)length, payload, capacity);
      if (n <= 0) return 0;
      PutInt32(m_pVideoPacket + 4, n);
      return SendTo((const char*)m_pVideoPacket, n + kPacketHeaderSize);
    }
  }
  return 0;
}

int CDXManager::SendVideoFrame(int n) {
  BYTE* packet = m_pVideoPacket;
  // Expects n encoded bytes already behind the header in m_pVideoPacket, and the caller to hold
  // m_csVideoSend.
  if (!packet || n <= 0 || n > m_nVideoBufferSize - kPacketHeaderSize) return 0;
  BYTE* payload = packet + kPacketHeaderSize;
  // A piece size below 1 would never end the frame: such a frame goes whole.
  const int piece = m_nSeparatePacketSize;
  if (piece < 1 || n <= piece) {
    packet[8] = camlet::kWholeFrame;
    PutInt32(packet + 4, n);
    return SendTo((const char*)packet, n + kPacketHeaderSize);
  }
  packet[8] = camlet::kFirstPiece;
  PutInt32(packet + 4, piece);
  SendTo((const char*)packet, piece + kPacketHeaderSize);
  // With n = 3000 and a piece size of 1200, the pieces are 1200, 1200 and 600 bytes, marked first,
  // middle and last. With n = 2400 the second piece is already the last, so no empty one follows.
  for (int offset = piece; offset < n; offset += piece) {
    const int size = std::min(piece, n - offset);
    // Each piece is moved down to sit right behind the header, over the piece just sent. SendTo
    // must therefore be done with the bytes when it returns.
    std::memmove(payload, payload + offset, (size_t)size);
    packet[8] = offset + size >= n ? camlet::kLastPiece : camlet::kMiddlePiece;
    PutInt32(packet + 4, size);
    SendTo((const char*)packet, size + kPacketHeaderSize);
  }
  packet[8] = camlet::kWholeFrame;
  return 0;
}

int CDXManager::OnAudioSample(WAVEFORMATEX*, double, BYTE* samples, long length) {
  if (!m_bRunning || !m_bSendAudio) return 0;
  // Settings 1 to 6 select the virtual keys 160 to 165, and sound is sent only while that key is
  // down. Other values, such as the default 0, send without a key.
  if (m_nKeySend >= 1 && m_nKeySend <= 6) {
    // The key as the keyboard holds it, whichever window has the focus.
    if (!(GetAsyncKeyState(159 + m_nKeySend) & 0x8000)) return 0;
  }
  CSingleLock lock(&m_csAudioSend, TRUE);
  if (!m_pAudioPacket || !samples || length <= 0 || length > m_nAudioBufferSize - kPacketHeaderSize) return 0;
  BYTE* payload = m_pAudioPacket + kPacketHeaderSize;
  const int capacity = m_nAudioBufferSize - kPacketHeaderSize;
  switch (m_nAudioCodecType) {
    case AUDIO_SPEEX: {
      // DetectSilence counts 16-bit samples, hence half the byte length. A silent block is not
      // sent and also clears the echo state, so cancelling starts afresh with the next speech.
      if (m_bCheckSilence && DetectSilence((short*)samples, (DWORD)length / 2) == 0) {
        CSingleLock echo(&m_csEcho, TRUE);
        m_nLastDecodedAudio = 0;
        m_speexCodec.EchoReset();
        return 0;
      }
      const BYTE* in = samples;
      if (m_bDoAEC) {
        CSingleLock echo(&m_csEcho, TRUE);
        // Without recently decoded sound there is no echo to remove, so the canceller is only
        // reset. If cancelling fails, the samples are encoded as they were recorded.
        if (m_nLastDecodedAudio < 1)
          m_speexCodec.EchoReset();
        else if (m_speexCodec.EchoCancel(samples, (int)length, m_pEchoOut))
          in = m_pEchoOut;
      }
      // The input may be m_pEchoOut although the echo lock is released by now. It stays valid
      // because FreeBuffers frees it only while holding m_csAudioSend, which is held here.
      const int n = m_speexCodec.Encode(in, (int)length, payload, capacity);
      if (n < 1) return 0;
      PutInt32(m_pAudioPacket + 4, n);
      SendTo((const char*)m_pAudioPacket, n + kPacketHeaderSize);
      break;
    }
    case AUDIO_G729: {
      int n = 0;
      if (!m_audioCodec.Compress(samples, (int)length, payload, &n)) return 0;
      PutInt32(m_pAudioPacket + 4, n);
      SendTo((const char*)m_pAudioPacket, n + kPacketHeaderSize);
      break;
    }
    case AUDIO_PCM:
      std::memcpy(payload, samples, (size_t)length);
      PutInt32(m_pAudioPacket + 4, (int)length);
      SendTo((const char*)m_pAudioPacket, (int)length + kPacketHeaderSize);
      break;
  }
  return 0;
}

void CDXManager::SendControl(int code, int value) {
  // A control packet is a header alone, with the value in the length field. It is built on the
  // stack, so it needs neither the shared packet buffers nor their locks.
  BYTE packet[kPacketHeaderSize];
  camlet::WritePacketHeader(packet, MEDIA_CONTROL, code, value, 0);
  SendTo((const char*)packet, kPacketHeaderSize);
}

void CDXManager::SetRemoteSendVideo(int send) { SendControl(camlet::kControlSendVideo, send); }
void CDXManager::SetRemoteSendAudio(int send) { SendControl(camlet::kControlSendAudio, send); }

int CDXManager::SetVideoCodecType(VideoCodecType type) {
  if (m_bRunning) return 0;
  m_nVideoCodecType = type;
  return 1;
}

int CDXManager::SetAudioCodecType(AudioCodecType type) {
  if (m_bRunning) return 0;
  m_nAudioCodecType = type;
  return 1;
}

// ---- receiving ----

int CDXManager::DoReceive(const char* packet, int length) {
  if (!m_bRunning) return 0;
  camlet::PacketHeader header;
  if (!camlet::ReadPacketHeader((const BYTE*)packet, length, &header)) return -1;
  const BYTE* payload = (const BYTE*)packet + kPacketHeaderSize;
  switch (header.kind) {
    case MEDIA_AUDIO:
    case MEDIA_VIDEO:
      // The stated length must fit the bytes that really arrived: a packet with 100 bytes of
      // payload that claims 101 gives -1. Control packets skip this test because their length
      // field holds a value.
      if (header.length < 0 || header.length > length - kPacketHeaderSize) return -1;
      return header.kind == MEDIA_AUDIO ? ReceiveAudio(header, payload) : ReceiveVideo(header, payload);
    case MEDIA_CONTROL:
      if (header.code == camlet::kControlSendVideo)
        SetSendVideo(header.length);
      else if (header.code == camlet::kControlSendAudio)
        SetSendAudio(header.length);
      else if (header.code == camlet::kControlEcho)
        m_bDoAEC = header.length;
      return 0;
    default:
      return 0;
  }
}

bool CDXManager::PostPlay(const BYTE* pcm, int count) {
  if (!m_pAudioPlay || count < 1) return false;
  // The play thread gets a copy of its own: the decode buffer and the host's packet are reused.
  BYTE* copy = (BYTE*)std::malloc((size_t)count);
  if (!copy) return false;
  std::memcpy(copy, pcm, (size_t)count);
  // Once posted, the copy belongs to the play thread; if posting fails it is still ours and is
  // freed here.
  if (PostThreadMessage(m_pAudioPlay->m_nThreadID, WM_PLAY_DATA, (WPARAM)count, (LPARAM)copy)) return true;
  std::free(copy);
  return false;
}

int CDXManager::ReceiveAudio(const camlet::PacketHeader& header, const BYTE* payload) {
  CSingleLock lock(&m_csAudioReceive, TRUE);
  if (!m_pAudioDecode) return 0;
  const int n = header.length;
  switch (header.code) {
    case AUDIO_SPEEX: {
      const int decoded = m_speexCodec.Decode(payload, n, m_pAudioDecode, m_nAudioBufferSize);
      if (decoded < 1) {
        // Tells OnAudioSample that there is no played sound to cancel, so it resets the canceller
        // instead.
        m_nLastDecodedAudio = 0;
        return decoded;
      }
      if (decoded > m_nAudioBufferSize) return -1;
      PostPlay(m_pAudioDecode, decoded);
      // The canceller needs the same samples that were queued for playing as its reference.
      // OnAudioSample uses it from the sending side, hence the lock.
      CSingleLock echo(&m_csEcho, TRUE);
      m_speexCodec.EchoPlayback(m_pAudioDecode, decoded);
      m_nLastDecodedAudio = decoded;
      return decoded;
    }
    case AUDIO_PCM:
      // PCM is played straight from the packet without the decode buffer. The length is returned
      // even while the gate keeps the sound from being played.
      if (n > m_nAudioBufferSize) return -1;
      if (GatePassed(m_dwStartTick, kPlayGateMs)) PostPlay(payload, n);
      return n;
    case AUDIO_G729: {
      // UnCompress is given no buffer size, so the decoded size is worked out from the number of
      // whole frames and checked beforehand.
      if ((long)(n / CAudioCodec::kFrameBytes) * CAudioCodec::kBlockBytes > m_nAudioBufferSize) return -1;
      int decoded = 0;
      if (!m_audioCodec.UnCompress(payload, n, m_pAudioDecode, &decoded)) return 0;
      if (GatePassed(m_dwStartTick, kPlayGateMs)) PostPlay(m_pAudioDecode, decoded);
      return decoded;
    }
    default:
      return 0;
  }
}

int CDXManager::ReceiveVideo(const camlet::PacketHeader& header, const BYTE* payload) {
  CSingleLock lock(&m_csVideoReceive, TRUE);
  if (!m_pVideoDecode) return 0;
  const int n = header.length;
  const int capacity = m_nVideoBufferSize;
  int decoded = 0;
  switch (header.code) {
    case VIDEO_H264:
      // A whole frame also discards any frame that was still being put together.
      if (header.fragment == camlet::kWholeFrame) {
        decoded = m_h264Codec.Decode(payload, n, m_pVideoDecode, capacity);
        m_nAssembled = 0;
        m_bAssembling = false;
        break;
      }
      if (header.fragment == camlet::kFirstPiece) {
        m_nAssembled = 0;
        m_bAssembling = true;
      } else if (header.fragment > camlet::kLastPiece || !m_bAssembling) {
        // A later piece with no first piece before it belongs to no frame we have.
        return 0;
      }
      // A frame that would outgrow one raw picture, 76032 bytes at 176 x 144, is dropped. Its
      // remaining pieces are then ignored until a new first piece arrives.
      if (m_nAssembled + n > (int)m_bihCapture.biSizeImage) {
        m_nAssembled = 0;
        m_bAssembling = false;
        return 0;
      }
      std::memcpy(m_pVideoAssembly + m_nAssembled, payload, (size_t)n);
      // Pieces are joined in the order of arrival, so the sender's order has to be kept on the
      // way.
      m_nAssembled += n;
      if (header.fragment != camlet::kLastPiece) return 0;
      decoded = m_h264Codec.Decode(m_pVideoAssembly, m_nAssembled, m_pVideoDecode, capacity);
      m_nAssembled = 0;
      m_bAssembling = false;
      break;
    case VIDEO_JPEG:
      decoded = m_jpegCodec.Decode(payload, n, m_pVideoDecode);
      break;
    case VIDEO_VFW:
      if (!m_videoCodec.DecodeVideoData(payload, n, m_pVideoDecode, &decoded, 0)) return 0;
      break;
    default:
      return 0;
  }
  if (decoded < 1) return decoded;
  // The picture is drawn with the local capture header, so the peer is expected to send pictures
  // of the same size.
  DisplayCapturedBits(m_hRemoteDisplay, m_pVideoDecode, &m_bihCapture, m_bStretchShow);
  return decoded;
}

int CDXManager::DoResetPlay() {
  if (!m_pAudioPlay) return 0;
  PostThreadMessage(m_pAudioPlay->m_nThreadID, WM_PLAY_RESET, 0, 0);
  return 1;
}

// ---- silence and echo ----

DWORD CDXManager::DetectSilence(short* samples, DWORD count) {
  // Returns count for a block to be sent and 0 for silence. The answer depends on earlier blocks
  // as well, so blocks must be passed in order and once each.
  if (!samples || count == 0) return 0;
  DWORD loud = 0;
  // Widening to int before abs matters for -32768, whose positive value does not fit a short.
  for (DWORD i = 0; i < count; ++i)
    if (std::abs((int)samples[i]) >= m_nAmplitudeThreshold) ++loud;
  // With 40 loud samples out of 160 the share is 0.25, which is voiced for a limit of 0.2 but not
  // for 0.3.
  const bool voiced = (float)loud / (float)count >= m_fVoicedFraction;
  if (m_bTalking) {
    if (voiced) {
      m_nSilenceRun = 0;
      return count;
    }
    // While talking, the run counts quiet blocks. With a hang-over of 3, three quiet blocks in a
    // row are still sent and the fourth ends the talking, so short pauses do not cut speech.
    if (++m_nSilenceRun <= m_nHangOver) return count;
    m_nSilenceRun = 0;
    m_bTalking = false;
    return 0;
  }
  if (!voiced) {
    m_nSilenceRun = 0;
    return 0;
  }
  // While silent, the same counter counts voiced blocks. With a hang-over of 3, the first three
  // are still reported as silence and the fourth starts the talking; a quiet block in between
  // starts the count again.
  if (++m_nSilenceRun <= m_nHangOver) return 0;
  m_nSilenceRun = 0;
  m_bTalking = true;
  return count;
}

int CDXManager::IsDoAec() {
  // A limit or restart time of 0 turns the cycle off and leaves the answer at 1; this is the case
  // with the default restart time of 0.
  if (m_nTimeAECLimit == 0 || m_nTimeAECRestart == 0) return 1;
  const DWORD now = GetTickCount();
  if (m_dwEchoPeriodStart == 0) {
    m_dwEchoPeriodStart = now;
    return 1;
  }
  // The unsigned difference stays right when the tick count wraps around. With a limit of 5000 and
  // a restart of 2000, the answer is 1 below 5000 ms, 0 from 5000 to 7000, and after that a new
  // period begins with 1.
  const DWORD e = now - m_dwEchoPeriodStart;
  if (e > (DWORD)(m_nTimeAECLimit + m_nTimeAECRestart)) {
    m_dwEchoPeriodStart = now;
    return 1;
  }
  return e < (DWORD)m_nTimeAECLimit ? 1 : 0;
}

// ---- settings ----

void CDXManager::SetDefaultSetting() {
  m_bStretchShow = 1;
  // The codecs are written into the packet headers by Init: they stay while the engine runs.
  if (!m_bRunning) {
    m_nVideoCodecType = VIDEO_H264;
    m_nAudioCodecType = AUDIO_PCM;
  }
  m_bDoAEC = 1;
  m_bCheckSilence = 1;
  m_nPlayDeviceID = -1;
  m_nRecDeviceID = -1;
  m_strVideoDevice.Empty();
  m_nTimeAECLimit = 5000;
  m_nTimeAECRestart = 0;
  m_nTimeEchoLimit = 100;
  m_nTimeEchoLimitMin = 20;
  m_nQPConstant = 26;
  m_nSeparatePacketSize = 1200;
  m_nEchoFilterTime = 10;
  m_nEchoMode = 1;
  m_nKeySend = 0;
  m_bSendAudio = 1;
  m_dwEchoPeriodStart = 0;
  // 320 bytes are 160 samples of 16 bits, or 20 ms at 8000 Hz. The value is not kept in the
  // profile; Init replaces it when Speex is the chosen codec.
  m_nRecordBlockSize = 320;
}

void CDXManager::LoadSetting() {
  SetDefaultSetting();
  // The current value is passed as the fallback, so a key missing from the profile keeps the
  // default set just above.
  auto read = [](const char* key, int value) { return (int)base::GetProfileInt(kSection, key, value); };
  m_bStretchShow = read("StretchShow", m_bStretchShow);
  const int video = read("VideoCodecType", m_nVideoCodecType);
  const int audio = read("AudioCodecType", m_nAudioCodecType);
  if (!m_bRunning) {
    m_nVideoCodecType = (VideoCodecType)video;
    m_nAudioCodecType = (AudioCodecType)audio;
  }
  m_bDoAEC = read("DoAEC", m_bDoAEC);
  m_bCheckSilence = read("CheckSilence", m_bCheckSilence);
  m_nPlayDeviceID = read("AudioPlayDeviceID", m_nPlayDeviceID);
  m_nRecDeviceID = read("AudioRecDeviceID", m_nRecDeviceID);
  m_strVideoDevice = base::GetProfileString(kSection, "VideoDevice", m_strVideoDevice);
  m_nTimeAECLimit = read("TimeAECLimit", m_nTimeAECLimit);
  m_nTimeAECRestart = read("TimeAECRestart", m_nTimeAECRestart);
  m_nTimeEchoLimit = read("TimeEchoLimit", m_nTimeEchoLimit);
  m_nTimeEchoLimitMin = read("TimeEchoLimitMin", m_nTimeEchoLimitMin);
  m_nQPConstant = read("QPConstant", m_nQPConstant);
  m_nSeparatePacketSize = read("SeparatePacketSize", m_nSeparatePacketSize);
  m_nEchoFilterTime = read("EchoFilterTime", m_nEchoFilterTime);
  m_nEchoMode = read("EchoMode", m_nEchoMode);
  m_nKeySend = read("KeySend", m_nKeySend);
}

void CDXManager::SaveSetting() {
  // The key names must match those in LoadSetting, or a saved value is not found again at the next
  // Init.
  auto write = [](const char* key, int value) { base::WriteProfileInt(kSection, key, value); };
  write("StretchShow", m_bStretchShow);
  write("VideoCodecType", m_nVideoCodecType);
  write("AudioCodecType", m_nAudioCodecType);
  write("DoAEC", m_bDoAEC);
  write("CheckSilence", m_bCheckSilence);
  write("AudioPlayDeviceID", m_nPlayDeviceID);
  write("AudioRecDeviceID", m_nRecDeviceID);
  base::WriteProfileString(kSection, "VideoDevice", m_strVideoDevice);
  write("TimeAECLimit", m_nTimeAECLimit);
  write("TimeAECRestart", m_nTimeAECRestart);
  write("TimeEchoLimit", m_nTimeEchoLimit);
  write("TimeEchoLimitMin", m_nTimeEchoLimitMin);
  write("QPConstant", m_nQPConstant);
  write("SeparatePacketSize", m_nSeparatePacketSize);
  write("EchoFilterTime", m_nEchoFilterTime);
  write("EchoMode", m_nEchoMode);
  write("KeySend", m_nKeySend);
}

// ---- devices ----

int CDXManager::GetRecordDeviceArray(CStringArray& names) {
  names.RemoveAll();
  const UINT count = waveInGetNumDevs();
  for (UINT i = 0; i < count; ++i) {
    WAVEINCAPS caps;
    // A device that cannot be queried still gets an entry, so that the position in the list stays
    // equal to the wave device number.
    names.Add(waveInGetDevCaps(i, &caps, sizeof caps) == MMSYSERR_NOERROR ? CString(caps.szPname)
                                                                          : CString("不可用设备"));
  }
  return (int)names.GetSize();
}

// Works like GetRecordDeviceArray, for the output devices; here too the list position is the
// device number.
int CDXManager::GetPlayDeviceArray(CStringArray& names) {
  names.RemoveAll();
  const UINT count = waveOutGetNumDevs();
  for (UINT i = 0; i < count; ++i) {
    WAVEOUTCAPS caps;
    names.Add(waveOutGetDevCaps(i, &caps, sizeof caps) == MMSYSERR_NOERROR ? CString(caps.szPname)
                                                                           : CString("不可用设备"));
  }
  return (int)names.GetSize();
}
