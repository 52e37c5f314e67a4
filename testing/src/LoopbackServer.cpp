/*
 * Finds loopback ports and starts child programs with their output silenced, for tests that need a
 * real server process. LoopbackServerProcess joins the two: it picks a port, has the caller build
 * a command line from it, spawns that, and waits for the port to accept connections. Its
 * destructor ends the child and reaps it.
 */
#include <testing/LoopbackServer.h>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace suitetest {

// The port field stays zero, which asks the kernel to choose a free port; getsockname then reads
// the choice back. This works for TCP and UDP sockets alike.
uint16_t BindLoopback(int fd) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  socklen_t length = sizeof(addr);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
  return ntohs(addr.sin_port);
}

uint16_t FreeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  uint16_t port = BindLoopback(fd);
  // Closing the socket gives the port up again, so that the server under test can bind it.
  close(fd);
  return port;
}

uint16_t FreeLoopbackUdpPort() {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  uint16_t port = BindLoopback(fd);
  close(fd);
  return port;
}

bool LoopbackListening(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
  close(fd);
  return ok;
}

pid_t SpawnQuiet(const std::vector<std::string>& args) { return SpawnWithStreams(args, -1, -1); }

pid_t SpawnWithStreams(const std::vector<std::string>& args, int in, int out) {
  std::vector<char*> argv;
  // The pointers borrow the strings in args, which outlive the spawn call.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A negative descriptor leaves standard input inherited, while for output it means /dev/null.
  if (in >= 0) posix_spawn_file_actions_adddup2(&actions, in, 0);
  if (out >= 0)
    posix_spawn_file_actions_adddup2(&actions, out, 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // posix_spawn returns an error number directly, so any nonzero result is a failure. It does not
  // search PATH: argv[0] has to be a usable path.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int RunQuiet(const std::vector<std::string>& args) {
  pid_t pid = SpawnQuiet(args);
  // The result is the raw wait status, not the exit code: on Linux a child that exits with 1
  // yields 256. It stays -1 when nothing was started.
  int status = -1;
  if (pid > 0) waitpid(pid, &status, 0);
  return status;
}

LoopbackServerProcess::LoopbackServerProcess(
    const std::function<std::vector<std::string>(const std::string& port)>& command)
    : m_port(FreeLoopbackPort()) {
  m_pid = SpawnQuiet(command(std::to_string(m_port)));
  // Waits up to about 10 s (200 times 50 ms), and not at all when the spawn failed. Construction
  // completes either way.
  for (int i = 0; i < 200 && m_pid > 0 && !Listening(); ++i) usleep(50000);
}

LoopbackServerProcess::~LoopbackServerProcess() {
  if (m_pid > 0) {
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
  }
}

}  // namespace suitetest
