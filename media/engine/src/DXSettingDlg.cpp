/*
 * Builds the audio and video settings dialog in a full and a compact layout, and carries the
 * engine's settings through it. ShowSetting copies the manager's values and device lists into the
 * dialog's fields and runs it modally. OnInitDialog fills the lists and shows the values,
 * DoDataExchange moves them between fields and controls, and OnCommand leaves the outcome in
 * m_nResult. Only after the dialog has ended does ShowSetting write to the manager what was
 * applied, or reset it to the defaults, and save. Device lists put a default entry first, so list
 * positions are one above device numbers.
 */
#include <camlet/DXManager.h>
#include <camlet/DXSettingDlg.h>

#include <controls/DialogTemplate.h>
#include <ui/WindowApi.h>

namespace {

constexpr UINT kNoId = 0xFFFF;
constexpr DWORD kVisible = WS_VISIBLE;
// No CBS_SORT here: the code stores list positions as codec, key and device numbers, so entries
// must stay in the order they were added.
constexpr DWORD kCombo = WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
constexpr DWORD kCheck = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
constexpr DWORD kPush = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kEdit = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | ES_NUMBER;

// The compact window shows only its top: the record and play devices and the buttons.
constexpr int kCompactWidth = 380;
// In pixels, as SetWindowPos takes them, while the templates below are laid out in dialog units.
constexpr int kCompactHeight = 150;

DialogTemplate Frame(short height) {
  DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  t.cx = 220;
  t.cy = height;
  t.caption = "语音视频设置";
  t.fontFace = "宋体";
  t.pointSize = 9;
  return t;
}

// The video group with its top at y.
void AddVideoGroup(DialogTemplate& t, short y) {
  t.Add("Button", "视频设置", kNoId, 5, y, 210, 92, kVisible | BS_GROUPBOX);
  t.Add("Static", "*视频设备：", kNoId, 12, y + 16, 46, 10);
  // For a drop-down list the height covers the opened list as well, so 100 here is not the height
  // of the closed box.
  t.Add("ComboBox", "", IDC_DX_VIDEO_DEVICE, 60, y + 14, 140, 100, kCombo);
  t.Add("Static", "*压缩方式：", kNoId, 12, y + 32, 46, 10);
  t.Add("ComboBox", "", IDC_DX_VIDEO_CODEC, 60, y + 30, 80, 60, kCombo | WS_DISABLED);
  t.Add("Button", "发送视频", IDC_DX_SEND_VIDEO, 150, y + 31, 60, 10, kCheck);
  t.Add("Static", "*质量参数：", kNoId, 12, y + 48, 46, 10);
  t.Add(TRACKBAR_CLASS, "", IDC_DX_QUALITY, 60, y + 46, 120, 14, kVisible | WS_TABSTOP | TBS_HORZ);
  // The text is a placeholder; ShowQuality replaces it with the slider's position before the
  // dialog appears.
  t.Add("Static", "32", IDC_DX_QUALITY_LABEL, 184, y + 48, 20, 10);
  t.Add("Static", "说明：质量参数越小画质越好，占用带宽越高，默认设置为32", kNoId, 12, y + 66, 196, 20);
}

// The two device rows of the sound group, from y.
void AddSoundDevices(DialogTemplate& t, short y) {
  t.Add("Static", "*录音设备：", kNoId, 12, y + 2, 46, 10);
  t.Add("ComboBox", "", IDC_DX_RECORD_DEVICE, 60, y, 140, 100, kCombo);
  t.Add("Static", "*播放设备：", kNoId, 12, y + 18, 46, 10);
  t.Add("ComboBox", "", IDC_DX_PLAY_DEVICE, 60, y + 16, 140, 100, kCombo);
}

// The other rows of the sound group, from y.
void AddSoundOptions(DialogTemplate& t, short y) {
  t.Add("Static", "*压缩方式：", kNoId, 12, y + 2, 46, 10);
  t.Add("ComboBox", "", IDC_DX_AUDIO_CODEC, 60, y, 80, 60, kCombo | WS_DISABLED);
  t.Add("Button", "消除回音", IDC_DX_ECHO, 12, y + 19, 50, 10, kCheck);
  t.Add("Edit", "", IDC_DX_ECHO_MIN, 64, y + 17, 28, 12, kEdit);
  t.Add("Static", "~", kNoId, 95, y + 19, 6, 10);
  t.Add("Edit", "", IDC_DX_ECHO_MAX, 103, y + 17, 28, 12, kEdit);
  t.Add("Button", "检测静音", IDC_DX_CHECK_SILENCE, 12, y + 35, 50, 10, kCheck);
  t.Add("Button", "发送语音", IDC_DX_SEND_AUDIO, 70, y + 35, 50, 10, kCheck);
  t.Add("Static", "按住按键才发送语音：", kNoId, 12, y + 52, 82, 10);
  t.Add("ComboBox", "", IDC_DX_KEY_SEND, 96, y + 50, 70, 100, kCombo);
}

void AddButtons(DialogTemplate& t, short y) {
  t.Add("Button", "应用设置", IDC_DX_APPLY, 30, y, 50, 14, kPush | BS_DEFPUSHBUTTON);
  t.Add("Button", "默认值", IDC_DX_DEFAULTS, 85, y, 50, 14, kPush);
  t.Add("Button", "关闭设置", IDC_DX_CLOSE, 140, y, 50, 14, kPush);
}

const char kNote[] = "设置说明：修改以*开头的项目的设置，需要重开程序才能生效";

// With `first` given, names[i] lands at position i + 1 and position 0 means the default device;
// ShowSetting's index arithmetic relies on this.
void FillCombo(CComboBox& combo, const char* first, const CStringArray& names) {
  combo.ResetContent();
  if (first) combo.AddString(first);
  for (INT_PTR i = 0; i < names.GetSize(); ++i) combo.AddString(names[i]);
}

void FillCombo(CWnd* dlg, int id, std::initializer_list<const char*> items) {
  HWND combo = ::GetDlgItem(dlg->GetSafeHwnd(), id);
  ::SendMessage(combo, CB_RESETCONTENT, 0, 0);
  for (const char* item : items) ::SendMessage(combo, CB_ADDSTRING, 0, (LPARAM)item);
}

// The library's templates are there as soon as it is loaded.
struct TemplateRegistration {
  TemplateRegistration() { CDXSettingDlg::RegisterTemplates(); }
} g_templates;

}  // namespace

// Both layouts hold the same controls under the same ids, so OnInitDialog and DoDataExchange work
// on either one. A control added to only one of them would break the exchange for the other.
void CDXSettingDlg::RegisterTemplates() {
  DialogTemplate full = Frame(252);
  AddVideoGroup(full, 4);
  full.Add("Button", "语音设置", kNoId, 5, 100, 210, 112, kVisible | BS_GROUPBOX);
  AddSoundDevices(full, 112);
  AddSoundOptions(full, 144);
  AddButtons(full, 218);
  full.Add("Static", kNote, kNoId, 5, 238, 210, 10);
  ui::RegisterDialogTemplate(IDD_DX_SETTING, full);

  // Taller than the full layout, since the part below the buttons is cut off when the window is
  // shrunk. The device rows start at 16 and the buttons at 50, which keeps both in the visible
  // top.
  DialogTemplate compact = Frame(272);
  compact.Add("Button", "语音设置", kNoId, 5, 4, 210, 150, kVisible | BS_GROUPBOX);
  AddSoundDevices(compact, 16);
  AddButtons(compact, 50);
  AddSoundOptions(compact, 72);
  AddVideoGroup(compact, 160);
  compact.Add("Static", kNote, kNoId, 5, 258, 210, 10);
  ui::RegisterDialogTemplate(IDD_DX_SETTING_COMPACT, compact);
}

CDXSettingDlg::CDXSettingDlg(int compact, CWnd* parent)
    : CDialog(compact ? IDD_DX_SETTING_COMPACT : IDD_DX_SETTING, parent), m_bCompact(compact) {}

BOOL CDXSettingDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_comboPlay.Attach(::GetDlgItem(GetSafeHwnd(), IDC_DX_PLAY_DEVICE));
  m_comboRecord.Attach(::GetDlgItem(GetSafeHwnd(), IDC_DX_RECORD_DEVICE));
  m_comboVideo.Attach(::GetDlgItem(GetSafeHwnd(), IDC_DX_VIDEO_DEVICE));
  m_sliderQuality.Attach(::GetDlgItem(GetSafeHwnd(), IDC_DX_QUALITY));
  m_labelQuality.Attach(::GetDlgItem(GetSafeHwnd(), IDC_DX_QUALITY_LABEL));
  FillCombo(m_comboPlay, "默认声音播放设备", m_arrPlayDevices);
  FillCombo(m_comboRecord, "默认录音设备", m_arrRecordDevices);
  FillCombo(m_comboVideo, "默认视频设备", m_arrVideoDevices);
  // Shown, not chosen here; in the order of the codec numbers.
  FillCombo(this, IDC_DX_VIDEO_CODEC, {"H263", "H264", "JPEG"});
  FillCombo(this, IDC_DX_AUDIO_CODEC, {"G729", "Speex", "不压缩"});
  FillCombo(this, IDC_DX_KEY_SEND, {"不启用", "左Shift", "右Shift", "左Ctrl", "右Ctrl", "左Alt", "右Alt"});
  // The range goes first because a trackbar clamps its position to it: a stored quality of 5 would
  // show as 10, and Apply would then store 10.
  m_sliderQuality.SetRange(10, 51);
  m_sliderQuality.SetPos(m_nQuality);
  ShowQuality();
  // Must follow the filling of the lists, as a position can't be selected in an empty combo box.
  UpdateData(FALSE);
  if (m_bCompact) SetWindowPos(nullptr, 0, 0, kCompactWidth, kCompactHeight, SWP_NOMOVE | SWP_NOZORDER);
  return TRUE;
}

void CDXSettingDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Check(dx, IDC_DX_ECHO, m_bDoAEC);
  DDX_Check(dx, IDC_DX_SEND_AUDIO, m_bSendAudio);
  DDX_Check(dx, IDC_DX_SEND_VIDEO, m_bSendVideo);
  DDX_Check(dx, IDC_DX_CHECK_SILENCE, m_bCheckSilence);
  DDX_CBIndex(dx, IDC_DX_AUDIO_CODEC, m_nAudioCodec);
  DDX_CBIndex(dx, IDC_DX_VIDEO_CODEC, m_nVideoCodec);
  DDX_CBIndex(dx, IDC_DX_PLAY_DEVICE, m_nPlayIndex);
  DDX_CBIndex(dx, IDC_DX_RECORD_DEVICE, m_nRecordIndex);
  DDX_CBIndex(dx, IDC_DX_VIDEO_DEVICE, m_nVideoIndex);
  DDX_CBIndex(dx, IDC_DX_KEY_SEND, m_nKeySend);
  DDX_Text(dx, IDC_DX_ECHO_MIN, m_nTimeEchoLimitMin);
  DDX_Text(dx, IDC_DX_ECHO_MAX, m_nTimeEchoLimit);
  // Read only on the way back; the other direction is done by SetPos in OnInitDialog.
  if (dx->m_bSaveAndValidate) m_nQuality = m_sliderQuality.GetPos();
}

// BN_CLICKED is 0, so the IDCANCEL command sent for Esc or the caption's close box passes this
// test too and ends the dialog like the close button.
BOOL CDXSettingDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) == BN_CLICKED) {
    switch (LOWORD(wParam)) {
      case IDC_DX_APPLY:
        // When a field can't be converted the dialog stays open and no result is set.
        if (!UpdateData(TRUE)) return TRUE;
        m_nResult = 1;
        EndDialog(IDOK);
        return TRUE;
      // Skips UpdateData, so whatever was edited is dropped; ShowSetting resets the manager
      // itself.
      case IDC_DX_DEFAULTS:
        m_nResult = 2;
        EndDialog(IDOK);
        return TRUE;
      case IDC_DX_CLOSE:
      case IDCANCEL:
        m_nResult = 0;
        EndDialog(IDCANCEL);
        return TRUE;
      default:
        break;
    }
  }
  return CDialog::OnCommand(wParam, lParam);
}

void CDXSettingDlg::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
  CDialog::OnHScroll(code, pos, bar);
  // Asks the slider instead of using `pos`, which holds a position only for the thumb-dragging
  // codes.
  ShowQuality();
}

void CDXSettingDlg::ShowQuality() {
  CString text;
  text.Format("%d", m_sliderQuality.GetPos());
  m_labelQuality.SetWindowText(text);
}

// ---- the engine's side ----

void CDXManager::ShowSetting(int compact) {
  CDXSettingDlg dlg(compact == 1);
  dlg.m_bDoAEC = m_bDoAEC;
  dlg.m_bSendAudio = m_bSendAudio;
  dlg.m_bSendVideo = m_bUseVideo;
  dlg.m_bCheckSilence = m_bCheckSilence;
  dlg.m_nAudioCodec = m_nAudioCodecType;
  dlg.m_nVideoCodec = m_nVideoCodecType;
  dlg.m_nQuality = m_nQPConstant;
  dlg.m_nTimeEchoLimitMin = m_nTimeEchoLimitMin;
  dlg.m_nTimeEchoLimit = m_nTimeEchoLimit;
  dlg.m_nKeySend = m_nKeySend;
  GetRecordDeviceArray(dlg.m_arrRecordDevices);
  GetPlayDeviceArray(dlg.m_arrPlayDevices);
  dlg.m_arrVideoDevices.Copy(m_arrVideoDevices);
  // Stays 0, the default entry, when the stored name is no longer among the devices; applying then
  // clears that name.
  dlg.m_nVideoIndex = 0;
  if (!m_strVideoDevice.IsEmpty()) {
    for (INT_PTR i = 0; i < m_arrVideoDevices.GetSize(); ++i)
      if (m_arrVideoDevices[i] == m_strVideoDevice) {
        dlg.m_nVideoIndex = (int)i + 1;
        break;
      }
  }
  // Device number -1 stands for the default and becomes position 0; device 2 becomes position 3.
  dlg.m_nPlayIndex = m_nPlayDeviceID + 1;
  dlg.m_nRecordIndex = m_nRecDeviceID + 1;

  // No sound goes out while the dialog is open.
  const int sendAudio = m_bSendAudio;
  // The dialog already has its copy of the flag from above. The old value is put back before the
  // result is examined, so closing the dialog leaves sending as it was.
  m_bSendAudio = 0;
  const INT_PTR ended = dlg.DoModal();
  m_bSendAudio = sendAudio;
  if (ended != IDOK) return;

  if (dlg.m_nResult == 1) {
    m_bDoAEC = dlg.m_bDoAEC;
    m_bSendAudio = dlg.m_bSendAudio;
    m_bUseVideo = dlg.m_bSendVideo;
    m_bCheckSilence = dlg.m_bCheckSilence;
    // An index outside the known codecs, such as -1 for no selection, leaves the current codec in
    // place.
    if (dlg.m_nAudioCodec >= AUDIO_G729 && dlg.m_nAudioCodec <= AUDIO_PCM)
      SetAudioCodecType((AudioCodecType)dlg.m_nAudioCodec);
    if (dlg.m_nVideoCodec >= VIDEO_VFW && dlg.m_nVideoCodec <= VIDEO_JPEG)
      SetVideoCodecType((VideoCodecType)dlg.m_nVideoCodec);
    m_nQPConstant = dlg.m_nQuality;
    if (dlg.m_nKeySend >= 0 && dlg.m_nKeySend <= 6) m_nKeySend = dlg.m_nKeySend;
    // An entry not chosen counts as the default one.
    m_nRecDeviceID = (dlg.m_nRecordIndex > 0 ? dlg.m_nRecordIndex : 0) - 1;
    m_nPlayDeviceID = (dlg.m_nPlayIndex > 0 ? dlg.m_nPlayIndex : 0) - 1;
    // Positions are one above the array's: 1 picks element 0. Position 0, no selection or one past
    // the end gives an empty name, which means the default device.
    const int video = dlg.m_nVideoIndex;
    m_strVideoDevice =
        video > 0 && video - 1 < (int)m_arrVideoDevices.GetSize() ? m_arrVideoDevices[video - 1] : CString();
    // Held to the end of this branch, so the echo limits and the reset of m_nLastDecodedAudio
    // change as one step for other holders of m_csEcho.
    CSingleLock echo(&m_csEcho, TRUE);
    m_nLastDecodedAudio = 0;
    m_nTimeEchoLimitMin = dlg.m_nTimeEchoLimitMin;
    m_nTimeEchoLimit = dlg.m_nTimeEchoLimit;
  } else if (dlg.m_nResult == 2) {
    SetDefaultSetting();
  }
  // Reached after both Apply and Defaults, so it tests and sends the values now in force.
  if (m_bSendAudio) SendControl(camlet::kControlEcho, m_bDoAEC);
  SaveSetting();
}
