// CAviWriter: writes a film as an AVI file (RIFF "AVI ", one "vids" stream, an idx1 index) frame
// by frame. The codec FourCC "MJPG" stores each frame as a JPEG picture; any other code stores
// the frames uncompressed (24-bit DIB rows, bottom-up), since no other compressor exists here.
// The file is complete (headers, frame count and index) once the writer is destroyed or
// released; a writer that failed keeps the frames written before the failure playable.
//
// States: 1 before the first frame, 2 after it, 0 released (every frame is refused).
#pragma once

#include <base/CString.h>
#include <base/WinTypes.h>
#include <gdi/GdiTypes.h>

#include <cstdio>
#include <vector>

// The FourCC of four characters, the first in the low byte.
inline DWORD MakeFourCC(const char* code) {
  return DWORD(BYTE(code[0])) | (DWORD(BYTE(code[1])) << 8) | (DWORD(BYTE(code[2])) << 16) |
         (DWORD(BYTE(code[3])) << 24);
}

class CAviWriter {
 public:
  CAviWriter(CString fileName, DWORD codec, UINT frameRate);
  ~CAviWriter();
  CAviWriter(const CAviWriter&) = delete;
  CAviWriter& operator=(const CAviWriter&) = delete;

  // A bitmap's pixels (any size as the first frame; later frames must have the first one's).
  HRESULT AddFrame(HBITMAP bitmap);
  // Raw DIB rows: bottom-up, each padded to 4 bytes; 24 or 32 bits per pixel.
  HRESULT AddFrameBits(int width, int height, const void* bits, int bitCount);
  CString GetErrorText() const { return m_strError; }
  int GetState() const { return m_nState; }
  long GetFrameCount() const { return m_lSample; }
  bool IsMotionJpeg() const { return m_bJpeg; }
  // Finishes the file and refuses further frames.
  void ReleaseMemory();

  // The film's FourCC: a profile value of exactly four characters, else the codec given, else "MSVC".
  static DWORD ChooseCodec(const CString& videoType, DWORD codec);
  // The header of a 24-bit bottom-up frame of width x height, as the writer reads frames.
  static BITMAPINFO FrameInfo(int width, int height);
  // JPEG quality of "MJPG" frames (1..100).
  static void SetJpegQuality(int quality);

 private:
  HRESULT Fail(const char* text);
  HRESULT Open(int width, int height, int bitCount);
  HRESULT WriteFrame(const BYTE* rows, int stride, int bitCount);
  void Finish();

  long m_lSample = 0;
  UINT m_nFrameRate = 15;
  DWORD m_nCodec = 0;
  CString m_strFileName;
  CString m_strError = "Method Succeeded";
  int m_nState = 1;
  bool m_bJpeg = false;
  FILE* m_pFile = nullptr;
  int m_nWidth = 0, m_nHeight = 0, m_nBitCount = 24;
  DWORD m_nImageSize = 0;
  DWORD m_nMaxChunk = 0;
  long m_lMoviStart = 0;  // file offset of the "movi" code
  std::vector<BYTE> m_buffer;
  std::vector<BYTE> m_jpeg;
  struct IndexEntry {
    DWORD offset, size;
  };
  std::vector<IndexEntry> m_index;
};
