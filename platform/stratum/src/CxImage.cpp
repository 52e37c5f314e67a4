/*
 * Holds one 24-bit picture in a Raster and loads, saves, builds, scales and reads it. Load and the
 * Decode calls gather the bytes and meet in DecodeBytes; Save and the single-picture Encode calls
 * meet in EncodeBytes and then write the finished bytes. A failed load or scaling keeps the old
 * picture, while a refused CreateFromArray argument empties it. The page number in m_frame must be
 * set before decoding, as it chooses what is decoded.
 */
#include <stratum/CxImage.h>
#include <stratum/CxMemFile.h>

#include <cstring>

#include "ImageCodecs.h"
#include "Paths.h"
#include "ImageAccess.h"
#include "Raster.h"

using stratum::Bytes;
using stratum::ImageFormat;
using stratum::Raster;

namespace {

// Type codes with a codec of ours; the others fail on load and save.
bool KnownFormat(DWORD type) {
  return type == CXIMAGE_FORMAT_BMP || type == CXIMAGE_FORMAT_GIF || type == CXIMAGE_FORMAT_JPG ||
         type == CXIMAGE_FORMAT_PNG || type == CXIMAGE_FORMAT_TIF;
}

// Reads a stdio stream from its position to its end, within the file size limit.
bool ReadStream(FILE* f, Bytes& out) {
  if (!f) return false;
  Bytes bytes;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
    // Checked before the insert, so the buffer can't grow past the limit; out is left untouched on
    // refusal.
    if (bytes.size() + n > stratum::kMaxFileBytes) return false;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  out = std::move(bytes);
  return true;
}

// The flush makes a write error show up here that stdio would otherwise still hold back in its
// buffer. The stream stays open for the caller.
bool WriteStream(FILE* f, const Bytes& data) {
  return f && std::fwrite(data.data(), 1, data.size(), f) == data.size() && std::fflush(f) == 0;
}

}  // namespace

CxImage::CxImage(DWORD imagetype) : m_raster(new Raster), m_type(imagetype) {}

CxImage::CxImage(const CxImage& src)
    : m_raster(new Raster(*src.m_raster)),
      m_type(src.m_type),
      m_frame(src.m_frame),
      m_numFrames(src.m_numFrames),
      m_jpegQuality(src.m_jpegQuality),
      m_error(src.m_error) {}

CxImage& CxImage::operator=(const CxImage& src) {
  if (this != &src) {
    *m_raster = *src.m_raster;
    m_type = src.m_type;
    m_frame = src.m_frame;
    m_numFrames = src.m_numFrames;
    m_jpegQuality = src.m_jpegQuality;
    m_error = src.m_error;
  }
  return *this;
}

CxImage::~CxImage() = default;

// The fixed false lets callers write it after return, or after ||, where it runs only when the
// write failed.
bool CxImage::Fail(const char* message) {
  m_error = message;
  return false;
}

bool CxImage::Create(DWORD dwWidth, DWORD dwHeight, DWORD wBpp, DWORD imagetype) {
  if (wBpp != 24) {
    Destroy();
    return Fail("only 24-bit pictures are made");
  }
  // Allocate keeps a buffer that is large enough: a picture made again reuses touched memory.
  m_numFrames = 0;
  if (!m_raster->Allocate(dwWidth, dwHeight, 0, 0, 0)) return Fail("picture size refused");
  m_type = imagetype;
  m_error = "";
  return true;
}

// Takes 8-bit grey, 24-bit or 32-bit rows and leaves m_type as it was. The array's length can't be
// checked here: the caller must supply dwHeight rows of dwBytesperline bytes.
bool CxImage::CreateFromArray(const BYTE* pArray, DWORD dwWidth, DWORD dwHeight, DWORD dwBitsperpixel,
                              DWORD dwBytesperline, bool bFlipImage) {
  const auto refuse = [this](const char* why) {
    Destroy();
    return Fail(why);
  };
  if (!pArray) return refuse("no pixels");
  if (dwBitsperpixel != 8 && dwBitsperpixel != 24 && dwBitsperpixel != 32)
    return refuse("pixel depth refused");
  const uint64_t pixelBytes = dwBitsperpixel / 8;
  // The product is made in 64 bits so that a huge width can't wrap and pass. At 24 bits, 100
  // pixels need 300 bytes: 304 with padding is accepted, 299 is not.
  if (static_cast<uint64_t>(dwBytesperline) < pixelBytes * dwWidth) return refuse("row length too short");
  m_numFrames = 0;
  // Each row written once into the picture's own buffer, which is kept when large enough.
  const bool ok = m_raster->Assign(dwWidth, dwHeight, [&](uint32_t y, uint8_t* dst) {
    // With 10 rows, y = 0 reads array row 9 when flipping and row 0 otherwise.
    const BYTE* src = pArray + static_cast<size_t>(bFlipImage ? dwHeight - 1 - y : y) * dwBytesperline;
    if (dwBitsperpixel == 24) {
      std::memcpy(dst, src, static_cast<size_t>(dwWidth) * 3);
    } else if (dwBitsperpixel == 8) {
      for (DWORD x = 0; x < dwWidth; ++x) dst[x * 3] = dst[x * 3 + 1] = dst[x * 3 + 2] = src[x];
    } else {
      for (DWORD x = 0; x < dwWidth; ++x) {
        dst[x * 3] = src[x * 4];
        dst[x * 3 + 1] = src[x * 4 + 1];
        dst[x * 3 + 2] = src[x * 4 + 2];
      }
    }
  });
  if (!ok) return Fail("picture size refused");
  m_error = "";
  return true;
}

void CxImage::Destroy() {
  m_raster->Clear();
  m_numFrames = 0;
}

bool CxImage::IsValid() const { return !m_raster->Empty(); }
DWORD CxImage::GetWidth() const { return m_raster->width; }
DWORD CxImage::GetHeight() const { return m_raster->height; }
WORD CxImage::GetBpp() const { return IsValid() ? 24 : 0; }
DWORD CxImage::GetEffWidth() const { return IsValid() ? static_cast<DWORD>(m_raster->Stride()) : 0; }

// Rows here follow Raster::Row, while GetPixelColor goes through TopRow; don't mix the two
// numberings. A row out of range gives null.
BYTE* CxImage::GetBits(DWORD row) {
  return IsValid() && row < m_raster->height ? m_raster->Row(row) : nullptr;
}

const BYTE* CxImage::GetBits(DWORD row) const {
  return IsValid() && row < m_raster->height ? m_raster->Row(row) : nullptr;
}

COLORREF CxImage::GetPixelColor(long x, long y) const {
  if (!IsValid() || x < 0 || y < 0 || x >= static_cast<long>(m_raster->width) ||
      y >= static_cast<long>(m_raster->height))
    return 0;
  const BYTE* p = m_raster->TopRow(static_cast<uint32_t>(y)) + x * 3;
  return RGB(p[2], p[1], p[0]);
}

// Scales into iDst, or in place when it is null. Errors are recorded on this object, and iDst is
// touched only after success.
bool CxImage::Resample(long newx, long newy, int mode, CxImage* iDst) {
  if (!IsValid()) return Fail("no picture");
  if (newx <= 0 || newy <= 0) return Fail("picture size refused");
  Raster scaled;
  if (!stratum::ResampleRaster(*m_raster, static_cast<uint32_t>(newx), static_cast<uint32_t>(newy), mode,
                               scaled))
    return Fail("picture size refused");
  CxImage* target = iDst ? iDst : this;
  *target->m_raster = std::move(scaled);
  // A separate target receives just this one picture, so it counts one frame; scaling in place
  // keeps m_numFrames.
  if (iDst) {
    iDst->m_type = m_type;
    iDst->m_numFrames = 1;
    iDst->m_error = "";
  }
  m_error = "";
  return true;
}

bool CxImage::DecodeBytes(const BYTE* data, size_t size, DWORD imagetype) {
  if (imagetype != CXIMAGE_FORMAT_UNKNOWN && !KnownFormat(imagetype)) return Fail("picture type not read");
  // The cast needs ImageFormat to use the same numbers as the CXIMAGE_FORMAT_ codes.
  ImageFormat format = static_cast<ImageFormat>(imagetype);
  if (format == ImageFormat::Unknown) format = stratum::SniffFormat(data, size);
  if (format == ImageFormat::Unknown) return Fail("not a picture file");
  Raster img;
  uint32_t pages = 0;
  if (!stratum::DecodeImage(data, size, format, static_cast<uint32_t>(m_frame), img, &pages))
    return Fail("damaged or unreadable picture");
  // Reached only after a successful decode, so damaged data leaves the old picture, type and frame
  // count in place.
  Destroy();
  *m_raster = std::move(img);
  m_type = static_cast<DWORD>(format);
  m_numFrames = static_cast<long>(pages);
  m_error = "";
  return true;
}

bool CxImage::Load(LPCTSTR filename, DWORD imagetype) {
  Bytes bytes;
  if (!filename || !stratum::ReadWholeFile(stratum::NativePath(filename), bytes))
    return Fail("file not read");
  return DecodeBytes(bytes.data(), bytes.size(), imagetype);
}

bool CxImage::Decode(const BYTE* buffer, DWORD size, DWORD imagetype) {
  if (!buffer || size == 0) return Fail("no data");
  return DecodeBytes(buffer, size, imagetype);
}

bool CxImage::Decode(FILE* hFile, DWORD imagetype) {
  Bytes bytes;
  if (!ReadStream(hFile, bytes)) return Fail("file not read");
  return Decode(bytes.data(), static_cast<DWORD>(bytes.size()), imagetype);
}

bool CxImage::Decode(CxMemFile* hFile, DWORD imagetype) {
  if (!hFile) return Fail("no file");
  const int64_t pos = hFile->Tell();
  if (pos >= hFile->Size()) return Fail("no data");
  // Decodes straight from the file's buffer, starting at the current position: at 200 of 1000
  // bytes, the last 800 are used.
  const BYTE* data = hFile->GetBuffer() + pos;
  const size_t size = static_cast<size_t>(hFile->Size() - pos);
  if (!DecodeBytes(data, size, imagetype)) return false;
  // Leaves the position at the end, as reading a stdio stream does; after a failed decode it stays
  // where it was.
  hFile->Seek(0, SEEK_END);
  return true;
}

// A quality of 0 or less means m_jpegQuality, which is how both single-picture Encode overloads
// ask for the stored setting.
bool CxImage::EncodeBytes(DWORD imagetype, int quality, Bytes& out) {
  if (!IsValid()) return Fail("no picture");
  if (!KnownFormat(imagetype) || imagetype == CXIMAGE_FORMAT_GIF) return Fail("picture type not written");
  if (!stratum::EncodeImage(*m_raster, static_cast<ImageFormat>(imagetype),
                            quality > 0 ? quality : m_jpegQuality, out))
    return Fail("picture not encoded");
  // Set before the caller writes the bytes, so a failed write still leaves the new type.
  m_type = imagetype;
  m_error = "";
  return true;
}

bool CxImage::Save(LPCTSTR filename, DWORD imagetype, int nQuality) {
  Bytes bytes;
  if (!filename || !*filename) return Fail("no file name");
  // Encoding comes before the file is touched, so a picture that can't be encoded leaves an
  // existing file as it was.
  if (!EncodeBytes(imagetype, nQuality, bytes)) return false;
  if (!stratum::WriteWholeFile(stratum::NativePath(filename), bytes)) return Fail("file not written");
  return true;
}

bool CxImage::Encode(FILE* hFile, DWORD imagetype) {
  Bytes bytes;
  if (!hFile) return Fail("no file");
  if (!EncodeBytes(imagetype, 0, bytes)) return false;
  return WriteStream(hFile, bytes) || Fail("file not written");
}

bool CxImage::Encode(CxMemFile* hFile, DWORD imagetype) {
  Bytes bytes;
  if (!hFile) return Fail("no file");
  if (!EncodeBytes(imagetype, 0, bytes)) return false;
  return hFile->Write(bytes.data(), 1, bytes.size()) == bytes.size() || Fail("file not written");
}

namespace {

// TIFF only; one missing or empty page refuses the whole set. The list borrows the pages' Rasters,
// so the pictures must stay alive and unchanged until EncodeTiff returns.
bool EncodePages(CxImage** pImages, int pagecount, DWORD imagetype, bool bCompress, Bytes& out) {
  if (!pImages || pagecount <= 0 || imagetype != CXIMAGE_FORMAT_TIF) return false;
  std::vector<const Raster*> pages;
  for (int i = 0; i < pagecount; ++i) {
    if (!pImages[i] || !pImages[i]->IsValid()) return false;
    pages.push_back(&stratum::ImageAccess::Pixels(*pImages[i]));
  }
  return stratum::EncodeTiff(pages, bCompress, out);
}

}  // namespace

// Writes the pictures in pImages, not this object's own; the object serves only to keep the error.
// Success doesn't clear an earlier m_error.
bool CxImage::Encode(FILE* hFile, CxImage** pImages, int pagecount, DWORD imagetype, bool bCompress) {
  Bytes bytes;
  if (!hFile) return Fail("no file");
  if (!EncodePages(pImages, pagecount, imagetype, bCompress, bytes)) return Fail("pages not encoded");
  return WriteStream(hFile, bytes) || Fail("file not written");
}

bool CxImage::Encode(CxMemFile* hFile, CxImage** pImages, int pagecount, DWORD imagetype, bool bCompress) {
  Bytes bytes;
  if (!hFile) return Fail("no file");
  if (!EncodePages(pImages, pagecount, imagetype, bCompress, bytes)) return Fail("pages not encoded");
  return hFile->Write(bytes.data(), 1, bytes.size()) == bytes.size() || Fail("file not written");
}
