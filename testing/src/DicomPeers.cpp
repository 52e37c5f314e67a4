/*
 * Runs DICOM programs as peers for tests: DCMTK's storescp as a receiver and Orthanc as an
 * archive. The receiver's thread passes each accepted connection to a new storescp process, which
 * its destructor reaps. Orthanc runs in a network namespace made before anything else, because the
 * optional receiver, Orthanc and the wait for its port all have to be inside it. The last two
 * functions work on dcmdump text.
 */
#include <testing/DicomPeers.h>

#include <testing/Command.h>
#include <testing/Files.h>
#include <testing/LoopbackServer.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace suitetest {

StoreScpServer::StoreScpServer(const std::string& folder, const std::vector<std::string>& args)
    : m_folder(folder), m_args(args) {
  m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  m_port = BindLoopback(m_listen);
  listen(m_listen, 8);
  m_thread = std::thread([this] { Serve(); });
}

StoreScpServer::~StoreScpServer() {
  // The thread wakes from poll within 100 ms and sees the flag; after the join the list of
  // children can no longer grow.
  m_stop = true;
  m_thread.join();
  close(m_listen);
  std::lock_guard<std::mutex> lock(m_mutex);
  for (pid_t pid : m_children) {
    // Each session ends with its association; one still running after two seconds is ended.
    int status = 0;
    for (int i = 0; i < 40 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(50000);
    // If the loop has already reaped the child, this returns -1 rather than 0, so SIGKILL goes
    // only to a process still running.
    if (waitpid(pid, &status, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
  }
}

void StoreScpServer::Serve() {
  while (!m_stop) {
    pollfd p{m_listen, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    const int conn = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0) continue;
    std::vector<std::string> args{"/usr/bin/storescp", "--inetd", "-od", m_folder};
    args.insert(args.end(), m_args.begin(), m_args.end());
    const pid_t pid = SpawnWithStreams(args, conn, conn);
    // The spawned process has its own copy; with this one left open, the client would see no end
    // of connection when storescp exits.
    close(conn);
    if (pid > 0) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_children.push_back(pid);
    }
  }
}

void StoreScpServer::KillSessions() {
  // The children are not reaped here, so their pids stay reserved until the destructor waits for
  // them.
  std::lock_guard<std::mutex> lock(m_mutex);
  for (pid_t pid : m_children) kill(pid, SIGKILL);
}

namespace {

std::string NewNamespaceName() {
  static std::atomic<int> serial{0};
  // Process 1234567 gets "orthanc34567x0" first, then "orthanc34567x1".
  return "orthanc" + std::to_string(getpid() % 100000) + "x" + std::to_string(serial++);
}

}  // namespace

// Returns an empty string if a namespace can be made, otherwise the reason. A throwaway one is
// added and deleted because even root may be refused, for instance in a container.
std::string OrthancServer::Unavailable() {
  if (geteuid() != 0) return "network namespaces need root";
  int status = -1;
  CommandOutput("command -v ip >/dev/null", &status);
  if (status != 0) return "ip (iproute2) is not installed";
  const std::string probe = NewNamespaceName();
  const std::string out = CommandOutput("ip netns add " + probe + " 2>&1 && ip netns del " + probe, &status);
  if (status != 0) return "ip netns add failed: " + out;
  return "";
}

// The join lets body capture locals by reference. False means that body did not run: there is no
// namespace, or it could not be opened or entered. Threads and processes started by body inherit
// the namespace. No exception may leave body, as that would end the program.
bool OrthancServer::RunInside(const std::function<void()>& body) const {
  if (m_namespace.empty()) return false;
  bool entered = false;
  std::thread inside([&] {
    // A network namespace is a property of the thread: the rest of the test stays outside.
    const int fd = open(("/var/run/netns/" + m_namespace).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    entered = setns(fd, CLONE_NEWNET) == 0;
    close(fd);
    if (entered) body();
  });
  inside.join();
  return entered;
}

OrthancServer::OrthancServer(const std::string& folder, const std::string& calledAe,
                             const std::string& callingAe, const std::string& destinationAe,
                             const std::vector<std::string>& destinationArgs)
    : m_folder(folder), m_port(FreeLoopbackPort()) {
  int status = -1;
  const std::string ns = NewNamespaceName();
  CommandOutput("ip netns add " + ns + " && ip -n " + ns + " link set lo up", &status);
  if (status != 0) return;
  m_namespace = ns;
  std::filesystem::create_directories(folder + "/storage");
  std::filesystem::create_directories(folder + "/index");
  std::string destination;
  if (!destinationAe.empty()) {
    std::filesystem::create_directories(DestinationFolder());
    // Its listening socket is made on a thread inside the namespace, so it belongs there.
    RunInside(
        [&] { m_destination = std::make_unique<StoreScpServer>(DestinationFolder(), destinationArgs); });
    if (!m_destination) return;
    destination = ", \"destination\": [ \"" + destinationAe + "\", \"127.0.0.1\", " +
                  std::to_string(m_destination->Port()) + " ]";
  }
  const std::string config = folder + "/orthanc.json";
  // Folder and AE titles are inserted unescaped, so they must hold no quotes or backslashes. With
  // the DicomAlwaysAllow settings off, a caller has to match an entry in DicomModalities.
  WriteFile(config,
            "{\n"
            "  \"Name\": \"SuiteTestPacs\",\n"
            "  \"StorageDirectory\": \"" +
                folder +
                "/storage\",\n"
                "  \"IndexDirectory\": \"" +
                folder +
                "/index\",\n"
                "  \"StorageCompression\": false,\n"
                "  \"Plugins\": [],\n"
                "  \"HttpServerEnabled\": false,\n"
                "  \"RemoteAccessAllowed\": false,\n"
                "  \"DicomServerEnabled\": true,\n"
                "  \"DicomAet\": \"" +
                calledAe +
                "\",\n"
                "  \"DicomPort\": " +
                std::to_string(m_port) +
                ",\n"
                "  \"DicomCheckCalledAet\": true,\n"
                "  \"DicomAlwaysAllowEcho\": false,\n"
                "  \"DicomAlwaysAllowStore\": false,\n"
                "  \"DicomAlwaysAllowFind\": false,\n"
                "  \"DicomAlwaysAllowGet\": false,\n"
                "  \"DicomAlwaysAllowMove\": false,\n"
                "  \"DicomCheckModalityHost\": true,\n"
                "  \"DicomModalities\": { \"suite\": [ \"" +
                callingAe + "\", \"127.0.0.1\", 104 ]" + destination +
                " },\n"
                "  \"DicomScpTimeout\": 30,\n"
                "  \"SaveJobs\": false,\n"
                "  \"ConcurrentJobs\": 1\n"
                "}\n");
  // ip netns exec enters the namespace and executes Orthanc in its place (the same process).
  m_pid = SpawnQuiet({"/usr/sbin/ip", "netns", "exec", m_namespace, "/usr/sbin/Orthanc", config});
  // Tries up to 200 times, 50 ms apart, from inside because the namespace has its own loopback. If
  // Orthanc exits early, waitpid reaps it and m_pid becomes -1, which ends the wait and keeps the
  // destructor from stopping a pid that is gone.
  RunInside([this] {
    for (int i = 0; i < 200 && m_pid > 0 && !m_started; ++i) {
      if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
        m_pid = -1;
        break;
      }
      m_started = LoopbackListening(m_port);
      if (!m_started) usleep(50000);
    }
  });
}

// Orthanc stops before the receiver it may still be sending to, and the namespace is deleted last,
// once its users are done.
OrthancServer::~OrthancServer() {
  if (m_pid > 0) Stop();
  m_destination.reset();
  if (!m_namespace.empty()) CommandOutput("ip netns del " + m_namespace + " 2>/dev/null");
}

void OrthancServer::Stop() { EndChild(m_pid, 10000); }

std::vector<std::string> OrthancServer::DestinationFiles() const {
  std::vector<std::string> files;
  if (!m_destination) return files;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(DestinationFolder(), ec);
       it != std::filesystem::directory_iterator(); it.increment(ec))
    if (it->is_regular_file()) files.push_back(it->path().string());
  return files;
}

// Recursive, since Orthanc spreads its storage over nested subfolders. The order is the file
// system's, so sort before comparing.
std::vector<std::string> OrthancServer::StoredFiles() const {
  std::vector<std::string> files;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(m_folder + "/storage", ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file()) files.push_back(it->path().string());
  return files;
}

// Cuts off the file meta header, so that two files can be compared by data set alone; text without
// the marker comes back whole. The path is single-quoted for the shell and must not contain such a
// quote.
std::string DumpDataset(const std::string& path) {
  const std::string text = CommandOutput("/usr/bin/dcmdump -q +L '" + path + "' 2>/dev/null");
  const size_t at = text.find("# Dicom-Data-Set");
  return at == std::string::npos ? text : text.substr(at);
}

std::string DumpedInstanceUid(const std::string& dump) {
  const size_t at = dump.find("(0008,0018) UI [");
  if (at == std::string::npos) return "";
  // The search text is 16 characters long, so "(0008,0018) UI [1.2.3]" gives "1.2.3".
  const size_t from = at + 16, to = dump.find(']', from);
  return to == std::string::npos ? "" : dump.substr(from, to - from);
}

}  // namespace suitetest
