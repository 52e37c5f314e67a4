/*
 * Converts overlay marks to and from their byte form. The encoder appends fields in a fixed order
 * through Put16, and the decoder takes them in the same order through Reader, which checks the
 * remaining length before each step. A change to the order or width of a field must therefore be
 * made on both sides.
 */
#include "OverlayMarks.h"

#include <cstring>

namespace stratum {

namespace {

const char kMagic[4] = {'O', 'V', 'M', '1'};

// Low byte first: 0x0102 is written as 02 01.
void Put16(std::vector<unsigned char>& out, unsigned v) {
  out.push_back((unsigned char)(v & 0xFF));
  out.push_back((unsigned char)((v >> 8) & 0xFF));
}

// A cursor over the input. p and left move together in Take, and a failed Take moves neither, so
// no read passes the end.
struct Reader {
  const unsigned char* p;
  size_t left;
  bool Take(size_t n, const unsigned char*& at) {
    if (left < n) return false;
    at = p;
    p += n;
    left -= n;
    return true;
  }
  bool U8(unsigned& v) {
    const unsigned char* at;
    if (!Take(1, at)) return false;
    v = at[0];
    return true;
  }
  bool U16(unsigned& v) {
    const unsigned char* at;
    if (!Take(2, at)) return false;
    v = (unsigned)at[0] | ((unsigned)at[1] << 8);
    return true;
  }
};

bool KnownKind(unsigned kind) { return kind >= 1 && kind <= 5; }

}  // namespace

std::vector<unsigned char> EncodeOverlayMarks(const std::vector<OverlayMark>& marks) {
  std::vector<unsigned char> out(kMagic, kMagic + 4);
  // Marks beyond the limit are left out, so the count written never exceeds what the decoder
  // accepts.
  const size_t count = marks.size() < kMaxOverlayMarks ? marks.size() : kMaxOverlayMarks;
  Put16(out, (unsigned)count);
  for (size_t i = 0; i < count; ++i) {
    const OverlayMark& m = marks[i];
    out.push_back((unsigned char)m.kind);
    out.push_back(GetRValue(m.color));
    out.push_back(GetGValue(m.color));
    out.push_back(GetBValue(m.color));
    const size_t points = m.points.size() < kMaxOverlayPoints ? m.points.size() : kMaxOverlayPoints;
    Put16(out, (unsigned)points);
    for (size_t k = 0; k < points; ++k) {
      // Negative coordinates are kept as two's complement: -5 becomes 0xFFFB, written as FB FF.
      Put16(out, (unsigned)(uint16_t)(int16_t)m.points[k].x);
      Put16(out, (unsigned)(uint16_t)(int16_t)m.points[k].y);
    }
    // The length field has 16 bits, so text is cut at 65535 bytes.
    const size_t text = m.text.size() < 0xFFFF ? m.text.size() : 0xFFFF;
    Put16(out, (unsigned)text);
    out.insert(out.end(), m.text.begin(), m.text.begin() + (ptrdiff_t)text);
  }
  return out;
}

bool DecodeOverlayMarks(const unsigned char* data, size_t size, std::vector<OverlayMark>& marks) {
  marks.clear();
  if (!data || size == 0) return true;
  Reader r{data, size};
  const unsigned char* magic;
  unsigned count;
  // The order matters: magic points at four valid bytes only once Take has succeeded.
  if (!r.Take(4, magic) || memcmp(magic, kMagic, 4) != 0 || !r.U16(count) || count > kMaxOverlayMarks)
    return false;
  // Marks gather here first, so damage found in a later mark still leaves the caller's list empty.
  std::vector<OverlayMark> read;
  for (unsigned i = 0; i < count; ++i) {
    OverlayMark m;
    unsigned kind, red, green, blue, points, text;
    if (!r.U8(kind) || !KnownKind(kind) || !r.U8(red) || !r.U8(green) || !r.U8(blue) || !r.U16(points) ||
        points > kMaxOverlayPoints)
      return false;
    m.kind = (int)kind;
    m.color = RGB(red, green, blue);
    for (unsigned k = 0; k < points; ++k) {
      unsigned x, y;
      if (!r.U16(x) || !r.U16(y)) return false;
      // Going through int16_t restores the sign: 0xFFFB becomes -5, not 65531.
      m.points.push_back(POINT{(LONG)(int16_t)(uint16_t)x, (LONG)(int16_t)(uint16_t)y});
    }
    const unsigned char* at;
    if (!r.U16(text) || !r.Take(text, at)) return false;
    m.text.assign((const char*)at, text);
    read.push_back(std::move(m));
  }
  // Bytes left over after the last mark make the whole input invalid.
  if (r.left != 0) return false;
  marks = std::move(read);
  return true;
}

}  // namespace stratum
