// CSpeexCodec: the engine's adapter over the Speex component "LemCodec.SpeexCodec" (see
// lemcodec/LemCodec.h), which also cancels echo. The component is created when the adapter is;
// without it every operation returns 0 or does nothing. A failure inside the component stays in the
// adapter as a 0 result.
#pragma once

#include <camlet/CamletApi.h>

#include <base/WinTypes.h>

namespace lemcodec {
struct ISpeexCodec;
}

class CAMLET_API CSpeexCodec {
 public:
  // Initialises COM on this thread and creates the component in-process.
  CSpeexCodec();
  // Closes the coder and releases the component.
  ~CSpeexCodec();
  CSpeexCodec(const CSpeexCodec&) = delete;
  CSpeexCodec& operator=(const CSpeexCodec&) = delete;

  // A fresh attempt to create the component: 1 when it exists (the adapter keeps it when it had
  // none), else 0.
  int CreateCodec();
  // The echo tail of the canceller, in 20 ms frames ("EchoFilterTime").
  void SetEchoFilterTime(int frames);
  // The sample rate (8000); the second argument is passed on as given.
  void SetRate(int samplesPerSecond, int reserved);
  // Initialises the component: 1 when it is ready, 0 without a component or when it refuses.
  int Init();
  // Samples per frame (160), 0 without an initialised component.
  int GetFrameSize();
  // Codes a PCM block into out (outCapacity bytes): the coded length, 0 when nothing is to be sent.
  int Encode(const BYTE* pcm, int length, BYTE* out, int outCapacity);
  // Decodes one packet into out (outCapacity bytes): the PCM bytes, 0 when nothing is to be played.
  int Decode(const BYTE* data, int length, BYTE* out, int outCapacity);
  // The recorded block with the echo taken out, written to out (length bytes): length, or 0.
  int EchoCancel(const BYTE* recorded, int length, BYTE* out);
  // The block just sent to the speaker, for the canceller.
  void EchoPlayback(const BYTE* played, int length);
  // Forgets the echo path (only when initialised).
  void EchoReset();
  // Closes the component's coder when it is initialised.
  void Close();

  int GetIsCreated() const { return m_bCreated; }
  int GetIsInit() const { return m_bInit; }

 private:
  lemcodec::ISpeexCodec* m_pCodec = nullptr;
  int m_bCreated = 0;
  int m_bInit = 0;
};
