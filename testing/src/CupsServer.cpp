/*
 * Runs a private cupsd on a loopback port for a test and drives it with the CUPS command-line
 * tools. The constructor makes a temporary folder; Start writes the configuration, the PPD and the
 * ipptool script into it, forks the server and polls until lpstat says it is running. Queue
 * methods and Jobs need that started server, since each passes its address to a tool through Run,
 * which collects the tool's output and leaves the reason of a failure in m_error. Jobs turns
 * ipptool's CSV into records. The folder outlives Stop and goes with the object.
 */
#include <testing/CupsServer.h>

#include <testing/Files.h>
#include <testing/LoopbackServer.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace suitetest {
namespace {

// Full paths are needed: neither posix_spawn in Run nor execve in Start searches PATH.
const char kCupsd[] = "/usr/sbin/cupsd";
const char kLpadmin[] = "/usr/sbin/lpadmin";
const char kLpstat[] = "/usr/bin/lpstat";
const char kIpptool[] = "/usr/bin/ipptool";
const char kCupsreject[] = "/usr/sbin/cupsreject";

// A printer that takes PDF and hands it to its device as it came: gziptoany copies a document
// that is not compressed, and the file: device receives what the last filter writes.
const char kPassThroughPpd[] = R"ppd(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "FILEPDF.PPD"
*Manufacturer: "Test"
*Product: "(File PDF)"
*ModelName: "File PDF"
*ShortNickName: "File PDF"
*NickName: "File PDF"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: True
*DefaultColorSpace: RGB
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsFilter2: "application/pdf application/pdf 0 gziptoany"
*OpenUI *PageSize/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize A4/A4: ""
*PageSize A5/A5: ""
*PageSize Letter/Letter: ""
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: A4
*PageRegion A4/A4: ""
*PageRegion A5/A5: ""
*PageRegion Letter/Letter: ""
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea A4/A4: "0 0 595 842"
*ImageableArea A5/A5: "0 0 420 595"
*ImageableArea Letter/Letter: "0 0 612 792"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
*PaperDimension A5/A5: "420 595"
*PaperDimension Letter/Letter: "612 792"
)ppd";

// Every job of a printer with the attributes the tests read, one CSV row each (ipptool -c).
const char kJobsTest[] = R"({
  NAME "jobs"
  OPERATION Get-Jobs
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR keyword which-jobs all
  ATTR keyword requested-attributes job-id,job-name,copies,media,page-ranges,orientation-requested,job-state,document-format
  STATUS successful-ok
  DISPLAY job-id
  DISPLAY job-name
  DISPLAY copies
  DISPLAY media
  DISPLAY page-ranges
  DISPLAY orientation-requested
  DISPLAY job-state
  DISPLAY document-format
}
)";

// The bytes of a URI path segment, percent-encoded where they are not unreserved.
std::string PercentEncoded(const std::string& text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: isalnum must not get a negative value, and c >> 4 must stay within
  // 0 to 15. Byte 0xE9 gives hex[14] and hex[9], so "%E9"; a space gives "%20".
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// One CSV line as ipptool writes it: fields separated by commas, quoted when they hold one.
std::vector<std::string> CsvFields(const std::string& line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    // Must come before the plain quote case, which would take the first of two quotes as the end
    // of the quoted part.
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"')
      fields.back() += '"', ++i;
    else if (c == '"')
      quoted = !quoted;
    else if (c == '\\' && i + 1 < line.size())
      fields.back() += line[++i];
    else if (c == ',' && !quoted)
      fields.emplace_back();
    else
      fields.back() += c;
  }
  return fields;
}

}  // namespace

CupsServer::CupsServer() {
  char pattern[] = "/tmp/cupsd-XXXXXX";
  // mkdtemp fills in the X's in place, hence the writable array. On failure m_folder stays empty,
  // which Start reports.
  if (mkdtemp(pattern)) m_folder = pattern;
}

CupsServer::~CupsServer() {
  // The server has its spool and logs in the folder, so it is ended before the folder is removed.
  Stop();
  if (!m_folder.empty()) RemoveTree(m_folder);
}

std::string CupsServer::Unavailable() {
  if (access(kCupsd, X_OK) != 0) return "cupsd is not installed (tools/setup installs cups-daemon)";
  return std::string();
}

std::string CupsServer::ServerAddress() const { return "127.0.0.1:" + std::to_string(m_port); }

std::string CupsServer::Log() const { return ReadFile(Folder() + "/log/error_log"); }

// Expects args[0] to be the program's full path. True only for a normal exit with status 0;
// `output`, when given, is filled on failure too.
bool CupsServer::Run(const std::vector<std::string>& args, std::string* output) {
  int fds[2];
  if (pipe(fds) != 0) {
    m_error = "pipe failed";
    return false;
  }
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Standard output and standard error share the pipe, so a tool's error messages end up in `out`
  // and from there in m_error.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = -1;
  int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its own write end, or read would never report the end of the output after
  // the tool is gone.
  close(fds[1]);
  std::string out;
  if (started == 0) {
    // At most 30 seconds for one command: the tools talk to our own server on loopback.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
      pollfd p{fds[0], POLLIN, 0};
      // The poll wakes at least every 100 ms, so a silent tool cannot hold the loop past its
      // deadline.
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[4096];
      ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
  }
  close(fds[0]);
  int status = -1;
  if (started == 0) {
    if (waitpid(pid, &status, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
  }
  if (output) *output = out;
  bool ok = started == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!ok) m_error = args[0] + " failed: " + out;
  return ok;
}

bool CupsServer::Start() {
  Stop();
  const std::string& f = Folder();
  if (f.empty()) {
    m_error = "no folder could be made in /tmp";
    return false;
  }
  // Parents come before their subfolders. The result is ignored because a second Start finds the
  // folders already there.
  for (const char* sub : {"/spool", "/spool/tmp", "/cache", "/state", "/log"}) mkdir((f + sub).c_str(), 0755);
  m_port = FreeLoopbackPort();
  // FileDevice Yes lets cupsd accept the file: devices that AddFileQueue sets up.
  WriteFile(f + "/cups-files.conf", "ServerRoot " + f + "\nRequestRoot " + f + "/spool\nTempDir " + f +
                                        "/spool/tmp\nCacheDir " + f + "/cache\nStateDir " + f +
                                        "/state\nAccessLog " + f + "/log/access_log\nErrorLog " + f +
                                        "/log/error_log\nPageLog " + f + "/log/page_log\nPrintcap " + f +
                                        "/printcap\nFileDevice Yes\n");
  // The kept job history lets Jobs see completed jobs, and JobPrivateValues none keeps their names
  // readable to ipptool. MaxLogSize 0 turns log rotation off, so Log reads the whole log from one
  // file.
  WriteFile(f + "/cupsd.conf",
            "Listen 127.0.0.1:" + std::to_string(m_port) +
                "\nBrowsing No\nDefaultShared No\nWebInterface No\nDefaultAuthType None\n"
                "LogLevel debug\nMaxLogSize 0\nPreserveJobHistory Yes\nPreserveJobFiles No\n"
                "<Policy default>\n"
                "  JobPrivateAccess all\n  JobPrivateValues none\n"
                "  SubscriptionPrivateAccess all\n  SubscriptionPrivateValues none\n"
                "  <Limit All>\n    Order Allow,Deny\n    Allow 127.0.0.1\n  </Limit>\n"
                "</Policy>\n");
  WriteFile(f + "/file-pdf.ppd", kPassThroughPpd);
  WriteFile(f + "/jobs.test", kJobsTest);

  std::string cupsdConf = f + "/cupsd.conf", filesConf = f + "/cups-files.conf", out = f + "/log/cupsd.out";
  // With -f cupsd stays in the foreground, so m_pid is the server itself and not a launcher that
  // ends at once. The paths are named strings because argv holds only pointers into them.
  const char* argv[] = {kCupsd, "-f", "-c", cupsdConf.c_str(), "-s", filesConf.c_str(), nullptr};
  const pid_t parent = getpid();
  m_pid = fork();
  if (m_pid == 0) {
    // A test that crashes takes its server with it: nothing is left listening on the machine.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The death signal covers only a parent that ends after prctl. If the parent was gone before
    // that, the child has been given another one, and it ends here.
    if (getppid() != parent) _exit(1);
    int in = open("/dev/null", O_RDONLY), log = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || log < 0) _exit(126);
    dup2(in, 0);
    dup2(log, 1);
    dup2(log, 2);
    execve(kCupsd, const_cast<char* const*>(argv), environ);
    // Reached only when execve fails. _exit skips the exit handlers and stdio buffers copied from
    // the test program by fork.
    _exit(127);
  }
  if (m_pid <= 0) {
    m_error = "cupsd could not be started";
    return false;
  }
  std::string answer;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < until) {
    // A server that ended early, for example over its configuration, is noticed here without
    // waiting out the 15 seconds. waitpid has reaped it, so m_pid is cleared to keep Stop away
    // from a process id that may be reused.
    if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
      m_pid = -1;
      m_error = "cupsd ended at start: " + ReadFile(out) + Log();
      return false;
    }
    // The port is tried first, which spares starting lpstat while nothing listens. The text is
    // checked besides the exit status; "is not running" does not contain "is running".
    if (LoopbackListening(m_port) && Run({kLpstat, "-h", ServerAddress(), "-r"}, &answer) &&
        answer.find("is running") != std::string::npos)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Replaces whatever a failed lpstat left in m_error during the polling.
  m_error = "cupsd did not answer within 15 seconds: " + Log();
  Stop();
  return false;
}

void CupsServer::Stop() {
  EndChild(m_pid, 5000);
  // Marks that no server runs, so a later Stop, such as the destructor's, does not act on the old
  // process id.
  m_pid = -1;
}

bool CupsServer::AddFileQueue(const std::string& name, const std::string& outPath) {
  return Run({kLpadmin, "-h", ServerAddress(), "-p", name, "-E", "-v", "file://" + outPath, "-P",
              Folder() + "/file-pdf.ppd"}) &&
         WaitIdle(name);
}

bool CupsServer::RemoveQueue(const std::string& name) {
  return Run({kLpadmin, "-h", ServerAddress(), "-x", name});
}

bool CupsServer::SetDefaultQueue(const std::string& name) {
  return Run({kLpadmin, "-h", ServerAddress(), "-d", name});
}

// The queue stays in place and refuses new jobs; jobs it already holds are not cancelled.
bool CupsServer::RejectJobs(const std::string& name) {
  return Run({kCupsreject, "-h", ServerAddress(), name});
}

// Needs both an empty job list and an idle printer in the same round. The limit is checked between
// rounds, so a slow lpstat, itself bounded by Run, can stretch the wait beyond `seconds`.
bool CupsServer::WaitIdle(const std::string& name, int seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::string jobs, state;
  while (std::chrono::steady_clock::now() < until) {
    // lpstat -o lists the jobs not completed yet; -p tells whether the queue is printing.
    if (Run({kLpstat, "-h", ServerAddress(), "-o", name}, &jobs) &&
        jobs.find_first_not_of(" \n") == std::string::npos &&
        Run({kLpstat, "-h", ServerAddress(), "-p", name}, &state) &&
        state.find("is idle") != std::string::npos)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  m_error = "the queue " + name + " did not become idle: " + jobs + state;
  return false;
}

// Returns the jobs in ascending id order. An empty result means either no jobs or a failed
// ipptool; only the failure sets m_error.
std::vector<CupsServer::Job> CupsServer::Jobs(const std::string& queue) {
  std::vector<Job> jobs;
  std::string out;
  std::string uri = "ipp://" + ServerAddress() + "/printers/" + PercentEncoded(queue);
  if (!Run({kIpptool, "-c", uri, Folder() + "/jobs.test"}, &out)) return jobs;
  std::vector<std::string> header;
  size_t at = 0;
  while (at < out.size()) {
    size_t end = out.find('\n', at);
    std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? out.size() : end + 1;
    if (line.empty()) continue;
    std::vector<std::string> fields = CsvFields(line);
    // The first non-empty line names the columns. Values are then matched by name, so the order of
    // the DISPLAY lines in kJobsTest does not matter.
    if (header.empty()) {
      header = fields;
      continue;
    }
    Job job;
    for (size_t i = 0; i < fields.size() && i < header.size(); ++i) {
      const std::string& key = header[i];
      const std::string& v = fields[i];
      if (key == "job-id")
        job.id = std::atoi(v.c_str());
      else if (key == "job-name")
        job.title = v;
      else if (key == "copies")
        job.copies = std::atoi(v.c_str());
      else if (key == "media")
        job.media = v;
      else if (key == "page-ranges")
        job.pageRanges = v;
      else if (key == "orientation-requested")
        job.orientation = v;
      else if (key == "job-state")
        job.state = v;
      else if (key == "document-format")
        job.format = v;
    }
    // atoi gives 0 for an empty or non-numeric id, so a row without a real job number is dropped.
    if (job.id > 0) jobs.push_back(job);
  }
  std::sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) { return a.id < b.id; });
  return jobs;
}

}  // namespace suitetest
