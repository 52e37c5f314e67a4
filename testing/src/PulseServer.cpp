/*
 * Runs a private PulseAudio daemon with null sinks, so that sound can be played, recorded and
 * measured without hardware. Start writes a configuration, forks the daemon and waits until pactl
 * gets an answer. Control, Play and Record then reach the same daemon through the variables from
 * Environment, which keep its state inside m_folder, so they need a successful Start first. The
 * free functions at the end make and measure test tones.
 */
#include <testing/PulseServer.h>

#include <testing/LoopbackServer.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace suitetest {

namespace {
std::string Quoted(const std::string& text) {
  std::string out = "'";
  // A quote inside the text closes the quoting, adds an escaped quote and opens it again: it's
  // becomes 'it'\''s'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}
}  // namespace

std::vector<std::string> PulseServer::Environment() const {
  return {"PULSE_SERVER=" + Address(), "PULSE_RUNTIME_PATH=" + m_folder / "run",
          "PULSE_STATE_PATH=" + m_folder / "state", "PULSE_COOKIE=" + m_folder / "cookie"};
}

std::string PulseServer::EnvironmentPrefix() const {
  std::string prefix = "env";
  for (const std::string& e : Environment()) prefix += " " + Quoted(e);
  return prefix + " ";
}

void PulseServer::UseInThisProcess() const {
  for (const std::string& e : Environment()) {
    const size_t eq = e.find('=');
    // The last argument replaces values already set, so a user's own PulseAudio settings do not
    // win over the test server.
    setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
  }
}

bool PulseServer::Start(const std::vector<std::string>& sinks) {
  Stop();
  std::string script =
      "load-module module-native-protocol-unix auth-anonymous=1 socket=" + m_folder / "native" + "\n";
  // The sinks use 16-bit mono at 8000 Hz, the format that WriteTone produces and Record asks for,
  // so no conversion is needed on the way.
  for (const std::string& sink : sinks)
    script += "load-module module-null-sink sink_name=" + sink + " format=s16le channels=1 rate=8000\n";
  const std::string config = m_folder.Write("server.pa", script);
  mkdir((m_folder / "run").c_str(), 0700);
  mkdir((m_folder / "state").c_str(), 0700);
  // Made before the fork and kept in a local: putenv stores the pointer and not a copy, so the
  // strings must live until exec.
  const std::vector<std::string> env = Environment();
  const std::string log = m_folder / "server.log";
  pid_t pid = fork();
  if (pid < 0) {
    m_error = "fork failed";
    return false;
  }
  if (pid == 0) {
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    setenv("HOME", m_folder.path().c_str(), 1);
    // Without these two variables the daemon does not find the user's desktop session.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    unsetenv("DISPLAY");
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, 0);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    execlp("pulseaudio", "pulseaudio", "-n", "-F", config.c_str(), "--daemonize=no", "--exit-idle-time=-1",
           "--use-pid-file=no", "--disable-shm=yes", "--log-target=stderr", (char*)nullptr);
    _exit(127);
  }
  m_pid = pid;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < until) {
    // A daemon that ended early is reaped here, which saves waiting out the 15 seconds. Clearing
    // m_pid keeps a later Stop from acting on a process id that may be reused.
    if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
      m_pid = -1;
      break;
    }
    if (Control("info") == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  m_error = "pulseaudio did not start (tools/setup installs pulseaudio and pulseaudio-utils); see " + log;
  // The error text names the log, so the folder is kept for whoever reads the message.
  m_folder.Keep();
  Stop();
  return false;
}

void PulseServer::Stop() {
  EndChild(m_pid, 3000);
  m_pid = -1;
}

int PulseServer::Control(const std::string& arguments) const {
  const std::string command = EnvironmentPrefix() + "pactl " + arguments + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  // Zero is success, a positive number is the command's exit code, and -1 means the shell did not
  // exit normally.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool PulseServer::Play(const std::string& sink, const std::string& wavePath) const {
  // Play blocks until the file has been played; the 60 second limit keeps a stuck server from
  // hanging the test.
  const std::string command = EnvironmentPrefix() + "timeout 60 paplay --device=" + Quoted(sink) + " " +
                              Quoted(wavePath) + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

pid_t PulseServer::Record(const std::string& source, const std::string& rawPath) const {
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // Environment returns a temporary that is gone after the loop, while putenv keeps the pointer;
    // strdup gives it memory that lasts until exec.
    for (const std::string& e : Environment()) putenv(strdup(e.c_str()));
    int out = open(rawPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int null = open("/dev/null", O_RDWR);
    if (out < 0 || null < 0) _exit(126);
    dup2(null, 0);
    dup2(out, 1);
    dup2(null, 2);
    const std::string device = "--device=" + source;
    execlp("parec", "parec", device.c_str(), "--format=s16le", "--rate=8000", "--channels=1", "--raw",
           "--latency-msec=20", (char*)nullptr);
    _exit(127);
  }
  // The recorder runs until it is stopped, so the caller has to end and reap this process. A
  // failure to open the files or start parec shows only in its exit code, 126 or 127.
  return pid;
}

bool WriteTone(const std::string& path, int hz, double seconds) {
  const std::string command = "sox -n -r 8000 -c 1 -b 16 '" + path + "' synth " + std::to_string(seconds) +
                              " sine " + std::to_string(hz) + " vol 0.5";
  return std::system(command.c_str()) == 0;
}

// Counts rising crossings, each accepted only after the signal has dropped below -300 since the
// last. The gap between -300 and 300 keeps small noise around zero from counting as extra waves.
double ToneFrequency(const int16_t* s, size_t n, int rate) {
  int crossings = 0;
  bool low = true;
  size_t first = 0, last = 0;
  for (size_t i = 0; i < n; ++i) {
    if (low && s[i] > 300) {
      low = false;
      if (crossings == 0) first = i;
      last = i;
      ++crossings;
    } else if (!low && s[i] < -300) {
      low = true;
    }
  }
  // Crossings enclose one period fewer than their number: five of them from sample 2 to 34 at 8000
  // Hz give 4 * 8000 / 32 = 1000 Hz. With fewer than two there is no period to measure, hence 0.
  return crossings < 2 ? 0 : (crossings - 1) * (double)rate / (double)(last - first);
}

// Returns the index of the first sample at or above the level, or count when the search from an
// index within range finds none.
size_t FirstLoud(const int16_t* samples, size_t count, int level, size_t from) {
  size_t i = from;
  while (i < count && std::abs((int)samples[i]) < level) ++i;
  return i;
}

}  // namespace suitetest
