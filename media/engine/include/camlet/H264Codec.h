// CH264Codec: the engine's adapter over the H.264 component "LemCodec.H264Code" (see
// lemcodec/LemCodec.h). The component is created when the adapter is; without it every operation
// returns 0 or does nothing. A failure inside the component stays in the adapter as a 0 result.
#pragma once

#include <camlet/CamletApi.h>

#include <base/WinTypes.h>

namespace lemcodec {
struct IH264Code;
}

class CAMLET_API CH264Codec {
 public:
  // Initialises COM on this thread and creates the component in-process.
  CH264Codec();
  // Closes the coder and releases the component.
  ~CH264Codec();
  // One adapter holds one reference to its component.
  CH264Codec(const CH264Codec&) = delete;
  CH264Codec& operator=(const CH264Codec&) = delete;

  // Stores the picture size and the quantiser ("QPConstant") for Init.
  void SetSize(int width, int height, int qp);
  // Gives the component the size and quantiser and initialises it: 1 when it is ready (at once when
  // it already was), 0 without a component or when it refuses.
  int Init();
  // Codes one picture (24-bit, bottom-up, of the set size; length must hold it) into out, which
  // holds outCapacity bytes. Returns the coded length, 0 when nothing was coded.
  int Encode(const BYTE* picture, int length, BYTE* out, int outCapacity);
  // Decodes one frame into out (outCapacity bytes): the picture size, 0 on failure.
  int Decode(const BYTE* data, int length, BYTE* out, int outCapacity);
  // Closes the component's coder when it is initialised.
  void Close();

  int GetIsCreated() const { return m_bCreated; }
  int GetIsInit() const { return m_bInit; }

 private:
  lemcodec::IH264Code* m_pCodec = nullptr;
  int m_bCreated = 0;
  int m_bInit = 0;
  int m_nWidth = 0;
  int m_nHeight = 0;
  int m_nQP = 32;
};
