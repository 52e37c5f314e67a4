/*
 * Drives one encoder engine through the steps of a broadcast and keeps flags for the parts that
 * have been set up. Init makes the engine and its source group; sources, profile, archive, port,
 * publishing point and preview are then set on it, and Start prepares and runs it. The steps
 * answer 1 for success and 0 for failure. While publishing, the engine can call back through
 * OnAcquireCredentials, which answers from what SetPublishPoint stored. Release takes the engine
 * down and clears the flags, after which Init can build a new one.
 */
#include <beacon/MediaEncoder.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>

namespace beacon {

const char* const kScreenSource = "ScreenCap://ScreenCapture1";
const char* const kScreenDisplayName = "电脑屏幕";
const char* const kFallbackProfileName = "Windows Media 8 Best Quality based VBR for Broadband.";

namespace {
const char* const kGroupName = "SG_1";
const char* const kScriptInput = "UserScript://";
}  // namespace

CMediaEncoder::CMediaEncoder(std::function<std::unique_ptr<IEncoderEngine>()> factory)
    : m_factory(std::move(factory)) {
  // The factory is kept for later, because Init calls it for the encoder and WalkDevices calls it
  // again for a listing engine.
  if (!m_factory) m_factory = [] { return CreateEncoderEngine(); };
}

CMediaEncoder::~CMediaEncoder() { Release(); }

// A repeated call returns 1 and leaves the running engine alone. m_bInitialized is set last, so
// after a failed step the next call starts over with a new engine.
int CMediaEncoder::Init() {
  if (m_bInitialized) return 1;
  m_engine = m_factory();
  if (!m_engine || !m_engine->Create()) {
    m_engine.reset();
    return 0;
  }
  // Cleared before the events are connected, so that a callback cannot be answered with the
  // credentials of an earlier session.
  m_strCredentialUser.Empty();
  m_strCredentialPassword.Empty();
  m_strCredentialSite.Empty();
  m_bCredentialsAllowed = false;
  if (!m_engine->ConnectEvents(this)) return 0;
  m_bEventsConnected = true;
  if (!m_engine->AddSourceGroup(kGroupName)) return 0;
  m_bGroup = true;
  m_bInitialized = 1;
  return 1;
}

// The order matters: Stop needs the engine, and the events are disconnected before the engine goes
// because it was given a pointer to this object. The chosen devices, paths and publishing strings
// are kept for the next Init.
void CMediaEncoder::Release() {
  Stop();
  if (m_engine && m_bEventsConnected) m_engine->DisconnectEvents();
  m_bEventsConnected = false;
  m_engine.reset();
  m_bGroup = m_bHasVideo = m_bHasAudio = m_bHasScript = false;
  m_bProfileObject = m_bProfileFound = m_bBroadcast = m_bPreview = false;
  m_hPreviewWnd = nullptr;
  m_nPreviewCookie = -1;
  m_bInitialized = 0;
}

// Asks for the count first, so the engine is not told to remove a source it does not have.
void CMediaEncoder::RemoveSource(SourceType type) {
  if (!m_engine || !m_bGroup) return;
  if (m_engine->SourceCount(type) > 0) m_engine->RemoveSource(type, 0);
  if (type == kVideoSource) m_bHasVideo = false;
  if (type == kAudioSource) m_bHasAudio = false;
  if (type == kScriptSource) m_bHasScript = false;
}

// Disabled video removes the source and counts as success. Otherwise the kind stored by
// SelectVideoDevice decides: 0 is the screen, 1 a device, and another value fails.
int CMediaEncoder::ApplyVideoSource() {
  if (!m_bVideoEnabled) {
    RemoveSource(kVideoSource);
    return 1;
  }
  if (m_nVideoKind == 0) return SetScreenSource();
  if (m_nVideoKind == 1) return SetDeviceVideoSource();
  return 0;
}

int CMediaEncoder::ApplyAudioSource() {
  if (!m_bAudioEnabled) {
    RemoveSource(kAudioSource);
    return 1;
  }
  return m_nAudioKind == 0 ? SetAudioSource() : 0;
}

int CMediaEncoder::ApplyScriptSource() {
  if (!m_bScriptEnabled) {
    RemoveSource(kScriptSource);
    return 1;
  }
  if (!m_engine || !m_bGroup) return 0;
  // The source is added once; later calls only set its input again.
  if (!m_bHasScript) {
    if (!m_engine->AddSource(kScriptSource)) return 0;
    m_bHasScript = true;
  }
  return m_engine->SetSourceInput(kScriptSource, kScriptInput) ? 1 : 0;
}

int CMediaEncoder::SetScreenSource() {
  if (!m_engine || !m_bGroup) return 0;
  // The old source is removed rather than reused, so a camera chosen earlier leaves nothing behind
  // when the screen takes over.
  RemoveSource(kVideoSource);
  if (!m_engine->AddSource(kVideoSource)) return 0;
  m_bHasVideo = true;
  if (!m_engine->SetSourceInput(kVideoSource, kScreenSource)) return 0;
  return m_engine->SetVideoProperty("Screen", true) ? 1 : 0;
}

int CMediaEncoder::SetDeviceVideoSource() {
  if (!m_engine || !m_bGroup) return 0;
  RemoveSource(kVideoSource);
  if (!m_engine->AddSource(kVideoSource)) return 0;
  // Set before the input, so the flag matches the group even when the input is refused.
  m_bHasVideo = true;
  return m_engine->SetSourceInput(kVideoSource, m_strVideoSource) ? 1 : 0;
}

int CMediaEncoder::SetAudioSource() {
  if (!m_engine || !m_bGroup) return 0;
  // Unlike video, an existing audio source is kept and only given the new input.
  if (m_engine->SourceCount(kAudioSource) == 0) {
    if (!m_engine->AddSource(kAudioSource)) return 0;
  }
  m_bHasAudio = true;
  return m_engine->SetSourceInput(kAudioSource, m_strAudioSource) ? 1 : 0;
}

int CMediaEncoder::SetProfile() {
  if (!m_engine || !m_bGroup) return 0;
  // The engine's profile object stands for the profile object of the second kind, made once.
  m_bProfileObject = true;
  // The fallback is for a named file that fails to load. With an empty path nothing is loaded here
  // and ApplyProfile works on what the engine already has.
  if (!m_strProfilePath.IsEmpty() && !m_engine->LoadProfileFile(m_strProfilePath)) {
    if (!m_bProfileFound) {
      if (!m_engine->LoadNamedProfile(kFallbackProfileName)) return 0;
      m_bProfileFound = true;
    } else if (!m_engine->LoadNamedProfile(kFallbackProfileName)) {
      return 0;
    }
    // Bit rate and size are forced only onto the fallback profile; a profile read from a file
    // keeps its own values.
    const int audiences = m_engine->AudienceCount();
    for (int i = 0; i < audiences; ++i)
      m_engine->SetAudienceVideo(i, 0, m_nVideoBitRate, m_nVideoWidth, m_nVideoHeight);
  }
  return m_engine->ApplyProfile() ? 1 : 0;
}

int CMediaEncoder::SetArchiveFile() {
  // No path means no archive is wanted, which is a success even without an engine.
  if (m_strArchivePath.IsEmpty()) return 1;
  if (!m_engine) return 0;
  return m_engine->SetArchiveFile(m_strArchivePath) ? 1 : 0;
}

int CMediaEncoder::SetBroadcastPort(int nPort) {
  if (!m_engine) return 0;
  m_bBroadcast = true;
  if (!m_engine->SetBroadcastPort(nPort)) return 0;
  m_engine->EnableBroadcast();
  return 1;
}

// Asks the engine instead of remembering the argument of SetBroadcastPort, since the two can
// differ: the recording engine answers kChosenPort after a request for 0.
int CMediaEncoder::GetBroadcastPort() {
  if (!m_engine || !m_bBroadcast) return 0;
  return m_engine->GetBroadcastPort();
}

int CMediaEncoder::SetPushServer(const CString& strServer, const CString& strPoint, const CString& strUser,
                                 const CString& strPassword, const CString& strTemplate, int nAutoRemove) {
  // Set before the check, so a refused call still marks publishing as asked for. The strings of an
  // earlier call stay as they were.
  m_bPublish = 1;
  if (strServer.IsEmpty() || strPoint.IsEmpty() || strUser.IsEmpty() || strPassword.IsEmpty()) return 0;
  m_strPushServer = strServer;
  m_strPushPoint = strPoint;
  m_strPushUser = strUser;
  m_strPushPassword = strPassword;
  m_strPushTemplate = strTemplate;
  m_bPushAutoRemove = nAutoRemove;
  return 1;
}

void CMediaEncoder::SplitServer(CString strServer, CString& strName, int& nPort, bool& bSecure) {
  CString lower = strServer;
  lower.MakeLower();
  bSecure = false;
  nPort = 80;
  if (lower.Left(7) == "http://") {
    strServer = strServer.Mid(7);
  } else if (lower.Left(8) == "https://") {
    strServer = strServer.Mid(8);
    bSecure = true;
    nPort = 443;
  }
  const int colon = strServer.Find(':');
  if (colon > 0) {
    nPort = atoi(strServer.Mid(colon + 1));
    strName = strServer.Left(colon);
  } else {
    strName = strServer;
  }
}

// An encrypted connection may carry the password anywhere, a plain one only to this machine.
// inet_pton reads literal addresses and looks nothing up, so a host name other than "localhost" is
// refused even if it resolves to loopback.
bool CMediaEncoder::CredentialsMayGo(const CString& strName, bool bSecure) {
  if (bSecure) return true;
  if (strName.CompareNoCase("localhost") == 0) return true;
  in_addr v4{};
  if (inet_pton(AF_INET, strName, &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  CString bare = strName;
  // An IPv6 literal may come in brackets, which inet_pton does not accept.
  bare.Trim("[]");
  in6_addr v6{};
  if (inet_pton(AF_INET6, bare, &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

int CMediaEncoder::SetPublishPoint() {
  if (m_strPushServer.IsEmpty() || m_strPushPoint.IsEmpty() || m_strPushUser.IsEmpty() ||
      m_strPushPassword.IsEmpty() || !m_engine)
    return 0;
  m_bBroadcast = true;
  CString name;
  int port = 80;
  bool secure = false;
  SplitServer(m_strPushServer, name, port, secure);
  if (!m_engine->SetPushAutoRemove(m_bPushAutoRemove != 0)) return 0;
  if (!m_engine->SetPushServerName(name, secure)) return 0;
  if (!m_engine->SetPushPort(port)) return 0;
  if (!m_engine->SetPushPoint(m_strPushPoint)) return 0;
  if (!m_strPushTemplate.IsEmpty() && !m_engine->SetPushTemplate(m_strPushTemplate)) return 0;
  // Stored only after the engine has taken every setting, so a failed step leaves no new
  // credentials. The site is the bare name, without scheme or port, because OnAcquireCredentials
  // compares it with the site the engine names.
  m_strCredentialUser = m_strPushUser;
  m_strCredentialPassword = m_strPushPassword;
  m_strCredentialSite = name;
  // The answer goes only to the server named here, and never in the clear to another machine.
  m_bCredentialsAllowed = CredentialsMayGo(name, secure);
  return 1;
}

void CMediaEncoder::OnAcquireCredentials(const CString&, const CString& site, CString& user,
                                         CString& password) {
  // On a refusal user and password are left as the engine passed them.
  if (!m_bCredentialsAllowed || site.CompareNoCase(m_strCredentialSite) != 0) return;
  user = m_strCredentialUser;
  password = m_strCredentialPassword;
}

int CMediaEncoder::SetPreview(HWND hWnd) {
  if (!m_engine || !m_bHasVideo) return 0;
  if (!m_engine->SetPreview(hWnd)) return 0;
  m_bPreview = true;
  m_nPreviewCookie = 0;
  m_hPreviewWnd = hWnd;
  return 1;
}

bool CMediaEncoder::PreviewPicture(std::vector<uint8_t>& bgra, int& width, int& height) {
  return m_bStarted && m_bPreview && m_engine && m_engine->PreviewPicture(bgra, width, height);
}

int CMediaEncoder::Start() {
  if (!m_engine) return 0;
  if (!m_engine->PrepareToEncode()) return 0;
  if (!m_engine->Start()) return 0;
  m_bStarted = 1;
  return 1;
}

// Stopping what does not run is a success. When the engine refuses, m_bStarted stays set and the
// stop can be tried again.
int CMediaEncoder::Stop() {
  if (!m_bStarted) return 1;
  if (!m_engine || !m_engine->Stop()) return 0;
  m_bStarted = 0;
  return 1;
}

int CMediaEncoder::SendScript(const CString& strType, const CString& strText) {
  if (!m_engine || !m_bHasScript) return 0;
  return m_engine->SendScript(0, strType, strText) ? 1 : 0;
}

// The result of Init is not looked at; the listing depends only on the second engine, and without
// that one nothing is added. The callback runs before this returns, so the callers' captures stay
// valid.
void CMediaEncoder::WalkDevices(const CString& scheme,
                                const std::function<void(const EncoderResource&)>& add) {
  Init();
  // A second engine of its own for the listing, as the encoder's plug-in manager is asked apart.
  std::unique_ptr<IEncoderEngine> lister = m_factory();
  if (!lister || !lister->Create()) return;
  for (const EncoderResource& resource : lister->DeviceResources(scheme)) add(resource);
}

void CMediaEncoder::ListDevices(int bClear) {
  if (bClear) {
    m_audioDevices.clear();
    m_videoDevices.clear();
  }
  if (!m_videoDevices.empty()) return;
  // Comes before the walk, so the screen has index 0 and is listed even when no engine can be
  // made. It also keeps the list from being empty, so the devices are not walked again until
  // bClear is set.
  m_videoDevices.push_back({0, kScreenSource, kScreenDisplayName});
  WalkDevices("DEVICE", [this](const EncoderResource& r) {
    CString source;
    source.Format("Device://%s", r.name.GetString());
    // Two separate tests, so a device that offers both kinds of media is entered in both lists.
    if (r.mediaTypes & kMediaAudio) m_audioDevices.push_back({0, source, r.name});
    if (r.mediaTypes & kMediaVideo) m_videoDevices.push_back({1, source, r.name});
  });
}

void CMediaEncoder::ListDeviceControls(int bClear) {
  if (bClear) m_deviceControls.clear();
  if (!m_deviceControls.empty()) return;
  WalkDevices("DEVICECONTROL", [this](const EncoderResource& r) {
    CString source;
    source.Format("DeviceControl://%s", r.name.GetString());
    m_deviceControls.push_back({0, source, r.name});
  });
}

namespace {
// Takes the source string and kind of the first entry of that display name; 0 when none has it.
int SelectByName(const std::vector<DeviceEntry>& list, const CString& name, CString& source, int& kind) {
  for (const DeviceEntry& entry : list) {
    if (entry.strName != name) continue;
    source = entry.strSource;
    kind = entry.nKind;
    return 1;
  }
  return 0;
}
}  // namespace

// The lists are filled on first use. An unknown name returns 0 and leaves the earlier source and
// kind in force.
int CMediaEncoder::SelectVideoDevice(const CString& strName) {
  if (strName.IsEmpty()) return 0;
  ListDevices(0);
  ListDeviceControls(0);
  return SelectByName(m_videoDevices, strName, m_strVideoSource, m_nVideoKind);
}

int CMediaEncoder::SelectAudioDevice(const CString& strName) {
  if (strName.IsEmpty()) return 0;
  ListDevices(0);
  ListDeviceControls(0);
  return SelectByName(m_audioDevices, strName, m_strAudioSource, m_nAudioKind);
}

}  // namespace beacon
