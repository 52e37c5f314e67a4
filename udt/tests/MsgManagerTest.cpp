/*
 * Checks how CMsgManager turns user-interface calls into CNDKMessage operations and turns received
 * operations back into window messages. The sending tests use a subclass that stores each message,
 * then read its elements by index and type. They rely on one layout: element 0 holds the elapsed
 * time, 1 the source, 2 the operation code, and the arguments start at 3. The replay tests run the
 * other direction, passing messages to OnServerMessage and looking at what a real window received.
 * That result travels through a global record which the fixture resets for each test.
 */
#include <udt/MsgManager.h>
#include <base/Clock.h>
#include <gtest/gtest.h>
#include <ui/WindowApi.h>

#include <functional>
#include <vector>

namespace {

// Keeps a copy of every message the manager hands out.
class CapturingManager : public CMsgManager {
 public:
  // The Send methods end in this virtual call, so overriding it catches their finished message
  // without a network. The message must be copied because the sender may release its own as soon
  // as the call returns. Returning 1 matches what the base class returns for this overload.
  int SendMessageToServer(CNDKMessage& message) override {
    sent.push_back(message);
    return 1;
  }
  using CMsgManager::SendMessageToServer;
  std::vector<CNDKMessage> sent;
};

std::vector<int> Types(const CNDKMessage& m) {
  std::vector<int> t;
  for (long i = 0; i < m.GetNbElements(); ++i) t.push_back(m.GetDataTypeAt(i));
  return t;
}

// Every operation: its code and the type codes of elements 3 and on.
TEST(MsgManager, OperationTable) {
  unsigned char data[3] = {1, 2, 3};
  // In args, the numbers are element type codes: 0 unsigned char, 1 char, 3 short or 4 unsigned
  // int, 5 int, 6 unsigned long, 7 long, 9 double, 10 text, 11 block. A changed parameter type
  // therefore fails here even if the value would still be right, since a receiver reads an element
  // only by its exact type.
  struct Case {
    const char* name;
    std::function<void(CMsgManager&)> send;
    unsigned int code;
    std::vector<int> args;
  };
  const Case cases[] = {
      {"MouseMove", [](CMsgManager& m) { m.SendMouseMove(2, 1, 0.5, 0.25); }, 5036, {4, 9, 9}},
      {"MouseHover", [](CMsgManager& m) { m.SendMouseHover(2, 1, 2); }, 5034, {6, 6}},
      {"MouseLeave", [](CMsgManager& m) { m.SendMouseLeave(2, 1, 2); }, 5035, {6, 6}},
      {"LButtonDown", [](CMsgManager& m) { m.SendLButtonDown(2, 1, 1, 1); }, 5025, {4, 9, 9}},
      {"LButtonUp", [](CMsgManager& m) { m.SendLButtonUp(2, 1, 1, 1); }, 5026, {4, 9, 9}},
      {"LButtonDblClk", [](CMsgManager& m) { m.SendLButtonDblClk(2, 1, 1, 1); }, 5024, {4, 9, 9}},
      {"RButtonDown", [](CMsgManager& m) { m.SendRButtonDown(2, 1, 1, 1); }, 5045, {4, 9, 9}},
      {"RButtonUp", [](CMsgManager& m) { m.SendRButtonUp(2, 1, 1, 1); }, 5046, {4, 9, 9}},
      {"MouseWheel", [](CMsgManager& m) { m.SendMouseWheel(2, 1, -120, 1, 1); }, 5037, {4, 3, 9, 9}},
      {"ImageWLAdjust", [](CMsgManager& m) { m.SendImageWLAdjust(2, 'w', 40, 400); }, 5124, {1, 7, 7}},
      {"MoveImage", [](CMsgManager& m) { m.SendMoveImage(2, 3, 4); }, 5054, {9, 9}},
      {"OverlayData", [&](CMsgManager& m) { m.SendOverlayData(2, data, 3); }, 5064, {4, 11}},
      {"RunCommand", [](CMsgManager& m) { m.SendRunCommand(2, 9); }, 5134, {5}},
      {"VScroll", [](CMsgManager& m) { m.SendVScroll(2, 1, 2); }, 5144, {7, 7}},
      {"HScroll", [](CMsgManager& m) { m.SendHScroll(2, 1, 2); }, 5149, {7, 7}},
      {"StudyActive", [](CMsgManager& m) { m.SendStudyActive(2, 1); }, 5154, {5}},
      {"SelChange", [](CMsgManager& m) { m.SendSelChange(2, 6001, "sel"); }, 6001, {10}},
      {"BtnClick", [](CMsgManager& m) { m.SendBtnClick(2, 6002, 1); }, 6002, {5}},
      {"Report", [](CMsgManager& m) { m.SendReport(2, 1, "a", "b"); }, 5194, {5, 10, 10}},
      {"OpenExam", [](CMsgManager& m) { m.SendOpenExam(2, "a", "b", 'y'); }, 5189, {10, 10, 1}},
      {"Synchronize", [&](CMsgManager& m) { m.SendSynchronize(2, 4, data, 3); }, 5204, {0, 11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CapturingManager m;
    c.send(m);
    // Must stop the test on failure, because the next line takes a reference to the first element.
    ASSERT_EQ(m.sent.size(), 1u);
    const CNDKMessage& msg = m.sent[0];
    EXPECT_EQ(msg.GetId(), 1000);
    // The fixed header is elapsed time, source and code. For MouseMove the full list becomes 6, 5,
    // 4, 4, 9, 9.
    std::vector<int> want = {6, 5, 4};
    want.insert(want.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(Types(msg), want);
    // GetAt leaves its output alone when the type differs, so the start values are ones that no
    // row expects.
    int source = -1;
    unsigned int code = 0;
    msg.GetAt(1, source);
    msg.GetAt(2, code);
    EXPECT_EQ(source, 2);
    EXPECT_EQ(code, c.code);
  }
}

// The view and its tag are added as a pair or not at all. A mouse move has 3 header elements and 3
// arguments, so view -1 gives 6 elements and view 0 gives 8, with the tag last at index 7.
TEST(MsgManager, ViewPairOnlyForViewZeroOrMore) {
  CapturingManager m;
  m.SendMouseMove(0, 0, 1, 1, -1, 'a');
  m.SendMouseMove(0, 0, 1, 1, 0, 'a');
  m.SendRunCommand(0, 1);
  ASSERT_EQ(m.sent.size(), 3u);
  EXPECT_EQ(m.sent[0].GetNbElements(), 6);
  EXPECT_EQ(m.sent[1].GetNbElements(), 8);
  EXPECT_EQ(Types(m.sent[1]).back(), NDKDataChar);
  char tag = 0;
  m.sent[1].GetAt(7, tag);
  EXPECT_EQ(tag, 'a');
}

TEST(MsgManager, ArgumentValuesAndBlocks) {
  CapturingManager m;
  m.SendImageWLAdjust(1, 'w', -40, 400, 3, 't');
  m.SendOverlayData(1, nullptr, 0);
  unsigned char sync[2] = {7, 8};
  m.SendSynchronize(1, 2, sync, 2);
  long first = 0, second = 0;
  m.sent[0].GetAt(4, first);
  m.sent[0].GetAt(5, second);
  EXPECT_EQ(first, -40);
  EXPECT_EQ(second, 400);
  // A non-null pointer and a non-zero size make it visible that GetAt really reports the empty
  // block, rather than leaving the variables untouched.
  char* p = reinterpret_cast<char*>(1);
  unsigned int size = 5;
  m.sent[1].GetAt(4, p, size);
  EXPECT_EQ(size, 0u);
  sync[0] = 0;  // the synchronise block is a copy
  m.sent[2].GetAt(4, p, size);
  ASSERT_EQ(size, 2u);
  EXPECT_EQ(p[0], 7);
}

TEST(MsgManager, ElapsedTimeFromStartTick) {
  // The start tick is 0xFFFFFF00. Advancing by 0x150 takes the 32-bit tick count past zero to
  // 0x50, and only a subtraction modulo 2^32 gives 0x150 again.
  base::ScopedTestClock clock(0xFFFFFF00ull);
  CapturingManager m;
  m.ResetStartTime();
  base::TestClock::Advance(0x150);  // across the 32-bit wrap
  m.SendRunCommand(0, 1);
  unsigned long elapsed = 0;
  m.sent[0].GetAt(0, elapsed);
  EXPECT_EQ(elapsed, 0x150ul);
}

TEST(MsgManager, BaseSendsNothing) {
  CMsgManager m;
  EXPECT_EQ(m.SendMessageToServer(nullptr, 0), 0);
  CNDKMessage msg;
  EXPECT_EQ(m.SendMessageToServer(msg), 1);
  m.SendMouseMove(0, 0, 0, 0, 0, 0);  // builds and releases; ASan sees leaks
}

TEST(MsgManager, SourceWindowsAndCopy) {
  CMsgManager m;
  // An arbitrary value is enough here, because the handle is only stored and compared. Valid
  // sources are 0 to 6; setting 7 or -1 must neither be kept nor spill into a valid slot, which
  // the loop verifies.
  HWND h = reinterpret_cast<HWND>(0x10);
  m.SetMsgSourceHWND(7, h);
  m.SetMsgSourceHWND(-1, h);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(m.GetMsgSourceHWND(i), nullptr);
  m.SetMsgSourceHWND(6, h);
  EXPECT_EQ(m.GetMsgSourceHWND(6), h);
  EXPECT_EQ(m.GetMsgSourceHWND(7), nullptr);
  EXPECT_EQ(m.GetMsgSourceHWND(-1), nullptr);
  // Set to a value other than the 1 that the untouched receive flag shows, so that a copy which
  // merely took defaults would be noticed.
  m.SetSendMessageOut(0);
  CMsgManager copy(m);
  EXPECT_EQ(copy.GetMsgSourceHWND(6), h);
  EXPECT_EQ(copy.GetSendMessageOut(), 0);
  EXPECT_EQ(copy.GetReceiveMessage(), 1);
}

// Replay: the source window gets the operation code as its message, with the message itself in
// lParam while it handles it.
struct Seen {
  UINT msg = 0;
  // Starts at 99 because a delivered operation carries 0 here; a start value of 0 could not show
  // that the field was written.
  WPARAM wParam = 99;
  double x = 0;
};
Seen g_seen;

// Records only codes from 5000 to 6999 and passes the rest on, since window creation and the
// window text depend on the default handling. The message pointer is read at once and not kept.
// Element 4 is the x position of a mouse move, after the three header elements and the flags.
LRESULT CALLBACK ReplayProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg >= 5000 && msg < 7000) {
    g_seen.msg = msg;
    g_seen.wParam = wp;
    reinterpret_cast<CNDKMessage*>(lp)->GetAt(4, g_seen.x);
    return 0;
  }
  return DefWindowProc(h, msg, wp, lp);
}

class Replay : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASS wc{};
    wc.lpszClassName = "ConduitReplay";
    wc.lpfnWndProc = ReplayProc;
    // Runs again for each test with the same class name, so the result is deliberately not
    // checked; window creation below is the step that has to succeed.
    RegisterClass(&wc);
    wnd = CreateWindowEx(0, "ConduitReplay", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(wnd, nullptr);
    g_seen = Seen();
  }
  void TearDown() override { DestroyWindow(wnd); }
  HWND wnd = nullptr;
};

TEST_F(Replay, OperationReachesItsSourceWindow) {
  CapturingManager sender;
  sender.SendMouseMove(3, 0, 0.75, 0.5);
  CMsgManager receiver;
  receiver.SetMsgSourceHWND(3, wnd);
  // Delivery has to happen inside this call: the checks follow directly, with no message loop run
  // in between.
  receiver.OnServerMessage(0, sender.sent[0]);
  EXPECT_EQ(g_seen.msg, 5036u);
  EXPECT_EQ(g_seen.wParam, 0u);
  EXPECT_EQ(g_seen.x, 0.75);
}

TEST_F(Replay, OtherIdentifiersAndUnknownSourcesAreDropped) {
  CMsgManager receiver;
  receiver.SetMsgSourceHWND(0, wnd);
  // Source 0 has a window and 5100 is a code the window would record, so the identifier 999 is the
  // only reason for a drop. The second message reverses this: its identifier is right, but source
  // 9 lies outside the table.
  CNDKMessage other(999);
  other.Add(0ul);
  other.Add(0);
  other.Add(5100u);
  receiver.OnServerMessage(0, other);
  receiver.OnClientMessage(0, other);
  EXPECT_EQ(g_seen.msg, 0u);
  CNDKMessage far(1000);
  far.Add(0ul);
  far.Add(9);
  far.Add(5100u);
  receiver.OnServerMessage(0, far);
  EXPECT_EQ(g_seen.msg, 0u);
}

TEST_F(Replay, SystemMessagesFromAPeerAreDropped) {
  // A peer's code below WM_USER would reach the window as the system's own message: WM_CLOSE
  // would close the viewer, WM_SETTEXT read the message as a text.
  CMsgManager receiver;
  receiver.SetMsgSourceHWND(0, wnd);
  SetWindowText(wnd, "viewer");
  for (unsigned int code :
       {0u, unsigned(WM_SETTEXT), unsigned(WM_CLOSE), unsigned(WM_DESTROY), WM_USER - 1u}) {
    CNDKMessage m(1000);
    // The literal suffixes choose the element types: unsigned long for the time, int for the
    // source, unsigned int for the code. Without them the header would not be read as intended.
    m.Add(0ul);
    m.Add(0);
    m.Add(code);
    receiver.OnServerMessage(0, m);
    // The window procedure does not record these codes, so a wrong delivery shows only in its
    // effect: a destroyed window here, or a changed text after the loop.
    ASSERT_TRUE(IsWindow(wnd)) << code;
  }
  char text[16] = "";
  GetWindowText(wnd, text, sizeof text);
  EXPECT_STREQ("viewer", text);
  CNDKMessage operation(1000);
  operation.Add(0ul);
  operation.Add(0);
  operation.Add(5110u);
  receiver.OnServerMessage(0, operation);
  EXPECT_EQ(g_seen.msg, 5110u) << "operations still arrive";
}

TEST_F(Replay, SourceOfAnotherTypeMeansSourceZero) {
  CMsgManager receiver;
  receiver.SetMsgSourceHWND(0, wnd);
  CNDKMessage m(1000);
  m.Add(0ul);
  // A char in place of the int cannot be read as the source, which then counts as 0 and not as 4.
  // Only source 0 has a window, so the arrival of 5110 proves it.
  m.Add((char)4);
  m.Add(5110u);
  receiver.OnServerMessage(0, m);
  EXPECT_EQ(g_seen.msg, 5110u);
}

}  // namespace
