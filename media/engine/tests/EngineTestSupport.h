// What the engine's tests share: an engine whose SendTo keeps every packet, a profile of the
// test's own for the "DXSetting" section, and packets and blocks to feed it.
#pragma once

#include <camlet/DXManager.h>

#include <base/AppProfile.h>
#include <base/Profile.h>

#include <testing/Files.h>
#include <testing/TempFolder.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace enginetest {

// The engine as a host derives it: packets are kept instead of sent.
class KeepingEngine : public CDXManager {
 public:
  int SendTo(const char* packet, int length) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sent.emplace_back(packet, (size_t)length);
    return length;
  }
  std::vector<std::string> Sent() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sent;
  }
  void ClearSent() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sent.clear();
  }
  using CDXManager::IsDoAec;
  using CDXManager::SendVideoFrame;

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_sent;
};

// The host program's profile in a folder of the test's own, current while the object lives.
class TestProfile {
 public:
  TestProfile() : m_folder("camlet-profile") {
    setenv("SUITE_PROFILE_DIR", m_folder.path().c_str(), 1);
    m_profile = new base::AppProfile("Hospital", "CamletHost");
    base::SetCurrentAppProfile(m_profile);
  }
  ~TestProfile() {
    base::FlushProfileWrites();
    base::SetCurrentAppProfile(nullptr);
    delete m_profile;
    unsetenv("SUITE_PROFILE_DIR");
  }
  TestProfile(const TestProfile&) = delete;
  TestProfile& operator=(const TestProfile&) = delete;
  // The profile file as it is on disk now.
  std::string Text() const {
    base::FlushProfileWrites();
    return suitetest::ReadFile(m_profile->FilePath());
  }
  const std::string& Path() const { return m_profile->FilePath(); }

 private:
  suitetest::TempFolder m_folder;
  base::AppProfile* m_profile = nullptr;
};

// A packet: header fields and payload.
inline std::string Packet(int kind, int code, int length, int fragment, const std::string& payload = "") {
  std::string p(12, '\0');
  camlet::WritePacketHeader((BYTE*)&p[0], kind, code, length, fragment);
  return p + payload;
}

// One block of 16-bit samples of a constant-amplitude square wave (loud) or of near silence.
inline std::vector<short> Block(size_t samples, short amplitude) {
  std::vector<short> b(samples);
  for (size_t i = 0; i < samples; ++i) b[i] = (short)((i % 2) ? amplitude : -amplitude);
  return b;
}

}  // namespace enginetest
