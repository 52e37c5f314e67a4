// "LemCodec.SpeexCodec": Speex narrowband on libspeex, echo cancellation on libspeexdsp.
#include "LemCodecObjects.h"

#include <camlet/coders/SpeexCoder.h>

namespace lemcodec {

namespace {

// Puts ISpeexCodec on top of one SpeexCoder. Rate and echo tail are only stored until InitCodec
// passes them on, and CloseCodec keeps them, so InitCodec can reopen with the same values.
// Arguments are checked before Guarded runs the coder call.
class CSpeexCode : public CDispatchTarget, public ISpeexCodec {
 public:
  COM_FORWARD_IUNKNOWN(CDispatchTarget)

  HRESULT put_EchoFilterTime(long frames) override {
    return Guarded([&] { m_echoFilterTime = frames; });
  }
  HRESULT SetRate(long samplesPerSecond, long) override {
    // Any rate is accepted here; one other than 8000 shows up as *ready 0 from InitCodec.
    return Guarded([&] { m_rate = samplesPerSecond; });
  }
  HRESULT InitCodec(long* ready) override {
    if (!ready) return E_POINTER;
    return Guarded([&] {
      // 0 becomes 1 and 1000 becomes 250, which is a filter of 40000 samples.
      const long frames = std::clamp<long>(m_echoFilterTime, 1, 250);  // at most 5 s of echo tail
      *ready = m_coder.Open((int)m_rate, (int)frames) ? 1 : 0;
    });
  }
  HRESULT get_FrameSize(long* samples) override {
    if (!samples) return E_POINTER;
    *samples = m_coder.FrameSize();
    // *samples is written even on E_FAIL, so callers must go by the result; it is 0 until a first
    // InitCodec succeeds.
    return m_coder.IsOpen() ? S_OK : E_FAIL;
  }
  HRESULT Encode(BYTE* pcm, long length, BYTE* out, long* outLength) override {
    if (!pcm || !out || !outLength) return E_POINTER;
    if (length < 0 || length > 0x7FFFFFFF) return E_INVALIDARG;
    return Guarded([&] {
      const long capacity = std::min<long>(*outLength, 0x7FFFFFFF);
      *outLength = 0;
      if (!m_coder.IsOpen()) throw Failure();
      const int n = m_coder.Encode(pcm, (int)length, out, (int)capacity);
      // An output buffer that is too small ends here as E_FAIL with length 0, while a block under
      // 320 bytes is S_OK with length 0.
      if (n < 0) throw Failure();
      *outLength = n;
    });
  }
  HRESULT Decode(BYTE* data, long length, BYTE* out, long* outLength) override {
    if (!data || !out || !outLength) return E_POINTER;
    // An empty packet is refused, whereas Encode accepts an empty block.
    if (length <= 0 || length > 0x7FFFFFFF) return E_INVALIDARG;
    return Guarded([&] {
      // Capacity under 320 bytes cannot hold one frame and gives S_OK with length 0.
      const long capacity = std::min<long>(*outLength, 0x7FFFFFFF);
      *outLength = 0;
      if (!m_coder.IsOpen()) throw Failure();
      *outLength = m_coder.Decode(data, (int)length, out, (int)capacity);
    });
  }
  HRESULT EchoCancel(BYTE* recorded, long length, BYTE* out, long* result) override {
    if (!recorded || !out || !result) return E_POINTER;
    if (length < 0 || length > 0x7FFFFFFF) return E_INVALIDARG;
    return Guarded([&] {
      // Without this check a closed coder would copy the recording through unchanged and report
      // success. On failure *result is not written.
      if (!m_coder.IsOpen()) throw Failure();
      *result = m_coder.EchoCancel(recorded, (int)length, out);
    });
  }
  HRESULT EchoPlayback(BYTE* played, long length, long* result) override {
    if (!played || !result) return E_POINTER;
    if (length < 0 || length > 0x7FFFFFFF) return E_INVALIDARG;
    return Guarded([&] {
      if (!m_coder.IsOpen()) throw Failure();
      // The coder returns nothing, so *result only echoes length: of 500 bytes, 320 reach the
      // canceller and 180 are dropped.
      m_coder.EchoPlayback(played, (int)length);
      *result = length;
    });
  }
  HRESULT EchoReset() override {
    // No open check: on a closed coder this does nothing and returns S_OK.
    return Guarded([&] { m_coder.EchoReset(); });
  }
  HRESULT CloseCodec() override {
    return Guarded([&] { m_coder.Close(); });
  }

  static CDispatchTarget* Create() { return new CSpeexCode; }

 protected:
  void* GetInterface(REFIID iid) override {
    // The caller gets a void*, so the pointer must already be adjusted to the ISpeexCodec base.
    return iid == IID_ISpeexCodec ? static_cast<ISpeexCodec*>(this) : nullptr;
  }

 private:
  // These defaults let InitCodec work without either setter being called.
  long m_echoFilterTime = 10, m_rate = camlet::SpeexCoder::kSampleRate;
  camlet::SpeexCoder m_coder;
};

}  // namespace

COleObjectFactory g_speexFactory(CLSID_SpeexCodec, &CSpeexCode::Create,
                                 {"LemCodec.SpeexCodec", "SpeexCodec Class", "1.0", false, false});

}  // namespace lemcodec
