/*
 * Hands audio coding and echo work to a COM component that the object holds until it is destroyed.
 * Without a component, calls do nothing or return 0, and a failed component call also gives 0
 * where there is a result. Init and Close bracket a session through m_bInit, which EchoReset also
 * needs.
 */
#include <camlet/SpeexCodec.h>

#include "CodecComponent.h"

#include <lemcodec/LemCodec.h>

using camlet::Succeeded;

namespace {
lemcodec::ISpeexCodec* CreateSpeexComponent() {
  return camlet::CreateComponent<lemcodec::ISpeexCodec>(u"LemCodec.SpeexCodec", lemcodec::IID_ISpeexCodec);
}
}  // namespace

CSpeexCodec::CSpeexCodec() {
  CoInitialize(nullptr);
  m_pCodec = CreateSpeexComponent();
  m_bCreated = m_pCodec ? 1 : 0;
}

// Order matters: Close still calls the component, and the component must be released before
// CoUninitialize ends this thread's use of COM.
CSpeexCodec::~CSpeexCodec() {
  Close();
  if (m_pCodec) m_pCodec->Release();
  m_pCodec = nullptr;
  CoUninitialize();
}

// A component already held stays in place with its settings; the fresh one is then released and 1
// is still returned.
int CSpeexCodec::CreateCodec() {
  lemcodec::ISpeexCodec* fresh = CreateSpeexComponent();
  if (!fresh) return 0;
  if (m_pCodec) {
    fresh->Release();
  } else {
    m_pCodec = fresh;
    m_bCreated = 1;
  }
  return 1;
}

void CSpeexCodec::SetEchoFilterTime(int frames) {
  if (m_pCodec) Succeeded([&] { return m_pCodec->put_EchoFilterTime(frames); });
}

void CSpeexCodec::SetRate(int samplesPerSecond, int reserved) {
  if (m_pCodec) Succeeded([&] { return m_pCodec->SetRate(samplesPerSecond, reserved); });
}

int CSpeexCodec::Init() {
  if (!m_pCodec) return 0;
  // Starts at 1, so a component that succeeds without writing the flag counts as ready.
  long ready = 1;
  if (!Succeeded([&] { return m_pCodec->InitCodec(&ready); })) ready = 0;
  m_bInit = ready == 1 ? 1 : 0;
  return m_bInit;
}

int CSpeexCodec::GetFrameSize() {
  long samples = 0;
  if (!m_pCodec || !Succeeded([&] { return m_pCodec->get_FrameSize(&samples); })) return 0;
  return (int)samples;
}

int CSpeexCodec::Encode(const BYTE* pcm, int length, BYTE* out, int outCapacity) {
  if (!m_pCodec || !pcm || length <= 0 || !out || outCapacity <= 0) return 0;
  // Takes the capacity in and brings the coded size back. With room for 100 bytes, a reported 120
  // gives 0.
  long coded = outCapacity;
  if (!Succeeded([&] { return m_pCodec->Encode(const_cast<BYTE*>(pcm), length, out, &coded); })) return 0;
  return coded > 0 && coded <= outCapacity ? (int)coded : 0;
}

int CSpeexCodec::Decode(const BYTE* data, int length, BYTE* out, int outCapacity) {
  if (!m_pCodec || !data || length <= 0 || !out || outCapacity <= 0) return 0;
  long decoded = outCapacity;
  if (!Succeeded([&] { return m_pCodec->Decode(const_cast<BYTE*>(data), length, out, &decoded); })) return 0;
  return decoded > 0 && decoded <= outCapacity ? (int)decoded : 0;
}

int CSpeexCodec::EchoCancel(const BYTE* recorded, int length, BYTE* out) {
  if (!m_pCodec || !recorded || length <= 0 || !out) return 0;
  long result = 0;
  if (!Succeeded([&] { return m_pCodec->EchoCancel(const_cast<BYTE*>(recorded), length, out, &result); }))
    return 0;
  return (int)result;
}

void CSpeexCodec::EchoPlayback(const BYTE* played, int length) {
  if (!m_pCodec || !played || length <= 0) return;
  long result = 0;
  Succeeded([&] { return m_pCodec->EchoPlayback(const_cast<BYTE*>(played), length, &result); });
}

void CSpeexCodec::EchoReset() {
  if (m_pCodec && m_bInit) Succeeded([&] { return m_pCodec->EchoReset(); });
}

// Ends the session but keeps the component, so Init can be called again.
void CSpeexCodec::Close() {
  if (!m_pCodec || !m_bInit) return;
  Succeeded([&] { return m_pCodec->CloseCodec(); });
  m_bInit = 0;
}
