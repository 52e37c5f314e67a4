// CDXSettingDlg: the engine's settings dialog "语音视频设置", templates 6001 (video settings first)
// and 6002 (compact: sound settings and the buttons first, the window cut to 380 x 150 pixels so
// that only the record and play devices and the buttons show). CDXManager::ShowSetting fills the
// values, runs the dialog and takes the values back. The buttons: "应用设置" takes the values and
// ends with result 1, "默认值" ends with result 2 (both end the dialog with IDOK), "关闭设置"
// ends with result 0 (IDCANCEL).
#pragma once

#include <camlet/CamletApi.h>

#include <base/Array.h>
#include <controls/CComboBox.h>
#include <controls/CDialog.h>
#include <controls/CSliderCtrl.h>
#include <controls/CStatic.h>

// Control ids of both templates.
enum {
  IDC_DX_VIDEO_DEVICE = 6000,
  IDC_DX_SEND_VIDEO = 6001,
  IDC_DX_VIDEO_CODEC = 6002,
  IDC_DX_RECORD_DEVICE = 6003,
  IDC_DX_PLAY_DEVICE = 6004,
  IDC_DX_AUDIO_CODEC = 6005,
  IDC_DX_SEND_AUDIO = 6006,
  IDC_DX_CHECK_SILENCE = 6007,
  IDC_DX_ECHO = 6008,
  IDC_DX_APPLY = 6009,
  IDC_DX_CLOSE = 6010,
  IDC_DX_DEFAULTS = 6011,
  IDC_DX_QUALITY = 6012,
  IDC_DX_QUALITY_LABEL = 6013,
  IDC_DX_ECHO_MIN = 6014,
  IDC_DX_ECHO_MAX = 6015,
  IDC_DX_KEY_SEND = 6016,
};
#define IDD_DX_SETTING 6001
#define IDD_DX_SETTING_COMPACT 6002

class CAMLET_API CDXSettingDlg : public CDialog {
 public:
  // The compact template (6002) when compact is set, else 6001.
  explicit CDXSettingDlg(int compact, CWnd* parent = nullptr);

  // Registers the two templates (the library does so when it is loaded).
  static void RegisterTemplates();

  int m_bCompact;
  int m_nResult = 0;  // 0 closed, 1 apply, 2 defaults
  CStringArray m_arrRecordDevices;
  CStringArray m_arrPlayDevices;
  CStringArray m_arrVideoDevices;
  CSliderCtrl m_sliderQuality;
  CStatic m_labelQuality;
  CComboBox m_comboVideo;
  CComboBox m_comboRecord;
  CComboBox m_comboPlay;
  // The values exchanged with the controls.
  int m_bDoAEC = 0;
  int m_bSendAudio = 0;
  int m_bSendVideo = 0;
  int m_bCheckSilence = 0;
  int m_nAudioCodec = -1;
  int m_nVideoCodec = -1;
  int m_nPlayIndex = 0;
  int m_nRecordIndex = 0;
  int m_nVideoIndex = 0;
  int m_nQuality = 0;
  int m_nTimeEchoLimitMin = 0;
  int m_nTimeEchoLimit = 0;
  int m_nKeySend = -1;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar) override;

 private:
  void ShowQuality();
};
