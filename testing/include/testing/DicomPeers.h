// Real DICOM servers for the tests of the store client, on 127.0.0.1 only.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace suitetest {

// DCMTK's storescp run as an inetd service: the listening socket is the test's own, bound to
// 127.0.0.1, and each accepted association is handed to a fresh `storescp --inetd` on its
// standard input and output. Files go to `folder`; `args` are more storescp options
// (--accept-all, --refuse, -aet NAME ...).
class StoreScpServer {
 public:
  StoreScpServer(const std::string& folder, const std::vector<std::string>& args);
  ~StoreScpServer();
  StoreScpServer(const StoreScpServer&) = delete;
  StoreScpServer& operator=(const StoreScpServer&) = delete;

  uint16_t Port() const { return m_port; }
  // Ends the programs serving the associations open now (SIGKILL), as a crashed peer.
  void KillSessions();

 private:
  void Serve();

  std::string m_folder;
  std::vector<std::string> m_args;
  int m_listen = -1;
  uint16_t m_port = 0;
  std::atomic<bool> m_stop{false};
  std::mutex m_mutex;
  std::vector<pid_t> m_children;
  std::thread m_thread;
};

// Orthanc with a configuration of the test's own in `folder`: DICOM only (no HTTP server, no
// plugins), storing uncompressed files under folder/storage, accepting stores only from the
// calling AE title `callingAe` at 127.0.0.1 and only when called `calledAe`. Orthanc cannot bind
// its DICOM port to one address, so it runs in a network namespace made for it with only its
// loopback up (removed again by the destructor): nothing outside the namespace reaches it, and
// clients run inside with RunInside. Started() is false when it did not listen within ten
// seconds; Unavailable() says why namespaces cannot be made here.
//
// With a destination AE title, a storescp (files into folder/destination, any calling title,
// `destinationArgs` more options) is started inside the namespace first and listed as a
// modality under that title, so that C-MOVE requests from `callingAe` can send there.
class OrthancServer {
 public:
  OrthancServer(const std::string& folder, const std::string& calledAe, const std::string& callingAe,
                const std::string& destinationAe = "", const std::vector<std::string>& destinationArgs = {});
  ~OrthancServer();
  OrthancServer(const OrthancServer&) = delete;
  OrthancServer& operator=(const OrthancServer&) = delete;

  // Empty when network namespaces can be made; else the reason (for GTEST_SKIP).
  static std::string Unavailable();

  bool Started() const { return m_started; }
  // Its port on the loopback of its namespace.
  uint16_t Port() const { return m_port; }
  // Runs body on a thread that has entered the server's namespace, and waits for it; false
  // (body not run) when the namespace cannot be entered.
  bool RunInside(const std::function<void()>& body) const;
  // The DICOM files it stored.
  std::vector<std::string> StoredFiles() const;
  // The files the destination storescp received (none without a destination).
  std::vector<std::string> DestinationFiles() const;
  std::string DestinationFolder() const { return m_folder + "/destination"; }

 private:
  void Stop();

  std::string m_folder;
  std::string m_namespace;
  uint16_t m_port = 0;
  pid_t m_pid = -1;
  bool m_started = false;
  std::unique_ptr<StoreScpServer> m_destination;
};

// dcmdump's text of a file's data set (long values in full; the file meta information left
// out), for comparing what a peer received with what was sent.
std::string DumpDataset(const std::string& path);
// The SOP Instance UID in that text; "" when absent.
std::string DumpedInstanceUid(const std::string& dump);

}  // namespace suitetest
