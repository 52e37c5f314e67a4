/*
 * Chooses the codec for a picture and moves whole files to and from memory. DecodeImage sniffs the
 * leading bytes when the caller names no format, then hands over to one decoder; EncodeImage
 * switches on the format alone, which FormatFromExtension can supply from a path. The functions
 * share no state and report failure by false or Unknown.
 */
#include "ImageCodecs.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace stratum {

ImageFormat SniffFormat(const uint8_t* data, size_t size) {
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') return ImageFormat::Bmp;
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return ImageFormat::Jpg;
  if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0) return ImageFormat::Png;
  if (size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0))
    return ImageFormat::Gif;
  // II and MM give the byte order, little-endian and big-endian; the star marks classic TIFF and
  // the plus BigTIFF.
  if (size >= 4 && (std::memcmp(data, "II*\0", 4) == 0 || std::memcmp(data, "MM\0*", 4) == 0 ||
                    std::memcmp(data, "II+\0", 4) == 0 || std::memcmp(data, "MM\0+", 4) == 0))
    return ImageFormat::Tif;
  return ImageFormat::Unknown;
}

bool DecodeImage(const uint8_t* data, size_t size, ImageFormat format, uint32_t frame, Raster& out,
                 uint32_t* pageCount) {
  if (!data || size == 0) return false;
  if (format == ImageFormat::Unknown) format = SniffFormat(data, size);
  // Set before the dispatch because only the TIFF decoder is given pageCount to fill in.
  if (pageCount) *pageCount = 1;
  // The other formats are read as a single picture, so a frame above 0 does not exist in them.
  if (frame > 0 && format != ImageFormat::Tif) return false;
  switch (format) {
    case ImageFormat::Bmp:
      return DecodeBmp(data, size, out);
    case ImageFormat::Jpg:
      return DecodeJpeg(data, size, out);
    case ImageFormat::Png:
      return DecodePng(data, size, out);
    case ImageFormat::Gif:
      return DecodeGif(data, size, out);
    case ImageFormat::Tif:
      return DecodeTiff(data, size, frame, out, pageCount);
    default:
      return false;
  }
}

bool EncodeImage(const Raster& img, ImageFormat format, int jpegQuality, Bytes& out) {
  switch (format) {
    case ImageFormat::Bmp:
      return EncodeBmp(img, out);
    case ImageFormat::Jpg:
      return EncodeJpeg(img, jpegQuality, out);
    case ImageFormat::Png:
      return EncodePng(img, out);
    case ImageFormat::Tif:
      // A single picture is written as a one-page TIFF, compressed.
      return EncodeTiff({&img}, true, out);
    default:
      return false;
  }
}

ImageFormat FormatFromExtension(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t sep = path.find_last_of("/\\");
  // A dot before the last separator belongs to a directory: in "scan.v2/page" the dot is at 4 and
  // the slash at 7, so there is no extension.
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return ImageFormat::Unknown;
  std::string ext = path.substr(dot + 1);
  // tolower is undefined for negative values other than EOF, hence the cast for bytes above 127.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "bmp") return ImageFormat::Bmp;
  if (ext == "jpg" || ext == "jpeg") return ImageFormat::Jpg;
  if (ext == "png") return ImageFormat::Png;
  if (ext == "tif" || ext == "tiff") return ImageFormat::Tif;
  return ImageFormat::Unknown;
}

bool ReadWholeFile(const std::string& path, Bytes& out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  struct stat st;
  // The open handle is examined rather than the path, so the size belongs to the very file that is
  // read.
  bool ok = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
            static_cast<uint64_t>(st.st_size) <= kMaxFileBytes;
  if (ok) {
    Bytes bytes(static_cast<size_t>(st.st_size));
    // A short read is a failure and leaves out as it was; an empty file succeeds with no bytes.
    ok = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (ok) out = std::move(bytes);
  }
  std::fclose(f);
  return ok;
}

bool WriteWholeFile(const std::string& path, const Bytes& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  // fclose flushes buffered data and can fail on a full disk, so its result counts too. It comes
  // first in the expression so that the file is closed even after a failed write.
  ok = (std::fclose(f) == 0) && ok;
  // A partly written file is removed rather than left behind.
  if (!ok) std::remove(path.c_str());
  return ok;
}

}  // namespace stratum
