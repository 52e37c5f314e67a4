/*
 * Carries still frames into and out of the JPEG file format and runs libjpeg in both directions,
 * so that pixels and entropy bits can be compared. WrapWithMarkers builds a file from a frame and
 * the tables of TablesOfLibjpeg, ready for DecodeWithLibjpeg; EntropyData takes the coded bits
 * back out of what EncodeWithLibjpeg writes. Each call creates and destroys its own libjpeg
 * object, so nothing is shared between calls. The standard error handler is used, which ends the
 * process on a fatal libjpeg error instead of returning.
 */
#include "LibjpegPeer.h"

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

namespace libjpegpeer {

namespace {

// Width, height and quality take two bytes each; entropy data follows at once.
const int kFrameHeader = 6;

// Coding position -> natural index, walked out along the anti-diagonals.
std::vector<int> ZigzagOrder() {
  std::vector<int> order;
  for (int s = 0; s < 15; ++s) {
    for (int i = 0; i <= s; ++i) {
      // s is row + col. Odd diagonals run downwards and even ones upwards, so the order begins 0,
      // 1, 8, 16, 9, 2. Past s = 7 the walk leaves the block, and the test below skips those
      // positions.
      const int row = s % 2 ? i : s - i, col = s - row;
      if (row < 8 && col < 8) order.push_back(row * 8 + col);
    }
  }
  return order;
}

// JPEG segments are big-endian, unlike the frame header: 17 is written as 00 11.
void PutU16(std::string& s, int v) {
  s += (char)(v >> 8);
  s += (char)(v & 0xFF);
}

}  // namespace

LibjpegTables TablesOfLibjpeg(int quality) {
  jpeg_compress_struct c;
  jpeg_error_mgr e;
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  // Must precede jpeg_set_defaults, which picks the components and their tables from the input
  // colour space.
  c.in_color_space = JCS_RGB;
  c.input_components = 3;
  jpeg_set_defaults(&c);
  // TRUE limits entries to 255, so WrapWithMarkers can write each in one byte.
  jpeg_set_quality(&c, quality, TRUE);
  LibjpegTables t;
  for (int q = 0; q < 2; ++q)
    for (int i = 0; i < 64; ++i) t.quant[q][i] = c.quant_tbl_ptrs[q]->quantval[i];
  const JHUFF_TBL* huffman[4] = {c.dc_huff_tbl_ptrs[0], c.dc_huff_tbl_ptrs[1], c.ac_huff_tbl_ptrs[0],
                                 c.ac_huff_tbl_ptrs[1]};
  for (int h = 0; h < 4; ++h) {
    for (int l = 0; l <= 16; ++l) t.bits[h][l] = huffman[h]->bits[l];
    for (int i = 0; i < 256; ++i) t.values[h][i] = huffman[h]->huffval[i];
  }
  jpeg_destroy_compress(&c);
  return t;
}

// A JFIF-style file around one of our frames, with libjpeg's tables for the frame's quality.
std::string WrapWithMarkers(const std::string& frame) {
  // The cast avoids sign extension: 0xB0 must read as 176, not -80.
  const auto byte = [&](int i) { return (int)(uint8_t)frame[i]; };
  const int width = byte(0) | byte(1) << 8, height = byte(2) | byte(3) << 8, quality = byte(4) | byte(5) << 8;
  const LibjpegTables t = TablesOfLibjpeg(quality);
  const std::vector<int> zigzag = ZigzagOrder();
  std::string s = "\xFF\xD8";
  s += "\xFF\xDB";
  // A segment's length counts its own two bytes: 2 plus two tables of an id and 64 entries is 132.
  PutU16(s, 2 + 2 * 65);
  for (int q = 0; q < 2; ++q) {
    s += (char)q;
    for (int k = 0; k < 64; ++k) s += (char)t.quant[q][zigzag[k]];
  }
  s += "\xFF\xC0";
  PutU16(s, 17);
  s += (char)8;
  PutU16(s, height);
  PutU16(s, width);
  // Three components: the first sampled 2 x 2 with quantisation table 0, the others 1 x 1 with
  // table 1.
  s += std::string("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10);
  // The high digit is the class, 0 for DC and 1 for AC, and the low digit the table id, in the
  // order of LibjpegTables.
  const int classes[4] = {0x00, 0x01, 0x10, 0x11};
  for (int h = 0; h < 4; ++h) {
    int count = 0;
    for (int l = 1; l <= 16; ++l) count += t.bits[h][l];
    s += "\xFF\xC4";
    PutU16(s, 2 + 1 + 16 + count);
    s += (char)classes[h];
    for (int l = 1; l <= 16; ++l) s += (char)t.bits[h][l];
    for (int i = 0; i < count; ++i) s += (char)t.values[h][i];
  }
  s += "\xFF\xDA";
  PutU16(s, 12);
  s += std::string("\x03\x01\x00\x02\x11\x03\x11\x00\x3F\x00", 10);
  for (size_t i = kFrameHeader; i < frame.size(); ++i) {
    s += frame[i];
    // A bare FF would be read as the start of a marker.
    if ((uint8_t)frame[i] == 0xFF) s += '\0';
  }
  return s + "\xFF\xD9";
}

// libjpeg's decoding of a file into rows of blue, green, red in stream order.
std::vector<std::string> DecodeWithLibjpeg(const std::string& file, int* width, int* height) {
  jpeg_decompress_struct d;
  jpeg_error_mgr e;
  d.err = jpeg_std_error(&e);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, (const unsigned char*)file.data(), file.size());
  jpeg_read_header(&d, TRUE);
  // These settings belong between jpeg_read_header, which sets defaults, and
  // jpeg_start_decompress, which acts on them.
  d.dct_method = JDCT_IFAST;
  d.do_fancy_upsampling = FALSE;
  d.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&d);
  *width = (int)d.output_width;
  *height = (int)d.output_height;
  std::vector<std::string> rows;
  std::string row(d.output_width * 3, '\0');
  while (d.output_scanline < d.output_height) {
    JSAMPROW p = (JSAMPROW)&row[0];
    jpeg_read_scanlines(&d, &p, 1);
    rows.push_back(row);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return rows;
}

// libjpeg's encoding at quality 30 with the fast transform; rows handed over in memory order.
std::string EncodeWithLibjpeg(const mediatest::Dib& dib) {
  jpeg_compress_struct c;
  jpeg_error_mgr e;
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  // Starting from null makes libjpeg allocate the buffer, which the caller must free.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = dib.width;
  c.image_height = dib.height;
  c.input_components = 3;
  c.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 30, TRUE);
  c.dct_method = JDCT_IFAST;
  // Keeps the standard Huffman tables; optimised ones would change the bits being compared.
  c.optimize_coding = FALSE;
  jpeg_start_compress(&c, TRUE);
  for (int row = 0; row < dib.height; ++row) {
    JSAMPROW p = (JSAMPROW)&dib.bytes[(size_t)row * dib.Stride()];
    jpeg_write_scanlines(&c, &p, 1);
  }
  jpeg_finish_compress(&c);
  std::string file((const char*)buffer, size);
  free(buffer);
  jpeg_destroy_compress(&c);
  return file;
}

// The entropy-coded bytes of a baseline file without restarts, byte stuffing removed.
std::string EntropyData(const std::string& file) {
  size_t at = file.find("\xFF\xDA");
  if (at == std::string::npos) return {};
  // Skips the marker and the scan header, whose length counts itself: a length of 12 moves on by
  // 14 bytes.
  at += 2 + (((uint8_t)file[at + 2] << 8) | (uint8_t)file[at + 3]);
  std::string data;
  for (; at < file.size(); ++at) {
    if ((uint8_t)file[at] == 0xFF) {
      if (at + 1 < file.size() && file[at + 1] == 0) {
        data += '\xFF';
        ++at;
        continue;
      }
      // FF followed by anything but 0 is a marker and ends the scan.
      break;
    }
    data += file[at];
  }
  return data;
}

}  // namespace libjpegpeer
