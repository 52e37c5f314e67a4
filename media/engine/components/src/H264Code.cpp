// "LemCodec.H264Code": H.264 on libavcodec (libx264 for coding).
#include "LemCodecObjects.h"

#include <camlet/coders/VideoCoder.h>

#include <string>

namespace lemcodec {

namespace {

// Puts IH264Code on top of one VideoEncoder and one VideoDecoder. The setters only store values;
// InitCodec reads them, so a change takes effect at the next InitCodec. Coder work runs inside
// Guarded, where a thrown Failure becomes E_FAIL.
class CH264Code : public CDispatchTarget, public IH264Code {
 public:
  COM_FORWARD_IUNKNOWN(CDispatchTarget)

  HRESULT put_Width(long width) override {
    return Guarded([&] { m_width = width; });
  }
  HRESULT put_Height(long height) override {
    return Guarded([&] { m_height = height; });
  }
  HRESULT put_QPConstant(long qp) override {
    return Guarded([&] { m_qp = qp; });
  }

  HRESULT InitCodec(long* ready) override {
    if (!ready) return E_POINTER;
    // Refused settings or a coder that will not open still return S_OK; only *ready tells the
    // caller.
    return Guarded([&] {
      *ready = 0;
      CloseBoth();
      // Checked as long, before the casts to int below could cut a large value.
      if (m_width <= 0 || m_height <= 0 || m_width > 4096 || m_height > 4096 || m_qp < 0 || m_qp > 51) return;
      camlet::VideoEncoderSettings s;
      s.encoder = "libx264";
      s.width = (int)m_width;
      s.height = (int)m_height;
      s.keyFrameInterval = 30;
      s.options = {{"tune", "zerolatency"}, {"qp", std::to_string(m_qp)}};
      if (m_encoder.Open(s) && m_decoder.Open("h264", 0, (int)m_width, (int)m_height)) {
        *ready = 1;
      } else {
        // Both or neither: an encoder that opened is closed again when the decoder fails.
        CloseBoth();
      }
    });
  }

  HRESULT EncodeFrame(BYTE* picture, BYTE* out, long* outLength) override {
    if (!picture || !out || !outLength) return E_POINTER;
    return Guarded([&] {
      // Read before the same variable is cleared; the 0 then stands if anything below throws.
      const long capacity = *outLength;
      *outLength = 0;
      if (!m_encoder.IsOpen()) throw Failure();
      // Where long has 64 bits, a bare cast would turn 0x100000000 into 0, hence the limit.
      const int n = m_encoder.Encode(picture, out, (int)std::min<long>(capacity, 0x7FFFFFFF), nullptr);
      if (n < 0) throw Failure();
      *outLength = n;
    });
  }

  HRESULT DecodeFrame(BYTE* data, long length, BYTE* out, long* outLength) override {
    if (!data || !out || !outLength) return E_POINTER;
    if (length <= 0 || length > 0x7FFFFFFF) return E_INVALIDARG;
    // Unlike EncodeFrame, a frame that yields no picture is S_OK with *outLength 0.
    return Guarded([&] {
      const long capacity = *outLength;
      *outLength = 0;
      if (!m_decoder.IsOpen()) throw Failure();
      *outLength = m_decoder.Decode(data, (int)length, out, (int)std::min<long>(capacity, 0x7FFFFFFF));
    });
  }

  HRESULT CloseCodec() override {
    return Guarded([&] { CloseBoth(); });
  }

  static CDispatchTarget* Create() { return new CH264Code; }

 protected:
  void* GetInterface(REFIID iid) override {
    // The cast must come before the conversion to void*, as the IH264Code base need not lie at the
    // object's own address.
    return iid == IID_IH264Code ? static_cast<IH264Code*>(this) : nullptr;
  }

 private:
  void CloseBoth() {
    m_encoder.Close();
    m_decoder.Close();
  }

  // With width and height at 0, InitCodec reports not ready until both are set.
  long m_width = 0, m_height = 0, m_qp = 32;
  camlet::VideoEncoder m_encoder;
  camlet::VideoDecoder m_decoder;
};

}  // namespace

COleObjectFactory g_h264Factory(CLSID_H264Code, &CH264Code::Create,
                                {"LemCodec.H264Code", "H264Code Class", "1.0", false, false});

}  // namespace lemcodec
