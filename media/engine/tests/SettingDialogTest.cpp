// The settings dialog headless, driven by a scripted user: what it shows of the engine's settings
// (device indexes + 1, codecs shown but fixed, quality slider and its label), what "应用设置",
// "默认值" and "关闭设置" do to the engine, the control packet and the profile, and the compact form.
#include "ComponentTestSupport.h"
#include "EngineTestSupport.h"

#include <camlet/DXSettingDlg.h>

#include <controls/ControlsTest.h>
#include <ui/UiTest.h>
#include <ui/WindowApi.h>

#include <gtest/gtest.h>

namespace {

using enginetest::KeepingEngine;

HWND Item(CDialog& d, int id) { return ::GetDlgItem(d.m_hWnd, id); }
// CB_GETCURSEL gives -1 when nothing is selected, so an expected 0 also proves that the first
// entry is really chosen.
int Selection(CDialog& d, int id) { return (int)::SendMessage(Item(d, id), CB_GETCURSEL, 0, 0); }
// Reads the list in index order, so a position in the result is the same index that Selection
// returns and Choose takes.
std::vector<std::string> Entries(CDialog& d, int id) {
  std::vector<std::string> out;
  const int n = (int)::SendMessage(Item(d, id), CB_GETCOUNT, 0, 0);
  for (int i = 0; i < n; ++i) {
    char text[256] = {};
    ::SendMessage(Item(d, id), CB_GETLBTEXT, i, (LPARAM)text);
    out.push_back(text);
  }
  return out;
}
std::string TextOf(CDialog& d, int id) {
  char text[256] = {};
  ::GetWindowText(Item(d, id), text, sizeof text);
  return text;
}
// Sends the parent the notification a pressed button would send. SendMessage returns only after
// the dialog has handled it, so the effects can be checked on the next line.
void Click(CDialog& d, int id) {
  ::SendMessage(d.m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)Item(d, id));
}
// CB_SETCURSEL does not notify the parent by itself. Without the CBN_SELCHANGE sent after it, the
// dialog would not hear of the choice as it does when a user picks an entry.
void Choose(CDialog& d, int id, int index) {
  ::SendMessage(Item(d, id), CB_SETCURSEL, index, 0);
  ::SendMessage(d.m_hWnd, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), (LPARAM)Item(d, id));
}

// gtest builds a new fixture for each test, and its members exist before SetUp runs, which is why
// SetUp can already ask whether the registration worked.
class SettingDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_components.Registered());
    // The test camera is the one camera the dialog lists (after any real ones).
    setenv("SUITE_MEDIA_TEST_DEVICES", "1", 1);
    ui::test::ResetModal();
  }
  void TearDown() override { unsetenv("SUITE_MEDIA_TEST_DEVICES"); }
  enginetest::TestProfile m_profile;
  mediatest::RegisteredComponents m_components;
};

// The script is only stored by ScriptDialog and runs inside ShowSetting. It holds references to
// the engine and the locals, so these must live until ShowSetting has returned.
TEST_F(SettingDialogTest, ShowsTheEngineAndAppliesWhatTheUserChose) {
  KeepingEngine engine;
  // The camera list is filled as soon as the engine exists, so the environment variable must be
  // set before, in SetUp. With two real cameras the test camera has index 2 here and entry 3 in
  // the dialog, because entry 0 is the default device.
  const int camera = (int)engine.m_arrVideoDevices.GetSize() - 1;
  ASSERT_GE(camera, 0);
  ASSERT_EQ(CString(engine.m_arrVideoDevices[camera]), CString("Test Camera"));
  engine.m_strVideoDevice = "Test Camera";
  // This value and the key below differ from the defaults, 26 and 0, so a dialog that showed
  // defaults instead of the engine's state would fail.
  engine.m_nQPConstant = 40;
  engine.m_nKeySend = 3;
  engine.m_nPlayDeviceID = 0;
  // -1 stands for the default device and shows as entry 0, while play device 0 shows as entry 1.
  engine.m_nRecDeviceID = -1;
  engine.m_nTimeEchoLimitMin = 25;
  engine.m_nTimeEchoLimit = 120;
  engine.m_bCheckSilence = 0;
  // Neither 0 nor 1, so the check after the dialog also fails if the script never ran.
  int sendAudioWhileOpen = -1;
  ui::test::ScriptDialog([&](CDialog& d) {
    sendAudioWhileOpen = engine.GetSendAudio();
    char caption[64] = {};
    ::GetWindowText(d.m_hWnd, caption, sizeof caption);
    EXPECT_STREQ(caption, "语音视频设置");
    EXPECT_EQ(d.GetTemplateId(), 6001u);
    EXPECT_EQ(Selection(d, IDC_DX_VIDEO_DEVICE), camera + 1);
    EXPECT_EQ(Entries(d, IDC_DX_VIDEO_DEVICE)[0], "默认视频设备");
    EXPECT_EQ(Entries(d, IDC_DX_VIDEO_CODEC), (std::vector<std::string>{"H263", "H264", "JPEG"}));
    // Codec constants serve directly as list indexes, without the shift by one that devices have.
    // The order of the entries must therefore follow the constants.
    EXPECT_EQ(Selection(d, IDC_DX_VIDEO_CODEC), VIDEO_H264);
    EXPECT_EQ(Entries(d, IDC_DX_AUDIO_CODEC), (std::vector<std::string>{"G729", "Speex", "不压缩"}));
    EXPECT_EQ(Selection(d, IDC_DX_AUDIO_CODEC), AUDIO_PCM);
    EXPECT_FALSE(::IsWindowEnabled(Item(d, IDC_DX_VIDEO_CODEC)));
    EXPECT_FALSE(::IsWindowEnabled(Item(d, IDC_DX_AUDIO_CODEC)));
    EXPECT_EQ(Entries(d, IDC_DX_RECORD_DEVICE)[0], "默认录音设备");
    EXPECT_EQ(Entries(d, IDC_DX_PLAY_DEVICE)[0], "默认声音播放设备");
    EXPECT_EQ(Selection(d, IDC_DX_RECORD_DEVICE), 0);
    // A machine without a play device lists only the default entry, so entry 1 cannot be selected
    // there. Either outcome is accepted.
    EXPECT_EQ(Selection(d, IDC_DX_PLAY_DEVICE) == 1 || Entries(d, IDC_DX_PLAY_DEVICE).size() == 1, true);
    EXPECT_EQ(Entries(d, IDC_DX_KEY_SEND), (std::vector<std::string>{"不启用", "左Shift", "右Shift", "左Ctrl",
                                                                     "右Ctrl", "左Alt", "右Alt"}));
    EXPECT_EQ(Selection(d, IDC_DX_KEY_SEND), 3);
    EXPECT_EQ(::SendMessage(Item(d, IDC_DX_QUALITY), TBM_GETPOS, 0, 0), 40);
    EXPECT_EQ(TextOf(d, IDC_DX_QUALITY_LABEL), "40");
    EXPECT_EQ(TextOf(d, IDC_DX_ECHO_MIN), "25");
    EXPECT_EQ(TextOf(d, IDC_DX_ECHO_MAX), "120");
    EXPECT_EQ(d.IsDlgButtonChecked(IDC_DX_CHECK_SILENCE), 0u);
    EXPECT_EQ(d.IsDlgButtonChecked(IDC_DX_SEND_AUDIO), 1u);
    EXPECT_EQ(d.IsDlgButtonChecked(IDC_DX_SEND_VIDEO), 1u);

    // The user drags the quality to 20 (the label follows), picks the default camera and the
    // right Alt key, sets the echo times and turns echo cancellation on.
    ::SendMessage(Item(d, IDC_DX_QUALITY), TBM_SETPOS, TRUE, 20);
    ::SendMessage(d.m_hWnd, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, 20), (LPARAM)Item(d, IDC_DX_QUALITY));
    // TBM_SETPOS moves the slider without telling the parent, so the label can follow only through
    // the WM_HSCROLL message.
    EXPECT_EQ(TextOf(d, IDC_DX_QUALITY_LABEL), "20");
    Choose(d, IDC_DX_VIDEO_DEVICE, 0);
    Choose(d, IDC_DX_KEY_SEND, 6);
    ::SetWindowText(Item(d, IDC_DX_ECHO_MIN), "30");
    ::SetWindowText(Item(d, IDC_DX_ECHO_MAX), "150");
    d.CheckDlgButton(IDC_DX_ECHO, 1);
    Click(d, IDC_DX_APPLY);
  });
  engine.ShowSetting(0);
  EXPECT_EQ(sendAudioWhileOpen, 0) << "no sound goes out while the dialog is open";
  EXPECT_EQ(engine.GetSendAudio(), 1);
  EXPECT_EQ(engine.m_nQPConstant, 20);
  EXPECT_EQ(engine.m_nKeySend, 6);
  EXPECT_TRUE(engine.m_strVideoDevice.IsEmpty());
  EXPECT_EQ(engine.m_nTimeEchoLimitMin, 30);
  EXPECT_EQ(engine.m_nTimeEchoLimit, 150);
  // The record device was left alone: entry 0 must turn back into -1 and not into device 0.
  EXPECT_EQ(engine.m_nRecDeviceID, -1);
  EXPECT_EQ(engine.GetEchoFlag(), 1);
  // The peer hears of the echo flag; the settings are saved.
  ASSERT_EQ(engine.Sent().size(), 1u);
  EXPECT_EQ(engine.Sent()[0], enginetest::Packet(MEDIA_CONTROL, 2, 1, 0));
  const std::string saved = m_profile.Text();
  EXPECT_NE(saved.find("QPConstant=20"), std::string::npos) << saved;
  EXPECT_NE(saved.find("KeySend=6"), std::string::npos);
}

// Three dialogs run in turn on one engine, so each round starts from what the last one left, and
// the sent packets add up: none after closing, one after the defaults.
TEST_F(SettingDialogTest, DefaultsRestoreAndCloseChangesNothing) {
  KeepingEngine engine;
  engine.m_nQPConstant = 44;
  engine.m_nKeySend = 2;
  engine.m_bDoAEC = 0;
  engine.m_strVideoDevice = "A Camera Not Here";
  // An unknown camera shows as the default one; closing changes nothing and sends nothing.
  ui::test::ScriptDialog([&](CDialog& d) {
    EXPECT_EQ(Selection(d, IDC_DX_VIDEO_DEVICE), 0);
    ::SendMessage(Item(d, IDC_DX_QUALITY), TBM_SETPOS, TRUE, 11);
    Click(d, IDC_DX_CLOSE);
  });
  engine.ShowSetting(0);
  // The slider stood at 11 when the dialog closed, so moving a control must not touch the engine
  // by itself.
  EXPECT_EQ(engine.m_nQPConstant, 44);
  // Showing the default entry for an unknown camera must not erase the stored name, which may
  // belong to a camera that is only unplugged.
  EXPECT_EQ(CString(engine.m_strVideoDevice), CString("A Camera Not Here"));
  EXPECT_TRUE(engine.Sent().empty());
  EXPECT_EQ(m_profile.Text().find("[DXSetting]"), std::string::npos) << "nothing saved";

  // Nothing else is clicked: the defaults button alone changes the engine, sends the packet and
  // saves.
  ui::test::ScriptDialog([&](CDialog& d) { Click(d, IDC_DX_DEFAULTS); });
  engine.ShowSetting(0);
  EXPECT_EQ(engine.m_nQPConstant, 26);
  EXPECT_EQ(engine.m_nKeySend, 0);
  EXPECT_TRUE(engine.m_strVideoDevice.IsEmpty());
  ASSERT_EQ(engine.Sent().size(), 1u);
  EXPECT_EQ(engine.Sent()[0], enginetest::Packet(MEDIA_CONTROL, 2, 1, 0)) << "the default echo flag";
  EXPECT_NE(m_profile.Text().find("QPConstant=26"), std::string::npos);

  // A known camera applied is stored by its name.
  ui::test::ScriptDialog([&](CDialog& d) {
    // The number of cameras is the entry of the last one, since entry 0 is the default: with one
    // camera, entry 1.
    Choose(d, IDC_DX_VIDEO_DEVICE, (int)engine.m_arrVideoDevices.GetSize());
    Click(d, IDC_DX_APPLY);
  });
  engine.ShowSetting(0);
  EXPECT_EQ(CString(engine.m_strVideoDevice), CString("Test Camera"));
}

TEST_F(SettingDialogTest, TheCompactFormShowsDevicesAndButtonsOnly) {
  KeepingEngine engine;
  std::vector<int> visible, hidden;
  ui::test::ScriptDialog([&](CDialog& d) {
    EXPECT_EQ(d.GetTemplateId(), 6002u);
    RECT window;
    ::GetWindowRect(d.m_hWnd, &window);
    EXPECT_EQ(window.right - window.left, 380);
    EXPECT_EQ(window.bottom - window.top, 150);
    RECT client;
    ::GetClientRect(d.m_hWnd, &client);
    // Walks the ids as numbers, so the dialog's control ids must stay consecutive between these
    // two.
    for (int id = IDC_DX_VIDEO_DEVICE; id <= IDC_DX_KEY_SEND; ++id) {
      RECT r;
      ::GetWindowRect(Item(d, id), &r);
      // The controls left out still exist but lie beyond the client area, so position decides and
      // not a visibility flag. The right edge of a RECT is exclusive, hence the - 1.
      POINT corner{r.right - 1, r.top + 10};
      ::ScreenToClient(d.m_hWnd, &corner);
      (corner.x < client.right && corner.y < client.bottom ? visible : hidden).push_back(id);
    }
    Click(d, IDC_DX_CLOSE);
  });
  engine.ShowSetting(1);
  std::sort(visible.begin(), visible.end());
  EXPECT_EQ(visible, (std::vector<int>{IDC_DX_RECORD_DEVICE, IDC_DX_PLAY_DEVICE, IDC_DX_APPLY, IDC_DX_CLOSE,
                                       IDC_DX_DEFAULTS}));
}

}  // namespace
