// Decoders and encoders of the picture formats, between file bytes and a Raster.
// Decoders refuse truncated or inconsistent data and sizes beyond the Raster limits;
// none throws, none prints.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Raster.h"

namespace stratum {

// The picture type codes (the same numbers as CXIMAGE_FORMAT_*).
enum class ImageFormat : uint32_t { Unknown = 0, Bmp = 1, Gif = 2, Jpg = 3, Png = 4, Tif = 6 };

using Bytes = std::vector<uint8_t>;

// The format that the first bytes announce, Unknown when none of ours.
ImageFormat SniffFormat(const uint8_t* data, size_t size);

bool DecodeBmp(const uint8_t* data, size_t size, Raster& out);
bool DecodeJpeg(const uint8_t* data, size_t size, Raster& out);
bool DecodePng(const uint8_t* data, size_t size, Raster& out);
bool DecodeGif(const uint8_t* data, size_t size, Raster& out);
// Reads page `frame` (from 0); pageCount receives the number of pages when not null.
bool DecodeTiff(const uint8_t* data, size_t size, uint32_t frame, Raster& out, uint32_t* pageCount);

bool EncodeBmp(const Raster& img, Bytes& out);
// quality 1..100.
bool EncodeJpeg(const Raster& img, int quality, Bytes& out);
bool EncodePng(const Raster& img, Bytes& out);
// Every page of `pages` into one TIFF file, LZW-compressed when compress is set.
bool EncodeTiff(const std::vector<const Raster*>& pages, bool compress, Bytes& out);

// Decodes by the given format, or by the sniffed one when format is Unknown.
bool DecodeImage(const uint8_t* data, size_t size, ImageFormat format, uint32_t frame, Raster& out,
                 uint32_t* pageCount = nullptr);
// Encodes one picture; false for formats without a writer (GIF and the rest).
bool EncodeImage(const Raster& img, ImageFormat format, int jpegQuality, Bytes& out);

// The writable format named by a file's extension (any case): bmp, jpg/jpeg, png, tif/tiff.
ImageFormat FormatFromExtension(const std::string& path);

// Whole-file helpers; reading refuses files over kMaxFileBytes.
bool ReadWholeFile(const std::string& path, Bytes& out);
bool WriteWholeFile(const std::string& path, const Bytes& data);

}  // namespace stratum
