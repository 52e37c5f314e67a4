/*
 * Compresses and decompresses 24-bit pictures through one video compressor handle that serves both
 * directions. The setters only store values; Init turns them into formats, opens the handle and
 * starts both coders, so changed settings take effect at the next Init. m_hic and m_compVars.hic
 * name the same handle, which Destroy closes once and clears in both places.
 */
#include <camlet/VideoCodec.h>

#include <cstring>

namespace {

// Each type equals its index, which lets Init look up a FOURCC directly by type. The last row is
// an end marker that SetCodecType, accepting 0 to 6, cannot select.
const CVideoCodec::CodecEntry kCodecTable[8] = {{0, "M261"}, {1, "M263"}, {2, "DIVX"}, {3, "MPG4"},
                                                {4, "MP42"}, {5, "MP43"}, {6, "XVID"}, {-1, nullptr}};

}  // namespace

CVideoCodec::CVideoCodec() {
  std::memset(&m_compressedFormat, 0, sizeof(m_compressedFormat));
  std::memset(&m_compVars, 0, sizeof(m_compVars));
  std::memcpy(m_codecTable, kCodecTable, sizeof(m_codecTable));
  FillInputFormat();
}

// Copies settings only; the handle is not shared, so the copy needs its own Init.
CVideoCodec::CVideoCodec(const CVideoCodec& other) : CVideoCodec() { CopySettings(other); }

CVideoCodec& CVideoCodec::operator=(const CVideoCodec& other) {
  if (this != &other) {
    Destroy();
    CopySettings(other);
  }
  return *this;
}

CVideoCodec::~CVideoCodec() { Destroy(); }

void CVideoCodec::CopySettings(const CVideoCodec& other) {
  m_nWidth = other.m_nWidth;
  m_nHeight = other.m_nHeight;
  m_nKeyFrame = other.m_nKeyFrame;
  m_nDataRate = other.m_nDataRate;
  m_nQuality = other.m_nQuality;
  m_nCodecType = other.m_nCodecType;
  std::memcpy(m_codecTable, other.m_codecTable, sizeof(m_codecTable));
  FillInputFormat();
}

void CVideoCodec::FillInputFormat() {
  std::memset(&m_inputFormat, 0, sizeof(m_inputFormat));
  BITMAPINFOHEADER& h = m_inputFormat.bmiHeader;
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = m_nWidth;
  h.biHeight = m_nHeight;
  h.biPlanes = 1;
  h.biBitCount = 24;
  // Rows are padded to 4 bytes: a width of 175 needs 525 bytes and takes 528, so a height of 144
  // gives 76032.
  h.biSizeImage = (DWORD)(m_nHeight * ((m_nWidth * 24 + 31) / 32) * 4);
}

int CVideoCodec::SetCodecType(int type) {
  if (type < 0 || type > 6) return 0;
  m_nCodecType = type;
  return 1;
}

void CVideoCodec::SetSize(int width, int height) {
  m_nWidth = width;
  m_nHeight = height;
}

int CVideoCodec::Init() {
  Destroy();
  if (m_nCodecType < 0) return 0;
  const char* fourcc = m_codecTable[m_nCodecType].szFourcc;
  std::memset(&m_compVars, 0, sizeof(m_compVars));
  m_compVars.cbSize = sizeof(COMPVARS);
  m_compVars.dwFlags = ICMF_COMPVARS_VALID;
  m_compVars.fccType = ICTYPE_VIDEO;
  m_compVars.fccHandler = mmioFOURCC(fourcc[0], fourcc[1], fourcc[2], fourcc[3]);
  m_compVars.lKey = m_nKeyFrame;
  m_compVars.lDataRate = m_nDataRate;
  m_compVars.lQ = m_nQuality;
  FillInputFormat();

  m_hic = ICOpen(ICTYPE_VIDEO, m_compVars.fccHandler, ICMODE_FASTDECOMPRESS);
  if (!m_hic) {
    Destroy();
    return 0;
  }
  std::memset(&m_compressedFormat, 0, sizeof(m_compressedFormat));
  // The result can go unchecked: a picture refused here is refused by ICSeqCompressFrameStart too,
  // which makes Init fail.
  ICCompressGetFormat(m_hic, (const BITMAPINFO*)&m_inputFormat, (BITMAPINFO*)&m_compressedFormat);
  // Must come before the start call, which returns FALSE without a handle.
  m_compVars.hic = m_hic;
  if (ICSeqCompressFrameStart(&m_compVars, (const BITMAPINFO*)&m_inputFormat) &&
      ICDecompressBegin(m_hic, (const BITMAPINFO*)&m_compressedFormat, (const BITMAPINFO*)&m_inputFormat) ==
          ICERR_OK) {
    m_bInit = 1;
    return 1;
  }
  Destroy();
  return 0;
}

// The calls that use the handle come before ICClose, which deletes it. Without a handle they are
// skipped, so repeated calls are harmless.
void CVideoCodec::Destroy() {
  if (m_hic) {
    ICDecompressEnd(m_hic);
    ICSeqCompressFrameEnd(&m_compVars);
    ICCompressorFree(&m_compVars);
    ICClose(m_hic);
  }
  m_hic = nullptr;
  m_compVars.hic = nullptr;
  m_bInit = 0;
}

// The input must be exactly one padded picture of the size set at Init. No capacity is passed, so
// out must have room for kMaxFrameBytes; a larger frame returns 0 with nothing written.
int CVideoCodec::EncodeVideoData(const BYTE* in, int inLength, BYTE* out, int* outLength, BOOL* keyFrame) {
  if (!in || !out || !m_hic || inLength != (int)m_inputFormat.bmiHeader.biSizeImage) return 0;
  BOOL key = FALSE;
  LONG size = kMaxFrameBytes;
  const void* coded = ICSeqCompressFrame(&m_compVars, 0, in, &key, &size);
  if (!coded) return 0;
  std::memcpy(out, coded, size);
  if (outLength) *outLength = size;
  if (keyFrame) *keyFrame = key;
  return 1;
}

int CVideoCodec::DecodeVideoData(const BYTE* in, int inLength, BYTE* out, int* outLength, DWORD flags) {
  if (!in || !out || !m_hic || inLength <= 0) return 0;
  // The compressor reads as many coded bytes as the format names: exactly those the caller gave.
  BITMAPINFOHEADER format = m_compressedFormat.bmiHeader;
  format.biSizeImage = (DWORD)inLength;
  if (ICDecompress(m_hic, flags, &format, in, &m_inputFormat.bmiHeader, out) != ICERR_OK) return 0;
  if (outLength) *outLength = (int)m_inputFormat.bmiHeader.biSizeImage;
  return 1;
}
