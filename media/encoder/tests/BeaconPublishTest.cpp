// The control on the encoder of libavformat publishing the test camera and the test tone, driven
// by comhost: to ffmpeg's own HTTP listener (the stream read back), and to an icecast2 server of
// the test's own with the right source password (the mount appears in the server's statistics)
// and a wrong one (the start fails with its texts and the server has no mount).
#include <gtest/gtest.h>

#include "BeaconTestSupport.h"

#include <testing/Command.h>
#include <testing/Files.h>
#include <testing/LoopbackServer.h>
#include <testing/PipedProcess.h>
#include <testing/TempFolder.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

// True when a socket of this machine listens on 127.0.0.1:port (read from the kernel's table,
// without connecting: a one-client listener would take the probe for its client).
bool ListeningOn(uint16_t port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  char wanted[32];
  std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
  while (std::getline(table, line))
    if (line.find(wanted) != std::string::npos && line.find(" 0A ") != std::string::npos) return true;
  return false;
}

class BeaconPublishTest : public ::testing::Test {
 protected:
  // The page's script: the test devices published to server:port/point, a start, `during` while
  // it records (between the start's answer and the stop), a stop.
  std::string Publish(uint16_t port, const std::string& point, const std::string& password,
                      const std::function<void()>& during, const std::string& templateName = "",
                      const char* autoRemove = "true") {
    const std::string script = m_folder / "page.txt";
    std::ofstream(script) << "call SetVideoDeviceName \"Test Camera\"\n"
                          << "call SetAudioDeviceName \"Test Microphone\"\n"
                          << "call SetMMSServer \"127.0.0.1:" << port << "\" \"" << point
                          << "\" \"source\" \"" << password << "\" \"" << templateName << "\" " << autoRemove
                          << "\n"
                          << "call StartEncoder\n"
                          << "pump 3000\n"
                          << "call StopEncoder\n"
                          << "call GetVersion\n";
    suitetest::PipedProcess comhost(
        {COMHOST_PATH, "--register", BEACON_LIBRARY, "--progid", "BEACON.BeaconCtrl.1", script});
    comhost.SetEndWait(20000);
    std::string out = beacontest::ReadUntil(comhost.Output(), "= BOOL", 20000);
    out += beacontest::ReadUntil(comhost.Output(), "\n", 2000);
    if (during) during();
    out += beacontest::ReadUntil(comhost.Output(), "= I4 5\n", 30000);
    return out;
  }
  suitetest::TempFolder m_folder{"beacon-publish"};
  const std::string m_registry = m_folder / "registry.reg";
  beacontest::ScopedEnvironment m_environment{{"SUITE_MEDIA_TEST_DEVICES", "1"},
                                              {"SUITE_DISPLAY", "headless"},
                                              {"TMPDIR", m_folder.path().c_str()},
                                              {"SUITE_REGISTRY_FILE", m_registry.c_str()}};
};

TEST_F(BeaconPublishTest, ToFfmpegsListener) {
  const std::string received = m_folder / "received.asf";
  const uint16_t port = suitetest::FreeLoopbackPort();
  const pid_t listener = suitetest::SpawnQuiet(
      {"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-listen", "1", "-method", "PUT", "-i",
       "http://127.0.0.1:" + std::to_string(port) + "/live", "-c", "copy", "-y", received});
  ASSERT_GT(listener, 0);
  for (int i = 0; i < 100 && !ListeningOn(port); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(ListeningOn(port));
  const std::string out = Publish(port, "live", "pw", nullptr);
  EXPECT_NE(out.find(u8"event 1 (\"发布点:http://127.0.0.1:" + std::to_string(port) +
                     u8"/live\")\nevent 1 (\"成功!\r\n\")"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("= BOOL -1\n"), std::string::npos) << out;
  // The listener ends with the stream; bounded wait.
  int status = 0;
  for (int i = 0; i < 100 && waitpid(listener, &status, WNOHANG) != listener; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  suitetest::EndChild(listener, 1000);
  EXPECT_EQ(
      suitetest::CommandOutput("ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 '" +
                               received + "' 2>&1"),
      "wmv2,800,600\nwmav2\n");
}

// An icecast2 of the test's own on a free loopback port, its logs in the test's folder.
class Icecast {
 public:
  Icecast(const suitetest::TempFolder& folder, const std::string& sourcePassword) {
    m_port = suitetest::FreeLoopbackPort();
    const std::string logs = folder / "icecast-logs";
    std::filesystem::create_directories(logs);
    // As root it must give up its rights: to a user who may write the logs.
    const bool root = geteuid() == 0;
    chmod(folder.path().c_str(), 0755);
    chmod(logs.c_str(), 0777);
    const std::string config = folder / "icecast.xml";
    std::ofstream(config) << "<icecast><limits><sources>2</sources></limits>"
                          << "<authentication><source-password>" << sourcePassword << "</source-password>"
                          << "<admin-user>admin</admin-user><admin-password>adminpw</admin-password>"
                          << "</authentication><hostname>127.0.0.1</hostname>"
                          << "<listen-socket><port>" << m_port
                          << "</port><bind-address>127.0.0.1</bind-address>"
                          << "</listen-socket><paths><basedir>/usr/share/icecast2</basedir><logdir>" << logs
                          << "</logdir><webroot>/usr/share/icecast2/web</webroot>"
                          << "<adminroot>/usr/share/icecast2/admin</adminroot></paths>"
                          << "<logging><accesslog>access.log</accesslog><errorlog>error.log</errorlog>"
                          << "<loglevel>3</loglevel></logging><security><chroot>0</chroot>"
                          << (root ? "<changeowner><user>nobody</user><group>nogroup</group></changeowner>"
                                   : "")
                          << "</security></icecast>";
    m_pid = suitetest::SpawnQuiet({"/usr/bin/icecast2", "-c", config});
    for (int i = 0; i < 100 && !suitetest::LoopbackListening(m_port); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ~Icecast() { suitetest::EndChild(m_pid, 5000); }
  bool Listening() const { return suitetest::LoopbackListening(m_port); }
  uint16_t Port() const { return m_port; }
  std::string Stats() const {
    return suitetest::CommandOutput(
        "curl -s -m 5 -u admin:adminpw http://127.0.0.1:" + std::to_string(m_port) + "/admin/stats 2>&1");
  }

 private:
  uint16_t m_port = 0;
  pid_t m_pid = -1;
};

TEST_F(BeaconPublishTest, ToIcecastWithTheRightPassword) {
  Icecast icecast(m_folder, "hackme-right");
  ASSERT_TRUE(icecast.Listening());
  std::string stats;
  const std::string out = Publish(icecast.Port(), "live.asf", "hackme-right", [&] {
    // While the control records (a bounded wait for the server to list the mount).
    for (int i = 0; i < 25 && stats.find("<source mount=") == std::string::npos; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      stats = icecast.Stats();
    }
  });
  EXPECT_NE(out.find("= BOOL -1\n"), std::string::npos) << out;
  EXPECT_NE(stats.find("<source mount=\"/live.asf\">"), std::string::npos)
      << stats << suitetest::ReadFile(m_folder / "icecast-logs/error.log");
  EXPECT_NE(stats.find("video/x-ms-asf"), std::string::npos) << stats;
}

TEST_F(BeaconPublishTest, ToIcecastWithAWrongPassword) {
  Icecast icecast(m_folder, "hackme-right");
  ASSERT_TRUE(icecast.Listening());
  std::string stats;
  const std::string out = Publish(icecast.Port(), "live.asf", "wrong", [&] { stats = icecast.Stats(); });
  EXPECT_NE(out.find("event 1 (\"Failed to StartEncode!\r\n\")\n= BOOL 0\n"), std::string::npos) << out;
  EXPECT_EQ(stats.find("<source mount=\"/live.asf\">"), std::string::npos) << stats;
}

// What the publishing server is told: a PUT of the point with the credentials, the template and
// the auto-remove switch; the server's refusal fails the start.
TEST_F(BeaconPublishTest, TheRequestCarriesTheCredentialsAndThePointsSettings) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  const uint16_t port = suitetest::BindLoopback(listener);
  ASSERT_EQ(listen(listener, 1), 0);
  std::string head;
  std::thread server([&] {
    pollfd wait{listener, POLLIN, 0};
    if (poll(&wait, 1, 20000) <= 0) return;
    const int client = accept(listener, nullptr, nullptr);
    char chunk[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
      pollfd more{client, POLLIN, 0};
      if (poll(&more, 1, 5000) <= 0) break;
      const ssize_t got = recv(client, chunk, sizeof chunk, 0);
      if (got <= 0) break;
      head.append(chunk, (size_t)got);
    }
    const char refused[] = "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    send(client, refused, sizeof refused - 1, MSG_NOSIGNAL);
    close(client);
  });
  const std::string out = Publish(port, "school/live", "pw", nullptr, "lesson-template", "false");
  server.join();
  close(listener);
  EXPECT_EQ(head.rfind("PUT /school/live HTTP/1.1\r\n", 0), 0u) << head;
  EXPECT_NE(head.find("Authorization: Basic c291cmNlOnB3\r\n"), std::string::npos) << head;  // source:pw
  EXPECT_NE(head.find("X-Publishing-Point-Auto-Remove: 0\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("X-Publishing-Point-Template: lesson-template\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("Content-Type: video/x-ms-asf\r\n"), std::string::npos) << head;
  EXPECT_NE(out.find("event 1 (\"Failed to StartEncode!\r\n\")\n= BOOL 0\n"), std::string::npos) << out;
}

}  // namespace
