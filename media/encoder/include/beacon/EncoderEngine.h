// The encoder that CMediaEncoder drives, as an interface of ours: one call per role the wrapper
// plays on it (encoder object, events, source group, sources, profile, archive, broadcast,
// publishing point, preview, start and stop, scripts, device plug-ins). Every call answers
// whether it succeeded; none throws. Two implementations: CRecordingEngine (records the calls,
// fails the one it is told to) and the engine on libavformat (CreateAvEngine).
#pragma once

#include <base/CString.h>
#include <base/WinTypes.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace beacon {

// Source types of the source group (the values the wrapper passes).
enum SourceType { kAudioSource = 1, kVideoSource = 2, kScriptSource = 4 };

// Media types of a device plug-in (bits).
enum : unsigned { kMediaAudio = 1, kMediaVideo = 2 };

// One resource of a device plug-in: its name and the media types of its plug-in.
struct EncoderResource {
  CString name;
  unsigned mediaTypes = 0;
};

// What the encoder tells its owner, on the owner's thread.
class IEncoderEvents {
 public:
  virtual ~IEncoderEvents() = default;
  virtual void OnStateChange(long state) = 0;
  virtual void OnSourceStateChange(long state, long previous, short type, const CString& name) = 0;
  // The publishing server asks for credentials: user and password are filled by the owner.
  virtual void OnAcquireCredentials(const CString& realm, const CString& site, CString& user,
                                    CString& password) = 0;
};

class IEncoderEngine {
 public:
  virtual ~IEncoderEngine() = default;

  // The encoder object, its events and the one source group.
  virtual bool Create() = 0;
  virtual bool ConnectEvents(IEncoderEvents* events) = 0;
  virtual void DisconnectEvents() = 0;
  virtual bool AddSourceGroup(const CString& name) = 0;

  // Sources of the group by type; the input is a source string ("Device://...",
  // "ScreenCap://ScreenCapture1", "UserScript://").
  virtual int SourceCount(SourceType type) = 0;
  virtual bool AddSource(SourceType type) = 0;
  virtual bool RemoveSource(SourceType type, int index) = 0;
  virtual bool SetSourceInput(SourceType type, const CString& input) = 0;
  // A boolean property of the video source ("Screen": the whole screen).
  virtual bool SetVideoProperty(const CString& name, bool value) = 0;

  // The profile: loaded from a profile file, or from the encoder's profile of that name (ASCII
  // case ignored); each audience's video stream values; the profile given to the group.
  virtual bool LoadProfileFile(const CString& path) = 0;
  virtual bool LoadNamedProfile(const CString& name) = 0;
  virtual int AudienceCount() = 0;
  virtual bool SetAudienceVideo(int audience, int stream, long bitRate, int width, int height) = 0;
  virtual bool ApplyProfile() = 0;

  virtual bool SetArchiveFile(const CString& path) = 0;

  // The HTTP broadcast: the port (0: the encoder chooses one) and the switch that serves it.
  virtual bool SetBroadcastPort(int port) = 0;
  virtual bool EnableBroadcast() = 0;
  virtual int GetBroadcastPort() = 0;

  // The push publishing point, in the wrapper's order.
  virtual bool SetPushAutoRemove(bool autoRemove) = 0;
  virtual bool SetPushServerName(const CString& server, bool secure) = 0;  // secure: HTTPS
  virtual bool SetPushPort(int port) = 0;
  virtual bool SetPushPoint(const CString& point) = 0;
  virtual bool SetPushTemplate(const CString& templateName) = 0;

  // The preview window (made once), then encoding.
  virtual bool SetPreview(HWND window) = 0;
  // The latest picture of the video source while encoding, 32-bit BGRA rows top-down; false
  // when there is none (yet).
  virtual bool PreviewPicture(std::vector<uint8_t>& bgra, int& width, int& height) = 0;
  virtual bool PrepareToEncode() = 0;
  virtual bool Start() = 0;
  virtual bool Stop() = 0;
  virtual bool SendScript(int stream, const CString& type, const CString& text) = 0;

  // The resources of the device plug-ins of a scheme ("DEVICE", "DEVICECONTROL").
  virtual std::vector<EncoderResource> DeviceResources(const CString& scheme) = 0;
};

// The engine the control uses: the recording one when SUITE_BEACON_ENCODER is "record" (see
// RecordingEngine.h), else the one on libavformat (AvEngine.h).
std::unique_ptr<IEncoderEngine> CreateEncoderEngine();

}  // namespace beacon
