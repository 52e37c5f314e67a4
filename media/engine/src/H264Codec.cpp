/*
 * Wraps the LemCodec COM component as an H.264 encoder and decoder. The constructor creates the
 * component, SetSize stores the dimensions and QP, Init hands them over and starts the codec, and
 * Encode and Decode return a byte count, or 0 on failure.
 */
#include <camlet/H264Codec.h>

#include "CodecComponent.h"

#include <lemcodec/LemCodec.h>

using camlet::Succeeded;

CH264Codec::CH264Codec() {
  CoInitialize(nullptr);
  m_pCodec = camlet::CreateComponent<lemcodec::IH264Code>(u"LemCodec.H264Code", lemcodec::IID_IH264Code);
  m_bCreated = m_pCodec ? 1 : 0;
}

// The order matters: the codec is closed and the component released while COM is still initialised
// on this thread.
CH264Codec::~CH264Codec() {
  Close();
  if (m_pCodec) m_pCodec->Release();
  m_pCodec = nullptr;
  CoUninitialize();
}

// Only stores the values; a codec already started keeps its old ones until Close and another Init.
void CH264Codec::SetSize(int width, int height, int qp) {
  m_nWidth = width;
  m_nHeight = height;
  m_nQP = qp;
}

int CH264Codec::Init() {
  if (m_bInit) return 1;
  if (!m_pCodec) return 0;
  long ready = 1;
  if (!Succeeded([&] { return m_pCodec->put_Width(m_nWidth); }) ||
      !Succeeded([&] { return m_pCodec->put_Height(m_nHeight); }) ||
      !Succeeded([&] { return m_pCodec->put_QPConstant(m_nQP); }) ||
      !Succeeded([&] { return m_pCodec->InitCodec(&ready); }))
    ready = 0;
  m_bInit = ready == 1 ? 1 : 0;
  return m_bInit;
}

int CH264Codec::Encode(const BYTE* picture, int length, BYTE* out, int outCapacity) {
  if (!m_pCodec || !picture || !out || outCapacity <= 0) return 0;
  // Rows are 24-bit and padded to 4 bytes: a width of 178 needs 536 bytes, not 534.
  if (m_nWidth <= 0 || m_nHeight <= 0 || length < (m_nWidth * 24 + 31) / 32 * 4 * m_nHeight) return 0;
  // Passes the capacity in and receives the coded size.
  long coded = outCapacity;
  if (!Succeeded([&] { return m_pCodec->EncodeFrame(const_cast<BYTE*>(picture), out, &coded); })) return 0;
  return coded > 0 && coded <= outCapacity ? (int)coded : 0;
}

int CH264Codec::Decode(const BYTE* data, int length, BYTE* out, int outCapacity) {
  if (!m_pCodec || !data || length <= 0 || !out || outCapacity <= 0) return 0;
  long decoded = outCapacity;
  if (!Succeeded([&] { return m_pCodec->DecodeFrame(const_cast<BYTE*>(data), length, out, &decoded); }))
    return 0;
  return decoded > 0 && decoded <= outCapacity ? (int)decoded : 0;
}

void CH264Codec::Close() {
  if (!m_pCodec || !m_bInit) return;
  Succeeded([&] { return m_pCodec->CloseCodec(); });
  m_bInit = 0;
}
