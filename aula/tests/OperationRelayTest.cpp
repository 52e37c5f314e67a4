// The operation relay: buffers out to the target window, buffers and texts in, replays into the
// registered source windows, and what a replayed message must look like to be read.
#include <aula/OperationRelay.h>
#include <aula/OperationShapes.h>
#include <aula/OperationText.h>

#include <udt/MsgManager.h>

#include <gtest/gtest.h>
#include <ui/WindowApi.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// What the windows of a test saw: buffers sent out (as a control would get them) and operations
// replayed into a source window, with their elements' kinds.
struct Seen {
  // Holds one entry per buffer the relay sent, in sending order, so back() is the newest
  // operation.
  std::vector<std::string> buffers;
  std::vector<UINT> codes;
  // kinds and messages gain one entry per replayed operation. A WM_GETTEXT adds to codes alone, so
  // the three lists line up only while no such message has been recorded.
  std::vector<std::vector<int>> kinds;
  std::vector<CNDKMessage> messages;
  std::function<void(UINT, const CNDKMessage&)> onReplay;
};
// The window procedures are plain functions and cannot see the fixture, so they reach the running
// test's record through this pointer. SetUp sets it before it creates any window, and TearDown
// clears it after the windows are destroyed.
Seen* g_seen = nullptr;

LRESULT CALLBACK TargetProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == COperationRelay::kOperationOutMessage) {
    // wParam carries the address of the bytes and lParam their count as a signed 16-bit number,
    // which the largest buffer of 10240 bytes still fits. The bytes are copied, so a later send
    // cannot change what a test compares.
    g_seen->buffers.emplace_back(reinterpret_cast<const char*>(wParam), (size_t)(short)lParam);
    return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK SourceProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // For a replay the message number is the operation code and lParam points to the CNDKMessage.
  // The codes the tests expect run from 5024 to 5204, inside this range; other messages fall
  // through to the default handling.
  if (lParam && msg >= 5000 && msg < 5300) {
    const CNDKMessage& m = *reinterpret_cast<const CNDKMessage*>(lParam);
    g_seen->codes.push_back(msg);
    std::vector<int> kinds;
    for (long i = 0; i < m.GetNbElements(); ++i) kinds.push_back(m.GetDataTypeAt(i));
    g_seen->kinds.push_back(kinds);
    // The message is copied because the pointer is used here only during the call, while the tests
    // read the elements after the replay has returned.
    g_seen->messages.push_back(m);
    if (g_seen->onReplay) g_seen->onReplay(msg, m);
    return 0;
  }
  // A replay that let WM_GETTEXT through would reach the default handling with the message as its
  // text buffer. Recording the number lets OnlyKnownShapesAreReplayed notice it, since that test
  // expects codes to stay empty.
  if (lParam && msg == WM_GETTEXT) g_seen->codes.push_back(msg);
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

class Relay : public ::testing::Test {
 protected:
  void SetUp() override {
    // This must come before the first CreateWindowEx, because the window procedures already run
    // during creation.
    g_seen = &seen;
    WNDCLASS wc{};
    wc.lpszClassName = "AulaRelayTarget";
    wc.lpfnWndProc = TargetProc;
    // The results of both registrations are ignored: TearDown does not unregister the classes, so
    // later tests of the same process register the same names again.
    RegisterClass(&wc);
    wc.lpszClassName = "AulaRelaySource";
    wc.lpfnWndProc = SourceProc;
    RegisterClass(&wc);
    target =
        CreateWindowEx(0, "AulaRelayTarget", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    // Six windows are made so that a source number can serve directly as an index. The loop below
    // registers 1 to 5; sources[0] stays unknown to the relay.
    for (HWND& s : sources)
      s = CreateWindowEx(0, "AulaRelaySource", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    relay.m_hTargetWnd = target;
    for (int i = 1; i <= 5; ++i) relay.SetMsgSourceHWND(i, sources[i]);
  }
  void TearDown() override {
    DestroyWindow(target);
    for (HWND s : sources) DestroyWindow(s);
    g_seen = nullptr;
  }
  // The operation a text of the relay's last buffer replays; FALSE when it was refused.
  BOOL RoundTrip() {
    // An empty list means that the relay sent nothing, so a dropped message shows up as FALSE and
    // not as a read of a missing buffer.
    if (seen.buffers.empty()) return FALSE;
    const std::string& b = seen.buffers.back();
    return input.OperationInString(OperationTextOf(b.data(), (int)b.size()));
  }

  Seen seen;
  COperationRelay relay;
  // The input is built from the relay, so it has to be declared after it; members are constructed
  // in the order of their declaration and destroyed in reverse.
  COperationInput input{relay};
  HWND target = nullptr;
  HWND sources[6] = {};
};

// A message of id 1000 whose elements take exactly `bytes` bytes in the buffer: one text (7 bytes
// of header), or, with a trailing int (5 bytes), a text and the int.
CNDKMessage SizedMessage(int bytes, bool endWithInt) {
  CNDKMessage m(1000);
  // The text gets what the headers leave over. For 10236 bytes with the int that is 10236 - 7 - 5
  // = 10224 characters; without the int it is 10229.
  const int text = bytes - 7 - (endWithInt ? 5 : 0);
  m.Add(CString(std::string((size_t)text, 'x').c_str()));
  if (endWithInt) m.Add(7);
  return m;
}

TEST_F(Relay, BufferHoldsIdThenElements) {
  relay.SendRunCommand(2, 5002);
  ASSERT_EQ(seen.buffers.size(), 1u);
  const std::string& b = seen.buffers[0];
  ASSERT_GE(b.size(), 4u);
  // The id 1000 is 0x3E8, stored with its lowest byte first. The length 4 is given explicitly
  // because the two zero bytes would otherwise end the string after two characters.
  EXPECT_EQ(std::string(b.data(), 4), std::string("\xE8\x03\x00\x00", 4));
  CNDKMessage back;
  // The elements start behind the four id bytes. The result must equal the whole rest of the
  // buffer, so neither a missing nor a left-over byte goes unnoticed.
  EXPECT_EQ(back.BufferToData(b.data() + 4, (int)b.size() - 4, 0), (int)b.size() - 4);
  int command = 0;
  // Elements 0 to 2 are the ticks, the source number and the operation code, so an operation's own
  // arguments begin at index 3.
  back.GetAt(3, command);
  EXPECT_EQ(command, 5002);
}

TEST_F(Relay, MessagesUpToTheBufferAreSentLargerOnesDropped) {
  struct Case {
    int bytes;
    bool endWithInt;
    int sentLength;  // 0: not sent
    int result;
  };
  // The buffer holds 10240 bytes, four of them for the id, which leaves 10236 for the elements.
  // One byte more must drop the message as a whole, whichever kind of element comes last, since a
  // cut message could not be read back.
  const Case cases[] = {
      {10236, false, 10240, 1},
      {10237, false, 0, 0},  // the text would be split
      {10236, true, 10240, 1},
      {10237, true, 0, 0},  // the int would be left out whole
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    // Cleared for each case, otherwise a buffer of an earlier case would pass for one that should
    // have been dropped.
    seen.buffers.clear();
    CNDKMessage m = SizedMessage(c.bytes, c.endWithInt);
    EXPECT_EQ(relay.SendMessageToServer(m), c.result);
    if (c.sentLength) {
      ASSERT_EQ(seen.buffers.size(), 1u);
      EXPECT_EQ((int)seen.buffers[0].size(), c.sentLength);
    } else {
      EXPECT_TRUE(seen.buffers.empty());
    }
  }
}

TEST_F(Relay, SendSwitchOffSendsNothing) {
  relay.SetSendMessageOut(0);
  CNDKMessage m(1000);
  // The result is 1 although nothing leaves: a switched-off relay counts as success, and 0 is kept
  // for a message that does not fit. A caller cannot take 1 as proof of delivery.
  EXPECT_EQ(relay.SendMessageToServer(m), 1);
  relay.SendRunCommand(2, 5002);
  EXPECT_TRUE(seen.buffers.empty());
  relay.SetSendMessageOut(1);
  // Sending is switched on again first, so the missing target window is the one reason why nothing
  // goes out here.
  relay.m_hTargetWnd = nullptr;
  EXPECT_EQ(relay.SendMessageToServer(m), 1);
  EXPECT_TRUE(seen.buffers.empty());
}

TEST_F(Relay, OperationInChecks) {
  relay.SendRunCommand(2, 5002);
  ASSERT_EQ(seen.buffers.size(), 1u);
  // The length is taken from the buffer really sent, so that the cases one byte below and one byte
  // above it miss the payload's end exactly.
  const int length = (int)seen.buffers[0].size();
  struct Case {
    const char* name;
    long token;
    int length;
    BOOL result;
    size_t replays;
  };
  // All rows read the one operation sent above, which stays in the relay's buffer. The token must
  // match, the length must lie between 4 and 10240, and beyond the bare id the elements must fill
  // the length exactly. The bare id succeeds without a replay, so result and replay count are
  // checked separately.
  const Case cases[] = {
      {"the relay's buffer", relay.GetBufferToken(), length, TRUE, 1},
      {"length 4: an id without elements", relay.GetBufferToken(), 4, TRUE, 0},
      {"length below 4", relay.GetBufferToken(), 3, FALSE, 0},
      {"a foreign token", 0x12345678, length, FALSE, 0},
      {"no token", 0, length, FALSE, 0},
      {"10241 bytes", relay.GetBufferToken(), 10241, FALSE, 0},
      {"a short payload", relay.GetBufferToken(), length - 1, FALSE, 0},
      {"a long payload", relay.GetBufferToken(), length + 1, FALSE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seen.codes.clear();
    EXPECT_EQ(input.OperationIn(c.token, c.length), c.result);
    EXPECT_EQ(seen.codes.size(), c.replays);
  }
}

TEST_F(Relay, ReplaySwitchOffStillTrueButNothingReplayed) {
  relay.SendRunCommand(2, 5002);
  // With receiving switched off, both ways in, by token and by text, still report TRUE; a page
  // cannot tell from the result that nothing was replayed.
  relay.SetReceiveMessage(0);
  EXPECT_TRUE(input.OperationIn(relay.GetBufferToken(), (int)seen.buffers[0].size()));
  EXPECT_TRUE(RoundTrip());
  EXPECT_TRUE(seen.codes.empty());
}

TEST_F(Relay, TextFormReplaysTheSameOperation) {
  relay.SendVScroll(2, 3, 12);
  ASSERT_TRUE(RoundTrip());
  ASSERT_EQ(seen.codes.size(), 1u);
  EXPECT_EQ(seen.codes[0], 5144u);
  // Both values are read as long because SendVScroll adds them with that kind, as the table of
  // builders below shows.
  long position = 0, first = 0;
  seen.messages[0].GetAt(3, position);
  seen.messages[0].GetAt(4, first);
  EXPECT_EQ(position, 3);
  EXPECT_EQ(first, 12);
}

TEST_F(Relay, TenThousandBytesTravelAsText) {
  // An overlay block that fills the buffer past 10000 bytes: five length digits.
  std::vector<unsigned char> overlay(9980);
  // The values change from byte to byte, wrapping at 256, so a shifted or repeated stretch would
  // fail the comparison at the end.
  for (size_t i = 0; i < overlay.size(); ++i) overlay[i] = (unsigned char)(i * 7);
  relay.SendOverlayData(3, overlay.data(), (unsigned)overlay.size(), 1, 0);
  ASSERT_EQ(seen.buffers.size(), 1u);
  // The id takes 4 bytes and the five scalars of four bytes with their kind byte take 25, so the
  // buffer has at least 9980 + 29 = 10009 bytes even before the block's own header.
  ASSERT_GE(seen.buffers[0].size(), 10000u);
  const CString text = OperationTextOf(seen.buffers[0].data(), (int)seen.buffers[0].size());
  EXPECT_EQ(text.Right(5), CString(std::to_string(seen.buffers[0].size()).c_str()));
  ASSERT_TRUE(input.OperationInString(text));
  ASSERT_EQ(seen.codes.size(), 1u);
  char* data = nullptr;
  unsigned int size = 0;
  // Index 4 is the overlay block; index 3 before it holds an unsigned int. The size is compared
  // before the bytes, so memcmp stays within both blocks.
  seen.messages[0].GetAt(4, data, size);
  ASSERT_EQ(size, overlay.size());
  EXPECT_EQ(std::memcmp(data, overlay.data(), size), 0);
}

TEST_F(Relay, LargestBufferTravelsAsText) {
  CNDKMessage m(1000);
  m.Add((unsigned long)0);
  m.Add(2);
  m.Add((unsigned int)5164);
  // The headers add up to 22, so the text has 10214 characters; with the four id bytes the buffer
  // comes to exactly 10240. The elements have the shape of code 5164, otherwise nothing would be
  // replayed at the end.
  const int header = 5 + 5 + 5 + 7;  // three scalars and the text's header
  m.Add(CString(std::string((size_t)(10236 - header), 'y').c_str()));
  ASSERT_EQ(relay.SendMessageToServer(m), 1);
  ASSERT_EQ(seen.buffers.back().size(), 10240u);
  EXPECT_TRUE(RoundTrip());
  ASSERT_EQ(seen.codes.size(), 1u);
  EXPECT_EQ(seen.codes[0], 5164u);
}

TEST_F(Relay, TextsThatCannotBeReplayedAreRefused) {
  relay.SendRunCommand(2, 5002);
  const std::string& b = seen.buffers[0];
  const CString good = OperationTextOf(b.data(), (int)b.size());
  CString count;
  // The buffer has 24 bytes, so the good text ends with 0024 and the changed one with 0025.
  // Cutting four characters is right only because the length is below 10000; from there on five
  // digits follow.
  count.Format("%.4d", (int)b.size() + 1);
  // One byte more than the text holds would replay what an earlier text left in the buffer.
  const CString longer = good.Left(good.GetLength() - 4) + count;
  struct Case {
    const char* name;
    CString text;
    BOOL result;
  };
  const Case cases[] = {
      {"a length beyond the text", longer, FALSE},
      {"too long for the input buffer", CString(std::string((size_t)LongestOperationText() + 1, 'A').c_str()),
       FALSE},
      {"digits only", "0024", FALSE},
      {"empty", "", FALSE},
      // Not Base64: zero bytes, read as two elements of no operation.
      {"not Base64", "%%%%%%%%%%%%0008", TRUE},
  };
  // A good text goes in first so that the input buffer holds a complete operation. A bad text that
  // is wrongly accepted could then replay it, and the check on codes would catch that.
  ASSERT_TRUE(input.OperationInString(good));
  ASSERT_EQ(seen.codes.size(), 1u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seen.codes.clear();
    EXPECT_EQ(input.OperationInString(c.text), c.result);
    EXPECT_TRUE(seen.codes.empty());
  }
}

// A replayed message is read only in the shape of its code; any other code never becomes a
// window message of the source window.
TEST_F(Relay, OnlyKnownShapesAreReplayed) {
  // Sends a hand-made message past the builders and feeds its text form back. Both records are
  // cleared first, so RoundTrip cannot take up an older buffer when the relay drops the message.
  auto send = [&](CNDKMessage& m) {
    seen.buffers.clear();
    seen.codes.clear();
    relay.SendMessageToServer(m);
    return RoundTrip();
  };
  CNDKMessage close(1000);  // WM_GETTEXT would write into the message
  close.Add((unsigned long)0);
  close.Add(4);
  close.Add((unsigned int)WM_GETTEXT);
  close.Add(100);
  // TRUE means that the text could be read, not that anything was replayed; an operation of
  // unknown code or wrong shape is passed over without an error.
  EXPECT_TRUE(send(close));
  EXPECT_TRUE(seen.codes.empty());

  CNDKMessage wrongKind(1000);  // run command with a text for its id
  wrongKind.Add((unsigned long)0);
  wrongKind.Add(2);
  wrongKind.Add((unsigned int)5134);
  wrongKind.Add("5002");
  EXPECT_TRUE(send(wrongKind));
  EXPECT_TRUE(seen.codes.empty());

  // Kinds and order are right here and only the size of the block is wrong, so the check of the
  // shape has to cover the block's length as well.
  unsigned char state[15] = {};
  relay.SendSynchronize(4, 0, state, sizeof state);  // a display state of 15 bytes
  EXPECT_TRUE(RoundTrip());
  EXPECT_TRUE(seen.codes.empty());

  // The source number itself has the wrong kind, so it must not be used to pick a window.
  CNDKMessage sourceAsText(1000);
  sourceAsText.Add((unsigned long)0);
  sourceAsText.Add("2");
  sourceAsText.Add((unsigned int)5134);
  sourceAsText.Add(5002);
  EXPECT_TRUE(send(sourceAsText));
  EXPECT_TRUE(seen.codes.empty());
}

// Every builder the viewer's windows use gives the element kinds and counts their handlers read
// back, and they survive the buffer and its text form.
TEST_F(Relay, BuildersGiveWhatTheHandlersRead) {
  // Short names for the element kinds keep the rows of the table readable; each row lists them in
  // the order of the elements.
  constexpr int UL = NDKDataULong, I = NDKDataInt, U = NDKDataUInt, D = NDKDataDouble, C = NDKDataChar;
  constexpr int L = NDKDataLong, S = NDKDataShort, T = NDKDataString, B = NDKDataBuffer, UC = NDKDataUChar;
  unsigned char overlay[5] = {1, 2, 3, 4, 5};
  unsigned char state[kImageSyncStateSize] = {1, 0, 0, 0, 90, 0, 1, 0, 0x90, 1, 0, 0, 40, 0, 0, 0};
  struct Case {
    const char* name;
    // Takes the relay as a CMsgManager, so the builders are called through the interface and not
    // through the relay's own type.
    std::function<void(CMsgManager&)> send;
    UINT code;
    std::vector<int> kinds;
  };
  // Every row starts with ticks, source and code. Where a box is named, its int and char follow at
  // the end; the calls without a box leave both out, so a handler can tell the two forms by the
  // number of elements.
  const Case cases[] = {
      {"move over a box",
       [](CMsgManager& m) { m.SendMouseMove(2, 1, 0.5, 0.25, 3, 0); },
       5036,
       {UL, I, U, U, D, D, I, C}},
      {"move over the grid",
       [](CMsgManager& m) { m.SendMouseMove(2, 1, 0.5, 0.25); },
       5036,
       {UL, I, U, U, D, D}},
      {"hover a box",
       [](CMsgManager& m) { m.SendMouseHover(3, 1, 2, 0, 1); },
       5034,
       {UL, I, U, UL, UL, I, C}},
      {"hover the grid", [](CMsgManager& m) { m.SendMouseHover(3, 1, 2); }, 5034, {UL, I, U, UL, UL}},
      {"leave a box",
       [](CMsgManager& m) { m.SendMouseLeave(3, 1, 2, 0, 1); },
       5035,
       {UL, I, U, UL, UL, I, C}},
      {"leave the grid", [](CMsgManager& m) { m.SendMouseLeave(3, 1, 2); }, 5035, {UL, I, U, UL, UL}},
      {"wheel",
       [](CMsgManager& m) { m.SendMouseWheel(2, 0, -120, 1, 1, 4, 0); },
       5037,
       {UL, I, U, U, S, D, D, I, C}},
      {"double click",
       [](CMsgManager& m) { m.SendLButtonDblClk(2, 1, 1, 1, 0, 1); },
       5024,
       {UL, I, U, U, D, D, I, C}},
      {"left down",
       [](CMsgManager& m) { m.SendLButtonDown(2, 1, 1, 1, 0, 0); },
       5025,
       {UL, I, U, U, D, D, I, C}},
      {"left up", [](CMsgManager& m) { m.SendLButtonUp(2, 1, 1, 1, 0, 0); }, 5026, {UL, I, U, U, D, D, I, C}},
      {"right down",
       [](CMsgManager& m) { m.SendRButtonDown(2, 1, 1, 1, 0, 0); },
       5045,
       {UL, I, U, U, D, D, I, C}},
      {"right up",
       [](CMsgManager& m) { m.SendRButtonUp(2, 1, 1, 1, 0, 0); },
       5046,
       {UL, I, U, U, D, D, I, C}},
      {"move image", [](CMsgManager& m) { m.SendMoveImage(2, 3, 4, 1, 0); }, 5054, {UL, I, U, D, D, I, C}},
      {"overlay",
       [&](CMsgManager& m) { m.SendOverlayData(2, overlay, 5, 1, 0); },
       5064,
       {UL, I, U, U, B, I, C}},
      {"window level",
       [](CMsgManager& m) { m.SendImageWLAdjust(2, 4, 40, 400, 0, 0); },
       5124,
       {UL, I, U, C, L, L, I, C}},
      {"run command", [](CMsgManager& m) { m.SendRunCommand(2, 5004); }, 5134, {UL, I, U, I}},
      {"scroll", [](CMsgManager& m) { m.SendVScroll(2, 1, 6); }, 5144, {UL, I, U, L, L}},
      {"tab", [](CMsgManager& m) { m.SendStudyActive(5, 1); }, 5154, {UL, I, U, I}},
      {"series", [](CMsgManager& m) { m.SendSelChange(1, 5164, "序列2"); }, 5164, {UL, I, U, T}},
      {"layout", [](CMsgManager& m) { m.SendSelChange(1, 5165, "2×3"); }, 5165, {UL, I, U, T}},
      {"preset", [](CMsgManager& m) { m.SendSelChange(1, 5166, "肺窗 1500 -600"); }, 5166, {UL, I, U, T}},
      {"ALL", [](CMsgManager& m) { m.SendBtnClick(4, 5174, 1); }, 5174, {UL, I, U, I}},
      {"A", [](CMsgManager& m) { m.SendBtnClick(4, 5175, 0); }, 5175, {UL, I, U, I}},
      {"close exam", [](CMsgManager& m) { m.SendSelChange(4, 5185, "3"); }, 5185, {UL, I, U, T}},
      {"open exam", [](CMsgManager& m) { m.SendOpenExam(4, "a.xml", "3", 1); }, 5189, {UL, I, U, T, T, C}},
      {"report", [](CMsgManager& m) { m.SendReport(4, 1, "3", "<r/>"); }, 5194, {UL, I, U, I, T, T}},
      {"synchronise",
       [&](CMsgManager& m) { m.SendSynchronize(4, 1, state, sizeof state); },
       5204,
       {UL, I, U, UC, B}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seen.buffers.clear();
    seen.codes.clear();
    seen.kinds.clear();
    c.send(relay);
    ASSERT_EQ(seen.buffers.size(), 1u);
    ASSERT_TRUE(RoundTrip());
    ASSERT_EQ(seen.codes.size(), 1u);
    EXPECT_EQ(seen.codes[0], c.code);
    // The whole lists are compared, so a missing, additional or reordered element fails as well as
    // a changed kind.
    EXPECT_EQ(seen.kinds[0], c.kinds);
  }
}

TEST(OperationTokens, EachInputHasItsOwn) {
  COperationRelay relay;
  COperationInput a(relay), b(relay);
  EXPECT_NE(a.GetToken(), b.GetToken());
  EXPECT_NE(a.GetToken(), relay.GetBufferToken());
  // Zero stands for no token, and OperationIn refuses it, so an input must not be given it.
  EXPECT_NE(a.GetToken(), 0);
  // One input does not read another's buffer.
  EXPECT_FALSE(a.OperationIn(b.GetToken(), 4));
  // Length 4 is a bare id, which is accepted without a replay. The refusal just above therefore
  // comes from the token and not from the length.
  EXPECT_TRUE(a.OperationIn(a.GetToken(), 4));
}

}  // namespace
