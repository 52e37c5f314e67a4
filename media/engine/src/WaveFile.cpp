/*
 * Reads and writes RIFF WAVE files through stdio, and reads sample bytes straight from a caller's
 * memory block. Opening for reading parses the header into a heap copy of the format and then
 * seeks to the samples. Opening for writing lays down the header with placeholder sizes, which
 * closing goes back to fill in, so a written file is complete only after a close. The flags given
 * at opening decide which path the later calls take. Sample transfer and header work share one
 * file position, so each step that moves it must leave it where the next expects it.
 */
#include <camlet/WaveFile.h>

#include <base/Error.h>

#include <cstdlib>
#include <cstring>

namespace {

// Builds the value from little-endian bytes whatever the host's order: 10 00 00 00 in hex gives
// 16. On a short read `*v` is left as it was.
bool ReadU32(FILE* f, DWORD* v) {
  BYTE b[4];
  if (std::fread(b, 1, 4, f) != 4) return false;
  *v = (DWORD)b[0] | (DWORD)b[1] << 8 | (DWORD)b[2] << 16 | (DWORD)b[3] << 24;
  return true;
}

bool WriteU32(FILE* f, DWORD v) {
  const BYTE b[4] = {(BYTE)v, (BYTE)(v >> 8), (BYTE)(v >> 16), (BYTE)(v >> 24)};
  return std::fwrite(b, 1, 4, f) == 4;
}

bool WriteTag(FILE* f, const char* tag) { return std::fwrite(tag, 1, 4, f) == 4; }

// Finds the chunk `tag` among those from `from` to `end` (sizes padded to even): the offset of its
// data and its size, kept within `end`.
bool FindChunk(FILE* f, long from, long end, const char* tag, long* data, DWORD* size) {
  long at = from;
  // A chunk header takes 8 bytes, so a shorter tail ends the search.
  while (at + 8 <= end) {
    char id[4];
    DWORD n = 0;
    if (std::fseek(f, at, SEEK_SET) != 0 || std::fread(id, 1, 4, f) != 4 || !ReadU32(f, &n)) return false;
    const long start = at + 8;
    const long left = end - start;
    // A matching chunk that claims more than is left is cut, not refused: 1000 declared with 600
    // left gives 600. A file cut off inside its sound can still be played up to there.
    if (std::memcmp(id, tag, 4) == 0) {
      *data = start;
      *size = (long)n > left || n > 0x7FFFFFFF ? (DWORD)left : n;
      return true;
    }
    // A chunk to be skipped must fit, or the next header would lie beyond `end`.
    if (n > (DWORD)left) return false;
    // The pad byte is not part of the declared size: 5 bytes starting at 20 put the next header at
    // 26.
    at = start + (long)n + (long)(n & 1);
  }
  return false;
}

// Leaves the position at the end of the file, so a caller must seek before it reads.
long FileLength(FILE* f) {
  if (std::fseek(f, 0, SEEK_END) != 0) return -1;
  return std::ftell(f);
}

}  // namespace

CWaveFile::~CWaveFile() {
  Close();
  FreeFormat();
}

// A format given to OpenFromMemory belongs to the caller and is only forgotten here, not freed.
void CWaveFile::FreeFormat() {
  if (m_bOwnFormat) std::free(m_pwfx);
  m_pwfx = nullptr;
  m_bOwnFormat = false;
}

HRESULT CWaveFile::Open(LPCTSTR fileName, const WAVEFORMATEX* format, DWORD flags) {
  // Must come before the flags change: Close looks at the old flags to decide whether the previous
  // file still needs its sizes written.
  Close();
  m_dwFlags = flags;
  m_bIsReadingFromMemory = false;
  if (flags == WAVEFILE_READ) {
    if (!fileName) return E_INVALIDARG;
    FreeFormat();
    // There are no "WAVE" resources in a program here: a missing file is missing.
    m_file = std::fopen(fileName, "rb");
    if (!m_file) return E_FAIL;
    HRESULT hr = ReadMMIO();
    if (SUCCEEDED(hr)) hr = ResetFile();
    if (FAILED(hr)) Close();
    return hr;
  }
  if (!fileName || !format) return E_INVALIDARG;
  m_file = std::fopen(fileName, "w+b");
  if (!m_file) return E_FAIL;
  HRESULT hr = WriteMMIO(format);
  if (SUCCEEDED(hr)) hr = ResetFile();
  if (FAILED(hr)) Close();
  return hr;
}

// Neither the samples nor the format are copied, so both must outlive their use here.
HRESULT CWaveFile::OpenFromMemory(BYTE* data, ULONG size, WAVEFORMATEX* format, DWORD flags) {
  FreeFormat();
  m_pwfx = format;
  m_bOwnFormat = false;
  m_ulDataSize = size;
  m_pbData = m_pbDataCur = data;
  m_bIsReadingFromMemory = true;
  m_dwFlags = flags;
  return flags == WAVEFILE_READ ? S_OK : E_NOTIMPL;
}

HRESULT CWaveFile::ReadMMIO() {
  const long length = FileLength(m_file);
  char riff[4], wave[4];
  DWORD riffSize = 0;
  std::rewind(m_file);
  if (length < 12 || std::fread(riff, 1, 4, m_file) != 4 || !ReadU32(m_file, &riffSize) ||
      std::fread(wave, 1, 4, m_file) != 4 || std::memcmp(riff, "RIFF", 4) != 0 ||
      std::memcmp(wave, "WAVE", 4) != 0)
    return E_FAIL;
  // The RIFF size leaves out its own first 8 bytes, so 48 means an end at 56. A size that reaches
  // past the file gives way to the real length.
  const long end = (long)riffSize + 8 < length && riffSize < 0x7FFFFFF0 ? (long)riffSize + 8 : length;
  long fmt = 0;
  DWORD fmtSize = 0;
  if (!FindChunk(m_file, 12, end, "fmt ", &fmt, &fmtSize) || fmtSize < 16) return E_FAIL;
  BYTE base[18] = {};
  if (std::fseek(m_file, fmt, SEEK_SET) != 0 || std::fread(base, 1, 16, m_file) != 16) return E_FAIL;
  WORD extra = 0;
  const WORD tag = (WORD)(base[0] | base[1] << 8);
  if (tag != WAVE_FORMAT_PCM) {
    // The extra bytes must lie inside the chunk.
    if (fmtSize < 18 || std::fread(base + 16, 1, 2, m_file) != 2) return E_FAIL;
    extra = (WORD)(base[16] | base[17] << 8);
    // A chunk of 20 bytes leaves room for 2 extra bytes after the fixed 18.
    if ((DWORD)extra > fmtSize - 18) return E_FAIL;
  }
  m_pwfx = (WAVEFORMATEX*)std::calloc(1, sizeof(WAVEFORMATEX) + extra);
  if (!m_pwfx) return E_FAIL;
  m_bOwnFormat = true;
  std::memcpy(m_pwfx, base, 16);
  m_pwfx->cbSize = extra;
  // The position is just behind the 18 fixed bytes, where the extra ones begin, so no seek is
  // needed.
  if (extra && std::fread((BYTE*)m_pwfx + sizeof(WAVEFORMATEX), 1, extra, m_file) != extra) {
    FreeFormat();
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CWaveFile::WriteMMIO(const WAVEFORMATEX* format) {
  const bool pcm = format->wFormatTag == WAVE_FORMAT_PCM;
  const DWORD fmtSize = pcm ? 16 : 18u + format->cbSize;
  if (!WriteTag(m_file, "RIFF")) return E_FAIL;
  m_lRiffSizeAt = std::ftell(m_file);
  if (!WriteU32(m_file, 0) || !WriteTag(m_file, "WAVE") || !WriteTag(m_file, "fmt ") ||
      !WriteU32(m_file, fmtSize))
    return E_FAIL;
  // The format and its extra bytes lie one after the other, as in a WAVEFORMATEX with its extra.
  BYTE head[18];
  std::memcpy(head, format, 18);
  if (std::fwrite(head, 1, pcm ? 16 : 18, m_file) != (pcm ? 16u : 18u)) return E_FAIL;
  if (!pcm && format->cbSize &&
      std::fwrite((const BYTE*)format + sizeof(WAVEFORMATEX), 1, format->cbSize, m_file) != format->cbSize)
    return E_FAIL;
  // The chunk after this one must start at an even offset; the pad byte is not counted in
  // `fmtSize`.
  if (fmtSize & 1) std::fputc(0, m_file);
  if (!WriteTag(m_file, "fact") || !WriteU32(m_file, 4)) return E_FAIL;
  m_lFactAt = std::ftell(m_file);
  if (!WriteU32(m_file, 0xFFFFFFFF)) return E_FAIL;
  // The format is kept as it was given, extra bytes included.
  FreeFormat();
  m_pwfx = (WAVEFORMATEX*)std::calloc(1, sizeof(WAVEFORMATEX) + (pcm ? 0 : format->cbSize));
  if (!m_pwfx) return E_FAIL;
  m_bOwnFormat = true;
  std::memcpy(m_pwfx, format, sizeof(WAVEFORMATEX) + (pcm ? 0 : format->cbSize));
  if (pcm) m_pwfx->cbSize = 0;
  return S_OK;
}

// When reading, goes back to the first sample. When writing, it appends a new "data" header at the
// end and starts counting from 0, which is how Open finishes the header.
HRESULT CWaveFile::ResetFile() {
  if (m_bIsReadingFromMemory) {
    m_pbDataCur = m_pbData;
    return S_OK;
  }
  if (!m_file) return CO_E_NOTINITIALIZED;
  if (m_dwFlags == WAVEFILE_READ) {
    const long length = FileLength(m_file);
    long data = 0;
    DWORD size = 0;
    if (!FindChunk(m_file, 12, length, "data", &data, &size)) return E_FAIL;
    m_lDataStart = data;
    m_dwSize = size;
    m_dwRead = 0;
    return std::fseek(m_file, data, SEEK_SET) == 0 ? S_OK : E_FAIL;
  }
  if (std::fseek(m_file, 0, SEEK_END) != 0 || !WriteTag(m_file, "data")) return E_FAIL;
  // A value above 0 also tells Close that the header is far enough along to have its sizes filled
  // in.
  m_lDataSizeAt = std::ftell(m_file);
  if (!WriteU32(m_file, 0)) return E_FAIL;
  m_lDataStart = std::ftell(m_file);
  m_dwSize = 0;
  return S_OK;
}

// The end of the sound is S_OK with 0 bytes read; E_FAIL means that bytes were still due and none
// came.
HRESULT CWaveFile::Read(BYTE* buffer, DWORD size, DWORD* read) {
  if (read) *read = 0;
  if (!buffer) return E_INVALIDARG;
  if (m_bIsReadingFromMemory) {
    if (!m_pbDataCur) return CO_E_NOTINITIALIZED;
    const ULONG left = (ULONG)(m_pbData + m_ulDataSize - m_pbDataCur);
    const DWORD n = size < left ? size : (DWORD)left;
    std::memcpy(buffer, m_pbDataCur, n);
    m_pbDataCur += n;
    if (read) *read = n;
    return S_OK;
  }
  if (!m_file || m_dwFlags != WAVEFILE_READ) return CO_E_NOTINITIALIZED;
  // Counting against the chunk's size keeps chunks that follow the sound from being returned as
  // samples.
  const DWORD left = m_dwSize - m_dwRead;
  const DWORD n = size < left ? size : left;
  if (n == 0) return S_OK;
  const size_t got = std::fread(buffer, 1, n, m_file);
  m_dwRead += (DWORD)got;
  if (read) *read = (DWORD)got;
  return got == 0 ? E_FAIL : S_OK;
}

HRESULT CWaveFile::Write(UINT size, const BYTE* data, UINT* wrote) {
  if (wrote) *wrote = 0;
  if (m_bIsReadingFromMemory) return E_NOTIMPL;
  if (!m_file || m_dwFlags == WAVEFILE_READ) return CO_E_NOTINITIALIZED;
  if (!data && size) return E_INVALIDARG;
  const size_t n = size ? std::fwrite(data, 1, size, m_file) : 0;
  // Counts what was really written, even after a short write, so that the size stored by Close
  // matches.
  m_dwSize += (DWORD)n;
  if (wrote) *wrote = (UINT)n;
  return n == size ? S_OK : E_FAIL;
}

HRESULT CWaveFile::Close() {
  if (!m_file) {
    m_bIsReadingFromMemory = false;
    return S_OK;
  }
  HRESULT hr = S_OK;
  if (m_dwFlags != WAVEFILE_READ && m_lDataSizeAt > 0) {
    // The sizes of the data and RIFF chunks, and "fact" back to 0.
    if (m_dwSize & 1) std::fputc(0, m_file);
    // Measured after the pad byte, so the RIFF size includes it while the data size does not.
    const long length = FileLength(m_file);
    if (length < 8 || std::fseek(m_file, m_lDataSizeAt, SEEK_SET) != 0 || !WriteU32(m_file, m_dwSize) ||
        std::fseek(m_file, m_lRiffSizeAt, SEEK_SET) != 0 || !WriteU32(m_file, (DWORD)(length - 8)) ||
        std::fseek(m_file, m_lFactAt, SEEK_SET) != 0 || !WriteU32(m_file, 0))
      hr = E_FAIL;
  }
  // fclose writes out what is still buffered, so its failure counts as a failed close.
  if (std::fclose(m_file) != 0) hr = E_FAIL;
  m_file = nullptr;
  // Keeps a later open that fails early from having sizes written at this file's old offset.
  m_lDataSizeAt = 0;
  return hr;
}
