// A report-mode folder tree served by a real HTTP server (Python's http.server) on loopback, and
// the network access the pre-processing downloads through, recording every address it asks for.
#pragma once

#include <editor/ExamPreProcess.h>

#include <testing/LoopbackServer.h>
#include <testing/TempFolder.h>

#include <memory>
#include <string>
#include <vector>

namespace editortest {

class ModeServer {
 public:
  ModeServer();
  // Writes a file below the served folder (its folders made), bytes as given.
  void Put(const std::string& path, const std::string& bytes) const;
  void Remove(const std::string& path) const;
  std::string Url() const;  // "http://127.0.0.1:<port>"
  bool Started() const { return m_server && m_server->Listening(); }
  const suitetest::TempFolder& Root() const { return m_root; }

 private:
  suitetest::TempFolder m_root{"editor-modes"};
  std::unique_ptr<suitetest::LoopbackServerProcess> m_server;
};

// The program's network access, recording every address asked for.
class RecordingFetch : public IReportModeFetch {
 public:
  int GetHttpFile(const CString& url, const CString& localPath) override;
  // The addresses asked for since the last Clear, as given.
  std::vector<std::string> urls;
  void Clear() { urls.clear(); }
  // How many of the addresses end with the text.
  int CountEndingWith(const std::string& tail) const;

 private:
  CVqNetModeFetch m_net;
};

}  // namespace editortest
