// A print server of the test's own: cupsd in the foreground (cupsd -f) with its configuration,
// spool, state and logs in a temporary folder, listening only on 127.0.0.1 at a free port, without
// browsing or sharing. Its queues write every job's document unchanged into a file (a PPD whose
// one filter, gziptoany, passes a PDF through, onto a file: device; FileDevice Yes), so a test reads
// what a printer would have got. It runs as root (cupsd then runs the filter as lp and sets the
// folder's owners itself) and as a normal user (everything runs as that user). Waits are bounded;
// the folder is removed with the object.
// Library SuiteTesting.
//
//   suitetest::CupsServer cups;
//   if (!suitetest::CupsServer::Unavailable().empty()) GTEST_SKIP() << suitetest::CupsServer::Unavailable();
//   ASSERT_TRUE(cups.Start()) << cups.Error();
//   ASSERT_TRUE(cups.AddFileQueue("名字", out)) << cups.Error();
//   setenv("CUPS_SERVER", cups.ServerAddress().c_str(), 1);
//
// The process under test is pointed at the server by the environment variable CUPS_SERVER, which
// the drawing layer reads at every query (its list is kept per server, so a new address is asked
// at once) and child processes inherit; CUPS's own tools take "-h" + ServerAddress().
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace suitetest {

class CupsServer {
 public:
  CupsServer();
  ~CupsServer();
  CupsServer(const CupsServer&) = delete;
  CupsServer& operator=(const CupsServer&) = delete;

  // Empty when cupsd is installed; else why the tests that need it skip.
  static std::string Unavailable();

  // Starts cupsd and waits (at most 15 seconds) until it answers; false with Error() telling why.
  bool Start();
  // Ends cupsd (SIGTERM, then SIGKILL after 5 seconds); the folder stays until the object goes.
  void Stop();
  bool Running() const { return m_pid > 0; }

  std::string ServerAddress() const;  // "127.0.0.1:PORT"
  uint16_t Port() const { return m_port; }
  // The server's folder: /tmp/cupsd-XXXXXX, outside TMPDIR, because a test's TMPDIR is often
  // private (0700) and cupsd running as root opens the spooled files as the user lp.
  const std::string& Folder() const { return m_folder; }
  const std::string& Error() const { return m_error; }
  // The daemon's error log (debug level), for the messages of failing tests.
  std::string Log() const;

  // Adds an enabled queue (name in UTF-8) whose jobs replace the file outPath (an absolute path
  // without spaces) and waits until it is idle; false with Error().
  bool AddFileQueue(const std::string& name, const std::string& outPath);
  bool RemoveQueue(const std::string& name);      // lpadmin -x
  bool SetDefaultQueue(const std::string& name);  // lpadmin -d
  bool RejectJobs(const std::string& name);       // cupsreject: new jobs are refused
  // Waits at most `seconds` until the queue holds no job that is pending or printing.
  bool WaitIdle(const std::string& name, int seconds = 20);

  // A job as the server reports it (Get-Jobs through ipptool); empty texts and 0 where the
  // attribute is missing.
  struct Job {
    int id = 0;
    std::string title;  // job-name
    int copies = 0;
    std::string media, pageRanges, orientation, state, format;
  };
  // Every job of the queue, completed ones too, by job id.
  std::vector<Job> Jobs(const std::string& queue);

 private:
  bool Run(const std::vector<std::string>& args, std::string* output = nullptr);

  std::string m_folder;
  uint16_t m_port = 0;
  pid_t m_pid = -1;
  std::string m_error;
};

}  // namespace suitetest
