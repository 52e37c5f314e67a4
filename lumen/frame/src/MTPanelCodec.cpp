// CMTPanel's codec: the fields and the commands of the teaching panel's byte protocol. Every
// operation checks the buffer's size before it touches a byte, so a command cut short by the end
// of a received buffer decodes as 0 (a failing command) instead of reading past it.
#include <frame/MTPanel.h>

#include <radix/CImageParam.h>

#include <cstring>

namespace {

// The subtraction keeps a large byte count from overflowing, which offset + bytes could do. With
// size 10, two bytes fit at offset 8 but not at 9, where only 1 is left. Zero bytes fit even at
// offset == size, which lets an empty string or overlay end exactly at the buffer's end.
bool Fits(int size, int offset, int bytes) { return offset >= 0 && bytes >= 0 && size - offset >= bytes; }

// Only the low 16 bits count, so callers may pass a wider word unmasked: 0xFFFF gives -1, 0x8000
// gives -32768 and 0x0005FFFF gives -1 as well.
int SignExtend16(unsigned v) { return int(static_cast<short>(static_cast<unsigned short>(v & 0xFFFF))); }

// Display switches in the display-bits byte; the four high bits stay 0.
const int kBitDicomInfo = 1, kBitOverlay = 2, kBitRuler = 4, kBitLocalizer = 8;
// These bits belong to a byte of their own, separate from the display bits, so the two sets may
// reuse the same values. Both ends of the wire depend on them.
const int kBitFlip = 1, kBitReverse = 2, kBitRotated = 4, kBitInverse = 8, kBitInterpolate = 16;

// Flip and inverse together give 1 | 8 = 9. Any nonzero rotation sets the same single bit, so one
// and three quarter turns look alike on the wire.
int OrientationBits(const CImageParam& p) {
  return (p.m_nFlip ? kBitFlip : 0) | (p.m_nReverse ? kBitReverse : 0) | (p.m_nRotate ? kBitRotated : 0) |
         (p.m_nInverse ? kBitInverse : 0) | (p.m_nInterpolate ? kBitInterpolate : 0);
}

// The byte states all five settings, so a clear bit switches its setting off rather than leaving
// it alone. The rotation also depends on what p holds on entry, so p must start out with the
// receiving view's own values.
void ApplyOrientationBits(CImageParam& p, int bits) {
  p.m_nFlip = (bits & kBitFlip) ? 1 : 0;
  p.m_nReverse = (bits & kBitReverse) ? 1 : 0;
  // Only "rotated" travels: a view already turned keeps its quarter turns, an upright one turns
  // once (the rotation member counts quarter turns, so the bit's own value would mean upright).
  if (!(bits & kBitRotated))
    p.m_nRotate = 0;
  else if (p.m_nRotate % 4 == 0)
    p.m_nRotate = 1;
  p.m_nInverse = (bits & kBitInverse) ? 1 : 0;
  p.m_nInterpolate = (bits & kBitInterpolate) ? 1 : 0;
}

// DICOM info and ruler together give 1 | 4 = 5. Any nonzero switch counts as on and comes back as
// 1.
int DisplayBits(const CImageParam& p) {
  return (p.m_nShowDicomInfo ? kBitDicomInfo : 0) | (p.m_nShowOverlay ? kBitOverlay : 0) |
         (p.m_nShowRuler ? kBitRuler : 0) | (p.m_nShowLocalizer ? kBitLocalizer : 0);
}

// All four switches are overwritten, a clear bit meaning off; the high bits are ignored.
void ApplyDisplayBits(CImageParam& p, int bits) {
  p.m_nShowDicomInfo = (bits & kBitDicomInfo) ? 1 : 0;
  p.m_nShowOverlay = (bits & kBitOverlay) ? 1 : 0;
  p.m_nShowRuler = (bits & kBitRuler) ? 1 : 0;
  p.m_nShowLocalizer = (bits & kBitLocalizer) ? 1 : 0;
}

// Writes a run of fields; any field that does not fit makes the whole run 0.
class Writer {
 public:
  // The start is kept beside the moving position so that Done can give a length relative to it.
  // This lets several commands be packed back to back into one buffer, each beginning where the
  // previous one ended.
  Writer(unsigned char* buf, int size, int offset)
      : m_buf(buf), m_size(size), m_start(offset), m_at(offset) {}
  Writer& Byte(int v) { return Step(CMTPanel::EncodeNumByte(v, m_buf, m_size, m_at)); }
  Writer& Short(int v) { return Step(CMTPanel::EncodeNumShort(v, m_buf, m_size, m_at)); }
  Writer& Float(float v) { return Step(CMTPanel::EncodeFloat(v, m_buf, m_size, m_at)); }
  Writer& Point(CPoint v) { return Step(CMTPanel::EncodeMousePoint(v, m_buf, m_size, m_at)); }
  Writer& Text(const CString& v) { return Step(CMTPanel::EncodeString(v, m_buf, m_size, m_at)); }
  Writer& Bytes(const unsigned char* data, int length) {
    // Raw bytes do not go through Step, because a run of length 0 is valid here while Step takes 0
    // as failure.
    if (m_ok && length >= 0 && Fits(m_size, m_at, length)) {
      // An empty run may come with a null pointer, which memcpy must not be given even for 0
      // bytes.
      if (length) memcpy(m_buf + m_at, data, size_t(length));
      m_at += length;
    } else {
      m_ok = false;
    }
    return *this;
  }
  // Gives the number of bytes written, not the end offset; callers add it to their own offset. 0
  // can stand for failure because each run in this codec starts with an opcode or flags byte, so a
  // good one is at least 1 long.
  int Done() const { return m_ok ? m_at - m_start : 0; }

 private:
  // Failure sticks: once a field has not fitted, the position stays put and Done gives 0. The
  // field function has already run by the time Step is called, so a later, shorter field may still
  // write at the stuck position. After a 0 the bytes from the start offset on mean nothing.
  Writer& Step(int n) {
    if (m_ok && n > 0)
      m_at += n;
    else
      m_ok = false;
    return *this;
  }
  unsigned char* m_buf;
  int m_size, m_start, m_at;
  bool m_ok = true;
};

// Reads a run of fields; a field that does not fit makes the whole run 0.
class Reader {
 public:
  // Must read the fields in the order and widths Writer used, since the wire carries no field tags
  // to resynchronise on.
  Reader(const unsigned char* buf, int size, int offset)
      : m_buf(buf), m_size(size), m_start(offset), m_at(offset) {}
  Reader& Byte(int& v) { return Step(CMTPanel::DecodeNumByte(v, m_buf, m_size, m_at)); }
  Reader& Char(int& v) { return Step(CMTPanel::DecodeNumChar(v, m_buf, m_size, m_at)); }
  Reader& Short(int& v) { return Step(CMTPanel::DecodeNumShort(v, m_buf, m_size, m_at)); }
  Reader& Float(float& v) { return Step(CMTPanel::DecodeFloat(v, m_buf, m_size, m_at)); }
  Reader& Point(CPoint& v) { return Step(CMTPanel::DecodeMousePoint(v, m_buf, m_size, m_at)); }
  Reader& Text(CString& v) { return Step(CMTPanel::DecodeString(v, m_buf, m_size, m_at)); }
  // Consumes one byte and fails the whole run if it is another command's opcode, so a decoder
  // called at the wrong place returns 0.
  Reader& Opcode(int expected) {
    int op = 0;
    Byte(op);
    if (op != expected) m_ok = false;
    return *this;
  }
  // Hands out a pointer into the received buffer, not a copy, so the data last only as long as
  // that buffer. RecvSetOverlay turns them into words of its own before it returns.
  Reader& Bytes(const unsigned char*& data, int length) {
    if (m_ok && Fits(m_size, m_at, length)) {
      data = m_buf + m_at;
      m_at += length;
    } else {
      m_ok = false;
    }
    return *this;
  }
  bool Ok() const { return m_ok; }
  int Done() const { return m_ok ? m_at - m_start : 0; }

 private:
  // As in Writer, the first failure is final, but later fields may still be decoded from the stuck
  // position into their targets. Targets therefore count only if Ok or Done reports success, which
  // is why the decoders below read into locals.
  Reader& Step(int n) {
    if (m_ok && n > 0)
      m_at += n;
    else
      m_ok = false;
    return *this;
  }
  const unsigned char* m_buf;
  int m_size, m_start, m_at;
  bool m_ok = true;
};

}  // namespace

// ============================================================================================
// fields
// ============================================================================================

int CMTPanel::EncodeNumByte(int value, unsigned char* buf, int size, int offset) {
  if (!buf || !Fits(size, offset, 1)) return 0;
  // Values outside one byte wrap silently: 256 becomes 0 and -1 becomes 255. Callers must check
  // the range where that matters, as MTAddImage does for the study index.
  buf[offset] = (unsigned char)(value & 0xFF);
  return 1;
}

int CMTPanel::DecodeNumByte(int& value, const unsigned char* buf, int size, int offset) {
  if (!buf || !Fits(size, offset, 1)) return 0;
  value = buf[offset];
  return 1;
}

// The signed counterpart of DecodeNumByte: 0xFF reads as -1 here and as 255 there. Both pair with
// EncodeNumByte, so the choice is made by the reader of each field.
int CMTPanel::DecodeNumChar(int& value, const unsigned char* buf, int size, int offset) {
  if (!buf || !Fits(size, offset, 1)) return 0;
  value = int(static_cast<signed char>(buf[offset]));
  return 1;
}

int CMTPanel::EncodeNumShort(int value, unsigned char* buf, int size, int offset) {
  if (!buf || !Fits(size, offset, 2)) return 0;
  // Low byte first: 300 is 0x012C and goes out as 2C 01, -2 as FE FF. Only -32768 to 32767
  // survives the round trip; 40000 would come back as -25536.
  buf[offset] = (unsigned char)(value & 0xFF);
  buf[offset + 1] = (unsigned char)((value >> 8) & 0xFF);
  return 2;
}

int CMTPanel::DecodeNumShort(int& value, const unsigned char* buf, int size, int offset) {
  if (!buf || !Fits(size, offset, 2)) return 0;
  value = SignExtend16(unsigned(buf[offset]) | (unsigned(buf[offset + 1]) << 8));
  return 2;
}

int CMTPanel::EncodeNum(unsigned int value, unsigned char* buf, int size, int offset) {
  if (!buf || !Fits(size, offset, 4)) return 0;
  // Shifting instead of copying memory fixes the order as low byte first on whatever machine runs
  // this.
  for (int i = 0; i < 4; ++i) buf[offset + i] = (unsigned char)((value >> (8 * i)) & 0xFF);
  return 4;
}

int CMTPanel::DecodeNum(unsigned int& value, const unsigned char* buf, int size, int offset) {
  if (!buf || !Fits(size, offset, 4)) return 0;
  // Cleared only after the size check, so a failed decode leaves the caller's value alone.
  value = 0;
  for (int i = 0; i < 4; ++i) value |= unsigned(buf[offset + i]) << (8 * i);
  return 4;
}

int CMTPanel::EncodeFloat(float value, unsigned char* buf, int size, int offset) {
  unsigned int bits = 0;
  static_assert(sizeof bits == sizeof value, "a float is 4 bytes on the wire");
  // The bit pattern travels, not a rounded number: 1.0f is 0x3F800000 and goes out as 00 00 80 3F.
  // memcpy gets the bits without breaking the aliasing rules a pointer cast would.
  memcpy(&bits, &value, sizeof bits);
  return EncodeNum(bits, buf, size, offset);
}

int CMTPanel::DecodeFloat(float& value, const unsigned char* buf, int size, int offset) {
  unsigned int bits = 0;
  if (!DecodeNum(bits, buf, size, offset)) return 0;
  memcpy(&value, &bits, sizeof value);
  return 4;
}

int CMTPanel::EncodeString(const CString& text, unsigned char* buf, int size, int offset) {
  int length = text.GetLength();
  // The length prefix is one byte, so a text over 255 characters is refused rather than cut. No
  // terminator is written; an empty text still takes 1 byte and so does not look like a failure.
  if (length > 255 || !buf || !Fits(size, offset, 1 + length)) return 0;
  buf[offset] = (unsigned char)length;
  if (length) memcpy(buf + offset + 1, static_cast<const char*>(text), size_t(length));
  return 1 + length;
}

int CMTPanel::DecodeString(CString& text, const unsigned char* buf, int size, int offset) {
  if (!buf || !Fits(size, offset, 1)) return 0;
  int length = buf[offset];
  // The length comes from the wire and needs its own check. With size 10, offset 4 and a length
  // byte of 5, the text needs bytes 5 to 9 and just fits, giving 6; a length byte of 6 gives 0.
  if (!Fits(size, offset + 1, length)) return 0;
  text = CString(reinterpret_cast<const char*>(buf + offset + 1), length);
  return 1 + length;
}

int CMTPanel::EncodeMousePoint(CPoint point, unsigned char* buf, int size, int offset) {
  // y takes the high half and x the low. x must be masked, or the sign bits of a negative x would
  // overwrite y: (-1, 5) packs to 0x0005FFFF and goes out as FF FF 05 00.
  unsigned int packed = (unsigned(point.y) << 16) | (unsigned(point.x) & 0xFFFFu);
  return EncodeNum(packed, buf, size, offset);
}

int CMTPanel::DecodeMousePoint(CPoint& point, const unsigned char* buf, int size, int offset) {
  unsigned int packed = 0;
  if (!DecodeNum(packed, buf, size, offset)) return 0;
  // Each half gets its sign back, so (-1, -1), which RecvMouseMove checks for to draw without an
  // icon, arrives intact.
  point.x = SignExtend16(packed);
  point.y = SignExtend16(packed >> 16);
  return 4;
}

// ============================================================================================
// parameter blocks
// ============================================================================================

namespace {

// The short block carries the scale and the window alone; the long one adds the relative mode
// and the offsets to each.
int EncodeBlock(const CImageParam& p, int flags, bool longBlock, unsigned char* buf, int size, int offset) {
  // A group is written only if its flag is set, in a fixed order that DecodeBlock must follow.
  // With all five groups a short block takes 1 + 4 + 4 + 4 + 1 + 1 = 15 bytes, a long one 1 + 4 +
  // 9 + 9 + 1 + 1 = 25.
  Writer w(buf, size, offset);
  w.Byte(flags);
  if (flags & MT_GroupPan) w.Point(CPoint(p.m_nCenterX, p.m_nCenterY));
  if (flags & MT_GroupScale) {
    w.Float(p.m_fScale);
    if (longBlock) w.Byte(p.m_nWindowMode).Float(p.m_fOffsetScale);
  }
  if (flags & MT_GroupWindow) {
    w.Short(p.m_nWindowWidth).Short(p.m_nWindowCenter);
    if (longBlock) w.Byte(p.m_nWindowMode).Short(p.m_nOffsetWidth).Short(p.m_nOffsetCenter);
  }
  if (flags & MT_GroupOrientation) w.Byte(OrientationBits(p));
  if (flags & MT_GroupDisplay) w.Byte(DisplayBits(p));
  return w.Done();
}

int DecodeBlock(CImageParam& p, bool longBlock, const unsigned char* buf, int size, int offset) {
  // Everything is read into a copy first, so a block cut short changes nothing.
  CImageParam q = p;
  Reader r(buf, size, offset);
  int flags = 0;
  // If even this byte is missing, flags stays 0, no group is read and the Ok test below returns 0.
  r.Byte(flags);
  if (flags & MT_GroupPan) {
    CPoint pt;
    r.Point(pt);
    q.m_nCenterX = pt.x;
    q.m_nCenterY = pt.y;
  }
  // The relative mode comes with both groups; the window group's, read later, wins.
  if (flags & MT_GroupScale) {
    r.Float(q.m_fScale);
    if (longBlock) r.Byte(q.m_nWindowMode).Float(q.m_fOffsetScale);
  }
  if (flags & MT_GroupWindow) {
    r.Short(q.m_nWindowWidth).Short(q.m_nWindowCenter);
    if (longBlock) r.Byte(q.m_nWindowMode).Short(q.m_nOffsetWidth).Short(q.m_nOffsetCenter);
  }
  int bits = 0;
  if (flags & MT_GroupOrientation) {
    r.Byte(bits);
    // q still holds the view's own rotation here, which the quarter-turn rule needs. Should the
    // byte have been missing, bits is 0 and the change to q is thrown away with it.
    ApplyOrientationBits(q, bits);
  }
  if (flags & MT_GroupDisplay) {
    r.Byte(bits);
    ApplyDisplayBits(q, bits);
  }
  // The single point of commit: up to here only q has changed.
  if (!r.Ok()) return 0;
  p = q;
  return r.Done();
}

}  // namespace

// The block does not say which form it has; only the command's opcode tells. Encoder and decoder
// must be paired, as a short block with the scale group alone is 5 bytes where the long reader
// expects 10.
int CMTPanel::EncodeImageParam(const CImageParam& p, int flags, unsigned char* buf, int size, int offset) {
  return EncodeBlock(p, flags, false, buf, size, offset);
}

int CMTPanel::DecodeImageParam(CImageParam& p, const unsigned char* buf, int size, int offset) {
  return DecodeBlock(p, false, buf, size, offset);
}

int CMTPanel::EncodeImageParam2(const CImageParam& p, int flags, unsigned char* buf, int size, int offset) {
  return EncodeBlock(p, flags, true, buf, size, offset);
}

int CMTPanel::DecodeImageParam2(CImageParam& p, const unsigned char* buf, int size, int offset) {
  return DecodeBlock(p, true, buf, size, offset);
}

// ============================================================================================
// commands
// ============================================================================================

int CMTPanel::EncodeSetMTImage(int study, int image, int slot, unsigned char* buf, int size, int offset) {
  // Six bytes: opcode, study as one unsigned byte, then image and slot as signed shorts. Larger
  // numbers would wrap to another image, so MTAddImage checks the ranges before it calls this.
  return Writer(buf, size, offset).Byte(MT_SetImage).Byte(study).Short(image).Short(slot).Done();
}

int CMTPanel::DecodeSetMTImage(int& study, int& image, int& slot, const unsigned char* buf, int size,
                               int offset) {
  // The outputs are set only once the whole command has been read. image and slot can come out
  // negative; RecvCmd turns a negative slot away itself.
  int s = 0, i = 0, t = 0;
  int n = Reader(buf, size, offset).Opcode(MT_SetImage).Byte(s).Short(i).Short(t).Done();
  if (n) study = s, image = i, slot = t;
  return n;
}

int CMTPanel::EncodeSetStartImageIndex(int index, unsigned char* buf, int size, int offset) {
  return Writer(buf, size, offset).Byte(MT_StartImageIndex).Short(index).Done();
}

int CMTPanel::DecodeSetStartImageIndex(int& index, const unsigned char* buf, int size, int offset) {
  int i = 0;
  int n = Reader(buf, size, offset).Opcode(MT_StartImageIndex).Short(i).Done();
  if (n) index = i;
  return n;
}

int CMTPanel::EncodeViewImageParam(int opcode, int view, const CImageParam& param, int flags,
                                   unsigned char* buf, int size, int offset) {
  // The opcode picks the block's form, so any other value has no layout to write.
  if (opcode != MT_ViewParamShort && opcode != MT_ViewParamLong) return 0;
  Writer w(buf, size, offset);
  // The view index must stay directly behind the opcode: RecvChangeImageParam reads it at offset +
  // 1 before decoding, to find the view whose values it starts from.
  int head = w.Byte(opcode).Short(view).Done();
  if (!head) return 0;
  int block = opcode == MT_ViewParamLong ? EncodeImageParam2(param, flags, buf, size, offset + head)
                                         : EncodeImageParam(param, flags, buf, size, offset + head);
  // If the block does not fit, the 3 head bytes stay in the buffer, but the 0 tells the caller not
  // to count them. A long command with all five groups is 3 + 25 = 28 bytes.
  return block ? head + block : 0;
}

int CMTPanel::DecodeViewImageParam(int& opcode, int& view, CImageParam& param, const unsigned char* buf,
                                   int size, int offset) {
  int op = 0, v = 0;
  Reader r(buf, size, offset);
  r.Byte(op);
  // Two opcodes are acceptable here, so the byte is read and tested by hand instead of through
  // Opcode, which takes just one.
  if (!r.Ok() || (op != MT_ViewParamShort && op != MT_ViewParamLong)) return 0;
  r.Short(v);
  int head = r.Done();
  if (!head) return 0;
  // param is input as well as output: groups missing from the block keep what the caller put in.
  // It changes only if the block is complete, and opcode and view are set right after, so a
  // failure leaves all three untouched.
  int block = op == MT_ViewParamLong ? DecodeImageParam2(param, buf, size, offset + head)
                                     : DecodeImageParam(param, buf, size, offset + head);
  if (!block) return 0;
  opcode = op;
  view = v;
  return head + block;
}

namespace {

// Seven bytes: opcode, view index as a short, and the packed point. The pointer and the value
// picker share this layout and differ in the opcode alone.
int EncodeViewPoint(int opcode, int view, CPoint point, unsigned char* buf, int size, int offset) {
  return Writer(buf, size, offset).Byte(opcode).Short(view).Point(point).Done();
}

int DecodeViewPoint(int opcode, int& view, CPoint& point, const unsigned char* buf, int size, int offset) {
  int v = 0;
  CPoint pt;
  // The expected opcode keeps a pointer command from being decoded as a value picker one, since
  // nothing else tells them apart.
  int n = Reader(buf, size, offset).Opcode(opcode).Short(v).Point(pt).Done();
  if (n) view = v, point = pt;
  return n;
}

}  // namespace

int CMTPanel::EncodeMouseMove(int view, CPoint point, unsigned char* buf, int size, int offset) {
  return EncodeViewPoint(MT_Pointer, view, point, buf, size, offset);
}

int CMTPanel::DecodeMouseMove(int& view, CPoint& point, const unsigned char* buf, int size, int offset) {
  return DecodeViewPoint(MT_Pointer, view, point, buf, size, offset);
}

int CMTPanel::EncodeMouseValue(int view, CPoint point, unsigned char* buf, int size, int offset) {
  return EncodeViewPoint(MT_ValuePicker, view, point, buf, size, offset);
}

int CMTPanel::DecodeMouseValue(int& view, CPoint& point, const unsigned char* buf, int size, int offset) {
  return DecodeViewPoint(MT_ValuePicker, view, point, buf, size, offset);
}

int CMTPanel::EncodeDisplayFormat(const CString& format, unsigned char* buf, int size, int offset) {
  // Takes 2 bytes plus the text. A format over 255 characters makes the result 0, and
  // SendMessageBytes then sends nothing.
  return Writer(buf, size, offset).Byte(MT_DisplayFormat).Text(format).Done();
}

int CMTPanel::DecodeDisplayFormat(CString& format, const unsigned char* buf, int size, int offset) {
  CString text;
  // An empty format is a valid command of 2 bytes, so success is judged by n and not by the text.
  int n = Reader(buf, size, offset).Opcode(MT_DisplayFormat).Text(text).Done();
  if (n) format = text;
  return n;
}

int CMTPanel::EncodeSetOverlay(int view, int kind, const unsigned char* data, int length, unsigned char* buf,
                               int size, int offset) {
  // The length must be checked before writing: Byte would wrap 256 to 0 while Bytes still copied
  // all 256, and the receiver would take the data for further commands.
  if (length < 0 || length > 255 || (length > 0 && !data)) return 0;
  return Writer(buf, size, offset)
      .Byte(MT_Overlay)
      .Short(view)
      .Byte(kind)
      .Byte(length)
      .Bytes(data, length)
      .Done();
}

int CMTPanel::DecodeSetOverlay(int& view, int& kind, const unsigned char*& data, int& length,
                               const unsigned char* buf, int size, int offset) {
  int v = 0, k = 0, l = 0;
  const unsigned char* d = nullptr;
  Reader r(buf, size, offset);
  // The length is read in a statement of its own because Bytes takes it by value: in one chained
  // expression, older C++ rules would allow the argument to be evaluated while l is still 0. kind
  // is read as signed, so -1 comes back as -1 and not 255.
  r.Opcode(MT_Overlay).Short(v).Char(k).Byte(l);
  if (!r.Ok()) return 0;
  r.Bytes(d, l);
  int n = r.Done();
  // A length of 0 is a valid command, which RecvSetOverlay takes as removing all overlays; data is
  // then null, so callers must look at length first.
  if (n) view = v, kind = k, length = l, data = l ? d : nullptr;
  return n;
}

int CMTPanel::EncodeViewerCmd(int view, int type, const CString& parameter, unsigned char* buf, int size,
                              int offset) {
  // Takes 6 bytes plus the parameter; the resets from OnLocalImageOperation pass an empty one and
  // so need exactly 6.
  return Writer(buf, size, offset).Byte(MT_ViewOperation).Short(view).Short(type).Text(parameter).Done();
}

int CMTPanel::DecodeViewerCmd(int& view, int& type, CString& parameter, const unsigned char* buf, int size,
                              int offset) {
  int v = 0, t = 0;
  CString text;
  // type is a signed short straight from the wire; RecvViewerCmd checks it against 0 and IAT_Count
  // before use.
  int n = Reader(buf, size, offset).Opcode(MT_ViewOperation).Short(v).Short(t).Text(text).Done();
  if (n) view = v, type = t, parameter = text;
  return n;
}

int CMTPanel::EncodePanelSize(int kind, CSize panel, CSize maximum, unsigned char* buf, int size,
                              int offset) {
  // A fixed 11 bytes: the opcode and five shorts. Widths and heights above 32767 would arrive
  // negative.
  return Writer(buf, size, offset)
      .Byte(MT_PanelSize)
      .Short(kind)
      .Short(panel.cx)
      .Short(panel.cy)
      .Short(maximum.cx)
      .Short(maximum.cy)
      .Done();
}

int CMTPanel::DecodePanelSize(int& kind, CSize& panel, CSize& maximum, const unsigned char* buf, int size,
                              int offset) {
  int k = 0, w = 0, h = 0, mw = 0, mh = 0;
  // The five shorts must be read in the order they were written, the panel's size before the
  // maximum, as all have the same width and a swap would still decode. Sizes may come out zero or
  // negative; RecvPanelSize tests the agreed size before applying it.
  int n =
      Reader(buf, size, offset).Opcode(MT_PanelSize).Short(k).Short(w).Short(h).Short(mw).Short(mh).Done();
  if (n) kind = k, panel = CSize(w, h), maximum = CSize(mw, mh);
  return n;
}
