// JPEG through libjpeg(-turbo), which converts to and from BGR itself.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#include <jerror.h>

#include "ImageCodecs.h"

namespace stratum {
namespace {

// pub must stay the first member: libjpeg hands back a pointer to it, which the callbacks cast to
// the whole ErrorManager.
struct ErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
  bool truncated = false;
};

// libjpeg requires that error_exit does not return, so control jumps back to the setjmp of the
// running decode or encode.
void OnError(j_common_ptr cinfo) { longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1); }

// Warnings are silent, but a premature end of data makes the picture a failure:
// libjpeg would otherwise fill the missing part with grey and report success.
void OnMessage(j_common_ptr cinfo, int level) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  // Level -1 marks a warning, while levels from 0 up are trace messages.
  if (level < 0 && err->pub.msg_code == JWRN_JPEG_EOF) err->truncated = true;
}

void InitErrors(ErrorManager& err) {
  jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  err.pub.emit_message = OnMessage;
}

// The objects that outlive a longjmp live in the caller's frame.
bool DecodeInto(const uint8_t* data, size_t size, Raster& img) {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  InitErrors(err);
  cinfo.err = &err.pub;
  // Set before the first libjpeg call, since an error in any later one lands here and the
  // decompressor must still be destroyed.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  // libjpeg does not convert CMYK or YCCK to BGR, so both are refused; the size is checked before
  // any pixel memory is allocated.
  if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK ||
      !Raster::SizeAllowed(cinfo.image_width, cinfo.image_height)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  // Must follow jpeg_read_header, which sets its own default output colour space.
  cinfo.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&cinfo);
  if (!img.Allocate(cinfo.output_width, cinfo.output_height) || cinfo.output_components != 3) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  // A truncated file raises only a warning, so the loop has to watch the flag itself.
  while (cinfo.output_scanline < cinfo.output_height && !err.truncated) {
    JSAMPROW row = img.TopRow(cinfo.output_scanline);
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  // Finishing before all scanlines are read is an error in libjpeg; destroying alone is enough to
  // abandon the work.
  if (!err.truncated) jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  // The flag is read after finishing, because that step reads on to the end marker and may itself
  // run out of data.
  return !err.truncated;
}

bool EncodeInto(const Raster& img, int quality, unsigned char*& buffer, unsigned long& length) {
  jpeg_compress_struct cinfo;
  ErrorManager err;
  InitErrors(err);
  cinfo.err = &err.pub;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &length);
  cinfo.image_width = img.width;
  cinfo.image_height = img.height;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_EXT_BGR;
  // The defaults depend on in_color_space, so that is set before; they also reset the quantization
  // tables, so the quality comes after.
  jpeg_set_defaults(&cinfo);
  // Quality is clamped to 1..100: 0 becomes 1 and 150 becomes 100.
  jpeg_set_quality(&cinfo, quality < 1 ? 1 : quality > 100 ? 100 : quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // libjpeg's row type is not const, though the compressor only reads the row.
    JSAMPROW row = const_cast<JSAMPROW>(img.TopRow(cinfo.next_scanline));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

bool DecodeJpeg(const uint8_t* data, size_t size, Raster& out) {
  if (size < 4 || size > kMaxFileBytes) return false;
  Raster img;
  if (!DecodeInto(data, size, img)) return false;
  out = std::move(img);
  return true;
}

bool EncodeJpeg(const Raster& img, int quality, Bytes& out) {
  if (img.Empty()) return false;
  unsigned char* buffer = nullptr;
  unsigned long length = 0;
  const bool ok = EncodeInto(img, quality, buffer, length);
  if (ok) out.assign(buffer, buffer + length);
  // libjpeg allocates the buffer with malloc, so it is released with free, after the copy.
  free(buffer);
  return ok;
}

}  // namespace stratum
