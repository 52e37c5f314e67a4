// Kept apart from the platform headers: libjpeg's INT32 differs from the Windows one.
#include <testing/Jpeg.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace suitetest {

std::string EncodeJpeg(int width, int height, const std::vector<uint8_t>& rgb, int quality) {
  // A buffer shorter than width * height * 3 is refused, which keeps the row copies below in
  // range: a 2 by 2 picture needs 12 bytes. Surplus bytes are ignored.
  if (width <= 0 || height <= 0 || rgb.size() < static_cast<size_t>(width) * height * 3) return std::string();
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  // Starting from null and zero makes libjpeg allocate the output itself and replace it as it
  // grows. The pointer and size are final only after jpeg_finish_compress, and the memory is
  // released with free.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so that is set first; the quality comes after, since
  // the defaults would overwrite it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  while (info.next_scanline < info.image_height) {
    const size_t at = static_cast<size_t>(info.next_scanline) * row.size();
    row.assign(rgb.begin() + at, rgb.begin() + at + row.size());
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string out(reinterpret_cast<char*>(buffer), size);
  free(buffer);
  return out;
}

namespace {
struct DecodeError {
  // Must stay the first member: StopDecoding casts the jpeg_error_mgr pointer back to the whole
  // DecodeError.
  jpeg_error_mgr mgr;
  jmp_buf jump;
};
// libjpeg does not expect error_exit to return, and its standard handler ends the process. The
// jump leads back to the setjmp in DecodeJpeg instead.
void StopDecoding(j_common_ptr info) { longjmp(reinterpret_cast<DecodeError*>(info->err)->jump, 1); }
}  // namespace

int JpegPicture::Grey(int x, int y) const {
  const size_t at = (static_cast<size_t>(y) * width + x) * 3;
  // The weights add up to 1000, so the result stays within 0 to 255; pure red gives 299 * 255 /
  // 1000 = 76.
  return (299 * rgb[at] + 587 * rgb[at + 1] + 114 * rgb[at + 2]) / 1000;
}

bool DecodeJpeg(const std::string& bytes, JpegPicture& out) {
  if (bytes.empty()) return false;
  jpeg_decompress_struct info;
  DecodeError error;
  info.err = jpeg_std_error(&error.mgr);
  error.mgr.error_exit = StopDecoding;
  JpegPicture picture;
  // Errors raised by the decoding calls below land here. The picture is declared above this point,
  // so the jump does not skip its destructor.
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  // Has to stand between reading the header, which sets the default, and starting; the rows below
  // rely on three bytes per pixel.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  picture.width = static_cast<int>(info.output_width);
  picture.height = static_cast<int>(info.output_height);
  picture.rgb.resize(static_cast<size_t>(picture.width) * picture.height * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = picture.rgb.data() + static_cast<size_t>(info.output_scanline) * picture.width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  // The caller's picture is replaced only after a complete decode; a failure leaves it as it was.
  out = std::move(picture);
  return true;
}

}  // namespace suitetest
