/*
 * Serves a folder below a temporary one through a Python HTTP server on loopback, where tests
 * place and remove files while it runs. Downloads go through a fetch class that notes each address
 * and hands the work to the real network access. Tests then count the noted addresses by their
 * endings.
 */
#include "ModeServer.h"

#include <testing/Files.h>

#include <filesystem>

namespace editortest {

ModeServer::ModeServer() {
  const std::string dir = m_root / "srv";
  std::filesystem::create_directories(dir);
  m_server = std::make_unique<suitetest::LoopbackServerProcess>([dir](const std::string& port) {
    return std::vector<std::string>{"/usr/bin/python3", "-m",        "http.server", port,
                                    "--bind",           "127.0.0.1", "--directory", dir};
  });
}

void ModeServer::Put(const std::string& path, const std::string& bytes) const {
  std::filesystem::path file = std::filesystem::path(m_root / "srv") / path;
  std::filesystem::create_directories(file.parent_path());
  suitetest::WriteFile(file.string(), bytes);
}

void ModeServer::Remove(const std::string& path) const {
  std::filesystem::remove(std::filesystem::path(m_root / "srv") / path);
}

std::string ModeServer::Url() const { return "http://127.0.0.1:" + std::to_string(m_server->Port()); }

int RecordingFetch::GetHttpFile(const CString& url, const CString& localPath) {
  // Noted before the download, so a failed request counts too.
  urls.push_back(url.GetString());
  return m_net.GetHttpFile(url, localPath);
}

int RecordingFetch::CountEndingWith(const std::string& tail) const {
  int count = 0;
  // The length test comes first, as the subtraction would wrap around for shorter addresses.
  for (const std::string& u : urls)
    if (u.size() >= tail.size() && u.compare(u.size() - tail.size(), tail.size(), tail) == 0) count++;
  return count;
}

}  // namespace editortest
