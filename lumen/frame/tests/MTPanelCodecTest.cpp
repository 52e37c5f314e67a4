// The teaching panel's wire form: the bytes of every command, decoding back, and received buffers
// that are cut short, lie about their lengths, carry unknown opcodes or are too long.
#include <frame/MTPanel.h>

#include <radix/CImageParam.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

// Gives two uppercase digits and a space for each byte, then drops the last space, so {0x0A, 0xFF}
// reads "0A FF" and no bytes read as an empty string. The expected texts in the table below must
// keep exactly this form.
std::string Hex(const Bytes& b) {
  std::string out;
  // Room for two digits, the space and the terminating null.
  char part[4];
  for (unsigned char c : b) {
    snprintf(part, sizeof part, "%02X ", c);
    out += part;
  }
  // pop_back on an empty string is undefined, hence the test.
  if (!out.empty()) out.pop_back();
  return out;
}

// Runs an encoder at the start of a zeroed buffer of full size and keeps as many bytes as it says
// it wrote. A result of 0 or less, which is how an encoder refuses, becomes an empty vector, so a
// refused command shows up as a mismatch against its expected bytes.
Bytes Encode(const std::function<int(unsigned char*, int)>& encoder) {
  unsigned char buf[kMTBufferSize] = {};
  int n = encoder(buf, kMTBufferSize);
  return Bytes(buf, buf + (n > 0 ? n : 0));
}

// The numbers are chosen to be recognised in the bytes: 400 is 0x0190 and travels as 90 01, -10 as
// F6 FF, and 1.5 and 0.25 are exact as floats (00 00 C0 3F and 00 00 80 3E). Changing a value here
// changes the expected bytes of the table and the round trip test.
CImageParam SampleParam() {
  CImageParam p;
  p.m_nCenterX = 10;
  p.m_nCenterY = -1;
  p.m_fScale = 1.5f;
  p.m_nWindowMode = 1;
  p.m_fOffsetScale = 0.25f;
  p.m_nWindowWidth = 400;
  p.m_nWindowCenter = 40;
  p.m_nOffsetWidth = -10;
  p.m_nOffsetCenter = 20;
  p.m_nFlip = 1;
  p.m_nRotate = 1;
  p.m_nInterpolate = 1;
  p.m_nInverse = 0;
  p.m_nReverse = 0;
  p.m_nShowDicomInfo = 1;
  p.m_nShowRuler = 1;
  p.m_nShowOverlay = 0;
  p.m_nShowLocalizer = 0;
  return p;
}

// One row of the table: `encode` takes a buffer and its size, `hex` is the expected result in the
// form Hex writes, and `name` only labels a failure.
struct CodecCase {
  const char* name;
  std::function<int(unsigned char*, int)> encode;
  const char* hex;
};

class MTPanelCodecTable : public ::testing::TestWithParam<CodecCase> {};

TEST_P(MTPanelCodecTable, WritesTheCommandsBytes) {
  const CodecCase& c = GetParam();
  EXPECT_EQ(c.hex, Hex(Encode(c.encode))) << c.name;
}

// At namespace scope, so that the lambdas without captures can use it.
const unsigned char kOverlayData[] = {0xAA, 0xBB, 0xCC, 0xDD};

// The tests are named by index because the row names hold spaces and commas, which gtest does not
// accept in a test name. A row inserted in the middle therefore renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    EveryCommand, MTPanelCodecTable,
    ::testing::Values(
        CodecCase{"set image",
                  [](unsigned char* b, int s) { return CMTPanel::EncodeSetMTImage(2, 5, 3, b, s, 0); },
                  "01 02 05 00 03 00"},
        CodecCase{"start image index",
                  [](unsigned char* b, int s) { return CMTPanel::EncodeSetStartImageIndex(-2, b, s, 0); },
                  "02 FE FF"},
        CodecCase{"window level, long block",
                  [](unsigned char* b, int s) {
                    // Four header bytes (opcode, view as two bytes with the low one first, group
                    // mask 4), then width 400, centre 40, mode 1, offset width -10 and offset
                    // centre 20: 13 bytes in all.
                    return CMTPanel::EncodeViewImageParam(10, 0, SampleParam(), MT_GroupWindow, b, s, 0);
                  },
                  "0A 00 00 04 90 01 28 00 01 F6 FF 14 00"},
        CodecCase{"zoom, long block (13 bytes)",
                  [](unsigned char* b, int s) {
                    // After the header with mask 2 come the scale, the window mode and the offset
                    // scale. The mode byte thus appears in this group as well as in the window
                    // group.
                    return CMTPanel::EncodeViewImageParam(10, 0, SampleParam(), MT_GroupScale, b, s, 0);
                  },
                  "0A 00 00 02 00 00 C0 3F 01 00 00 80 3E"},
        CodecCase{"pan, window and scale, short block",
                  [](unsigned char* b, int s) {
                    // Mask 7 is pan (1), scale (2) and window (4). Under opcode 3 the groups carry
                    // neither the mode nor the offsets, so the three take 4 bytes each and the
                    // command 16.
                    return CMTPanel::EncodeViewImageParam(3, 1, SampleParam(), 7, b, s, 0);
                  },
                  "03 01 00 07 0A 00 FF FF 00 00 C0 3F 90 01 28 00"},
        CodecCase{"orientation and display bits",
                  [](unsigned char* b, int s) {
                    // Mask 24 is 8 + 16, and each of the two groups is one byte of flags. Five of
                    // the sample's flags are 1, and five bits are set: three in 0x15 and two in
                    // 0x05.
                    return CMTPanel::EncodeViewImageParam(10, 2, SampleParam(), 24, b, s, 0);
                  },
                  "0A 02 00 18 15 05"},
        CodecCase{"every group, long block",
                  [](unsigned char* b, int s) {
                    // The groups follow in the order of their mask bits: pan 4 bytes, scale 9,
                    // window 9, and one byte for each flag group, 28 with the header. The mask is
                    // written as given, FF, though its bits above 16 add no bytes.
                    return CMTPanel::EncodeViewImageParam(10, 0, SampleParam(), 255, b, s, 0);
                  },
                  "0A 00 00 FF 0A 00 FF FF 00 00 C0 3F 01 00 00 80 3E 90 01 28 00 01 F6 FF 14 00 15 05"},
        CodecCase{
            "pointer leaves the view",
            [](unsigned char* b, int s) { return CMTPanel::EncodeMouseMove(1, CPoint(-1, -1), b, s, 0); },
            "04 01 00 FF FF FF FF"},
        CodecCase{
            "value picker",
            [](unsigned char* b, int s) { return CMTPanel::EncodeMouseValue(0, CPoint(3, 260), b, s, 0); },
            "05 00 00 03 00 04 01"},
        CodecCase{"display format",
                  [](unsigned char* b, int s) { return CMTPanel::EncodeDisplayFormat("ROW\\2", b, s, 0); },
                  "06 05 52 4F 57 5C 32"},
        CodecCase{"overlay",
                  [](unsigned char* b, int s) {
                    // The view takes two bytes, the kind and the data length one each, and the
                    // data follows as it is.
                    return CMTPanel::EncodeSetOverlay(1, 4, kOverlayData, 4, b, s, 0);
                  },
                  "07 01 00 04 04 AA BB CC DD"},
        CodecCase{
            "no overlay",
            [](unsigned char* b, int s) { return CMTPanel::EncodeSetOverlay(0, 0, nullptr, 0, b, s, 0); },
            "07 00 00 00 00"},
        CodecCase{"reset size, empty text",
                  [](unsigned char* b, int s) { return CMTPanel::EncodeViewerCmd(0, 30, "", b, s, 0); },
                  "08 00 00 1E 00 00"},
        CodecCase{"view operation with a text",
                  [](unsigned char* b, int s) { return CMTPanel::EncodeViewerCmd(1, 5, "+1", b, s, 0); },
                  "08 01 00 05 00 02 2B 31"},
        CodecCase{"panel size proposal",
                  [](unsigned char* b, int s) {
                    // The kind takes two bytes, then come the two sizes as four shorts: 800 is 20
                    // 03, 480 is E0 01, 1000 is E8 03 and 700 is BC 02. The command is 11 bytes
                    // long.
                    return CMTPanel::EncodePanelSize(1, CSize(800, 480), CSize(1000, 700), b, s, 0);
                  },
                  "09 01 00 20 03 E0 01 E8 03 BC 02"}),
    [](const ::testing::TestParamInfo<CodecCase>& info) { return "case" + std::to_string(info.index); });

// Encoders cut a value to its field without an error, and the reader's choice of decoder settles
// the sign: the byte 0xFF is 255 to DecodeNumByte and -1 to DecodeNumChar.
TEST(MTPanelCodec, FieldsSignExtendAndTakeTheLowBits) {
  unsigned char b[8] = {};
  EXPECT_EQ(1, CMTPanel::EncodeNumByte(0x1FF, b, 8, 0));
  EXPECT_EQ(0xFF, b[0]);
  int v = 0;
  CMTPanel::DecodeNumByte(v, b, 8, 0);
  EXPECT_EQ(255, v);
  CMTPanel::DecodeNumChar(v, b, 8, 0);
  EXPECT_EQ(-1, v);
  // The low 16 bits of 0x18000 are 0x8000, stored low byte first. Read back as a signed short they
  // are -32768.
  CMTPanel::EncodeNumShort(0x18000, b, 8, 0);
  EXPECT_EQ(0x00, b[0]);
  EXPECT_EQ(0x80, b[1]);
  CMTPanel::DecodeNumShort(v, b, 8, 0);
  EXPECT_EQ(-32768, v);
  CPoint pt;
  // A coordinate beyond 16 bits wraps rather than being clamped: 70000 comes back as 4464.
  CMTPanel::EncodeMousePoint(CPoint(-5, 70000), b, 8, 0);
  CMTPanel::DecodeMousePoint(pt, b, 8, 0);
  EXPECT_EQ(-5, pt.x);
  EXPECT_EQ(70000 - 65536, pt.y);
}

TEST(MTPanelCodec, LongBlockDecodesBackAndTheWindowGroupsModeWins) {
  CImageParam sent = SampleParam();
  Bytes bytes = Encode(
      [&](unsigned char* b, int s) { return CMTPanel::EncodeViewImageParam(10, 3, sent, 255, b, s, 0); });
  CImageParam got;
  int opcode = 0, view = 0;
  // A decoder returns the number of bytes it used, so a complete command must give back its whole
  // length.
  ASSERT_EQ(int(bytes.size()),
            CMTPanel::DecodeViewImageParam(opcode, view, got, bytes.data(), int(bytes.size()), 0));
  EXPECT_EQ(10, opcode);
  EXPECT_EQ(3, view);
  EXPECT_EQ(10, got.m_nCenterX);
  EXPECT_EQ(-1, got.m_nCenterY);
  EXPECT_FLOAT_EQ(1.5f, got.m_fScale);
  EXPECT_FLOAT_EQ(0.25f, got.m_fOffsetScale);
  EXPECT_EQ(400, got.m_nWindowWidth);
  EXPECT_EQ(40, got.m_nWindowCenter);
  EXPECT_EQ(-10, got.m_nOffsetWidth);
  EXPECT_EQ(20, got.m_nOffsetCenter);
  EXPECT_EQ(1, got.m_nFlip);
  EXPECT_EQ(0, got.m_nReverse);
  EXPECT_EQ(1, got.m_nRotate);
  EXPECT_EQ(1, got.m_nInterpolate);
  EXPECT_EQ(1, got.m_nShowDicomInfo);
  EXPECT_EQ(1, got.m_nShowRuler);
  EXPECT_EQ(0, got.m_nShowOverlay);

  // Scale group says mode 0, the later window group 1: the window group's value stays.
  bytes[12] = 0;
  // Byte 12 follows the header (4), the pan (4) and the scale float (4). The window group's own
  // mode is byte 21 and still 1. A fresh object keeps the first decode's value from satisfying the
  // check.
  CImageParam again;
  CMTPanel::DecodeViewImageParam(opcode, view, again, bytes.data(), int(bytes.size()), 0);
  EXPECT_EQ(1, again.m_nWindowMode);
}

// The orientation group has a single bit for the rotation, so the count 3 does not travel. The
// receiver keeps its own count if it is already turned, here 2, and otherwise takes 1.
TEST(MTPanelCodec, RotatedBitKeepsAQuarterTurnCount) {
  CImageParam p = SampleParam();
  p.m_nRotate = 3;
  Bytes bytes =
      Encode([&](unsigned char* b, int s) { return CMTPanel::EncodeViewImageParam(10, 0, p, 8, b, s, 0); });
  CImageParam turned;
  turned.m_nRotate = 2;
  int op = 0, view = 0;
  CMTPanel::DecodeViewImageParam(op, view, turned, bytes.data(), int(bytes.size()), 0);
  EXPECT_EQ(2, turned.m_nRotate);  // already turned: kept
  CImageParam upright;
  CMTPanel::DecodeViewImageParam(op, view, upright, bytes.data(), int(bytes.size()), 0);
  EXPECT_EQ(1, upright.m_nRotate);
}

// Pointer and value picker commands have the same layout and differ only in their opcode, 4 or 5,
// so the opcode alone can tell them apart. The accepted DecodeMouseMove shows that the bytes
// themselves are well formed.
TEST(MTPanelCodec, DecodersRefuseOtherOpcodes) {
  Bytes pointer =
      Encode([](unsigned char* b, int s) { return CMTPanel::EncodeMouseMove(0, CPoint(1, 2), b, s, 0); });
  int view = 0;
  CPoint pt;
  EXPECT_EQ(0, CMTPanel::DecodeMouseValue(view, pt, pointer.data(), int(pointer.size()), 0));
  EXPECT_EQ(int(pointer.size()), CMTPanel::DecodeMouseMove(view, pt, pointer.data(), int(pointer.size()), 0));
  CImageParam p;
  int op = 0;
  EXPECT_EQ(0, CMTPanel::DecodeViewImageParam(op, view, p, pointer.data(), int(pointer.size()), 0));
}

TEST(MTPanelCodec, TextsAndOverlaysLongerThanTheirLengthByteAreRefused) {
  CString text(std::string(256, 'a').c_str());
  unsigned char b[kMTBufferSize];
  EXPECT_EQ(0, CMTPanel::EncodeDisplayFormat(text, b, kMTBufferSize, 0));
  // 255 characters are the longest text: one length byte and the characters make 256 bytes.
  EXPECT_EQ(256, CMTPanel::EncodeString(text.Left(255), b, kMTBufferSize, 0));
  std::vector<unsigned char> big(256, 1);
  EXPECT_EQ(0, CMTPanel::EncodeSetOverlay(0, 2, big.data(), 256, b, kMTBufferSize, 0));
  // A command that would not fit the buffer is not written.
  EXPECT_EQ(0, CMTPanel::EncodePanelSize(1, CSize(1, 1), CSize(1, 1), b, 10, 0));
  // Five bytes are left from this offset and the command needs six. The offset counts towards the
  // space, not only the buffer size.
  EXPECT_EQ(0, CMTPanel::EncodeSetMTImage(0, 0, 0, b, kMTBufferSize, kMTBufferSize - 5));
}

// Every command cut at every length decodes to nothing, and does not change what it decodes into.
TEST(MTPanelCodec, EveryCommandCutShortDecodesToNothing) {
  CImageParam p = SampleParam();
  // Mask 31 asks for the five parameter groups, once in the short block (3) and once in the long
  // one (10), so that cuts fall inside and between groups.
  std::vector<Bytes> commands = {
      Encode([](unsigned char* b, int s) { return CMTPanel::EncodeSetMTImage(1, 2, 3, b, s, 0); }),
      Encode([](unsigned char* b, int s) { return CMTPanel::EncodeSetStartImageIndex(4, b, s, 0); }),
      Encode([&](unsigned char* b, int s) { return CMTPanel::EncodeViewImageParam(3, 0, p, 31, b, s, 0); }),
      Encode([&](unsigned char* b, int s) { return CMTPanel::EncodeViewImageParam(10, 0, p, 31, b, s, 0); }),
      Encode([](unsigned char* b, int s) { return CMTPanel::EncodeMouseMove(0, CPoint(1, 2), b, s, 0); }),
      Encode([](unsigned char* b, int s) { return CMTPanel::EncodeMouseValue(0, CPoint(1, 2), b, s, 0); }),
      Encode([](unsigned char* b, int s) { return CMTPanel::EncodeDisplayFormat("STANDARD\\2,1", b, s, 0); }),
      Encode(
          [](unsigned char* b, int s) { return CMTPanel::EncodeSetOverlay(0, 4, kOverlayData, 4, b, s, 0); }),
      Encode([](unsigned char* b, int s) { return CMTPanel::EncodeViewerCmd(0, 5, "-1", b, s, 0); }),
      Encode([](unsigned char* b, int s) {
        return CMTPanel::EncodePanelSize(2, CSize(9, 9), CSize(9, 9), b, s, 0);
      }),
  };
  for (const Bytes& whole : commands) {
    // Starts at 1 because the first byte picks the decoder below, and stops before the full
    // length, which would decode.
    for (size_t cut = 1; cut < whole.size(); ++cut) {
      // The cut bytes sit in a buffer of exactly that size, so that a read past it is seen by
      // the address checker.
      std::vector<unsigned char> buf(whole.begin(), whole.begin() + long(cut));
      const unsigned char* b = buf.data();
      const int n = int(cut);
      // The outputs start with values that no command in the list carries in those fields, so that
      // a stray write shows.
      int i1 = 7, i2 = 7, i3 = 7;
      CPoint pt(7, 7);
      CString text = "kept";
      CImageParam q;
      q.m_nWindowWidth = 7;
      const unsigned char* data = nullptr;
      CSize s1(7, 7), s2(7, 7);
      int used = 0;
      switch (whole[0]) {
        case 1:
          used = CMTPanel::DecodeSetMTImage(i1, i2, i3, b, n, 0);
          break;
        case 2:
          used = CMTPanel::DecodeSetStartImageIndex(i1, b, n, 0);
          break;
        case 3:
        // Both block forms share one decoder, which hands the opcode back in its first output.
        case 10:
          used = CMTPanel::DecodeViewImageParam(i1, i2, q, b, n, 0);
          break;
        case 4:
          used = CMTPanel::DecodeMouseMove(i1, pt, b, n, 0);
          break;
        case 5:
          used = CMTPanel::DecodeMouseValue(i1, pt, b, n, 0);
          break;
        case 6:
          used = CMTPanel::DecodeDisplayFormat(text, b, n, 0);
          break;
        case 7:
          used = CMTPanel::DecodeSetOverlay(i1, i2, data, i3, b, n, 0);
          break;
        case 8:
          used = CMTPanel::DecodeViewerCmd(i1, i2, text, b, n, 0);
          break;
        case 9:
          used = CMTPanel::DecodePanelSize(i1, s1, s2, b, n, 0);
          break;
      }
      EXPECT_EQ(0, used) << "opcode " << int(whole[0]) << " cut at " << cut;
      // Where a command fills it, this is the first field decoded and is often complete before the
      // cut. A decoder that stored fields as it read them would fail here.
      EXPECT_EQ(7, i1);
      // In the long block the width is bytes 17 and 18 of 28, so from a cut at 19 on it is present
      // in full and must still not be applied.
      EXPECT_EQ(7, q.m_nWindowWidth);
      EXPECT_EQ(CString("kept"), text);
      EXPECT_EQ(7, s1.cx);
    }
  }
}

TEST(MTPanelCodec, LengthBytesThatPromiseMoreThanTheBufferHolds) {
  // A text of 200 bytes announced, 3 present.
  Bytes text = {6, 200, 'a', 'b', 'c'};
  CString format;
  EXPECT_EQ(0, CMTPanel::DecodeDisplayFormat(format, text.data(), int(text.size()), 0));
  // Overlay data of 255 bytes announced, 2 present.
  Bytes overlay = {7, 0, 0, 4, 255, 1, 2};
  int view = 0, kind = 0, length = 0;
  const unsigned char* data = nullptr;
  EXPECT_EQ(0, CMTPanel::DecodeSetOverlay(view, kind, data, length, overlay.data(), int(overlay.size()), 0));
  // A viewer command's text announced past the end.
  Bytes cmd = {8, 0, 0, 5, 0, 9, '+'};
  int type = 0;
  CString parameter;
  EXPECT_EQ(0, CMTPanel::DecodeViewerCmd(view, type, parameter, cmd.data(), int(cmd.size()), 0));
  // An offset outside the buffer.
  int v = 0;
  EXPECT_EQ(0, CMTPanel::DecodeNumShort(v, cmd.data(), int(cmd.size()), -1));
  // The last byte is inside the buffer, but a short needs two.
  EXPECT_EQ(0, CMTPanel::DecodeNumShort(v, cmd.data(), int(cmd.size()), int(cmd.size()) - 1));
}

// The groups are the mask bits of the parameter block: type 2 gives scale (2), type 3 pan (1), and
// type 30, the size reset, both (3). Types that touch no group, and those out of range such as -1,
// give 0. The panel need not be created for this.
TEST(MTPanelCodec, MaskTableGivesTheGroupsOfEachOperation) {
  CMTPanel panel;
  const struct {
    int type, groups;
  } table[] = {{2, 2},   {3, 1},   {4, 4},   {20, 8},  {21, 8}, {22, 8}, {23, 8}, {24, 8},
               {25, 16}, {26, 16}, {27, 16}, {28, 16}, {29, 8}, {30, 3}, {31, 3}, {32, 4},
               {0, 0},   {1, 0},   {5, 0},   {6, 0},   {33, 0}, {49, 0}, {50, 0}, {-1, 0}};
  for (const auto& row : table) EXPECT_EQ(row.groups, panel.GetAdjustTypeMaskCode(row.type)) << row.type;
}

TEST(MTPanelCodec, ClosedPanelSendsNothingAndRefusesBadBuffers) {
  CMTPanel panel;
  int calls = 0;
  // The lambda captures nothing so that it converts to a plain function pointer, and the counter
  // reaches it through the user pointer. It returns the new count, which SendCmd is then seen to
  // pass on.
  panel.SetFunSendCmd(&calls, [](void* user, unsigned char*, int) { return ++*static_cast<int*>(user); });
  EXPECT_EQ(0, panel.MTChangeImageParam(nullptr, 4));
  EXPECT_EQ(0, panel.SetAndSendPanelSize(1, 0, 0));
  EXPECT_EQ(0, calls);
  unsigned char data[4] = {1, 2, 3};
  // SendCmd itself does not ask for an open panel: the callback runs for the first time here and
  // its 1 comes back.
  EXPECT_EQ(1, panel.SendCmd(data, 3));

  // An empty or null buffer is nothing to do and gives 0, while a malformed one gives -1.
  EXPECT_EQ(0, panel.RecvCmd(data, 0));
  EXPECT_EQ(0, panel.RecvCmd(nullptr, 5));
  unsigned char unknown[] = {11, 0, 0};
  EXPECT_EQ(-1, panel.RecvCmd(unknown, 3));
  unsigned char zero[] = {0};
  EXPECT_EQ(-1, panel.RecvCmd(zero, 1));
  // Parameters for a view no grid shows fail.
  unsigned char params[] = {10, 0, 0, 0};
  // The group mask is 0, so there is nothing to apply, yet the missing view still makes the
  // command fail.
  EXPECT_EQ(-1, panel.RecvCmd(params, 4));
  // Pointer and value picker without a view do nothing and succeed; a start index alone too.
  unsigned char quiet[] = {4, 0, 0, 1, 0, 1, 0, 5, 0, 0, 1, 0, 1, 0, 2, 0, 0};
  // Three commands in one buffer, of 7, 7 and 3 bytes. RecvCmd has to step from one to the next by
  // the length each decoder used.
  EXPECT_EQ(0, panel.RecvCmd(quiet, int(sizeof quiet)));
  // A set image naming a negative slot is malformed.
  unsigned char slot[] = {1, 0, 0, 0, 0xFF, 0xFF};
  // The slot's FF FF reads as -1, since shorts are signed.
  EXPECT_EQ(-1, panel.RecvCmd(slot, 6));
  // Longer than any message: refused whole.
  std::vector<unsigned char> big(kMTBufferSize + 1, 2);
  // The buffer opens with a well formed start index command (02 02 02), so it is the length that
  // is refused and not the first opcode.
  EXPECT_EQ(-1, panel.RecvCmd(big.data(), int(big.size())));
}

}  // namespace
