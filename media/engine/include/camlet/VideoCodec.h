// CVideoCodec: a picture coder over an installable compressor (camlet/VideoCompressor.h), chosen
// from a table of seven handlers; the engine uses index 1, "M263". Pictures are 24-bit bottom-up
// bitmaps of the codec's width and height.
#pragma once

#include <camlet/CamletApi.h>
#include <camlet/VideoCompressor.h>

class CAMLET_API CVideoCodec {
 public:
  struct CodecEntry {
    int nIndex;
    const char* szFourcc;
  };
  // A bitmap header with room for 4 further bytes, as compressors fill it.
  struct Format {
    BITMAPINFOHEADER bmiHeader;
    BYTE extra[4];
  };
  // The largest coded frame EncodeVideoData gives.
  static constexpr LONG kMaxFrameBytes = 2000;

  CVideoCodec();
  // A copy takes the settings and the chosen type but starts closed: an open compressor belongs to
  // one object, which alone closes it.
  CVideoCodec(const CVideoCodec& other);
  CVideoCodec& operator=(const CVideoCodec& other);
  virtual ~CVideoCodec();

  // Chooses table index 0 to 6; 1 when a type is set, else 0 with the type as it was.
  int SetCodecType(int type);
  // The picture size the next Init opens the compressor for.
  void SetSize(int width, int height);
  // Opens the compressor of the chosen type, starts sequence compression and decompression: 1, or
  // 0 (closed) when no type is chosen or the compressor refuses.
  int Init();
  // Ends compression and decompression and closes the compressor.
  void Destroy();
  // Codes one picture; inLength must equal the picture size. Writes the frame (at most
  // kMaxFrameBytes; out must hold that many) to out, its length to *outLength and whether it is a key
  // frame to *keyFrame (when given). 1, or 0 when a pointer is missing, the length differs, the
  // compressor is closed, or the coder failed or gave a larger frame.
  int EncodeVideoData(const BYTE* in, int inLength, BYTE* out, int* outLength, BOOL* keyFrame);
  // Decodes one frame of inLength bytes into out, which holds the picture size; *outLength gets the
  // picture size. 1, or 0 when a pointer is missing, the compressor is closed or no picture came out.
  int DecodeVideoData(const BYTE* in, int inLength, BYTE* out, int* outLength, DWORD flags);
  int GetIsInit() const { return m_bInit; }
  int GetCodecType() const { return m_nCodecType; }
  // The picture size: height x ((width x 24 + 31) / 32) x 4.
  DWORD GetImageSize() const { return m_inputFormat.bmiHeader.biSizeImage; }

 private:
  void CopySettings(const CVideoCodec& other);
  void FillInputFormat();

  int m_nWidth = 176;
  int m_nHeight = 144;
  int m_nKeyFrame = 10;
  int m_nDataRate = 6;
  int m_nQuality = 10000;
  HIC m_hic = nullptr;
  Format m_compressedFormat;
  Format m_inputFormat;
  COMPVARS m_compVars;
  int m_nCodecType = -1;
  CodecEntry m_codecTable[8];
  int m_bInit = 0;
};
