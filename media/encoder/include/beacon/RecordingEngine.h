// CRecordingEngine: an encoder that does nothing but record the calls made on it, one line
// each ("AddSource 2", "SetSourceInput 2 ScreenCap://ScreenCapture1"), and fails the calls it is
// told to. For the tests of the wrapper's call order and of the control's set-up steps.
//
// The control takes it when SUITE_BEACON_ENCODER=record; then SUITE_BEACON_RECORD names a file
// that every call line is appended to, and SUITE_BEACON_FAIL names the calls that answer
// failure, separated by ",": a line fails when it is one of them or begins with one and a space
// ("AddSource" fails every AddSource, "AddSource 1" only the audio one).
#pragma once

#include <beacon/EncoderEngine.h>

#include <set>
#include <string>

namespace beacon {

class CRecordingEngine : public IEncoderEngine {
 public:
  // The port the engine "chooses" for a broadcast port of 0.
  static constexpr int kChosenPort = 8088;

  CRecordingEngine();
  // Takes its record file and failing calls from the environment.
  static std::unique_ptr<IEncoderEngine> FromEnvironment();

  // The calls that fail (whole lines or their beginnings); the record's lines so far.
  std::set<std::string> m_failing;
  std::vector<std::string> m_record;
  std::string m_recordFile;
  // Also appended to, when set: a record that outlives the engine.
  std::vector<std::string>* m_keptRecord = nullptr;
  // The device resources it offers.
  std::vector<EncoderResource> m_devices;
  // The events connected, to play the encoder's side in tests.
  IEncoderEvents* m_events = nullptr;

  bool Create() override;
  bool ConnectEvents(IEncoderEvents* events) override;
  void DisconnectEvents() override;
  bool AddSourceGroup(const CString& name) override;
  int SourceCount(SourceType type) override;
  bool AddSource(SourceType type) override;
  bool RemoveSource(SourceType type, int index) override;
  bool SetSourceInput(SourceType type, const CString& input) override;
  bool SetVideoProperty(const CString& name, bool value) override;
  bool LoadProfileFile(const CString& path) override;
  bool LoadNamedProfile(const CString& name) override;
  int AudienceCount() override;
  bool SetAudienceVideo(int audience, int stream, long bitRate, int width, int height) override;
  bool ApplyProfile() override;
  bool SetArchiveFile(const CString& path) override;
  bool SetBroadcastPort(int port) override;
  bool EnableBroadcast() override;
  int GetBroadcastPort() override;
  bool SetPushAutoRemove(bool autoRemove) override;
  bool SetPushServerName(const CString& server, bool secure) override;
  bool SetPushPort(int port) override;
  bool SetPushPoint(const CString& point) override;
  bool SetPushTemplate(const CString& templateName) override;
  bool SetPreview(HWND window) override;
  bool PreviewPicture(std::vector<uint8_t>& bgra, int& width, int& height) override;
  bool PrepareToEncode() override;
  bool Start() override;
  bool Stop() override;
  bool SendScript(int stream, const CString& type, const CString& text) override;
  std::vector<EncoderResource> DeviceResources(const CString& scheme) override;

 private:
  // Records the line; false when its first word is one of the failing calls.
  bool Call(const std::string& line);
  int m_sources[5] = {0, 0, 0, 0, 0};
  int m_port = 0;
};

}  // namespace beacon
