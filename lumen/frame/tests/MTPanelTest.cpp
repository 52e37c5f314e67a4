// The teaching panel as a window: two panels wired back to back through a host-like queue replay
// each other's operations; the size negotiation settles; the dialog's layout, its creation
// parameter and "PanelConfig.ini"; the panel window drawn to a PNG.
#include <frame/MTPanel.h>
#include <frame/MTPanelDlg.h>
#include <frame/VqMainFrame.h>

#include <display/CornerTexts.h>
#include <display/Optic.h>
#include <display/OpticFrame.h>

#include <base/Profile.h>
#include <radix/CImageParam.h>
#include <radix/COverLay.h>
#include <ui/Ui.h>
#include <ui/UiTest.h>

#include <gtest/gtest.h>

#include <testing/Files.h>

#include <deque>
#include <fstream>
#include <memory>
#include <vector>

#include "DisplayTestSupport.h"
#include "FrameTestSupport.h"

namespace {


typedef std::vector<unsigned char> Bytes;

// What a host does with the panel's bytes: queues them for the peer, delivered later in order.
class Wire {
 public:
  struct End {
    Wire* wire;
    CMTPanel* peer;
  };
  void Connect(CMTPanel& a, CMTPanel& b) {
    m_ends[0] = {this, &b};
    m_ends[1] = {this, &a};
    a.SetFunSendCmd(&m_ends[0], &Wire::Send);
    b.SetFunSendCmd(&m_ends[1], &Wire::Send);
  }
  // Delivers until nothing waits; the number delivered, at most `limit`.
  int Pump(int limit = 50) {
    int delivered = 0;
    while (!m_queue.empty() && delivered < limit) {
      auto item = m_queue.front();
      m_queue.pop_front();
      ++delivered;
      EXPECT_EQ(0, item.first->RecvCmd(item.second.data(), int(item.second.size())));
    }
    return delivered;
  }
  bool Idle() const { return m_queue.empty(); }
  std::vector<Bytes> sent;

 private:
  static int Send(void* user, unsigned char* data, int length) {
    End* end = static_cast<End*>(user);
    Bytes bytes(data, data + length);
    end->wire->sent.push_back(bytes);
    end->wire->m_queue.emplace_back(end->peer, bytes);
    return length;
  }
  End m_ends[2];
  std::deque<std::pair<CMTPanel*, Bytes>> m_queue;
};

// Captures what one panel sends.
struct Capture {
  std::vector<Bytes> sent;
  static int Send(void* user, unsigned char* data, int length) {
    static_cast<Capture*>(user)->sent.emplace_back(data, data + length);
    return length;
  }
};

// Gives a window a client area of the size asked.
void SetClientSize(CWnd& wnd, int width, int height) {
  CRect window, client;
  wnd.GetWindowRect(&window);
  wnd.GetClientRect(&client);
  wnd.SetWindowPos(nullptr, 0, 0, width + window.Width() - client.Width(),
                   height + window.Height() - client.Height(), SWP_NOMOVE | SWP_NOZORDER);
  wnd.GetClientRect(&client);
  // Scroll bars coming or going change the client area once more.
  if (client.Width() != width || client.Height() != height) {
    wnd.GetWindowRect(&window);
    wnd.SetWindowPos(nullptr, 0, 0, window.Width() + width - client.Width(),
                     window.Height() + height - client.Height(), SWP_NOMOVE | SWP_NOZORDER);
  }
}

// One viewer: a host's main frame showing a study of its store manager in image mode, one view,
// and its teaching panel (with the pointer icon in the panel's folder).
class Side {
 public:
  // x: where the host's window and, below it, the panel's dialog stand on the screen, so that
  // the input of a test reaches the window it is meant for.
  explicit Side(const char* name, int x = 0) : data(name), m_x(x) {
    host.SetWindowPos(nullptr, x, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_TRUE(host.CreateFrame());
    host.frame.SetStoreManager(&manager);
    study = frametest::OpenDecoded(manager, frametest::WriteStudy(data, "study", "CT", 1, 4, 128));
    EXPECT_NE(nullptr, study);
    host.frame.DoFuns("1,STANDARD\\1,1;3,0");
    HostGrid()->SetShowImageIndex(0, 1, 1, 1);
    frametest::CopyViewerSamples(config, {"MTMouse.ico"});
    panel.SetLibraryFolder(CString(config.path().c_str()));
  }
  ~Side() {
    panel.ClosePanel();
    if (host.frame.GetSafeHwnd()) host.frame.DestroyWindow();
    display::FreeDicomInfoMakerMgr(&manager);
  }
  int Create(const char* parameter = "<MTPanel PanelSize=\"400X240\"/>") {
    int ok = panel.CreatePanel(Host(), parameter);
    if (ok) {
      panel.GetPanelDlg()->SetWindowPos(nullptr, m_x, 320, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      SetClientSize(*panel.GetPanelDlg(), 500, 300);
    }
    return ok;
  }
  CVqMainFrame* Host() { return &host.frame; }
  COpticFrame* HostGrid() { return host.frame.GetActiveViewFrame(); }
  COptic* HostView() { return HostGrid()->GetShowViewerByIndex(0); }
  CVqMainFrame* PanelFrame() { return panel.GetPanelFrame(); }
  COpticFrame* Grid() { return panel.GetPanelGrid(); }
  COptic* PanelView(int i) { return Grid() ? Grid()->GetShowViewerByIndex(i) : nullptr; }
  CImageParam& Param(int i) { return *PanelView(i)->GetImageParam(); }

  suitetest::TempFolder data;
  CStoreManager manager;
  CStoreStudy* study = nullptr;
  frametest::FrameHost host{400, 300};
  suitetest::TempFolder config{"mtpanel-config"};
  CMTPanel panel;

 private:
  int m_x = 0;
};

class MTPanelPair : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::SetScreenSize(1920, 1080);
    ui::test::ResetInput();
    ASSERT_EQ(1, a.Create());
    ASSERT_EQ(1, b.Create());
    wire.Connect(a.panel, b.panel);
  }
  // Host A's view shows image 1 and is given to the panel (a Shift-click there).
  void AddImageOne() {
    a.HostGrid()->SetShowImageIndex(1, 1, 1, 1);
    COptic* hostView = a.HostGrid()->GetShowViewerByIndex(0);
    ASSERT_NE(nullptr, hostView);
    ASSERT_NE(nullptr, hostView->GetStoreImage());
    ASSERT_GT(a.panel.MTAddImage(hostView), 0);
    wire.Pump();
    ASSERT_TRUE(wire.Idle());
    ASSERT_NE(nullptr, a.PanelView(0));
    ASSERT_NE(nullptr, b.PanelView(0));
  }
  frametest::LibraryFolder lib;
  Side a{"mtpanel-a", 0}, b{"mtpanel-b", 1000};
  Wire wire;
};

TEST_F(MTPanelPair, AddedImageShowsAtThePeerWithTheHostsWindow) {
  AddImageOne();
  CStoreImage* mine = a.study->GetImageAt(1);
  CStoreImage* theirs = b.study->GetImageAt(1);
  EXPECT_EQ(mine, a.panel.GetMTStudy().GetImageAt(0));
  EXPECT_EQ(theirs, b.panel.GetMTStudy().GetImageAt(0));
  EXPECT_EQ(mine, a.PanelView(0)->GetStoreImage());
  EXPECT_EQ(theirs, b.PanelView(0)->GetStoreImage());
  CImageParam* host = a.HostGrid()->GetShowViewerByIndex(0)->GetImageParam();
  EXPECT_EQ(host->m_nWindowCenter, a.Param(0).m_nWindowCenter);
  EXPECT_EQ(host->m_nWindowWidth, a.Param(0).m_nWindowWidth);
  EXPECT_EQ(a.Param(0).m_nWindowCenter, b.Param(0).m_nWindowCenter);
  EXPECT_EQ(a.Param(0).m_nWindowWidth, b.Param(0).m_nWindowWidth);
  // The first message: set image, start index, every parameter, a size proposal.
  ASSERT_FALSE(wire.sent.empty());
  const Bytes& first = wire.sent[0];
  EXPECT_EQ(1, first[0]);
  EXPECT_EQ(0, first[1]);  // the study's place in the host's store manager
  EXPECT_EQ(1, first[2]);  // image 1 of that study
  EXPECT_EQ(0, first[4]);  // slot 0
  EXPECT_EQ(2, first[6]);
  EXPECT_EQ(10, first[9]);
  EXPECT_EQ(255, first[12]);
  EXPECT_EQ(9, first[first.size() - 11]);
}

TEST_F(MTPanelPair, OperationsReplayBothWays) {
  AddImageOne();
  COpticFrame* gridA = a.Grid();
  COpticFrame* gridB = b.Grid();
  COptic* viewA = a.PanelView(0);
  COptic* viewB = b.PanelView(0);

  // A flips: the orientation bits travel.
  gridA->DoSetViewActive(viewA);
  gridA->DoExecOperationFunction(IAT_Flip, "", 0);
  ASSERT_EQ(1, a.Param(0).m_nFlip);
  EXPECT_GT(a.panel.OnLocalImageOperation(viewA, IAT_Flip), 0);
  wire.Pump();
  EXPECT_EQ(1, b.Param(0).m_nFlip);
  EXPECT_EQ(viewB, gridB->GetActiveOptic());

  // A changes the window.
  a.Param(0).m_nWindowWidth = 400;
  a.Param(0).m_nWindowCenter = 40;
  a.panel.MTChangeImageParam(viewA, a.panel.GetAdjustTypeMaskCode(IAT_WLAdjust));
  ASSERT_EQ(13u, wire.sent.back().size());
  wire.Pump();
  EXPECT_EQ(400, b.Param(0).m_nWindowWidth);
  EXPECT_EQ(40, b.Param(0).m_nWindowCenter);

  // B zooms and pans: A follows.
  b.Param(0).m_fScale = 2.5f;
  b.Param(0).m_nCenterX = 123;
  b.Param(0).m_nCenterY = -45;
  b.panel.OnLocalImageOperation(viewB, IAT_Zoom);
  EXPECT_EQ(13u, wire.sent.back().size());
  b.panel.OnLocalImageOperation(viewB, IAT_Move);
  wire.Pump();
  EXPECT_FLOAT_EQ(2.5f, a.Param(0).m_fScale);
  EXPECT_EQ(123, a.Param(0).m_nCenterX);
  EXPECT_EQ(-45, a.Param(0).m_nCenterY);

  // B resets the size: the operation itself travels (6 bytes) and A runs it as a replay, which
  // sends nothing back.
  gridB->DoSetViewActive(viewB);
  gridB->DoExecOperationFunction(IAT_ResetSize, "", 0);
  size_t before = wire.sent.size();
  b.panel.OnLocalImageOperation(viewB, IAT_ResetSize);
  EXPECT_EQ((Bytes{8, 0, 0, 30, 0, 0}), wire.sent.back());
  wire.Pump();
  EXPECT_EQ(before + 1, wire.sent.size());
  EXPECT_FLOAT_EQ(b.Param(0).m_fScale, a.Param(0).m_fScale);
  EXPECT_EQ(b.Param(0).m_nCenterX, a.Param(0).m_nCenterX);

  // The value picker and the pointer.
  a.panel.MTMouseValue(viewA, CPoint(12, 13));
  a.panel.MTMouseMove(viewA, CPoint(20, 21));
  a.panel.OnLocalMouseLeave(viewA);
  EXPECT_EQ((Bytes{4, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}), wire.sent.back());
  wire.Pump();
  EXPECT_EQ(CPoint(12, 13), viewB->GetValuePickerPoint());

  // A's layout.
  gridA->SetDisplayFormat("STANDARD\\1,1");
  a.panel.MTDisplayFormat(gridA);
  wire.Pump();
  EXPECT_EQ(CString("STANDARD\\1,1"), gridB->GetDisplayFormat());
}

TEST_F(MTPanelPair, OverlaysTravelAndAreCleared) {
  AddImageOne();
  COptic* viewA = a.PanelView(0);
  COptic* viewB = b.PanelView(0);
  std::unique_ptr<COverLay> line = COverLay::Create(OVERLAY_LINE, 4);
  line->m_points = {CPoint(10, 10), CPoint(30, 40)};
  line->m_nID = 1;
  EXPECT_GT(a.panel.MTSetOverlay(viewA, line.get()), 0);
  wire.Pump();
  COverLayManager* received = viewB->GetOverLayManager(0);
  ASSERT_NE(nullptr, received);
  ASSERT_EQ(1, received->GetCount());
  EXPECT_EQ(OVERLAY_LINE, received->GetOverLayAtIndex(0)->m_nKind);
  EXPECT_EQ(CPoint(30, 40), received->GetOverLayAtIndex(0)->m_points.at(1));

  // Overlay bytes that do not parse change nothing at the peer, and the buffer still replays.
  unsigned char junk[] = {7, 0, 0, 4, 4, 1, 2, 3, 4, 2, 0, 0};
  EXPECT_EQ(0, b.panel.RecvCmd(junk, int(sizeof junk)));
  EXPECT_EQ(1, received->GetCount());

  a.panel.MTSetOverlay(viewA, nullptr);
  wire.Pump();
  EXPECT_EQ(0, received->GetCount());
}

TEST_F(MTPanelPair, ScrollingSendsTheStartIndexAndTheActiveView) {
  AddImageOne();
  a.HostGrid()->SetShowImageIndex(2, 1, 1, 1);
  a.panel.MTAddImage(a.HostGrid()->GetShowViewerByIndex(0));
  a.HostGrid()->SetShowImageIndex(3, 1, 1, 1);
  a.panel.MTAddImage(a.HostGrid()->GetShowViewerByIndex(0));
  wire.Pump();
  ASSERT_EQ(3, b.panel.GetMTStudy().GetImageCount());
  a.Grid()->SetDisplayFormat("STANDARD\\1,1");
  a.panel.MTDisplayFormat(a.Grid());
  a.panel.SetShowImageIndex(2);
  a.Grid()->DoSetViewActive(a.PanelView(0));
  a.panel.MTChangeImagePos(a.Grid());
  wire.Pump();
  EXPECT_EQ(2, b.Grid()->GetShowImageIndex());
  EXPECT_EQ(b.study->GetImageAt(3), b.PanelView(0)->GetStoreImage());
}

TEST_F(MTPanelPair, ABufferStopsAtItsFirstFailingCommand) {
  AddImageOne();
  // Start index 0, parameters of view 0 (window 300/30), then opcode 11.
  unsigned char buf[] = {2, 0, 0, 10, 0, 0, 4, 0x2C, 0x01, 30, 0, 0, 0, 0, 0, 0, 11, 1, 2};
  EXPECT_EQ(-1, b.panel.RecvCmd(buf, int(sizeof buf)));
  EXPECT_EQ(300, b.Param(0).m_nWindowWidth);
  EXPECT_EQ(30, b.Param(0).m_nWindowCenter);
  // Parameters cut short inside the window group apply nothing.
  unsigned char cut[] = {10, 0, 0, 4, 0x58, 0x02, 60};
  EXPECT_EQ(-1, b.panel.RecvCmd(cut, int(sizeof cut)));
  EXPECT_EQ(300, b.Param(0).m_nWindowWidth);
  // A view the grid does not show, an operation type out of range.
  unsigned char noView[] = {8, 9, 0, 30, 0, 0};
  EXPECT_EQ(-1, b.panel.RecvCmd(noView, int(sizeof noView)));
  unsigned char badType[] = {8, 0, 0, 0xFF, 0x7F, 0};
  EXPECT_EQ(-1, b.panel.RecvCmd(badType, int(sizeof badType)));
  // A study index the receiver does not hold places an empty entry.
  unsigned char unknown[] = {1, 9, 0, 0, 1, 0};
  EXPECT_EQ(0, b.panel.RecvCmd(unknown, int(sizeof unknown)));
  EXPECT_EQ(2, b.panel.GetMTStudy().GetImageCount());
}

TEST_F(MTPanelPair, SizeNegotiationSettlesWhateverTheMaxima) {
  const struct {
    CSize maxA, maxB;
  } cases[] = {
      {CSize(700, 500), CSize(600, 560)},  // neither covers the other
      {CSize(700, 500), CSize(800, 600)},  // B covers A
      {CSize(640, 400), CSize(640, 400)},  // the same
  };
  for (const auto& c : cases) {
    SetClientSize(*a.panel.GetPanelDlg(), c.maxA.cx, c.maxA.cy);
    SetClientSize(*b.panel.GetPanelDlg(), c.maxB.cx, c.maxB.cy);
    wire.Pump();
    a.panel.SetAndSendPanelSize(1, 0, 0);
    int messages = wire.Pump(20);
    EXPECT_TRUE(wire.Idle());
    EXPECT_LE(messages, 4);
    EXPECT_EQ(a.panel.GetPanelSize(), b.panel.GetPanelSize());
    CSize expected(std::min(c.maxA.cx, c.maxB.cx), std::min(c.maxA.cy, c.maxB.cy));
    EXPECT_EQ(expected, a.panel.GetPanelSize());
  }
}

TEST(MTPanelSize, ProposalAnswersFollowTheMaxima) {
  frametest::LibraryFolder lib;
  Side side("mtpanel-size");
  ASSERT_EQ(1, side.Create());
  Capture capture;
  side.panel.SetFunSendCmd(&capture, &Capture::Send);
  unsigned char proposal[11];
  CMTPanel::EncodePanelSize(1, CSize(800, 480), CSize(900, 600), proposal, 11, 0);

  SetClientSize(*side.panel.GetPanelDlg(), 1000, 700);
  ASSERT_EQ(0, side.panel.RecvCmd(proposal, 11));
  EXPECT_EQ(CSize(900, 600), side.panel.GetPanelSize());
  ASSERT_EQ(1u, capture.sent.size());
  EXPECT_EQ((Bytes{9, 2, 0, 0x84, 3, 0x58, 2, 0x84, 3, 0x58, 2}), capture.sent.back());

  // A frame that fits, so that no scroll bar takes from the client area measured.
  side.panel.SetPanelSize(CSize(400, 240));
  SetClientSize(*side.panel.GetPanelDlg(), 1000, 500);
  ASSERT_EQ(0, side.panel.RecvCmd(proposal, 11));
  EXPECT_EQ(CSize(900, 500), side.panel.GetPanelSize());
  EXPECT_EQ((Bytes{9, 1, 0, 0x84, 3, 0xF4, 1, 0xE8, 3, 0xF4, 1}), capture.sent.back());

  // An agreement of another size is taken without an answer; kinds other than 1 and 2 do nothing.
  size_t count = capture.sent.size();
  unsigned char agreement[11];
  CMTPanel::EncodePanelSize(2, CSize(640, 400), CSize(640, 400), agreement, 11, 0);
  ASSERT_EQ(0, side.panel.RecvCmd(agreement, 11));
  EXPECT_EQ(CSize(640, 400), side.panel.GetPanelSize());
  EXPECT_EQ(0, side.panel.GetSizeKind());
  unsigned char other[11];
  CMTPanel::EncodePanelSize(3, CSize(10, 10), CSize(10, 10), other, 11, 0);
  ASSERT_EQ(0, side.panel.RecvCmd(other, 11));
  EXPECT_EQ(count, capture.sent.size());
  EXPECT_EQ(CSize(640, 400), side.panel.GetPanelSize());
}

TEST(MTPanelSize, ResizingProposesOnlyWhenEnabledAndLargeEnough) {
  frametest::LibraryFolder lib;
  Side side("mtpanel-resize");
  ASSERT_EQ(1, side.Create());
  Capture capture;
  side.panel.SetFunSendCmd(&capture, &Capture::Send);
  SetClientSize(*side.panel.GetPanelDlg(), 600, 400);
  EXPECT_TRUE(capture.sent.empty());
  side.panel.SetPanelSizeSendOut(1);
  SetClientSize(*side.panel.GetPanelDlg(), 180, 600);
  EXPECT_TRUE(capture.sent.empty());
  side.panel.OnPanelDlgSize(SIZE_MINIMIZED, 600, 600);
  EXPECT_TRUE(capture.sent.empty());
  SetClientSize(*side.panel.GetPanelDlg(), 640, 420);
  ASSERT_FALSE(capture.sent.empty());
  EXPECT_EQ(9, capture.sent.back()[0]);
  EXPECT_EQ(1, capture.sent.back()[1]);
  EXPECT_EQ(CSize(400, 240), side.panel.GetPanelSize());
}

// ============================================================================================
// the window
// ============================================================================================

TEST(MTPanelWindow, LayoutCentresOrScrolls) {
  int range = -1;
  EXPECT_EQ(50, CDlgPanel::LayoutOffset(900, 800, 0, range));
  EXPECT_EQ(0, range);
  EXPECT_EQ(0, CDlgPanel::LayoutOffset(400, 480, 0, range));
  EXPECT_EQ(80, range);
  EXPECT_EQ(0, CDlgPanel::LayoutOffset(400, 480, 25, range));
  EXPECT_EQ(-80, CDlgPanel::LayoutOffset(400, 480, -200, range));
  EXPECT_EQ(-30, CDlgPanel::LayoutOffset(400, 480, -30, range));

  frametest::LibraryFolder lib;
  Side side("mtpanel-layout");
  ASSERT_EQ(1, side.Create("<MTPanel PanelSize=\"800x480\"/>"));
  CWnd* dlg = side.panel.GetPanelDlg();
  SetClientSize(*dlg, 900, 400);
  CRect client, frame;
  dlg->GetClientRect(&client);
  side.panel.GetPanelWnd()->GetWindowRect(&frame);
  dlg->ScreenToClient(&frame);
  EXPECT_EQ((client.Width() - 800) / 2, frame.left);
  EXPECT_EQ(0, frame.top);
  EXPECT_EQ(CSize(800, 480), CSize(frame.Width(), frame.Height()));
  int minPos = -1, maxPos = -1;
  dlg->GetScrollRange(SB_VERT, &minPos, &maxPos);
  EXPECT_EQ(0, minPos);
  EXPECT_EQ(480 - client.Height(), maxPos);

  // Scrolling down a line moves the frame up by one pixel; the thumb takes the tracked place.
  dlg->SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
  side.panel.GetPanelWnd()->GetWindowRect(&frame);
  dlg->ScreenToClient(&frame);
  EXPECT_EQ(-1, frame.top);
  dlg->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 500), 0);
  side.panel.GetPanelWnd()->GetWindowRect(&frame);
  dlg->ScreenToClient(&frame);
  EXPECT_EQ(-maxPos, frame.top);
  // The close box only hides.
  dlg->SendMessage(WM_CLOSE, 0, 0);
  EXPECT_TRUE(dlg->GetSafeHwnd() != nullptr);
  EXPECT_FALSE(dlg->IsWindowVisible());
  EXPECT_EQ(1, side.panel.ShowPanel(1));
  EXPECT_TRUE(dlg->IsWindowVisible());
}

TEST(MTPanelWindow, CreationParameter) {
  const struct {
    const char* xml;
    CSize size;
    int version;
    const char* toolBoxes;
    const char* init;
  } cases[] = {
      {"", CSize(800, 480), 1, "VqToolBoxs_Panel.xml",
       "1,STANDARD\\2,1;2,0;3,0;4,2;5,0;6,0;7,0;10,1,3;10,2,2;10,4,4;19,1"},
      {"<MTPanel PanelSize=\"1024x768\" PanelVersion=\"3\" PanelTBFile=\"Mine.xml\" InitParam=\"1,ROW\\3\"/>",
       CSize(1024, 768), 3, "Mine.xml", "1,ROW\\3"},
      {"<Host><MTPanel PanelSize=\"640X400\" PanelVersion=\"0\"/></Host>", CSize(640, 400), 1,
       "VqToolBoxs_Panel.xml", "1,STANDARD\\2,1;2,0;3,0;4,2;5,0;6,0;7,0;10,1,3;10,2,2;10,4,4;19,1"},
      {"<MTPanel PanelSize=\"wide\" PanelTBFile=\"\"/>", CSize(800, 480), 1, "VqToolBoxs_Panel.xml",
       "1,STANDARD\\2,1;2,0;3,0;4,2;5,0;6,0;7,0;10,1,3;10,2,2;10,4,4;19,1"},
      {"not xml", CSize(800, 480), 1, "VqToolBoxs_Panel.xml",
       "1,STANDARD\\2,1;2,0;3,0;4,2;5,0;6,0;7,0;10,1,3;10,2,2;10,4,4;19,1"},
  };
  frametest::LibraryFolder lib;
  Side side("mtpanel-param");
  for (const auto& c : cases) {
    ASSERT_EQ(1, side.panel.CreatePanel(side.Host(), c.xml)) << c.xml;
    EXPECT_EQ(c.size, side.panel.GetPanelSize()) << c.xml;
    EXPECT_EQ(c.version, side.panel.GetPanelVersion()) << c.xml;
    EXPECT_EQ(CString(c.toolBoxes), side.panel.GetPanelTBFile()) << c.xml;
    EXPECT_EQ(CString(c.init), side.panel.GetInitParam()) << c.xml;
  }
  // The default initial commands set the panel grid up: two views side by side, image mode.
  ASSERT_EQ(1, side.panel.CreatePanel(side.Host(), ""));
  EXPECT_EQ(CString("STANDARD\\2,1"), side.panel.GetPanelGrid()->GetDisplayFormat());
  EXPECT_EQ(VqViewModeImage, side.panel.GetPanelGrid()->GetViewMode());
  EXPECT_EQ(3, side.panel.GetPanelGrid()->GetMouseFunction(1));
  EXPECT_EQ(CString("PanelWnd"), [&] {
    CString title;
    side.panel.GetPanelWnd()->GetWindowText(title);
    return title;
  }());
  EXPECT_EQ(8000, side.panel.GetPanelWnd()->GetDlgCtrlID());
  EXPECT_EQ(0, side.panel.CreatePanel(nullptr, ""));
  EXPECT_EQ(nullptr, side.panel.GetPanelDlg());
}

TEST(MTPanelWindow, SavedPlaceIsUsedOnlyWhenSensible) {
  ui::SetScreenSize(1920, 1080);
  const struct {
    int x, y, w, h;
    bool kept;
  } cases[] = {
      {100, 120, 600, 400, true},
      {10, 10, 50, 50, false},        // too small
      {5000, 5000, 600, 400, false},  // its centre on no monitor
      {0, 0, 0, 0, false},            // nothing saved
  };
  for (const auto& c : cases) {
    frametest::LibraryFolder lib;
    Side side("mtpanel-place");
    CString ini = CString(side.config.path().c_str()) + "\\PanelConfig.ini";
    CString v;
    v.Format("%d", c.x), WritePrivateProfileString("MTPanel", "PosX", v, ini);
    v.Format("%d", c.y), WritePrivateProfileString("MTPanel", "PosY", v, ini);
    v.Format("%d", c.w), WritePrivateProfileString("MTPanel", "Width", v, ini);
    v.Format("%d", c.h), WritePrivateProfileString("MTPanel", "Height", v, ini);
    ASSERT_EQ(1, side.panel.CreatePanel(side.Host(), ""));
    side.panel.ShowPanelInWindow(0, nullptr, CRect());
    CRect rect;
    side.panel.GetPanelDlg()->GetWindowRect(&rect);
    if (c.kept) {
      EXPECT_EQ(CRect(c.x, c.y, c.x + c.w, c.y + c.h), rect);
    } else {
      // Centred over its owner, the host frame.
      CRect host;
      side.host.GetWindowRect(&host);
      EXPECT_NEAR(host.CenterPoint().x, rect.CenterPoint().x, 1) << c.x;
      EXPECT_NEAR(host.CenterPoint().y, rect.CenterPoint().y, 1) << c.x;
    }
  }
}

TEST(MTPanelWindow, ClosingWritesTheConfigOnlyWhenDocked) {
  frametest::LibraryFolder lib;
  Side side("mtpanel-close");
  std::string ini = side.config / "PanelConfig.ini";
  ASSERT_EQ(1, side.panel.CreatePanel(side.Host(), ""));
  side.panel.ShowPanelInWindow(0, nullptr, CRect());
  side.panel.ClosePanel();
  ASSERT_TRUE(base::FlushProfileWrites());
  EXPECT_FALSE(std::ifstream(ini).good());

  ASSERT_EQ(1, side.panel.CreatePanel(side.Host(), ""));
  side.panel.ShowPanelInWindow(1, side.Host(), CRect());
  CWnd* dlg = side.panel.GetPanelDlg();
  EXPECT_EQ(side.Host(), dlg->GetParent());
  CRect placed;
  dlg->GetWindowRect(&placed);
  side.panel.ClosePanel();
  // Settings reach their file when the program goes idle; the test reads the file now.
  ASSERT_TRUE(base::FlushProfileWrites());
  ASSERT_TRUE(std::ifstream(ini).good());
  CString path = CString(side.config.path().c_str()) + "\\PanelConfig.ini";
  EXPECT_EQ(placed.left, int(GetPrivateProfileInt("MTPanel", "PosX", -1, path)));
  EXPECT_EQ(placed.Width(), int(GetPrivateProfileInt("MTPanel", "Width", -1, path)));
  EXPECT_EQ(placed.Height(), int(GetPrivateProfileInt("MTPanel", "Height", -1, path)));
  // Closed: nothing left, closing again is harmless.
  EXPECT_EQ(nullptr, side.panel.GetPanelWnd());
  EXPECT_EQ(-1, side.panel.ShowPanel(1));
  side.panel.ClosePanel();
}

TEST(MTPanelWindow, PanelDrawsItsViewsOnTheGreyDialog) {
  frametest::LibraryFolder lib;
  Side side("mtpanel-png");
  ASSERT_EQ(1, side.Create());
  SetClientSize(*side.panel.GetPanelDlg(), 520, 320);
  side.HostGrid()->SetShowImageIndex(1, 1, 1, 1);
  side.panel.MTAddImage(side.HostGrid()->GetShowViewerByIndex(0));
  side.HostGrid()->SetShowImageIndex(2, 1, 1, 1);
  side.panel.MTAddImage(side.HostGrid()->GetShowViewerByIndex(0));
  for (COptic* v : side.Grid()->GetViewPool())
    if (v->GetSafeHwnd()) v->Invalidate(FALSE);
  ui::test::PumpMessages();
  CWnd* dlg = side.panel.GetPanelDlg();
  ::RedrawWindow(dlg->m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  EXPECT_TRUE(ui::WriteWindowPng(dlg->m_hWnd, "mtpanel.png"));
  // Grey margins around the 400 x 240 frame centred in 520 x 320; images in both views.
  CRect frame;
  side.panel.GetPanelWnd()->GetWindowRect(&frame);
  dlg->ScreenToClient(&frame);
  EXPECT_EQ(CRect(60, 40, 460, 280), frame);
  CRect window;
  dlg->GetWindowRect(&window);
  CPoint origin(0, 0);
  dlg->ClientToScreen(&origin);
  CRect margin(10, 10, 30, 30);
  margin.OffsetRect(origin.x - window.left, origin.y - window.top);
  EXPECT_TRUE(displaytest::HasColour(*dlg, margin, RGB(150, 150, 150)));
  EXPECT_GT(displaytest::MeanGrey(*side.PanelView(0), CRect(60, 80, 140, 160)), 10.0);
  EXPECT_GT(displaytest::MeanGrey(*side.PanelView(1), CRect(60, 80, 140, 160)), 10.0);
}


// ============================================================================================
// two main frames, each with its panel, driven by the user's input
// ============================================================================================

// One drag by a button; the presses of two drags are never a double click.
void Drag(COptic* view, POINT from, POINT to, ui::test::MouseButton button) {
  ui::test::ResetInput();
  ui::test::MouseDown(view->m_hWnd, from, button);
  ui::test::MouseMove(view->m_hWnd, POINT{(from.x + to.x) / 2, (from.y + to.y) / 2});
  ui::test::MouseMove(view->m_hWnd, to);
  ui::test::MouseUp(view->m_hWnd, to, button);
}

// Paints the panel's dialog with its frame and views now.
void PaintPanel(CMTPanel& panel) {
  CWnd* dlg = panel.GetPanelDlg();
  ::RedrawWindow(dlg->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  ui::test::PumpMessages();
  ::RedrawWindow(dlg->m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

const COLORREF kPointerFill = RGB(255, 40, 200);  // the fill of samples/viewer/MTMouse.ico

class MTPanelFrames : public MTPanelPair {
 protected:
  // A Shift-click in host A's view gives its image to both panels.
  void ShiftClickHost(int image) {
    a.HostGrid()->SetShowImageIndex(image, 1, 1, 1);
    ui::test::ResetInput();
    ui::test::KeyDown(VK_SHIFT);
    ui::test::Click(a.HostView()->m_hWnd, POINT{100, 150});
    ui::test::KeyUp(VK_SHIFT);
    wire.Pump();
  }
};

TEST_F(MTPanelFrames, LinksBetweenTheFramesAndThePanel) {
  EXPECT_EQ(&a.panel, a.Host()->GetMTData());
  EXPECT_EQ(nullptr, a.Host()->GetMTPanel());
  ASSERT_NE(nullptr, a.PanelFrame());
  EXPECT_EQ(&a.panel, a.PanelFrame()->GetMTPanel());
  EXPECT_EQ(a.PanelFrame(), a.panel.GetPanelWnd());
  EXPECT_EQ(&a.panel.GetMTStudy(), a.Grid()->GetStoreStudy());
  EXPECT_EQ(2, a.panel.GetMTStudy().GetForImageCompare());
  EXPECT_EQ(1, COptic::m_nOpShowMTAdd);
  // The study indexes of the wire are those of the host frame's store manager.
  EXPECT_EQ(&a.manager, a.panel.GetHostStoreManager());
  // The pointer icon: its size from the icon file.
  EXPECT_NE(nullptr, a.panel.GetPointerIcon());
  EXPECT_EQ(CSize(32, 32), a.panel.GetPointerIconSize());
  // The panel's frame takes no store manager and closes no study; the host frame closes none
  // either while the panel mirrors it.
  EXPECT_EQ(nullptr, a.PanelFrame()->SetStoreManager(&a.manager));
  EXPECT_EQ(nullptr, a.PanelFrame()->GetStoreManager());
  ShiftClickHost(1);
  a.PanelFrame()->DoFuns("15");
  a.Host()->DoFuns("15");
  EXPECT_EQ(1, a.panel.GetMTStudy().GetImageCount());
  EXPECT_EQ(1, a.manager.GetStudyCount());
  // Closing unlinks the host frame and switches its views' add boxes off.
  a.panel.ClosePanel();
  EXPECT_EQ(nullptr, a.Host()->GetMTData());
  EXPECT_EQ(0, COptic::m_nOpShowMTAdd);
  EXPECT_EQ(nullptr, a.panel.GetHostFrame());
}

TEST_F(MTPanelFrames, ShiftClickAndTheAddBoxGiveImagesToBothPanels) {
  ShiftClickHost(1);
  ASSERT_NE(nullptr, b.PanelView(0));
  EXPECT_EQ(a.study->GetImageAt(1), a.PanelView(0)->GetStoreImage());
  EXPECT_EQ(b.study->GetImageAt(1), b.PanelView(0)->GetStoreImage());
  // A plain click in the image gives nothing; one in the add box gives the image.
  a.HostGrid()->SetShowImageIndex(2, 1, 1, 1);
  ui::test::ResetInput();
  ui::test::Click(a.HostView()->m_hWnd, POINT{100, 150});
  wire.Pump();
  EXPECT_EQ(1, b.panel.GetMTStudy().GetImageCount());
  a.HostView()->CaluOpRect();
  CPoint box = a.HostView()->GetOpRect(kAreaTopRight).CenterPoint();
  ui::test::ResetInput();
  ui::test::Click(a.HostView()->m_hWnd, POINT{box.x, box.y});
  wire.Pump();
  ASSERT_EQ(2, b.panel.GetMTStudy().GetImageCount());
  EXPECT_EQ(b.study->GetImageAt(2), b.panel.GetMTStudy().GetImageAt(1));
  // Nothing went to the comparison of either store.
  EXPECT_EQ(0, a.manager.GetStudyCompare()->GetSeriesCount());
}

TEST_F(MTPanelFrames, DragsInOnePanelMoveTheOthersViews) {
  ShiftClickHost(1);
  COptic* viewA = a.PanelView(0);
  COptic* viewB = b.PanelView(0);
  ASSERT_NE(nullptr, viewB);
  const int width = a.Param(0).m_nWindowWidth, centre = a.Param(0).m_nWindowCenter;
  // The initial commands: right button window level, left pan, middle zoom.
  Drag(viewA, POINT{100, 100}, POINT{160, 70}, ui::test::kRight);
  wire.Pump();
  EXPECT_TRUE(a.Param(0).m_nWindowWidth != width || a.Param(0).m_nWindowCenter != centre);
  EXPECT_EQ(a.Param(0).m_nWindowWidth, b.Param(0).m_nWindowWidth);
  EXPECT_EQ(a.Param(0).m_nWindowCenter, b.Param(0).m_nWindowCenter);
  const int panX = a.Param(0).m_nCenterX;
  Drag(viewA, POINT{100, 100}, POINT{130, 120}, ui::test::kLeft);
  wire.Pump();
  EXPECT_NE(panX, a.Param(0).m_nCenterX);
  EXPECT_EQ(a.Param(0).m_nCenterX, b.Param(0).m_nCenterX);
  EXPECT_EQ(a.Param(0).m_nCenterY, b.Param(0).m_nCenterY);
  const float scale = a.Param(0).m_fScale;
  Drag(viewA, POINT{100, 100}, POINT{140, 140}, ui::test::kMiddle);
  wire.Pump();
  EXPECT_NE(scale, a.Param(0).m_fScale);
  EXPECT_FLOAT_EQ(a.Param(0).m_fScale, b.Param(0).m_fScale);

  // B flips and resets the window by command: A follows, and A's replays send nothing back.
  size_t before = wire.sent.size();
  b.Grid()->DoSetViewActive(viewB);
  b.PanelFrame()->DoFuns("11,20");
  b.PanelFrame()->DoFuns("11,32");
  EXPECT_EQ(before + 2, wire.sent.size());
  EXPECT_EQ((Bytes{8, 0, 0, 32, 0, 0}), wire.sent.back());
  wire.Pump();
  EXPECT_EQ(before + 2, wire.sent.size());
  EXPECT_EQ(1, a.Param(0).m_nFlip);
  EXPECT_EQ(b.Param(0).m_nWindowWidth, a.Param(0).m_nWindowWidth);
  EXPECT_EQ(b.Param(0).m_nWindowCenter, a.Param(0).m_nWindowCenter);
  (void)viewA;
}

TEST_F(MTPanelFrames, LayoutPagingAndOverlaysFollowThePeer) {
  ShiftClickHost(0);
  ShiftClickHost(1);
  ShiftClickHost(2);
  ASSERT_EQ(3, b.panel.GetMTStudy().GetImageCount());

  // The layout command of A's panel frame goes to B; B's own layout text is set as a replay.
  size_t before = wire.sent.size();
  EXPECT_EQ(1, a.PanelFrame()->DoFuns("1,STANDARD\\1,1"));
  ASSERT_EQ(before + 1, wire.sent.size());
  EXPECT_EQ(6, wire.sent.back()[0]);
  wire.Pump();
  EXPECT_EQ(CString("STANDARD\\1,1"), b.Grid()->GetDisplayFormat());
  EXPECT_EQ(before + 1, wire.sent.size());

  // The wheel pages A's panel: B shows the same place.
  a.Grid()->SetShowImageIndex(0, 0, 0, 1);
  wire.Pump();
  a.PanelView(0)->SetFocus();
  ui::test::Wheel(a.PanelView(0)->m_hWnd, POINT{100, 100}, -120);
  wire.Pump();
  EXPECT_EQ(1, a.Grid()->GetShowImageIndex());
  EXPECT_EQ(1, b.Grid()->GetShowImageIndex());
  EXPECT_EQ(b.study->GetImageAt(1), b.PanelView(0)->GetStoreImage());

  // A line drawn in A's view appears in B's; clearing A's overlays clears B's.
  a.PanelFrame()->DoFuns("8,4;10,1,6");
  Drag(a.PanelView(0), POINT{40, 60}, POINT{200, 90}, ui::test::kLeft);
  wire.Pump();
  COverLayManager* mine = a.PanelView(0)->GetOverLayManager(0);
  COverLayManager* theirs = b.PanelView(0)->GetOverLayManager(0);
  ASSERT_NE(nullptr, mine);
  ASSERT_NE(nullptr, theirs);
  ASSERT_EQ(1, theirs->GetCount());
  EXPECT_EQ(OVERLAY_LINE, theirs->GetOverLayAtIndex(0)->m_nKind);
  EXPECT_EQ(mine->GetOverLayAtIndex(0)->m_points, theirs->GetOverLayAtIndex(0)->m_points);
  a.Grid()->DoSetViewActive(a.PanelView(0));
  a.PanelFrame()->DoFuns("11,33");
  wire.Pump();
  EXPECT_EQ(0, mine->GetCount());
  EXPECT_EQ(0, theirs->GetCount());
}

TEST_F(MTPanelFrames, PointerIsDrawnOverThePeersView) {
  ShiftClickHost(1);
  ShiftClickHost(2);
  COptic* viewA = a.PanelView(0);
  COptic* viewB = b.PanelView(0);
  ASSERT_NE(nullptr, viewB);
  ui::test::ResetInput();
  ui::test::MouseMove(viewA->m_hWnd, POINT{60, 50});
  wire.Pump();
  PaintPanel(b.panel);
  PaintPanel(a.panel);
  EXPECT_TRUE(ui::WriteWindowPng(b.panel.GetPanelDlg()->m_hWnd, "mtpanel-pointer.png"));
  // The icon's tip at the point, its outline black, its fill inside.
  EXPECT_EQ(RGB(0, 0, 0), displaytest::Pixel(*viewB, 60, 50));
  EXPECT_EQ(kPointerFill, displaytest::Pixel(*viewB, 63, 58));
  EXPECT_EQ(kPointerFill, displaytest::Pixel(*viewB, 61, 62));
  // Not over the other view of B, nor over A's own view.
  EXPECT_FALSE(displaytest::HasColour(*b.PanelView(1), CRect(50, 40, 90, 90), kPointerFill));
  EXPECT_FALSE(displaytest::HasColour(*viewA, CRect(50, 40, 90, 90), kPointerFill));

  // The pointer moves with the mouse, and goes when the mouse leaves A's view.
  ui::test::MouseMove(viewA->m_hWnd, POINT{120, 100});
  wire.Pump();
  PaintPanel(b.panel);
  EXPECT_FALSE(displaytest::HasColour(*viewB, CRect(50, 40, 90, 90), kPointerFill));
  EXPECT_EQ(kPointerFill, displaytest::Pixel(*viewB, 123, 108));
  ui::test::MouseMove(a.HostView()->m_hWnd, POINT{10, 10});
  ui::test::PumpMessages();
  wire.Pump();
  PaintPanel(b.panel);
  EXPECT_FALSE(displaytest::HasColour(*viewB, CRect(110, 90, 150, 140), kPointerFill));
}

TEST(MTPanelHost, TheHostFrameGoingClosesItsPanel) {
  frametest::LibraryFolder lib;
  // The host frame's window destroyed.
  {
    Side side("mtpanel-host-window");
    ASSERT_EQ(1, side.Create());
    side.host.frame.DestroyWindow();
    EXPECT_EQ(nullptr, side.panel.GetPanelWnd());
    EXPECT_EQ(nullptr, side.panel.GetPanelDlg());
    EXPECT_EQ(nullptr, side.panel.GetHostFrame());
  }
  // A host frame object deleted without a window of its own.
  {
    suitetest::TempFolder config("mtpanel-host-object");
    CMTPanel panel;
    panel.SetLibraryFolder(CString(config.path().c_str()));
    auto frame = std::make_unique<CVqMainFrame>();
    ASSERT_EQ(1, panel.CreatePanel(frame.get(), ""));
    EXPECT_EQ(&panel, frame->GetMTData());
    frame.reset();
    EXPECT_EQ(nullptr, panel.GetPanelWnd());
    EXPECT_EQ(nullptr, panel.GetHostFrame());
  }
  // The panel deleted before its host frame.
  {
    Side side("mtpanel-host-first");
    auto panel = std::make_unique<CMTPanel>();
    panel->SetLibraryFolder(CString(side.config.path().c_str()));
    ASSERT_EQ(1, panel->CreatePanel(side.Host(), ""));
    panel.reset();
    EXPECT_EQ(nullptr, side.Host()->GetMTData());
  }
}

TEST(MTPanelHost, PanelFrameLeavesTheSharedViewSettingsAlone) {
  frametest::LibraryFolder lib;
  std::string settings = lib.Write("VqViewSetting.xml",
                                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                   "<VqViewSetting><DisplayFormat>"
                                   "<Item M=\"CT\" D=\"STANDARD\\1,1\" V=\"0\" Funs=\"\"/>"
                                   "</DisplayFormat></VqViewSetting>");
  const std::string before = suitetest::ReadFile(settings);
  Side side("mtpanel-settings");
  ASSERT_EQ(1, side.Create());
  side.HostGrid()->SetShowImageIndex(1, 1, 1, 1);
  side.panel.MTAddImage(side.HostView());
  side.PanelFrame()->DoFuns("1,STANDARD\\3,1");
  side.panel.ClosePanel();
  EXPECT_EQ(before, suitetest::ReadFile(settings));
}

}  // namespace
