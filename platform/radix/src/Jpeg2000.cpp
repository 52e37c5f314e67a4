// JPEG 2000 pixel data through OpenJPEG, which DCMTK has no codec for.
#include <radix/PixelCore.h>

#include <cstring>
#include <memory>

#include <openjpeg.h>

namespace radix {
namespace {

// The compressed bytes, borrowed from the caller, and the read position. The callbacks keep at no
// greater than size, so size - at cannot wrap below zero.
struct MemoryStream {
  const uint8_t* data;
  size_t size;
  size_t at;
};

OPJ_SIZE_T Read(void* buffer, OPJ_SIZE_T bytes, void* user) {
  auto* s = static_cast<MemoryStream*>(user);
  // OpenJPEG takes -1 cast to OPJ_SIZE_T as the end of the stream; a shorter read near the end is
  // returned as its real length.
  if (s->at >= s->size) return OPJ_SIZE_T(-1);
  const size_t n = std::min<size_t>(bytes, s->size - s->at);
  std::memcpy(buffer, s->data + s->at, n);
  s->at += n;
  return n;
}
OPJ_OFF_T Skip(OPJ_OFF_T bytes, void* user) {
  auto* s = static_cast<MemoryStream*>(user);
  if (bytes < 0) return -1;
  const size_t n = std::min<size_t>(size_t(bytes), s->size - s->at);
  s->at += n;
  return OPJ_OFF_T(n);
}
OPJ_BOOL Seek(OPJ_OFF_T to, void* user) {
  auto* s = static_cast<MemoryStream*>(user);
  // A position equal to size is accepted: it is the end, where the next Read reports that nothing
  // is left.
  if (to < 0 || size_t(to) > s->size) return OPJ_FALSE;
  s->at = size_t(to);
  return OPJ_TRUE;
}
// Swallows the library's messages; callers of DecodeJpeg2000 get the error string instead.
void Quiet(const char*, void*) {}

// These deleters let unique_ptr release the library's objects on each early return below.
struct CodecDeleter {
  void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct StreamDeleter {
  void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct ImageDeleter {
  void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};

}  // namespace

bool DecodeJpeg2000(const uint8_t* data, size_t size, uint32_t rows, uint32_t columns, uint32_t samples,
                    uint32_t bytesPerSample, std::vector<uint8_t>& out, std::string& error) {
  // Checked first because the signature test below reads bytes 4 to 7.
  if (size < 12) {
    error = "JPEG 2000 data: too short";
    return false;
  }
  // A JP2 file starts with its signature box; a bare codestream with SOC.
  const bool jp2 = std::memcmp(data + 4, "jP  ", 4) == 0;
  std::unique_ptr<opj_codec_t, CodecDeleter> codec(
      opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
  opj_set_error_handler(codec.get(), Quiet, nullptr);
  opj_set_warning_handler(codec.get(), Quiet, nullptr);
  opj_set_info_handler(codec.get(), Quiet, nullptr);
  opj_dparameters_t params;
  opj_set_default_decoder_parameters(&params);
  if (!opj_setup_decoder(codec.get(), &params)) {
    error = "JPEG 2000 data: decoder not set up";
    return false;
  }
  // Declared before the stream, which holds a pointer to it, so that it is destroyed after the
  // stream.
  MemoryStream ms{data, size, 0};
  std::unique_ptr<opj_stream_t, StreamDeleter> stream(opj_stream_create(1 << 16, OPJ_TRUE));
  // No free function is given, since ms lives on the stack and its bytes belong to the caller.
  opj_stream_set_user_data(stream.get(), &ms, nullptr);
  opj_stream_set_user_data_length(stream.get(), size);
  opj_stream_set_read_function(stream.get(), Read);
  opj_stream_set_skip_function(stream.get(), Skip);
  opj_stream_set_seek_function(stream.get(), Seek);
  opj_image_t* raw = nullptr;
  if (!opj_read_header(stream.get(), codec.get(), &raw) || !raw) {
    error = "JPEG 2000 data: header not readable";
    return false;
  }
  std::unique_ptr<opj_image_t, ImageDeleter> image(raw);
  // The codestream's size must be the image's before the decoder allocates anything for it.
  if (image->numcomps != samples || image->x1 - image->x0 != columns || image->y1 - image->y0 != rows) {
    error = "JPEG 2000 data: size or components differ from the image attributes";
    return false;
  }
  if (!opj_decode(codec.get(), stream.get(), image.get()) || !opj_end_decompress(codec.get(), stream.get())) {
    error = "JPEG 2000 data: not decoded";
    return false;
  }
  const size_t n = size_t(rows) * columns;
  // Samples are interleaved by pixel, low byte first, whatever the planes of the decoder look
  // like.
  out.assign(n * samples * bytesPerSample, 0);
  for (uint32_t c = 0; c < samples; ++c) {
    const opj_image_comp_t& comp = image->comps[c];
    // Each component must have one value per pixel, or the index i below would not name the same
    // pixel in its plane.
    if (!comp.data || comp.w != columns || comp.h != rows || comp.dx != 1 || comp.dy != 1) {
      error = "JPEG 2000 data: subsampled components not supported";
      return false;
    }
    for (size_t i = 0; i < n; ++i) {
      // The cast keeps the two's complement bits of signed values: -2 is stored in two bytes as FE
      // FF.
      const uint32_t v = uint32_t(comp.data[i]);
      // For three samples of one byte, pixel 5 of component 1 goes to byte (5 * 3 + 1) * 1 = 16.
      uint8_t* d = out.data() + (i * samples + c) * bytesPerSample;
      d[0] = uint8_t(v);
      if (bytesPerSample == 2) d[1] = uint8_t(v >> 8);
    }
  }
  error.clear();
  return true;
}

}  // namespace radix
