// The installable compressor interface on libavcodec (see VideoCompressor.h).
#include <camlet/VideoCompressor.h>

#include <camlet/coders/VideoCoder.h>

#include <algorithm>
#include <vector>

namespace {

// Ties a FOURCC to the libavcodec coder names for both directions. Several FOURCCs share the mpeg4
// coder and differ only in the tag.
struct Handler {
  DWORD fourcc;
  const char* encoder;
  const char* decoder;
  bool labelled;  // the stream carries the FOURCC as its tag
};

const Handler kHandlers[] = {
    {mmioFOURCC('M', '2', '6', '1'), "h261", "h261", false},
    {mmioFOURCC('M', '2', '6', '3'), "h263", "h263", false},
    {mmioFOURCC('D', 'I', 'V', 'X'), "mpeg4", "mpeg4", true},
    {mmioFOURCC('M', 'P', 'G', '4'), "mpeg4", "mpeg4", true},
    {mmioFOURCC('M', 'P', '4', '2'), "msmpeg4v2", "msmpeg4v2", false},
    {mmioFOURCC('M', 'P', '4', '3'), "msmpeg4", "msmpeg4", false},
    {mmioFOURCC('X', 'V', 'I', 'D'), "mpeg4", "mpeg4", true},
};

// The result points into the static table, so a handle can keep it without owning it.
const Handler* FindHandler(DWORD fourcc) {
  for (const Handler& h : kHandlers)
    if (h.fourcc == fourcc) return &h;
  return nullptr;
}

// The sizes and settings that rate control is given by the frame rate it assumes.
const int kFramesPerSecond = 15;

// A negative height, which marks a top-down bitmap, is refused. The upper bound keeps byte counts
// within int: 4096 by 4096 at 3 bytes is 50331648.
bool IsPicture(const BITMAPINFOHEADER& h) {
  return h.biBitCount == 24 && h.biWidth > 0 && h.biHeight > 0 && h.biWidth <= 4096 && h.biHeight <= 4096;
}

}  // namespace

// The object behind an HIC. The encoder and decoder open and close independently; coded holds the
// last compressed frame, and width and height are set once the encoder opens.
struct VideoCompressor {
  const Handler* handler;
  camlet::VideoEncoder encoder;
  camlet::VideoDecoder decoder;
  std::vector<uint8_t> coded;
  int width = 0, height = 0;
};

// Only chooses the handler; the coders are opened later by ICSeqCompressFrameStart and
// ICDecompressBegin. The caller owns the handle and must pass it to ICClose.
HIC ICOpen(DWORD fccType, DWORD fccHandler, UINT) {
  const Handler* handler = FindHandler(fccHandler);
  if (fccType != ICTYPE_VIDEO || !handler) return nullptr;
  HIC hic = new VideoCompressor;
  hic->handler = handler;
  return hic;
}

LRESULT ICClose(HIC hic) {
  delete hic;
  return ICERR_OK;
}

LRESULT ICCompressGetFormat(HIC hic, const BITMAPINFO* input, BITMAPINFO* output) {
  if (!hic || !input || !output || !IsPicture(input->bmiHeader)) return ICERR_BADFORMAT;
  BITMAPINFOHEADER& out = output->bmiHeader;
  out = input->bmiHeader;
  out.biSize = sizeof(BITMAPINFOHEADER);
  out.biCompression = hic->handler->fourcc;
  out.biBitCount = 24;
  // This is the uncompressed size. ICDecompress reads the same field as the count of coded bytes,
  // so callers must replace it for each frame.
  out.biSizeImage = (DWORD)(camlet::DibStride(input->bmiHeader.biWidth) * input->bmiHeader.biHeight);
  return ICERR_OK;
}

BOOL ICSeqCompressFrameStart(PCOMPVARS pc, const BITMAPINFO* input) {
  if (!pc || !pc->hic || !input || !IsPicture(input->bmiHeader)) return FALSE;
  HIC hic = pc->hic;
  camlet::VideoEncoderSettings s;
  s.encoder = hic->handler->encoder;
  s.codecTag = hic->handler->labelled ? hic->handler->fourcc : 0;
  s.width = input->bmiHeader.biWidth;
  s.height = input->bmiHeader.biHeight;
  s.framesPerSecond = kFramesPerSecond;
  s.keyFrameInterval = pc->lKey > 0 ? pc->lKey : 0;
  // lDataRate counts units of 1024 bytes per second: 6 gives 49152 bits per second. Values below 1
  // are raised to 1.
  s.bitRate = (int64_t)std::max<LONG>(pc->lDataRate, 1) * 1024 * 8;
  // Higher quality lowers the smallest quantizer allowed: 10000 gives 2, 5000 gives 16 and 0 gives
  // 31, where it meets qMax.
  s.qMin = 2 + (31 - 2) * (10000 - std::clamp<LONG>(pc->lQ, 0, 10000)) / 10000;
  s.qMax = 31;
  // A rate buffer of 0.3 s at the data rate keeps each frame near the size a caller allows at that
  // rate (about 1.8 KB at 6 KB/s); bursts drain at five times the rate.
  s.bufferBits = (int)(s.bitRate * 3 / 10);
  s.maxRate = s.bitRate * 5;
  if (!hic->encoder.Open(s)) return FALSE;
  hic->width = s.width;
  hic->height = s.height;
  pc->lFrame = 0;
  return TRUE;
}

// On entry size holds the largest frame accepted, on success the actual length. The returned bytes
// belong to the handle and last only until the next frame or ICClose, so callers must copy them.
// On failure size and key are left unchanged.
void* ICSeqCompressFrame(PCOMPVARS pc, UINT, const void* bits, BOOL* key, LONG* size) {
  if (!pc || !pc->hic || !bits || !size || !pc->hic->encoder.IsOpen()) return nullptr;
  HIC hic = pc->hic;
  const LONG allowed = *size;
  // Room for the largest frame the coder could give, so that one over the limit is seen whole.
  hic->coded.resize((size_t)camlet::DibStride(hic->width) * hic->height * 2 + 4096);
  bool keyFrame = false;
  const int n =
      hic->encoder.Encode((const uint8_t*)bits, hic->coded.data(), (int)hic->coded.size(), &keyFrame);
  // Counts every frame given to the encoder, including those that yield no output or exceed the
  // limit.
  ++pc->lFrame;
  if (n <= 0 || n > allowed) return nullptr;
  *size = n;
  if (key) *key = keyFrame ? TRUE : FALSE;
  return hic->coded.data();
}

void ICSeqCompressFrameEnd(PCOMPVARS pc) {
  if (pc && pc->hic) pc->hic->encoder.Close();
}

// Stops the encoder but leaves the handle open for ICClose. CVideoCodec::Destroy has already ended
// the sequence by then, so the encoder's Close must tolerate a second call.
void ICCompressorFree(PCOMPVARS pc) {
  if (!pc) return;
  ICSeqCompressFrameEnd(pc);
  pc->dwFlags &= ~ICMF_COMPVARS_VALID;
}

LRESULT ICDecompressBegin(HIC hic, const BITMAPINFO* input, const BITMAPINFO* output) {
  if (!hic || !input || !output || !IsPicture(output->bmiHeader)) return ICERR_BADFORMAT;
  // The decoder does not scale, so both sizes must agree; this also puts the input under the
  // limits just checked for the output.
  if (input->bmiHeader.biWidth != output->bmiHeader.biWidth ||
      input->bmiHeader.biHeight != output->bmiHeader.biHeight)
    return ICERR_BADSIZE;
  // The same tag rule as in ICSeqCompressFrameStart, so both directions agree on the stream.
  const DWORD tag = hic->handler->labelled ? hic->handler->fourcc : 0;
  return hic->decoder.Open(hic->handler->decoder, tag, output->bmiHeader.biWidth, output->bmiHeader.biHeight)
             ? ICERR_OK
             : ICERR_UNSUPPORTED;
}

DWORD ICDecompress(HIC hic, DWORD, const BITMAPINFOHEADER* format, const void* data,
                   const BITMAPINFOHEADER* output, void* bits) {
  if (!hic || !format || !data || !output || !bits || !hic->decoder.IsOpen()) return (DWORD)ICERR_BADPARAM;
  const int size = camlet::DibStride(output->biWidth) * output->biHeight;
  // Only a full picture counts as success; any other byte count from the decoder becomes
  // ICERR_ERROR.
  return hic->decoder.Decode((const uint8_t*)data, (int)format->biSizeImage, (uint8_t*)bits, size) == size
             ? (DWORD)ICERR_OK
             : (DWORD)ICERR_ERROR;
}

// Also reached when Init fails before the decoder was opened, so Close must accept that state.
LRESULT ICDecompressEnd(HIC hic) {
  if (hic) hic->decoder.Close();
  return ICERR_OK;
}
