// The installable compressor interface the video codec is written against, served by libavcodec:
// the compressor of a handler FOURCC is opened, asked for its compressed format, and used for
// sequence compression and for decompression of 24-bit bottom-up pictures. Handlers:
//   "M261" H.261, "M263" H.263, "DIVX", "MPG4" and "XVID" MPEG-4 part 2 labelled with that FOURCC,
//   "MP42" and "MP43" the Microsoft variants 2 and 3 of MPEG-4 part 2.
// Sequence compression codes at the settings' quality (0 to 10000: quantiser 31 to 2), near the
// settings' data rate (kilobytes per second at 15 frames per second) with a rate buffer of 0.3 s,
// with a key frame every key-frame-interval frames, and never gives a frame over the size its
// caller allows.
#pragma once

#include <camlet/CamletApi.h>

#include <base/WinTypes.h>
#include <gdi/GdiTypes.h>

#define mmioFOURCC(a, b, c, d) \
  ((DWORD)(BYTE)(a) | ((DWORD)(BYTE)(b) << 8) | ((DWORD)(BYTE)(c) << 16) | ((DWORD)(BYTE)(d) << 24))
#define ICTYPE_VIDEO mmioFOURCC('v', 'i', 'd', 'c')

#define ICMODE_COMPRESS 1
#define ICMODE_DECOMPRESS 2
#define ICMODE_FASTDECOMPRESS 3
#define ICMODE_FASTCOMPRESS 5

#define ICERR_OK 0L
#define ICERR_UNSUPPORTED -1L
#define ICERR_BADFORMAT -2L
#define ICERR_MEMORY -3L
#define ICERR_ERROR -100L
#define ICERR_BADPARAM -106L
#define ICERR_BADSIZE -107L

#define ICMF_COMPVARS_VALID 0x00000001
#define ICDECOMPRESS_NOTKEYFRAME 0x08000000L

typedef struct VideoCompressor* HIC;

typedef struct {
  LONG cbSize;
  DWORD dwFlags;
  HIC hic;
  DWORD fccType;
  DWORD fccHandler;
  BITMAPINFO* lpbiIn;
  BITMAPINFO* lpbiOut;
  void* lpBitsOut;
  void* lpBitsPrev;
  LONG lFrame;
  LONG lKey;       // key-frame interval
  LONG lDataRate;  // kilobytes per second
  LONG lQ;         // quality 0 to 10000
  LONG lKeyCount;
  void* lpState;
  LONG cbState;
} COMPVARS, *PCOMPVARS;

// Opens the compressor of a handler (type ICTYPE_VIDEO); NULL when there is none. Each mode opens
// both directions.
CAMLET_API HIC ICOpen(DWORD fccType, DWORD fccHandler, UINT mode);
CAMLET_API LRESULT ICClose(HIC hic);
// Fills output (a header with room for 4 further bytes) with the compressed format of input: the
// handler as biCompression and the largest frame as biSizeImage. ICERR_OK, or ICERR_BADFORMAT when
// the input is not 24-bit or of a size the coder cannot take.
CAMLET_API LRESULT ICCompressGetFormat(HIC hic, const BITMAPINFO* input, BITMAPINFO* output);
// Starts coding pictures of the input format with the compressor and settings of pc. FALSE when the
// coder refuses them.
CAMLET_API BOOL ICSeqCompressFrameStart(PCOMPVARS pc, const BITMAPINFO* input);
// Codes one picture. *size gives the largest frame allowed and receives the coded size; *key tells
// whether it is a key frame. Returns the coded bytes (held until the next call), or NULL when the
// coder failed or the frame would be larger than allowed.
CAMLET_API void* ICSeqCompressFrame(PCOMPVARS pc, UINT flags, const void* bits, BOOL* key, LONG* size);
CAMLET_API void ICSeqCompressFrameEnd(PCOMPVARS pc);
// Frees what sequence compression holds; the compressor stays open.
CAMLET_API void ICCompressorFree(PCOMPVARS pc);
// Starts decompressing from the compressed format to a 24-bit output format of the same size.
CAMLET_API LRESULT ICDecompressBegin(HIC hic, const BITMAPINFO* input, const BITMAPINFO* output);
// Decodes the compressed frame of format->biSizeImage bytes at data into a picture of the output
// format at bits. ICERR_OK, or ICERR_ERROR when no picture came out.
CAMLET_API DWORD ICDecompress(HIC hic, DWORD flags, const BITMAPINFOHEADER* format, const void* data,
                              const BITMAPINFOHEADER* output, void* bits);
CAMLET_API LRESULT ICDecompressEnd(HIC hic);
