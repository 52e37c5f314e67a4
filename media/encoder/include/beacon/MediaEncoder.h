// CMediaEncoder: the broadcast control's encoder wrapper. It builds one source group "SG_1" with
// a video source (a capture device or the screen), an audio source and a script source, gives
// it a profile, an HTTP broadcast port, an archive file and optionally a push publishing point,
// shows a preview in a window, starts and stops encoding, injects script commands and lists the
// capture devices. Every operation returns 1 on success and 0 at the first failed call of the
// engine, leaving what it made so far; it shows nothing itself. One thread makes every call.
#pragma once

#include <beacon/EncoderEngine.h>

#include <base/CString.h>

#include <functional>
#include <memory>
#include <vector>

namespace beacon {

// One entry of a device list: kind (video: 0 screen, 1 capture device; audio and device
// controls: 0), source string and display name.
struct DeviceEntry {
  int nKind = 0;
  CString strSource;
  CString strName;
};

extern const char* const kScreenSource;       // "ScreenCap://ScreenCapture1"
extern const char* const kScreenDisplayName;  // "电脑屏幕"
extern const char* const kFallbackProfileName;

class CMediaEncoder : private IEncoderEvents {
 public:
  // Makes its engine with `factory` each time it initialises (none: CreateEncoderEngine).
  explicit CMediaEncoder(std::function<std::unique_ptr<IEncoderEngine>()> factory = nullptr);
  ~CMediaEncoder() override;
  CMediaEncoder(const CMediaEncoder&) = delete;
  CMediaEncoder& operator=(const CMediaEncoder&) = delete;

  int Init();
  void Release();
  int ApplyVideoSource();
  int ApplyAudioSource();
  int ApplyScriptSource();
  int SetProfile();
  int SetArchiveFile();
  int SetBroadcastPort(int nPort);
  int GetBroadcastPort();
  // Switches publishing on; stores the six values and returns 1 only when server, point, user
  // and password are all non-empty.
  int SetPushServer(const CString& strServer, const CString& strPoint, const CString& strUser,
                    const CString& strPassword, const CString& strTemplate, int nAutoRemove);
  int SetPublishPoint();
  int SetPreview(HWND hWnd);
  // The preview's latest picture (see IEncoderEngine::PreviewPicture); false while not started.
  bool PreviewPicture(std::vector<uint8_t>& bgra, int& width, int& height);
  int Start();
  int Stop();
  int SendScript(const CString& strType, const CString& strText);
  void ListDevices(int bClear);
  void ListDeviceControls(int bClear);
  int SelectVideoDevice(const CString& strName);
  int SelectAudioDevice(const CString& strName);

  // The server text of a publishing server split into name and port: an "http://" prefix (any
  // case) dropped, ":" after the first character giving the port (atoi), else port 80. An
  // "https://" prefix is dropped as well and sets bSecure (port 443 unless one is given).
  static void SplitServer(CString strServer, CString& strName, int& nPort, bool& bSecure);
  // True when the credentials may go to that server: over HTTPS, or to a loopback address.
  static bool CredentialsMayGo(const CString& strName, bool bSecure);

  // ---- members, in the wrapper's order ----
  CString m_strProfilePath;
  int m_bScriptEnabled = 1;
  int m_bAudioEnabled = 1;
  CString m_strAudioSource = "Device://Default_Audio_Device";
  int m_nAudioKind = 0;
  std::vector<DeviceEntry> m_audioDevices;
  int m_bVideoEnabled = 1;
  CString m_strVideoSource = "Device://Default_Video_Device";
  int m_nVideoKind = 1;
  std::vector<DeviceEntry> m_videoDevices;
  std::vector<DeviceEntry> m_deviceControls;
  int m_nVideoWidth = 800;
  int m_nVideoHeight = 600;
  long m_nVideoBitRate = 500000;
  int m_nBroadcastPort = 0;
  CString m_strLocalAddress;
  int m_bPublish = 0;
  CString m_strPushServer;
  CString m_strPushPoint;
  int m_bPushAutoRemove = 1;
  CString m_strPushUser;
  CString m_strPushPassword;
  CString m_strPushTemplate;
  CString m_strArchivePath;
  int m_bInitialized = 0;
  int m_bStarted = 0;
  long m_nLastState = 0;
  long m_nLastSourceState = 0;

  // The engine while initialised, for the tests.
  IEncoderEngine* Engine() { return m_engine.get(); }

 private:
  void OnStateChange(long state) override { m_nLastState = state; }
  void OnSourceStateChange(long state, long, short, const CString&) override { m_nLastSourceState = state; }
  void OnAcquireCredentials(const CString& realm, const CString& site, CString& user,
                            CString& password) override;
  int SetScreenSource();
  int SetDeviceVideoSource();
  int SetAudioSource();
  void RemoveSource(SourceType type);
  void WalkDevices(const CString& scheme, const std::function<void(const EncoderResource&)>& add);

  std::function<std::unique_ptr<IEncoderEngine>()> m_factory;
  std::unique_ptr<IEncoderEngine> m_engine;
  bool m_bEventsConnected = false;
  bool m_bGroup = false;
  bool m_bHasVideo = false, m_bHasAudio = false, m_bHasScript = false;
  bool m_bProfileObject = false;
  bool m_bProfileFound = false;
  bool m_bBroadcast = false;
  bool m_bPreview = false;
  HWND m_hPreviewWnd = nullptr;
  int m_nPreviewCookie = -1;
  // The credentials answer's copies.
  CString m_strCredentialUser;
  CString m_strCredentialPassword;
  CString m_strCredentialSite;
  bool m_bCredentialsAllowed = false;
};

}  // namespace beacon
