/*
 * Writes an AVI movie frame by frame, as Motion JPEG or as uncompressed 24-bit rows. The first
 * frame fixes the picture size and makes Open write a header with placeholders; WriteFrame then
 * appends one chunk per frame and notes it for the index. Finish, reached through ReleaseMemory
 * from the destructor or from a failure, appends the index and patches the placeholders. m_nState
 * guides this: 1 waits for the first frame, 2 takes further frames of the same size, and 0 refuses
 * them.
 */
#include <display/AviWriter.h>

#include "AviJpeg.h"

#include <base/Path.h>
#include <gdi/GdiApi.h>

#include <algorithm>
#include <cstring>

namespace {

// Shared by all writers and read at each JPEG frame, so a change also affects a movie already
// being written.
int g_jpegQuality = 90;

// A RIFF file stays below 1 GiB: the plain AVI index cannot reach further.
const long kMaxFileBytes = 1L << 30;

// Equal values for different fields: this one goes into the main header, the next into each index
// entry.
const DWORD kAvifHasIndex = 0x10;
const DWORD kAviifKeyFrame = 0x10;

// RIFF numbers are little-endian, so the low byte goes first whatever the host's order.
void Put16(std::vector<BYTE>& b, WORD v) {
  b.push_back(BYTE(v));
  b.push_back(BYTE(v >> 8));
}
void Put32(std::vector<BYTE>& b, DWORD v) {
  for (int i = 0; i < 4; ++i) b.push_back(BYTE(v >> (8 * i)));
}
void PutCode(std::vector<BYTE>& b, const char* code) { b.insert(b.end(), code, code + 4); }

// Leaves the file position behind the patched bytes, so appending has to be over before it is
// used.
bool Write32At(FILE* f, long at, DWORD v) {
  BYTE bytes[4] = {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
  return fseek(f, at, SEEK_SET) == 0 && fwrite(bytes, 1, 4, f) == 4;
}

// Rounds a row up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
// words, 16 bytes.
int Stride(int width, int bitCount) { return ((width * bitCount + 31) / 32) * 4; }

}  // namespace

// A four-character videoType wins over codec, and a codec of 0 falls back to MSVC.
DWORD CAviWriter::ChooseCodec(const CString& videoType, DWORD codec) {
  if (videoType.GetLength() == 4) return MakeFourCC(videoType.GetString());
  return codec ? codec : MakeFourCC("MSVC");
}

// The positive height asks GetDIBits for bottom-up rows, the order EncodeAviJpeg expects.
BITMAPINFO CAviWriter::FrameInfo(int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = 40;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

void CAviWriter::SetJpegQuality(int quality) { g_jpegQuality = std::max(1, std::min(100, quality)); }

// A frame rate of 0 becomes 1, since Open divides by it. Any codec other than MJPG gives
// uncompressed frames.
CAviWriter::CAviWriter(CString fileName, DWORD codec, UINT frameRate)
    : m_nFrameRate(frameRate ? frameRate : 1), m_nCodec(codec), m_strFileName(fileName) {
  m_bJpeg = codec == MakeFourCC("MJPG");
}

CAviWriter::~CAviWriter() { ReleaseMemory(); }

// A failure is final: the file is closed with the frames written so far, and the state drops to 0.
HRESULT CAviWriter::Fail(const char* text) {
  m_strError = CString(text).Left(259);
  ReleaseMemory();
  return E_FAIL;
}

// May run repeatedly, as Finish returns at once when no file is open.
void CAviWriter::ReleaseMemory() {
  m_nState = 0;
  Finish();
  m_buffer.clear();
  m_buffer.shrink_to_fit();
  m_jpeg.clear();
}

HRESULT CAviWriter::Open(int width, int height, int bitCount) {
  // The size limit keeps width and height within the 16-bit frame fields of the stream header.
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767 || (bitCount != 24 && bitCount != 32))
    return Fail("Unable to Create Compressed Stream: Check your CODEC options");
  m_nWidth = width, m_nHeight = height;
  // Uncompressed frames are stored as 24-bit rows whatever they come as.
  m_nBitCount = 24;
  m_nImageSize = DWORD(Stride(width, 24)) * DWORD(height);
  try {
    m_buffer.assign(size_t(Stride(width, 32)) * size_t(height), 0);
  } catch (...) {
    return Fail("Unable to Allocate Memory on Heap");
  }
  m_pFile = fopen(base::MapPath(m_strFileName).c_str(), "wb");
  if (!m_pFile) return Fail("Unable to Create the Movie File");

  const DWORD handler = m_bJpeg ? MakeFourCC("MJPG") : MakeFourCC("DIB ");
  // Finish patches this header at fixed byte offsets, so adding or resizing a field means
  // adjusting those offsets too.
  std::vector<BYTE> h;
  PutCode(h, "RIFF");
  Put32(h, 0);  // patched when finished
  PutCode(h, "AVI ");
  PutCode(h, "LIST");
  // Bytes after this size field up to the movi list: 192, made of the list codes, the avih and
  // strh chunks of 56 bytes and the strf chunk of 40, each chunk with 8 bytes of head.
  Put32(h, 4 + 8 + 56 + 8 + 4 + 8 + 56 + 8 + 40);
  PutCode(h, "hdrl");
  PutCode(h, "avih");
  Put32(h, 56);
  Put32(h, 1000000u / m_nFrameRate);  // microseconds per frame
  Put32(h, m_nImageSize * m_nFrameRate);
  Put32(h, 0);
  Put32(h, kAvifHasIndex);
  Put32(h, 0);  // total frames, patched (offset 48)
  Put32(h, 0);
  Put32(h, 1);
  Put32(h, m_nImageSize);  // suggested buffer size, patched (offset 60)
  Put32(h, DWORD(width));
  Put32(h, DWORD(height));
  for (int i = 0; i < 4; ++i) Put32(h, 0);
  PutCode(h, "LIST");
  Put32(h, 4 + 8 + 56 + 8 + 40);
  PutCode(h, "strl");
  PutCode(h, "strh");
  Put32(h, 56);
  PutCode(h, "vids");
  Put32(h, handler);
  Put32(h, 0);  // flags
  Put16(h, 0);  // priority
  Put16(h, 0);  // language
  Put32(h, 0);  // initial frames
  Put32(h, 1);  // scale
  Put32(h, m_nFrameRate);
  Put32(h, 0);             // start
  Put32(h, 0);             // length, patched (offset 140)
  Put32(h, m_nImageSize);  // suggested buffer size, patched (offset 144)
  Put32(h, 0xFFFFFFFFu);   // quality
  Put32(h, 0);             // sample size
  Put16(h, 0);
  Put16(h, 0);
  Put16(h, WORD(width));
  Put16(h, WORD(height));
  PutCode(h, "strf");
  Put32(h, 40);
  Put32(h, 40);
  Put32(h, DWORD(width));
  Put32(h, DWORD(height));
  Put16(h, 1);
  Put16(h, 24);
  Put32(h, m_bJpeg ? MakeFourCC("MJPG") : BI_RGB);
  Put32(h, m_nImageSize);
  Put32(h, 0);
  Put32(h, 0);
  Put32(h, 0);
  Put32(h, 0);
  PutCode(h, "LIST");
  Put32(h, 0);  // movi size, patched
  // Taken before the movi code is added, so it is 220, the position of that code; the list's size
  // field lies 4 bytes before it.
  m_lMoviStart = long(h.size());
  PutCode(h, "movi");
  if (fwrite(h.data(), 1, h.size(), m_pFile) != h.size()) return Fail("Unable to Set Video Stream Format");
  m_nState = 2;
  return S_OK;
}

HRESULT CAviWriter::WriteFrame(const BYTE* rows, int stride, int bitCount) {
  const BYTE* data = rows;
  DWORD size = 0;
  // One buffer serves both formats and keeps its capacity from frame to frame.
  std::vector<BYTE>& packed = m_jpeg;
  if (m_bJpeg) {
    if (!display::EncodeAviJpeg(rows, m_nWidth, m_nHeight, stride, bitCount, g_jpegQuality, packed))
      return Fail("Unable to Write Video Stream to the output Movie File");
    data = packed.data();
    size = DWORD(packed.size());
  } else {
    // 24-bit rows, each padded to 4 bytes.
    const int out = Stride(m_nWidth, 24);
    // The zero fill also supplies the padding bytes at the row ends.
    packed.assign(size_t(out) * size_t(m_nHeight), 0);
    const int step = bitCount / 8;
    for (int y = 0; y < m_nHeight; ++y) {
      const BYTE* s = rows + size_t(y) * size_t(stride);
      BYTE* d = packed.data() + size_t(y) * size_t(out);
      if (step == 3) {
        memcpy(d, s, size_t(m_nWidth) * 3);
      } else {
        for (int x = 0; x < m_nWidth; ++x) memcpy(d + x * 3, s + x * step, 3);
      }
    }
    data = packed.data();
    size = m_nImageSize;
  }
  // Counts the chunk head, the data, a possible pad byte and the whole index including this frame,
  // so that Finish still has room to write the index below the limit.
  const long at = ftell(m_pFile);
  if (at < 0 || at + 8 + long(size) + 1 + 16 * long(m_index.size() + 1) + 8 > kMaxFileBytes)
    return Fail("Unable to Write Video Stream to the output Movie File");
  std::vector<BYTE> head;
  PutCode(head, "00dc");
  Put32(head, size);
  const BYTE pad = 0;
  // RIFF chunks start at even offsets: an odd chunk gets one pad byte, which its size field does
  // not count.
  if (fwrite(head.data(), 1, 8, m_pFile) != 8 || fwrite(data, 1, size, m_pFile) != size ||
      ((size & 1) && fwrite(&pad, 1, 1, m_pFile) != 1))
    return Fail("Unable to Write Video Stream to the output Movie File");
  // Offsets count from the movi code: the first chunk starts at 224, which gives 224 - 220 = 4.
  m_index.push_back({DWORD(at - m_lMoviStart), size});
  m_nMaxChunk = std::max(m_nMaxChunk, size);
  ++m_lSample;
  return S_OK;
}

void CAviWriter::Finish() {
  if (!m_pFile) return;
  FILE* f = m_pFile;
  m_pFile = nullptr;
  fseek(f, 0, SEEK_END);
  const long moviEnd = ftell(f);
  std::vector<BYTE> idx;
  PutCode(idx, "idx1");
  Put32(idx, DWORD(16 * m_index.size()));
  for (const IndexEntry& e : m_index) {
    PutCode(idx, "00dc");
    Put32(idx, kAviifKeyFrame);
    Put32(idx, e.offset);
    Put32(idx, e.size);
  }
  fwrite(idx.data(), 1, idx.size(), f);
  const long end = ftell(f);
  const DWORD frames = DWORD(m_lSample);
  const DWORD buffer = std::max(m_nMaxChunk, m_nImageSize);
  // The RIFF size leaves out its own code and size field, 8 bytes.
  Write32At(f, 4, DWORD(end - 8));
  Write32At(f, 48, frames);
  Write32At(f, 60, buffer);
  Write32At(f, 140, frames);
  Write32At(f, 144, buffer);
  // Measured up to the end of the last frame chunk, because the index lies outside the movi list.
  Write32At(f, m_lMoviStart - 4, DWORD(moviEnd - m_lMoviStart));
  fclose(f);
}

// The rows must be bottom-up and padded to 4 bytes, as no stride is passed. NULL bits are refused
// without ending the movie, whereas a changed size ends it.
HRESULT CAviWriter::AddFrameBits(int width, int height, const void* bits, int bitCount) {
  if (m_nState == 0 || !bits) return E_FAIL;
  if (m_nState == 1) {
    HRESULT opened = Open(width, height, bitCount);
    if (opened != S_OK) return opened;
  } else if (width != m_nWidth || height != m_nHeight || (bitCount != 24 && bitCount != 32)) {
    return Fail("Unable to Write Video Stream to the output Movie File");
  }
  return WriteFrame(static_cast<const BYTE*>(bits), Stride(width, bitCount), bitCount);
}

HRESULT CAviWriter::AddFrame(HBITMAP bitmap) {
  if (m_nState == 0) return E_FAIL;
  BITMAP bm{};
  if (!bitmap || !GetObject(bitmap, sizeof bm, &bm)) {
    if (m_nState == 1) return Fail("Unable to Create Compatible DC");
    return Fail("Unable to Write Video Stream to the output Movie File");
  }
  if (m_nState == 1) {
    HRESULT opened = Open(bm.bmWidth, bm.bmHeight, 24);
    if (opened != S_OK) return opened;
  } else if (bm.bmWidth != m_nWidth || bm.bmHeight != m_nHeight) {
    return Fail("Unable to Write Video Stream to the output Movie File");
  }
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return Fail("Unable to Create Compatible DC");
  BITMAPINFO info = FrameInfo(m_nWidth, m_nHeight);
  // Converts a bitmap of any depth to 24-bit rows; fewer lines than the height count as a failure.
  const int lines = GetDIBits(dc, bitmap, 0, UINT(m_nHeight), m_buffer.data(), &info, DIB_RGB_COLORS);
  DeleteDC(dc);
  if (lines != m_nHeight) return Fail("Unable to Write Video Stream to the output Movie File");
  return WriteFrame(m_buffer.data(), Stride(m_nWidth, 24), 24);
}
