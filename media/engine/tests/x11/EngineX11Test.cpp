// The engine on the test's own X server: with "KeySend" 3 sound goes out only while the left Ctrl
// key is held (through XTest, whichever window has the focus), and the settings dialog as a person
// uses it, full and compact (screenshots camlet-setting-dialog.png, camlet-setting-compact.png).
#include <ui/WindowApi.h>

#include "../ComponentTestSupport.h"
#include "../EngineTestSupport.h"

#include <camlet/DXSettingDlg.h>

#include <testing/X11TestSupport.h>

namespace {

using enginetest::Block;
using enginetest::KeepingEngine;

// SetUp runs the X server's part first, then writes PCM and JPEG to the profile, so each test body
// finds both choices there before it builds its engine.
class EngineX11Test : public x11test::X11Test {
 protected:
  void SetUp() override {
    X11Test::SetUp();
    ASSERT_TRUE(m_components.Registered());
    base::WriteProfileInt("DXSetting", "AudioCodecType", AUDIO_PCM);
    base::WriteProfileInt("DXSetting", "VideoCodecType", VIDEO_JPEG);
  }
  enginetest::TestProfile m_profile;
  mediatest::RegisteredComponents m_components;
};

// XSync returns once the server has taken the key event, so an engine asked right after Hold meets
// the new key state.
void Hold(KeySym key, bool down) {
  XTestFakeKeyEvent(x11test::Peer(), XKeysymToKeycode(x11test::Peer(), key), down, CurrentTime);
  XSync(x11test::Peer(), False);
}

TEST_F(EngineX11Test, KeySendSendsOnlyWhileItsKeyIsHeld) {
  base::WriteProfileInt("DXSetting", "KeySend", 3);
  KeepingEngine engine;
  ASSERT_EQ(engine.Init(), 1);
  ASSERT_EQ(engine.m_nKeySend, 3);
  // The 160 shorts are the 320 bytes that the call below passes as the block's length.
  std::vector<short> block = Block(160, 1000);
  // What the engine kept is cleared first, so the answer speaks of this one block.
  auto sends = [&] {
    engine.ClearSent();
    engine.OnAudioSample(nullptr, 0, (BYTE*)block.data(), 320);
    return !engine.Sent().empty();
  };
  EXPECT_FALSE(sends()) << "no key held";
  Hold(XK_Control_L, true);
  EXPECT_TRUE(sends()) << "left Ctrl held";
  // Asked on another thread, as the record thread does.
  bool fromThread = false;
  // The join comes before the flag is read, so the two threads never touch it at the same time.
  std::thread recorder([&] { fromThread = sends(); });
  recorder.join();
  EXPECT_TRUE(fromThread);
  Hold(XK_Control_L, false);
  EXPECT_FALSE(sends()) << "let go";
  Hold(XK_Control_R, true);
  EXPECT_FALSE(sends()) << "the right Ctrl is another key";
  // The right Ctrl is still down from the step above, so setting 4 sends at once.
  engine.m_nKeySend = 4;
  EXPECT_TRUE(sends());
  Hold(XK_Control_R, false);
  engine.m_nKeySend = 0;
  EXPECT_TRUE(sends()) << "no push-to-talk key";
}

TEST_F(EngineX11Test, APersonAppliesTheDialogAndClosesItsCompactForm) {
  KeepingEngine engine;
  ASSERT_EQ(engine.m_bCheckSilence, 1);
  HWND dialog = nullptr;
  // The lambda reads dialog when it is called, so it may run only after the person's first step
  // has filled it.
  auto centre = [&](int id) {
    HWND item = ::GetDlgItem(dialog, id);
    RECT r;
    ::GetClientRect(item, &r);
    return x11test::ScreenPoint(item, r.right / 2, r.bottom / 2);
  };
  {
    // The steps are laid down before ShowSetting is called, because they run during that call and
    // are checked as finished once it returns.
    x11test::Person person;
    person.Then([&] { return (dialog = x11test::ShownWindowOfClass("#32770")) != nullptr; })
        .Then([&] { return x11test::ShowsItsPicture(dialog, "camlet-setting-dialog.png"); })
        .Do([&] { x11test::ClickAt(centre(IDC_DX_CHECK_SILENCE)); })
        .Wait(200)
        .Do([&] { x11test::ClickAt(centre(IDC_DX_APPLY)); });
    engine.ShowSetting(0);
    EXPECT_TRUE(person.Finished());
  }
  EXPECT_EQ(engine.m_bCheckSilence, 0) << "the person's click on 检测静音";
  ASSERT_EQ(engine.Sent().size(), 1u) << "the echo flag to the peer";
  EXPECT_NE(m_profile.Text().find("CheckSilence=0"), std::string::npos);

  // The echo flag of the first round is dropped, so the empty check at the end covers the compact
  // form alone.
  engine.ClearSent();
  dialog = nullptr;
  int width = 0, height = 0;
  {
    x11test::Person person;
    person.Then([&] { return (dialog = x11test::ShownWindowOfClass("#32770")) != nullptr; })
        .Then([&] { return x11test::ShowsItsPicture(dialog, "camlet-setting-compact.png"); })
        .Do([&] {
          // The size is asked before the click, as the window may be gone after it.
          XWindowAttributes a;
          XGetWindowAttributes(x11test::Peer(), ui::display::XWindowOf(dialog), &a);
          width = a.width;
          height = a.height;
          x11test::ClickAt(centre(IDC_DX_CLOSE));
        });
    engine.ShowSetting(1);
    EXPECT_TRUE(person.Finished());
  }
  EXPECT_EQ(width, 380);
  EXPECT_EQ(height, 150);
  EXPECT_TRUE(engine.Sent().empty()) << "closing changes nothing";
}

}  // namespace
