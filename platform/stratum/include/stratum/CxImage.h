// CxImage: a raster picture and its files. Pixels are held as 24-bit BGR rows, bottom row first,
// each row padded to 4 bytes, the layout of a Windows DIB; every file read is converted to it.
// Reads BMP, JPEG, PNG, TIFF (any page) and GIF (first image); writes BMP, JPEG, PNG and TIFF
// (one or many pages). Other types fail. Damaged files, and files declaring more than
// 32768 pixels a side or 256 MiB of pixels, fail without allocating that size.
#pragma once

#include <base/WinTypes.h>
#include <gdi/GdiTypes.h>

#include <cstdio>
#include <memory>
#include <vector>

class CxMemFile;
namespace stratum {
struct Raster;
struct ImageAccess;
}  // namespace stratum

// Picture type codes, as the report files map extensions to them.
enum : DWORD {
  CXIMAGE_FORMAT_UNKNOWN = 0,
  CXIMAGE_FORMAT_BMP = 1,
  CXIMAGE_FORMAT_GIF = 2,
  CXIMAGE_FORMAT_JPG = 3,
  CXIMAGE_FORMAT_PNG = 4,
  CXIMAGE_FORMAT_ICO = 5,
  CXIMAGE_FORMAT_TIF = 6,
  CXIMAGE_FORMAT_TGA = 7,
  CXIMAGE_FORMAT_PCX = 8,
  CXIMAGE_FORMAT_WBMP = 9,
  CXIMAGE_FORMAT_WMF = 10,
  CXIMAGE_FORMAT_JP2 = 11,
  CXIMAGE_FORMAT_JPC = 13,
  CXIMAGE_FORMAT_PGX = 14,
  CXIMAGE_FORMAT_PNM = 15,
  CXIMAGE_FORMAT_RAS = 16,
};

class CxImage {
 public:
  // An empty picture; imagetype is the type it reports until something is loaded.
  explicit CxImage(DWORD imagetype = CXIMAGE_FORMAT_UNKNOWN);
  CxImage(const CxImage& src);
  CxImage& operator=(const CxImage& src);
  ~CxImage();

  // ---- creation ----
  // A black picture of w x h (bpp 24; other depths are refused). False when the size is refused.
  bool Create(DWORD dwWidth, DWORD dwHeight, DWORD wBpp = 24, DWORD imagetype = CXIMAGE_FORMAT_UNKNOWN);
  // Copies pixels of dwBitsperpixel 8 (grey), 24 (BGR) or 32 (BGRA, alpha dropped), rows
  // dwBytesperline apart. bFlipImage false: the array's first row is the bottom row (a DIB);
  // true: the first row is the top row.
  bool CreateFromArray(const BYTE* pArray, DWORD dwWidth, DWORD dwHeight, DWORD dwBitsperpixel,
                       DWORD dwBytesperline, bool bFlipImage);
  // Frees the pixels; the picture becomes empty.
  void Destroy();

  // ---- properties ----
  bool IsValid() const;
  DWORD GetWidth() const;
  DWORD GetHeight() const;
  // 24 for a valid picture, 0 for an empty one.
  WORD GetBpp() const;
  // Bytes per row, padding included.
  DWORD GetEffWidth() const;
  // The type of the file last loaded or saved (CXIMAGE_FORMAT_*).
  DWORD GetType() const { return m_type; }
  // Start of row `row` counted from the bottom (0 = bottom row); null outside the picture.
  BYTE* GetBits(DWORD row = 0);
  const BYTE* GetBits(DWORD row = 0) const;
  // Colour of the pixel at x, y counted from the top-left corner; 0 outside the picture.
  COLORREF GetPixelColor(long x, long y) const;
  // Text of the last failure, empty after a success.
  const char* GetLastError() const { return m_error; }

  // ---- transforms ----
  // Scales to newx x newy: mode 0 nearest pixel, other modes smooth (bilinear, area-averaged
  // when shrinking). The result goes to iDst when given, else replaces this picture.
  bool Resample(long newx, long newy, int mode = 1, CxImage* iDst = nullptr);

  // ---- files ----
  // Which page the next Load/Decode reads (multi-page TIFF), from 0.
  void SetFrame(long nFrame) { m_frame = nFrame < 0 ? 0 : nFrame; }
  long GetFrame() const { return m_frame; }
  // Pages in the file last loaded (1 for single-picture files).
  long GetNumFrames() const { return m_numFrames; }
  // JPEG quality 1..100 for the next JPEG written (default 90).
  void SetJpegQuality(BYTE q) { m_jpegQuality = q < 1 ? 1 : q > 100 ? 100 : q; }
  BYTE GetJpegQuality() const { return m_jpegQuality; }

  // Reads a file; imagetype CXIMAGE_FORMAT_UNKNOWN takes the type from the file's first bytes.
  bool Load(LPCTSTR filename, DWORD imagetype = CXIMAGE_FORMAT_UNKNOWN);
  bool Decode(const BYTE* buffer, DWORD size, DWORD imagetype);
  // Reads from the current position to the end of the stream.
  bool Decode(FILE* hFile, DWORD imagetype);
  bool Decode(CxMemFile* hFile, DWORD imagetype);

  // Writes the picture as imagetype. nQuality above 0 overrides the JPEG quality of this save.
  bool Save(LPCTSTR filename, DWORD imagetype, int nQuality = 0);
  bool Encode(FILE* hFile, DWORD imagetype);
  bool Encode(CxMemFile* hFile, DWORD imagetype);
  // Writes pagecount pictures as one multi-page file (CXIMAGE_FORMAT_TIF only), LZW-compressed
  // when bCompress is set. Fails when any picture is missing or empty.
  bool Encode(FILE* hFile, CxImage** pImages, int pagecount, DWORD imagetype, bool bCompress = true);
  bool Encode(CxMemFile* hFile, CxImage** pImages, int pagecount, DWORD imagetype, bool bCompress = true);

  // ---- drawing (needs the gdi layer) ----
  // Draws the picture at x, y, sized cx x cy (-1: its own size), clipped to pClipRect when given.
  // bSmooth resamples smoothly to the target size first; otherwise pixels are repeated.
  // Returns 1 when something was drawn, else 0.
  long Draw(HDC hdc, long x, long y, long cx = -1, long cy = -1, RECT* pClipRect = nullptr,
            bool bSmooth = false);
  long Draw(HDC hdc, const RECT& rect, RECT* pClipRect = nullptr, bool bSmooth = false);
  // Stretches the picture into the rectangle with a raster operation (StretchDIBits).
  long Stretch(HDC hdc, long xoffset, long yoffset, long xsize, long ysize, DWORD dwRop = SRCCOPY);
  long Stretch(HDC hdc, const RECT& rect, DWORD dwRop = SRCCOPY);

 private:
  friend struct stratum::ImageAccess;
  bool Fail(const char* message);
  bool DecodeBytes(const BYTE* data, size_t size, DWORD imagetype);
  bool EncodeBytes(DWORD imagetype, int quality, std::vector<BYTE>& out);

  std::unique_ptr<stratum::Raster> m_raster;
  DWORD m_type;
  long m_frame = 0;
  long m_numFrames = 0;
  BYTE m_jpegQuality = 90;
  const char* m_error = "";
};
