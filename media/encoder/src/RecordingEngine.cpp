/*
 * Plays an encoder engine for tests: it captures and sends nothing, but turns the calls it gets
 * into text lines. The methods build their line and hand it to Call, which stores it and decides
 * from the configured failures whether the call succeeds. Source counts, the port and a fixed
 * device list are the only behaviour imitated beyond that. Tests compare the lines literally, so a
 * change of wording or spacing here breaks them.
 */
#include <beacon/RecordingEngine.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace beacon {

namespace {
std::string Text(const CString& text) { return text.GetString(); }
// Keeps a separate counter for each source type, so no two types may share an index.
int Slot(SourceType type) { return type == kScriptSource ? 4 : (int)type; }
}  // namespace

CRecordingEngine::CRecordingEngine() = default;

// Reads its set-up from the environment once, when the engine is made; later changes affect only
// engines made afterwards.
std::unique_ptr<IEncoderEngine> CRecordingEngine::FromEnvironment() {
  auto engine = std::make_unique<CRecordingEngine>();
  if (const char* file = std::getenv("SUITE_BEACON_RECORD")) engine->m_recordFile = file;
  if (const char* failing = std::getenv("SUITE_BEACON_FAIL")) {
    std::stringstream list(failing);
    std::string name;
    // Entries are split at commas and not trimmed. They may hold spaces, so "AddSource 1,Start"
    // names two failures.
    while (std::getline(list, name, ','))
      if (!name.empty()) engine->m_failing.insert(name);
  }
  engine->m_devices = {{"Test Camera", kMediaVideo}, {"Test Microphone", kMediaAudio}};
  return engine;
}

// The line is recorded before the failures are checked, so a failing call shows in the record too.
bool CRecordingEngine::Call(const std::string& line) {
  m_record.push_back(line);
  if (m_keptRecord) m_keptRecord->push_back(line);
  // Opened for appending and closed again for each line, so a test can read the file while the
  // engine lives, and several engines can add to the same one.
  if (!m_recordFile.empty()) std::ofstream(m_recordFile, std::ios::app) << line << "\n";
  // A failure matches the whole line or its leading words. "AddSource" fails "AddSource 2" but not
  // "AddSourceGroup SG_1", as the added space has to match; "AddSource 1" fails that type alone.
  for (const std::string& failing : m_failing)
    if (line == failing || line.rfind(failing + " ", 0) == 0) return false;
  return true;
}

bool CRecordingEngine::Create() { return Call("Create"); }
bool CRecordingEngine::ConnectEvents(IEncoderEvents* events) {
  if (!Call("ConnectEvents")) return false;
  // Kept only when the call succeeds, so a failed connection leaves no pointer to the caller.
  m_events = events;
  return true;
}
void CRecordingEngine::DisconnectEvents() {
  Call("DisconnectEvents");
  m_events = nullptr;
}
bool CRecordingEngine::AddSourceGroup(const CString& name) { return Call("AddSourceGroup " + Text(name)); }
int CRecordingEngine::SourceCount(SourceType type) {
  // The answer of Call is dropped, since a count cannot report failure; the counter is returned
  // either way.
  Call("SourceCount " + std::to_string(type));
  return m_sources[Slot(type)];
}
bool CRecordingEngine::AddSource(SourceType type) {
  if (!Call("AddSource " + std::to_string(type))) return false;
  ++m_sources[Slot(type)];
  return true;
}
bool CRecordingEngine::RemoveSource(SourceType type, int index) {
  if (!Call("RemoveSource " + std::to_string(type) + " " + std::to_string(index))) return false;
  // Keeps the counter from going below zero when nothing was added.
  if (m_sources[Slot(type)] > 0) --m_sources[Slot(type)];
  return true;
}
bool CRecordingEngine::SetSourceInput(SourceType type, const CString& input) {
  return Call("SetSourceInput " + std::to_string(type) + " " + Text(input));
}
bool CRecordingEngine::SetVideoProperty(const CString& name, bool value) {
  return Call("SetVideoProperty " + Text(name) + " " + (value ? "true" : "false"));
}
bool CRecordingEngine::LoadProfileFile(const CString& path) { return Call("LoadProfileFile " + Text(path)); }
bool CRecordingEngine::LoadNamedProfile(const CString& name) {
  return Call("LoadNamedProfile " + Text(name));
}
int CRecordingEngine::AudienceCount() {
  Call("AudienceCount");
  // One audience, so the loop in CMediaEncoder::SetProfile runs exactly once.
  return 1;
}
bool CRecordingEngine::SetAudienceVideo(int audience, int stream, long bitRate, int width, int height) {
  return Call("SetAudienceVideo " + std::to_string(audience) + " " + std::to_string(stream) + " " +
              std::to_string(bitRate) + " " + std::to_string(width) + "x" + std::to_string(height));
}
bool CRecordingEngine::ApplyProfile() { return Call("ApplyProfile"); }
bool CRecordingEngine::SetArchiveFile(const CString& path) { return Call("SetArchiveFile " + Text(path)); }
bool CRecordingEngine::SetBroadcastPort(int port) {
  if (!Call("SetBroadcastPort " + std::to_string(port))) return false;
  // Port 0 leaves the choice to the engine, here the fixed kChosenPort, so that tests know the
  // number in advance. Other ports are kept as given.
  m_port = port ? port : kChosenPort;
  return true;
}
bool CRecordingEngine::EnableBroadcast() { return Call("EnableBroadcast"); }
int CRecordingEngine::GetBroadcastPort() {
  Call("GetBroadcastPort");
  return m_port;
}
bool CRecordingEngine::SetPushAutoRemove(bool autoRemove) {
  return Call(std::string("SetPushAutoRemove ") + (autoRemove ? "true" : "false"));
}
bool CRecordingEngine::SetPushServerName(const CString& server, bool secure) {
  return Call("SetPushServerName " + Text(server) + (secure ? " https" : " http"));
}
bool CRecordingEngine::SetPushPort(int port) { return Call("SetPushPort " + std::to_string(port)); }
bool CRecordingEngine::SetPushPoint(const CString& point) { return Call("SetPushPoint " + Text(point)); }
bool CRecordingEngine::SetPushTemplate(const CString& templateName) {
  return Call("SetPushTemplate " + Text(templateName));
}
bool CRecordingEngine::SetPreview(HWND window) {
  // Only the presence of a window is recorded, because the handle differs from run to run.
  return Call(window ? "SetPreview window" : "SetPreview none");
}
// No pictures: nothing is captured. Not recorded, as the preview asks for it on a timer.
bool CRecordingEngine::PreviewPicture(std::vector<uint8_t>&, int&, int&) { return false; }
bool CRecordingEngine::PrepareToEncode() { return Call("PrepareToEncode"); }
bool CRecordingEngine::Start() { return Call("Start"); }
bool CRecordingEngine::Stop() { return Call("Stop"); }
bool CRecordingEngine::SendScript(int stream, const CString& type, const CString& text) {
  return Call("SendScript " + std::to_string(stream) + " " + Text(type) + " " + Text(text));
}
std::vector<EncoderResource> CRecordingEngine::DeviceResources(const CString& scheme) {
  if (!Call("DeviceResources " + Text(scheme))) return {};
  // Any scheme other than "DEVICE" succeeds with an empty list, so device controls are never found
  // here.
  return scheme == "DEVICE" ? m_devices : std::vector<EncoderResource>{};
}

}  // namespace beacon
